/*
 * Couples a worker thread with a timer on the main thread, which moves the gauge and decides when
 * the dialog may close. The two sides share atomic flags for start and done, and a one-call slot
 * through which the worker borrows the main thread. A normal end runs from Tick through EndWith
 * back into ShowModal, which joins the worker before it drops the running count.
 */
#include "ui/KMProgressDialog.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <wx/colour.h>

#include "KMLog.h"
#include "data/KMState.h"

namespace km {

namespace {

constexpr char Source[] = "ui/KMProgressDialog";

// GTK refuses windows of no size.
wxSize AtLeastOnePixel(const wxSize& size) {
  return wxSize(std::max(size.x, 1), std::max(size.y, 1));
}

}  // namespace

KMProgressDialog::KMProgressDialog(wxWindow* parent, const wxString& caption,
                                   const wxPoint& position, const wxSize& size,
                                   const ProgressDialogParams& params)
    : wxDialog(parent, wxID_ANY, caption, position, AtLeastOnePixel(size), 0, "dialog"),
      m_params(params),
      m_timer(this, wxID_ANY) {
  if (m_params.centre) CentreOnParent(wxBOTH);
  SetBackgroundColour(wxColour(240, 240, 240));
  m_gauge = new wxGaugeFix(this, wxID_ANY, GaugeRange, wxPoint(0, 0), GetSize());
  Bind(wxEVT_TIMER, &KMProgressDialog::OnTimer, this, m_timer.GetId());
}

KMProgressDialog::~KMProgressDialog() {
  m_timer.Stop();
  WaitForWorker();
}

void KMProgressDialog::StartWorker() {
  // The exchange lets only the first call through, so the work cannot be started twice.
  if (m_started.exchange(true)) return;
  m_busy = std::make_unique<ProgressDialogScope>();
  if (HasThread()) {
    m_start.store(true);
  } else {
    // No thread could be made: the work runs here, the user interface
    // waits for it.
    WriteLog(LOG_ERROR, Source, __LINE__, "%s: no worker thread, the work runs on the main thread",
             static_cast<const char*>(GetTitle().utf8_str()));
    // m_done is already set when this returns; the timer is still needed, because its tick ends
    // the modal run.
    ThreadMain();
  }
  m_timer.Start(m_params.periodMs, wxTIMER_CONTINUOUS);
}

void KMProgressDialog::ThreadMain() {
  Work();
  m_done.store(true);
}

int KMProgressDialog::ShowModal() {
  const int result = wxDialog::ShowModal();
  m_timer.Stop();
  WaitForWorker();
  m_busy.reset();
  return result;
}

void KMProgressDialog::WaitForWorker() {
  if (m_started.load() && HasThread()) {
    while (!BodyEnded()) {
      // A worker blocked in RunOnMainThread could not finish without this, since no event loop
      // delivers its CallAfter while this loop spins.
      RunPendingCall();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  JoinWorker();
}

void KMProgressDialog::OnTimer(wxTimerEvent&) { Tick(); }

void KMProgressDialog::Tick() {
  const float fraction = std::min(std::max(Progress(), 0.0f), 1.0f);
  // With gaugeScale 99, a progress of 0.5 gives 49.5, cut to 49.
  m_gauge->SetValue(static_cast<int>(fraction * static_cast<float>(m_params.gaugeScale)));
  if (m_params.resetSleepTimer) KMState::ResetSleepTimer();
  if (!m_done.load()) return;
  if (m_params.endRule == ProgressDialogParams::EndWhenDoneAndFull && fraction < 1.0f) return;
  m_timer.Stop();
  OnEnd();
  EndWith(wxID_OK);
}

void KMProgressDialog::EndWith(int code) {
  if (IsModal()) {
    EndModal(code);
  } else {
    SetReturnCode(code);
    Hide();
  }
}

void KMProgressDialog::RunOnMainThread(const std::function<void()>& call) {
  if (wxThread::IsMain()) {
    call();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_callMutex);
    // The slot holds a single call, so one thread at a time may hand calls over.
    m_pendingCall = call;
  }
  CallAfter(&KMProgressDialog::RunPendingCall);
  m_callDone.Wait();
}

void KMProgressDialog::RunPendingCall() {
  std::function<void()> call;
  {
    std::lock_guard<std::mutex> lock(m_callMutex);
    call.swap(m_pendingCall);
  }
  // A CallAfter event can arrive after WaitForWorker already ran the call; the swap emptied the
  // slot, so each call is run and posted once.
  if (!call) return;
  call();
  m_callDone.Post();
}

}  // namespace km
