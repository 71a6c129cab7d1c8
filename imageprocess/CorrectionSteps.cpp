#include "imageprocess/CorrectionSteps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include <wx/filefn.h>

#include "KMLog.h"
#include "image/image.h"
#include "imageprocess/CorrectionTables.h"

namespace km {

namespace {

constexpr const char* Source = "imageprocess/CorrectionSteps.cpp";

bool IsSampleDepth(int32_t bits) { return bits == 8 || bits == 16; }

int32_t FullScale(int32_t bits) { return bits == 8 ? 255 : 65535; }

// Calls body with the image's samples as 8- or 16-bit words.
template <typename Body>
void WithSamples(AlgoImage& image, Body body) {
  if (image.Bits() == 8) body(image.Data());
  else body(image.Words());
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

std::string DarkSubtractionStep::DarkImagePath() const {
  return km::DarkImagePath(binning, level);
}

namespace {

template <typename Sample>
void SubtractDark(Sample* work, const Sample* dark, int64_t count, int32_t offset,
                  int32_t fullScale) {
  // The weight of the dark-side pull, in single precision as the tables
  // were made with it.
  const float w = 0.8f;
  const double keep = double(1.0f - w);
  const double base = double(float(double(offset) * double(w)));
  for (int64_t i = 0; i < count; ++i) {
    int32_t v = int32_t(work[i]) - int32_t(dark[i]) + offset;
    if (v < offset) {
      if (v < 0) v = offset;
      v = int32_t(double(v) * keep + base);
    }
    if (v > fullScale) v = fullScale;
    work[i] = Sample(v);
  }
}

}  // namespace

int32_t DarkSubtractionStep::Apply(AlgoImage& image) const {
  const std::string path = DarkImagePath();
  if (offset == TableMissing || !wxFileExists(wxString::FromUTF8(path.c_str())))
    return STEP_DARK_FAILED;
  if (!IsSampleDepth(image.Bits()) || image.IsEmpty()) return STEP_DARK_FAILED;
  wxImage file;
  if (!file.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_ANY, -1)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Dark image %s cannot be loaded", path.c_str());
    return STEP_DARK_FAILED;
  }
  AlgoImage dark;
  dark.LoadFrom(file);
  file.Destroy();
  if (!dark.SameLayout(image)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Dark image %s: %dx%d, %d channels, %d bits differ",
             path.c_str(), dark.Width(), dark.Height(), dark.Channels(), dark.Bits());
    return STEP_DARK_FAILED;
  }
  const int32_t fullScale = FullScale(image.Bits());
  if (image.Bits() == 8)
    SubtractDark(image.Data(), dark.Data(), image.SampleCount(), offset, fullScale);
  else
    SubtractDark(image.Words(), dark.Words(), image.SampleCount(), offset, fullScale);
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
  const int64_t count = image.SampleCount();
  WithSamples(image, [&](auto* samples) {
    using Sample = std::remove_pointer_t<decltype(samples)>;
    const Sample low = Sample(floor);
    for (int64_t i = 0; i < count; ++i)
      if (samples[i] < low) samples[i] = low;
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

ShadingCorrectionStep& ShadingCorrectionStep::SetKeys(int32_t levelKey, int32_t keyD,
                                                      int32_t keyC, int32_t binningKey) {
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

template <typename Sample>
void DivideGains(Sample* work, const float* gains, int64_t count, int32_t darkLevel,
                 int32_t fullScale) {
  const double d = darkLevel;
  const double top = fullScale;
  for (int64_t i = 0; i < count; ++i) {
    double v = double(int32_t(work[i]) - darkLevel) / double(gains[i]) + d;
    // Limited before the conversion: a tiny, zero, negative or broken gain
    // gives full scale or 0, never an integer overflow. NaN gives 0.
    v = v > 0 ? (v < top ? v : top) : 0.0;
    work[i] = Sample(int32_t(v));
  }
}

}  // namespace

int32_t ShadingCorrectionStep::Apply(AlgoImage& image) const {
  int32_t darkLevel = 0;
  if (!ReadDarkLevel(darkLevel)) return STEP_SHADING_FAILED;
  if (!IsSampleDepth(image.Bits())) return STEP_SHADING_FAILED;
  const int64_t count = image.SampleCount();
  std::unique_ptr<float[]> gains(new float[size_t(std::max<int64_t>(count, 1))]);
  if (!ReadGainTable(gains.get(), size_t(count))) return STEP_SHADING_FAILED;
  const int32_t fullScale = FullScale(image.Bits());
  WithSamples(image, [&](auto* samples) {
    DivideGains(samples, gains.get(), count, darkLevel, fullScale);
  });
  return STEP_OK;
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
      const int64_t deviation = squares[l] + squares[c] + squares[rr] -
                                2 * int64_t(mean) * total + 9 * int64_t(mean) * mean;
      const float s = std::sqrt(float(double(deviation) / 9.0));
      float ratio;
      if (mean != 0) ratio = s / m;
      else ratio = s > 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();  // zero over zero takes neither branch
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
  AlgoImage result;
  image.CopyTo(result);
  const int32_t channels = image.Channels();
  for (int32_t k = 0; k < channels; ++k) {
    if (image.Bits() == 8)
      ReduceNoise(image.Data() + k, result.Data() + k, image.Width(), image.Height(), channels, 8);
    else
      ReduceNoise(image.Words() + k, result.Words() + k, image.Width(), image.Height(), channels,
                  16);
  }
  image = std::move(result);
  return STEP_OK;
}

// ---- binning ----

int32_t BinningStep::Apply(AlgoImage& image) const {
  switch (mode) {
    case 1: return BinImage(image, 2);
    case 2: return BinImage(image, 4);
    case 3: return BinImage(image, 6);
    default: return STEP_OK;
  }
}

int32_t BinningStep::BinImage(AlgoImage& image, int32_t block) {
  if (block < 1 || image.IsEmpty() || !IsSampleDepth(image.Bits())) return STEP_OK;
  if (image.Channels() == 1) {
    AlgoImage binned;
    BinPlane(image, binned, block);
    binned.CopyTo(image);
  } else if (image.Channels() == 3) {
    std::vector<AlgoImage> planes, binned(3);
    SplitPlanes(image, planes);
    if (planes.size() != 3) return STEP_OK;
    for (int i = 0; i < 3; ++i) BinPlane(planes[size_t(i)], binned[size_t(i)], block);
    AlgoImage merged;
    MergePlanes(binned, merged);
    merged.CopyTo(image);
  }
  return STEP_OK;
}

namespace {

template <typename Sample>
void SumBlocks(const Sample* in, int32_t width, Sample* out, int32_t outWidth, int32_t outHeight,
               int32_t k, int32_t bits) {
  std::vector<int32_t> row(static_cast<size_t>(outWidth));
  for (int32_t by = 0; by < outHeight; ++by) {
    std::fill(row.begin(), row.end(), 0);
    for (int32_t dy = 0; dy < k; ++dy) {
      const Sample* line = in + int64_t(by * k + dy) * width;
      for (int32_t bx = 0; bx < outWidth; ++bx) {
        const Sample* cell = line + int64_t(bx) * k;
        int32_t s = 0;
        for (int32_t dx = 0; dx < k; ++dx) s += cell[dx];
        row[size_t(bx)] += s;
      }
    }
    Sample* target = out + int64_t(by) * outWidth;
    for (int32_t bx = 0; bx < outWidth; ++bx) {
      int32_t v = row[size_t(bx)];
      target[bx] = Sample(ClampToDepth(v, bits));
    }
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
    SumBlocks(source.Data(), source.Width(), target.Data(), outWidth, outHeight, block, 8);
  else
    SumBlocks(source.Words(), source.Width(), target.Words(), outWidth, outHeight, block, 16);
  return STEP_OK;
}

}  // namespace km
