#include "imageprocess/AlgoImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "image/image.h"

namespace km {

int64_t AlgoImage::LayoutBytes(int32_t width, int32_t height, int32_t channels, int32_t bits) {
  if (width < 0 || height < 0 || channels < 0 || bits < 0) return -1;
  const int64_t samples = int64_t(width) * height * channels;
  if (samples > int64_t(INT32_MAX)) return -1;
  const int64_t bytes = samples * bits / 8;
  return bytes > int64_t(INT32_MAX) ? -1 : bytes;
}

AlgoImage::AlgoImage(int32_t width, int32_t height, int32_t channels, int32_t bits) {
  Allocate(width, height, channels, bits);
}

AlgoImage::AlgoImage(const AlgoImage& other) { other.CopyTo(*this); }

AlgoImage& AlgoImage::operator=(const AlgoImage& other) {
  if (this != &other) other.CopyTo(*this);
  return *this;
}

AlgoImage::AlgoImage(AlgoImage&& other) noexcept
    : m_width(other.m_width),
      m_height(other.m_height),
      m_channels(other.m_channels),
      m_bits(other.m_bits),
      m_samples(std::move(other.m_samples)) {
  other.m_width = other.m_height = other.m_channels = other.m_bits = 0;
}

AlgoImage& AlgoImage::operator=(AlgoImage&& other) noexcept {
  if (this != &other) {
    m_width = other.m_width;
    m_height = other.m_height;
    m_channels = other.m_channels;
    m_bits = other.m_bits;
    m_samples = std::move(other.m_samples);
    other.m_width = other.m_height = other.m_channels = other.m_bits = 0;
  }
  return *this;
}

void AlgoImage::Release() {
  m_samples.reset();
  m_width = m_height = m_channels = m_bits = 0;
}

void AlgoImage::Allocate(int32_t width, int32_t height, int32_t channels, int32_t bits) {
  m_samples.reset();
  const int64_t bytes = LayoutBytes(width, height, channels, bits);
  if (bytes < 0) {
    m_width = m_height = m_channels = m_bits = 0;
    return;
  }
  m_width = width;
  m_height = height;
  m_channels = channels;
  m_bits = bits;
  // One byte at least, so that a record of zero pixels still has a layout.
  m_samples.reset(new uint8_t[size_t(std::max<int64_t>(bytes, 1))]);
}

void AlgoImage::LoadFrom(const wxImage& image) {
  if (!image.IsOk()) {
    Release();
    return;
  }
  Allocate(image.GetWidth(), image.GetHeight(), image.GetChannels(), image.GetBits());
  const int64_t bytes = ByteSize();
  if (m_samples && bytes > 0) memcpy(m_samples.get(), image.GetData(), size_t(bytes));
}

bool AlgoImage::StoreTo(wxImage& image) const {
  if (!m_samples) {
    image.Destroy();
    return true;
  }
  // Every byte is overwritten below, so the buffer need not be cleared.
  if (!image.Create(m_width, m_height, false, m_channels, m_bits)) return false;
  const int64_t bytes = ByteSize();
  if (bytes > 0) memcpy(image.GetData(), m_samples.get(), size_t(bytes));
  return true;
}

void AlgoImage::CopyTo(AlgoImage& target) const {
  if (&target == this) return;
  if (!m_samples) {
    target.Release();
    return;
  }
  target.ReshapeLike(*this);
  const int64_t bytes = ByteSize();
  if (bytes > 0) memcpy(target.m_samples.get(), m_samples.get(), size_t(bytes));
}

bool AlgoImage::SameLayout(const AlgoImage& other) const {
  return m_width == other.m_width && m_height == other.m_height &&
         m_channels == other.m_channels && m_bits == other.m_bits;
}

void AlgoImage::ReshapeLike(const AlgoImage& other) {
  Reshape(other.m_width, other.m_height, other.m_channels, other.m_bits);
}

void AlgoImage::Reshape(int32_t width, int32_t height, int32_t channels, int32_t bits) {
  if (m_samples && m_width == width && m_height == height && m_channels == channels &&
      m_bits == bits)
    return;
  Allocate(width, height, channels, bits);
}

ProcessFlowMode& ProcessFlowMode::SelectDarkByExposure(int32_t value) {
  if (value < 60) bits ^= FLOW_DARK_SUBTRACTION;
  else bits |= FLOW_DARK_SUBTRACTION;
  return *this;
}

ProcessFlowMode& ProcessFlowMode::SelectNoiseByExposure(int32_t value) {
  if (value < 20) bits ^= FLOW_NOISE_REDUCTION;
  else bits |= FLOW_NOISE_REDUCTION;
  return *this;
}

namespace {

template <typename Sample>
void Split(const Sample* in, Sample* p0, Sample* p1, Sample* p2, int64_t pixels) {
  for (int64_t i = 0; i < pixels; ++i) {
    p0[i] = in[3 * i];
    p1[i] = in[3 * i + 1];
    p2[i] = in[3 * i + 2];
  }
}

template <typename Sample>
void Merge(const Sample* p0, const Sample* p1, const Sample* p2, Sample* out, int64_t pixels) {
  for (int64_t i = 0; i < pixels; ++i) {
    out[3 * i] = p0[i];
    out[3 * i + 1] = p1[i];
    out[3 * i + 2] = p2[i];
  }
}

bool IsSampleDepth(int32_t bits) { return bits == 8 || bits == 16; }

}  // namespace

void SplitPlanes(const AlgoImage& image, std::vector<AlgoImage>& planes) {
  if (image.Channels() != 3 || !IsSampleDepth(image.Bits()) || image.IsEmpty()) return;
  planes.resize(3);
  for (AlgoImage& plane : planes) plane.Reshape(image.Width(), image.Height(), 1, image.Bits());
  const int64_t pixels = int64_t(image.Width()) * image.Height();
  if (image.Bits() == 8)
    Split(image.Data(), planes[0].Data(), planes[1].Data(), planes[2].Data(), pixels);
  else
    Split(image.Words(), planes[0].Words(), planes[1].Words(), planes[2].Words(), pixels);
}

void MergePlanes(const std::vector<AlgoImage>& planes, AlgoImage& image) {
  if (planes.size() != 3) return;
  const AlgoImage& first = planes[0];
  if (first.Channels() != 1 || first.IsEmpty() || !IsSampleDepth(first.Bits())) return;
  if (!first.SameLayout(planes[1]) || !first.SameLayout(planes[2]) || planes[1].IsEmpty() ||
      planes[2].IsEmpty())
    return;
  AlgoImage merged(first.Width(), first.Height(), 3, first.Bits());
  if (merged.IsEmpty()) return;
  const int64_t pixels = int64_t(first.Width()) * first.Height();
  if (first.Bits() == 8)
    Merge(planes[0].Data(), planes[1].Data(), planes[2].Data(), merged.Data(), pixels);
  else
    Merge(planes[0].Words(), planes[1].Words(), planes[2].Words(), merged.Words(), pixels);
  image = std::move(merged);
}

namespace {

// A bound truncated toward zero and clipped to 0..limit (NaN is refused
// before this is called).
int32_t ClipBound(double value, int32_t limit) {
  if (!(value > 0)) return 0;
  if (value >= double(limit)) return limit;
  return int32_t(value);
}

template <typename Sample>
int32_t RectMax(const Sample* samples, int32_t width, int32_t x0, int32_t x1, int32_t y0,
                int32_t y1) {
  int32_t best = 0;
  for (int32_t y = y0; y < y1; ++y) {
    const Sample* row = samples + int64_t(y) * width;
    for (int32_t x = x0; x < x1; ++x) best = std::max<int32_t>(best, row[x]);
  }
  return best;
}

}  // namespace

int32_t AlgoImageRectMax(const AlgoImage& image, const SampleRectF& rect) {
  if (image.Channels() != 1 || !IsSampleDepth(image.Bits()) || image.IsEmpty()) return 0;
  if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
      !std::isfinite(rect.height))
    return 0;
  // Truncation toward zero first, then the clip: a bound of -0.5 becomes 0.
  const int32_t x0 = ClipBound(std::trunc(rect.x), image.Width());
  const int32_t x1 = ClipBound(std::trunc(rect.x + rect.width), image.Width());
  const int32_t y0 = ClipBound(std::trunc(rect.y), image.Height());
  const int32_t y1 = ClipBound(std::trunc(rect.y + rect.height), image.Height());
  if (x0 >= x1 || y0 >= y1) return 0;
  if (image.Bits() == 8) return RectMax(image.Data(), image.Width(), x0, x1, y0, y1);
  return RectMax(image.Words(), image.Width(), x0, x1, y0, y1);
}

}  // namespace km
