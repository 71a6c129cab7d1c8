// The live view's hand-off of a preview to the display (684 x 480 resampled
// to the capture screen's 747 x 524 view, mapped and copied into the shown
// RGB picture) against OpenCV's resize, lookup table and grey-to-RGB
// conversion with the same copy; the processor time of one whole live frame
// (simulated grab, correction pass, crop, hand-off) and its share of a core
// at 10 frames a second. Then the capture worker's steps after the grab on
// a full frame: the crop, the TIFF, the 712 x 500 reduced copy and its TIFF
// against OpenCV's cut-out and resize with libtiff writing both files; and
// the whole store of a capture (with its record, the library entry and the
// settings file) reported on its own. OpenCV runs on one thread, as our
// code does. The live view is a window: the program needs a display (run
// it under xvfb-run).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <tiffio.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "KMBench.h"
#include "KMCameraIF.h"
#include "KMClock.h"
#include "KMFrameGeometry.h"
#include "KMHwIF.h"
#include "KMLog.h"
#include "KMUSBCameraSDK.h"
#include "KMUSBIOBoard.h"
#include "data/KMImageStore.h"
#include "data/KMState.h"
#include "image/imageinit.h"
#include "platform/CameraTransport.h"
#include "sim/SimulatedCamera.h"
#include "ui/KMCaptureGeometry.h"
#include "ui/KMDialogCapture.h"
#include "ui/KMPanelLive.h"

namespace {

constexpr int ViewW = 747;
constexpr int ViewH = 524;

class BenchApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// The working folder, the simulated camera on virtual time, a hidden frame
// with a live view at the capture screen's size (its worker stopped), and
// the frames both sides start from.
struct Setup {
  std::string folder;
  km::VirtualClock clock;
  km::SimulatedCamera camera;
  wxFrame* frame = nullptr;
  km::KMPanelLive* live = nullptr;
  km::wxImage preview;
  km::wxImage full;
  Setup() {
    char name[] = "/tmp/bench_capture.XXXXXX";
    if (!mkdtemp(name) || chdir(name) != 0) abort();
    folder = name;
    km::SetLogSink(nullptr);
    km::Selection<km::Clock>::Set(&clock);
    km::Selection<km::CameraTransport>::Set(&camera);
    km::InitAllImageHandlers();
    std::filesystem::create_directories("storage/sd/data");
    frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1024, 700));
    live = new km::KMPanelLive(frame, wxPoint(96, 43), wxSize(ViewW, ViewH), nullptr);
    // The hand-off needs no worker; on virtual time an idle worker would
    // spin beside the measurement.
    live->StopThread();
    preview.Create(km::PreviewWidth, km::PreviewHeight, false, 1, 8);
    km::bench::FillPattern(preview.GetData(), size_t(preview.GetDataSize()));
    full.Create(km::SensorWidth, km::SensorHeight, false, 1, 16);
    km::bench::FillPattern(full.GetData(), size_t(full.GetDataSize()));
  }
  ~Setup() {
    delete live;
    frame->Destroy();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

Setup* g_setup = nullptr;
Setup& TheSetup() {
  if (!g_setup) g_setup = new Setup;
  return *g_setup;
}

// --- The live view's hand-off ----------------------------------------------

void BM_PushLiveFrame_Ours(benchmark::State& state) {
  Setup& s = TheSetup();
  for (auto _ : state) {
    s.live->PushLiveFrame(s.preview);
    benchmark::DoNotOptimize(s.live->newPicture.load());
  }
}

void BM_PushLiveFrame_OpenCV(benchmark::State& state) {
  Setup& s = TheSetup();
  const cv::Mat source(km::PreviewHeight, km::PreviewWidth, CV_8UC1, s.preview.GetData());
  cv::Mat lut(1, 256, CV_8UC1);
  for (int i = 0; i < 256; ++i) lut.at<uint8_t>(i) = uint8_t(i);
  cv::Mat resized, mapped, rgb;
  std::vector<unsigned char> shown(size_t(ViewW) * ViewH * 3);
  std::mutex lock;
  for (auto _ : state) {
    cv::resize(source, resized, cv::Size(ViewW, ViewH), 0, 0, cv::INTER_LINEAR);
    cv::LUT(resized, lut, mapped);
    cv::cvtColor(mapped, rgb, cv::COLOR_GRAY2RGB);
    {
      std::lock_guard<std::mutex> guard(lock);
      memcpy(shown.data(), rgb.data, shown.size());
    }
    benchmark::DoNotOptimize(shown.data());
  }
}

// One frame of the live view's worker: grab, correction pass, crop, hand-off.
void BM_LiveFrame_Whole(benchmark::State& state) {
  Setup& s = TheSetup();
  km::KMUSBCameraSDK::Exit();
  if (km::KMUSBCameraSDK::Init() != km::KMUSBCameraSDK::CAM_OK) return state.SkipWithError("no camera");
  km::g_fCameraFWVersion = 1.0f;
  km::wxImage frame;
  for (auto _ : state) {
    if (!km::KMHwIF::Capture(1, frame, true, false)) {
      state.SkipWithError("preview failed");
      break;
    }
    km::CorrectFrame(frame, false);
    frame = frame.GetSubImage(km::LiveCropRect(frame.GetWidth(), frame.GetHeight(), km::LIGHT_TRANS_WHITE,
                                               false, 0, true));
    s.live->PushLiveFrame(frame);
  }
  km::KMUSBCameraSDK::Exit();
}

// --- The capture worker after the grab ---------------------------------------

bool WriteTiff(const char* path, const cv::Mat& image) {
  TIFF* tiff = TIFFOpen(path, "w");
  if (!tiff) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.cols));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.rows));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(image.rows));
  bool ok = true;
  for (int row = 0; row < image.rows && ok; ++row) {
    ok = TIFFWriteScanline(tiff, const_cast<unsigned char*>(image.ptr(row)), uint32_t(row), 0) >= 0;
  }
  TIFFClose(tiff);
  return ok;
}

const wxRect& CaptureCrop() {
  static const wxRect crop = km::CaptureCropRect(km::SensorWidth, km::SensorHeight, km::LIGHT_TRANS_WHITE, 0, true);
  return crop;
}

void BM_CaptureSteps_Ours(benchmark::State& state) {
  Setup& s = TheSetup();
  km::wxImage reduced;
  for (auto _ : state) {
    const km::wxImage cut = s.full.GetSubImage(CaptureCrop());
    if (!cut.SaveFile("steps.tif") || !reduced.ResampleBilinear(cut, km::ViewWidth, km::ViewHeight, 16) ||
        !reduced.SaveFile("stepsc.tif")) {
      state.SkipWithError("a step failed");
      break;
    }
  }
}

void BM_CaptureSteps_OpenCVLibtiff(benchmark::State& state) {
  Setup& s = TheSetup();
  const cv::Mat source(km::SensorHeight, km::SensorWidth, CV_16UC1, s.full.GetData());
  const wxRect& c = CaptureCrop();
  cv::Mat reduced;
  for (auto _ : state) {
    const cv::Mat cut = source(cv::Rect(c.x, c.y, c.width, c.height)).clone();
    cv::resize(cut, reduced, cv::Size(km::ViewWidth, km::ViewHeight), 0, 0, cv::INTER_LINEAR);
    if (!WriteTiff("base.tif", cut) || !WriteTiff("basec.tif", reduced)) {
      state.SkipWithError("a step failed");
      break;
    }
  }
}

// The whole store of one capture (correction off: the correction flow has
// its own benchmark); the library and the folder are emptied between
// iterations, so every capture is the day's first.
void BM_StoreCapture_Whole(benchmark::State& state) {
  Setup& s = TheSetup();
  km::g_fCameraFWVersion = 1.0f;
  km::g_bCorrection = false;
  km::wxImage picture;
  wxString stem;
  for (auto _ : state) {
    state.PauseTiming();
    km::KMImageStore::ClearForTesting();
    std::filesystem::remove_all("storage/sd/data");
    std::filesystem::create_directories("storage/sd/data");
    picture = s.full.Copy();
    state.ResumeTiming();
    if (!km::StoreCapture(picture, stem)) {
      state.SkipWithError("the capture was not stored");
      break;
    }
  }
}

}  // namespace

BENCHMARK(BM_PushLiveFrame_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PushLiveFrame_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveFrame_Whole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureSteps_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureSteps_OpenCVLibtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreCapture_Whole)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("GDK_BACKEND", "x11", 0);
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "bench_capture needs a display (run it under xvfb-run)\n");
    return 1;
  }
  wxApp::SetInstance(new BenchApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit()) {
    fprintf(stderr, "the toolkit cannot be initialised\n");
    return 1;
  }
  cv::setNumThreads(1);
  const km::bench::Results results = km::bench::RunAndReport(
      argc, argv,
      {{"BM_PushLiveFrame_Ours", "BM_PushLiveFrame_OpenCV", 1.5},
       {"BM_CaptureSteps_Ours", "BM_CaptureSteps_OpenCVLibtiff", 1.5}});
  for (const char* name : {"BM_PushLiveFrame_Ours", "BM_LiveFrame_Whole"}) {
    if (!results.Has(name)) continue;
    const double seconds = results.Seconds(name);
    printf("%-26s %7.3f ms CPU a frame, %5.2f %% of one core at 10 frames a second (target under 15 %%)\n",
           name, seconds * 1e3, seconds * 10 * 100);
  }
  if (results.Has("BM_StoreCapture_Whole")) {
    printf("%-26s %7.1f ms CPU to store one capture after its grab\n", "BM_StoreCapture_Whole",
           results.Seconds("BM_StoreCapture_Whole") * 1e3);
  }
  delete g_setup;
  wxEntryCleanup();
  return 0;
}
