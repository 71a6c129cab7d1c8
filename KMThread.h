// Worker-thread bases and scoped locks.
//
// A worker object starts its thread in the base constructor; the thread
// waits at a start gate until the most-derived constructor sets m_start as
// its last step, then runs ThreadMain once. Looping workers keep a run state
// of their own (RunRunning, RunStopRequested, RunEnded) and are stopped with
// StopWorker before they are destroyed; the base destructor joins the thread,
// so no thread outlives its object. A body may also delete its own object:
// its thread then no longer waits for itself, and touches nothing of the
// object after the body returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <wx/thread.h>

namespace km {

// Run-state values of looping workers.
enum : int32_t { RunStopRequested = 0, RunRunning = 1, RunEnded = 2 };

namespace detail {

struct GateState;

class GatedThread {
 public:
  GatedThread();
  virtual ~GatedThread();
  GatedThread(const GatedThread&) = delete;
  GatedThread& operator=(const GatedThread&) = delete;

  virtual void ThreadMain() = 0;

  // True when the operating-system thread exists (creation did not fail).
  bool HasThread() const { return m_thread.joinable(); }
  // True once the body has been entered.
  bool BodyStarted() const;
  // True once the body has returned.
  bool BodyEnded() const;

  // Makes the next thread creations fail (tests of the failure path).
  static void FailThreadCreationForTesting(bool fail);

 protected:
  // The start gate; the most-derived constructor sets it last.
  std::atomic<bool> m_start{false};

  // Stops a looping worker: requests the stop through its run state, waits
  // until the body reports RunEnded, then joins the thread. A worker whose
  // body never started is released from its gate instead. Call it from the
  // derived destructor or from the owner; calling it twice is harmless.
  // Called on the worker's own thread (a body that deletes its object), it
  // only requests the stop and lets the thread end by itself.
  void StopWorker(std::atomic<int32_t>& runState);
  // Waits for a one-shot body to return (or releases an unstarted gate) and
  // joins the thread; on the worker's own thread it lets the thread go.
  void JoinWorker();

 protected:
  // The thread's entry: waits at the gate, runs ThreadMain once, returns 0.
  static int StartRoutine(GatedThread* self);

 private:
  void ReleaseGateAndJoin();
  bool OnOwnThread() const;

  // Gate and body flags, shared with the thread: they outlive an object
  // that its own body deletes.
  const std::shared_ptr<GateState> m_state;
  std::thread m_thread;
};

}  // namespace detail

// Worker base of the service threads, the screens, the dialogs and the web.
class wxThreadAdv : public detail::GatedThread {
 public:
  static int StartRoutine(wxThreadAdv* self);
};

// Worker base of the factory procedures: the same design.
class KMThread : public detail::GatedThread {
 public:
  static int StartRoutine(KMThread* self);
};

// A toolkit mutex that the holding thread may lock again.
class RecursiveMutex : public wxMutex {
 public:
  RecursiveMutex() : wxMutex(wxMUTEX_RECURSIVE) {}
};

// Holds one toolkit mutex locked for the lifetime of a scope.
class AutoMutex {
 public:
  explicit AutoMutex(wxMutex& mutex);
  explicit AutoMutex(wxMutex* mutex);
  ~AutoMutex();
  AutoMutex(const AutoMutex&) = delete;
  AutoMutex& operator=(const AutoMutex&) = delete;
  // False when the lock could not be taken (the scope then runs unlocked and
  // nothing is unlocked at the end).
  bool IsLocked() const { return m_mutex != nullptr; }

 private:
  wxMutex* m_mutex;
};

// Counting lock: a second Lock by the holder waits until the count is 0
// again, while TryLock by the holder succeeds and raises the count.
class KMMutex {
 public:
  KMMutex() = default;
  virtual ~KMMutex() = default;
  KMMutex(const KMMutex&) = delete;
  KMMutex& operator=(const KMMutex&) = delete;
  void Lock();
  bool TryLock();
  void Unlock();
  int32_t Count() const { return m_count.load(); }

 private:
  std::recursive_mutex m_mutex;
  std::atomic<int32_t> m_count{0};
};

}  // namespace km
