#include "KMThread.h"

#include <cstdio>
#include <system_error>

#include "KMClock.h"

namespace km {
namespace detail {

namespace {
std::atomic<bool> g_failCreation{false};
// The gate looks at m_start this often; the body starts well within 100 ms.
constexpr auto GatePoll = std::chrono::milliseconds(10);
}  // namespace

void GatedThread::FailThreadCreationForTesting(bool fail) { g_failCreation.store(fail); }

GatedThread::GatedThread() {
  if (g_failCreation.load()) return;
  try {
    m_thread = std::thread(&GatedThread::StartRoutine, this);
  } catch (const std::system_error& e) {
    fprintf(stderr, "worker thread could not be created: %s\n", e.what());
  }
}

GatedThread::~GatedThread() { ReleaseGateAndJoin(); }

int GatedThread::StartRoutine(GatedThread* self) {
  {
    std::unique_lock<std::mutex> lock(self->m_gateMutex);
    while (!self->m_start.load()) {
      if (self->m_cancel.load()) return 0;
      self->m_gateWake.wait_for(lock, GatePoll);
    }
    if (self->m_cancel.load()) return 0;
    self->m_bodyStarted.store(true);
  }
  self->ThreadMain();
  self->m_bodyEnded.store(true);
  return 0;
}

void GatedThread::ReleaseGateAndJoin() {
  {
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_cancel.store(true);
  }
  m_gateWake.notify_all();
  if (!m_thread.joinable()) return;
  if (m_thread.get_id() == std::this_thread::get_id()) {
    m_thread.detach();  // an object destroyed by its own body
    return;
  }
  m_thread.join();
}

void GatedThread::StopWorker(std::atomic<int32_t>& runState) {
  bool started;
  {
    // Either the body has started, or it never will once m_cancel is set.
    std::lock_guard<std::mutex> lock(m_gateMutex);
    started = m_bodyStarted.load();
    if (!started) m_cancel.store(true);
  }
  if (started && runState.load() != RunEnded) {
    runState.store(RunStopRequested);
    while (runState.load() != RunEnded && !m_bodyEnded.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ReleaseGateAndJoin();
}

void GatedThread::JoinWorker() {
  {
    std::lock_guard<std::mutex> lock(m_gateMutex);
    if (!m_bodyStarted.load()) m_cancel.store(true);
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
