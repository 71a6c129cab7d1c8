/*
 * Carries out what the buttons of the capture screen do. RunCaptureAction matches the pressed
 * control to a function, which may show modal dialogs and returns once they are closed. A grabbed
 * frame reaches Save and Print through screen.capturePicture, which they use under captureLock.
 * The correction runs publish their kind on the screen, take the light with g_bLightHold and
 * finish through EndCorrectionRun. The actions differ in whether they restart the live view, so
 * each exit path has to be considered separately.
 */
#include "ui/KMCaptureActions.h"

#include "KMCameraIF.h"
#include "KMClock.h"
#include "KMGlobals.h"
#include "KMHwIF.h"
#include "KMHwIFDrive.h"
#include "KMHwIFPrint.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "KMUSB.h"
#include "KMUSBIOBoard.h"
#include "alg/FactoryProcessTest.h"
#include "alg/LensCorrection.h"
#include "data/KMState.h"
#include "ui/KMCaptureFiles.h"
#include "ui/KMCorrectCapture.h"
#include "ui/KMDialogCapture.h"
#include "ui/KMDialogFilter.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMDialogPreset.h"
#include "ui/KMDialogPrinter.h"
#include "ui/KMDialogSetupLens.h"
#include "ui/KMFolderChooser.h"
#include "ui/KMPanelCapture.h"
#include "ui/KMShellValues.h"

namespace km {

namespace CaptureActions {

// Contains non-ASCII text, so it must be converted with wxString::FromUTF8, as Confirmed does.
const char* const CorrectionQuestion =
    "Please remove the test target and \npush the plate back into position.\nIt will 花費大約 2 分鐘時間.";
const char* const DarkImageQuestion = "Please remove the test target and \npush the plate back into position.";
const char* const ChartQuestion = "Please put in the test chart.";
const char* const TablesDone = "The correct tables are completed.";
const char* const InsertUsbNotice = "Please insert usb storage.";
const char* const SaveFailNotice = "Save fail";
const char* const NoPrinterNotice = "Don't find printer!";
const char* const CaptureFailNotice = "Capture fail";

namespace {

constexpr const char* Source = "ui/KMCaptureActions.cpp";
// Where the print dialog opens (it centres itself on the screen).
const wxPoint PrintDialogPosition(0, 250);
const wxSize PrintDialogSize(800, 100);

// Anything but wxID_OK is a refusal. Callers ask before they change any state, so a refusal leaves
// nothing to undo.
bool Confirmed(KMPanelCapture& screen, const char* question) {
  return ShowMessageOKCancel(&screen, wxString::FromUTF8(question), false) == wxID_OK;
}

void ResumeLive(KMPanelCapture& screen) { screen.live->liveRunning.store(true); }

// One capture dialog of the screen; true when its frame was grabbed.
bool RunCaptureDialog(KMPanelCapture& screen, bool save, int height = 50) {
  KMDialogCapture dialog(&screen, screen.ProgressDialogPosition(), screen.ProgressDialogSize(height),
                         save);
  dialog.ShowModal();
  return dialog.Succeeded();
}

void RunCorrectCapture(KMPanelCapture& screen) {
  // Kind and step are read once, when the target is built, so a caller has to store the values its
  // run needs before this call.
  const CorrectionCaptureTarget target{screen.capturePicture, screen.captureLock,
                                       screen.live->liveRunning, screen.correctionKind.load(),
                                       screen.correctionStep.load()};
  KMCorrectCapture dialog(&screen, screen.ProgressDialogPosition(), screen.ProgressDialogSize(),
                          target);
  dialog.ShowModal();
}

// The end of every correction run: the camera back to previews, the light
// to the IO-board thread, the live view on, the exposure of the level.
void EndCorrectionRun(KMPanelCapture& screen) {
  KMCameraIF::SetImageMode(1);
  g_bLightHold.store(false);
  ResumeLive(screen);
  g_iExposureMs.store(0);
}

OsDateTime Now() {
  OsDateTime now;
  CaptureLocalTime()(now);
  return now;
}

// The lens buttons are one group: the pressed one opens its dialog.
void PressOnly(KMPanelCapture& screen, wxButtonFixPie* pressed) {
  // A null argument matches none of the buttons and so releases all three, which Memory relies on.
  for (wxButtonFixPie* button : {screen.irisButton, screen.zoomButton, screen.focusButton}) {
    button->SetValue(button == pressed);
  }
}

// During a focus search a lens button gives way to the focus button.
void GiveWayToFocus(KMPanelCapture& screen, wxButtonFixPie* button) {
  button->SetValue(false);
  screen.focusButton->SetValue(true);
}

}  // namespace

void Save(KMPanelCapture& screen) {
  wxString chosen;
  // Cancelling returns before anything is mounted, stored or paused.
  if (!ChooseFolder(&screen, chosen)) return;
  UsbExportFolder() = ExportFolderOf(chosen);
  g_strDirectory() = chosen;
  // The drive is mounted for the save; without one the chosen folder is
  // tried all the same.
  if (!KMHwIF::MountUsb()) ShowMessageOK(&screen, InsertUsbNotice);

  // Stays false when the grab fails as well as when the write fails, so both end in the same
  // failure notice.
  bool saved = false;
  if (RunCaptureDialog(screen, false)) {
    // One instant names the file and dates its trailer.
    const OsDateTime now = Now();
    // The raw copy and the picture share this stem, so their names show that they belong together.
    const wxString stem = SaveFileStem(now);
    const wxString name = stem + SaveExtension(g_iSaveType.load());
    const wxString folder = UsbExportFolder();
    if (g_bEngineerMode.load()) {
      // The camera lock ends with this block, before captureLock is taken, so the two are never
      // held together here.
      AutoMutex camera(CameraMutex());
      SaveRawCopy(CameraSaveImage(), folder, stem);
    }
    {
      // Held for the whole write, so that another holder of the lock cannot change the picture
      // halfway through. The notices come after the release, because a modal dialog would keep the
      // lock until the user answers.
      AutoMutex lock(screen.captureLock);
      saved = SaveCaptureFile(screen.capturePicture, screen.thumbnailPicture, g_iSaveType.load(),
                              folder + "/" + name, SaveTrailerRecord(now));
    }
    if (saved) ShowMessageOK(&screen, wxString::Format("Save Success\n%s", name));
  } else {
    WriteLog(LOG_ERROR, Source, __LINE__, "no frame grabbed; nothing saved");
  }
  if (!saved) ShowMessageOK(&screen, SaveFailNotice);
  // Reached after a failed grab or write too, so every save that got past the folder choice ends
  // with the unmount and a running live view.
  KMHwIF::UnmountUsb();
  ResumeLive(screen);
}

void Print(KMPanelCapture& screen) {
  // Checked before the grab, so this exit has no live view to resume.
  if (!KMUSB::IsPrinterPresent()) {
    ShowMessageOK(&screen, NoPrinterNotice);
    return;
  }
  if (!RunCaptureDialog(screen, false)) {
    ShowMessageOK(&screen, CaptureFailNotice);
    ResumeLive(screen);
    return;
  }
  // Both texts stay empty when g_bInfo is off, and are passed on like that.
  wxString exposure, date;
  if (g_bInfo.load()) {
    exposure = PrintExposureText(g_iExposureLevel.load());
    date = PrintDateText(Now());
  }
  bool composed;
  {
    AutoMutex lock(screen.captureLock);
    // Inverts capturePicture itself, not a copy, so one lock has to cover both the inversion and
    // the composing.
    if (g_bInvert.load()) screen.capturePicture.InvertSamples();
    composed = KMHwIF::ComposePrintImage(screen.capturePicture, exposure, date, wxString());
  }
  if (!composed) {
    // The live view stays paused, as it always has here.
    ShowMessageOK(&screen, NoPrinterNotice);
    return;
  }
  {
    // The block destroys the dialog before the live view resumes.
    KMDialogPrinter printer(&screen, PrintDialogPosition, PrintDialogSize);
    printer.ShowModal();
  }
  ResumeLive(screen);
}

void DarkTables(KMPanelCapture& screen, bool correction) {
  if (!Confirmed(screen, correction ? CorrectionQuestion : DarkImageQuestion)) return;
  screen.correctionStep.store(1);
  // Taken before the light is switched off, so that the IO-board thread does not set it again
  // during the run.
  g_bLightHold.store(true);
  screen.correctionKind.store(KMCorrectCapture::KindDarkTables);
  KMUSBIOBoard::SetLight(LIGHT_OFF);
  // Steps count from 1 and levels from 0: level 0 runs as step 1 and the last level, 23, as step
  // 24. The step advances only after the capture has read it.
  for (int32_t level = 0; level < CorrectionStepCount; ++level) {
    g_iExposureLevel.store(level);
    screen.RefreshExposure();
    // Gives the new level time to take effect before the frame is grabbed.
    SleepMs(LevelSettleMs);
    RunCorrectCapture(screen);
    screen.correctionStep.fetch_add(1);
  }
  // The exposure stays at the last level, 23.
  EndCorrectionRun(screen);
  // Only the full correction writes the serial check file; the dark image run shares everything
  // else but the question.
  if (correction) {
    wxString serial;
    KMUSBIOBoard::GetSerialNo(serial);
    WriteSerialCheckFile(serial);
  }
  ShowMessageOK(nullptr, TablesDone);
}

void FlatField(KMPanelCapture& screen) {
  if (!Confirmed(screen, DarkImageQuestion)) return;
  g_bLightHold.store(true);
  // This run does not go through RunCorrectCapture, so it clears the flag itself; EndCorrectionRun
  // sets it again.
  screen.live->liveRunning.store(false);
  {
    // No capture grabs while the run uses the camera.
    AutoMutex lock(screen.captureLock);
    screen.correctionKind.store(KMCorrectCapture::KindFlatField);
    FlatFieldTableTest(LIGHT_TRANS_WHITE, true);
  }
  EndCorrectionRun(screen);
  ShowMessageOK(nullptr, TablesDone);
}

void Distortion(KMPanelCapture& screen) {
  if (!Confirmed(screen, ChartQuestion)) return;
  g_bLightHold.store(true);
  screen.correctionKind.store(KMCorrectCapture::KindDistortion);
  // Init and release bracket the capture, and the release comes before EndCorrectionRun turns the
  // live view back on.
  FactoryLdcCalibrationInit();
  RunCorrectCapture(screen);
  FactoryLdcCalibrationRelease();
  EndCorrectionRun(screen);
  ShowMessageOK(nullptr, TablesDone);
}

void AutoExposure(KMPanelCapture& screen) {
  // Both shots run at level 15; the user's level is put back at the end.
  const int32_t kept = g_iExposureLevel.load();
  g_iExposureLevel.store(15);
  SleepMs(100);
  // The pre-shot sets the exposure override and holds it for the capture.
  screen.autoExposurePreShot.store(true);
  RunCaptureDialog(screen, false);
  // Must be cleared before the second dialog, or that capture would count as a pre-shot as well.
  // The second one passes save as true.
  screen.autoExposurePreShot.store(false);
  RunCaptureDialog(screen, true, 100);
  // Released only after the second capture, which needs the exposure found by the pre-shot.
  g_bExposureHold.store(false);
  g_iExposureLevel.store(kept);
  // The override stays for the preview; the live view stays paused.
}

void Mtf(KMPanelCapture& screen) {
  // Each press flips the mode; the save button is usable only while it is on.
  const bool on = !screen.live->mtfOn.load();
  screen.live->mtfOn.store(on);
  screen.saveMtfButton->Enable(on);
  if (on) {
    screen.live->exposureSettled.store(false);  // a new exposure search
    screen.mtfButton->SetBackgroundColour(KMPanelCapture::MtfActiveFill);
    g_iExposureLevel.store(1);
    screen.RefreshExposure();
  } else {
    // Switching off restores the fill only; the exposure level is left where it is.
    screen.mtfButton->SetBackgroundColour(KMPanelCapture::TextButtonFill);
  }
}

void Filter(KMPanelCapture& screen) {
  // Ignored during a focus search, without any notice.
  if (g_bAutoFocus.load()) return;
  {
    // The block closes the dialog's lifetime before the label is refreshed.
    KMDialogFilter dialog(&screen);
    dialog.ShowModal();
  }
  screen.RefreshFilterLabel();
}

void Memory(KMPanelCapture& screen) {
  PressOnly(screen, nullptr);
  KMDialogPreset dialog(&screen);
  dialog.ShowModal();
}

void Iris(KMPanelCapture& screen) {
  // The iris dialog does not open during a focus search; the focus button is shown as pressed
  // instead. Zoom follows the same rule.
  if (g_bAutoFocus.load()) {
    GiveWayToFocus(screen, screen.irisButton);
    return;
  }
  PressOnly(screen, screen.irisButton);
  KMDialogSetupIris dialog(&screen, screen.irisButton);
  dialog.ShowModal();
}

void Zoom(KMPanelCapture& screen) {
  if (g_bAutoFocus.load()) {
    GiveWayToFocus(screen, screen.zoomButton);
    return;
  }
  PressOnly(screen, screen.zoomButton);
  KMDialogSetupZoom dialog(&screen, screen.zoomButton, screen.focusButton);
  dialog.ShowModal();
}

void Focus(KMPanelCapture& screen) {
  // Also during a focus search: the dialog shows it.
  PressOnly(screen, screen.focusButton);
  KMDialogSetupFocus dialog(&screen, screen.focusButton);
  dialog.ShowModal();
}

}  // namespace CaptureActions

// True means the control belongs to an action here, even if the user cancelled it or it had
// nothing to do; false leaves the event to the caller.
bool RunCaptureAction(KMPanelCapture& screen, const wxObject* control) {
  using namespace CaptureActions;
  // Built on each call because it holds the button pointers of this screen. The lambdas capture
  // nothing, so they convert to plain function pointers while fixing the second argument of
  // DarkTables.
  const struct {
    const wxWindow* button;
    void (*action)(KMPanelCapture&);
  } actions[] = {
      {screen.saveButton, Save},
      {screen.correctionButton, [](KMPanelCapture& s) { DarkTables(s, true); }},
      {screen.darkImageButton, [](KMPanelCapture& s) { DarkTables(s, false); }},
      {screen.flatFieldButton, FlatField},
      {screen.distortionButton, Distortion},
      {screen.filterButton, Filter},
      {screen.autoExposureButton, AutoExposure},
      {screen.irisButton, Iris},
      {screen.zoomButton, Zoom},
      {screen.focusButton, Focus},
      {screen.memoryButton, Memory},
      {screen.printButton, Print},
      {screen.mtfButton, Mtf},
  };
  for (const auto& a : actions) {
    // Without the null check, a null control would match any button pointer that is null.
    if (control && control == a.button) {
      a.action(screen);
      return true;
    }
  }
  return false;
}

}  // namespace km
