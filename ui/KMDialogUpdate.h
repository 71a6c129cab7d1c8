// The software update dialogs of the factory menu. KMDialogUpdate offers an
// "Update" button for the camera firmware, the IO-board firmware and the
// software; each mounts the USB flash drive, checks that it carries the
// kind's file and runs KMDialogUpdateReboot, which performs the update on
// its worker while it counts down, then flushes the file system and reboots
// the cabinet. A failed update is reported and reboots nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "ui/KMProgressDialog.h"
#include "ui/KMUpdateStep.h"
#include "widgets/wxButtonFix.h"
#include "widgets/wxStaticTextFix.h"

namespace km {

// The countdown of one update, on the progress-dialog base: its worker
// performs the update while the dialog counts down once a second (the
// countdown text takes the place of the gauge); the first tick saves the
// focus tables and the settings. At 0, once the worker is done, the file
// system is flushed and the kernel told to reboot. A failed update is
// reported by the worker through the main thread ("Error fopen" when the
// camera file could not be read, "Update fail" otherwise) and the dialog
// ends without the reboot commands.
class KMDialogUpdateReboot : public KMProgressDialog {
 public:
  static constexpr int TickMs = 1000;

  KMDialogUpdateReboot(wxWindow* parent, int seconds, int kind);
  // Waits for the worker.
  ~KMDialogUpdateReboot() override;

  // One tick of the countdown.
  void OnTimer(wxTimerEvent& event);

  // "System Updating (%d/%d),\nDo Not Push POWER Button".
  static wxString CountdownText(int remaining, int total);

  wxStaticTextFix* messageText;
  wxTimer countdownTimer;
  int32_t remaining;
  int32_t total;
  int32_t kind;
  // Raised by the worker when its update step has returned, with its
  // result.
  std::atomic<bool> workerDone{false};
  std::atomic<UpdateResult> result{UpdateResult::Succeeded};

 protected:
  // The update of the kind; a failure is shown through the main thread.
  void Work() override;
  // The base's own timer never ends this dialog: the countdown does.
  float Progress() const override { return 0.0f; }

 private:
  void OnButton(wxCommandEvent&) {}

  wxDECLARE_EVENT_TABLE();
};

class KMDialogUpdate : public wxDialog {
 public:
  explicit KMDialogUpdate(wxWindow* parent);

  // Close ends the dialog with wxID_OK; an Update button runs its kind's
  // update when the drive mounts and carries the file, then unmounts it.
  void OnButton(wxCommandEvent& event);
  // The drive-presence refresh: the Update buttons enabled while a drive is
  // present, disabled while none is. Nothing starts its timer.
  void OnTimer(wxTimerEvent& event);

  wxButtonFix* cameraButton;
  wxButtonFix* ioBoardButton;
  wxButtonFix* softwareButton;
  wxButtonFix* closeButton;
  // Without an owner, never started.
  wxTimer presenceTimer;

 private:
  // A caption at (22, y) and its "Update" button centred on it.
  wxButtonFix* AddRow(const wxString& caption, int y, int& nextY);
  void RunUpdate(int kind);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace km
