/*
 * Builds the shared controls and routes their clicks and the timer's ticks to common reactions or
 * to the derived panel's OnAction and OnTick. Lens, light and exposure values live in atomic
 * globals that the labels are refreshed from, while the exposure level also has a copy in the
 * panel that the arrows work on. A derived panel brackets its time on screen with EnterFrame and
 * LeaveFrame, and an analysis brackets its run with LockForAnalysis and UnlockAfterAnalysis. The
 * worker variant adds a run state that its loop must poll, and stops that loop before the live
 * view's thread.
 */
#include "factory/KMPanelFactoryFrame.h"

#include "KMCameraIF.h"
#include "KMClock.h"
#include "KMDefine.h"
#include "KMFrameGeometry.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMUSBIOBoard.h"
#include "data/KMState.h"
#include "factory/KMFactoryCycle.h"
#include "ui/KMDialogFilter.h"
#include "ui/KMDialogSetupLens.h"
#include "ui/KMPanelLive.h"
#include "ui/MORAY/KMMain.h"

namespace km {

namespace {

constexpr int ColumnFontSize = 14;
constexpr int ArrowFontSize = 30;
constexpr int LastExposureLevel = ExposureLevelCount - 1;

wxButtonFix* FrameButton(wxWindow* parent, const wxString& label, const wxRect& rect, int fontSize,
                         int mode) {
  auto* button = new wxButtonFix(parent, -1, label, rect.GetPosition(), rect.GetSize(), fontSize, wxString(),
                                 wxString());
  button->SetButtonMode(mode);
  return button;
}

// Changes a control's enabled state only when it differs.
void EnableIfDiffers(wxWindow* window, bool enable) {
  if (window->IsEnabled() != enable) window->Enable(enable);
}

// The column: each button at the previous one's bottom edge plus 1.
wxRect ColumnRect(int row) {
  // Rows touch without overlapping: row 1 starts at y = 85, right after row 0's pixels 0 to 84,
  // and row 4 starts at 340.
  return wxRect(FactoryColumnX, row * FactoryColumnButton, FactoryColumnButton, FactoryColumnButton);
}

}  // namespace

wxRect FactoryLiveViewRect() {
  // The preview's aspect: the full width first; too high, so the full
  // height and the width from it, both truncated in single precision.
  int width = 934;
  int height = int(float(width) * (float(PreviewHeight) / float(PreviewWidth)));
  if (height > FactoryViewAreaHeight) {
    height = FactoryViewAreaHeight;
    width = int(float(height) * (float(PreviewWidth) / float(PreviewHeight)));
  }
  // Half of the leftover space goes on each side: a width of 869 leaves 939 - 869 = 70, so x is
  // 35.
  return wxRect((FactoryViewAreaWidth - width) / 2, (FactoryViewAreaHeight - height) / 2, width, height);
}

const char* FactoryPlateLabel(int32_t plate) {
  switch (plate) {
    case LIGHT_TRANS_UV:
      return "UV";
    case LIGHT_TRANS_WHITE:
      return "White";
    case LIGHT_TRANS_RGB:
      return "RGB";
    case LIGHT_EPI_CYAN_RED:
      return "CR";
    default:
      return nullptr;
  }
}

void ZoomStepWatch::Start() {
  // The limit is fixed here, so a later change of exposure or focus range does not move the
  // deadline of a step already under way.
  m_limitMs.store(ZoomStepTimeLimitMs(g_iFocusMax.load(), KMHwIF::WantedExposureMs()));
  m_startMs.store(GetTickMs());
}

// A step that has used exactly its limit has not expired yet. Before the first Start both words
// are 0 and nearly any tick would count as expired, so the watch has to be started before a step
// is tested.
bool ZoomStepWatch::Expired() const { return GetTickMs() - m_startMs.load() > m_limitMs.load(); }

wxBEGIN_EVENT_TABLE(KMPanelFactoryFrame, KMPanelBase)
  EVT_BUTTON(wxID_ANY, KMPanelFactoryFrame::OnButton)
  EVT_TIMER(wxID_ANY, KMPanelFactoryFrame::OnTimer)
wxEND_EVENT_TABLE()

KMPanelFactoryFrame::KMPanelFactoryFrame(wxWindow* parent, const wxString& actionLabel)
    : KMPanelBase(parent), timer(this, -1) {
  SetForegroundColour(wxColour(255, 255, 255));
  SetBackgroundColour(wxColour(255, 255, 255));

  plateButton = FrameButton(this, "UV", ColumnRect(0), ColumnFontSize, BUTTON_MODE_TOGGLE);
  // The indicator never takes clicks; its text follows the plate from the timer.
  plateButton->Enable(false);
  irisButton = FrameButton(this, wxString::Format("Iris\n%d", int(g_iIris.load())), ColumnRect(1),
                           ColumnFontSize, BUTTON_MODE_RADIO);
  zoomButton = FrameButton(this, wxString::Format("Zoom\n%d", int(g_iZoom.load())), ColumnRect(2),
                           ColumnFontSize, BUTTON_MODE_RADIO);
  focusButton = FrameButton(this, wxString::Format("Focus\n%d", int(g_iFocus.load())), ColumnRect(3),
                            ColumnFontSize, BUTTON_MODE_RADIO);
  filterButton = FrameButton(this, wxString(), ColumnRect(4), ColumnFontSize, BUTTON_MODE_PUSH);
  // The button has to exist first, since this writes straight into it; the same function refreshes
  // the name later.
  WriteFilterLabel();
  // Exit, then each control of the bottom row at the previous one's right
  // edge (the down arrow shares Exit's last column), the others plus 1.
  exitButton = FrameButton(this, "Exit", wxRect(0, FactoryBottomY, 85, 90), ColumnFontSize, BUTTON_MODE_PUSH);
  exposureDownButton =
      FrameButton(this, "<", wxRect(84, FactoryBottomY, 85, 90), ArrowFontSize, BUTTON_MODE_PUSH);
  // Level 5 matches the start value of exposureLevel below; both are replaced from
  // g_iExposureLevel on entry.
  exposureLabel = FrameButton(this, ExposureLabels[5], wxRect(169, FactoryBottomY, 120, 90), ColumnFontSize,
                              BUTTON_MODE_PUSH);
  exposureUpButton =
      FrameButton(this, ">", wxRect(289, FactoryBottomY, 85, 90), ArrowFontSize, BUTTON_MODE_PUSH);
  // With an empty label actionButton stays null, which is why OnButton and UnlockAfterAnalysis
  // test it before use.
  if (!actionLabel.empty()) {
    actionButton = FrameButton(this, actionLabel, wxRect(FactoryColumnX, 615, 85, 85), ColumnFontSize,
                               BUTTON_MODE_PUSH);
  }
  const wxRect view = FactoryLiveViewRect();
  liveView = new KMPanelLive(this, view.GetPosition(), view.GetSize(), this);
  exposureLevel = 5;
  irisDialog = nullptr;
  zoomDialog = nullptr;
  focusDialog = nullptr;
}

KMPanelFactoryFrame::~KMPanelFactoryFrame() {
  timer.Stop();
  // By now the derived parts are destroyed, so only this class's version can run. A derived class
  // with a worker of its own must stop it in its own destructor.
  KMPanelFactoryFrame::StopWorkers();
  // The dialogs the panel still holds go with it.
  delete irisDialog;
  delete zoomDialog;
  delete focusDialog;
  irisDialog = nullptr;
  zoomDialog = nullptr;
  focusDialog = nullptr;
}

void KMPanelFactoryFrame::StopWorkers() {
  if (liveView) liveView->StopThread();
}

void KMPanelFactoryFrame::EnterFrame(bool factoryFocus, bool epiWhite) {
  SetLiveRunning(true);
  if (factoryFocus) g_bFocusFactory.store(true);
  // The level comes before the arrows, whose rule reads it. The timer starts last, so the first
  // tick finds the labels and the light already set.
  TakeExposureLevel();
  ApplyArrowRule();
  if (epiWhite) g_iLight.store(LIGHT_EPI_WHITE);
  WriteLensLabels();
  StartTimer();
}

void KMPanelFactoryFrame::LeaveFrame(bool factoryFocus) {
  CloseLensDialogs();
  SetLiveRunning(false);
  if (factoryFocus) {
    g_bFocusFactory.store(false);
    KMHwIF::SaveFocusTables();
  }
  StopTimer();
}

void KMPanelFactoryFrame::SetLiveRunning(bool running) { liveView->liveRunning.store(running); }

bool KMPanelFactoryFrame::IsLiveRunning() const { return liveView->liveRunning.load(); }

void KMPanelFactoryFrame::TakeExposureLevel() {
  const int32_t level = g_iExposureLevel.load();
  // An invalid global level falls back to 5 in the panel's copy only; the global keeps its value
  // until an arrow is clicked.
  exposureLevel = IsExposureLevel(level) ? level : 5;
  exposureLabel->SetLabel(ExposureLabels[exposureLevel]);
}

void KMPanelFactoryFrame::ApplyArrowRule() {
  EnableIfDiffers(exposureDownButton, exposureLevel != 0);
  EnableIfDiffers(exposureUpButton, exposureLevel != LastExposureLevel);
}

void KMPanelFactoryFrame::WriteFilterLabel() {
  const int32_t slot = g_iFilter.load();
  // The range is tested before the name table is indexed; a slot outside it leaves the second line
  // of the label empty.
  const wxString name = slot >= 0 && slot < FilterSlotCount ? FilterSlotNames()[size_t(slot)] : wxString();
  filterButton->SetLabel("Filter\n" + name);
}

void KMPanelFactoryFrame::WriteZoomAndFocusLabels() {
  zoomButton->SetLabel(wxString::Format("Zoom\n%d", int(g_iZoom.load())));
  focusButton->SetLabel(wxString::Format("Focus\n%d", int(g_iFocus.load())));
}

void KMPanelFactoryFrame::WriteLensLabels() {
  irisButton->SetLabel(wxString::Format("Iris\n%d", int(g_iIris.load())));
  WriteZoomAndFocusLabels();
  WriteFilterLabel();
}

void KMPanelFactoryFrame::StartTimer() { timer.Start(FactoryFrameTimerMs, wxTIMER_CONTINUOUS); }

void KMPanelFactoryFrame::StopTimer() { timer.Stop(); }

void KMPanelFactoryFrame::CloseLensDialog(wxButtonFix* button) {
  // The button is released even when it has no dialog, so closing twice or closing an unopened
  // lens does no harm.
  button->SetValue(false);
  wxDialog* dialog = nullptr;
  if (button == irisButton) {
    dialog = irisDialog;
    // The member is cleared before the dialog is hidden and deleted, so nothing that runs
    // meanwhile can reach a dying dialog through the panel.
    irisDialog = nullptr;
  } else if (button == zoomButton) {
    dialog = zoomDialog;
    zoomDialog = nullptr;
  } else if (button == focusButton) {
    dialog = focusDialog;
    focusDialog = nullptr;
  }
  if (!dialog) return;
  dialog->Hide();
  delete dialog;
}

void KMPanelFactoryFrame::CloseLensDialogs() {
  for (wxButtonFix* button : {irisButton, zoomButton, focusButton}) CloseLensDialog(button);
}

void KMPanelFactoryFrame::DisableLensButton(wxButtonFix* button) {
  const bool hasDialog = (button == irisButton && irisDialog) || (button == zoomButton && zoomDialog) ||
                         (button == focusButton && focusDialog);
  // A button without a dialog keeps its pressed state and is only disabled.
  if (hasDialog) CloseLensDialog(button);
  button->Enable(false);
}

void KMPanelFactoryFrame::LockForAnalysis() {
  // The action button is not touched here; each panel disables it in its own OnAction.
  exitButton->Enable(false);
  for (wxButtonFix* button : {irisButton, zoomButton, focusButton}) DisableLensButton(button);
  filterButton->Enable(false);
  exposureDownButton->Enable(false);
  exposureUpButton->Enable(false);
}

void KMPanelFactoryFrame::UnlockAfterAnalysis() {
  for (wxButtonFix* button : {actionButton, exitButton, zoomButton, focusButton, filterButton}) {
    if (button) button->Enable(true);
  }
  // The arrows are not simply enabled: at level 0 the down arrow has to stay disabled.
  ApplyArrowRule();
}

bool KMPanelFactoryFrame::IsLensReadyNow() {
  wxMutex& camera = CameraMutex();
  // A busy camera counts as not ready, and the panel asks again on its next tick 100 ms later. The
  // step's time limit keeps running meanwhile.
  if (camera.TryLock() != wxMUTEX_NO_ERROR) return false;
  const bool ready = KMCameraIF::IsLensReady();
  camera.Unlock();
  return ready;
}

void KMPanelFactoryFrame::UpdatePlateIndicator() {
  const char* label = FactoryPlateLabel(g_iPlateLight.load());
  // An unknown plate code leaves the last text standing. Comparing first means the button is
  // changed only when the plate does, not ten times a second.
  if (label && plateButton->GetLabel() != label) plateButton->SetLabel(label);
}

void KMPanelFactoryFrame::OnTimer(wxTimerEvent&) {
  UpdatePlateIndicator();
  OnTick();
}

void KMPanelFactoryFrame::OnButton(wxCommandEvent& event) {
  const wxObject* source = event.GetEventObject();
  // The event table binds every id to this handler, so buttons are told apart by pointer. The null
  // test keeps an event without a source from matching a missing action button.
  if (actionButton && source == actionButton) {
    OnAction();
  } else if (source == irisButton || source == zoomButton || source == focusButton) {
    OnLensButton(static_cast<wxButtonFix*>(event.GetEventObject()));
  } else if (source == filterButton) {
    OnFilterButton();
  } else if (source == exposureDownButton) {
    StepExposure(-1);
  } else if (source == exposureUpButton) {
    StepExposure(+1);
  } else if (source == exitButton) {
    gMainFrame->ShowPanel(PANEL_FACTORY);
  }
  // The exposure label and the plate indicator do nothing.
}

void KMPanelFactoryFrame::OnLensButton(wxButtonFix* button) {
  for (wxButtonFix* other : {irisButton, zoomButton, focusButton}) {
    if (other != button) CloseLensDialog(other);
  }
  // Set again after the click, so the pressed button always marks the lens whose dialog is open.
  button->SetValue(true);
  wxDialog* open = button == irisButton   ? static_cast<wxDialog*>(irisDialog)
                   : button == zoomButton ? static_cast<wxDialog*>(zoomDialog)
                                          : static_cast<wxDialog*>(focusDialog);
  // A second click on the same lens keeps its visible dialog. One that was hidden but is still
  // held gets deleted and built anew; deleting null does nothing.
  if (open && open->IsShown()) return;
  delete open;
  if (button == irisButton) {
    irisDialog = new KMDialogSetupIris(this, irisButton);
    irisDialog->Show();
  } else if (button == zoomButton) {
    zoomDialog = new KMDialogSetupZoom(this, zoomButton, focusButton);
    zoomDialog->Show();
  } else {
    focusDialog = new KMDialogSetupFocus(this, focusButton);
    focusDialog->Show();
  }
}

void KMPanelFactoryFrame::OnFilterButton() {
  {
    // The inner block destroys the dialog before the label is refreshed, and the refresh happens
    // however the dialog was closed.
    KMDialogFilter dialog(this);
    dialog.ShowModal();
  }
  WriteFilterLabel();
}

void KMPanelFactoryFrame::StepExposure(int step) {
  // Clamped at both ends. From 22, a step up gives 23 and disables the up arrow; from 0, a step up
  // gives 1 and enables the down arrow again.
  exposureLevel = std::min(std::max(exposureLevel + step, 0), LastExposureLevel);
  if (step < 0) {
    if (exposureLevel == 0 && exposureDownButton->IsEnabled()) exposureDownButton->Enable(false);
    if (!exposureUpButton->IsEnabled()) exposureUpButton->Enable(true);
  } else {
    if (exposureLevel == LastExposureLevel && exposureUpButton->IsEnabled()) exposureUpButton->Enable(false);
    if (!exposureDownButton->IsEnabled()) exposureDownButton->Enable(true);
  }
  exposureLabel->SetLabel(ExposureLabels[exposureLevel]);
  // The global keeps the level beyond this panel: the next panel entered takes it over in
  // TakeExposureLevel.
  g_iExposureLevel.store(exposureLevel);
}

KMPanelFactoryWorkerFrame::KMPanelFactoryWorkerFrame(wxWindow* parent, const wxString& actionLabel)
    : KMPanelFactoryFrame(parent, actionLabel) {}

// Stops the loop while m_runState still exists. A derived class whose loop uses its own members
// has to stop it earlier, in its own destructor.
KMPanelFactoryWorkerFrame::~KMPanelFactoryWorkerFrame() { KMPanelFactoryWorkerFrame::StopWorkers(); }

void KMPanelFactoryWorkerFrame::StartWorker() {
  // The run state is set before the start flag; the other way round, the loop could find no
  // permission to run and end at once.
  m_runState.store(RunRunning);
  m_start.store(true);
}

void KMPanelFactoryWorkerFrame::StopWorkers() {
  // The procedure's worker first: it sets the live view's running flag. A
  // capture it waits for (a camera that stopped answering) gives up.
  if (IsWorkerRunning()) g_bCameraAbort.store(true);
  StopWorker(m_runState);
  KMPanelFactoryFrame::StopWorkers();
}

void KMPanelFactoryWorkerFrame::RunWithLivePaused(const std::function<void()>& work) {
  // The earlier state is remembered, so a live view that was already off, for example after the
  // panel was left, is not switched on by the worker.
  const bool wasRunning = IsLiveRunning();
  SetLiveRunning(false);
  work();
  if (wasRunning) SetLiveRunning(true);
}

bool KMPanelFactoryWorkerFrame::Pause(uint32_t ms) const {
  constexpr uint32_t Slice = 50;
  // The last slice is cut to what remains: 120 ms sleeps 50, 50 and 20. A stop is noticed after
  // about one slice, and a pause of 0 just reports the run state.
  for (uint32_t slept = 0; slept < ms; slept += Slice) {
    if (!KeepRunning()) return false;
    SleepMs(std::min(Slice, ms - slept));
  }
  return KeepRunning();
}

}  // namespace km
