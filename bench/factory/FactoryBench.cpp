// The camera alignment panel's work on each preview frame (the sharpness of
// 16 alignment regions) against OpenCV's Sobel gradient magnitude over the
// same rectangles, and within the live view's 100 ms frame; one EMI cycle
// split into its capture from the simulated camera, its lens correction and
// its four saves of "emi.tif", the saves against a plain write of the same
// file bytes to the same four places (each made durable with fsync, as the
// saves are). OpenCV runs on one thread, as our code does. Time is virtual:
// the waits of the grab cost nothing here.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KMBench.h"
#include "KMClock.h"
#include "KMFrameGeometry.h"
#include "KMHwIF.h"
#include "KMLog.h"
#include "KMUSBCameraSDK.h"
#include "alg/LdcTable.h"
#include "alg/LensCorrection.h"
#include "factory/KMFactoryCrop.h"
#include "factory/KMFactoryEmi.h"
#include "image/imageinit.h"
#include "platform/CameraTransport.h"
#include "sim/SimulatedCamera.h"
#include "sim/SimulatedChart.h"

namespace {

constexpr int Zoom = 3;
// A barrel of about 0.6 % at the corners.
const double Coefficients[6] = {-1.2e-9, -1.2e-9, 0, 0, 0, 0};
// The places SaveEmiImage writes to.
const char* const SavePaths[] = {"./storage/sd/data/emi.tif", "./storage/usb/emi.tif", "./storage/usb/emi.tif",
                                 "./storage/usb/emi.tif"};

// The chart in focus as a preview frame, and 16 regions of 120 x 90 over it.
struct Alignment {
  km::wxImage frame{km::PreviewWidth, km::PreviewHeight, false, 1, 8};
  cv::Mat mat;
  km::CropList crops;
  Alignment() {
    std::vector<uint16_t> chart;
    km::chart::Render(km::PreviewWidth, km::PreviewHeight, 0, km::chart::BestFocus(0), chart);
    for (size_t i = 0; i < chart.size(); ++i) frame.GetData()[i] = static_cast<unsigned char>(chart[i] >> 8);
    mat = cv::Mat(km::PreviewHeight, km::PreviewWidth, CV_8UC1, frame.GetData());
    std::string xml = "<root><CamAlign>";
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column)
        xml += "<Crop x=\"" + std::to_string(20 + column * 160) + "\" y=\"" + std::to_string(15 + row * 115) +
               "\" w=\"120\" h=\"90\"/>";
    xml += "</CamAlign></root>";
    crops = km::ParseCropList(xml.data(), xml.size(), 869, 610);
    if (crops.size() != 16) abort();
  }
};

Alignment& TheAlignment() {
  static Alignment alignment;
  return alignment;
}

void BM_CamAlignFrame_Ours(benchmark::State& state) {
  Alignment& a = TheAlignment();
  for (auto _ : state) {
    km::MeasureCropSharpness(a.frame, a.crops);
    benchmark::DoNotOptimize(a.crops.data());
  }
}

void BM_CamAlignFrame_OpenCV(benchmark::State& state) {
  Alignment& a = TheAlignment();
  cv::Mat dx, dy, magnitude;
  std::vector<double> scores(a.crops.size());
  for (auto _ : state) {
    for (size_t i = 0; i < a.crops.size(); ++i) {
      const km::CropRecord& c = a.crops[i];
      const cv::Mat region = a.mat(cv::Rect(c.cropX, c.cropY, c.cropW, c.cropH));
      cv::Sobel(region, dx, CV_32F, 1, 0);
      cv::Sobel(region, dy, CV_32F, 0, 1);
      cv::magnitude(dx, dy, magnitude);
      scores[i] = cv::mean(magnitude)[0];
    }
    benchmark::DoNotOptimize(scores.data());
  }
}

// A working folder with the zoom step's table, the simulated camera, the
// folders of the saves, and a corrected frame with its TIFF bytes.
struct EmiSetup {
  std::string folder;
  km::VirtualClock clock;
  km::SimulatedCamera camera;
  km::wxImage frame;
  std::vector<char> fileBytes;
  EmiSetup() {
    char name[] = "/tmp/bench_factory.XXXXXX";
    if (!mkdtemp(name) || chdir(name) != 0) abort();
    folder = name;
    km::SetLogSink(nullptr);
    km::Selection<km::Clock>::Set(&clock);
    km::Selection<km::CameraTransport>::Set(&camera);
    km::InitAllImageHandlers();
    std::filesystem::create_directories("storage/ldc");
    std::filesystem::create_directories("storage/sd/data");
    std::filesystem::create_directories("storage/usb");
    const km::LdcImage size{km::SensorWidth, km::SensorHeight, 16, 0, nullptr};
    if (km::LdcWriteTable(size, "./storage/ldc/", Coefficients, Zoom) != 0) abort();
    if (km::KMUSBCameraSDK::Init() != km::KMUSBCameraSDK::CAM_OK) abort();
    km::InitLensCorrection();
    if (!km::KMHwIF::Capture(0, frame, false, false)) abort();
    km::ApplyLensCorrection(frame, Zoom);
    km::SaveEmiImage(frame);
    std::ifstream in(SavePaths[0], std::ios::binary);
    fileBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (fileBytes.size() < size_t(km::SensorWidth) * km::SensorHeight * 2) abort();
  }
  ~EmiSetup() {
    km::ReleaseLensCorrection();
    km::KMUSBCameraSDK::Exit();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

EmiSetup& TheEmiSetup() {
  static EmiSetup setup;
  return setup;
}

void BM_EmiCapture(benchmark::State& state) {
  EmiSetup& s = TheEmiSetup();
  km::wxImage frame;
  for (auto _ : state) {
    if (!km::KMHwIF::Capture(0, frame, false, false)) {
      state.SkipWithError("capture failed");
      break;
    }
    benchmark::DoNotOptimize(frame.GetData());
  }
  benchmark::DoNotOptimize(s.frame.GetData());
}

void BM_EmiLensCorrection(benchmark::State& state) {
  EmiSetup& s = TheEmiSetup();
  km::wxImage frame = s.frame.Copy();
  for (auto _ : state) {
    if (km::ApplyLensCorrection(frame, Zoom) != 0) state.SkipWithError("no table");
    benchmark::DoNotOptimize(frame.GetData());
  }
}

void BM_EmiSaves_Ours(benchmark::State& state) {
  EmiSetup& s = TheEmiSetup();
  for (auto _ : state) km::SaveEmiImage(s.frame);
}

void BM_EmiSaves_PlainWrite(benchmark::State& state) {
  EmiSetup& s = TheEmiSetup();
  for (auto _ : state) {
    for (const char* path : SavePaths) {
      const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) abort();
      size_t done = 0;
      while (done < s.fileBytes.size()) {
        const ssize_t n = write(fd, s.fileBytes.data() + done, s.fileBytes.size() - done);
        if (n <= 0) abort();
        done += size_t(n);
      }
      if (fsync(fd) != 0) abort();
      close(fd);
    }
  }
}

}  // namespace

BENCHMARK(BM_CamAlignFrame_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CamAlignFrame_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmiCapture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmiLensCorrection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmiSaves_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmiSaves_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  km::bench::RunAndReport(argc, argv,
                          {
                              {"BM_CamAlignFrame_Ours", "BM_CamAlignFrame_OpenCV", 1.5},
                              {"BM_EmiSaves_Ours", "BM_EmiSaves_PlainWrite", 1.2},
                          },
                          {{"BM_CamAlignFrame_Ours", 0.100}});
  return 0;
}
