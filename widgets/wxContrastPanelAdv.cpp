/*
 * Lays out the panel by placing controls relative to one another, ties them to handlers and
 * reconciles them with the inner control on a timer. The handlers write straight into the inner
 * control's atomic fields, which its worker shares. The poll compares the toggle and the radio
 * buttons with the state last handled, calls the same handlers for a difference, and only then
 * writes levels, counts and visibility back into the controls. Handlers must therefore tolerate
 * being run twice for one change, once by the real event and once by the poll.
 */
#include "widgets/wxContrastPanelAdv.h"

#include <algorithm>
#include <cstdint>

#include "widgets/KMHistogram.h"

namespace km {

namespace {

// Right and bottom of a control: its last column and row.
int Right(const wxWindow* w) { return w->GetPosition().x + w->GetSize().x - 1; }
int Bottom(const wxWindow* w) { return w->GetPosition().y + w->GetSize().y - 1; }
int X(const wxWindow* w) { return w->GetPosition().x; }
int Y(const wxWindow* w) { return w->GetPosition().y; }

constexpr int FontSize = 14;
constexpr int SliderVertical = 8;
// The inner control starts 88 pixels in.
constexpr int InnerX = 88;

const wxColour SliderThumb(127, 205, 238);
const wxColour SliderTrack(172, 172, 172);

// "%1.1f" of the gamma slider's value / 10: tenths of a whole slider value
// are exact, and the point stays a point whatever the process locale.
wxString GammaText(int sliderValue) {
  // Widened so that negating the smallest int cannot overflow. The sign is printed separately
  // because -5 / 10 is 0 and would lose it: 25 gives "2.5", -5 gives "-0.5".
  const int64_t tenths = sliderValue;
  const int64_t magnitude = tenths < 0 ? -tenths : tenths;
  return wxString::Format("%s%lld.%lld", tenths < 0 ? "-" : "",
                          static_cast<long long>(magnitude / 10),
                          static_cast<long long>(magnitude % 10));
}

// "%d" of a count, computed without wrapping.
wxString CountText(int64_t count) {
  return wxString::Format("%lld", static_cast<long long>(count));
}

// Calls a handler of the panel with a synthetic event: the toolkit's null
// event type, id 0, the control as its object.
template <class Event>
void CallWith(wxContrastPanelAdv& panel, void (wxContrastPanelAdv::*handler)(Event&),
              wxObject* control) {
  // The handlers the poll calls look only at the event object, so type and id can stay neutral.
  // The direct call runs at once and does not propagate to parent windows.
  Event synthetic(wxEVT_NULL, 0);
  synthetic.SetEventObject(control);
  (panel.*handler)(synthetic);
}

}  // namespace

// Slider 10 gives 1.0, 50 gives 0.2 and 1 gives 10. The slider's minimum of 1 keeps the divisor
// from being 0. The poll compares the stored gamma with this result exactly, so both must come
// from this one function.
float GammaForSlider(int value) { return float(1.0 / (value / 10.0)); }

wxContrastPanelAdv::wxContrastPanelAdv(wxWindow* parent, const wxPoint& position,
                                       const wxSize& size)
    : wxPanel(parent, -1, position, size, 0, "panel") {
  SetBackgroundColour(*wxWHITE);
  const int width = GetSize().x;
  auto label = [this](const wxString& text, const wxPoint& at) {
    return new wxStaticTextFix(this, text, at, wxDefaultSize, FontSize);
  };
  auto button = [this](const wxString& text, const wxPoint& at) {
    return new wxButtonFix(this, -1, text, at, wxDefaultSize, FontSize, "", "");
  };
  auto field = [this](const wxPoint& at) {
    return new wxTextCtrlFix(this, -1, "0", at, wxSize(140, 28), 0, 1, 0, 65535, 65535);
  };
  auto slider = [this](int value, int minimum, int maximum, const wxPoint& at,
                       const wxSize& extent, int style) {
    auto* s = new wxSliderFix(this, -1, value, minimum, maximum, at, extent, style);
    s->thumbColour = SliderThumb;
    s->SetForegroundColour(SliderTrack);
    s->SetBackgroundColour(*wxWHITE);
    return s;
  };

  // From here on the order of creation matters: each position is computed from controls already
  // made, so moving or resizing one shifts those that follow it. The panel, as their parent,
  // destroys them; nothing here deletes them.
  autoToggle = new wxButtonFix(this, -1, "Auto", wxPoint(0, 0), wxDefaultSize, FontSize,
                               "CheckNormal", "CheckDown");
  autoToggle->SetButtonMode(BUTTON_MODE_TOGGLE);
  // The starting states match shownAuto, shownLinear and shownLog. Otherwise the first poll would
  // see a change and call a handler, which for the toggle could mean a Reset.
  autoToggle->SetValue(true);
  resetButton = button("Reset", wxPoint(X(autoToggle), Bottom(autoToggle) + 22));
  contrastAdj = new wxContrastAdj(this, wxPoint(InnerX, 11), wxSize(width - InnerX, 110));
  yMaxLabel = label("0", wxPoint(Right(contrastAdj) + 11, Y(contrastAdj)));
  // The slider hangs under the label and gets what the label leaves of the inner control's height.
  yScaleSlider = slider(0, 1, 100, wxPoint(X(yMaxLabel), Bottom(yMaxLabel)),
                        wxSize(60, contrastAdj->GetSize().y - yMaxLabel->GetSize().y),
                        SliderVertical);
  xScaleLabel = label("X-Scale", wxPoint(1, Bottom(contrastAdj)));
  fullButton = button("Full", wxPoint(Right(xScaleLabel) + 11, Y(xScaleLabel)));
  xAutoButton = button("Auto", wxPoint(Right(fullButton) + 11, Y(xScaleLabel)));
  yScaleLabel = label("Y-Scale", wxPoint(Right(xAutoButton) + 28, Y(xAutoButton)));
  linearRadio =
      new wxRadioButtonFix(this, -1, "Linear", wxPoint(Right(yScaleLabel) + 11, Y(yScaleLabel) - 10));
  linearRadio->SetValue(true);
  logRadio = new wxRadioButtonFix(this, -1, "Log", wxPoint(Right(linearRadio) + 11, Y(linearRadio)));
  logRadio->SetValue(false);
  lowerLabel = label("Lower", wxPoint(X(xScaleLabel), Bottom(xScaleLabel) + 14));
  lowerText = field(wxPoint(Right(lowerLabel) + 11, Y(lowerLabel)));
  upperLabel = label("Upper", wxPoint(X(yScaleLabel), Bottom(yScaleLabel) + 14));
  upperText = field(wxPoint(Right(upperLabel) + 11, Y(upperLabel)));
  gammaLabel = label("Gamma", wxPoint(Right(upperText) + 14,
                                      Y(upperText) + (upperText->GetSize().y -
                                                      upperLabel->GetSize().y) / 2));
  gammaValueLabel = label("1.0", wxPoint(Right(gammaLabel) + 14, Y(gammaLabel)));
  gammaSlider = slider(10, 1, 50, wxPoint(Right(gammaValueLabel) + 14, Y(gammaValueLabel) - 13),
                       wxSize(200, 60), SliderHorizontal);

  // Bound for the whole panel without an id, as the controls are created with id -1; the handlers
  // tell the senders apart by the event object.
  Bind(wxEVT_BUTTON, &wxContrastPanelAdv::OnButton, this);
  Bind(wxEVT_CHECKBOX, &wxContrastPanelAdv::OnCheck, this);
  Bind(wxEVT_RADIOBUTTON, &wxContrastPanelAdv::OnRadio, this);
  Bind(wxEVT_SCROLL_CHANGED, &wxContrastPanelAdv::OnScroll, this);
  Bind(wxEVT_TIMER, &wxContrastPanelAdv::OnPollTimer, this);
  Bind(wxEVT_TEXT, &wxContrastPanelAdv::OnText, this);
  pollTimer.SetOwner(this);
  pollTimer.Start(33);
}

// The poll reaches the child controls through plain pointers, so it ends before the base class
// destroys them.
wxContrastPanelAdv::~wxContrastPanelAdv() { pollTimer.Stop(); }

// The inner control is left out because SetMode never hides it, only resizes it.
std::vector<wxWindow*> wxContrastPanelAdv::Controls() const {
  return {lowerLabel,  upperLabel, gammaLabel,  autoToggle, yScaleSlider, yMaxLabel,
          gammaSlider, gammaValueLabel, xScaleLabel, yScaleLabel, fullButton, linearRadio,
          xAutoButton, logRadio,   lowerText,   upperText,  resetButton};
}

void wxContrastPanelAdv::SetMode(int mode) {
  contrastAdj->displayMode = mode;
  if (mode < CONTRAST_MODE_COMPACT || mode > CONTRAST_MODE_FULL) return;
  SetBackgroundColour(mode == CONTRAST_MODE_COMPACT ? wxColour(0, 0, 128) : *wxWHITE);
  for (wxWindow* control : Controls()) {
    control->Show(mode == CONTRAST_MODE_FULL ||
                  (mode == CONTRAST_MODE_COMPACT_RAMP && control == autoToggle));
  }
  if (mode == CONTRAST_MODE_FULL) {
    // The same 88 pixels stay free on the right as on the left: a panel 800 wide gives the inner
    // control 624.
    contrastAdj->SetSize(InnerX, 0, GetSize().x - 2 * InnerX, 110);
  } else {
    // Only top and height change; column and width stay as the constructor or an earlier full
    // layout left them.
    contrastAdj->SetSize(X(contrastAdj), 0, contrastAdj->GetSize().x, GetSize().y);
  }
  Refresh(true);
}

// The inner control's gamma is not written here. The next poll finds that it differs from the
// slider's and brings it over through OnScroll.
void wxContrastPanelAdv::Reset(bool automatic) {
  gammaSlider->SetValue(10);
  gammaValueLabel->SetText(GammaText(gammaSlider->GetValue()), true);
  autoToggle->SetValue(automatic);
  contrastAdj->autoLevel = automatic;
  yScaleSlider->SetValue(0);
  contrastAdj->visibleStart = 0.0f;
  contrastAdj->visibleEnd = 1.0f;
  contrastAdj->lowerRatio = 0.0f;
  contrastAdj->upperRatio = 1.0f;
}

void wxContrastPanelAdv::OnButton(wxCommandEvent& event) {
  const wxObject* from = event.GetEventObject();
  if (from == resetButton) {
    Reset(false);
  } else if (from == fullButton) {
    // The levels keep their values; the view widens to the full scale.
    const float lower = contrastAdj->GetLower(), upper = contrastAdj->GetUpper();
    // Both levels were read before any write because GetLower and GetUpper depend on the visible
    // range. In a range of 0 to 1 ratio and level are equal: a ratio of 0.2 within 0.25 to 0.75 is
    // level 0.35 and becomes ratio 0.35.
    contrastAdj->lowerRatio = lower;
    contrastAdj->upperRatio = upper;
    contrastAdj->visibleStart = 0.0f;
    contrastAdj->visibleEnd = 1.0f;
  } else if (from == xAutoButton) {
    // The view narrows to the span between the levels.
    const float lower = contrastAdj->GetLower(), upper = contrastAdj->GetUpper();
    // With the range starting at the lower level and ending at the upper one, ratios 0 and 1 give
    // back the same two levels, so the rendered picture does not change.
    contrastAdj->visibleStart = lower;
    contrastAdj->visibleEnd = upper;
    contrastAdj->lowerRatio = 0.0f;
    contrastAdj->upperRatio = 1.0f;
  }
}

// Each choice clears the other button and also its remembered state. Without the second step the
// poll would take the cleared button for a change and call this handler for it, switching the
// scale back.
void wxContrastPanelAdv::OnRadio(wxCommandEvent& event) {
  const wxObject* from = event.GetEventObject();
  if (from == linearRadio) {
    logRadio->SetValue(false);
    shownLog = false;
    contrastAdj->logScale = false;
  } else if (from == logRadio) {
    linearRadio->SetValue(false);
    shownLinear = false;
    contrastAdj->logScale = true;
  }
}

void wxContrastPanelAdv::OnCheck(wxCommandEvent& event) {
  if (event.GetEventObject() != autoToggle) return;
  contrastAdj->autoLevel = autoToggle->GetValue();
  if (!autoToggle->GetValue()) Reset(false);
}

void wxContrastPanelAdv::OnScroll(wxScrollEvent& event) {
  const wxObject* from = event.GetEventObject();
  if (from == gammaSlider) {
    const int g = gammaSlider->GetValue();
    gammaValueLabel->SetText(GammaText(g), true);
    contrastAdj->gamma = GammaForSlider(g);
  } else if (from == yScaleSlider) {
    // No height is computed here; with automatic mode off, the poll derives yScaleMax from the
    // slider's position.
    contrastAdj->autoLevel = false;
  }
}

void wxContrastPanelAdv::OnText(wxCommandEvent& event) {
  const wxObject* from = event.GetEventObject();
  if (from != upperText && from != lowerText) return;
  wxTextCtrlFix* field = from == upperText ? upperText : lowerText;
  autoToggle->SetValue(false);
  contrastAdj->autoLevel = false;
  // The division is done in double and narrowed once. SetLower and SetUpper then limit the result
  // to the other level, so the level in force can differ from the number typed.
  const float fraction =
      float(double(wxTextCtrlFix::LeadingNumber(field->GetValue())) / HistogramFullScale);
  if (field == upperText) {
    contrastAdj->SetUpper(fraction);
  } else {
    contrastAdj->SetLower(fraction);
  }
}

// Changes made by the user are taken in before anything is written back. If the toggle were set
// from autoLevel first, a tap not yet handled would be overwritten by the old flag.
void wxContrastPanelAdv::OnPollTimer(wxTimerEvent&) {
  if (linearRadio->GetValue() != shownLinear) {
    shownLinear = linearRadio->GetValue();
    CallWith(*this, &wxContrastPanelAdv::OnRadio, linearRadio);
  }
  if (logRadio->GetValue() != shownLog) {
    shownLog = logRadio->GetValue();
    CallWith(*this, &wxContrastPanelAdv::OnRadio, logRadio);
  }
  if (autoToggle->GetValue() != shownAuto) {
    shownAuto = autoToggle->GetValue();
    CallWith(*this, &wxContrastPanelAdv::OnCheck, autoToggle);
  }

  // The fields show the levels; replacing their text sends no event.
  const wxString lower = wxString::Format("%d", ShownLevel(contrastAdj->GetLower()));
  const wxString upper = wxString::Format("%d", ShownLevel(contrastAdj->GetUpper()));
  // The level has the last word: any text that differs from its number is replaced at the next
  // poll. The comparison spares an unchanged field from being rewritten under the cursor thirty
  // times a second.
  if (lowerText->GetValue() != lower) lowerText->ChangeValue(lower);
  if (upperText->GetValue() != upper) upperText->ChangeValue(upper);

  autoToggle->SetValue(contrastAdj->autoLevel);
  // Held in 64 bits so that the differences below can go negative without wrapping; the slider
  // takes int, hence the cap on its range.
  const int64_t countMax = contrastAdj->countMax;
  yScaleSlider->SetRange(1, int(std::min<int64_t>(countMax, INT32_MAX)));
  if (contrastAdj->autoLevel) {
    // The slider runs against the scale: with countMax 1000 and yScaleMax 400 it stands at 600,
    // and in manual mode 600 gives 400 again. Automatic mode only reads yScaleMax here, manual
    // mode writes it.
    const int64_t v = countMax - int64_t(contrastAdj->yScaleMax);
    // A difference alone does not show that the user moved the slider, since v changes with the
    // worker's counts; posted must be set as well.
    if (yScaleSlider->GetValue() != v && yScaleSlider->posted) {
      CallWith(*this, &wxContrastPanelAdv::OnScroll, yScaleSlider);
    }
    yScaleSlider->SetValue(int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
  } else {
    // After a new pass the count may lie below the slider's position. The limit at 0 keeps a
    // negative difference from becoming a huge unsigned count.
    contrastAdj->yScaleMax = uint32_t(std::max<int64_t>(0, countMax - yScaleSlider->GetValue()));
  }
  // Cleared after the slider was set, so the next poll sees only what is flagged from now on.
  yScaleSlider->posted = false;
  // The 1 offsets the slider's minimum: at position 1 a countMax of 1000 is shown as 1000, at 600
  // as 401.
  yMaxLabel->SetText(CountText(countMax - yScaleSlider->GetValue() + 1), true);

  // The slider is the master: a gamma written from elsewhere is replaced by the slider's at the
  // next poll.
  if (contrastAdj->gamma != GammaForSlider(gammaSlider->GetValue())) {
    CallWith(*this, &wxContrastPanelAdv::OnScroll, gammaSlider);
  }
  gammaSlider->posted = false;

  // This overrides the visibility SetMode gave the toggle, so handlesShown decides in the end.
  const bool handles = contrastAdj->handlesShown;
  if (autoToggle->IsShown() != handles) autoToggle->Show(handles);
}

}  // namespace km
