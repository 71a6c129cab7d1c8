// The correction table readers on fuzzer bytes: the first byte chooses a
// text table (offset, threshold, dark level) or a gain table that the
// shading step reads against a small image whose layout the second byte
// chooses. Readers must stay within their documented values, and the step
// must either correct the image or refuse it unchanged.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "KMGlobals.h"
#include "KMLog.h"
#include "imageprocess/CorrectionSteps.h"
#include "imageprocess/CorrectionTables.h"

namespace {

std::string g_folder;

void RemoveFolder() {
  for (const char* name :
       {"Offset_0_1.txt", "Threshold_0_1.txt", "Sd_Table_0_1.txt", "FFTable_0_0_0.dat"})
    unlink((g_folder + "/" + name).c_str());
  rmdir(g_folder.c_str());
}

int Quiet(km::LogLevel&, const char*) { return 0; }

void UseTemporaryFolder() {
  if (!g_folder.empty()) return;
  // The readers' log lines for broken tables are expected here.
  km::SetLogSink(Quiet);
  char name[] = "/tmp/fuzz_correction_XXXXXX";
  if (!mkdtemp(name)) abort();
  g_folder = name;
  km::CorrectionFolder() = wxString::FromUTF8(name);
  atexit(RemoveFolder);
}

void Store(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) abort();
  if (size && fwrite(data, 1, size, file) != size) abort();
  fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UseTemporaryFolder();
  if (size < 2) return 0;
  const uint8_t kind = data[0], layout = data[1];
  data += 2;
  size -= 2;
  km::CaptureInfo info;
  info.level = 1;

  if (kind & 1) {
    const int32_t parsed = km::ParseTableValue(reinterpret_cast<const char*>(data), size);
    if (parsed < 0 || parsed > km::TableValueMax) abort();
    Store(km::OffsetTablePath(0, 1), data, size);
    Store(km::ThresholdTablePath(0, 1), data, size);
    Store(km::SdTablePath(0, 1), data, size);
    km::DarkSubtractionStep dark;
    dark.SetKeys(info);
    km::BaseCorrectionStep base;
    base.LoadThreshold(info);
    km::ShadingCorrectionStep shading;
    shading.SetKeys(info);
    int32_t level = -1;
    if (!shading.ReadDarkLevel(level)) abort();
    if (dark.offset != parsed || base.threshold != parsed || level != parsed) abort();
    return 0;
  }

  // A gain table against a small image: 1 or 3 channels, 8 or 16 bits,
  // 1 to 4 pixels wide and high.
  Store(km::SdTablePath(0, 1), reinterpret_cast<const uint8_t*>("100"), 3);
  Store(km::GainTablePath(0, 0, 0), data, size);
  const int width = 1 + (layout & 3), height = 1 + ((layout >> 2) & 3);
  const int channels = layout & 16 ? 3 : 1, bits = layout & 32 ? 16 : 8;
  km::AlgoImage image(width, height, channels, bits);
  for (int64_t i = 0; i < image.ByteSize(); ++i) image.Data()[i] = uint8_t(i * 37 + layout);
  const km::AlgoImage before = image;
  km::ShadingCorrectionStep shading;
  shading.SetKeys(info);
  const int32_t result = shading.Apply(image);
  const bool fits = size == size_t(image.SampleCount()) * 4;
  if (fits != (result == km::STEP_OK)) abort();
  if (result != km::STEP_OK && memcmp(before.Data(), image.Data(), size_t(image.ByteSize())) != 0)
    abort();
  return 0;
}
