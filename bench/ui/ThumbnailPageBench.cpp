// Filling a thumbnail page at N = 5: 25 preview JPEGs of 712 x 500 decoded
// and reduced by nearest resampling into their cells' pictures (the walk of
// the update dialog, its day headers measured as fixed boxes), against
// libjpeg-turbo decoding the same files and cv::resize with INTER_NEAREST
// to the same size, each picture copied once as a cell takes it.
#include <benchmark/benchmark.h>

#include "KMBench.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/init.h>

#include "KMFrameGeometry.h"
#include "data/KMImageStore.h"
#include "image/image.h"
#include "image/imageinit.h"
#include "ui/KMThumbnailPage.h"

namespace {

constexpr int N = 5;
constexpr int Records = N * N;
// A day header of 18 points is about this high.
constexpr int HeaderHeight = 29;

struct Library {
  std::string root;
  std::vector<std::string> previews;
  Library() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kmbench_thumbs.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) abort();
    root = name.data();
    std::filesystem::create_directories(root + "/storage/sd/data");
    if (chdir(root.c_str()) != 0) abort();
    // A smooth picture with some noise, as a rendered capture is.
    km::wxImage view(km::ViewWidth, km::ViewHeight, false, 3, 8);
    unsigned char* p = view.GetData();
    uint32_t x = 88172645u;
    for (int y = 0; y < km::ViewHeight; ++y) {
      for (int i = 0; i < km::ViewWidth * 3; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        *p++ = static_cast<unsigned char>((i / 3 + y) / 6 + (x & 15));
      }
    }
    for (int number = 1; number <= Records; ++number) {
      km::KMCaptureRecord record;
      record.year = 2024;
      record.month = 3;
      record.day = 5;
      record.number = static_cast<uint16_t>(number);
      record.name = record.GetStemName() + "H";
      const wxString path = record.GetFileStem() + ".jpg";
      if (!view.SaveFile(path) || !km::KMImageStore::AddCapture(record)) abort();
      previews.push_back(std::string(path.utf8_str()));
    }
    km::KMProgress progress{0};
    km::KMImageStore::BuildPages(N, progress);
  }
  ~Library() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Library& TheLibrary() {
  static Library library;
  return library;
}

// The cells as the dialog fills them: each keeps a copy of its picture.
class CellSink : public km::ThumbnailPageSink {
 public:
  wxSize DayHeader(int, const km::ThumbnailPageEntry&, int) override { return wxSize(130, HeaderHeight); }
  void Cell(int index, km::KMCaptureRecord* record, const wxRect&) override { records[index] = record; }
  void Picture(int index, const km::wxImage& picture) override { pictures[index] = picture.Copy(); }
  km::KMCaptureRecord* records[km::ThumbCells] = {};
  km::wxImage pictures[km::ThumbCells];
};

void BM_FillPage_Ours(benchmark::State& state) {
  TheLibrary();
  CellSink sink;
  km::wxImage loaded, picture;
  std::vector<km::ThumbnailPageEntry> entries;
  for (auto _ : state) {
    km::KMProgress progress{0};
    km::TakeThumbnailPage(0, entries);
    km::WalkThumbnailPage(N, entries, sink, progress, loaded, picture);
    if (!sink.pictures[Records - 1].IsOk()) state.SkipWithError("a preview did not load");
  }
}

// libjpeg-turbo straight from the file into a buffer, as RGB.
bool Decode(const std::string& path, cv::Mat& out) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out.create(int(cinfo.output_height), int(cinfo.output_width), CV_8UC3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.ptr(int(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(file);
  return true;
}

void BM_FillPage_JpegOpenCV(benchmark::State& state) {
  const Library& library = TheLibrary();
  const wxSize cell = km::ThumbnailCellSize(N);
  const int height = cell.y - HeaderHeight;
  const cv::Size size(static_cast<int>(height * 1.33), height);
  cv::Mat decoded, resized;
  std::vector<cv::Mat> pictures(Records);
  for (auto _ : state) {
    for (int i = 0; i < Records; ++i) {
      if (!Decode(library.previews[i], decoded)) state.SkipWithError("decode failed");
      cv::resize(decoded, resized, size, 0, 0, cv::INTER_NEAREST);
      pictures[i] = resized.clone();
    }
  }
}

void Settings(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_FillPage_Ours)->Apply(Settings);
BENCHMARK(BM_FillPage_JpegOpenCV)->Apply(Settings);

}  // namespace

int main(int argc, char** argv) {
  wxInitializer toolkit(argc, argv);
  km::InitAllImageHandlers();
  cv::setNumThreads(1);
  km::bench::RunAndReport(argc, argv, {{"BM_FillPage_Ours", "BM_FillPage_JpegOpenCV", 1.5}});
  return 0;
}
