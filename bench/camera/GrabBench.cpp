// One full capture through the camera interface from the simulated camera
// (status poll, nine chunks, the unpack, the noise floor, the lens
// correction of the zoom step's table, the 712 x 500 copy the capture
// screen keeps) against the same steps composed from the camera link's own
// read and unpack, a plain read of the table, OpenCV's remap of the frame
// and resize of its cut-out back to full size, and OpenCV's resize to
// 712 x 500. Also the processor time of one preview frame, from the camera
// and from the emulation pictures, and its share of one core at the live
// view's 10 frames a second. OpenCV runs on one thread, as our code does.
// Time is virtual: the waits of the grab cost nothing here.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KMBench.h"
#include "KMCameraIF.h"
#include "KMClock.h"
#include "KMFrameGeometry.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "KMUSBCameraSDK.h"
#include "alg/LdcTable.h"
#include "alg/LensCorrection.h"
#include "image/imageinit.h"
#include "platform/CameraTransport.h"
#include "sim/SimulatedCamera.h"

namespace {

constexpr int Zoom = 3;
// A barrel of about 0.6 % at the corners.
const double Coefficients[6] = {-1.2e-9, -1.2e-9, 0, 0, 0, 0};
constexpr int TableHeaderOffset = 20;
constexpr int TableEntriesOffset = 48;

// A working folder with the zoom step's table and the emulation pictures,
// the simulated camera, and the OpenCV side's maps of the same table.
struct Setup {
  std::string folder;
  std::string tablePath;
  km::VirtualClock clock;
  km::SimulatedCamera camera;
  cv::Mat map1, map2;
  cv::Rect cut;
  Setup() {
    char name[] = "/tmp/bench_grab.XXXXXX";
    if (!mkdtemp(name) || chdir(name) != 0) abort();
    folder = name;
    km::SetLogSink(nullptr);
    km::Selection<km::Clock>::Set(&clock);
    km::Selection<km::CameraTransport>::Set(&camera);
    km::InitAllImageHandlers();
    std::filesystem::create_directories("storage/ldc");
    std::filesystem::create_symlink(KM_RUNTIME_DIR "/emu", "emu");
    const km::LdcImage size{km::SensorWidth, km::SensorHeight, 16, 0, nullptr};
    if (km::LdcWriteTable(size, "./storage/ldc/", Coefficients, Zoom) != 0) abort();
    tablePath = "storage/ldc/CorrectionTable_2736x1920_zoom3.txt";
    std::vector<unsigned char> table;
    ReadTable(table);
    km::CorrectionTableHeader header;
    memcpy(&header, table.data() + TableHeaderOffset, sizeof header);
    // The entries are (x, y) pairs in hundredths of a pixel.
    const cv::Mat entries(km::SensorHeight, km::SensorWidth, CV_32SC2, table.data() + TableEntriesOffset);
    cv::Mat positions;
    entries.convertTo(positions, CV_32FC2, 0.01);
    cv::convertMaps(positions, cv::noArray(), map1, map2, CV_16SC2);
    const int cutHeight = km::SensorHeight - 2 * header.largest;
    const int cutWidth = km::SensorWidth * (cutHeight * 100 / km::SensorHeight) / 100;
    cut = cv::Rect((km::SensorWidth - cutWidth) / 2, header.largest, cutWidth, cutHeight);
  }
  ~Setup() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  // The whole table file, read plainly.
  void ReadTable(std::vector<unsigned char>& bytes) const {
    bytes.resize(TableEntriesOffset + size_t(km::SensorWidth) * km::SensorHeight * 8);
    std::ifstream in(tablePath, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) abort();
  }
  // The camera open (or closed, for the emulation).
  bool UseCamera(bool open) {
    km::KMUSBCameraSDK::Exit();
    return !open || km::KMUSBCameraSDK::Init() == km::KMUSBCameraSDK::CAM_OK;
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void BM_CaptureToView_Ours(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.UseCamera(true)) return state.SkipWithError("no simulated camera");
  km::InitLensCorrection();
  km::g_iZoom = Zoom;
  km::wxImage frame, view;
  for (auto _ : state) {
    if (!km::KMHwIF::Capture(0, frame, true, false) || !view.ResampleBilinear(frame, km::ViewWidth, km::ViewHeight, 16)) {
      state.SkipWithError("capture failed");
      break;
    }
    benchmark::DoNotOptimize(view.GetData());
  }
  km::ReleaseLensCorrection();
}

void BM_CaptureToView_OpenCV(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.UseCamera(true)) return state.SkipWithError("no simulated camera");
  namespace SDK = km::KMUSBCameraSDK;
  SDK::SetImageMode(0, 0, 0, 0);
  cv::Mat frame(km::SensorHeight, km::SensorWidth, CV_16UC1), corrected, scaled, view;
  std::vector<unsigned char> table;
  for (auto _ : state) {
    uint32_t total = 0, chunk = 0;
    if (SDK::GetImageStatus(&total, &chunk) != SDK::CAM_OK ||
        SDK::GetImageData(frame.data, int(total), int(chunk)) != SDK::CAM_OK) {
      state.SkipWithError("grab failed");
      break;
    }
    s.ReadTable(table);
    benchmark::DoNotOptimize(table.data());
    cv::remap(frame, corrected, s.map1, s.map2, cv::INTER_LINEAR);
    cv::resize(corrected(s.cut), scaled, corrected.size(), 0, 0, cv::INTER_LINEAR);
    cv::resize(scaled, view, cv::Size(km::ViewWidth, km::ViewHeight), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(view.data);
  }
  SDK::SetImageMode(1, 0, 0, 0);
}

void PreviewFrames(benchmark::State& state, bool camera) {
  Setup& s = TheSetup();
  if (!s.UseCamera(camera)) return state.SkipWithError("no simulated camera");
  km::g_iCurExposure = 0;
  km::wxImage frame;
  for (auto _ : state) {
    if (!km::KMHwIF::Capture(1, frame, false, false)) {
      state.SkipWithError("preview failed");
      break;
    }
    benchmark::DoNotOptimize(frame.GetData());
  }
}

void BM_PreviewFrame_Camera(benchmark::State& state) { PreviewFrames(state, true); }
void BM_PreviewFrame_Emulation(benchmark::State& state) { PreviewFrames(state, false); }

}  // namespace

BENCHMARK(BM_CaptureToView_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureToView_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewFrame_Camera)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreviewFrame_Emulation)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  const km::bench::Results results =
      km::bench::RunAndReport(argc, argv, {{"BM_CaptureToView_Ours", "BM_CaptureToView_OpenCV", 1.5}});
  for (const char* name : {"BM_PreviewFrame_Camera", "BM_PreviewFrame_Emulation"}) {
    if (!results.Has(name)) continue;
    const double seconds = results.Seconds(name);
    printf("%-26s %7.3f ms CPU a frame, %5.2f %% of one core at 10 frames a second\n", name, seconds * 1e3,
           seconds * 10 * 100);
  }
  return 0;
}
