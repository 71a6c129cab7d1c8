// The contrast control's histogram of a full camera frame (2736 x 1920,
// 16 bits, 65536 bins), side by side with OpenCV's calcHist on the same
// samples. OpenCV runs on one thread, as the control's worker does. Two
// frames: a pseudo-random one (every bin in use) and one of a typical
// capture (a dark background with noise and two bright bands, where runs
// of close values repeat the same few counters).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

#include "KMBench.h"
#include "image/image.h"
#include "widgets/KMHistogram.h"

namespace {

constexpr int FrameWidth = 2736;
constexpr int FrameHeight = 1920;

struct Frame {
  km::wxImage image{FrameWidth, FrameHeight, false, 1, 16};
  cv::Mat mat;
  Frame() { mat = cv::Mat(FrameHeight, FrameWidth, CV_16UC1, image.GetData()); }
};

Frame& RandomFrame() {
  static Frame frame = [] {
    Frame f;
    km::bench::FillPattern(f.image.GetData(), size_t(f.image.GetDataSize()));
    return f;
  }();
  return frame;
}

Frame& CaptureFrame() {
  static Frame frame = [] {
    Frame f;
    std::vector<unsigned char> noise(size_t(FrameWidth) * FrameHeight);
    km::bench::FillPattern(noise.data(), noise.size());
    unsigned char* out = f.image.GetData();
    for (int y = 0; y < FrameHeight; ++y) {
      for (int x = 0; x < FrameWidth; ++x) {
        const size_t i = size_t(y) * FrameWidth + x;
        int v = 1800 + noise[i] / 8;
        if (y > 600 && y < 700) v = 30000 + noise[i] * 4;
        if (y > 1200 && y < 1260) v = 52000 + noise[i];
        out[2 * i] = uint8_t(v);
        out[2 * i + 1] = uint8_t(v >> 8);
      }
    }
    return f;
  }();
  return frame;
}

void Ours(benchmark::State& state, Frame& frame) {
  std::vector<uint32_t> bins(km::HistogramBins16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(km::CountSamples(frame.image, bins.data()));
    benchmark::DoNotOptimize(bins.data());
  }
}

void OpenCV(benchmark::State& state, Frame& frame) {
  const int channels[] = {0};
  const int histSize[] = {65536};
  const float range[] = {0, 65536};
  const float* ranges[] = {range};
  cv::Mat hist;
  for (auto _ : state) {
    cv::calcHist(&frame.mat, 1, channels, cv::Mat(), hist, 1, histSize, ranges, true, false);
    benchmark::DoNotOptimize(hist.data);
  }
}

void BM_HistogramRandom_Ours(benchmark::State& state) { Ours(state, RandomFrame()); }
void BM_HistogramRandom_OpenCV(benchmark::State& state) { OpenCV(state, RandomFrame()); }
void BM_HistogramCapture_Ours(benchmark::State& state) { Ours(state, CaptureFrame()); }
void BM_HistogramCapture_OpenCV(benchmark::State& state) { OpenCV(state, CaptureFrame()); }

BENCHMARK(BM_HistogramRandom_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramRandom_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramCapture_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramCapture_OpenCV)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  km::bench::RunAndReport(argc, argv,
                          {
                              {"BM_HistogramRandom_Ours", "BM_HistogramRandom_OpenCV", 1.5},
                              {"BM_HistogramCapture_Ours", "BM_HistogramCapture_OpenCV", 1.5},
                          });
  return 0;
}
