// The correction flow on a full 2736 x 1920 16-bit capture, one mode at a
// time through ImageCorrectionRun, each beside an OpenCV composition of the
// same work in the same run: dark subtraction (table read + cv::subtract),
// shading (plain read of the gain table + cv::divide), noise reduction (box
// filters, square root, erode / dilate, filter2D and masks) and 2 x 2
// binning (cv::resize INTER_AREA scaled back to the sum). Each composition
// runs twice: with buffers made anew for every run, as one run of the flow
// makes its own, and with its buffers kept from run to run. The tables sit
// in a temporary correction folder and are read once before timing, so
// they are in the page cache. OpenCV runs on one thread, as the flow does.
//
// The program also reports the peak memory of one full dark subtraction
// and noise reduction run, measured in a child process of its own.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KMBench.h"
#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "image/image.h"
#include "image/imageinit.h"
#include "imageprocess/CorrectionTables.h"
#include "ui/KMImageProcess.h"

namespace {

constexpr int Width = 2736;
constexpr int Height = 1920;
constexpr int Level = 8;
constexpr uint16_t DarkLevel = 300;

int QuietSink(km::LogLevel&, const char*) { return 0; }

// Deterministic noise.
struct Noise {
  uint32_t x = 2463534242u;
  uint32_t Next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  // Roughly normal, mean 0, deviation about 1.
  double Normal() {
    double s = 0;
    for (int i = 0; i < 4; ++i) s += (Next() & 0xFFFF) / 65535.0;
    return (s - 2.0) * 1.732;
  }
};

// A capture as the camera gives one: a dark level with read noise, a lit
// band of bands with shot noise, a falling-off light and a few hot pixels.
km::wxImage MakeCapture(unsigned seed) {
  km::wxImage image(Width, Height, false, 1, 16);
  uint16_t* s = reinterpret_cast<uint16_t*>(image.GetData());
  Noise noise;
  noise.x += seed;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      const double dx = (x - Width / 2.0) / Width, dy = (y - Height / 2.0) / Height;
      const double light = (x / 240) % 2 ? 12000 * (1.0 - 1.2 * (dx * dx + dy * dy)) : 0;
      double v = DarkLevel + light + noise.Normal() * (12 + std::sqrt(light));
      if ((noise.Next() & 0x3FFF) == 0) v = 60000;
      s[size_t(y) * Width + x] = uint16_t(std::min(65535.0, std::max(0.0, v)));
    }
  }
  return image;
}

km::wxImage MakeDark() {
  km::wxImage image(Width, Height, false, 1, 16);
  uint16_t* s = reinterpret_cast<uint16_t*>(image.GetData());
  Noise noise;
  for (size_t i = 0; i < size_t(Width) * Height; ++i)
    s[i] = uint16_t(DarkLevel + noise.Normal() * 12);
  return image;
}

std::vector<float> MakeGains() {
  std::vector<float> gains(size_t(Width) * Height);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const double dx = (x - Width / 2.0) / Width, dy = (y - Height / 2.0) / Height;
      gains[size_t(y) * Width + x] = float(1.0 - 1.2 * (dx * dx + dy * dy));
    }
  return gains;
}

// Reads a whole file (warming the page cache).
std::vector<char> ReadAll(const std::string& path) {
  std::vector<char> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  fseek(f, 0, SEEK_END);
  bytes.resize(size_t(ftell(f)));
  fseek(f, 0, SEEK_SET);
  if (fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  fclose(f);
  return bytes;
}

struct Setup {
  std::string folder;
  km::wxImage capture;
  cv::Mat captureMat;

  Setup() {
    km::InitAllImageHandlers();
    km::SetLogSink(QuietSink);
    char name[] = "/tmp/km_bench_correction_XXXXXX";
    if (!mkdtemp(name)) abort();
    folder = name;
    km::CorrectionFolder() = wxString::FromUTF8(name);
    if (!MakeDark().SaveFile(wxString::FromUTF8(km::DarkImagePath(0, Level).c_str()))) abort();
    if (!km::WriteOffsetValue(Level, 0, DarkLevel)) abort();
    if (!km::WriteTableValue(km::SdTablePath(0, Level), DarkLevel)) abort();
    const std::vector<float> gains = MakeGains();
    if (!km::WriteFileWhole(km::GainTablePath(0, 0, 0), gains.data(), gains.size() * 4)) abort();
    for (const std::string& p : {km::DarkImagePath(0, Level), km::GainTablePath(0, 0, 0)})
      ReadAll(p);
    capture = MakeCapture(1);
    captureMat = cv::Mat(Height, Width, CV_16UC1, capture.GetData());
  }
  ~Setup() {
    for (const std::string& p : {km::DarkImagePath(0, Level), km::OffsetTablePath(0, Level),
                                 km::SdTablePath(0, Level), km::GainTablePath(0, 0, 0)})
      unlink(p.c_str());
    rmdir(folder.c_str());
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void RunFlow(benchmark::State& state, int32_t mode, int32_t binning) {
  Setup& s = TheSetup();
  km::CaptureInfo info;
  info.level = Level;
  info.binning = binning;
  km::wxImage output;
  for (auto _ : state) {
    if (!km::ImageCorrectionRun(s.capture, output, km::ProcessFlowMode(mode), info)) abort();
    benchmark::DoNotOptimize(output.GetData());
  }
}

// The dark image through libtiff, strip by strip, and the offset table.
void ReadDarkTables(cv::Mat& dark, int& offset) {
  TIFF* tif = TIFFOpen(km::DarkImagePath(0, Level).c_str(), "r");
  if (!tif) abort();
  dark.create(Height, Width, CV_16UC1);
  uint8_t* out = dark.data;
  const tstrip_t strips = TIFFNumberOfStrips(tif);
  for (tstrip_t i = 0; i < strips; ++i) {
    const tmsize_t n = TIFFReadEncodedStrip(tif, i, out, -1);
    if (n < 0) abort();
    out += n;
  }
  TIFFClose(tif);
  FILE* f = fopen(km::OffsetTablePath(0, Level).c_str(), "rb");
  if (!f || fscanf(f, "%d", &offset) != 1) abort();
  fclose(f);
}

// The OpenCV compositions: each works on a set of buffers, made anew for
// every run (as one run of the flow makes its own) or kept from run to run
// (printed for reference).
struct Mats {
  cv::Mat a, b, c, d, e, f, g, h, i, j, k, l, m;
};

template <typename Body>
void RunOpenCV(benchmark::State& state, bool keep, Body body) {
  Mats kept;
  for (auto _ : state) {
    Mats fresh;
    Mats& m = keep ? kept : fresh;
    benchmark::DoNotOptimize(body(m));
  }
}

uint8_t* DarkOpenCV(Mats& m) {
  int offset = 0;
  ReadDarkTables(m.a, offset);
  cv::subtract(TheSetup().captureMat, m.a, m.b);
  cv::add(m.b, cv::Scalar(offset), m.b);
  return m.b.data;
}

uint8_t* ShadingOpenCV(Mats& m) {
  m.a.create(Height, Width, CV_32FC1);
  FILE* f = fopen(km::GainTablePath(0, 0, 0).c_str(), "rb");
  if (!f || fread(m.a.data, 4, size_t(Width) * Height, f) != size_t(Width) * Height) abort();
  fclose(f);
  int d = 0;
  f = fopen(km::SdTablePath(0, Level).c_str(), "rb");
  if (!f || fscanf(f, "%d", &d) != 1) abort();
  fclose(f);
  TheSetup().captureMat.convertTo(m.b, CV_32F, 1.0, -d);
  cv::divide(m.b, m.a, m.b);
  m.b.convertTo(m.c, CV_16U, 1.0, d);
  return m.c.data;
}

uint8_t* NoiseOpenCV(Mats& m) {
  static const cv::Mat weights = (cv::Mat_<float>(3, 3) << 1, 2, 1, 2, 4, 2, 1, 2, 1) / 16.0f;
  static const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  const cv::Mat& capture = TheSetup().captureMat;
  capture.convertTo(m.a, CV_32F);
  cv::boxFilter(m.a, m.b, CV_32F, cv::Size(3, 3));  // mean
  cv::sqrBoxFilter(m.a, m.c, CV_32F, cv::Size(3, 3));
  cv::multiply(m.b, m.b, m.d);
  cv::subtract(m.c, m.d, m.d);
  cv::max(m.d, 0, m.d);
  cv::sqrt(m.d, m.e);         // deviation
  cv::divide(m.e, m.b, m.f);  // ratio
  cv::erode(capture, m.g, square);
  cv::dilate(capture, m.h, square);
  cv::subtract(m.h, m.g, m.i);  // range
  cv::filter2D(capture, m.j, -1, weights);
  cv::compare(m.i, 384, m.k, cv::CMP_LT);   // flat
  cv::compare(m.f, 0.22, m.l, cv::CMP_GT);  // outlier
  capture.copyTo(m.m);
  m.j.copyTo(m.m, m.k);
  m.b.convertTo(m.b, CV_16U);
  m.b.copyTo(m.m, m.l & ~m.k);
  return m.m.data;
}

uint8_t* BinningOpenCV(Mats& m) {
  cv::resize(TheSetup().captureMat, m.a, cv::Size(Width / 2, Height / 2), 0, 0, cv::INTER_AREA);
  m.a.convertTo(m.b, CV_16U, 4.0);
  return m.b.data;
}

void BM_Dark_Ours(benchmark::State& state) { RunFlow(state, 0x01, 0); }
void BM_Dark_OpenCV(benchmark::State& state) { RunOpenCV(state, false, DarkOpenCV); }
void BM_Dark_OpenCVKept(benchmark::State& state) { RunOpenCV(state, true, DarkOpenCV); }
void BM_Shading_Ours(benchmark::State& state) { RunFlow(state, 0x02, 0); }
void BM_Shading_OpenCV(benchmark::State& state) { RunOpenCV(state, false, ShadingOpenCV); }
void BM_Shading_OpenCVKept(benchmark::State& state) { RunOpenCV(state, true, ShadingOpenCV); }
void BM_Noise_Ours(benchmark::State& state) { RunFlow(state, 0x08, 0); }
void BM_Noise_OpenCV(benchmark::State& state) { RunOpenCV(state, false, NoiseOpenCV); }
void BM_Noise_OpenCVKept(benchmark::State& state) { RunOpenCV(state, true, NoiseOpenCV); }
void BM_Binning_Ours(benchmark::State& state) { RunFlow(state, 0x10, 1); }
void BM_Binning_OpenCV(benchmark::State& state) { RunOpenCV(state, false, BinningOpenCV); }
void BM_Binning_OpenCVKept(benchmark::State& state) { RunOpenCV(state, true, BinningOpenCV); }

BENCHMARK(BM_Dark_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dark_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dark_OpenCVKept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shading_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shading_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shading_OpenCVKept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noise_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noise_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noise_OpenCVKept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Binning_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Binning_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Binning_OpenCVKept)->Unit(benchmark::kMillisecond);

long StatusKb(const char* key) {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long value = -1;
  const size_t n = strlen(key);
  while (fgets(line, sizeof line, f))
    if (strncmp(line, key, n) == 0) value = atol(line + n);
  fclose(f);
  return value;
}

// Child: one full 1 | 8 run on a capture of its own with the parent's
// tables; prints its resident size before the run and its peak during it.
int PeakMemoryChild(const char* folder) {
  km::InitAllImageHandlers();
  km::SetLogSink(QuietSink);
  km::CorrectionFolder() = wxString::FromUTF8(folder);
  km::g_iExposureLevel = Level;
  const km::wxImage capture = MakeCapture(2);
  km::wxImage output;
  // Resets the peak to the current resident size.
  FILE* f = fopen("/proc/self/clear_refs", "w");
  if (!f || fputs("5", f) < 0) return 1;
  fclose(f);
  const long before = StatusKb("VmRSS:");
  const bool ok = km::RunImageCorrection(capture, output, true);
  const long peak = StatusKb("VmHWM:");
  printf("%ld %ld %d\n", before, peak, ok ? 1 : 0);
  return ok ? 0 : 1;
}

void ReportPeakMemory(const char* self) {
  int fds[2];
  if (pipe(fds) != 0) return;
  fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    execl(self, self, "--peak-memory-child", TheSetup().folder.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char text[128] = {};
  const ssize_t n = read(fds[0], text, sizeof text - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long before = 0, peak = 0;
  int ok = 0;
  if (n <= 0 || sscanf(text, "%ld %ld %d", &before, &peak, &ok) != 3 || !ok) {
    printf("peak memory: the child run failed\n");
    return;
  }
  printf(
      "peak memory of one full 1|8 run (child process): %.1f MB resident at its peak, "
      "%.1f MB above the %.1f MB it held before the run (program and the capture)\n",
      peak / 1024.0, (peak - before) / 1024.0, before / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--peak-memory-child") == 0) return PeakMemoryChild(argv[2]);
  cv::setNumThreads(1);
  TheSetup();
  km::bench::RunAndReport(argc, argv,
                          {
                              {"BM_Dark_Ours", "BM_Dark_OpenCV", 1.5},
                              {"BM_Shading_Ours", "BM_Shading_OpenCV", 1.5},
                              {"BM_Noise_Ours", "BM_Noise_OpenCV", 1.5},
                              {"BM_Binning_Ours", "BM_Binning_OpenCV", 1.5},
                              {"BM_Dark_Ours", "BM_Dark_OpenCVKept", 1.5},
                              {"BM_Shading_Ours", "BM_Shading_OpenCVKept", 1.5},
                              {"BM_Noise_Ours", "BM_Noise_OpenCVKept", 1.5},
                              {"BM_Binning_Ours", "BM_Binning_OpenCVKept", 1.5},
                          });
  ReportPeakMemory("/proc/self/exe");
  return 0;
}
