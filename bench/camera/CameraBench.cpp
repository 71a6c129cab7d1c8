// The full-frame unpack (12,000,000 raw bytes to 2736 x 1920 16-bit samples)
// beside a plain memcpy of the same 10.5 MB output, and one whole simulated
// grab through the protocol (status poll, nine chunks, unpack).
#include <benchmark/benchmark.h>

#include "KMBench.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "KMClock.h"
#include "KMLog.h"
#include "KMUSBCameraSDK.h"
#include "platform/CameraTransport.h"
#include "sim/SimulatedCamera.h"

namespace {

using namespace km::CameraWire;

struct Buffers {
  std::vector<unsigned char> raw;
  std::vector<unsigned char> out;
  std::vector<unsigned char> copy;
  Buffers() : raw(FullFrameBytes), out(UnpackedFullBytes), copy(UnpackedFullBytes) {
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<unsigned char>(i * 131 + 7);
  }
};

Buffers& TheBuffers() {
  static Buffers buffers;
  return buffers;
}

void BM_UnpackFullFrame(benchmark::State& state) {
  Buffers& b = TheBuffers();
  for (auto _ : state) {
    km::UnpackFullFrame(b.raw.data(), b.out.data());
    benchmark::DoNotOptimize(b.out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * UnpackedFullBytes);
}
BENCHMARK(BM_UnpackFullFrame)->Unit(benchmark::kMillisecond);

void BM_MemcpyFullFrame(benchmark::State& state) {
  Buffers& b = TheBuffers();
  for (auto _ : state) {
    std::memcpy(b.copy.data(), b.raw.data(), UnpackedFullBytes);
    benchmark::DoNotOptimize(b.copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * UnpackedFullBytes);
}
BENCHMARK(BM_MemcpyFullFrame)->Unit(benchmark::kMillisecond);

void BM_SimulatedFullGrab(benchmark::State& state) {
  km::VirtualClock clock;
  km::ScopedClock scoped(clock);
  km::LogSink previous = km::GetLogSink();
  km::SetLogSink(nullptr);
  km::SimulatedCamera camera;
  km::Selection<km::CameraTransport>::Scoped useCamera(camera);
  namespace SDK = km::KMUSBCameraSDK;
  if (SDK::Init() != SDK::CAM_OK || SDK::SetImageMode(0, 0, 0, 0) != SDK::CAM_OK) {
    state.SkipWithError("simulated camera did not open");
    return;
  }
  std::vector<unsigned char> frame(UnpackedFullBytes);
  for (auto _ : state) {
    uint32_t total = 0, chunk = 0;
    if (SDK::GetImageStatus(&total, &chunk) != SDK::CAM_OK ||
        SDK::GetImageData(frame.data(), int(total), int(chunk)) != SDK::CAM_OK) {
      state.SkipWithError("grab failed");
      break;
    }
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations());
  SDK::Exit();
  km::SetLogSink(previous);
}
BENCHMARK(BM_SimulatedFullGrab)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  km::bench::RunAndReport(argc, argv, {{"BM_UnpackFullFrame", "BM_MemcpyFullFrame", 2.0}});
  return 0;
}
