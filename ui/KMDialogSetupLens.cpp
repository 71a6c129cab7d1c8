/*
 * Edits one lens value, held in a shared atomic, with plus, minus and a slider. Step and OnSlider
 * follow the same path: store the value, call the AfterChange hook, then ShowValue to bring slider
 * and button label up to date. The derived constructors place the controls, and their hooks add
 * what a lens needs, such as the focus kept for a zoom. Auto focus changes the value from outside,
 * so a timer refreshes the display until it ends. CloseDialog ends the run and saves the state.
 */
#include "ui/KMDialogSetupLens.h"

#include "KMCameraIF.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "data/KMStateFile.h"

namespace km {

namespace {

constexpr int DialogWidth = 80;
constexpr int ButtonFontSize = 14;
constexpr int CloseSide = 50, StepSide = 40;
// The controls from the top: "X", 11 pixels, "+", the slider on the
// button's last row, "-" on the slider's last row.
constexpr int CloseY = 11;
constexpr int PlusY = CloseY + CloseSide - 1 + 11;  // 71
constexpr int SliderY = PlusY + StepSide - 1;       // 110
constexpr int FocusSliderHeight = 240, OtherSliderHeight = 300;
// The slider's style: vertical.
constexpr int SliderVertical = 8;

wxString Number(int32_t value) { return wxString::Format("%d", int(value)); }

}  // namespace

KMDialogSetupLens::KMDialogSetupLens(wxWindow* parent, const wxString& caption,
                                     std::atomic<int32_t>& value,
                                     const std::atomic<int32_t>& maximum, wxButtonBaseFix* button)
    : wxDialog(parent, wxID_ANY, caption, wxPoint(824, 11), wxSize(DialogWidth, 460), 0, "dialog"),
      m_value(value),
      m_maximum(maximum),
      m_button(button) {
  SetForegroundColour(*wxWHITE);
  SetBackgroundColour(*wxBLACK);
  // Bound on the dialog, since the derived constructors make the controls later; both are command
  // events, which rise from child to parent.
  Bind(wxEVT_BUTTON, &KMDialogSetupLens::OnButton, this);
  Bind(wxEVT_SCROLL_CHANGED, &KMDialogSetupLens::OnSlider, this);
}

// Centred in the 80 pixel width: side 50 gives x 15, side 40 gives x 20.
wxButtonFixPie* KMDialogSetupLens::MakeButton(const wxString& label, int y, int side) {
  // 5101 as the buttons have always had; the handler below takes every
  // click first, so the dialog's own handling of that id never sees one.
  return new wxButtonFixPie(this, wxID_CANCEL, label, wxPoint((DialogWidth - side) / 2, y),
                            wxSize(side, side), ButtonFontSize, "btn_std_normal", "btn_std_down",
                            "btn_std_disable");
}

// Each derived constructor must call this before ShowValue can run, which uses the slider without
// a null test.
void KMDialogSetupLens::MakeSlider(int y, int height) {
  const int maximum = m_maximum.load();
  slider = new wxSliderFix(this, wxID_ANY, 0, 0, maximum, wxPoint(0, y),
                           wxSize(DialogWidth, height), SliderVertical);
  slider->SetBackgroundColour(*wxBLACK);
  // The slider holds maximum minus value: with maximum 100 and value 30 it stands at 70. ShowValue
  // and OnSlider rely on the same mirroring.
  slider->SetValue(maximum - m_value.load());
}

void KMDialogSetupLens::ShowValue() {
  slider->SetValue(m_maximum.load() - m_value.load());
  if (m_button) m_button->SetLabel(Number(m_value.load()));
}

void KMDialogSetupLens::Step(int delta) {
  const int32_t value = m_value.load();
  // At a limit nothing happens, not even the hook. Only the limit in the direction of travel
  // counts, so a value above the maximum can still step down.
  if (delta > 0 ? value >= m_maximum.load() : value <= 0) return;
  m_value.store(value + delta);
  // The hook comes before the display: for zoom it calls LoadFocusForZoom, and the zoom dialog's
  // ShowValue then shows g_iFocus.
  AfterChange();
  ShowValue();
}

void KMDialogSetupLens::CloseDialog() {
  if (IsModal()) {
    EndModal(wxID_CANCEL);
  } else {
    Hide();
  }
  // EndModal only asks the modal loop to stop, so these lines still run before ShowModal returns
  // to the opener.
  if (m_button) m_button->SetValue(false);
  AfterClose();
  KMState::Save();
}

void KMDialogSetupLens::OnButton(wxCommandEvent& event) {
  wxObject* object = event.GetEventObject();
  if (object == closeButton) {
    CloseDialog();
  } else if (object == plusButton) {
    Step(1);
  } else if (object == minusButton) {
    Step(-1);
  } else {
    HandleClick(object);
  }
}

void KMDialogSetupLens::OnSlider(wxScrollEvent& event) {
  // A drag while the slider is locked leaves the value alone, and the next ShowValue puts the
  // slider back.
  if (event.GetEventObject() != slider || SliderLocked()) return;
  m_value.store(m_maximum.load() - slider->GetValue());
  AfterChange();
  ShowValue();
}

// ---- Focus ----

KMDialogSetupFocus::KMDialogSetupFocus(wxWindow* parent, wxButtonBaseFix* focusButton)
    : KMDialogSetupLens(parent, "Focus", g_iFocus, g_iFocusMax, focusButton), timer(this) {
  closeButton = MakeButton("X", CloseY, CloseSide);
  MakeSlider(SliderY, FocusSliderHeight);
  const int minusY = SliderY + FocusSliderHeight - 1;  // 349
  const int autoY = minusY + StepSide - 1 + 11;        // 399
  autoButton = MakeButton("Auto", autoY, CloseSide);
  plusButton = MakeButton("+", PlusY, StepSide);
  minusButton = MakeButton("-", minusY, StepSide);
  Bind(wxEVT_TIMER, &KMDialogSetupFocus::OnTimer, this);
}

// No tick may reach a dialog that is being destroyed.
KMDialogSetupFocus::~KMDialogSetupFocus() { timer.Stop(); }

// Runs for plus, minus and slider changes; the timer calls ShowValue alone, so auto focus steps do
// not pass through here.
void KMDialogSetupFocus::AfterChange() { KMHwIF::StoreFocusForZoom(); }

void KMDialogSetupFocus::AfterClose() {
  if (g_bFocusFactory.load()) KMHwIF::SaveFocusTables();
}

bool KMDialogSetupFocus::SliderLocked() const { return g_bAutoFocus.load(); }

// The close button is included, so the dialog cannot be closed with it during auto focus.
void KMDialogSetupFocus::EnableButtons(bool enable) {
  for (wxButtonFixPie* button : {closeButton, autoButton, plusButton, minusButton}) {
    button->Enable(enable);
  }
}

bool KMDialogSetupFocus::HandleClick(wxObject* object) {
  if (object != autoButton) return false;
  EnableButtons(false);
  KMHwIF::StartAutoFocus();
  // OnTimer takes over: the buttons stay disabled until a tick finds g_bAutoFocus clear.
  timer.Start(WatchMs);
  return true;
}

void KMDialogSetupFocus::OnTimer(wxTimerEvent&) {
  // The live view steps the focus; the dialog shows where it stands.
  ShowValue();
  // Tested after ShowValue, so the tick that ends the watch also refreshes the display.
  if (g_bAutoFocus.load()) return;
  timer.Stop();
  EnableButtons(true);
}

// ---- Iris ----

KMDialogSetupIris::KMDialogSetupIris(wxWindow* parent, wxButtonBaseFix* irisButton)
    : KMDialogSetupLens(parent, "Iris", g_iIris, g_iIrisMax, irisButton) {
  closeButton = MakeButton("X", CloseY, CloseSide);
  MakeSlider(SliderY, OtherSliderHeight);
  plusButton = MakeButton("+", PlusY, StepSide);
  // Minus starts at 110 + 300 - 1 = 409 and ends at 448, inside the 460 pixel height.
  minusButton = MakeButton("-", SliderY + OtherSliderHeight - 1, StepSide);
}

// ---- Zoom ----

KMDialogSetupZoom::KMDialogSetupZoom(wxWindow* parent, wxButtonBaseFix* zoomButton,
                                     wxButtonBaseFix* focusButton)
    : KMDialogSetupLens(parent, "Zoom", g_iZoom, g_iZoomMax, zoomButton),
      m_focusButton(focusButton) {
  closeButton = MakeButton("X", CloseY, CloseSide);
  plusButton = MakeButton("+", PlusY, StepSide);
  minusButton = MakeButton("-", SliderY + OtherSliderHeight - 1, StepSide);
  MakeSlider(SliderY, OtherSliderHeight);
}

void KMDialogSetupZoom::AfterChange() { KMHwIF::LoadFocusForZoom(); }

// A zoom change can bring another focus, so the focus button, if given, is relabelled too.
void KMDialogSetupZoom::ShowValue() {
  KMDialogSetupLens::ShowValue();
  if (m_focusButton) m_focusButton->SetLabel(Number(g_iFocus.load()));
}

}  // namespace km
