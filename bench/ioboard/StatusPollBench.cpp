// One status poll of the IO board through the simulated board: the query
// packet, the board's reply, its assembly and the parse into the cached
// status values. The target is under 1 ms per poll.
#include <benchmark/benchmark.h>

#include "KMBench.h"

#include <chrono>

#include "KMClock.h"
#include "KMLog.h"
#include "KMUSBIOBoard.h"
#include "KMUSBIOBoardSDK.h"
#include "platform/HidTransport.h"
#include "sim/SimulatedIOBoard.h"

namespace {

using namespace km;

struct BoardOnVirtualTime {
  VirtualClock clock{1000};
  ScopedClock useClock{clock};
  SimulatedIOBoard board{IOBoardDefaultVendorId, IOBoardDefaultProductId};
  Selection<HidTransport>::Scoped useBoard{board};
  BoardOnVirtualTime() {
    SetLogSink(nullptr);
    KMUSBIOBoard::Init();
  }
  ~BoardOnVirtualTime() { KMUSBIOBoard::Exit(); }
};

// The protocol's status query alone.
void BM_StatusQuery(benchmark::State& state) {
  BoardOnVirtualTime fixture;
  IOBoardStatus status;
  for (auto _ : state) {
    if (KMUSBIOBoardSDK::GetSystemStatus(status) != KMUSBIOBoardSDK::IO_OK) state.SkipWithError("status query failed");
    benchmark::DoNotOptimize(status.bytes[4]);
  }
}
BENCHMARK(BM_StatusQuery)->Unit(benchmark::kMicrosecond);

// The interface's poll as the service thread runs it every 100 ms: the
// lock, the connection check, the query and the cached values.
void BM_PollStatus(benchmark::State& state) {
  BoardOnVirtualTime fixture;
  fixture.board.SetStatusFlag(true);
  for (auto _ : state) {
    KMUSBIOBoard::PollStatus();
    benchmark::DoNotOptimize(KMUSBIOBoard::GetStatusFlag());
  }
}
BENCHMARK(BM_PollStatus)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // A poll must stay far inside its 1 ms share of the 100 ms service period.
  km::bench::RunAndReport(argc, argv, {}, {{"BM_StatusQuery", 1e-3}, {"BM_PollStatus", 1e-3}});
  return 0;
}
