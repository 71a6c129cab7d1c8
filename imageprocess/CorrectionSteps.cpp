#include "imageprocess/CorrectionSteps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include <emmintrin.h>

#include <wx/filefn.h>

#include "KMLog.h"
#include "image/image.h"
#include "imageprocess/CorrectionTables.h"

namespace km {

namespace {

constexpr const char* Source = "imageprocess/CorrectionSteps.cpp";

bool IsSampleDepth(int32_t bits) { return bits == 8 || bits == 16; }

int32_t FullScale(int32_t bits) { return bits == 8 ? 255 : 65535; }

// Runs pass(in, out, count) over the image's samples as 8- or 16-bit words,
// writing every sample (AlgoImage::Rewrite); the pass returns false for a
// failure.
template <typename Pass>
bool RewriteSamples(AlgoImage& image, Pass pass) {
  const int64_t count = image.SampleCount();
  const int32_t bits = image.Bits();
  return image.Rewrite([&](const uint8_t* in, uint8_t* out) -> bool {
    if (bits == 8) return pass(in, out, count);
    return pass(reinterpret_cast<const uint16_t*>(in), reinterpret_cast<uint16_t*>(out), count);
  });
}

}  // namespace

int32_t ClampToDepth(int32_t& value, int32_t bits) {
  if (bits == 8 || bits == 16) ClampInt(value, 0, FullScale(bits));
  return value;
}

// ---- dark subtraction ----

void DarkSubtractionStep::SetKeys(const CaptureInfo& info) {
  level = info.level;
  binning = info.binning;
  LoadOffset(info);
}

DarkSubtractionStep& DarkSubtractionStep::SetKeys(int32_t levelKey, int32_t binningKey) {
  CaptureInfo info;
  info.level = levelKey;
  info.binning = binningKey;
  SetKeys(info);
  return *this;
}

void DarkSubtractionStep::LoadOffset(const CaptureInfo& info) {
  if (!ReadTableValue(OffsetTablePath(info.binning, info.level), offset)) offset = TableMissing;
}

std::string DarkSubtractionStep::DarkImagePath() const { return km::DarkImagePath(binning, level); }

namespace {

// The pull toward the offset, trunc(v x (1 - w) + base) with w = 0.8f, in
// exact integer arithmetic: 1 - w is 3355443 / 2^24 = 819 x 4097 / 2^24,
// base a single-precision number (a whole multiple of 2^-24 from 0.5 up),
// and v x (1 - w) + base is exact in double precision, so the truncation is
// the floor of an exact fraction. Splitting base x 2^24 = high x 2^12 + low
// keeps every step within 32 bits:
//   trunc(v x (1 - w) + base) = ((a + high) + ((a + low) >> 12)) >> 12,
//   a = 819 v.
static_assert(double(1.0f - 0.8f) * 16777216.0 == 3355443.0, "the dark-side weight");
static_assert(819 * 4097 == 3355443, "its factors");

struct DarkPull {
  uint32_t high;
  uint32_t low;
  explicit DarkPull(int32_t offset) {
    const float w = 0.8f;
    const double base = double(float(double(offset) * double(w)));
    const uint64_t scaled = uint64_t(base * 16777216.0);
    high = uint32_t(scaled >> 12);
    low = uint32_t(scaled & 4095);
  }
  uint32_t Of(uint32_t held) const {
    const uint32_t a = held * 819u;
    return ((a + high) + ((a + low) >> 12)) >> 12;
  }
};

template <typename Sample>
void SubtractDark(const Sample* in, const Sample* dark, Sample* out, int64_t count, int32_t offset,
                  int32_t fullScale) {
  const DarkPull pull(offset);
  for (int64_t i = 0; i < count; ++i) {
    const int32_t v = int32_t(in[i]) - int32_t(dark[i]) + offset;
    int32_t r = v;
    if (v < offset) r = int32_t(pull.Of(uint32_t(v < 0 ? offset : v)));
    if (r > fullScale) r = fullScale;
    out[i] = Sample(r);
  }
}

// Eight 32-bit lanes holding 0..65535 into eight 16-bit lanes (SSE2 has no
// unsigned pack: shift into the signed range, pack, shift back).
inline __m128i PackToWords(__m128i low, __m128i high) {
  const __m128i bias32 = _mm_set1_epi32(32768);
  const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
  return _mm_add_epi16(_mm_packs_epi32(_mm_sub_epi32(low, bias32), _mm_sub_epi32(high, bias32)),
                       bias16);
}

// 16-bit samples, eight at a time in unsigned 16-bit lanes: at or above its
// dark value a sample becomes the difference plus the offset held at full
// scale (a saturating add); below it, the pull of the offset minus the
// distance, or of the offset itself once the distance passes the offset.
void SubtractDark16(const uint16_t* in, const uint16_t* dark, uint16_t* out, int64_t count,
                    int32_t offset) {
  const DarkPull pull(offset);
  const __m128i off = _mm_set1_epi16(static_cast<short>(offset));
  const __m128i weight = _mm_set1_epi16(819);
  const __m128i high = _mm_set1_epi32(static_cast<int>(pull.high));
  const __m128i low = _mm_set1_epi32(static_cast<int>(pull.low));
  const __m128i zero = _mm_setzero_si128();
  int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dark + i));
    const __m128i up = _mm_subs_epu16(s, d);
    const __m128i down = _mm_subs_epu16(d, s);
    const __m128i above = _mm_adds_epu16(up, off);
    const __m128i notBelow = _mm_cmpeq_epi16(down, zero);
    const __m128i withinOffset = _mm_cmpeq_epi16(_mm_subs_epu16(down, off), zero);
    const __m128i held =
        _mm_or_si128(_mm_subs_epu16(off, down), _mm_andnot_si128(withinOffset, off));
    const __m128i productLow = _mm_mullo_epi16(held, weight);
    const __m128i productHigh = _mm_mulhi_epu16(held, weight);
    __m128i a0 = _mm_unpacklo_epi16(productLow, productHigh);
    __m128i a1 = _mm_unpackhi_epi16(productLow, productHigh);
    a0 = _mm_srli_epi32(
        _mm_add_epi32(_mm_add_epi32(a0, high), _mm_srli_epi32(_mm_add_epi32(a0, low), 12)), 12);
    a1 = _mm_srli_epi32(
        _mm_add_epi32(_mm_add_epi32(a1, high), _mm_srli_epi32(_mm_add_epi32(a1, low), 12)), 12);
    const __m128i pulled = PackToWords(a0, a1);  // the pulls lie in 0..65535
    const __m128i result =
        _mm_or_si128(_mm_and_si128(notBelow, above), _mm_andnot_si128(notBelow, pulled));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
  }
  SubtractDark(in + i, dark + i, out + i, count - i, offset, 65535);
}

}  // namespace

int32_t DarkSubtractionStep::Apply(AlgoImage& image) const {
  const std::string path = DarkImagePath();
  if (offset == TableMissing || !wxFileExists(wxString::FromUTF8(path.c_str())))
    return STEP_DARK_FAILED;
  if (!IsSampleDepth(image.Bits()) || image.IsEmpty()) return STEP_DARK_FAILED;
  wxImage dark;
  if (!dark.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_ANY, -1)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Dark image %s cannot be loaded", path.c_str());
    return STEP_DARK_FAILED;
  }
  if (dark.GetWidth() != image.Width() || dark.GetHeight() != image.Height() ||
      dark.GetChannels() != image.Channels() || dark.GetBits() != image.Bits()) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Dark image %s: %dx%d, %d channels, %d bits differ",
             path.c_str(), dark.GetWidth(), dark.GetHeight(), dark.GetChannels(), dark.GetBits());
    return STEP_DARK_FAILED;
  }
  const int32_t fullScale = FullScale(image.Bits());
  const int32_t darkOffset = offset;
  const uint8_t* darkSamples = dark.GetData();
  image.Rewrite([&](const uint8_t* in, uint8_t* out) {
    const int64_t count = image.SampleCount();
    if (image.Bits() == 16)
      SubtractDark16(reinterpret_cast<const uint16_t*>(in),
                     reinterpret_cast<const uint16_t*>(darkSamples),
                     reinterpret_cast<uint16_t*>(out), count, darkOffset);
    else
      SubtractDark(in, darkSamples, out, count, darkOffset, fullScale);
  });
  return STEP_OK;
}

// ---- base clamp ----

void BaseCorrectionStep::LoadThreshold(const CaptureInfo& info) {
  if (!ReadTableValue(ThresholdTablePath(info.binning, info.level), threshold))
    threshold = TableMissing;
}

int32_t BaseCorrectionStep::Apply(AlgoImage& image) const {
  if (threshold == TableMissing) return STEP_BASE_FAILED;
  if (!IsSampleDepth(image.Bits())) return STEP_OK;
  // A 16-bit threshold on an 8-bit image raises its samples at most to
  // full scale.
  int32_t floor = threshold;
  ClampToDepth(floor, image.Bits());
  RewriteSamples(image, [&](const auto* in, auto* out, int64_t count) {
    using Sample = std::remove_const_t<std::remove_pointer_t<decltype(in)>>;
    const Sample low = Sample(floor);
    for (int64_t i = 0; i < count; ++i) out[i] = in[i] < low ? low : in[i];
    return true;
  });
  return STEP_OK;
}

// ---- shading ----

void ShadingCorrectionStep::SetKeys(const CaptureInfo& info) {
  level = info.level;
  shadingKeyD = info.shadingKeyD;
  shadingKeyC = info.shadingKeyC;
  binning = info.binning;
}

ShadingCorrectionStep& ShadingCorrectionStep::SetKeys(int32_t levelKey, int32_t keyD, int32_t keyC,
                                                      int32_t binningKey) {
  level = levelKey;
  shadingKeyD = keyD;
  shadingKeyC = keyC;
  binning = binningKey;
  return *this;
}

bool ShadingCorrectionStep::ReadDarkLevel(int32_t& darkLevel) const {
  return ReadTableValue(SdTablePath(binning, level), darkLevel);
}

bool ShadingCorrectionStep::ReadGainTable(float* gains, size_t count) const {
  return ReadGainFile(GainTablePath(shadingKeyD, binning, shadingKeyC), gains, count);
}

namespace {

// One corrected sample: (sample - d) / gain + d in double precision,
// limited to 0..full scale before the conversion, so that a tiny, zero,
// negative or broken gain gives full scale or 0, never an integer overflow.
// NaN gives 0.
inline int32_t ShadeSample(int32_t sample, float gain, int32_t darkLevel, double top) {
  double v = double(sample - darkLevel) / double(gain) + double(darkLevel);
  v = v > 0 ? (v < top ? v : top) : 0.0;
  return int32_t(v);
}

template <typename Sample>
void DivideGains(const Sample* in, Sample* out, const float* gains, int64_t count,
                 int32_t darkLevel, int32_t fullScale) {
  for (int64_t i = 0; i < count; ++i)
    out[i] = Sample(ShadeSample(in[i], gains[i], darkLevel, fullScale));
}

// 16-bit samples, eight at a time: the quotient and the sum in single
// precision. Rounding is monotonic and every whole number in reach is a
// single-precision number, so the single result truncates to the same
// whole number as the exact value, as the double one does, unless it lands
// exactly on a whole number (when the exact value may lie just below it).
// Those samples are taken again in double precision. A gain of exactly 1,
// a sample at the dark level, a result below 1 (0) and one above full
// scale (full scale) are exact either way.
void DivideGains16(const uint16_t* in, uint16_t* out, const float* gains, int64_t count,
                   int32_t darkLevel) {
  const __m128 d = _mm_set1_ps(float(darkLevel));
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 zero = _mm_setzero_ps();
  const __m128 top = _mm_set1_ps(65535.0f);
  const __m128i zeroi = _mm_setzero_si128();
  int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    __m128i r[2];
    int redo = 0;
    for (int h = 0; h < 2; ++h) {
      const __m128i wide = h ? _mm_unpackhi_epi16(s, zeroi) : _mm_unpacklo_epi16(s, zeroi);
      const __m128 g = _mm_loadu_ps(gains + i + 4 * h);
      const __m128 x = _mm_sub_ps(_mm_cvtepi32_ps(wide), d);
      const __m128 v = _mm_add_ps(_mm_div_ps(x, g), d);
      // max(v, 0) gives 0 for NaN, and the lane is redone below.
      const __m128 held = _mm_min_ps(_mm_max_ps(v, zero), top);
      const __m128i k = _mm_cvttps_epi32(held);
      const __m128 frac = _mm_sub_ps(held, _mm_cvtepi32_ps(k));
      const __m128 sure = _mm_or_ps(_mm_or_ps(_mm_cmpeq_ps(g, one), _mm_cmpeq_ps(x, zero)),
                                    _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(v, one), _mm_cmpgt_ps(v, top)),
                                              _mm_cmpneq_ps(frac, zero)));
      redo |= (~_mm_movemask_ps(sure) & 15) << (4 * h);
      r[h] = k;
    }
    __m128i result = PackToWords(r[0], r[1]);
    if (redo) {
      // In and out may be one buffer: redo from the samples as loaded.
      alignas(16) uint16_t samples[8], results[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(samples), s);
      _mm_store_si128(reinterpret_cast<__m128i*>(results), result);
      for (int lane = 0; redo; ++lane, redo >>= 1)
        if (redo & 1)
          results[lane] = uint16_t(ShadeSample(samples[lane], gains[i + lane], darkLevel, 65535.0));
      result = _mm_load_si128(reinterpret_cast<const __m128i*>(results));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
  }
  DivideGains(in + i, out + i, gains + i, count - i, darkLevel, 65535);
}

}  // namespace

int32_t ShadingCorrectionStep::Apply(AlgoImage& image) const {
  int32_t darkLevel = 0;
  if (!ReadDarkLevel(darkLevel)) return STEP_SHADING_FAILED;
  if (!IsSampleDepth(image.Bits())) return STEP_SHADING_FAILED;
  const int64_t count = image.SampleCount();
  GainTableReader table;
  if (!table.Open(GainTablePath(shadingKeyD, binning, shadingKeyC), size_t(count)))
    return STEP_SHADING_FAILED;
  // The gains pass through a small buffer, a piece at a time, rather than
  // into one copy of the whole table (21 MB for a full frame).
  constexpr int64_t Piece = 32768;
  std::unique_ptr<float[]> gains(new float[Piece]);
  const int32_t fullScale = FullScale(image.Bits());
  const bool ok = RewriteSamples(image, [&](const auto* in, auto* out, int64_t n) {
    for (int64_t at = 0; at < n; at += Piece) {
      const int64_t m = std::min(Piece, n - at);
      // A read that fails after the size check (a failing card) leaves the
      // samples so far corrected; the step still reports the failure.
      if (!table.Read(gains.get(), size_t(m))) return false;
      if constexpr (sizeof(*in) == 2)
        DivideGains16(in + at, out + at, gains.get(), m, darkLevel);
      else
        DivideGains(in + at, out + at, gains.get(), m, darkLevel, fullScale);
    }
    return true;
  });
  return ok ? STEP_OK : STEP_SHADING_FAILED;
}

// ---- noise reduction ----

namespace {

// One channel of an interleaved image: sample (x, y) at
// (y x width + x) x stride. Results go to out, every test reads in.
template <typename Sample>
void ReduceNoise(const Sample* in, Sample* out, int32_t width, int32_t height, int32_t stride,
                 int32_t bits) {
  const double scale = std::ldexp(1.0, bits - 8);
  const int32_t a = int32_t(1.5 * scale);
  const int32_t t = int32_t(5 * scale);
  const double fullRange = std::ldexp(1.0, bits);
  // Per column of the current row: sums over the rows above, at and below.
  const size_t columns = static_cast<size_t>(width);
  std::vector<int32_t> sum(columns), weighted(columns), low(columns), high(columns);
  std::vector<int64_t> squares(columns);
  const int64_t rowStep = int64_t(width) * stride;
  for (int32_t y = 1; y < height - 1; ++y) {
    const Sample* up = in + (y - 1) * rowStep;
    const Sample* mid = in + y * rowStep;
    const Sample* down = in + (y + 1) * rowStep;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t p = up[int64_t(x) * stride], q = mid[int64_t(x) * stride],
                    r = down[int64_t(x) * stride];
      sum[size_t(x)] = p + q + r;
      weighted[size_t(x)] = p + 2 * q + r;
      squares[size_t(x)] = int64_t(p) * p + int64_t(q) * q + int64_t(r) * r;
      low[size_t(x)] = std::min(p, std::min(q, r));
      high[size_t(x)] = std::max(p, std::max(q, r));
    }
    Sample* target = out + y * rowStep;
    for (int32_t x = 1; x < width - 1; ++x) {
      const size_t l = size_t(x - 1), c = size_t(x), rr = size_t(x + 1);
      const int32_t total = sum[l] + sum[c] + sum[rr];
      const int32_t mean = total / 9;
      const float m = float(mean);
      // Sum of (sample - m)^2: every term is a whole number, so this is the
      // sum taken in floating point, exactly.
      const int64_t deviation = squares[l] + squares[c] + squares[rr] - 2 * int64_t(mean) * total +
                                9 * int64_t(mean) * mean;
      const float s = std::sqrt(float(double(deviation) / 9.0));
      float ratio;
      if (mean != 0)
        ratio = s / m;
      else
        ratio =
            s > 0 ? std::numeric_limits<float>::infinity()
                  : std::numeric_limits<float>::quiet_NaN();  // zero over zero takes neither branch
      const float h = m + 0.3f * s;
      const int32_t limit = m < float(t) ? int32_t(a * (double(m) / fullRange * 50 + 1)) : a;
      const int32_t range = std::max(high[l], std::max(high[c], high[rr])) -
                            std::min(low[l], std::min(low[c], low[rr]));
      const int32_t centre = mid[int64_t(x) * stride];
      if (centre < t && range < limit) {
        target[int64_t(x) * stride] = Sample((weighted[l] + 2 * weighted[c] + weighted[rr]) / 16);
      } else if (ratio > 0.22) {
        static const int32_t Weights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
        const Sample* rows[3] = {up, mid, down};
        int32_t acc = 0, used = 0;
        for (int dy = 0; dy < 3; ++dy) {
          for (int dx = 0; dx < 3; ++dx) {
            const int32_t v = rows[dy][int64_t(x - 1 + dx) * stride];
            if (float(v) < h) {
              acc += Weights[dy][dx] * v;
              used += Weights[dy][dx];
            }
          }
        }
        target[int64_t(x) * stride] = Sample(used ? acc / used : mean);
      }
    }
  }
}

}  // namespace

int32_t NoiseReductionStep::Apply(AlgoImage& image) const {
  if (image.IsEmpty() || !IsSampleDepth(image.Bits())) return STEP_OK;
  // Every test reads the unchanged image (which may still be shared).
  const AlgoImage& in = image;
  AlgoImage result;
  in.CopyTo(result);
  const int32_t channels = in.Channels();
  for (int32_t k = 0; k < channels; ++k) {
    if (in.Bits() == 8)
      ReduceNoise(in.Data() + k, result.Data() + k, in.Width(), in.Height(), channels, 8);
    else
      ReduceNoise(in.Words() + k, result.Words() + k, in.Width(), in.Height(), channels, 16);
  }
  image = std::move(result);
  return STEP_OK;
}

// ---- binning ----

int32_t BinningStep::Apply(AlgoImage& image) const {
  switch (mode) {
    case 1:
      return BinImage(image, 2);
    case 2:
      return BinImage(image, 4);
    case 3:
      return BinImage(image, 6);
    default:
      return STEP_OK;
  }
}

int32_t BinningStep::BinImage(AlgoImage& image, int32_t block) {
  if (block < 1 || image.IsEmpty() || !IsSampleDepth(image.Bits())) return STEP_OK;
  if (image.Channels() == 1) {
    AlgoImage binned;
    BinPlane(image, binned, block);
    image = std::move(binned);
  } else if (image.Channels() == 3) {
    std::vector<AlgoImage> planes, binned(3);
    SplitPlanes(image, planes);
    if (planes.size() != 3) return STEP_OK;
    for (int i = 0; i < 3; ++i) BinPlane(planes[size_t(i)], binned[size_t(i)], block);
    AlgoImage merged;
    MergePlanes(binned, merged);
    image = std::move(merged);
  }
  return STEP_OK;
}

namespace {

// Sums of k x k blocks, a target row at a time; K is k when known at
// compile time (the three binning modes), 0 otherwise.
template <int K, typename Sample>
void SumBlocks(const Sample* in, int32_t width, Sample* out, int32_t outWidth, int32_t outHeight,
               int32_t block, int32_t bits) {
  const int32_t k = K ? K : block;
  std::vector<int32_t> row(static_cast<size_t>(outWidth));
  for (int32_t by = 0; by < outHeight; ++by) {
    std::fill(row.begin(), row.end(), 0);
    int32_t* sums = row.data();
    for (int32_t dy = 0; dy < k; ++dy) {
      const Sample* line = in + int64_t(by * k + dy) * width;
      for (int32_t bx = 0; bx < outWidth; ++bx) {
        const Sample* cell = line + int64_t(bx) * k;
        int32_t s = 0;
        for (int32_t dx = 0; dx < k; ++dx) s += cell[dx];
        sums[bx] += s;
      }
    }
    Sample* target = out + int64_t(by) * outWidth;
    const int32_t top = bits == 8 ? 255 : 65535;
    for (int32_t bx = 0; bx < outWidth; ++bx) target[bx] = Sample(std::min(sums[bx], top));
  }
}

template <typename Sample>
void BinSamples(const Sample* in, int32_t width, Sample* out, int32_t outWidth, int32_t outHeight,
                int32_t block, int32_t bits) {
  switch (block) {
    case 2:
      return SumBlocks<2>(in, width, out, outWidth, outHeight, block, bits);
    case 4:
      return SumBlocks<4>(in, width, out, outWidth, outHeight, block, bits);
    case 6:
      return SumBlocks<6>(in, width, out, outWidth, outHeight, block, bits);
    default:
      return SumBlocks<0>(in, width, out, outWidth, outHeight, block, bits);
  }
}

}  // namespace

int32_t BinningStep::BinPlane(const AlgoImage& source, AlgoImage& target, int32_t block) {
  if (block < 1 || source.Channels() != 1 || !IsSampleDepth(source.Bits()) || source.IsEmpty())
    return STEP_OK;
  const int32_t outWidth = source.Width() / block;
  const int32_t outHeight = source.Height() / block;
  target.Reshape(outWidth, outHeight, 1, source.Bits());
  if (source.Bits() == 8)
    BinSamples(source.Data(), source.Width(), target.Data(), outWidth, outHeight, block, 8);
  else
    BinSamples(source.Words(), source.Width(), target.Words(), outWidth, outHeight, block, 16);
  return STEP_OK;
}

}  // namespace km
