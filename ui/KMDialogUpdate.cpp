/*
 * Offers three updates and carries out the chosen one behind a countdown. RunUpdate mounts the
 * drive, looks for the file, runs KMDialogUpdateReboot modally and unmounts. In that dialog the
 * worker performs the update while OnTimer counts on the main thread; the two meet in the atomics
 * result and workerDone. The reboot commands run only when the count is at 0 and the worker has
 * succeeded.
 */
#include "ui/KMDialogUpdate.h"

#include <wx/filefn.h>
#include <wx/msgdlg.h>

#include "KMCommand.h"
#include "KMHwIF.h"
#include "KMHwIFDrive.h"
#include "KMLog.h"
#include "data/KMStateFile.h"
#include "ui/KMDialogMessage.h"

namespace km {

namespace {

constexpr int CaptionX = 22;
constexpr int RowGap = 44;
constexpr int FontSize = 14;
const wxSize ButtonSize(90, 50);

// Ends a modal run with the code; a dialog not running modally keeps the
// code and hides.
void CloseWith(wxDialog& dialog, int code) {
  if (dialog.IsModal()) {
    dialog.EndModal(code);
  } else {
    dialog.SetReturnCode(code);
    dialog.Hide();
  }
}

}  // namespace

wxBEGIN_EVENT_TABLE(KMDialogUpdateReboot, KMProgressDialog)
  EVT_BUTTON(wxID_ANY, KMDialogUpdateReboot::OnButton)
  EVT_TIMER(wxID_ANY, KMDialogUpdateReboot::OnTimer)
wxEND_EVENT_TABLE()

namespace {

ProgressDialogParams RebootParams() {
  ProgressDialogParams params;
  params.periodMs = KMDialogUpdateReboot::TickMs;
  params.gaugeScale = 100;
  params.endRule = ProgressDialogParams::EndWhenDoneAndFull;
  return params;
}

}  // namespace

KMDialogUpdateReboot::KMDialogUpdateReboot(wxWindow* parent, int seconds, int kind)
    : KMProgressDialog(parent, "Shutdown.....", wxPoint(256, 280), wxSize(512, 140), RebootParams()),
      countdownTimer(this),
      remaining(seconds),
      total(seconds),
      kind(kind) {
  Gauge()->Hide();
  messageText = new wxStaticTextFix(this, wxID_ANY, CountdownText(remaining, total), wxPoint(10, 10),
                                    wxSize(512, 66));
  countdownTimer.Start(TickMs, wxTIMER_CONTINUOUS);
  StartWorker();
}

// Ends the ticks first, then waits while the atomics that the worker writes still exist.
KMDialogUpdateReboot::~KMDialogUpdateReboot() {
  countdownTimer.Stop();
  WaitForWorker();
}

wxString KMDialogUpdateReboot::CountdownText(int remaining, int total) {
  return wxString::Format("System Updating (%d/%d),\nDo Not Push POWER Button", remaining, total);
}

void KMDialogUpdateReboot::Work() {
  const UpdateResult outcome = RunUpdateStep(kind);
  if (outcome == UpdateResult::FileUnreadable) {
    RunOnMainThread([] { wxMessageBox("Error fopen", "Message", wxOK); });
  } else if (outcome == UpdateResult::Failed) {
    RunOnMainThread([this] { ShowMessageOK(this, "Update fail"); });
  }
  // The result is stored before the flag, because OnTimer reads the flag first and then relies on
  // the result, which starts out as Succeeded.
  result.store(outcome);
  workerDone.store(true);
}

void KMDialogUpdateReboot::OnTimer(wxTimerEvent&) {
  messageText->SetText(CountdownText(remaining, total), true);
  if (remaining == total) {
    KMHwIF::SaveFocusTables();
    KMState::Save();
  }
  // This comes before the count, so a failure closes the dialog at the next tick instead of at 0.
  if (workerDone.load() && result.load() != UpdateResult::Succeeded) {
    // Nothing was updated, or not whole (the worker has said so): the
    // cabinet keeps running.
    countdownTimer.Stop();
    CloseWith(*this, wxID_CANCEL);
    return;
  }
  // A total of 3 shows 3, 2, 1 and 0 on four ticks, and the fourth is the earliest that can
  // reboot.
  if (remaining > 0) {
    --remaining;
    return;
  }
  // An update slower than the countdown keeps the dialog at 0, and later ticks check again.
  if (!workerDone.load()) return;
  countdownTimer.Stop();
  for (const char* command : RebootCommands) RunCommand(command);
  CloseWith(*this, wxID_OK);
}

wxBEGIN_EVENT_TABLE(KMDialogUpdate, wxDialog)
  EVT_BUTTON(wxID_ANY, KMDialogUpdate::OnButton)
  EVT_TIMER(wxID_ANY, KMDialogUpdate::OnTimer)
wxEND_EVENT_TABLE()

KMDialogUpdate::KMDialogUpdate(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Preset", wxPoint(0, 0), wxSize(640, 530), 0, "dialog") {
  CentreOnParent(wxBOTH);
  SetBackgroundColour(*wxWHITE);
  int y = RowGap;
  // AddRow takes y by value and writes the next row's y through the reference, so one variable can
  // serve as both.
  cameraButton = AddRow("Camera", y, y);
  ioBoardButton = AddRow("IOBoard", y, y);
  softwareButton = AddRow("Software", y, y);
  closeButton = new wxButtonFix(this, wxID_ANY, "Close", wxPoint(275, 470), ButtonSize, FontSize, "", "");
}

wxButtonFix* KMDialogUpdate::AddRow(const wxString& caption, int y, int& nextY) {
  auto* text = new wxStaticTextFix(this, caption, wxPoint(CaptionX, y), wxSize(-1, -1), FontSize);
  const wxRect r = text->GetRect();
  // For a caption of 80 x 20 at y 44, the next row starts at 107 and the button goes to x 123 and
  // y 29.
  nextY = r.y + r.height - 1 + RowGap;
  return new wxButtonFix(this, wxID_ANY, "Update",
                         wxPoint(r.x + r.width - 1 + CaptionX, r.y - (ButtonSize.y - r.height) / 2),
                         ButtonSize, FontSize, "", "");
}

void KMDialogUpdate::OnButton(wxCommandEvent& event) {
  wxObject* const sender = event.GetEventObject();
  if (sender == closeButton) {
    CloseWith(*this, wxID_OK);
  } else if (sender == cameraButton) {
    RunUpdate(UPDATE_CAMERA);
  } else if (sender == ioBoardButton) {
    RunUpdate(UPDATE_IOBOARD);
  } else if (sender == softwareButton) {
    RunUpdate(UPDATE_SOFTWARE);
  }
}

void KMDialogUpdate::RunUpdate(int kind) {
  if (!KMHwIF::MountUsb()) {
    ShowMessageOK(this, "Didn't find USB flash drive !");
    return;
  }
  if (wxFileExists(wxString::FromUTF8(UpdateFilePath(kind)))) {
    // The dialog is local to this block, so its destructor has waited for the worker before the
    // drive is unmounted below.
    KMDialogUpdateReboot reboot(this, UpdateCountdownSeconds(kind), kind);
    reboot.ShowModal();
  } else {
    ShowMessageOK(this, "Didn't find file at flash drive !");
  }
  KMHwIF::UnmountUsb();
}

void KMDialogUpdate::OnTimer(wxTimerEvent&) {
  const bool present = KMHwIF::HasDrive();
  for (wxButtonFix* button : {cameraButton, ioBoardButton, softwareButton}) {
    if (button->IsEnabled() != present) button->Enable(present);
  }
}

}  // namespace km
