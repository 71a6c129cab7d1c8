// Helpers of the lens-distortion tests: images over vectors, and crafted
// correction table files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "alg/AlgTypes.h"
#include "alg/LdcTable.h"

namespace km {
namespace test {

// A one-sample-per-pixel image of 8 or 16 bits that owns its samples.
struct OwnedImage {
  int32_t width = 0, height = 0, bits = 8, format = 0;
  std::vector<unsigned char> bytes;
  OwnedImage(int32_t w, int32_t h, int32_t b, int32_t f = 0);
  LdcImage View() { return LdcImage{width, height, bits, format, bytes.data()}; }
  int Samples() const;
  uint32_t Get(int64_t i) const;
  void Set(int64_t i, uint32_t v);
  uint32_t At(int32_t x, int32_t y) const { return Get(int64_t(y) * width + x); }
  // Sample i = f(x, y) for one-sample images, f(x, y) + k for sample k.
  void Fill(const std::function<uint32_t(int32_t x, int32_t y)>& f);
};

// Table entries (x, y) of one pixel, in hundredths.
using EntryFunction = std::function<std::pair<int32_t, int32_t>(int32_t x, int32_t y)>;

// The bytes of a table file: versions, header, entries.
std::string TableFileBytes(int32_t width, int32_t height, const EntryFunction& entry,
                           const CorrectionTableHeader& header);
// Writes it to the path (the folders are made).
void WriteTableFile(const std::string& path, int32_t width, int32_t height,
                    const EntryFunction& entry, int32_t largestMargin = 0);
// Identity entries: every pixel its own position.
std::pair<int32_t, int32_t> IdentityEntry(int32_t x, int32_t y);

}  // namespace test
}  // namespace km
