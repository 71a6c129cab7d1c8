/*
 * Offers the files of the staging folder to a watching browser and keeps a dialog open until the
 * download queue has emptied. BeginStagedSave() redirects UsbExportFolder to the staging folder,
 * the caller writes its file, and FinishStagedSave() runs the dialog and restores the folder. The
 * dialog starts KMDLThread, which fills and then watches the queue under its lock. Worker and
 * dialog share only the dialog's atomic flags and progress, which the worker reaches through
 * g_pDialogDL.
 */
#include "ui/KMDialogDL.h"

#include <algorithm>
#include <list>

#include <wx/arrstr.h>

#include "KMClock.h"
#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMLog.h"
#include "KMWeb.h"

namespace km {

std::atomic<KMDialogDL*> g_pDialogDL{nullptr};
std::atomic<KMDLThread*> g_pDLThread{nullptr};

namespace {

const wxColour DialogBackground(200, 200, 200);
constexpr int CancelWidth = 100;

// Without a dialog this is false, so a folder scan runs to its end; Abandoned() is true in that
// case, so that the worker's waits end.
bool Cancelled() {
  KMDialogDL* dialog = g_pDialogDL.load();
  return dialog && (dialog->cancel.load() || dialog->abandon.load());
}

bool Abandoned() {
  KMDialogDL* dialog = g_pDialogDL.load();
  return !dialog || dialog->abandon.load();
}

void SetProgress(float fraction) {
  if (KMDialogDL* dialog = g_pDialogDL.load()) dialog->progress.store(fraction);
}

// The last row inside the window, hence the -1: a label at y 10 with height 66 gives 75.
int BottomEdge(const wxWindow* w) { return w->GetPosition().y + w->GetSize().y - 1; }

}  // namespace

void ScanDownloadFolder(const wxString& folder, const wxString& prefix) {
  wxArrayString files, folders;
  ListFolder(folder, files, folders);
  std::list<wxString>& queue = KMWeb::downloadQueue();
  for (const wxString& file : files) {
    if (Cancelled()) return;
    queue.push_back(prefix.empty() ? file : prefix + "/" + file);
  }
  for (const wxString& sub : folders) {
    if (Cancelled()) return;
    // The recursive prefix gets its slash even at the top level: b.tif in sub-folder x is queued
    // as "/x/b.tif", a file of the staging folder itself just by its name.
    ScanDownloadFolder(folder + "/" + sub, prefix + "/" + sub);
  }
}

KMDLThread::KMDLThread() { m_start = true; }

// Joined here, while the object that ThreadMain() runs on is still whole.
KMDLThread::~KMDLThread() { JoinWorker(); }

void KMDLThread::ThreadMain() {
  size_t total = 0;
  {
    AutoMutex lock(KMWeb::downloadQueueLock());
    KMWeb::downloadQueue().clear();
    ScanDownloadFolder(DownloadStagingFolder, "");
    total = KMWeb::downloadQueue().size();
  }
  KM_LOG(LOG_MESSAGE, "%u files staged for download", unsigned(total));

  uint32_t start = GetTickMs();
  for (;;) {
    {
      AutoMutex lock(KMWeb::downloadQueueLock());
      std::list<wxString>& queue = KMWeb::downloadQueue();
      // Capped at total so that the unsigned subtraction below cannot wrap if the queue is longer
      // than the scan left it. With 4 names staged and 1 remaining the progress is 0.75.
      const size_t remaining = std::min(queue.size(), total);
      SetProgress(total == 0 ? 0.0f : float(total - remaining) / float(total));
      if (queue.empty()) break;
      if (GetTickMs() - start >= DropAfterMs) {
        // The browser did not fetch it: its file stays for the next staging.
        KM_LOG(LOG_WARNING, "Staged file %s not fetched; dropped from the queue", queue.front().utf8_str().data());
        queue.pop_front();
        start = GetTickMs();
      }
    }
    // Checked outside the queue's lock and before each sleep, so an abandoned dialog may wait
    // about one CheckMs for the worker to notice.
    if (Abandoned()) break;
    SleepMs(CheckMs);
  }
  // A connection may still be sending the last file.
  while (KMWeb::transferBusy.load() && !Abandoned()) SleepMs(TransferWaitMs);
  // Needed for an empty staging too, where the loop leaves the progress at 0.
  SetProgress(1.0f);
  if (!Abandoned()) SleepMs(FinalPauseMs);
  if (KMDialogDL* dialog = g_pDialogDL.load()) dialog->done.store(true);
}

wxBEGIN_EVENT_TABLE(KMDialogDL, wxDialog)
  EVT_BUTTON(wxID_ANY, KMDialogDL::OnButton)
  EVT_TIMER(wxID_ANY, KMDialogDL::OnTimer)
wxEND_EVENT_TABLE()

KMDialogDL::KMDialogDL(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "", wxPoint(256, 280), wxSize(512, 190), 0, "dialog"), timer(this) {
  CentreOnParent(wxBOTH);
  SetBackgroundColour(DialogBackground);
  // Published before the worker exists: if the worker found a null pointer, Abandoned() would end
  // its waits at once and done would never be set.
  g_pDialogDL.store(this);

  const int width = GetSize().x;
  label = new wxStaticTextFix(this, wxID_ANY, "Prepare data for downloading", wxPoint(10, 10),
                              wxSize(width, 66));
  gauge = new wxGaugeFix(this, wxID_ANY, 100, wxPoint(10, BottomEdge(label)), wxSize(width - 20, -1));
  cancelButton = new wxButtonFix(this, wxID_ANY, "Cancel", wxPoint(0, 0), wxSize(CancelWidth, -1), 14, "", "");
  cancelButton->Move((width - CancelWidth) / 2, BottomEdge(gauge) + 25);

  timer.Start(TimerMs, wxTIMER_CONTINUOUS);
  g_pDLThread.store(new KMDLThread);
}

KMDialogDL::~KMDialogDL() {
  timer.Stop();
  // The order matters: abandon ends the waits, deleting the thread joins it, and only then may the
  // pointer be cleared.
  abandon.store(true);
  // The worker reaches this dialog through the pointer until it has ended.
  delete g_pDLThread.exchange(nullptr);
  KMDialogDL* self = this;
  // Clears the pointer only if it still names this dialog.
  g_pDialogDL.compare_exchange_strong(self, nullptr);
}

void KMDialogDL::OnButton(wxCommandEvent& event) {
  // Only Cancel counts (an Escape key's cancel command too is ignored).
  if (event.GetEventObject() != cancelButton) return;
  label->SetText("Please waiting for canceling", false);
  cancelButton->Disable();
  cancel.store(true);
}

void KMDialogDL::OnTimer(wxTimerEvent&) {
  gauge->SetValue(int(progress.load() * 100.0f));
  if (!done.load()) return;
  // Stopped first, so that no further tick ends the dialog a second time.
  timer.Stop();
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    SetReturnCode(wxID_OK);
    Hide();
  }
}

bool BeginStagedSave() {
  // On refusal nothing has been changed, so FinishStagedSave() must not follow: it would end a
  // staging that this call did not begin.
  if (!KMWeb::BeginDownload()) {
    KM_LOG(LOG_MESSAGE, "Save for the browser refused: a download is staged or nobody views the screen");
    return false;
  }
  MakeFolderPath(DownloadStagingFolder, 0777);
  KMWeb::savedExportDir() = UsbExportFolder();
  UsbExportFolder() = DownloadStagingFolder;
  return true;
}

void FinishStagedSave(wxWindow* parent) {
  {
    // The inner scope destroys the dialog, and with it the worker, before the staging ends and the
    // folder is restored.
    KMDialogDL dialog(parent);
    dialog.ShowModal();
  }
  KMWeb::EndDownload();
  UsbExportFolder() = KMWeb::savedExportDir();
}

}  // namespace km
