// The image review screen.
//
//   BM_RenderPass_Ours     one render pass: the 712 x 500 16-bit reduced
//                          copy mapped through the levels into the 8-bit
//                          colour display image, then the 76 x 64 preview;
//                          the levels change every pass, so each pass builds
//                          its map anew
//   BM_RenderPass_OpenCV   the same work with OpenCV: convertScaleAbs to 8
//                          bits, cvtColor to colour, resize (INTER_LINEAR)
//                          to the preview; target: ours at most 1.5 x
//   BM_IdleScreen          (needs a display) the review screen entered and
//                          left alone: the render thread's processor time
//                          per second and the passes it rendered
//   BM_CaptureToReview     (needs a display) from a grabbed full frame to
//                          the first rendered review frame, without the
//                          exposure and the capture dialog's minimum: the
//                          capture worker's store, then the screen's entry
//                          (load, render, preview JPEG, record file), and
//                          each of load, render pass and preview JPEG on
//                          its own
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>

#include "KMBench.h"
#include "KMCameraIF.h"
#include "KMDefine.h"
#include "KMFrameGeometry.h"
#include "KMLog.h"
#include "data/KMImageStore.h"
#include "image/image.h"
#include "image/imageinit.h"
#include "data/KMState.h"
#include "ui/KMDialogCapture.h"
#include "ui/KMPanelImage.h"

namespace km {
namespace {

// A capture's reduced copy: a dark background with noise and two bright
// bands, and a few saturated samples.
const wxImage& ReducedCopy() {
  static const wxImage image = [] {
    wxImage copy(ViewWidth, ViewHeight, false, 1, 16);
    std::vector<unsigned char> noise(size_t(ViewWidth) * ViewHeight);
    bench::FillPattern(noise.data(), noise.size());
    uint16_t* samples = reinterpret_cast<uint16_t*>(copy.GetData());
    for (int y = 0; y < ViewHeight; ++y) {
      for (int x = 0; x < ViewWidth; ++x) {
        const size_t i = size_t(y) * ViewWidth + x;
        int v = 1800 + noise[i] * 4;
        if (y > 150 && y < 190) v = 30000 + noise[i] * 16;
        if (y > 300 && y < 330) v = 52000 + noise[i] * 40;
        samples[i] = uint16_t(std::min(v, 65535));
      }
    }
    return copy;
  }();
  return image;
}

// Two sets of levels, taken in turn.
struct Levels {
  float lower, upper;
};
constexpr Levels LevelSets[2] = {{0.02f, 0.85f}, {0.05f, 0.9f}};

void BM_RenderPass_Ours(benchmark::State& state) {
  const wxImage& source = ReducedCopy();
  wxImage display, temporary, preview;
  int turn = 0;
  for (auto _ : state) {
    const Levels& l = LevelSets[turn++ & 1];
    RenderReviewDisplay(source, false, true, l.lower, l.upper, display, temporary);
    RenderReviewPreview(display, preview);
    benchmark::DoNotOptimize(preview.GetData());
  }
}

void BM_RenderPass_OpenCV(benchmark::State& state) {
  const wxImage& source = ReducedCopy();
  const cv::Mat mono(ViewHeight, ViewWidth, CV_16UC1, source.GetData());
  cv::Mat grey, colour, preview;
  int turn = 0;
  for (auto _ : state) {
    const Levels& l = LevelSets[turn++ & 1];
    const double alpha = 255.0 / (65535.0 * (l.upper - l.lower));
    cv::convertScaleAbs(mono, grey, alpha, -l.lower * 65535.0 * alpha);
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2RGB);
    cv::resize(colour, preview, cv::Size(ReviewPreviewWidth, ReviewPreviewHeight), 0, 0,
               cv::INTER_LINEAR);
    benchmark::DoNotOptimize(preview.data);
  }
}

BENCHMARK(BM_RenderPass_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderPass_OpenCV)->Unit(benchmark::kMicrosecond);

// ---- The screen on a display ------------------------------------------------

bool g_display = false;

// Events handled for that long, as the program's loop handles them.
void Pump(double seconds) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(int64_t(seconds * 1000));
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Processor seconds of the process's thread of that name ("" when none).
double ThreadCpuSeconds(const std::string& name) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  double seconds = 0;
  while (dirent* entry = readdir(tasks)) {
    const std::string task = std::string("/proc/self/task/") + entry->d_name;
    std::string comm;
    std::getline(std::ifstream(task + "/comm"), comm);
    if (comm != name) continue;
    std::string stat;
    std::getline(std::ifstream(task + "/stat"), stat);
    // utime and stime are fields 14 and 15, after the name in parentheses.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < stat.size() && fields.size() < 13) {
      const size_t end = stat.find(' ', at);
      fields.push_back(stat.substr(at, end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    if (fields.size() < 13) continue;
    seconds += double(std::stoll(fields[11]) + std::stoll(fields[12])) / double(sysconf(_SC_CLK_TCK));
  }
  closedir(tasks);
  return seconds;
}

// One capture in the data folder, the screen on a frame, entered.
struct Screen {
  wxFrame* frame = nullptr;
  KMPanelImage* panel = nullptr;
  Screen() {
    InitAllImageHandlers();
    MakeFolderPath("./storage/sd/data", 0777);
    KMCaptureRecord record;
    record.year = 2024;
    record.month = 5;
    record.day = 6;
    record.number = 1;
    record.ctauto = false;
    record.name = "20240506001H";
    ReducedCopy().SaveFile(record.GetFileStem() + "c.tif", wxBITMAP_TYPE_TIFF);
    ReducedCopy().SaveFile(record.GetFileStem() + ".tif", wxBITMAP_TYPE_TIFF);
    record.SaveXml();
    KMProgress progress{0};
    KMImageStore::Scan(progress);
    frame = new wxFrame(nullptr, wxID_ANY, "review", wxPoint(0, 0), wxSize(1024, 700));
    panel = new KMPanelImage(frame);
    frame->Show();
    panel->Show();
    panel->OnPanelEnter();
    Pump(0.5);
  }
  ~Screen() {
    panel->OnPanelLeave();
    frame->Destroy();
    Pump(0.2);
    KMImageStore::ClearForTesting();
  }
};

void BM_IdleScreen(benchmark::State& state) {
  if (!g_display) {
    state.SkipWithError("needs a display (xvfb-run -a -s \"-screen 0 1024x768x24\")");
    return;
  }
  Screen screen;
  double cpu = 0, wall = 0;
  uint64_t passes = 0;
  for (auto _ : state) {
    const double before = ThreadCpuSeconds(ReviewRenderThreadName);
    const uint64_t rendered = screen.panel->RenderedPasses();
    const auto start = std::chrono::steady_clock::now();
    Pump(2.0);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += ThreadCpuSeconds(ReviewRenderThreadName) - before;
    passes += screen.panel->RenderedPasses() - rendered;
  }
  state.counters["render_cpu_ms_per_s"] = wall > 0 ? cpu * 1000 / wall : 0;
  state.counters["passes_rendered"] = double(passes);
}

BENCHMARK(BM_IdleScreen)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A grabbed full frame: the reduced copy's pattern stretched over the
// sensor.
const wxImage& FullFrame() {
  static const wxImage frame = [] {
    wxImage full;
    full.ResampleBilinear(ReducedCopy(), SensorWidth, SensorHeight, 16);
    return full;
  }();
  return frame;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void BM_CaptureToReview(benchmark::State& state) {
  if (!g_display) {
    state.SkipWithError("needs a display (xvfb-run -a -s \"-screen 0 1024x768x24\")");
    return;
  }
  InitAllImageHandlers();
  g_fCameraFWVersion = 1.0f;
  g_bCorrection = false;
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "review", wxPoint(0, 0), wxSize(1024, 700));
  KMPanelImage* panel = new KMPanelImage(frame);
  frame->Show();
  Pump(0.2);
  double worker = 0, entry = 0, load = 0, render = 0, jpeg = 0;
  wxImage picture, display, temporary, preview;
  wxString stem;
  for (auto _ : state) {
    state.PauseTiming();
    KMImageStore::ClearForTesting();
    std::filesystem::remove_all("storage/sd/data");
    std::filesystem::create_directories("storage/sd/data");
    picture = FullFrame().Copy();
    state.ResumeTiming();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    if (!StoreCapture(picture, stem)) {
      state.SkipWithError("the capture was not stored");
      break;
    }
    const Clock::time_point stored = Clock::now();
    panel->Show();
    panel->OnPanelEnter();
    const Clock::time_point entered = Clock::now();
    state.PauseTiming();
    worker += Milliseconds(stored - start);
    entry += Milliseconds(entered - stored);
    // The steps of the entry on their own.
    Clock::time_point t = Clock::now();
    panel->LoadCurrentImage();
    load += Milliseconds(Clock::now() - t);
    const wxContrastAdj& contrast = *panel->contrastPanel->contrastAdj;
    t = Clock::now();
    RenderReviewDisplay(panel->sourceImage, contrast.invert, g_bSaturation, contrast.GetLower(),
                        contrast.GetUpper(), display, temporary);
    RenderReviewPreview(display, preview);
    render += Milliseconds(Clock::now() - t);
    t = Clock::now();
    display.SaveFile("preview.jpg", wxBITMAP_TYPE_JPEG);
    jpeg += Milliseconds(Clock::now() - t);
    panel->OnPanelLeave();
    panel->Hide();
    state.ResumeTiming();
  }
  const double n = state.iterations() ? double(state.iterations()) : 1.0;
  state.counters["worker_ms"] = worker / n;
  state.counters["entry_ms"] = entry / n;
  state.counters["load_ms"] = load / n;
  state.counters["render_ms"] = render / n;
  state.counters["jpeg_ms"] = jpeg / n;
  frame->Destroy();
  Pump(0.2);
  KMImageStore::ClearForTesting();
}

BENCHMARK(BM_CaptureToReview)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
}  // namespace km

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  km::SetLogSink(nullptr);
  char folder[] = "/tmp/bench_ui_review.XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  setenv("GDK_BACKEND", "x11", 0);
  if (getenv("DISPLAY")) {
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    km::g_display = wxEntryStart(wxArgc, argv) && wxTheApp->CallOnInit();
    // The toolkit's messages to the error stream: a message box at the end
    // would wait for a click.
    delete wxLog::SetActiveTarget(new wxLogStderr());
  }
  const km::bench::Results results = km::bench::RunAndReport(
      argc, argv, {{"BM_RenderPass_Ours", "BM_RenderPass_OpenCV", 1.5}});
  if (results.Has("BM_IdleScreen")) {
    printf("idle review screen: render thread %.3f ms of processor time per second, %.0f passes "
           "rendered\n",
           results.Counter("BM_IdleScreen", "render_cpu_ms_per_s"),
           results.Counter("BM_IdleScreen", "passes_rendered"));
  }
  if (results.Has("BM_CaptureToReview")) {
    const auto counter = [&](const char* name) {
      return results.Counter("BM_CaptureToReview", name);
    };
    printf("capture to review: %.1f ms (capture worker %.1f ms, entry %.1f ms); within the entry "
           "load %.1f ms, render pass %.1f ms, preview JPEG %.1f ms\n",
           counter("worker_ms") + counter("entry_ms"), counter("worker_ms"), counter("entry_ms"),
           counter("load_ms"), counter("render_ms"), counter("jpeg_ms"));
  }
  if (km::g_display) {
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
  std::error_code ec;
  if (chdir("/") == 0) std::filesystem::remove_all(folder, ec);
  return 0;
}
