/*
 * Counts the sample values of an image, builds a lookup table from two range points and a gamma,
 * and maps images through it. The counts ToneCurve inherits must stay raw, because the automatic
 * range and Update both read them; only m_output is scaled for drawing. Setters that accept their
 * value end in Update, so table and output histogram follow the settings. ApplyTo only reads the
 * table and counts nothing anew, so a changed image needs SetImage again.
 */
#include "imageprocess/ToneCurve.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

int32_t BinsFor(int32_t bits) { return bits == 8 ? 256 : (bits == 16 ? 65536 : 0); }

}  // namespace

ToneHistogram::ToneHistogram(const AlgoImage& image) {
  binCount = BinsFor(image.Bits());
  total = int32_t(image.SampleCount());
  // Counted in integers: a float bin stops growing at 2^24.
  std::vector<int64_t> counts(size_t(binCount), 0);
  if (binCount == 256) {
    const uint8_t* s = image.Data();
    for (int64_t i = 0; i < image.SampleCount(); ++i) ++counts[s[i]];
  } else if (binCount == 65536) {
    const uint16_t* s = image.Words();
    for (int64_t i = 0; i < image.SampleCount(); ++i) ++counts[s[i]];
  }
  bins.assign(counts.begin(), counts.end());
}

void ToneHistogram::Clear() { std::fill(bins.begin(), bins.end(), 0.0f); }

float ToneHistogram::MaxBin() const {
  // Starting from 0 passes over the minus infinity that a logarithmic scale gives an empty level.
  float largest = 0;
  for (float b : bins) largest = std::max(largest, b);
  return largest;
}

void ToneHistogram::Normalize() {
  const float largest = MaxBin();
  if (largest == 0) return;
  for (float& b : bins) b /= largest;
}

void ToneLut::Resize(int32_t n) {
  size = std::max(n, 0);
  table.resize(size_t(size));
  Identity();
}

void ToneLut::Identity() {
  for (int32_t i = 0; i < size; ++i) table[size_t(i)] = i;
}

void ToneRange::Set(int32_t lowLevel, int32_t highLevel) {
  if (highLevel < lowLevel) return;
  low = lowLevel;
  high = highLevel;
}

void ToneRange::AutoFromHistogram(const ToneHistogram& histogram) {
  // Rounded down: 10000 samples give 100, so if the lowest counts are 60 at level 20 and 50 at
  // level 21, low becomes 21. Below 100 samples the tail is 0 and both walks stop at once, which
  // gives the full range.
  const int64_t tail = int64_t(double(histogram.total) * 0.01);
  const int32_t n = int32_t(histogram.bins.size());
  int64_t sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    sum = int64_t(double(sum) + double(histogram.bins[size_t(i)]));
    if (sum >= tail) {
      low = i;
      break;
    }
  }
  sum = 0;
  for (int32_t i = n - 1; i >= 0; --i) {
    sum = int64_t(double(sum) + double(histogram.bins[size_t(i)]));
    if (sum >= tail) {
      high = i;
      break;
    }
  }
}

ToneCurve::ToneCurve(const AlgoImage& image) { SetImage(image); }

void ToneCurve::SetImage(const AlgoImage& image) {
  // Replaces only the inherited counts, and comes first because the table size and the automatic
  // range are taken from them. The steps below discard the earlier range, gamma and scale.
  static_cast<ToneHistogram&>(*this) = ToneHistogram(image);
  m_lut.Resize(binCount);
  m_log = 0;
  m_range = ToneRange(0);
  m_range.AutoFromHistogram(*this);
  m_gamma = 1.0f;
  m_output = static_cast<const ToneHistogram&>(*this);
  Update();
}

void ToneCurve::SetRange(int32_t low, int32_t high) {
  m_range.Set(low, high);
  m_range.manual = 1;
  Update();
}

void ToneCurve::AutoRange() {
  m_range.manual = 0;
  m_range.AutoFromHistogram(*this);
  Update();
}

void ToneCurve::FullRange() {
  m_range.low = 0;
  m_range.high = binCount - 1;
  m_range.manual = 1;
  Update();
}

void ToneCurve::SetLogScale(int32_t flag) {
  m_log = flag;
  Update();
}

bool ToneCurve::SetGamma(float gamma) {
  // Written as a negation so that NaN is refused too.
  if (!(gamma > 0) || !std::isfinite(gamma)) return false;
  m_gamma = gamma;
  Update();
  return true;
}

bool ToneCurve::ApplyTo(AlgoImage& image) const {
  if (image.Bits() != 8 && image.Bits() != 16) return false;
  if (m_lut.size < BinsFor(image.Bits())) return false;  // the table does not reach
  const int32_t* table = m_lut.table.data();
  const int64_t count = image.SampleCount();
  const bool eight = image.Bits() == 8;
  // Each output sample depends only on the input sample at the same index, so the result is the
  // same whether in and out are one buffer or two.
  image.Rewrite([&](const uint8_t* in, uint8_t* out) {
    if (eight) {
      for (int64_t i = 0; i < count; ++i) out[i] = uint8_t(table[in[i]] & 0xFF);
    } else {
      const uint16_t* in16 = reinterpret_cast<const uint16_t*>(in);
      uint16_t* out16 = reinterpret_cast<uint16_t*>(out);
      for (int64_t i = 0; i < count; ++i) out16[i] = uint16_t(table[in16[i]] & 0xFFFF);
    }
  });
  return true;
}

void ToneCurve::Update() {
  m_lut.Identity();
  m_output.binCount = binCount;
  m_output.total = total;
  m_output.bins.assign(size_t(binCount), 0.0f);
  const int32_t size = m_lut.size;
  if (size == 0) return;
  std::vector<int32_t>& table = m_lut.table;
  const int32_t top = size - 1;
  const int32_t low = m_range.low, high = m_range.high;
  // The stretch; levels outside the table are left out.
  const double span = double(high) - double(low);
  // With 256 levels, low 50 and high 150, level 100 maps to 255 x 50 / 100 = 127. When low equals
  // high the loop is empty, so the zero span is never divided by. A low below 0 still shapes the
  // slope: -50 and 150 map level 0 to 63.
  for (int32_t i = std::max(low, 0); i < std::min(high, size); ++i)
    table[size_t(i)] = std::clamp(int32_t(double(top) * (double(i) - double(low)) / span), 0, top);
  for (int32_t i = std::max(high, 0); i < size; ++i) table[size_t(i)] = top;
  for (int32_t i = 0; i < std::min(low, size); ++i) table[size_t(i)] = 0;
  if (m_gamma != 1.0f) {
    // Gamma works on the stretched values and leaves 0 and top where they are: with top 255 and
    // gamma 2, entry 127 becomes 63.
    for (int32_t& e : table) {
      const float ratio = float(e) / float(top);
      const float power = std::pow(ratio, m_gamma);
      e = std::clamp(int32_t(double(power) * top), 0, top);
    }
  }
  // The output histogram: each level's count moves to its mapped level.
  std::vector<double> out(size_t(binCount), 0.0);
  // Several levels can land on one entry, above all on 0 and top; summing in double keeps adding
  // single counts past 2^24.
  for (int32_t i = 0; i < binCount && i < size; ++i)
    out[size_t(table[size_t(i)])] += double(int64_t(bins[size_t(i)]));
  for (int32_t i = 0; i < binCount; ++i) {
    m_output.bins[size_t(i)] = float(out[size_t(i)]);
    // Only the flag value 1 selects the logarithm. A count of 1 becomes 0 and an empty level minus
    // infinity, which Normalize leaves as it is.
    if (m_log == 1) m_output.bins[size_t(i)] = std::log(m_output.bins[size_t(i)]);
  }
  m_output.Normalize();
}

}  // namespace km
