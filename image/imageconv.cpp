// Operations that know about channels and sample depth: inversion, grey and
// colour conversion, bilinear and nearest-neighbour resampling with a change
// of depth, and cutting out a rectangle.
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/image.h"
#include "image/imagesamples.h"

namespace km {

using samples::Word;
using samples::Words;

namespace {

bool IsSampleDepth(int bits) { return bits == 8 || bits == 16; }

// Converts an interpolated value of the source depth to the destination
// depth: 16 to 8 bits keeps the high byte, 8 to 16 bits puts the value in it.
template <typename S, typename D>
inline D ToDepth(uint32_t v) {
  if (sizeof(S) == sizeof(D)) return D(v);
  if (sizeof(S) > sizeof(D)) return D(v >> 8);
  return D(v << 8);
}

// One axis of a resampling: for each destination column (or row) the source
// sample offsets and, for bilinear sampling, the weight of the second one in
// hundredths.
struct Axis {
  std::vector<size_t> first;
  std::vector<size_t> second;
  std::vector<uint32_t> fraction;
  // Destination index i reads source index i with weight 0.
  bool identity = false;
};

// Positions in hundredths of a source pixel, the step truncated from double
// precision; positions past the last source sample are clamped to it.
void BuildBilinearAxis(int64_t sourceCount, int64_t count, size_t scale, Axis& axis) {
  const int64_t step = int64_t(double(sourceCount) / double(count) * 100.0);
  const int64_t last = 100 * (sourceCount - 1);
  axis.first.resize(size_t(count));
  axis.second.resize(size_t(count));
  axis.fraction.resize(size_t(count));
  axis.identity = step == 100;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t pos = i * step;
    int64_t p0 = 100 * (pos / 100);
    int64_t p1 = p0 == last ? p0 : p0 + 100;
    const int64_t fraction = pos - p0;
    p0 = p0 < 0 ? 0 : (p0 > last ? last : p0);
    p1 = p1 < 0 ? 0 : (p1 > last ? last : p1);
    axis.first[size_t(i)] = size_t(p0 / 100) * scale;
    axis.second[size_t(i)] = size_t(p1 / 100) * scale;
    axis.fraction[size_t(i)] = uint32_t(fraction);
  }
}

// Source index (i x step) / unit with step = sourceCount x unit / count.
void BuildNearestAxis(int64_t sourceCount, int64_t count, int64_t unit, size_t scale,
                      Axis& axis) {
  const int64_t step = sourceCount * unit / count;
  axis.first.resize(size_t(count));
  axis.identity = step == unit;
  for (int64_t i = 0; i < count; ++i) axis.first[size_t(i)] = size_t(i * step / unit) * scale;
}

// Bilinear rows, each computed from its two source rows. CH is the channel
// count, 0 for one known only at run time.
// With weights in hundredths the products stay below 2^31, so 32-bit
// arithmetic gives the exact values of the 64-bit formula.
template <typename S, typename D, int CH>
void BilinearRowsDirect(const S* source, size_t sourceRow, D* dest, int width, int height,
                  int channelCount, const Axis& cols, const Axis& rows) {
  const int channels = CH ? CH : channelCount;
  const size_t destRow = size_t(width) * size_t(channels);
  for (int i = 0; i < height; ++i) {
    const S* s0 = source + rows.first[size_t(i)] * sourceRow;
    const S* s1 = source + rows.second[size_t(i)] * sourceRow;
    const uint32_t fy = rows.fraction[size_t(i)];
    D* d = dest + size_t(i) * destRow;
    if (cols.identity) {
      // Every column weight is 0: only the rows interpolate.
      if (fy == 0) {
        for (size_t t = 0; t < destRow; ++t) d[t] = ToDepth<S, D>(s0[t]);
      } else {
        const uint32_t gy = 100 - fy;
        for (size_t t = 0; t < destRow; ++t) {
          d[t] = ToDepth<S, D>((uint32_t(s0[t]) * gy + uint32_t(s1[t]) * fy) / 100);
        }
      }
    } else if (fy == 0) {
      // The second row has weight 0.
      for (int j = 0; j < width; ++j) {
        const S* a = s0 + cols.first[size_t(j)];
        const S* b = s0 + cols.second[size_t(j)];
        const uint32_t fx = cols.fraction[size_t(j)];
        const uint32_t gx = 100 - fx;
        for (int k = 0; k < channels; ++k) {
          *d++ = ToDepth<S, D>((uint32_t(a[k]) * gx + uint32_t(b[k]) * fx) / 100);
        }
      }
    } else {
      const uint32_t gy = 100 - fy;
      for (int j = 0; j < width; ++j) {
        const size_t o0 = cols.first[size_t(j)];
        const size_t o1 = cols.second[size_t(j)];
        const uint32_t fx = cols.fraction[size_t(j)];
        const uint32_t gx = 100 - fx;
        for (int k = 0; k < channels; ++k) {
          const uint32_t top = uint32_t(s0[o0 + k]) * gx + uint32_t(s0[o1 + k]) * fx;
          const uint32_t bottom = uint32_t(s1[o0 + k]) * gx + uint32_t(s1[o1 + k]) * fx;
          *d++ = ToDepth<S, D>((top * gy + bottom * fy) / 10000);
        }
      }
    }
  }
}

// The same values for an enlargement, where destination rows share their
// source rows: each source row is interpolated across once into a line of
// a x gx + b x fx values (at most 65535 x 100), and the two lines a
// destination row reads are kept for the next rows.
template <typename S, typename D, int CH>
void BilinearRowsCached(const S* source, size_t sourceRow, D* dest, int width, int height,
                  int channelCount, const Axis& cols, const Axis& rows) {
  const int channels = CH ? CH : channelCount;
  const size_t destRow = size_t(width) * size_t(channels);
  // The column table in 32-bit offsets, read once per source row.
  const size_t columns = size_t(width);
  std::vector<uint32_t> first(columns), second(columns), fraction(columns);
  for (size_t j = 0; j < columns; ++j) {
    first[j] = uint32_t(cols.first[j]);
    second[j] = uint32_t(cols.second[j]);
    fraction[j] = cols.fraction[j];
  }
  std::vector<uint32_t> lines[2];
  size_t lineRow[2] = {0, 0};
  bool lineUsed[2] = {false, false};
  // The line of the source row, made in the buffer that does not hold the
  // row keep (the other row of the destination row).
  auto line = [&](size_t row, size_t keep) -> const uint32_t* {
    for (int b = 0; b < 2; ++b) {
      if (lineUsed[b] && lineRow[b] == row) return lines[b].data();
    }
    int b = 0;
    if (lineUsed[0] && lineRow[0] == keep) {
      b = 1;
    } else if (!(lineUsed[1] && lineRow[1] == keep)) {
      b = !lineUsed[0] ? 0 : (!lineUsed[1] ? 1 : (lineRow[0] < lineRow[1] ? 0 : 1));
    }
    lines[b].resize(destRow);
    lineRow[b] = row;
    lineUsed[b] = true;
    const S* s = source + row * sourceRow;
    uint32_t* out = lines[b].data();
    for (size_t j = 0; j < columns; ++j) {
      const S* a = s + first[j];
      const S* c = s + second[j];
      const uint32_t fx = fraction[j];
      const uint32_t gx = 100 - fx;
      for (int k = 0; k < channels; ++k) *out++ = uint32_t(a[k]) * gx + uint32_t(c[k]) * fx;
    }
    return lines[b].data();
  };
  for (int i = 0; i < height; ++i) {
    const size_t r0 = rows.first[size_t(i)];
    const size_t r1 = rows.second[size_t(i)];
    const uint32_t fy = rows.fraction[size_t(i)];
    D* d = dest + size_t(i) * destRow;
    if (fy == 0) {
      // The second row has weight 0.
      const uint32_t* h0 = line(r0, r0);
      for (size_t t = 0; t < destRow; ++t) d[t] = ToDepth<S, D>(h0[t] / 100);
    } else {
      const uint32_t gy = 100 - fy;
      const uint32_t* h0 = line(r0, r1);
      const uint32_t* h1 = line(r1, r0);
      for (size_t t = 0; t < destRow; ++t) d[t] = ToDepth<S, D>((h0[t] * gy + h1[t] * fy) / 10000);
    }
  }
}

template <typename S, typename D, int CH>
void BilinearRows(const S* source, size_t sourceRow, D* dest, int width, int height,
                  int channelCount, const Axis& cols, const Axis& rows) {
  const bool shared = !cols.identity && height > 0 && rows.second.back() < size_t(height);
  if (shared) {
    BilinearRowsCached<S, D, CH>(source, sourceRow, dest, width, height, channelCount, cols, rows);
  } else {
    BilinearRowsDirect<S, D, CH>(source, sourceRow, dest, width, height, channelCount, cols, rows);
  }
}

template <typename S, typename D, int CH>
void NearestRows(const S* source, size_t sourceRow, D* dest, int width, int height,
                 int channelCount, const Axis& cols, const Axis& rows) {
  const int channels = CH ? CH : channelCount;
  const size_t destRow = size_t(width) * size_t(channels);
  for (int i = 0; i < height; ++i) {
    const S* s = source + rows.first[size_t(i)] * sourceRow;
    D* d = dest + size_t(i) * destRow;
    if (cols.identity) {
      for (size_t t = 0; t < destRow; ++t) d[t] = ToDepth<S, D>(s[t]);
    } else {
      for (int j = 0; j < width; ++j) {
        const S* p = s + cols.first[size_t(j)];
        for (int k = 0; k < channels; ++k) *d++ = ToDepth<S, D>(p[k]);
      }
    }
  }
}

enum class Sampling { Bilinear, Nearest };

template <typename S, typename D>
void RunRows(Sampling sampling, const S* source, size_t sourceRow, D* dest, int width,
             int height, int channels, const Axis& cols, const Axis& rows) {
  if (sampling == Sampling::Bilinear) {
    if (channels == 1) {
      BilinearRows<S, D, 1>(source, sourceRow, dest, width, height, channels, cols, rows);
    } else if (channels == 3) {
      BilinearRows<S, D, 3>(source, sourceRow, dest, width, height, channels, cols, rows);
    } else {
      BilinearRows<S, D, 0>(source, sourceRow, dest, width, height, channels, cols, rows);
    }
  } else {
    if (channels == 1) {
      NearestRows<S, D, 1>(source, sourceRow, dest, width, height, channels, cols, rows);
    } else if (channels == 3) {
      NearestRows<S, D, 3>(source, sourceRow, dest, width, height, channels, cols, rows);
    } else {
      NearestRows<S, D, 0>(source, sourceRow, dest, width, height, channels, cols, rows);
    }
  }
}

// Dispatches on the source and destination depths (8 or 16 bits each).
void Resample(Sampling sampling, const unsigned char* source, int sourceBits, size_t sourceRow,
              unsigned char* dest, int bits, int width, int height, int channels,
              const Axis& cols, const Axis& rows) {
  if (sourceBits == 16) {
    if (bits == 16) {
      RunRows(sampling, Words(source), sourceRow, Words(dest), width, height, channels, cols,
              rows);
    } else {
      RunRows(sampling, Words(source), sourceRow, dest, width, height, channels, cols, rows);
    }
  } else if (bits == 16) {
    RunRows(sampling, source, sourceRow, Words(dest), width, height, channels, cols, rows);
  } else {
    RunRows(sampling, source, sourceRow, dest, width, height, channels, cols, rows);
  }
}

// Grey = R x 0.299f + G x 0.587f + B x 0.114, summed in that order in double
// precision and truncated. The first two products and their sum are exact
// in double precision (24-bit weights times 16-bit samples, all multiples of
// 2^-25 below 2^17), so that sum is N x 2^-25 with the integer
// N = R x m0 + G x m1 (m0, m1 the weights times 2^25). Adding the rounded
// blue product T can only change the truncated result when T x 2^25 lies
// within 2^-13 below an integer; no 16-bit sample does, which the table
// checks when it is built. Then the result is (N + floor(T x 2^25)) >> 25,
// in integers.
constexpr double GreyRed = double(0.299f);
constexpr double GreyGreen = double(0.587f);
constexpr double GreyBlue = 0.114;
constexpr double GreyScale = 33554432.0;  // 2^25

// fl(B x 0.114) x 2^25, which is fl(B x (0.114 x 2^25)): scaling by a power
// of two commutes with rounding.
inline double BlueScaled(uint32_t b) { return double(b) * (GreyBlue * GreyScale); }

struct GreyTable {
  int64_t red = int64_t(GreyRed * GreyScale);
  int64_t green = int64_t(GreyGreen * GreyScale);
  int64_t blue[256];  // floor(fl(B x 0.114) x 2^25) for the 8-bit samples
  bool exact = true;
  // 8-bit samples: the weights split at bit 12 into 16-bit halves, and
  // floor(fl(B x 0.114) x 2^25) = B x blueWhole + (B x blueFraction) >> 16.
  int16_t redHigh = 0, redLow = 0, greenHigh = 0, greenLow = 0, blueHigh = 0, blueLow = 0;
  uint16_t blueFraction = 0;
  bool split = false;

  GreyTable() {
    exact = double(red) == GreyRed * GreyScale && double(green) == GreyGreen * GreyScale;
    for (int b = 0; b < 65536; ++b) {
      const double t = BlueScaled(b);
      const double fraction = t - double(int64_t(t));
      if (fraction != 0 && fraction >= 1 - 1.0 / 8192) exact = false;
      if (b < 256) blue[b] = int64_t(t);
    }
    const int64_t blueWhole = int64_t(GreyBlue * GreyScale);
    redHigh = int16_t(red >> 12);
    redLow = int16_t(red & 4095);
    greenHigh = int16_t(green >> 12);
    greenLow = int16_t(green & 4095);
    blueHigh = int16_t(blueWhole >> 12);
    blueLow = int16_t(blueWhole & 4095);
    const double fraction = (GreyBlue * GreyScale - double(blueWhole)) * 65536;
    for (int candidate = int(fraction); candidate <= int(fraction) + 1 && !split; ++candidate) {
      split = exact && red < (int64_t(1) << 27) && green < (int64_t(1) << 27);
      for (int b = 0; b < 256 && split; ++b) {
        split = b * blueWhole + ((b * candidate) >> 16) == blue[b];
      }
      if (split) blueFraction = uint16_t(candidate);
    }
  }
};

const GreyTable& TheGreyTable() {
  static const GreyTable table;
  return table;
}

#if defined(__SSE2__)
// Grey of eight pixels from the bytes of their red and green samples, in
// pairs, and of their blue samples. For each pixel the 16-bit lanes (R, G)
// and (B, F), F = (B x blueFraction) >> 16, meet the weights split at bit
// 12: H = R x m0h + G x m1h + B x bh and Z = R x m0l + G x m1l + B x bl + F,
// and the grey value is (H + (Z >> 12)) >> 13.
struct Grey8Weights {
  __m128i zero, high, low, blueHigh, blueLow, blueFraction;
  explicit Grey8Weights(const GreyTable& t)
      : zero(_mm_setzero_si128()),
        high(_mm_set_epi16(t.greenHigh, t.redHigh, t.greenHigh, t.redHigh, t.greenHigh,
                           t.redHigh, t.greenHigh, t.redHigh)),
        low(_mm_set_epi16(t.greenLow, t.redLow, t.greenLow, t.redLow, t.greenLow, t.redLow,
                          t.greenLow, t.redLow)),
        blueHigh(_mm_set_epi16(0, t.blueHigh, 0, t.blueHigh, 0, t.blueHigh, 0, t.blueHigh)),
        blueLow(_mm_set_epi16(1, t.blueLow, 1, t.blueLow, 1, t.blueLow, 1, t.blueLow)),
        blueFraction(_mm_set1_epi16(static_cast<short>(t.blueFraction))) {}

  __m128i Four(__m128i redGreen, __m128i blueF) const {
    const __m128i h = _mm_add_epi32(_mm_madd_epi16(redGreen, high), _mm_madd_epi16(blueF, blueHigh));
    const __m128i z = _mm_add_epi32(_mm_madd_epi16(redGreen, low), _mm_madd_epi16(blueF, blueLow));
    return _mm_srli_epi32(_mm_add_epi32(h, _mm_srli_epi32(z, 12)), 13);
  }

  // Eight grey values as 16-bit lanes.
  __m128i Eight(__m128i redGreenBytes, __m128i blueBytes) const {
    const __m128i blue = _mm_unpacklo_epi8(blueBytes, zero);
    const __m128i fraction = _mm_mulhi_epu16(blue, blueFraction);
    const __m128i lo = Four(_mm_unpacklo_epi8(redGreenBytes, zero), _mm_unpacklo_epi16(blue, fraction));
    const __m128i hi = Four(_mm_unpackhi_epi8(redGreenBytes, zero), _mm_unpackhi_epi16(blue, fraction));
    return _mm_packs_epi32(lo, hi);
  }
};

// Sixteen 3-channel pixels (48 bytes) into red-green byte pairs and blue
// bytes of the even and of the odd pixels: three rounds of interleaving the
// halves of the three vectors leave the planes of the even and odd pixels.
inline void SplitPixels(const unsigned char* p, __m128i& evenRG, __m128i& evenB, __m128i& oddRG,
                        __m128i& oddB) {
  __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  for (int round = 0; round < 3; ++round) {
    const __m128i t0 = _mm_unpacklo_epi8(v0, _mm_unpackhi_epi64(v1, v1));
    const __m128i t1 = _mm_unpacklo_epi8(_mm_unpackhi_epi64(v0, v0), v2);
    const __m128i t2 = _mm_unpacklo_epi8(v1, _mm_unpackhi_epi64(v2, v2));
    v0 = t0;
    v1 = t1;
    v2 = t2;
  }
  // v0: R even | G even, v1: B even | R odd, v2: G odd | B odd.
  evenRG = _mm_unpacklo_epi8(v0, _mm_unpackhi_epi64(v0, v0));
  evenB = v1;
  oddRG = _mm_unpacklo_epi8(_mm_unpackhi_epi64(v1, v1), v2);
  oddB = _mm_unpackhi_epi64(v2, v2);
}
#endif

void GreyPixels8(const GreyTable& t, const unsigned char* source, unsigned char* dest,
                 size_t pixels) {
  size_t i = 0;
#if defined(__SSE2__)
  if (t.split) {
    const Grey8Weights w(t);
    for (; i + 16 <= pixels; i += 16) {
      __m128i evenRG, evenB, oddRG, oddB;
      SplitPixels(source + 3 * i, evenRG, evenB, oddRG, oddB);
      const __m128i bytes = _mm_packus_epi16(w.Eight(evenRG, evenB), w.Eight(oddRG, oddB));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i),
                       _mm_unpacklo_epi8(bytes, _mm_unpackhi_epi64(bytes, bytes)));
    }
  }
#endif
  for (; i < pixels; ++i) {
    const unsigned char* p = source + 3 * i;
    dest[i] = static_cast<unsigned char>((p[0] * t.red + p[1] * t.green + t.blue[p[2]]) >> 25);
  }
}

template <typename S>
void GreyPixels(const S* source, S* dest, size_t pixels) {
  const GreyTable& t = TheGreyTable();
  if (!t.exact) {
    for (size_t i = 0; i < pixels; ++i) {
      const S* p = source + 3 * i;
      const double v = double(p[0]) * GreyRed + double(p[1]) * GreyGreen + double(p[2]) * GreyBlue;
      dest[i] = S(uint32_t(v));
    }
  } else if (sizeof(S) == 1) {
    GreyPixels8(t, reinterpret_cast<const unsigned char*>(source),
                reinterpret_cast<unsigned char*>(dest), pixels);
  } else {
    for (size_t i = 0; i < pixels; ++i) {
      const S* p = source + 3 * i;
      dest[i] = S((int64_t(p[0]) * t.red + int64_t(p[1]) * t.green + int64_t(BlueScaled(p[2]))) >> 25);
    }
  }
}

template <typename S>
void RepeatPixels(const S* source, S* dest, size_t pixels) {
  size_t i = 0;
#if defined(__SSE2__)
  if (sizeof(S) == 2) {
    // Eight samples a..h become aaab bbcc | cddd eeef | ffgg ghhh.
    for (; i + 8 <= pixels; i += 8) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
      const __m128i low = _mm_unpacklo_epi64(x, x);
      const __m128i high = _mm_unpackhi_epi64(x, x);
      __m128i* out = reinterpret_cast<__m128i*>(dest + 3 * i);
      _mm_storeu_si128(out, _mm_shufflehi_epi16(_mm_shufflelo_epi16(low, _MM_SHUFFLE(1, 0, 0, 0)),
                                                _MM_SHUFFLE(2, 2, 1, 1)));
      _mm_storeu_si128(out + 1, _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 2)),
                                                    _MM_SHUFFLE(1, 0, 0, 0)));
      _mm_storeu_si128(out + 2, _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, _MM_SHUFFLE(2, 2, 1, 1)),
                                                    _MM_SHUFFLE(3, 3, 3, 2)));
    }
  }
#endif
  for (; i < pixels; ++i) {
    const S v = source[i];
    dest[3 * i] = v;
    dest[3 * i + 1] = v;
    dest[3 * i + 2] = v;
  }
}

}  // namespace

void wxImage::InvertSamples() {
  // Both depths: 255 - b for bytes and 65535 - w for words are the bitwise
  // complement, so every sample byte is complemented.
  unsigned char* data = GetData();
  const size_t size = size_t(GetDataSize());
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(~data[i]);
}

namespace {

// Fills the destination with `channels` channels of a 1- or 3-channel
// source of 8 or 16 bits: the same count is copied, the other converted per
// pixel. Anything else leaves the destination without data.
template <typename Convert8, typename Convert16>
void ConvertChannels(const wxImage& sourceImage, wxImage& destination, int channels,
                     Convert8 convert8, Convert16 convert16) {
  const wxImage source(sourceImage);  // keeps the samples should destination be the source
  const int sourceChannels = source.GetChannels();
  const int bits = source.GetBits();
  if (!source.IsOk() || (sourceChannels != 1 && sourceChannels != 3) || !IsSampleDepth(bits)) {
    destination.Destroy();
    return;
  }
  if (!destination.Create(source.GetWidth(), source.GetHeight(), false, channels, bits)) return;
  if (sourceChannels == channels) {
    memcpy(destination.GetData(), source.GetData(), size_t(source.GetDataSize()));
    return;
  }
  const size_t pixels = size_t(source.GetWidth()) * size_t(source.GetHeight());
  if (bits == 16) {
    convert16(Words(source.GetData()), Words(destination.GetData()), pixels);
  } else {
    convert8(source.GetData(), destination.GetData(), pixels);
  }
}

}  // namespace

void wxImage::ConvertToRGB(wxImage& destination) const {
  ConvertChannels(*this, destination, 3, RepeatPixels<unsigned char>, RepeatPixels<Word>);
}

void wxImage::ConvertToGrey(wxImage& destination) const {
  ConvertChannels(*this, destination, 1, GreyPixels<unsigned char>, GreyPixels<Word>);
}

bool wxImage::ResampleFrom(const wxImage& sourceImage, int width, int height, int bits,
                           int nearestUnit) {
  const wxImage source(sourceImage);  // keeps the samples should source be this image
  const int channels = source.GetChannels();
  if (!source.IsOk() || channels == 2 || !IsSampleDepth(source.GetBits()) ||
      !IsSampleDepth(bits) || SampleBytes(width, height, channels, bits) < 0)
    return false;
  if (!Create(width, height, false, channels, bits)) return false;
  if (!IsOk()) return true;  // no pixels to compute
  const size_t sourceRow = size_t(source.GetWidth()) * size_t(channels);
  Axis cols;
  Axis rows;
  if (nearestUnit) {
    BuildNearestAxis(source.GetWidth(), width, nearestUnit, size_t(channels), cols);
    BuildNearestAxis(source.GetHeight(), height, nearestUnit, 1, rows);
  } else {
    BuildBilinearAxis(source.GetWidth(), width, size_t(channels), cols);
    BuildBilinearAxis(source.GetHeight(), height, 1, rows);
  }
  Resample(nearestUnit ? Sampling::Nearest : Sampling::Bilinear, source.GetData(),
           source.GetBits(), sourceRow, GetData(), bits, width, height, channels, cols, rows);
  return true;
}

// One implementation in 64-bit positions serves both bilinear names.
bool wxImage::ResampleBilinear(const wxImage& source, int width, int height, int bits) {
  return ResampleFrom(source, width, height, bits, 0);
}

bool wxImage::ResampleBilinearWide(const wxImage& source, int width, int height, int bits) {
  return ResampleFrom(source, width, height, bits, 0);
}

bool wxImage::ResampleNearest(const wxImage& source, int width, int height, int bits) {
  return ResampleFrom(source, width, height, bits, 100);
}

bool wxImage::ResampleNearestFine(const wxImage& source, int width, int height, int bits) {
  return ResampleFrom(source, width, height, bits, 1000);
}

wxImage wxImage::GetSubImage(const wxRect& rect) const {
  wxImage image;
  if (!IsOk() || rect.x < 0 || rect.y < 0 || int64_t(rect.x) + rect.width > GetWidth() ||
      int64_t(rect.y) + rect.height > GetHeight())
    return image;
  const int channels = GetChannels();
  const int bits = GetBits();
  if (!image.Create(rect.width, rect.height, false, channels, bits) || !image.IsOk()) return image;
  const unsigned char* alpha = GetAlpha();
  if (alpha) image.SetAlpha();
  if (HasMask()) image.SetMaskColour(GetMaskRed(), GetMaskGreen(), GetMaskBlue());
  const size_t pixelBytes = size_t(channels) * size_t(bits / 8);
  const size_t rowBytes = size_t(rect.width) * pixelBytes;
  const size_t sourceRowBytes = size_t(GetWidth()) * pixelBytes;
  const unsigned char* source = GetData() + size_t(rect.y) * sourceRowBytes + size_t(rect.x) * pixelBytes;
  unsigned char* dest = image.GetData();
  for (int row = 0; row < rect.height; ++row) {
    memcpy(dest + size_t(row) * rowBytes, source + size_t(row) * sourceRowBytes, rowBytes);
  }
  if (alpha && image.GetAlpha()) {
    for (int row = 0; row < rect.height; ++row) {
      memcpy(image.GetAlpha() + size_t(row) * size_t(rect.width),
             alpha + (size_t(rect.y) + size_t(row)) * size_t(GetWidth()) + size_t(rect.x),
             size_t(rect.width));
    }
  }
  return image;
}

wxImage wxImage::ConvertToGreyscale(double red, double green, double blue) const {
  wxImage image;
  if (!IsRGB8() || !image.Create(GetWidth(), GetHeight(), false, 3, 8)) return image;
  const bool mask = HasMask();
  const unsigned char mr = GetMaskRed();
  const unsigned char mg = GetMaskGreen();
  const unsigned char mb = GetMaskBlue();
  if (mask) image.SetMaskColour(mr, mg, mb);
  const size_t pixels = size_t(GetWidth()) * size_t(GetHeight());
  const unsigned char* s = GetData();
  unsigned char* d = image.GetData();
  for (size_t i = 0; i < pixels; ++i, s += 3, d += 3) {
    if (mask && s[0] == mr && s[1] == mg && s[2] == mb) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      continue;
    }
    const double v = s[0] * red + s[1] * green + s[2] * blue + 0.5;
    // Weights that sum above 1 (or below 0) would leave the byte range.
    const unsigned char grey = v >= 255.0 ? 255 : (v > 0.0 ? static_cast<unsigned char>(v) : 0);
    d[0] = d[1] = d[2] = grey;
  }
  if (const unsigned char* alpha = GetAlpha()) {
    image.InitAlpha();
    if (image.GetAlpha()) memcpy(image.GetAlpha(), alpha, pixels);
  }
  return image;
}

wxImage wxImage::ConvertToMono(unsigned char red, unsigned char green, unsigned char blue) const {
  wxImage image;
  if (!IsRGB8() || !image.Create(GetWidth(), GetHeight(), false, 3, 8)) return image;
  if (HasMask()) {
    if (GetMaskRed() == red && GetMaskGreen() == green && GetMaskBlue() == blue) {
      image.SetMaskColour(255, 255, 255);
    } else {
      image.SetMaskColour(0, 0, 0);
    }
  }
  const size_t pixels = size_t(GetWidth()) * size_t(GetHeight());
  const unsigned char* s = GetData();
  unsigned char* d = image.GetData();
  for (size_t i = 0; i < pixels; ++i, s += 3, d += 3) {
    const unsigned char v = (s[0] == red && s[1] == green && s[2] == blue) ? 255 : 0;
    d[0] = d[1] = d[2] = v;
  }
  return image;
}

}  // namespace km
