/*
 * Supplies the system's time and sleeps through one replaceable Clock. The free sleep functions
 * ask CurrentClock on each call, so a test's VirtualClock takes effect at once, and its sleeps
 * advance a counter instead of waiting.
 */
#include "KMClock.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace km {

namespace {

class MonotonicClock : public Clock {
 public:
  uint32_t NowMs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
  }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void SleepUs(uint32_t us) override { std::this_thread::sleep_for(std::chrono::microseconds(us)); }
};

}  // namespace

Clock& SystemClock() {
  static MonotonicClock* clock = new MonotonicClock;  // outlives every thread
  return *clock;
}

template <>
Clock& DefaultSelection<Clock>() {
  return SystemClock();
}

void SleepMs(uint32_t ms) { CurrentClock().SleepMs(ms); }
void SleepUs(uint32_t us) { CurrentClock().SleepUs(us); }

void VirtualClock::SleepMs(uint32_t ms) {
  m_calls.fetch_add(1);
  m_slept.fetch_add(ms);
  m_now.fetch_add(ms);
  // Let other threads of a test run between virtual sleeps.
  std::this_thread::yield();
}

void VirtualClock::SleepUs(uint32_t us) {
  // fetch_add returns the old value, so the remainder is added again to get the new total. Three
  // sleeps of 400 us reach 1200: the third advances 1 ms and leaves 200.
  const uint32_t total = m_pendingUs.fetch_add(us % 1000u) + us % 1000u;
  uint32_t ms = us / 1000u;
  if (total >= 1000u) {
    m_pendingUs.fetch_sub(1000u);
    ++ms;
  }
  SleepMs(ms);
}

}  // namespace km
