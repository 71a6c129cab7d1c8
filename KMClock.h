// The one clock of the system: the millisecond tick and every device wait
// (sleeps, time-outs) go through it, so tests can run on virtual time.
#pragma once

#include <atomic>
#include <cstdint>

#include "KMSelection.h"

namespace km {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; wraps at 2^32.
  virtual uint32_t NowMs() = 0;
  // Suspends the caller for about that many milliseconds.
  virtual void SleepMs(uint32_t ms) = 0;
  // The same in microseconds, for polls finer than a millisecond. A clock
  // that keeps milliseconds only sleeps whole milliseconds, rounded up, so
  // that a bounded poll always advances its time.
  virtual void SleepUs(uint32_t us) { SleepMs((us + 999u) / 1000u); }
};

// The operating system's monotonic clock.
Clock& SystemClock();

// The clock in use is Selection<Clock>: the system clock unless a test put
// another in (Selection<Clock>::Scoped, or ScopedClock for short).
template <>
Clock& DefaultSelection<Clock>();
using ScopedClock = Selection<Clock>::Scoped;
inline Clock& CurrentClock() { return Selection<Clock>::Get(); }

// Sleeps on the current clock.
void SleepMs(uint32_t ms);
void SleepUs(uint32_t us);

// Virtual time for tests: SleepMs advances the time at once and returns.
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(uint32_t startMs = 0) : m_now(startMs) {}
  uint32_t NowMs() override { return m_now.load(); }
  void SleepMs(uint32_t ms) override;
  // Keeps the microseconds below a millisecond until they make one up.
  void SleepUs(uint32_t us) override;
  void Advance(uint32_t ms) { m_now.fetch_add(ms); }
  void Set(uint32_t ms) { m_now.store(ms); }
  // Total of all sleeps requested so far.
  uint64_t SleptMs() const { return m_slept.load(); }
  uint64_t SleepCalls() const { return m_calls.load(); }

 private:
  std::atomic<uint32_t> m_now;
  std::atomic<uint64_t> m_slept{0};
  std::atomic<uint64_t> m_calls{0};
  std::atomic<uint32_t> m_pendingUs{0};
};

}  // namespace km
