/*
 * Exercises the worker base classes and the two mutex wrappers with real threads and short sleeps.
 * The workers set m_start as the last step of their constructor, and their destructors stop or
 * join the thread while the fields still exist. A looping worker shares a run state with its
 * destructor, which asks for the stop there and waits for the answer. The mutex tests probe from a
 * second thread, because the holder itself may lock again.
 */
#include "KMThread.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "KMTestSupport.h"

namespace km {
namespace {

using namespace std::chrono_literals;

// A one-shot worker whose body reads what the constructor set last.
class ReaderWorker : public wxThreadAdv {
 public:
  explicit ReaderWorker(int value) {
    // The pause gives a body that started too early time to read m_value as 0, which the test
    // would see in place of 42.
    std::this_thread::sleep_for(30ms);  // a slow constructor
    m_value = value;
    m_start = true;
  }
  // The join belongs in this destructor: a base class destructor would run after the fields the
  // body uses are gone.
  ~ReaderWorker() override { JoinWorker(); }
  void ThreadMain() override {
    m_seen = m_value;
    m_done = true;
  }
  int m_value = 0;
  std::atomic<int> m_seen{-1};
  std::atomic<bool> m_done{false};
};

class LoopingWorker : public KMThread {
 public:
  explicit LoopingWorker(bool start = true) {
    // Set before m_start, because a body that found the initial RunStopRequested would leave its
    // loop without a pass.
    m_runState = RunRunning;
    if (start) m_start = true;
  }
  ~LoopingWorker() override { StopWorker(m_runState); }
  void ThreadMain() override {
    while (m_runState.load() != RunStopRequested) {
      m_passes.fetch_add(1);
      std::this_thread::sleep_for(5ms);
    }
    m_runState = RunEnded;
  }
  std::atomic<int32_t> m_runState{RunStopRequested};
  std::atomic<int> m_passes{0};
};

TEST(WorkerThreadTest, BodySeesFieldsTheConstructorSetLast) {
  ReaderWorker worker(42);
  for (int i = 0; i < 200 && !worker.m_done; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(worker.m_done);
  EXPECT_EQ(worker.m_seen.load(), 42);
}

TEST(WorkerThreadTest, StopHandshakeEndsTheLoop) {
  auto worker = std::make_unique<LoopingWorker>();
  for (int i = 0; i < 200 && worker->m_passes.load() < 3; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_GE(worker->m_passes.load(), 3);
  const auto begin = std::chrono::steady_clock::now();
  worker.reset();  // stops, waits for run state 2, joins
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
}

TEST(WorkerThreadTest, UnstartedWorkerNeverRunsItsBody) {
  auto worker = std::make_unique<LoopingWorker>(false);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(worker->m_passes.load(), 0);
  EXPECT_FALSE(worker->BodyStarted());
  // The destructor makes the same stop call here, with no body to set RunEnded, and still has to
  // return.
  worker.reset();
}

TEST(WorkerThreadTest, FailedCreationLeavesAStoppableObject) {
  // Switched on for this one construction only, so that later tests get their threads again.
  detail::GatedThread::FailThreadCreationForTesting(true);
  auto worker = std::make_unique<LoopingWorker>();
  detail::GatedThread::FailThreadCreationForTesting(false);
  EXPECT_FALSE(worker->HasThread());
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(worker->m_passes.load(), 0);
  worker.reset();  // must return although no body will ever set run state 2
}

// A worker whose body deletes its own object: a one-shot job at once, a
// looping one after a few passes. Its destructor stops it as every worker
// does, and reports through destroyed, which outlives it.
class SelfDeletingWorker : public wxThreadAdv {
 public:
  SelfDeletingWorker(bool looping, std::atomic<bool>* destroyed) : m_looping(looping), m_destroyed(destroyed) {
    m_runState = RunRunning;
    m_start = true;
  }
  ~SelfDeletingWorker() override {
    if (m_looping) {
      StopWorker(m_runState);
    } else {
      JoinWorker();
    }
    m_destroyed->store(true);
  }
  void ThreadMain() override {
    while (m_runState.load() != RunStopRequested) {
      // A one-shot job deletes itself on its first pass without counting; a looping one counts 1,
      // 2, 3 and does so on the third pass.
      if (!m_looping || ++m_passes == 3) {
        delete this;
        // The fields are gone after the delete, so the body must leave without reaching the
        // RunEnded store below.
        return;
      }
      std::this_thread::sleep_for(2ms);
    }
    m_runState = RunEnded;
  }

 private:
  const bool m_looping;
  std::atomic<bool>* const m_destroyed;
  std::atomic<int32_t> m_runState{RunStopRequested};
  int m_passes = 0;
};

TEST(WorkerThreadTest, BodyThatDeletesItsObjectEndsCleanly) {
  for (const bool looping : {false, true}) {
    std::atomic<bool> destroyed{false};
    // No pointer is kept, since the body deletes the object; the flag outside it is the only thing
    // the test may look at afterwards.
    new SelfDeletingWorker(looping, &destroyed);
    for (int i = 0; i < 400 && !destroyed.load(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(destroyed.load()) << (looping ? "the looping worker waits on its own stop" : "one-shot");
    // The thread's last steps run after the object is gone; the sanitizer
    // build catches any that still touches it.
    std::this_thread::sleep_for(20ms);
  }
}

// Tells whether the mutex is held, by trying it from a thread that cannot be the holder. A
// successful try is undone at once, so the probe leaves the mutex as it found it.
bool LockedByAnotherThread(wxMutex& mutex) {
  bool locked = false;
  std::thread probe([&] {
    if (mutex.TryLock() == wxMUTEX_NO_ERROR) {
      mutex.Unlock();
    } else {
      locked = true;
    }
  });
  // The join also makes the probe's write to the plain bool visible to this thread.
  probe.join();
  return locked;
}

TEST(AutoMutexTest, NestedScopesKeepTheLockUntilTheOuterEnds) {
  RecursiveMutex mutex;
  {
    AutoMutex outer(mutex);
    EXPECT_TRUE(outer.IsLocked());
    {
      AutoMutex inner(mutex);
      EXPECT_TRUE(inner.IsLocked());
    }
    // The end of the inner scope may take back one lock only, so another thread must still be
    // refused.
    EXPECT_TRUE(LockedByAnotherThread(mutex));
  }
  EXPECT_FALSE(LockedByAnotherThread(mutex));
}

TEST(AutoMutexTest, EarlyReturnAndExceptionUnlock) {
  RecursiveMutex mutex;
  auto early = [&](bool leave) {
    AutoMutex lock(mutex);
    if (leave) return 1;
    return 2;
  };
  EXPECT_EQ(early(true), 1);
  EXPECT_FALSE(LockedByAnotherThread(mutex));
  try {
    AutoMutex lock(mutex);
    throw 5;
  } catch (int) {
  }
  EXPECT_FALSE(LockedByAnotherThread(mutex));
}

TEST(KMMutexTest, CountsLocksAndRefusesOtherThreads) {
  KMMutex mutex;
  mutex.Lock();
  EXPECT_EQ(mutex.Count(), 1);
  EXPECT_TRUE(mutex.TryLock());  // the holder may try again
  EXPECT_EQ(mutex.Count(), 2);

  bool other = true;
  const auto begin = std::chrono::steady_clock::now();
  std::thread([&] { other = mutex.TryLock(); }).join();
  EXPECT_FALSE(other);
  // A refusal has to come without waiting for the holder, which does not unlock until later in
  // this same thread.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);

  mutex.Unlock();
  mutex.Unlock();
  EXPECT_EQ(mutex.Count(), 0);

  std::atomic<bool> got{false};
  // Another thread can get the lock only if the two unlocks really released it, which the count
  // alone would not prove.
  std::thread([&] {
    mutex.Lock();
    got = true;
    mutex.Unlock();
  }).join();
  EXPECT_TRUE(got);
}

}  // namespace
}  // namespace km
