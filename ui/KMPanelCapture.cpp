/*
 * Runs the capture screen: it builds the controls, follows the hardware's state and turns button
 * presses into light, exposure, zoom and captures. OnPanelEnter starts the live view and the
 * status timer, and OnPanelLeave stops both. Settings travel through process-wide atomics;
 * StatusTick polls them and derives g_iLight from the light buttons, so a press takes effect at
 * the next tick. OnButton offers a press to RunCaptureAction first and then looks in its own
 * table. A continuous series is a timer that clicks the capture button, with captureBusy keeping
 * its shots apart.
 */
#include "ui/KMPanelCapture.h"

#include <algorithm>
#include <utility>

#include <wx/filefn.h>

#include "KMCameraIF.h"
#include "KMClock.h"
#include "KMDefine.h"
#include "KMFrameGeometry.h"
#include "KMHwIF.h"
#include "KMHwIFPrint.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "KMOs.h"
#include "KMUSB.h"
#include "KMUSBIOBoard.h"
#include "KMWeb.h"
#include "data/KMImageStore.h"
#include "data/KMLang.h"
#include "data/KMState.h"
#include "ui/KMCaptureActions.h"
#include "ui/KMDialogCapture.h"
#include "ui/KMDialogLight.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMPanelImage.h"
#include "ui/KMShellValues.h"
#include "ui/MORAY/KMMain.h"

namespace km {

// Set by the constructor and cleared by the destructor, so it is null while no capture screen
// exists.
KMPanelCapture* gPanelCapture = nullptr;

const wxColour KMPanelCapture::TextButtonFill(97, 128, 185);
const wxColour KMPanelCapture::MtfActiveFill(0, 0, 128);

namespace {

constexpr char Source[] = "ui/KMPanelCapture";

// Layout: the right-hand column, the bottom row and the live view's area.
constexpr int ColumnX = 904;
constexpr int RowY = 610;
constexpr int LiveAreaWidth = 939;
constexpr int LiveAreaHeight = 610;
constexpr int LiveWidth = 747;
constexpr int ZoomBarThickness = 20;
constexpr int ZoomBarGap = 4;

const char* const DateQuestion =
    "Date and time are incorrect,\nplease adjust the date and time on the setting page.\n"
    "Press \"OK\" to continue scanning,\n\"Cancel\" to stop scanning.";
const char* const CaptureFailNotice = "Capture fail";

// Takes the getter as a member pointer, so that the test for a missing language stands in one
// place. Labels are empty then.
wxString LangText(wxString (KMLang::*getter)() const) {
  return g_pCurrentLang ? (g_pCurrentLang->*getter)() : wxString();
}

// The live view's place: as wide as the area allows at the preview's
// aspect, centred in the area left of the column and above the row.
wxRect LiveViewRect() {
  // Multiplies before dividing, as integer division would lose the ratio. A 4:3 preview gives 747
  // x 560 at (96, 25). A square one would be 747 high, more than the area has, so it becomes 610 x
  // 610 at (164, 0).
  int width = LiveWidth;
  int height = width * PreviewHeight / PreviewWidth;
  if (height > LiveAreaHeight) {
    height = LiveAreaHeight;
    width = height * PreviewWidth / PreviewHeight;
  }
  return wxRect((LiveAreaWidth - width) / 2, (LiveAreaHeight - height) / 2, width, height);
}

}  // namespace

wxBEGIN_EVENT_TABLE(KMPanelCapture, KMPanelBase)
  EVT_BUTTON(wxID_ANY, KMPanelCapture::OnButton)
  EVT_SCROLL(KMPanelCapture::OnScroll)
  EVT_TIMER(wxID_ANY, KMPanelCapture::OnTimer)
  EVT_LEFT_DOWN(KMPanelCapture::OnLeftDown)
wxEND_EVENT_TABLE()

KMPanelCapture::KMPanelCapture(wxWindow* parent)
    : KMPanelBase(parent),
      statusTimer(this, ID_TIMER_CAPTURE_STATUS),
      uvBlinkTimer(this, ID_TIMER_UV_BLINK),
      continuousTimer(this, ID_TIMER_CONTINUOUS) {
  gPanelCapture = this;
  SetBackgroundColour(*wxBLACK);
  SetForegroundColour(*wxBLACK);
  // Has to come before the lines below, since it creates the live view whose flags they set.
  BuildControls();
  live->mtfOn.store(false);
  live->exposureSettled.store(false);
  correctionKind.store(3);
}

KMPanelCapture::~KMPanelCapture() {
  statusTimer.Stop();
  uvBlinkTimer.Stop();
  continuousTimer.Stop();
  // The live view's thread is ended here, while this object and its controls still exist.
  StopWorkers();
  if (serialField && serialField->IsShown()) {
    const wxString typed = serialField->GetValue();
    // Written only when the user changed the text to something not empty, so merely revealing the
    // field never writes to the board.
    if (!typed.empty() && typed != m_revealedSerial) {
      if (!KMUSBIOBoard::SetSerialNo(typed.utf8_str())) {
        WriteLog(LOG_ERROR, Source, __LINE__, "the serial was not stored on the board");
      }
    }
  }
  // Left alone if a newer screen has put itself there in the meantime.
  if (gPanelCapture == this) gPanelCapture = nullptr;
}

// Accepts a missing live view. The running flag is lowered before the thread is ended.
void KMPanelCapture::StopWorkers() {
  if (live) {
    live->liveRunning.store(false);
    live->StopThread();
  }
}

wxButtonFix1* KMPanelCapture::TextButton(const wxString& label, const wxPoint& position,
                                         const wxSize& size, bool defaultColours) {
  auto* button = new wxButtonFix1(this, wxID_ANY, label, position, size, "", "");
  if (!defaultColours) {
    button->SetBackgroundColour(TextButtonFill);
    button->SetForegroundColour(*wxWHITE);
  }
  return button;
}

// The pictures are found by name: set "iris" with disabled set "std" uses "btn_iris_normal",
// "btn_iris_down" and "btn_std_disable". The separate disabled set lets several buttons share one
// grey picture.
wxButtonFixPie* KMPanelCapture::PictureButton(const wxString& label, const wxPoint& position,
                                              const wxSize& size, int fontSize, const wxString& set,
                                              const wxString& disabledSet, int mode) {
  auto* button = new wxButtonFixPie(this, wxID_ANY, label, position, size, fontSize,
                                    "btn_" + set + "_normal", "btn_" + set + "_down",
                                    "btn_" + disabledSet + "_disable");
  button->SetButtonMode(mode);
  return button;
}

// Creates the controls once, at fixed pixel positions. Those not wanted at first are hidden rather
// than left out, so the other methods can use their pointers without a test. The toolkit deletes
// child windows with their parent, which is why nothing here is deleted by hand.
void KMPanelCapture::BuildControls() {
  const bool modelZero = g_ucBoardModelID.load() == 0;
  const wxRect liveRect = LiveViewRect();

  lightButton = PictureButton(modelZero ? LangText(&KMLang::GetKMCapture_Light) : wxString("Trans-W"),
                              wxPoint(423, RowY), wxSize(90, 60), 14, "light_epiw", "light_epiw",
                              BUTTON_MODE_TOGGLE);
  lightButton->SetForegroundColour(*wxWHITE);
  uvButton = PictureButton("UV", wxPoint(534, RowY), wxSize(80, 60), 14, "light_sel", "light_sel",
                           BUTTON_MODE_TOGGLE);
  uvButton->SetForegroundColour(*wxWHITE);
  // Hidden but still made: StatusTick and FollowPlate read its value and label on all models.
  if (modelZero) uvButton->Hide();
  zoomOutButton = TextButton(LangText(&KMLang::GetKMCapture_ZoomOut), wxPoint(635, RowY), wxSize(80, 60));
  zoomOutButton->Enable(false);
  zoomInButton = TextButton(LangText(&KMLang::GetKMCapture_ZoomIn), wxPoint(736, RowY), wxSize(80, 60));

  // The table holds the address of each member pointer, so that the loop can store the new button
  // in it. The numbers shown are refreshed by OnPanelEnter.
  const struct {
    wxButtonFixPie** button;
    const char* set;
    int y;
    int32_t value;
  } lens[] = {{&irisButton, "iris", 100, g_iIris.load()},
              {&zoomButton, "zoom", 185, g_iZoom.load()},
              {&focusButton, "focus", 270, g_iFocus.load()}};
  for (const auto& l : lens) {
    *l.button = PictureButton(wxString::Format("%d", int(l.value)), wxPoint(ColumnX, l.y),
                              wxSize(85, 85), 24, l.set, "std", BUTTON_MODE_RADIO);
    (*l.button)->SetForegroundColour(*wxWHITE);
    (*l.button)->textColours.pressed = *wxBLACK;
    (*l.button)->Hide();
  }
  filterButton = PictureButton("", wxPoint(ColumnX, 355), wxSize(85, 85), 14, "std", "std",
                               BUTTON_MODE_PUSH);
  RefreshFilterLabel();
  filterButton->Hide();

  autoExposureButton = TextButton(LangText(&KMLang::GetKMCapture_AutoExposure), wxPoint(ColumnX, 520),
                                  wxSize(80, 60));
  autoExposureButton->Hide();
  continuousButton = TextButton(LangText(&KMLang::GetKMCapture_ContinuousCapture),
                                wxPoint(ColumnX, 520), wxSize(90, 60));
  captureButton = TextButton(LangText(&KMLang::GetKMCapture_Capture), wxPoint(ColumnX, 610), wxSize(90, 60));
  settingButton = TextButton(LangText(&KMLang::GetKMCapture_Setting), wxPoint(ColumnX, 40), wxSize(90, 60));
  exposureDownButton = TextButton("<", wxPoint(120, RowY), wxSize(80, 60));
  // A first label only; RefreshExposure puts the level in use there when the screen is entered.
  exposureLabelButton = TextButton(ExposureLabels[5], wxPoint(221, RowY), wxSize(80, 60));
  exposureUpButton = TextButton(">", wxPoint(322, RowY), wxSize(80, 60));
  mtfButton = TextButton("MTF Analysis", wxPoint(ColumnX, 313), wxSize(90, 60));
  mtfButton->Hide();
  saveMtfButton = TextButton("Save MTF", wxPoint(ColumnX, 394), wxSize(90, 60));
  saveMtfButton->Enable(false);
  saveMtfButton->Hide();

  serialLabel = new wxStaticTextFix(this, wxID_ANY, "Serial No:", wxPoint(ColumnX, 475), wxDefaultSize);
  serialLabel->SetForegroundColour(*wxWHITE);
  serialLabel->Hide();
  // The field is placed right below the label, whose height is known only after it has been made
  // with its default size.
  const wxRect label = serialLabel->GetRect();
  serialField = new wxTextCtrl(this, wxID_ANY, "", wxPoint(ColumnX, label.GetBottom()), wxSize(90, 22),
                               0, wxDefaultValidator, "text");
  serialField->Hide();
  serialField->Bind(wxEVT_TEXT, &KMPanelCapture::OnSerialText, this);

  memoryButton = PictureButton("Memory", wxPoint(402, RowY), wxSize(170, 45), 14, "std", "std",
                               BUTTON_MODE_PUSH);
  memoryButton->Hide();
  saveButton = PictureButton("Save", wxPoint(402, RowY), wxSize(170, 90), 14, "std", "std",
                             BUTTON_MODE_PUSH);
  saveButton->Hide();

  thumbnailViewer = new wxImageViewer(this, wxPoint(ColumnX, 121), wxSize(85, 90));
  // A child of the viewer, so it lies over the picture. ShowThumbnail also uses it for the name of
  // the newest capture.
  noImageLabel = new wxStaticTextFix(thumbnailViewer, "No Image", wxPoint(2, 2), wxDefaultSize, 8);
  noImageLabel->SetForegroundColour(*wxRED);

  darkImageButton = TextButton("Dark Image", wxPoint(ColumnX, 232), wxSize(80, 60), true);
  darkImageButton->Hide();
  correctionButton = TextButton("Correction", wxPoint(ColumnX, 232), wxSize(90, 60));
  // Offered from the start only when this board's correction table is missing; otherwise the taps
  // counted in OnLeftDown bring it up.
  if (!(gMainFrame && gMainFrame->IsCorrectionTableMissing())) correctionButton->Hide();
  flatFieldButton = TextButton("Flat Field", wxPoint(ColumnX, 313), wxSize(80, 60));
  flatFieldButton->Hide();
  distortionButton = TextButton("Distortion", wxPoint(ColumnX, 394), wxSize(80, 60));
  distortionButton->Hide();

  // A spacer of the edition's bottom row, never shown.
  (new wxImageViewer(this, wxPoint(572, RowY), wxSize(85, 90)))->Hide();
  printButton = PictureButton("", wxPoint(657, RowY), wxSize(85, 90), 14, "printer", "printer",
                              BUTTON_MODE_PUSH);
  printButton->Enable(false);
  printButton->Hide();

  live = new KMPanelLive(this, liveRect.GetPosition(), liveRect.GetSize(), this);
  // GetBottom and GetRight give the last pixel inside the rectangle, hence the + 1. A live view at
  // y 25 with height 560 ends at 584, and the bar starts at 589.
  zoomBarH = new wxScrollBar(this, wxID_ANY,
                             wxPoint(liveRect.x, liveRect.GetBottom() + 1 + ZoomBarGap),
                             wxSize(liveRect.width, ZoomBarThickness), wxSB_HORIZONTAL,
                             wxDefaultValidator, "scrollBar");
  zoomBarV = new wxScrollBar(this, wxID_ANY,
                             wxPoint(liveRect.GetRight() + 1 + ZoomBarGap, liveRect.y),
                             wxSize(ZoomBarThickness, liveRect.height), wxSB_VERTICAL,
                             wxDefaultValidator, "scrollBar");
  ClearZoomBars();
}

wxPoint KMPanelCapture::ProgressDialogPosition() const {
  const wxRect rect = live->GetRect();
  // Centres a dialog 100 pixels high on the live view: at a height of 560 it starts 230 pixels
  // below the view's top.
  return wxPoint(rect.x, rect.y + (rect.height - 100) / 2);
}

wxSize KMPanelCapture::ProgressDialogSize(int height) const {
  return wxSize(live->GetSize().x, height);
}

// StatusTick asks at each tick, so Enable is called only on a change and an unchanged button is
// left in peace.
void KMPanelCapture::SetButtonEnabled(wxWindow* button, bool enabled) {
  if (button->IsEnabled() != enabled) button->Enable(enabled);
}

// The labels are read afresh from the shared values, which may have changed while another screen
// was up. The status timer starts last, once the controls are up to date.
void KMPanelCapture::OnPanelEnter() {
  live->liveRunning.store(true);
  g_iExposureMs.store(0);
  ShowThumbnail();
  RefreshExposure();
  irisButton->SetLabel(wxString::Format("%d", int(g_iIris.load())));
  zoomButton->SetLabel(wxString::Format("%d", int(g_iZoom.load())));
  focusButton->SetLabel(wxString::Format("%d", int(g_iFocus.load())));
  RefreshFilterLabel();
  statusTimer.Start(StatusPeriodMs, wxTIMER_CONTINUOUS);
}

void KMPanelCapture::ShowThumbnail() {
  wxString name;
  wxString jpeg;
  {
    // The lock covers just the copying of two texts. The record pointer is not used after it, and
    // the slow loading of the picture does not hold up other users of the list.
    AutoMutex lock(ImageStoreMutex());
    KMImageList& list = ImageList();
    // Both tests are needed: the front of an empty list must not be read, and without a current
    // image nothing is shown even if the list has entries. What is shown is the front of the list,
    // not the current image.
    if (g_itCurrentImage() != list.end() && !list.empty()) {
      const KMCaptureRecord* newest = list.front();
      name = newest->name;
      jpeg = newest->GetStoredFileStem() + ".jpg";
    }
  }
  if (jpeg.empty()) {
    noImageLabel->SetText("No Image", true);
    thumbnailViewer->SetImage(wxImage());
    thumbnailViewer->Refresh();
    return;
  }
  noImageLabel->SetText(name, true);
  // The name is set already; a missing file empties the viewer, so that another capture's picture
  // does not stand under it.
  if (!wxFileExists(jpeg)) {
    thumbnailViewer->SetImage(wxImage());
  } else if (m_thumbnailSource.LoadFile(jpeg, wxBITMAP_TYPE_ANY) &&
             thumbnailPicture.ResampleNearest(m_thumbnailSource, ThumbnailWidth, ThumbnailHeight, 8)) {
    thumbnailViewer->SetImage(thumbnailPicture);
  }
  thumbnailViewer->Refresh();
}

void KMPanelCapture::OnPanelLeave() {
  irisButton->SetValue(false);
  zoomButton->SetValue(false);
  focusButton->SetValue(false);
  live->liveRunning.store(false);
  statusTimer.Stop();
  // The tick that derives g_iLight has just been stopped, so UV has to be turned off here. Any
  // other light stays as it was.
  if (g_iLight.load() == LIGHT_TRANS_UV) g_iLight.store(LIGHT_OFF);
  ResetDigitalZoom();
  uvBlinkTimer.Stop();
}

void KMPanelCapture::ReleaseLightButtons() {
  if (lightButton->GetValue()) lightButton->SetValue(false);
  if (uvButton->GetValue()) uvButton->SetValue(false);
}

// Brings the label, exposureIndex and the two arrow buttons in line with g_iExposureLevel. A level
// outside the table is limited for display, but the shared value is not corrected. At either end
// the arrow that would leave the table is disabled.
void KMPanelCapture::RefreshExposure() {
  const int32_t level = std::min(std::max(g_iExposureLevel.load(), 0), ExposureLevelCount - 1);
  exposureLabelButton->SetLabel(ExposureLabels[level]);
  exposureIndex = level;
  SetButtonEnabled(exposureDownButton, exposureIndex != 0);
  SetButtonEnabled(exposureUpButton, exposureIndex != ExposureLevelCount - 1);
}

void KMPanelCapture::RefreshFilterLabel() {
  const int32_t slot = g_iFilter.load();
  // A slot outside the table gives just "Filter" without a name.
  const wxString name = slot >= 0 && slot < FilterSlotCount ? FilterSlotNames()[size_t(slot)] : wxString();
  filterButton->SetLabel("Filter\n" + name);
}

void KMPanelCapture::OnTimer(wxTimerEvent& event) {
  switch (event.GetId()) {
    case ID_TIMER_UV_BLINK:
      BlinkUV();
      break;
    case ID_TIMER_CONTINUOUS:
      // A capture shows modal dialogs, which keep handling events, so ticks go on arriving during
      // a shot. They are dropped until Capture lowers the flag.
      if (!captureBusy) {
        captureBusy = true;
        // A made-up click takes the shot the same way as a real press, through OnButton.
        wxCommandEvent click(wxEVT_BUTTON, captureButton->GetId());
        click.SetEventObject(captureButton);
        OnButton(click);
      }
      break;
    case ID_TIMER_CAPTURE_STATUS:
      StatusTick();
      break;
    default:
      break;
  }
}

void KMPanelCapture::StatusTick() {
  // Goes first, because it may change the UV button's state, from which the light is derived
  // below.
  FollowPlate();

  // While a remote view is active, Save is offered only when a download can be staged; otherwise
  // it stays enabled.
  if (KMWeb::remoteViewActive.load()) {
    SetButtonEnabled(saveButton, KMWeb::CanStageDownload());
  } else {
    SetButtonEnabled(saveButton, true);
  }
  SetButtonEnabled(printButton, KMHwIF::IsPrintReady() && KMUSB::IsPrinterPresent());

  const int32_t plate = g_iPlateLight.load();
  // The UV button stands for whatever light the plate calls for: pressed on an RGB plate with
  // green chosen, g_iLight becomes LIGHT_TRANS_GREEN. It wins over the light button, and with
  // neither pressed the light is off. As this runs at each tick, a value stored in g_iLight
  // elsewhere lasts only until the next one.
  if (uvButton->GetValue()) {
    if (plate == LIGHT_TRANS_RGB) {
      g_iLight.store(g_iRGBLight.load());
    } else if (plate == LIGHT_EPI_CYAN_RED) {
      g_iLight.store(g_iCyanRedLight.load());
    } else {
      g_iLight.store(plate);
    }
  } else if (lightButton->GetValue()) {
    g_iLight.store(LIGHT_TRANS_WHITE);
  } else {
    g_iLight.store(LIGHT_OFF);
  }

  // Runs after the light has been derived, so button changes made in there reach g_iLight one tick
  // later.
  FollowStatusFlag();

  // ZoomIn and ZoomOut store 1 as a request. The bars wait for 2 and the state then returns to 0,
  // so one request refreshes them once.
  if (g_iDigitalZoomState.load() == 2) {
    RefreshZoomBars();
    g_iDigitalZoomState.store(0);
  }
}

// Uses the button's label as the memory of the plate seen last: the work for a new plate is done
// only when the label does not fit it.
void KMPanelCapture::FollowPlate() {
  const wxString label = uvButton->GetLabel();
  const bool flag = g_bStatusFlag.load();
  switch (g_iPlateLight.load()) {
    case LIGHT_TRANS_UV:
      if (label != "UV") {
        uvButton->SetLabel("UV");
        // Makes statusSeen differ from the flag on purpose, so that FollowStatusFlag, later in the
        // same tick, treats the flag as changed and applies its rules to the new plate.
        statusSeen = !flag;
      }
      break;
    case LIGHT_TRANS_WHITE:
      if (label != "White") {
        uvButton->SetLabel("White");
        statusSeen = !flag;
      }
      break;
    case LIGHT_TRANS_RGB:
      if (label != "R" && label != "G" && label != "B") {
        // The modal dialog keeps handling events. A tick in that time would find the old label
        // still there and open a second dialog.
        statusTimer.Stop();
        {
          KMDialogRGB dialog(this);
          dialog.ShowModal();
        }
        statusTimer.Start(StatusPeriodMs, wxTIMER_CONTINUOUS);
        statusSeen = !statusSeen;
        uvButton->SetValue(true);
        lightButton->SetValue(false);
      }
      {
        const int32_t rgb = g_iRGBLight.load();
        const wxString chosen = rgb == LIGHT_TRANS_RED     ? "R"
                                : rgb == LIGHT_TRANS_GREEN ? "G"
                                : rgb == LIGHT_TRANS_BLUE  ? "B"
                                                           : "";
        // Also follows a colour changed later without a change of plate. A light that is none of
        // the three leaves the label alone.
        if (!chosen.empty() && uvButton->GetLabel() != chosen) uvButton->SetLabel(chosen);
      }
      break;
    case LIGHT_EPI_CYAN_RED:
      if (label != "Cyan" && label != "Red") {
        // A newly seen plate of this kind starts with cyan, without asking. The label then follows
        // g_iCyanRedLight, so a later switch to red shows as "Red".
        g_iCyanRedLight.store(LIGHT_EPI_CYAN);
        statusSeen = !statusSeen;
        uvButton->SetValue(true);
        lightButton->SetValue(false);
      }
      {
        const int32_t cyanRed = g_iCyanRedLight.load();
        const wxString chosen = cyanRed == LIGHT_EPI_CYAN ? "Cyan" : cyanRed == LIGHT_EPI_RED ? "Red" : "";
        if (!chosen.empty() && uvButton->GetLabel() != chosen) uvButton->SetLabel(chosen);
      }
      break;
    default:
      break;
  }
}

// Acts on changes of the flag only; statusSeen holds the value handled last.
void KMPanelCapture::FollowStatusFlag() {
  const bool flag = g_bStatusFlag.load();
  if (statusSeen == flag) return;
  statusSeen = flag;
  if (!flag) {
    ReleaseLightButtons();
    KMState::ResetSleepTimer();
  }
  // The exchange of exposure levels below is for the UV plate alone. Other plates just need the UV
  // button usable again, in case the UV plate had disabled it.
  if (g_iPlateLight.load() != LIGHT_TRANS_UV) {
    if (!uvButton->IsEnabled()) uvButton->Enable(true);
    return;
  }
  if (flag) {
    // Each state of the flag keeps its own level. With 7 in use and 3 remembered, a rising flag
    // stores 7 and sets 3; a falling one stores the level then in use and brings back 7.
    g_iExposureLevelStatusOff.store(g_iExposureLevel.load());
    g_iExposureLevel.store(g_iExposureLevelStatusOn.load());
    // Both values are read before the buttons are changed below, since they are what the falling
    // flag restores.
    rememberedUV = uvButton->GetValue();
    rememberedLight = lightButton->GetValue();
    uvButton->Enable(false);
    uvButton->SetValue(false);
    lightButton->SetValue(true);
  } else {
    g_iExposureLevelStatusOn.store(g_iExposureLevel.load());
    g_iExposureLevel.store(g_iExposureLevelStatusOff.load());
    uvButton->Enable(true);
    // Puts back what was pressed before the flag rose, after the release of both buttons above.
    lightButton->SetValue(rememberedLight);
    uvButton->SetValue(rememberedUV);
  }
  // Comes last, so that exposureIndex and the label take up the level just exchanged.
  RefreshExposure();
}

void KMPanelCapture::OnLeftDown(wxMouseEvent& event) {
  if (event.GetPosition().x == 0) return;
  // The taps need not follow quickly on one another; no time limit is applied. The count starts
  // again after a reveal.
  if (++tapCount < RevealTaps) return;
  tapCount = 0;
  correctionButton->Show();
  mtfButton->Show();
  serialLabel->Show();
  wxString serial;
  KMUSBIOBoard::GetSerialNo(serial);
  // Kept for the destructor, which compares the field with it to see whether the user typed
  // another serial.
  m_revealedSerial = serial;
  // ChangeValue sends no text event, unlike SetValue, so OnSerialText does not run and the
  // fallback is set by hand below.
  serialField->ChangeValue(serial);
  SetLiveSerialFallback(serial);
  serialField->Show();
}

void KMPanelCapture::OnSerialText(wxCommandEvent& event) {
  SetLiveSerialFallback(serialField->GetValue());
  event.Skip();
}

void KMPanelCapture::OnScroll(wxScrollEvent& event) {
  if (event.GetEventObject() == zoomBarH) {
    // The thumb position can be used directly as the origin, because RefreshZoomBars gives the
    // bars a range in frame pixels.
    g_iZoomOriginX.store(zoomBarH->GetThumbPosition());
  } else if (event.GetEventObject() == zoomBarV) {
    g_iZoomOriginY.store(zoomBarV->GetThumbPosition());
  }
}

void KMPanelCapture::ClearZoomBars() {
  for (wxScrollBar* bar : {zoomBarH, zoomBarV}) {
    bar->SetScrollbar(0, 1, 0, 1);
    bar->Enable(false);
  }
}

void KMPanelCapture::RefreshZoomBars() {
  // The zoom may have been switched off between the request and this tick; the bars then stay
  // disabled.
  if (g_iDigitalZoom.load() == 0) return;
  // The range is the distance that the cut-out can travel: a frame 800 wide with a cut-out of 400
  // gives 400.
  zoomBarH->SetScrollbar(g_iZoomOriginX.load(), zoomBarH->GetThumbSize(),
                         g_iFrameWidth.load() - g_iZoomCropWidth.load(), 1);
  zoomBarH->Enable(true);
  zoomBarV->SetScrollbar(g_iZoomOriginY.load(), zoomBarV->GetThumbSize(),
                         g_iFrameHeight.load() - g_iZoomCropHeight.load(), 1);
  zoomBarV->Enable(true);
}

// Returns to the unzoomed state. The factor of 0 is also what tells an export to leave out the
// zoom cut.
void KMPanelCapture::ResetDigitalZoom() {
  g_fDigitalZoomFactor.store(0.0f);
  g_iDigitalZoom.store(0);
  g_iZoomOriginX.store(0);
  g_iZoomOriginY.store(0);
  ClearZoomBars();
  SetButtonEnabled(zoomOutButton, false);
  SetButtonEnabled(zoomInButton, true);
}

// Switches the lamp directly on the board instead of through g_iLight. The phase turns over at
// each tick, so one full blink takes two timer periods.
void KMPanelCapture::BlinkUV() {
  g_bLightHold.store(true);
  uvBlinkPhase = !uvBlinkPhase;
  KMUSBIOBoard::SetLight(uvBlinkPhase ? LIGHT_TRANS_UV : LIGHT_OFF);
}

void KMPanelCapture::UVOff() { KMUSBIOBoard::SetLight(LIGHT_OFF); }

void KMPanelCapture::OnButton(wxCommandEvent& event) {
  const wxObject* object = event.GetEventObject();
  // Save, Print, the correction runs, the lens, filter and preset dialogs,
  // Auto Exposure and MTF Analysis (ui/KMCaptureActions.cpp).
  if (RunCaptureAction(*this, object)) return;
  // In the screen's order: Save, thumbnail viewer, Correction, Dark Image,
  // Flat Field, Distortion, Setting, Filter, Auto Exposure, Continuous,
  // Capture, Light, UV, Iris, Zoom, Focus, exposure down, exposure up,
  // Memory, Print, Zoom Out, Zoom In, MTF Analysis. The capture tools
  // (save, print, the correction runs, the lens, filter and preset dialogs,
  // the auto exposure and the MTF switch) come with their own actions; the
  // exposure label and Save MTF do nothing.
  using Action = void (KMPanelCapture::*)();
  // Maps controls to methods by pointer. An object found neither here nor by RunCaptureAction has
  // no effect.
  const std::pair<const wxObject*, Action> actions[] = {
      {thumbnailViewer, &KMPanelCapture::OpenReview},
      {settingButton, &KMPanelCapture::OpenSettings},
      {continuousButton, &KMPanelCapture::StartContinuous},
      {captureButton, &KMPanelCapture::Capture},
      {lightButton, &KMPanelCapture::LightPressed},
      {uvButton, &KMPanelCapture::UVPressed},
      {exposureDownButton, &KMPanelCapture::ExposureDown},
      {exposureUpButton, &KMPanelCapture::ExposureUp},
      {zoomOutButton, &KMPanelCapture::ZoomOut},
      {zoomInButton, &KMPanelCapture::ZoomIn},
  };
  for (const auto& [control, action] : actions) {
    if (object == control) {
      (this->*action)();
      return;
    }
  }
}

void KMPanelCapture::OpenReview() {
  bool empty;
  {
    AutoMutex lock(ImageStoreMutex());
    empty = ImageList().empty();
  }
  // The lock is released before the screen changes, so that code run by the change can take it.
  if (!empty && gMainFrame) gMainFrame->ShowPanel(PANEL_IMAGE);
}

void KMPanelCapture::OpenSettings() {
  if (!g_bAutoFocus.load() && gMainFrame) gMainFrame->ShowPanel(PANEL_SETTINGS);
}

// Takes no picture itself: the first shot comes with the first tick. The index in use is saved for
// EndSeries, as the series overwrites the exposure level.
void KMPanelCapture::StartContinuous() {
  continuousRunning = true;
  continuousStep = 0;
  continuousSavedIndex = exposureIndex;
  continuousTimer.Start(ContinuousPeriodMs, wxTIMER_CONTINUOUS);
}

// Also used when a series breaks off, so the level chosen before it comes back in either case.
void KMPanelCapture::EndSeries() {
  continuousTimer.Stop();
  continuousRunning = false;
  g_iExposureLevel.store(continuousSavedIndex);
  RefreshExposure();
}

// Takes one shot, for a press as well as for a tick of a series. Each way out lowers captureBusy;
// one that did not would block all further ticks.
void KMPanelCapture::Capture() {
  OsDateTime now;
  CaptureLocalTime()(now);
  if (now.year < 2000 && ShowMessageOKCancel(this, DateQuestion, false) != wxID_OK) {
    // Cancel ends a running series, its level restored.
    if (continuousRunning) EndSeries();
    captureBusy = false;
    return;
  }
  autoExposurePreShot.store(false);
  if (g_bAutoFocus.load()) {
    // A focus sweep runs: nothing now; the series' next tick tries again.
    captureBusy = false;
    return;
  }
  if (continuousRunning) {
    // The step number is itself the exposure level, so a series runs through the levels 0, 1, 2
    // and so on, whatever was selected before.
    g_iExposureLevel.store(continuousStep);
    RefreshExposure();
    SleepMs(SeriesLevelPauseMs);
  }
  captureBusy = true;
  bool captured;
  {
    // The dialog does its work inside ShowModal. Its block ends before anything else is shown, so
    // it is gone by the time a message or another screen appears.
    KMDialogCapture dialog(this, ProgressDialogPosition(), ProgressDialogSize(), true);
    dialog.ShowModal();
    captured = dialog.Succeeded();
  }
  if (!captured) {
    ShowMessageOK(this, CaptureFailNotice);
    if (continuousRunning) EndSeries();
    captureBusy = false;
    // After a failure the user stays on this screen, so the live view is set running; a finished
    // capture leads to the image screen instead.
    live->liveRunning.store(true);
    return;
  }
  if (continuousRunning) {
    ++continuousStep;
    // With a SeriesLength of 3 the shots at steps 0 and 1 return here and wait for the next tick.
    // The one at step 2 ends the series and goes on to the image screen.
    if (continuousStep < SeriesLength) {
      if (gPanelImage) gPanelImage->ReloadCurrentImage();
      captureBusy = false;
      return;
    }
    EndSeries();
  }
  captureBusy = false;
  if (gMainFrame) gMainFrame->ShowPanel(PANEL_IMAGE);
}

// The two light buttons exclude each other: pressing one releases the other, here and in
// UVPressed. The lamp itself follows at the next status tick.
void KMPanelCapture::LightPressed() {
  if (uvButton->GetValue()) uvButton->SetValue(false);
}

void KMPanelCapture::UVPressed() {
  if (lightButton->GetValue()) lightButton->SetValue(false);
}

void KMPanelCapture::ExposureDown() { StepExposure(-1); }
void KMPanelCapture::ExposureUp() { StepExposure(+1); }

void KMPanelCapture::StepExposure(int step) {
  g_iExposureMs.store(0);
  // Starts from exposureIndex, which RefreshExposure keeps inside the table. Stepping down from 0
  // stays at 0.
  g_iExposureLevel.store(std::min(std::max(exposureIndex + step, 0), ExposureLevelCount - 1));
  RefreshExposure();
}

// Half of what the cut-out leaves over goes on each side: a frame of 800 x 600 at factor 2 shows
// 400 x 300 from (200, 150). The level must have a factor other than 0, so ZoomOut does not call
// this for level 0.
void KMPanelCapture::CentreZoomOrigin() {
  const float factor = KMCameraIF::DigitalZoomFactor(g_iDigitalZoom.load());
  const int width = g_iFrameWidth.load();
  const int height = g_iFrameHeight.load();
  g_iZoomOriginX.store((width - int(float(width) / factor)) / 2);
  g_iZoomOriginY.store((height - int(float(height) / factor)) / 2);
}

// Level 0 means no zoom, so origin, factor and bars are reset at once. A higher level is centred
// again, and the bars follow when the state reaches 2.
void KMPanelCapture::ZoomOut() {
  const int level = std::max(g_iDigitalZoom.load() - 1, 0);
  g_iDigitalZoom.store(level);
  if (level == 0) {
    g_iZoomOriginX.store(0);
    g_iZoomOriginY.store(0);
    g_fDigitalZoomFactor.store(0.0f);
    SetButtonEnabled(zoomOutButton, false);
    ClearZoomBars();
  } else {
    g_iDigitalZoomState.store(1);
    CentreZoomOrigin();
  }
  SetButtonEnabled(zoomInButton, true);
}

// Centres the view again at each step, so a position set with the bars is not kept. At
// MaxDigitalZoom the button is disabled until ZoomOut or a reset enables it.
void KMPanelCapture::ZoomIn() {
  const int level = std::min(g_iDigitalZoom.load() + 1, MaxDigitalZoom);
  g_iDigitalZoom.store(level);
  CentreZoomOrigin();
  if (level == MaxDigitalZoom) SetButtonEnabled(zoomInButton, false);
  SetButtonEnabled(zoomOutButton, true);
  g_iDigitalZoomState.store(1);
}

}  // namespace km
