#include "KMThread.h"

#include <condition_variable>
#include <cstdio>
#include <system_error>

#include "KMClock.h"

namespace km {
namespace detail {

// What an object and its thread share. The thread holds its own reference,
// so that it can report the end of a body that deleted the object.
struct GateState {
  std::mutex mutex;
  std::condition_variable wake;
  std::atomic<bool> cancel{false};
  std::atomic<bool> bodyStarted{false};
  std::atomic<bool> bodyEnded{false};
};

namespace {
std::atomic<bool> g_failCreation{false};
// The gate looks at m_start this often; the body starts well within 100 ms.
constexpr auto GatePoll = std::chrono::milliseconds(10);
}  // namespace

void GatedThread::FailThreadCreationForTesting(bool fail) { g_failCreation.store(fail); }

GatedThread::GatedThread() : m_state(std::make_shared<GateState>()) {
  if (g_failCreation.load()) return;
  try {
    m_thread = std::thread(&GatedThread::StartRoutine, this);
  } catch (const std::system_error& e) {
    fprintf(stderr, "worker thread could not be created: %s\n", e.what());
  }
}

GatedThread::~GatedThread() { ReleaseGateAndJoin(); }

bool GatedThread::BodyStarted() const { return m_state->bodyStarted.load(); }
bool GatedThread::BodyEnded() const { return m_state->bodyEnded.load(); }

int GatedThread::StartRoutine(GatedThread* self) {
  // The object lives at least until the gate is passed: its destructor
  // cancels the gate and joins.
  const std::shared_ptr<GateState> state = self->m_state;
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!self->m_start.load()) {
      if (state->cancel.load()) return 0;
      state->wake.wait_for(lock, GatePoll);
    }
    if (state->cancel.load()) return 0;
    state->bodyStarted.store(true);
  }
  self->ThreadMain();
  // The body may have deleted its own object: from here on only the
  // shared state is touched.
  state->bodyEnded.store(true);
  return 0;
}

bool GatedThread::OnOwnThread() const {
  return m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
}

void GatedThread::ReleaseGateAndJoin() {
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->cancel.store(true);
  }
  m_state->wake.notify_all();
  if (!m_thread.joinable()) return;
  if (OnOwnThread()) {
    m_thread.detach();  // an object stopped or destroyed by its own body
    return;
  }
  m_thread.join();
}

void GatedThread::StopWorker(std::atomic<int32_t>& runState) {
  if (OnOwnThread()) {
    // The body cannot wait for its own end.
    if (runState.load() != RunEnded) runState.store(RunStopRequested);
    ReleaseGateAndJoin();
    return;
  }
  bool started;
  {
    // Either the body has started, or it never will once cancel is set.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    started = m_state->bodyStarted.load();
    if (!started) m_state->cancel.store(true);
  }
  if (started && runState.load() != RunEnded) {
    runState.store(RunStopRequested);
    while (runState.load() != RunEnded && !m_state->bodyEnded.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ReleaseGateAndJoin();
}

void GatedThread::JoinWorker() {
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_state->bodyStarted.load()) m_state->cancel.store(true);
  }
  ReleaseGateAndJoin();
}

}  // namespace detail

int wxThreadAdv::StartRoutine(wxThreadAdv* self) { return detail::GatedThread::StartRoutine(self); }
int KMThread::StartRoutine(KMThread* self) { return detail::GatedThread::StartRoutine(self); }

AutoMutex::AutoMutex(wxMutex& mutex) : AutoMutex(&mutex) {}

AutoMutex::AutoMutex(wxMutex* mutex) : m_mutex(mutex) {
  if (m_mutex && m_mutex->Lock() != wxMUTEX_NO_ERROR) {
    // No WriteLog here: the log itself locks through AutoMutex.
    fprintf(stderr, "AutoMutex: lock failed\n");
    m_mutex = nullptr;
  }
}

AutoMutex::~AutoMutex() {
  if (m_mutex) m_mutex->Unlock();
}

void KMMutex::Lock() {
  m_mutex.lock();
  while (m_count.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  m_count.fetch_add(1);
}

bool KMMutex::TryLock() {
  if (!m_mutex.try_lock()) return false;
  m_count.fetch_add(1);
  return true;
}

void KMMutex::Unlock() {
  m_count.fetch_sub(1);
  m_mutex.unlock();
}

}  // namespace km
