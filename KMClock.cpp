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

void VirtualClock::SleepMs(uint32_t ms) {
  m_calls.fetch_add(1);
  m_slept.fetch_add(ms);
  m_now.fetch_add(ms);
  // Let other threads of a test run between virtual sleeps.
  std::this_thread::yield();
}

}  // namespace km
