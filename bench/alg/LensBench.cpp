// The lens-distortion correction of a full 16-bit frame against the same
// work done with OpenCV (a plain read of the table, remapping with
// fixed-point maps, resizing of the cut-out), the display map of a preview
// frame against a table lookup and a colour conversion, and the sharpness
// score of the autofocus region. Tables are read from the page cache.
// OpenCV runs on one thread, as our code does.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "KMBench.h"
#include "KMFrameGeometry.h"
#include "alg/LdcTable.h"
#include "alg/LensCorrection.h"
#include "image/image.h"

namespace {

constexpr int Zoom = 3;
// A barrel of about 0.6 % at the corners.
const double Coefficients[6] = {-1.2e-9, -1.2e-9, 0, 0, 0, 0};

// A working folder with the table of the frame size, and both sides' input.
struct Setup {
  std::string folder;
  std::string tablePath;
  km::wxImage frame;
  cv::Mat frameMat;
  cv::Mat map1, map2;  // fixed-point maps of the same table
  int margin = 0;
  Setup() : frame(km::SensorWidth, km::SensorHeight, false, 1, 16) {
    char name[] = "/tmp/bench_alg.XXXXXX";
    if (!mkdtemp(name)) abort();
    folder = name;
    if (chdir(folder.c_str()) != 0) abort();
    std::filesystem::create_directories("storage/ldc");
    const km::LdcImage size{km::SensorWidth, km::SensorHeight, 16, 0, nullptr};
    if (km::LdcWriteTable(size, "./storage/ldc/", Coefficients, Zoom) != 0) abort();
    tablePath = "storage/ldc/CorrectionTable_2736x1920_zoom3.txt";
    km::bench::FillPattern(frame.GetData(), size_t(frame.GetDataSize()));
    frameMat = cv::Mat(km::SensorHeight, km::SensorWidth, CV_16UC1, frame.GetData()).clone();
    std::vector<unsigned char> table;
    ReadTable(table);
    km::CorrectionTableHeader header;
    memcpy(&header, table.data() + 20, sizeof header);
    margin = header.largest;
    cv::Mat mapX(km::SensorHeight, km::SensorWidth, CV_32FC1), mapY(mapX.size(), CV_32FC1);
    const int32_t* entries = reinterpret_cast<const int32_t*>(table.data() + 48);
    for (int y = 0; y < km::SensorHeight; ++y)
      for (int x = 0; x < km::SensorWidth; ++x) {
        const size_t i = size_t(y) * km::SensorWidth + x;
        mapX.at<float>(y, x) = entries[2 * i] / 100.0f;
        mapY.at<float>(y, x) = entries[2 * i + 1] / 100.0f;
      }
    cv::convertMaps(mapX, mapY, map1, map2, CV_16SC2);
  }
  ~Setup() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  // Reads the whole table file into the buffer (sized once).
  void ReadTable(std::vector<unsigned char>& bytes) const {
    bytes.resize(48 + size_t(km::SensorWidth) * km::SensorHeight * 8);
    const int fd = open(tablePath.c_str(), O_RDONLY);
    if (fd < 0) abort();
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) abort();
      done += size_t(n);
    }
    close(fd);
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void BM_LensCorrection_Ours(benchmark::State& state) {
  Setup& s = TheSetup();
  km::InitLensCorrection();
  km::wxImage frame = s.frame.Copy();
  for (auto _ : state) {
    if (km::ApplyLensCorrection(frame, Zoom) != 0) state.SkipWithError("no table");
    benchmark::DoNotOptimize(frame.GetData());
  }
  km::ReleaseLensCorrection();
}

void BM_LensCorrection_OpenCV(benchmark::State& state) {
  Setup& s = TheSetup();
  cv::Mat corrected, scaled;
  const int newHeight = km::SensorHeight - 2 * s.margin;
  const int ratio = newHeight * 100 / km::SensorHeight;
  const int newWidth = km::SensorWidth * ratio / 100;
  const cv::Rect cut((km::SensorWidth - newWidth) / 2, s.margin, newWidth, newHeight);
  std::vector<unsigned char> table;
  for (auto _ : state) {
    s.ReadTable(table);
    benchmark::DoNotOptimize(table.data());
    cv::remap(s.frameMat, corrected, s.map1, s.map2, cv::INTER_LINEAR);
    cv::resize(corrected(cut), scaled, corrected.size(), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(scaled.data);
  }
}

struct Preview {
  km::wxImage image{km::PreviewWidth, km::PreviewHeight, false, 1, 8};
  cv::Mat mat;
  Preview() {
    km::bench::FillPattern(image.GetData(), size_t(image.GetDataSize()));
    mat = cv::Mat(km::PreviewHeight, km::PreviewWidth, CV_8UC1, image.GetData());
  }
};

Preview& ThePreview() {
  static Preview preview;
  return preview;
}

void BM_MapMonoToRgb_Ours(benchmark::State& state) {
  const Preview& p = ThePreview();
  km::wxImage out;
  for (auto _ : state) {
    km::MapMonoToRgb(p.image, out, false, true, 0.1f, 0.8f);
    benchmark::DoNotOptimize(out.GetData());
  }
}

void BM_MapMonoToRgb_OpenCV(benchmark::State& state) {
  const Preview& p = ThePreview();
  cv::Mat lut(1, 256, CV_8UC1), mapped, rgb;
  for (int v = 0; v < 256; ++v) lut.at<unsigned char>(v) = static_cast<unsigned char>(255 - v);
  for (auto _ : state) {
    cv::LUT(p.mat, lut, mapped);
    cv::cvtColor(mapped, rgb, cv::COLOR_GRAY2RGB);
    benchmark::DoNotOptimize(rgb.data);
  }
}

void BM_SharpnessScore_400x300(benchmark::State& state) {
  km::wxImage image(640, 480, false, 1, 8);
  km::bench::FillPattern(image.GetData(), size_t(image.GetDataSize()));
  for (auto _ : state) benchmark::DoNotOptimize(km::SharpnessScore(image, 120, 90, 400, 300));
}

}  // namespace

BENCHMARK(BM_LensCorrection_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensCorrection_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapMonoToRgb_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapMonoToRgb_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharpnessScore_400x300)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  km::bench::RunAndReport(argc, argv,
                          {
                              {"BM_LensCorrection_Ours", "BM_LensCorrection_OpenCV", 1.5},
                              {"BM_MapMonoToRgb_Ours", "BM_MapMonoToRgb_OpenCV", 1.5},
                          });
  return 0;
}
