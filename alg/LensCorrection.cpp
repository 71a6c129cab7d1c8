#include "alg/LensCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "KMFrameGeometry.h"
#include "alg/IPString.h"
#include "alg/LdcCorrect.h"
#include "alg/LdcTable.h"

namespace km {

const char* const LensTableFolder = "./storage/ldc";

namespace {

// Calls act(i) for each i below count for which marked(i) holds, in
// order. Marked samples are few: blocks of 16 without one are passed over
// with one vector test.
template <typename Marked, typename Act>
void ForEachMarked(size_t count, Marked marked, Act act) {
  constexpr size_t Block = 16;
  size_t i = 0;
  for (; i + Block <= count; i += Block) {
    bool any = false;
    for (size_t j = 0; j < Block; ++j) any |= marked(i + j);
    if (!any) continue;
    for (size_t j = 0; j < Block; ++j) {
      if (marked(i + j)) act(i + j);
    }
  }
  for (; i < count; ++i) {
    if (marked(i)) act(i);
  }
}

bool g_calibrationReady = false;
bool g_correctionReady = false;

// The display value of one sample of a full-scale range between the black
// level lo and the white level hi (before inversion and the saturation
// mark). It never decreases as the sample grows.
class MonoLevels {
 public:
  MonoLevels(int32_t full, float lo, float hi) : m_full(full) {
    m_range = hi - lo;
    if (m_range < 0.03f && lo + 0.03f < 1) m_range = 0.03f;
    float blackLevel = lo * float(full);
    if (!(blackLevel == blackLevel)) blackLevel = 0;  // not a number
    blackLevel = std::min(std::max(blackLevel, -float(full)), float(full));
    m_black = int32_t(blackLevel);
  }

  int32_t Value(int32_t v) const {
    if (m_range == 1.0f) return v;
    if (!(m_range > 0)) return 0;  // a range of nothing (or no number) shows black
    const float q = float(std::max(v - m_black, 0)) / m_range;
    return q >= float(m_full) ? m_full : int32_t(q);
  }

 private:
  int32_t m_full;
  float m_range;
  int32_t m_black;
};

// The display value of every sample of a full-scale range (before the
// saturation mark).
template <typename T>
void BuildMonoTable(T* table, int32_t full, bool invert, float lo, float hi) {
  const MonoLevels levels(full, lo, hi);
  for (int32_t v = 0; v <= full; ++v) {
    const int32_t m = levels.Value(v);
    table[v] = T(invert ? full - m : m);
  }
}

// The high byte of the 16-bit display value of every 16-bit sample. The value never
// decreases with the sample, so each of the 256 bytes covers one run of
// samples: a binary search finds where each run starts, and the runs are
// filled whole (a few thousand evaluations instead of 65536).
void BuildMonoHighByteTable(unsigned char* table, bool invert, float lo, float hi) {
  const MonoLevels levels(65535, lo, hi);
  int32_t start = 0;  // first sample of the current byte's run
  int32_t byte = levels.Value(0) >> 8;
  while (start <= 65535) {
    // The first sample above start whose byte differs (65536 when none).
    int32_t low = start + 1, high = 65536;
    while (low < high) {
      const int32_t mid = low + (high - low) / 2;
      if ((levels.Value(mid) >> 8) != byte) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    memset(table + start, invert ? 255 - byte : byte, size_t(low - start));
    start = low;
    if (start <= 65535) byte = levels.Value(start) >> 8;
  }
}

template <typename T>
bool MapMono(const wxImage& source, wxImage& destination, int channels, bool invert,
             bool markSaturated, float lo, float hi) {
  const wxImage src = source;  // keeps the samples while the destination is re-created
  const int width = src.GetWidth(), height = src.GetHeight(), bits = src.GetBits();
  if (!destination.Create(width, height, false, channels, bits)) return false;
  const int32_t full = sizeof(T) == 2 ? 65535 : 255;
  std::vector<T> table(size_t(full) + 1);
  BuildMonoTable(table.data(), full, invert, lo, hi);
  const size_t n = size_t(width) * height;
  const T* in = reinterpret_cast<const T*>(src.GetData());
  T* out = reinterpret_cast<T*>(destination.GetData());
  if (channels == 1) {
    for (size_t i = 0; i < n; ++i) out[i] = table[in[i]];
    return true;
  }
  // Red and green, and blue, of each sample value.
  std::vector<T> blue(table);
  if (markSaturated) {
    table[full] = T(full);
    blue[full] = 0;
  }
  for (size_t i = 0; i < n; ++i) {
    const T v = in[i];
    out[3 * i] = table[v];
    out[3 * i + 1] = table[v];
    out[3 * i + 2] = blue[v];
  }
  return true;
}

// An 8-bit map into three channels: one table lookup and one word store
// per pixel.
bool MapMonoToRgb8(const wxImage& source, wxImage& destination, bool invert, bool markSaturated,
                   float lo, float hi) {
  const wxImage src = source;
  const int width = src.GetWidth(), height = src.GetHeight();
  if (!destination.Create(width, height, false, 3, 8)) return false;
  unsigned char grey[256];
  BuildMonoTable(grey, 255, invert, lo, hi);
  uint32_t rgb[256];
  for (int v = 0; v < 256; ++v) {
    const uint32_t g = grey[v];
    rgb[v] = g | g << 8 | g << 16;
  }
  if (markSaturated) rgb[255] = 0xFFFFu;
  const size_t n = size_t(width) * height;
  const unsigned char* in = src.GetData();
  unsigned char* out = destination.GetData();
  if (n == 0) return true;
  // Four bytes per store, the fourth overwritten by the next pixel.
  for (size_t i = 0; i + 1 < n; ++i) memcpy(out + 3 * i, &rgb[in[i]], 4);
  const uint32_t last = rgb[in[n - 1]];
  out[3 * (n - 1)] = static_cast<unsigned char>(last);
  out[3 * (n - 1) + 1] = static_cast<unsigned char>(last >> 8);
  out[3 * (n - 1) + 2] = static_cast<unsigned char>(last >> 16);
  return true;
}

}  // namespace

void FactoryLdcCalibrationInit() {
  if (g_calibrationReady) return;
  const LdcImage sensor{SensorWidth, SensorHeight, SensorBits, 1, nullptr};
  LdcCalibrationInit(sensor.width, sensor.height, sensor.bits);
  g_calibrationReady = true;
}

void FactoryLdcCalibrationRelease() {
  LdcCalibrationRelease();
  g_calibrationReady = false;
}

int FactoryLdcCorrectionInit() {
  // Ready only while the engine still holds its buffers: the map-table
  // variant's releases free shared ones.
  if (g_correctionReady && LdcCorrectionHolds(SensorWidth, SensorHeight)) return 0;
  LdcCorrectionInit(SensorWidth, SensorHeight);
  g_correctionReady = true;
  return 0;
}

void FactoryLdcCorrectionRelease() {
  LdcCorrectionRelease();
  g_correctionReady = false;
}

bool LensCalibrationReady() { return g_calibrationReady; }
bool LensCorrectionReady() { return g_correctionReady; }

void InitLensCorrection() {
  FactoryLdcCorrectionInit();
  FactoryLdcCalibrationInit();
}

void ReleaseLensCorrection() {
  FactoryLdcCorrectionRelease();
  FactoryLdcCalibrationRelease();
}

int FactoryLdcApply(wxImage& image, int zoom) {
  if (!image.IsOk()) return AlgMissing;
  // Colour frames would be corrected as if their samples were one plane.
  if (image.GetChannels() != 1) return AlgFormatMismatch;
  FactoryLdcCorrectionInit();
  const int width = image.GetWidth(), height = image.GetHeight(), bits = image.GetBits();
  const LdcImage src{width, height, bits, 0, image.GetData()};
  const size_t bytes = size_t(image.GetDataSize());
  std::unique_ptr<unsigned char[]> target(new unsigned char[bytes ? bytes : 1]);
  const LdcImage dst{width, height, bits, 0, target.get()};
  IPString folder;
  IPString::Format(folder, "%s/", LensTableFolder);
  const int result = iMapTable_Bilinear_SegmentTable(folder, src, dst, 1, true, zoom);
  // Any other result leaves the target unfilled: the frame keeps its samples.
  if (result == AlgOk || result == AlgNoTable) memcpy(image.GetData(), target.get(), bytes);
  return result;
}

int ApplyLensCorrection(wxImage& image, int zoom) { return FactoryLdcApply(image, zoom); }

bool MapMonoToGray(const wxImage& source, wxImage& destination, bool invert, float lo, float hi) {
  if (!source.IsOk() || source.GetChannels() != 1) return false;
  if (source.GetBits() == 16) return MapMono<uint16_t>(source, destination, 1, invert, false, lo, hi);
  return MapMono<unsigned char>(source, destination, 1, invert, false, lo, hi);
}

bool MapMonoToRgb(const wxImage& source, wxImage& destination, bool invert, bool markSaturated,
                  float lo, float hi) {
  if (!source.IsOk() || source.GetChannels() != 1) return false;
  if (source.GetBits() == 16)
    return MapMono<uint16_t>(source, destination, 3, invert, markSaturated, lo, hi);
  return MapMonoToRgb8(source, destination, invert, markSaturated, lo, hi);
}

bool MapMonoToRgbHighBytes(const wxImage& source, wxImage& destination, bool invert,
                           bool markSaturated, float lo, float hi) {
  if (!source.IsOk() || source.GetChannels() != 1 || source.GetBits() != 16) return false;
  const wxImage src = source;  // keeps the samples while the destination is re-created
  const int width = src.GetWidth(), height = src.GetHeight();
  if (!destination.Create(width, height, false, 3, 8)) return false;
  // One table a thread, kept between passes.
  thread_local std::vector<unsigned char> table(65536);
  BuildMonoHighByteTable(table.data(), invert, lo, hi);
  const size_t n = size_t(width) * height;
  const uint16_t* in = reinterpret_cast<const uint16_t*>(src.GetData());
  unsigned char* out = destination.GetData();
  const unsigned char* map = table.data();
  // Eight pixels (24 bytes) at a time in three words, the rest one by one.
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t g[8];
    bool saturated = false;
    for (int k = 0; k < 8; ++k) {
      g[k] = map[in[i + k]];
      saturated |= in[i + k] == 65535;
    }
    const uint64_t w0 = g[0] * 0x010101u | g[1] * 0x010101u << 24 | g[2] << 48 | g[2] << 56;
    const uint64_t w1 = g[2] | g[3] * 0x010101u << 8 | g[4] * 0x010101u << 32 | g[5] << 56;
    const uint64_t w2 = g[5] * 0x0101u | g[6] * 0x010101u << 16 | g[7] * 0x010101u << 40;
    unsigned char* o = out + 3 * i;
    memcpy(o, &w0, 8);
    memcpy(o + 8, &w1, 8);
    memcpy(o + 16, &w2, 8);
    if (saturated && markSaturated) {
      for (int k = 0; k < 8; ++k) {
        if (in[i + k] == 65535) memcpy(out + 3 * (i + k), "\xff\xff\x00", 3);
      }
    }
  }
  for (; i < n; ++i) {
    // A saturated sample marked yellow (255, 255, 0).
    if (markSaturated && in[i] == 65535) {
      memcpy(out + 3 * i, "\xff\xff\x00", 3);
    } else {
      memset(out + 3 * i, map[in[i]], 3);
    }
  }
  return true;
}

float SharpnessScore(const wxImage& image, int left, int top, int width, int height) {
  if (!image.IsOk() || image.GetBits() != 8) return -1;
  const int imageWidth = image.GetWidth(), imageHeight = image.GetHeight();
  // Every sample read has its eight neighbours inside the image.
  const int64_t x0 = std::max<int64_t>(left, 1), y0 = std::max<int64_t>(top, 1);
  const int64_t x1 = std::min<int64_t>(int64_t(left) + width, imageWidth - 1);
  const int64_t y1 = std::min<int64_t>(int64_t(top) + height, imageHeight - 1);
  if (x1 <= x0 || y1 <= y0) return 0;
  const int64_t w = x1 - x0, h = y1 - y0;
  const unsigned char* data = image.GetData();
  const int64_t stride = imageWidth;

  // One pass over the rectangle, without branches: for every sample its
  // gradient G and largest neighbour difference m. A sample counts when it
  // is neither dark nor saturated (5 to 253), m >= p / 10 (that is
  // p <= 10 m + 9) and G > 0; its key is then 1024 - G (strongest first;
  // G is at most 4 x 255 = 1020), else 0.
  thread_local std::vector<uint16_t> keys;
  thread_local std::vector<uint8_t> differences;
  const size_t count = size_t(w) * size_t(h);
  if (keys.size() < count) {
    keys.resize(count);
    differences.resize(count);
  }
  // Gradient histogram, strongest gradient first, filled row by row while
  // the row's keys are at hand.
  constexpr int Bins = 1024;
  int32_t counts[Bins] = {};
  int64_t sums[Bins] = {};
  int32_t edges[256] = {};
  const int64_t limit = (w * h * 2) / 100;
  int64_t qualifying = 0;
  for (int64_t y = y0; y < y1; ++y) {
    const unsigned char* up = data + (y - 1) * stride + x0;
    const unsigned char* row = data + y * stride + x0;
    const unsigned char* down = data + (y + 1) * stride + x0;
    uint16_t* key = keys.data() + size_t(y - y0) * size_t(w);
    uint8_t* difference = differences.data() + size_t(y - y0) * size_t(w);
    for (int64_t i = 0; i < w; ++i) {
      const int16_t p = row[i];
      const int16_t tl = up[i - 1], t = up[i], tr = up[i + 1], l = row[i - 1], r = row[i + 1];
      const int16_t bl = down[i - 1], b = down[i], br = down[i + 1];
      const int16_t g = int16_t((bl + b + br) - (tl + t + tr) + (tr + r + br) - (tl + l + bl));
      const int16_t db = int16_t(p > b ? p - b : b - p), dt = int16_t(p > t ? p - t : t - p);
      const int16_t dr = int16_t(p > r ? p - r : r - p), dl = int16_t(p > l ? p - l : l - p);
      const int16_t m = std::max(std::max(db, dt), std::max(dr, dl));
      const bool qualifies = p >= 5 && p <= 253 && p <= 10 * m + 9 && g > 0;
      key[i] = qualifies ? uint16_t(1024 - g) : 0;
      difference[i] = uint8_t(m);
    }
    ForEachMarked(size_t(w), [&](size_t i) { return key[i] != 0; }, [&](size_t i) {
      ++qualifying;
      counts[key[i]] += 1;
      sums[key[i]] += difference[i];
    });
  }

  int64_t n = std::min(qualifying, limit);
  int64_t s = 0, c = 0, c0 = 0;
  int threshold = 0;
  for (int bin = 0; bin < Bins && c <= n; ++bin) {
    if (sums[bin] == 0) continue;
    if (c + counts[bin] < n) s += sums[bin];
    c0 = c;
    c += counts[bin];
    threshold = 1024 - bin;
  }
  // The differences of the samples in the threshold's bin.
  const uint16_t thresholdKey = uint16_t(1024 - threshold);
  if (threshold > 0) {
    const uint16_t* key = keys.data();
    ForEachMarked(count, [&](size_t i) { return key[i] == thresholdKey; },
                  [&](size_t i) { edges[differences[i]] += 1; });
  }
  int64_t remaining = n - c0, e = 0;
  for (int m = 255; m >= 0 && remaining != 0; --m) {
    const int64_t k = edges[m];
    if (k <= 0) continue;
    if (k > remaining) {
      e += remaining * m;
      break;
    }
    e += m == 0 ? k : k * m;
    remaining -= k;
  }
  if (e != 0 && n - c0 > 0) s += e;
  if (n < 1) n = 1;
  return float((s * 100) / n);
}

}  // namespace km
