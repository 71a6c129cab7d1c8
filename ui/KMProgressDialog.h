// The base of every progress dialog (capture, correction capture, print,
// export, start-up scan, ...): a modal dialog without title bar that is its
// own worker thread. A timer moves a gauge that fills the dialog and ends
// the modal run once the worker is done.
//
// A derived dialog builds its own members, then calls StartWorker() as the
// last step of its constructor: the worker runs Work() once and raises the
// done flag as its very last act. Progress() (by default the progress
// member that Work() writes) drives the gauge.
//
// The worker never outlives the dialog: ShowModal returns only once the
// worker has ended (a modal run ended early, by a modal hook for example,
// waits for it), and the destructor waits for a worker that is still
// running. A derived dialog whose Work() uses members of its own calls
// WaitForWorker() in its destructor, before those members go.
//
// Workers touch no window: RunOnMainThread hands a call to the main thread
// (CallAfter) and waits until it has run. While the dialog waits for its
// worker it runs such calls itself, so a waiting worker never blocks it.
//
// From StartWorker until the modal run has returned with the worker ended
// (or, for a dialog that never runs, until it is destroyed) the dialog
// counts as a running progress dialog (ProgressDialogScope), so the
// power-button shutdown waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <wx/dialog.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "KMThread.h"
#include "ui/KMShellValues.h"
#include "widgets/wxGaugeFix.h"

namespace km {

// How a progress dialog behaves.
struct ProgressDialogParams {
  // When the timer ends the modal run.
  enum EndRule {
    // At the first tick that finds the worker done.
    EndWhenDone,
    // At the first tick that finds the worker done and the progress at 1.
    EndWhenDoneAndFull,
  };

  // Period of the gauge timer in ms.
  int periodMs = 200;
  // The gauge (range 100) shows trunc(progress x gaugeScale): 99 keeps the
  // bar short of its end, 100 fills it.
  int gaugeScale = 99;
  EndRule endRule = EndWhenDone;
  // Each tick counts as user activity (KMState::ResetSleepTimer).
  bool resetSleepTimer = false;
  // Centre on the parent in both directions right after creation; the
  // position given then has no lasting effect, only the size counts.
  bool centre = true;
};

class KMProgressDialog : public wxDialog, public wxThreadAdv {
 public:
  // Gauge range.
  static constexpr int GaugeRange = 100;

  ~KMProgressDialog() override;

  // The toolkit's modal run, then the wait for the worker; the result of
  // the run (wxID_OK when the timer ended it).
  int ShowModal() override;

  // The timer's tick: the gauge follows Progress(); the sleep timer is reset
  // when the parameters ask for it; by the end rule the timer stops,
  // OnEnd() runs and the modal run ends with wxID_OK. Called by the timer;
  // public for tests that drive the dialog without its timer.
  void Tick();

  // True once the worker has finished Work().
  bool IsDone() const { return m_done.load(); }
  wxGaugeFix* Gauge() const { return m_gauge; }
  const ProgressDialogParams& Params() const { return m_params; }

  // Runs the call on the main thread and returns after it ran: at once on
  // the main thread, otherwise handed over with CallAfter while this
  // thread waits.
  void RunOnMainThread(const std::function<void()>& call);

  // Waits until the worker has ended (running handed-over calls meanwhile)
  // and joins it; nothing when it has ended already or never started.
  void WaitForWorker();

  // The progress that the default Progress() reports, 0 to 1; written by
  // Work() on the worker thread.
  std::atomic<float> progress{0.0f};

 protected:
  // The dialog: id -1, the caption (never shown), position and size (at
  // least 1 x 1: GTK refuses an empty window), style 0, window name
  // "dialog", background (240, 240, 240), centred on the parent when the
  // parameters say so; the gauge at (0, 0) with the dialog's size; the
  // timer owned by the dialog, id -1. The worker waits for StartWorker().
  KMProgressDialog(wxWindow* parent, const wxString& caption, const wxPoint& position,
                   const wxSize& size, const ProgressDialogParams& params);

  // The last step of the derived constructor: releases the worker and
  // starts the timer with the period of the parameters.
  void StartWorker();

  // The work, once, on the worker thread.
  virtual void Work() = 0;
  // The fraction the gauge shows (limited to 0 to 1 by the caller).
  virtual float Progress() const { return progress.load(); }
  // On the main thread when the timer ends the run, before EndModal.
  virtual void OnEnd() {}

 private:
  void ThreadMain() final;
  void OnTimer(wxTimerEvent& event);
  // Runs the handed-over call, if one waits.
  void RunPendingCall();
  // Ends the modal run with the code; a dialog not in a modal run keeps
  // the code and hides.
  void EndWith(int code);

  const ProgressDialogParams m_params;
  wxGaugeFix* m_gauge = nullptr;
  wxTimer m_timer;
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_started{false};
  std::unique_ptr<ProgressDialogScope> m_busy;

  std::mutex m_callMutex;
  std::function<void()> m_pendingCall;
  wxSemaphore m_callDone;
};

}  // namespace km
