// Plain records of the lens-distortion engine and its statistics: the image
// record, the rectangle, the point and the bounded list of line centres.
#pragma once

#include <cstdint>

namespace km {

// Result codes of the engine and its helpers.
enum : int {
  AlgOk = 0,
  AlgNoData = 102,           // missing data, output or size; inverted rectangle
  AlgSingular = 105,         // singular matrix
  AlgBadFormat = 106,        // projection of a format other than 0
  AlgBadGrayFormat = 107,    // gray conversion of a format other than 0, 1, 2
  AlgNoTable = 108,          // no correction table file
  AlgProjectionFailed = 109,
  AlgBadLineList = 110,
  AlgNoEdge = 111,
  AlgTableNotWritten = 112,  // table file not created or written short
  AlgShallowSamples = 113,   // gray conversion of fewer than 8 bits
  AlgNoCropTable = 114,
  AlgSmallDistortion = 115,
  AlgZeroRatio = 1001,
  AlgMissing = 1002,         // missing coefficients, table, map or samples
  AlgDetectionFailed = 1003,
  AlgTooFewLines = 1004,
  AlgFormatMismatch = 1005,
  AlgNoHeaderBlock = 1006,
  AlgImplausibleCorners = 1007,
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "16-bit samples and table entries are read in place as little-endian");
// A 16-bit sample in a byte buffer.
using LdcWord = uint16_t __attribute__((may_alias));
inline LdcWord* LdcWords(unsigned char* data) { return reinterpret_cast<LdcWord*>(data); }
inline const LdcWord* LdcWords(const unsigned char* data) {
  return reinterpret_cast<const LdcWord*>(data);
}

// An image described for the engine; the samples belong to the caller.
// Formats: 0 one sample per pixel; 1 two samples per pixel, the luma second;
// 2 three samples per pixel in the order blue, green, red. Bits 8 are bytes,
// more than 8 little-endian 16-bit words. Rows follow each other without
// gaps.
struct LdcImage {
  int32_t width;
  int32_t height;
  int32_t bits;
  int32_t format;
  unsigned char* data;
};

// Samples per pixel of a format (1 for formats outside 0 to 2).
inline int LdcSamplesPerPixel(int32_t format) { return format == 1 ? 2 : format == 2 ? 3 : 1; }
// Bytes per sample: 2 for more than 8 bits, else 1.
inline int LdcBytesPerSample(int32_t bits) { return bits > 8 ? 2 : 1; }

struct LdcSize {
  int32_t width;
  int32_t height;
};

// Covers rows top to bottom - 1 and columns left to right - 1.
struct AlgRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  // All four edges count as inside.
  bool Contains(int32_t x, int32_t y) const {
    return left <= x && x <= right && top <= y && y <= bottom;
  }
};

inline bool RectContains(AlgRect rect, int32_t x, int32_t y) { return rect.Contains(x, y); }

struct LdcPoint {
  int32_t x;
  int32_t y;
  // Leaves both coordinates unset: the detection fills them.
  LdcPoint() {}  // NOLINT: deliberately no initialisation
  LdcPoint(int32_t px, int32_t py) : x(px), y(py) {}
};

// Up to 100 line positions; pushes beyond the hundredth are ignored.
class LineCentreList {
 public:
  static constexpr int Capacity = 100;
  void Push(int32_t value) {
    if (m_count < Capacity) m_entries[m_count++] = value;
  }
  int32_t Count() const { return m_count; }
  // Entries from Count() up to 99 read as 0; outside 0 to 99 also 0.
  int32_t At(int32_t i) const { return i >= 0 && i < Capacity ? m_entries[i] : 0; }

 private:
  int32_t m_entries[Capacity] = {};
  int32_t m_count = 0;
};

}  // namespace km
