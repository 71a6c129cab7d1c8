// The screen snapshot on a display (run it under xvfb-run, or on the
// cabinet): a 1024 x 700 frame at the screen's top-left corner stands for
// the main frame, the snapshot thread runs, and the main thread handles the
// toolkit's events as the program's loop does.
//
//   BM_MainThreadPerGrab   the main thread's time per grab (the screen copy
//                          and its conversion) while a browser views;
//                          target at most 5 ms
//   BM_OneViewer           the process's share of a core while a browser
//                          views (10 grabs a second at most)
//   BM_NoViewer            the same with nobody viewing; target: no grab
//                          and no main-thread time at all
//   BM_WholeGrab           one grab done start to end on the main thread
//                          (copy, conversion, colour swap, encoding)
//   BM_ImportArea          ImageMagick's import of the same area into a
//                          JPEG of quality 100, the baseline of BM_WholeGrab
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>

#include "KMBench.h"
#include "KMLog.h"
#include "KMSnapScreen.h"

namespace {

using namespace km;
using Steady = std::chrono::steady_clock;

constexpr double MainThreadBudgetSeconds = 0.005;
std::atomic<bool> g_viewing{false};

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The toolkit's own loop for that long, as the program runs it: it sleeps
// until something happens.
void RunLoop(double seconds) {
  wxGUIEventLoop loop;
  wxTimer stop;
  stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
  stop.StartOnce(int(seconds * 1000));
  loop.Run();
}

// Events handled in a tight loop for that long.
void Pump(double seconds) {
  const Steady::time_point end = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                                     std::chrono::duration<double>(seconds));
  while (Steady::now() < end) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The share of a core over a few seconds of the loop, with or without a
// viewer; the grabs and the main thread's time spent on them.
void Watch(benchmark::State& state, bool viewing) {
  for (auto _ : state) {
    g_viewing.store(viewing);
    RunLoop(1.0);  // settled
    const uint64_t grabs = KMSnapScreen::GrabCount();
    const uint64_t micros = KMSnapScreen::MainThreadMicros();
    const double cpu = ProcessCpuSeconds();
    const Steady::time_point start = Steady::now();
    RunLoop(5.0);
    const double wall = std::chrono::duration<double>(Steady::now() - start).count();
    const double grabbed = double(KMSnapScreen::GrabCount() - grabs);
    const double mainSeconds = double(KMSnapScreen::MainThreadMicros() - micros) / 1e6;
    state.counters["core_fraction"] = (ProcessCpuSeconds() - cpu) / wall;
    state.counters["grabs_per_s"] = grabbed / wall;
    state.counters["main_ms_per_grab"] = grabbed > 0 ? mainSeconds * 1000 / grabbed : 0;
    state.counters["main_ms_per_s"] = mainSeconds * 1000 / wall;
    state.SetIterationTime(wall);
    g_viewing.store(false);
  }
}

void BM_OneViewer(benchmark::State& state) { Watch(state, true); }
void BM_NoViewer(benchmark::State& state) { Watch(state, false); }

// The main thread's time of each grab, from the grabs of a viewed screen.
void BM_MainThreadPerGrab(benchmark::State& state) {
  g_viewing.store(true);
  Pump(0.5);
  for (auto _ : state) {
    const uint64_t grabs = KMSnapScreen::GrabCount();
    const uint64_t micros = KMSnapScreen::MainThreadMicros();
    while (KMSnapScreen::GrabCount() == grabs) Pump(0.002);
    state.SetIterationTime(double(KMSnapScreen::MainThreadMicros() - micros) / 1e6 /
                           double(KMSnapScreen::GrabCount() - grabs));
  }
  g_viewing.store(false);
}

void BM_WholeGrab(benchmark::State& state) {
  Pump(0.3);  // no grab of the thread runs now: nobody views
  for (auto _ : state) {
    const Steady::time_point start = Steady::now();
    if (!KMSnapScreen::Grab()) state.SkipWithError("the grab failed");
    state.SetIterationTime(std::chrono::duration<double>(Steady::now() - start).count());
  }
}

void BM_ImportArea(benchmark::State& state) {
  for (auto _ : state) {
    const Steady::time_point start = Steady::now();
    if (system("import -window root -crop 1024x700+0+0 +repage -quality 100 area.jpg") != 0) {
      state.SkipWithError("import failed");
    }
    state.SetIterationTime(std::chrono::duration<double>(Steady::now() - start).count());
  }
}

BENCHMARK(BM_MainThreadPerGrab)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeGrab)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportArea)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneViewer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_NoViewer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// What the snapshot copies: colour areas and native controls.
class Screen : public wxFrame {
 public:
  Screen() : wxFrame(nullptr, wxID_ANY, "Bandora 820", wxPoint(0, 0), wxSize(1024, 700), wxBORDER_NONE) {
    SetBackgroundColour(wxColour(230, 230, 230));
    const wxColour colours[] = {wxColour(200, 30, 30), wxColour(30, 160, 60), wxColour(40, 60, 200)};
    for (int i = 0; i < 3; ++i) {
      auto* p = new wxPanel(this, wxID_ANY, wxPoint(20 + i * 330, 20), wxSize(300, 400));
      p->SetBackgroundColour(colours[i]);
    }
    for (int i = 0; i < 6; ++i) {
      new wxToggleButton(this, wxID_ANY, wxString::Format("Button %d", i), wxPoint(20 + i * 165, 500),
                         wxSize(150, 80));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  km::SetLogSink(nullptr);
  setenv("GDK_BACKEND", "x11", 0);
  if (!getenv("DISPLAY")) {
    fprintf(stderr, "bench_snapscreen needs a display: run it under xvfb-run -a -s \"-screen 0 1024x768x24\"\n");
    return 1;
  }
  wxApp::SetInstance(new wxApp);
  int wxArgc = 1;
  if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
    fprintf(stderr, "the toolkit cannot be initialised\n");
    return 1;
  }
  char folder[] = "/tmp/bench_snapscreen.XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  Screen* screen = new Screen;
  screen->Show();
  wxTheApp->SetTopWindow(screen);
  Pump(0.5);
  KMSnapScreen::SetViewingQuery([] { return g_viewing.load(); });
  KMSnapScreen::Init();
  Pump(0.5);

  km::bench::Results results = km::bench::RunAndReport(argc, argv, {});
  if (results.Has("BM_MainThreadPerGrab")) {
    km::bench::PrintRatio("BM_MainThreadPerGrab", "5 ms of main thread per grab",
                          results.All()["BM_MainThreadPerGrab"].realSeconds / MainThreadBudgetSeconds, 1.0);
  }
  if (results.Has("BM_WholeGrab") && results.Has("BM_ImportArea")) {
    km::bench::PrintRatio("BM_WholeGrab", "BM_ImportArea",
                          results.All()["BM_WholeGrab"].realSeconds / results.All()["BM_ImportArea"].realSeconds, 1.0);
  }
  if (results.Has("BM_NoViewer")) {
    const double grabs = results.Counter("BM_NoViewer", "grabs_per_s");
    const double mainMs = results.Counter("BM_NoViewer", "main_ms_per_s");
    printf("without a viewer: %.2f grabs/s, %.3f ms of main thread per second (target 0)%s\n", grabs, mainMs,
           grabs == 0 && mainMs == 0 ? "" : "  OVER TARGET");
    printf("cores: one viewer %.4f, none %.4f\n", results.Counter("BM_OneViewer", "core_fraction"),
           results.Counter("BM_NoViewer", "core_fraction"));
  }
  KMSnapScreen::Release();
  screen->Destroy();
  Pump(0.2);
  wxTheApp->OnExit();
  wxEntryCleanup();
  std::error_code ec;
  if (chdir("/") == 0) std::filesystem::remove_all(folder, ec);
  return 0;
}
