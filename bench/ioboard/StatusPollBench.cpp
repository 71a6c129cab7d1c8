// One status poll of the IO board through the simulated board: the query
// packet, the board's reply, its assembly and the parse into the cached
// status values. The target is under 1 ms per poll.
#include <benchmark/benchmark.h>

#include <chrono>

#include "KMClock.h"
#include "KMLog.h"
#include "KMUSBIOBoard.h"
#include "KMUSBIOBoardSDK.h"
#include "platform/HidTransport.h"
#include "platform/SimulatedIOBoard.h"

namespace {

using namespace km;

struct BoardOnVirtualTime {
  VirtualClock clock{1000};
  ScopedClock useClock{clock};
  SimulatedIOBoard board{IOBoardDefaultVendorId, IOBoardDefaultProductId};
  ScopedHidTransport useBoard{board};
  BoardOnVirtualTime() {
    SetLogSink(nullptr);
    KMUSBIOBoard::Init();
  }
  ~BoardOnVirtualTime() { KMUSBIOBoard::Exit(); }
};

// Wall time of one iteration as a ratio to the 1 ms budget of a poll.
void ReportBudget(benchmark::State& state, std::chrono::steady_clock::time_point start) {
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  const double perPollMs = state.iterations() ? elapsed.count() / static_cast<double>(state.iterations()) : 0.0;
  state.counters["ratio_to_1ms"] = perPollMs / 1.0;
}

// The protocol's status query alone.
void BM_StatusQuery(benchmark::State& state) {
  BoardOnVirtualTime fixture;
  IOBoardStatus status;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (KMUSBIOBoardSDK::GetSystemStatus(status) != 0) state.SkipWithError("status query failed");
    benchmark::DoNotOptimize(status.bytes[4]);
  }
  ReportBudget(state, start);
}
BENCHMARK(BM_StatusQuery)->Unit(benchmark::kMicrosecond);

// The interface's poll as the service thread runs it every 100 ms: the
// lock, the connection check, the query and the cached values.
void BM_PollStatus(benchmark::State& state) {
  BoardOnVirtualTime fixture;
  fixture.board.SetStatusFlag(true);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    KMUSBIOBoard::PollStatus();
    benchmark::DoNotOptimize(KMUSBIOBoard::GetStatusFlag());
  }
  ReportBudget(state, start);
}
BENCHMARK(BM_PollStatus)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
