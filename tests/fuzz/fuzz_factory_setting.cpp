// Reads fuzzer bytes as a factory settings file into the camera alignment
// regions: every region kept lies inside the 684 x 480 preview frame, its
// view rectangle inside the 869 x 610 live view, and its sharpness starts
// at 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "factory/KMFactoryCrop.h"

namespace {

constexpr int ViewW = 869;
constexpr int ViewH = 610;

bool Inside(int64_t x, int64_t y, int64_t w, int64_t h, int64_t width, int64_t height) {
  return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= width && y + h <= height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const km::CropList crops = km::ParseCropList(reinterpret_cast<const char*>(data), size, ViewW, ViewH);
  for (const km::CropRecord& c : crops) {
    if (c.cropW <= 0 || c.cropH <= 0 || !Inside(c.cropX, c.cropY, c.cropW, c.cropH, 684, 480)) abort();
    if (!Inside(c.viewX, c.viewY, c.viewW, c.viewH, ViewW, ViewH)) abort();
    if (c.sharpness.load() != 0.0f) abort();
  }
  return 0;
}
