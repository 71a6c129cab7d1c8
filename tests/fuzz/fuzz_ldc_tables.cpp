// The readers of lens-distortion table files on fuzzer bytes: the streamed
// correction (with its cut-out and zoom fallback), the record and engine
// loaders and the crop-ratio reader. The first byte chooses the table size
// and whether the bytes are fitted to the size a table of it has, so that
// both the refused files and the parsed entries are reached.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "alg/LdcCorrect.h"
#include "alg/LdcTable.h"

namespace {

// A folder of its own for the run, removed at exit.
struct FuzzFolder {
  std::string path;
  FuzzFolder() {
    char name[] = "/tmp/fuzz_ldc_tables.XXXXXX";
    if (!mkdtemp(name)) abort();
    path = std::string(name) + "/";
  }
  ~FuzzFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::string& Folder() {
  static FuzzFolder folder;
  return folder.path;
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int width = 1 + (data[0] & 7), height = 1 + ((data[0] >> 3) & 7);
  const bool fit = data[0] & 0x40;
  const bool wide = data[0] & 0x80;
  std::vector<uint8_t> file(data + 1, data + size);
  if (fit) file.resize(48 + size_t(width) * height * 8, 0);
  const std::string& folder = Folder();
  char name[64];
  snprintf(name, sizeof name, "CorrectionTable_%dx%d_zoom0.txt", width, height);
  WriteBytes(folder + name, file.data(), file.size());
  snprintf(name, sizeof name, "CorrectionTable_%dx%d.txt", width, height);
  WriteBytes(folder + name, file.data(), file.size());
  snprintf(name, sizeof name, "CorrectionTable_%dx%d_zoom5.txt", width, height);
  WriteBytes(folder + name, file.data(), file.size());

  const int bits = wide ? 16 : 8;
  const size_t bytes = size_t(width) * height * (wide ? 2 : 1);
  std::vector<unsigned char> src(bytes), dst(bytes);
  for (size_t i = 0; i < bytes; ++i) src[i] = static_cast<unsigned char>(i * 37 + size);
  const km::LdcImage in{width, height, bits, 0, src.data()};
  const km::LdcImage out{width, height, bits, 0, dst.data()};
  km::iMapTable_Bilinear_SegmentTable(folder.c_str(), in, out, data[0] & 3, true, 1);

  std::vector<unsigned char> luma(bytes * 2), lumaOut(bytes * 2);
  const km::LdcImage in1{width, height, bits, 1, luma.data()};
  const km::LdcImage out1{width, height, bits, 1, lumaOut.data()};
  km::iMapTable_Bilinear_SegmentTable(folder.c_str(), in1, out1, 0, false, 2);

  std::vector<int32_t> table(size_t(width) * height * 2);
  km::CorrectionTableHeader header{};
  km::CorrectionTableRecord record;
  record.header = &header;
  record.table = table.data();
  record.tableEntries = size_t(width) * height;
  km::LoadCorrectionTable(width, height, folder.c_str(), &record);
  km::LoadCorrectionTableFile(width, height, folder.c_str());
  float ratio = 0;
  std::string noSlash = folder.substr(0, folder.size() - 1);
  km::TableCropRatio(noSlash.c_str(), km::LdcSize{width, height}, 0, &ratio);
  // Whatever the header says, a cut-out stays inside the image.
  km::CropAndRescale(out, header.largest);
  return 0;
}
