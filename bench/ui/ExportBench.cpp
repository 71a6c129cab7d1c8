// The export of 100 full captures (2736 x 1920, 16 bits) as 16-bit TIFF
// (save type 0) and 8-bit TIFF (type 1), without the stamp, as the
// thumbnail screen runs it (the full range), against reading and writing
// the same TIFFs with libtiff directly in the same run; then the cost of
// the information stamp per image. Both sides write each file whole (a
// temporary file synced to the disk, then renamed) into a fresh folder.
//
// The stamp's text is drawn through the toolkit: its benchmark runs only
// with a display (xvfb-run), and is left out without one.
#include <benchmark/benchmark.h>

#include "KMBench.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <tiffio.h>
#include <wx/app.h>
#include <wx/init.h>

#include "KMFrameGeometry.h"
#include "KMGlobals.h"
#include "KMThread.h"
#include "data/KMImageStore.h"
#include "data/KMState.h"
#include "image/image.h"
#include "image/imageinit.h"
#include "ui/KMExportImage.h"

namespace {

constexpr int Captures = 100;

// The working folder of the run with the library's data folder and the
// export folder; removed at the end.
struct Folder {
  std::string root;
  std::string out;
  Folder() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kmbench_export.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) abort();
    root = name.data();
    out = root + "/out";
    std::filesystem::create_directories(root + "/storage/sd/data");
    if (chdir(root.c_str()) != 0) abort();
    km::UsbExportFolder() = wxString::FromUTF8(out);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  void FreshExportFolder() const {
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    std::filesystem::create_directories(out);
  }
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

// One full capture on disk, linked under 100 stems of 100 records of the
// library; every record selected before each run.
const std::vector<std::string>& Library() {
  static const std::vector<std::string> sources = [] {
    std::vector<std::string> paths;
    const Folder& folder = TheFolder();
    km::wxImage frame(km::SensorWidth, km::SensorHeight, false, 1, 16);
    km::bench::FillPattern(frame.GetData(), size_t(frame.GetDataSize()));
    const std::string master = folder.root + "/master.tif";
    if (!frame.SaveFile(wxString::FromUTF8(master))) abort();
    for (int i = 0; i < Captures; ++i) {
      km::KMCaptureRecord record;
      record.year = 2024;
      record.month = static_cast<uint8_t>(1 + i / 28);
      record.day = static_cast<uint8_t>(1 + i % 28);
      record.number = 1;
      record.exptime = 11;
      record.name = record.GetStemName() + "H";
      const std::string path = std::string(record.GetFileStem().utf8_str()) + ".tif";
      if (link(master.c_str(), path.c_str()) != 0) abort();
      if (!km::KMImageStore::AddCapture(record)) abort();
      paths.push_back(path);
    }
    return paths;
  }();
  return sources;
}

void SelectAll() {
  km::AutoMutex lock(km::ImageStoreMutex());
  for (km::KMCaptureRecord* record : km::ImageList()) record->selected = 1;
}

void ExportAll(benchmark::State& state, int saveType, bool stamp, int count) {
  Library();
  km::KMExportSettings settings;
  settings.saveType = saveType;
  settings.info = stamp;
  for (auto _ : state) {
    state.PauseTiming();
    TheFolder().FreshExportFolder();
    SelectAll();
    state.ResumeTiming();
    km::KMExportRun run(settings, km::DrawTextStamp);
    km::KMProgress progress{0};
    if (run.Run(progress) != count) state.SkipWithError("not every capture was exported");
  }
  state.counters["images"] = count;
}

// libtiff on its own: the capture read whole, written as one uncompressed
// strip of 16 bits, or of the high bytes for 8 bits.
bool CopyWithLibtiff(const std::string& source, const std::string& target, int bits,
                     std::vector<uint16_t>& samples, std::vector<uint8_t>& bytes) {
  TIFF* in = TIFFOpen(source.c_str(), "r");
  if (!in) return false;
  uint32_t width = 0, height = 0;
  TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
  samples.resize(size_t(width) * height);
  uint8_t* at = reinterpret_cast<uint8_t*>(samples.data());
  const tstrip_t strips = TIFFNumberOfStrips(in);
  bool ok = true;
  for (tstrip_t s = 0; s < strips && ok; ++s) {
    const tmsize_t n = TIFFReadEncodedStrip(in, s, at, -1);
    ok = n > 0;
    at += n;
  }
  TIFFClose(in);
  if (!ok) return false;
  const void* data = samples.data();
  tmsize_t size = tmsize_t(samples.size() * 2);
  if (bits == 8) {
    bytes.resize(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) bytes[i] = uint8_t(samples[i] >> 8);
    data = bytes.data();
    size = tmsize_t(bytes.size());
  }
  const std::string temporary = target + ".part";
  const int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  TIFF* out = fd >= 0 ? TIFFFdOpen(fd, temporary.c_str(), "w") : nullptr;
  if (!out) return false;
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
  ok = TIFFWriteEncodedStrip(out, 0, const_cast<void*>(data), size) == size && TIFFFlush(out) == 1;
  ok = fsync(fd) == 0 && ok;
  TIFFClose(out);
  return ok && rename(temporary.c_str(), target.c_str()) == 0;
}

void CopyAll(benchmark::State& state, int bits) {
  const std::vector<std::string>& sources = Library();
  std::vector<uint16_t> samples;
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    state.PauseTiming();
    TheFolder().FreshExportFolder();
    state.ResumeTiming();
    for (size_t i = 0; i < sources.size(); ++i) {
      const std::string target = TheFolder().out + "/" + std::to_string(i) + ".tif";
      if (!CopyWithLibtiff(sources[i], target, bits, samples, bytes)) state.SkipWithError("libtiff copy failed");
    }
  }
  state.counters["images"] = double(sources.size());
}

void BM_Export16_Ours(benchmark::State& state) { ExportAll(state, 0, false, Captures); }
void BM_Export16_Libtiff(benchmark::State& state) { CopyAll(state, 16); }
void BM_Export8_Ours(benchmark::State& state) { ExportAll(state, 1, false, Captures); }
void BM_Export8_Libtiff(benchmark::State& state) { CopyAll(state, 8); }
void BM_Export8Stamped_Ours(benchmark::State& state) { ExportAll(state, 1, true, Captures); }

// Processor time (system time included: the files go through the kernel);
// a few repetitions of one run each, a run being a gigabyte of files.
void Settings(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Export16_Ours)->Apply(Settings);
BENCHMARK(BM_Export16_Libtiff)->Apply(Settings);
BENCHMARK(BM_Export8_Ours)->Apply(Settings);
BENCHMARK(BM_Export8_Libtiff)->Apply(Settings);

}  // namespace

int main(int argc, char** argv) {
  // The stamp needs the toolkit's drawing, hence a display.
  const bool display = getenv("DISPLAY") && *getenv("DISPLAY");
  if (display) {
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
    BENCHMARK(BM_Export8Stamped_Ours)->Apply(Settings);
  } else {
    wxInitialize();
  }
  km::InitAllImageHandlers();
  TheFolder();
  const km::bench::Results results = km::bench::RunAndReport(
      argc, argv,
      {{"BM_Export16_Ours", "BM_Export16_Libtiff", 1.5}, {"BM_Export8_Ours", "BM_Export8_Libtiff", 1.5}});
  if (results.Has("BM_Export8Stamped_Ours") && results.Has("BM_Export8_Ours")) {
    const double perImage =
        (results.Seconds("BM_Export8Stamped_Ours") - results.Seconds("BM_Export8_Ours")) / Captures;
    printf("stamp per image (8-bit TIFF): %.1f ms\n", perImage * 1000.0);
  } else {
    printf("stamp per image: not measured (no display)\n");
  }
  return 0;
}
