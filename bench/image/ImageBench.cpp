// The image container's frame loop and its resampling and conversions on
// full camera frames, side by side with OpenCV's imgproc and with memcpy.
// OpenCV runs on one thread, as our operations do.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "KMBench.h"
#include "image/image.h"

// Every allocation of the program passes here, so a benchmark can count its
// own. (GCC takes the replaced pair for a mismatch once both are inlined.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

namespace {

constexpr int FrameWidth = 2736;
constexpr int FrameHeight = 1920;
constexpr int PreviewWidth = 684;
constexpr int PreviewHeight = 480;
constexpr int ViewWidth = 712;
constexpr int ViewHeight = 500;

// The same frames for both sides: our image and an OpenCV header on the
// same samples.
struct Frames {
  km::wxImage mono16;    // a capture frame
  km::wxImage colour8;   // a colour frame
  km::wxImage colour16;  // a 16-bit colour frame
  cv::Mat mono16Mat;
  Frames()
      : mono16(FrameWidth, FrameHeight, false, 1, 16),
        colour8(FrameWidth, FrameHeight, false, 3, 8),
        colour16(FrameWidth, FrameHeight, false, 3, 16) {
    km::bench::FillPattern(mono16.GetData(), size_t(mono16.GetDataSize()));
    km::bench::FillPattern(colour8.GetData(), size_t(colour8.GetDataSize()));
    km::bench::FillPattern(colour16.GetData(), size_t(colour16.GetDataSize()));
    mono16Mat = cv::Mat(FrameHeight, FrameWidth, CV_16UC1, mono16.GetData());
  }
};

Frames& TheFrames() {
  static Frames frames;
  return frames;
}

// Frame loop: a full frame and a preview frame re-created in turn into the
// same image, as the camera interface does for every grab.
void BM_FrameLoop_Recreate(benchmark::State& state) {
  km::wxImage frame;
  const long before = g_allocations.load();
  for (auto _ : state) {
    frame.Create(FrameWidth, FrameHeight, false, 1, 16);
    benchmark::DoNotOptimize(frame.GetData());
    frame.Create(PreviewWidth, PreviewHeight, false, 1, 8);
    benchmark::DoNotOptimize(frame.GetData());
  }
  // The record and its buffer, once for the whole loop.
  state.counters["allocations"] = double(g_allocations.load() - before);
}

// The same loop with a fresh image per frame, for comparison.
void BM_FrameLoop_Fresh(benchmark::State& state) {
  const long before = g_allocations.load();
  for (auto _ : state) {
    km::wxImage frame(FrameWidth, FrameHeight, false, 1, 16);
    benchmark::DoNotOptimize(frame.GetData());
    km::wxImage preview(PreviewWidth, PreviewHeight, false, 1, 8);
    benchmark::DoNotOptimize(preview.GetData());
  }
  state.counters["allocations"] = double(g_allocations.load() - before);
}

void BM_Bilinear_Ours(benchmark::State& state) {
  const Frames& f = TheFrames();
  km::wxImage view;
  for (auto _ : state) {
    view.ResampleBilinear(f.mono16, ViewWidth, ViewHeight, 8);
    benchmark::DoNotOptimize(view.GetData());
  }
}

void BM_Bilinear_OpenCV(benchmark::State& state) {
  const Frames& f = TheFrames();
  cv::Mat view;
  for (auto _ : state) {
    cv::resize(f.mono16Mat, view, cv::Size(ViewWidth, ViewHeight), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(view.data);
  }
}

// The 8-bit copy of a capture: same size, 16 to 8 bits.
void BM_BilinearWide_Ours(benchmark::State& state) {
  const Frames& f = TheFrames();
  km::wxImage copy;
  for (auto _ : state) {
    copy.ResampleBilinearWide(f.mono16, FrameWidth, FrameHeight, 8);
    benchmark::DoNotOptimize(copy.GetData());
  }
}

void BM_BilinearWide_OpenCV(benchmark::State& state) {
  const Frames& f = TheFrames();
  cv::Mat same;
  cv::Mat copy;
  for (auto _ : state) {
    cv::resize(f.mono16Mat, same, cv::Size(FrameWidth, FrameHeight), 0, 0, cv::INTER_LINEAR);
    same.convertTo(copy, CV_8U, 1.0 / 256);
    benchmark::DoNotOptimize(copy.data);
  }
}

void BM_Nearest_Ours(benchmark::State& state) {
  const Frames& f = TheFrames();
  km::wxImage view;
  for (auto _ : state) {
    view.ResampleNearest(f.mono16, ViewWidth, ViewHeight, 16);
    benchmark::DoNotOptimize(view.GetData());
  }
}

void BM_Nearest_OpenCV(benchmark::State& state) {
  const Frames& f = TheFrames();
  cv::Mat view;
  for (auto _ : state) {
    cv::resize(f.mono16Mat, view, cv::Size(ViewWidth, ViewHeight), 0, 0, cv::INTER_NEAREST);
    benchmark::DoNotOptimize(view.data);
  }
}

void BM_ToRGB_Ours(benchmark::State& state) {
  const Frames& f = TheFrames();
  km::wxImage rgb;
  for (auto _ : state) {
    f.mono16.ConvertToRGB(rgb);
    benchmark::DoNotOptimize(rgb.GetData());
  }
}

void BM_ToRGB_OpenCV(benchmark::State& state) {
  const Frames& f = TheFrames();
  cv::Mat rgb;
  for (auto _ : state) {
    cv::cvtColor(f.mono16Mat, rgb, cv::COLOR_GRAY2RGB);
    benchmark::DoNotOptimize(rgb.data);
  }
}

// memcpy of the bytes an operation reads, into a buffer kept between runs.
void CopyBytes(benchmark::State& state, const km::wxImage& image) {
  std::vector<unsigned char> target(size_t(image.GetDataSize()));
  for (auto _ : state) {
    memcpy(target.data(), image.GetData(), target.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}

void BM_Invert_Ours(benchmark::State& state) {
  km::wxImage frame = TheFrames().mono16.Copy();
  for (auto _ : state) {
    frame.InvertSamples();
    benchmark::DoNotOptimize(frame.GetData());
    benchmark::ClobberMemory();
  }
}

void BM_Invert_Memcpy(benchmark::State& state) { CopyBytes(state, TheFrames().mono16); }

// The camera's frames have one channel: their grey copy is a copy.
void BM_GreyFrame_Ours(benchmark::State& state) {
  const Frames& f = TheFrames();
  km::wxImage grey;
  for (auto _ : state) {
    f.mono16.ConvertToGrey(grey);
    benchmark::DoNotOptimize(grey.GetData());
  }
}

void BM_Grey8_Ours(benchmark::State& state) {
  const Frames& f = TheFrames();
  km::wxImage grey;
  for (auto _ : state) {
    f.colour8.ConvertToGrey(grey);
    benchmark::DoNotOptimize(grey.GetData());
  }
}

void BM_Grey8_Memcpy(benchmark::State& state) { CopyBytes(state, TheFrames().colour8); }

void BM_Grey16_Ours(benchmark::State& state) {
  const Frames& f = TheFrames();
  km::wxImage grey;
  for (auto _ : state) {
    f.colour16.ConvertToGrey(grey);
    benchmark::DoNotOptimize(grey.GetData());
  }
}

void BM_Grey16_Memcpy(benchmark::State& state) { CopyBytes(state, TheFrames().colour16); }

BENCHMARK(BM_FrameLoop_Recreate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLoop_Fresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bilinear_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bilinear_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BilinearWide_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BilinearWide_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Nearest_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Nearest_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToRGB_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToRGB_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Invert_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Invert_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GreyFrame_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Grey8_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Grey8_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Grey16_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Grey16_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  const km::bench::Results results = km::bench::RunAndReport(
      argc, argv,
      {
          {"BM_Bilinear_Ours", "BM_Bilinear_OpenCV", 1.5},
          {"BM_BilinearWide_Ours", "BM_BilinearWide_OpenCV", 1.5},
          {"BM_Nearest_Ours", "BM_Nearest_OpenCV", 1.5},
          {"BM_ToRGB_Ours", "BM_ToRGB_OpenCV", 1.5},
          {"BM_Invert_Ours", "BM_Invert_Memcpy", 3.0},
          {"BM_GreyFrame_Ours", "BM_Invert_Memcpy", 3.0},
          {"BM_Grey8_Ours", "BM_Grey8_Memcpy", 3.0},
          {"BM_Grey16_Ours", "BM_Grey16_Memcpy", 3.0},
          {"BM_FrameLoop_Recreate", "BM_FrameLoop_Fresh", 1.0},
      });
  if (results.Has("BM_FrameLoop_Recreate")) {
    const double allocations = results.Counter("BM_FrameLoop_Recreate", "allocations");
    printf("frame loop: %.0f allocations over the whole run (target: the first Create only, 2: "
           "record and buffer)%s\n",
           allocations, allocations <= 2 ? "" : "  OVER TARGET");
  }
  return 0;
}
