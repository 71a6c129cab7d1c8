// Image files side by side with their baselines: a full 16-bit frame saved
// and loaded as TIFF against plain writing and reading of the same bytes in
// the same folder, and JPEG saving and memory encoding against libjpeg-turbo
// called directly on the same buffers. Saves write files whole (a temporary
// file flushed to the disk, then renamed over the old one), and so do the
// baselines.
#include <benchmark/benchmark.h>

#include "KMBench.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <wx/init.h>

#include "image/image.h"
#include "image/imageinit.h"
#include "image/jpeghandler.h"

namespace {

constexpr int FrameWidth = 2736;
constexpr int FrameHeight = 1920;

// A smooth picture with some noise: closer to a photograph than plain noise
// for the JPEG coder.
void FillPicture(unsigned char* data, int width, int height, int channels) {
  uint32_t x = 88172645u;
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width * channels; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      *data++ = static_cast<unsigned char>((i / channels + y) / 8 + (x & 15));
    }
  }
}

// One folder for every file of the run, removed at the end.
const std::string& Folder() {
  static const std::string folder = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kmbench.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return std::string(mkdtemp(name.data()) ? name.data() : ".");
  }();
  return folder;
}

std::string PathOf(const char* name) { return Folder() + "/" + name; }

// The end of a whole-file write of a baseline: the temporary file reaches
// the disk and takes the place of the file, and so does the rename.
bool ReplaceWith(int fd, const std::string& temporary, const std::string& path) {
  bool ok = fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  const int folder = open(Folder().c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return ok;
}

struct Inputs {
  km::wxImage frame{FrameWidth, FrameHeight, false, 1, 16};
  km::wxImage grey{FrameWidth, FrameHeight, false, 1, 8};
  km::wxImage view{712, 500, false, 3, 8};
  std::vector<unsigned char> screen = std::vector<unsigned char>(1024 * 700 * 3);
  std::vector<unsigned char> output = std::vector<unsigned char>(10507264);
  Inputs() {
    FillPicture(frame.GetData(), FrameWidth * 2, FrameHeight, 1);
    FillPicture(grey.GetData(), FrameWidth, FrameHeight, 1);
    FillPicture(view.GetData(), 712, 500, 3);
    FillPicture(screen.data(), 1024, 700, 3);
  }
};

Inputs& In() {
  static Inputs inputs;
  return inputs;
}

// --- TIFF ----------------------------------------------------------------

void BM_TiffSave_Ours(benchmark::State& state) {
  const std::string path = PathOf("frame.tif");
  for (auto _ : state) {
    if (!In().frame.SaveFile(path)) state.SkipWithError("save failed");
  }
}

void BM_TiffSave_PlainWrite(benchmark::State& state) {
  const std::string path = PathOf("frame.raw");
  const km::wxImage& frame = In().frame;
  const std::string temporary = path + ".part";
  for (auto _ : state) {
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const ssize_t size = frame.GetDataSize();
    if (fd < 0 || write(fd, frame.GetData(), size_t(size)) != size) state.SkipWithError("write failed");
    if (fd >= 0 && !ReplaceWith(fd, temporary, path)) state.SkipWithError("replace failed");
  }
}

void BM_TiffLoad_Ours(benchmark::State& state) {
  const std::string path = PathOf("frame.tif");
  In().frame.SaveFile(path);
  km::wxImage image;
  for (auto _ : state) {
    if (!image.LoadFile(path)) state.SkipWithError("load failed");
  }
}

void BM_TiffLoad_PlainRead(benchmark::State& state) {
  const std::string path = PathOf("frame.raw");
  const size_t size = size_t(In().frame.GetDataSize());
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, In().frame.GetData(), size) != ssize_t(size)) state.SkipWithError("setup");
    if (fd >= 0) close(fd);
  }
  for (auto _ : state) {
    // A fresh buffer each time, as a load makes a fresh image.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0 || read(fd, buffer.get(), size) != ssize_t(size)) state.SkipWithError("read failed");
    if (fd >= 0) close(fd);
    benchmark::DoNotOptimize(buffer.get());
  }
}

// --- JPEG ----------------------------------------------------------------

// libjpeg-turbo on its own: the same settings as the handler (defaults,
// density 300), written with stdio.
void EncodeDirect(const km::wxImage& image, const std::string& path) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  const std::string temporary = path + ".part";
  FILE* file = fopen(temporary.c_str(), "wb");
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = JDIMENSION(image.GetWidth());
  cinfo.image_height = JDIMENSION(image.GetHeight());
  cinfo.input_components = image.GetChannels();
  cinfo.in_color_space = image.GetChannels() == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  cinfo.X_density = cinfo.Y_density = 300;
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = size_t(image.GetWidth()) * size_t(image.GetChannels());
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = image.GetData() + stride * cinfo.next_scanline;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  fflush(file);
  ReplaceWith(dup(fileno(file)), temporary, path);
  fclose(file);
}

void BM_JpegGreyFrame_Ours(benchmark::State& state) {
  const std::string path = PathOf("grey.jpg");
  for (auto _ : state) {
    if (!In().grey.SaveFile(path)) state.SkipWithError("save failed");
  }
}

void BM_JpegGreyFrame_Direct(benchmark::State& state) {
  const std::string path = PathOf("grey-direct.jpg");
  for (auto _ : state) EncodeDirect(In().grey, path);
}

void BM_JpegView_Ours(benchmark::State& state) {
  const std::string path = PathOf("view.jpg");
  for (auto _ : state) {
    if (!In().view.SaveFile(path)) state.SkipWithError("save failed");
  }
}

void BM_JpegView_Direct(benchmark::State& state) {
  const std::string path = PathOf("view-direct.jpg");
  for (auto _ : state) EncodeDirect(In().view, path);
}

void BM_JpegMemory_Ours(benchmark::State& state) {
  Inputs& in = In();
  for (auto _ : state) {
    size_t length = 0;
    if (!km::EncodeJpegToMemory(1024, 700, in.screen.data(), 100, in.output.data(),
                                in.output.size(), length)) {
      state.SkipWithError("encode failed");
    }
    benchmark::DoNotOptimize(length);
  }
}

void BM_JpegMemory_Direct(benchmark::State& state) {
  Inputs& in = In();
  for (auto _ : state) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = in.output.data();
    unsigned long size = in.output.size();
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 1024;
    cinfo.image_height = 700;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = in.screen.data() + size_t(1024 * 3) * cinfo.next_scanline;
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    benchmark::DoNotOptimize(size);
  }
}

// Medians of several runs of processor time (system time included: file
// I/O is the kernel copying pages), steadier than wall time on a shared
// machine.
void Settings(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_TiffSave_Ours)->Apply(Settings);
BENCHMARK(BM_TiffSave_PlainWrite)->Apply(Settings);
BENCHMARK(BM_TiffLoad_Ours)->Apply(Settings);
BENCHMARK(BM_TiffLoad_PlainRead)->Apply(Settings);
BENCHMARK(BM_JpegGreyFrame_Ours)->Apply(Settings);
BENCHMARK(BM_JpegGreyFrame_Direct)->Apply(Settings);
BENCHMARK(BM_JpegView_Ours)->Apply(Settings);
BENCHMARK(BM_JpegView_Direct)->Apply(Settings);
BENCHMARK(BM_JpegMemory_Ours)->Apply(Settings);
BENCHMARK(BM_JpegMemory_Direct)->Apply(Settings);

}  // namespace

int main(int argc, char** argv) {
  wxInitializer toolkit(argc, argv);
  km::InitAllImageHandlers();
  km::bench::RunAndReport(argc, argv,
                          {
                              {"BM_TiffSave_Ours", "BM_TiffSave_PlainWrite", 1.2},
                              {"BM_TiffLoad_Ours", "BM_TiffLoad_PlainRead", 1.2},
                              {"BM_JpegGreyFrame_Ours", "BM_JpegGreyFrame_Direct", 1.1},
                              {"BM_JpegView_Ours", "BM_JpegView_Direct", 1.1},
                              {"BM_JpegMemory_Ours", "BM_JpegMemory_Direct", 1.1},
                          });
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
