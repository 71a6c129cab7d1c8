// MedianFilterGray 3 x 3 on a full 2736 x 1920 8-bit frame, with
// cv::medianBlur 3 x 3 of the same frame beside it in the same run. The two
// do not do the same work (ours sets the median only on flat pixels of its
// row bands), so the ratio is a bound, not a comparison. The frame is a
// capture reduced to 8 bits: mostly flat, so nearly every pixel takes its
// median. OpenCV runs on one thread.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "KMBench.h"
#include "imageprocess/ImageFilters.h"

namespace {

constexpr int Width = 2736;
constexpr int Height = 1920;

struct Frame {
  km::AlgoImage image{Width, Height, 1, 8};
  std::vector<uint8_t> out = std::vector<uint8_t>(size_t(Width) * Height);
  cv::Mat mat;
  cv::Mat blurred;
  Frame() {
    uint32_t x = 2463534242u;
    uint8_t* s = image.Data();
    for (int y = 0; y < Height; ++y)
      for (int c = 0; c < Width; ++c) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const double light = (c / 240) % 2 ? 46 : 1;
        s[size_t(y) * Width + c] = uint8_t(light + ((x & 0xFF) < 64 ? 1 : 0));
      }
    mat = cv::Mat(Height, Width, CV_8UC1, image.Data());
  }
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

void BM_MedianGray3_Ours(benchmark::State& state) {
  Frame& f = TheFrame();
  km::MedianFilterGray filter(f.image, 3);
  for (auto _ : state) {
    filter.Apply(f.image.Data(), f.out.data());
    benchmark::DoNotOptimize(f.out.data());
    benchmark::ClobberMemory();
  }
}

void BM_MedianGray3_OpenCV(benchmark::State& state) {
  Frame& f = TheFrame();
  for (auto _ : state) {
    cv::medianBlur(f.mat, f.blurred, 3);
    benchmark::DoNotOptimize(f.blurred.data);
  }
}

BENCHMARK(BM_MedianGray3_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianGray3_OpenCV)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  km::bench::RunAndReport(argc, argv, {{"BM_MedianGray3_Ours", "BM_MedianGray3_OpenCV", 10.0}});
  return 0;
}
