/*
 * Keeps image samples in a record that owns its buffer or reads a shared image's, and builds plane
 * splitting, plane merging and a rectangle maximum on it; two small functions also switch step
 * bits by exposure. Samples sit in m_own or m_shared, and the first write moves a record from the
 * second to the first through NewOwnBuffer. StoreTo copies the samples out, while MoveTo can hand
 * over the buffer itself. A failed allocation leaves the record empty, so callers test IsEmpty.
 * Release also drops the spare buffer, so ReuseBufferOf has to come after ShareFrom, which
 * releases first.
 */
#include "imageprocess/AlgoImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "image/image.h"

namespace km {

// Samples and bytes are limited separately: 20000 x 20000 x 3 is 1,200,000,000 samples and passes,
// but at 16 bits it needs 2,400,000,000 bytes and gives -1. A zero dimension is a valid layout of
// 0 bytes.
int64_t AlgoImage::LayoutBytes(int32_t width, int32_t height, int32_t channels, int32_t bits) {
  if (width < 0 || height < 0 || channels < 0 || bits < 0 || bits % 8 != 0) return -1;
  const int64_t samples = int64_t(width) * height * channels;
  if (samples > int64_t(INT32_MAX)) return -1;
  const int64_t bytes = samples * (bits / 8);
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

AlgoImage::AlgoImage(AlgoImage&& other) noexcept { *this = std::move(other); }

AlgoImage& AlgoImage::operator=(AlgoImage&& other) noexcept {
  if (this != &other) {
    m_width = other.m_width;
    m_height = other.m_height;
    m_channels = other.m_channels;
    m_bits = other.m_bits;
    m_own = other.m_own;
    m_shared = other.m_shared;
    // Drops the other record's references, leaving this one as the holder of the buffer. The
    // other's spare is lost, and this record keeps its own.
    other.Release();
  }
  return *this;
}

void AlgoImage::Release() {
  m_own.Destroy();
  m_shared.Destroy();
  m_spare.Destroy();
  m_width = m_height = m_channels = m_bits = 0;
}

bool AlgoImage::NewOwnBuffer() {
  // A buffer that nobody else refers to, of this layout: Create keeps the
  // spare's buffer when it is large enough and not shared.
  m_own = m_spare;
  // Leaves m_own as the record's only reference; a second one would make the buffer count as
  // shared and Create would not reuse it.
  m_spare.Destroy();
  if (m_own.Create(m_width, m_height, false, m_channels, m_bits)) return true;
  Release();
  return false;
}

void AlgoImage::Allocate(int32_t width, int32_t height, int32_t channels, int32_t bits) {
  m_shared.Destroy();
  if (LayoutBytes(width, height, channels, bits) < 0) {
    Release();
    return;
  }
  m_width = width;
  m_height = height;
  m_channels = channels;
  m_bits = bits;
  // Reads the four layout members, so they are set first. The result is not passed on: failure
  // shows as an empty record.
  NewOwnBuffer();
}

// The first write to a shared record changes the address of its samples, so pointers taken earlier
// from the const Data() do not see the write. Null means an empty record or a failed allocation,
// and the latter also empties the record.
uint8_t* AlgoImage::Data() {
  if (m_shared.IsOk()) {
    const wxImage shared = m_shared;
    if (!NewOwnBuffer()) return nullptr;
    memcpy(m_own.GetData(), shared.GetData(), size_t(ByteSize()));
    m_shared.Destroy();
  }
  return m_own.IsOk() ? m_own.GetData() : nullptr;
}

void AlgoImage::LoadFrom(const wxImage& image) {
  if (!image.IsOk()) {
    Release();
    return;
  }
  const wxImage source = image;  // the image may be shared with this record
  Allocate(source.GetWidth(), source.GetHeight(), source.GetChannels(), source.GetBits());
  const int64_t bytes = ByteSize();
  if (!IsEmpty() && bytes > 0) memcpy(m_own.GetData(), source.GetData(), size_t(bytes));
}

void AlgoImage::ShareFrom(const wxImage& image) {
  // The reference is taken before Release, since the image may be one of this record's own
  // members.
  const wxImage source = image;
  Release();
  // Readers rely on ByteSize for the length of the buffer, so an image whose data size differs
  // from its layout is not shared and the record stays empty.
  if (!source.IsOk() || LayoutBytes(source.GetWidth(), source.GetHeight(), source.GetChannels(),
                                    source.GetBits()) != source.GetDataSize())
    return;
  m_width = source.GetWidth();
  m_height = source.GetHeight();
  m_channels = source.GetChannels();
  m_bits = source.GetBits();
  m_shared = source;
}

bool AlgoImage::StoreTo(wxImage& image) const {
  if (IsEmpty()) {
    image.Destroy();
    return true;
  }
  // The target may be the image this record shares or holds: keep a
  // reference to the samples while the target is made anew.
  const wxImage samples = m_shared.IsOk() ? m_shared : m_own;
  // Every byte is overwritten below, so the buffer need not be cleared.
  if (!image.Create(m_width, m_height, false, m_channels, m_bits)) return false;
  const int64_t bytes = ByteSize();
  if (bytes > 0 && image.GetData() != samples.GetData())
    memcpy(image.GetData(), samples.GetData(), size_t(bytes));
  return true;
}

void AlgoImage::ReuseBufferOf(wxImage& image) {
  m_spare = image;
  // While the image still held its reference, the buffer would count as shared and could not be
  // reused.
  image.Destroy();
}

bool AlgoImage::MoveTo(wxImage& image) {
  if (m_shared.IsOk() || IsEmpty()) {
    // An image without data gets the spare, so that Create in StoreTo can reuse its memory. The
    // spare is then dropped to leave the image as its holder.
    if (!image.IsOk()) image = m_spare;
    m_spare.Destroy();
    const bool ok = StoreTo(image);
    // The record is emptied even when StoreTo failed, so its samples are gone in either case.
    Release();
    return ok;
  }
  image = m_own;
  Release();
  return true;
}

void AlgoImage::CopyTo(AlgoImage& target) const {
  if (&target == this) return;
  if (IsEmpty()) {
    target.Release();
    return;
  }
  const wxImage samples = m_shared.IsOk() ? m_shared : m_own;
  // Keeps the target's own buffer for the same layout; a shared target gets
  // one of its own.
  if (!target.SameLayout(*this) || target.IsShared() || target.IsEmpty()) {
    target.Release();
    // Release has just dropped the target's spare, so this makes a new buffer.
    target.Allocate(m_width, m_height, m_channels, m_bits);
    if (target.IsEmpty()) return;
  }
  const int64_t bytes = ByteSize();
  if (bytes > 0) memcpy(target.m_own.GetData(), samples.GetData(), size_t(bytes));
}

bool AlgoImage::SameLayout(const AlgoImage& other) const {
  return m_width == other.m_width && m_height == other.m_height && m_channels == other.m_channels &&
         m_bits == other.m_bits;
}

void AlgoImage::ReshapeLike(const AlgoImage& other) {
  Reshape(other.m_width, other.m_height, other.m_channels, other.m_bits);
}

void AlgoImage::Reshape(int32_t width, int32_t height, int32_t channels, int32_t bits) {
  // A matching layout keeps its samples, and a shared record stays shared until it is written. The
  // IsEmpty test matters for all-zero numbers, which an empty record would match without having a
  // buffer.
  if (!IsEmpty() && m_width == width && m_height == height && m_channels == channels &&
      m_bits == bits)
    return;
  Release();
  Allocate(width, height, channels, bits);
}

// Below 60 the result depends on the earlier bits, and a second call undoes the first: at 59, 0x03
// becomes 0x02 and then 0x03 again. From 60 up, repeating the call changes nothing.
ProcessFlowMode& ProcessFlowMode::SelectDarkByExposure(int32_t value) {
  if (value < 60)
    bits ^= FLOW_DARK_SUBTRACTION;
  else
    bits |= FLOW_DARK_SUBTRACTION;
  return *this;
}

ProcessFlowMode& ProcessFlowMode::SelectNoiseByExposure(int32_t value) {
  if (value < 20)
    bits ^= FLOW_NOISE_REDUCTION;
  else
    bits |= FLOW_NOISE_REDUCTION;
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
  // Planes already in the list are kept, so Reshape can reuse their buffers when the layout is
  // unchanged. A refused image leaves the list as it was.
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
  // SameLayout compares only the four numbers, so the buffers are tested separately.
  if (!first.SameLayout(planes[1]) || !first.SameLayout(planes[2]) || planes[1].IsEmpty() ||
      planes[2].IsEmpty())
    return;
  // Built apart from image, which may itself be one of the planes and keeps its content when the
  // allocation fails.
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
  // Compared as double before the cast, which is undefined for values outside int32_t. This also
  // catches a sum of two finite numbers that overflowed to infinity.
  if (value >= double(limit)) return limit;
  return int32_t(value);
}

// The caller has clipped the bounds, so none are tested here. Starting at 0 suits unsigned
// samples.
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
  // The sum is truncated, not the width: x 1.7 and width 2.5 give bounds 1 and 4, so columns 1 to
  // 3 are read.
  const int32_t x1 = ClipBound(std::trunc(rect.x + rect.width), image.Width());
  const int32_t y0 = ClipBound(std::trunc(rect.y), image.Height());
  const int32_t y1 = ClipBound(std::trunc(rect.y + rect.height), image.Height());
  // Also catches negative sizes and rectangles wholly outside the record. A result of 0 therefore
  // does not tell an unread rectangle from a black one.
  if (x0 >= x1 || y0 >= y1) return 0;
  if (image.Bits() == 8) return RectMax(image.Data(), image.Width(), x0, x1, y0, y1);
  return RectMax(image.Words(), image.Width(), x0, x1, y0, y1);
}

}  // namespace km
