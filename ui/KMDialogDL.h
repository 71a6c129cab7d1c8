// Download staging: when the capture screen saves for a watching browser
// instead of for removable storage, it writes the file into the staging
// folder "./storage/sd/dl" and runs KMDialogDL, "Prepare data for
// downloading". Its worker KMDLThread puts the name of every file of the
// staging folder into the web server's download queue, from which the
// browser fetches one file per "dl.cgi?mode=dl" request, and waits until the
// queue is empty and no transfer runs. A name the browser leaves for 40 s is
// dropped (its file stays and is offered again by the next staging). The
// gauge shows how many names have left the queue; Cancel only cuts the
// folder scan short.
#pragma once

#include <atomic>

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "KMThread.h"
#include "widgets/wxButtonFix.h"
#include "widgets/wxGaugeFix.h"
#include "widgets/wxStaticTextFix.h"

namespace km {

// The staging folder; queued names are relative to it.
constexpr const char DownloadStagingFolder[] = "./storage/sd/dl";

// The staging worker: fills the queue, then follows it until it is empty.
class KMDLThread : public wxThreadAdv {
 public:
  // Checks of the queue, and the time after which its first name is
  // dropped when the browser did not fetch it.
  static constexpr uint32_t CheckMs = 5000;
  static constexpr uint32_t DropAfterMs = 40000;
  // Steps of the wait for a transfer still running, and the pause before
  // the worker reports done.
  static constexpr uint32_t TransferWaitMs = 100;
  static constexpr uint32_t FinalPauseMs = 1000;

  KMDLThread();
  // Waits for the body to return.
  ~KMDLThread() override;
  void ThreadMain() override;
};

class KMDialogDL : public wxDialog {
 public:
  static constexpr int TimerMs = 2000;

  // Builds the dialog (centred on the parent) and starts the worker.
  explicit KMDialogDL(wxWindow* parent);
  // Stops the worker early if it still runs (it has ended when the dialog
  // closed by itself), waits for it and clears both process-wide pointers.
  ~KMDialogDL() override;

  wxStaticTextFix* label;
  wxTimer timer;
  wxGaugeFix* gauge;
  wxButtonFix* cancelButton;
  // Written by one thread, read by the other.
  std::atomic<bool> cancel{false};    // set by Cancel, read by the folder scan
  std::atomic<bool> done{false};      // set by the worker when it has finished
  std::atomic<float> progress{0.0f};  // fraction of the queued names that left the queue
  // Set by the destructor: the worker leaves its waits at the next check.
  std::atomic<bool> abandon{false};

  // Cancel: the label asks for patience, the button is disabled and the
  // scan stops at its next check; the dialog still waits for the names
  // queued so far.
  void OnButton(wxCommandEvent& event);
  // The gauge shows the progress; once the worker is done the timer stops
  // and the dialog ends with wxID_OK.
  void OnTimer(wxTimerEvent& event);

 private:
  wxDECLARE_EVENT_TABLE();
};

// The dialog in progress and its worker; null when none.
extern std::atomic<KMDialogDL*> g_pDialogDL;
extern std::atomic<KMDLThread*> g_pDLThread;

// Appends every file below the folder to the download queue, the names of
// one folder in listing order before its sub-folders, each name prefixed by
// the prefix and "/" when the prefix is not empty (so names of files in
// sub-folders start with "/"). Stops when the current dialog's cancel flag
// is set. The caller holds the queue's lock.
void ScanDownloadFolder(const wxString& folder, const wxString& prefix);

// The capture screen's Save for a watching browser, around the writing of
// its file. BeginStagedSave starts the staging (false when the web server
// refuses it: the Save then ends), keeps UsbExportFolder in the web
// server's savedExportDir and points it at the staging folder.
// FinishStagedSave runs the staging dialog modally, ends the staging and
// restores UsbExportFolder.
bool BeginStagedSave();
void FinishStagedSave(wxWindow* parent);

}  // namespace km
