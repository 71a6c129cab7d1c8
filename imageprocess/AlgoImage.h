// The plain value types shared by the correction flow, its steps and tables
// and the filter library: the image record AlgoImage, the step set
// ProcessFlowMode and the table keys CaptureInfo, with their small helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace km {

class wxImage;

// Interleaved samples of width x height pixels with 1 (grey) or 3 (red,
// green, blue) channels of 8 or 16 bits; 16-bit samples are little-endian
// words, as in wxImage. The record owns its buffer of exactly
// width x height x channels x bits / 8 bytes. A layout whose byte size is
// negative or past INT32_MAX gives an empty record (all four numbers 0, no
// buffer).
class AlgoImage {
 public:
  AlgoImage() = default;
  // The layout with a new buffer of its byte size, not cleared.
  AlgoImage(int32_t width, int32_t height, int32_t channels, int32_t bits);
  AlgoImage(const AlgoImage& other);
  AlgoImage& operator=(const AlgoImage& other);
  AlgoImage(AlgoImage&& other) noexcept;
  AlgoImage& operator=(AlgoImage&& other) noexcept;
  ~AlgoImage() = default;

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  int32_t Channels() const { return m_channels; }
  int32_t Bits() const { return m_bits; }
  // width x height x channels x bits / 8.
  int64_t ByteSize() const { return LayoutBytes(m_width, m_height, m_channels, m_bits); }
  // width x height x channels.
  int64_t SampleCount() const { return int64_t(m_width) * m_height * m_channels; }
  bool IsEmpty() const { return !m_samples; }

  uint8_t* Data() { return m_samples.get(); }
  const uint8_t* Data() const { return m_samples.get(); }
  // The buffer as 16-bit words (meaningful for 16-bit records).
  uint16_t* Words() { return reinterpret_cast<uint16_t*>(m_samples.get()); }
  const uint16_t* Words() const { return reinterpret_cast<const uint16_t*>(m_samples.get()); }

  // Takes the image's layout and a copy of its sample bytes; an image without
  // data gives an empty record.
  void LoadFrom(const wxImage& image);
  // The target becomes an image of this layout holding these samples; an
  // empty record leaves it without data. False when the target cannot be
  // created.
  bool StoreTo(wxImage& image) const;
  // The target takes this layout and a byte copy of the samples, keeping its
  // own buffer when the layouts are the same.
  void CopyTo(AlgoImage& target) const;
  bool SameLayout(const AlgoImage& other) const;
  // Takes the other record's layout with a new, uncleared buffer; nothing
  // when the layouts already agree. No samples are copied.
  void ReshapeLike(const AlgoImage& other);
  void Reshape(int32_t width, int32_t height, int32_t channels, int32_t bits);
  // Back to an empty record.
  void Release();

  // The byte size of a layout, or -1 when it is not one.
  static int64_t LayoutBytes(int32_t width, int32_t height, int32_t channels, int32_t bits);

 private:
  // Sets the layout and a new buffer; an invalid layout empties the record.
  void Allocate(int32_t width, int32_t height, int32_t channels, int32_t bits);

  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_channels = 0;
  int32_t m_bits = 0;
  std::unique_ptr<uint8_t[]> m_samples;
};

// The correction steps to run, always in this order.
enum : int32_t {
  FLOW_DARK_SUBTRACTION = 0x01,
  FLOW_SHADING = 0x02,
  FLOW_BASE_CLAMP = 0x04,
  FLOW_NOISE_REDUCTION = 0x08,
  FLOW_BINNING = 0x10,
};

// The bit set with which a caller chooses the correction steps. Any bit
// outside the five steps is no step.
struct ProcessFlowMode {
  int32_t bits = 0;

  ProcessFlowMode() = default;
  explicit ProcessFlowMode(int32_t value) : bits(value) {}
  ProcessFlowMode& Add(int32_t value) {
    bits |= value;
    return *this;
  }
  ProcessFlowMode& Toggle(int32_t value) {
    bits ^= value;
    return *this;
  }
  // Flips the dark subtraction bit below 60, sets it from 60 up.
  ProcessFlowMode& SelectDarkByExposure(int32_t value);
  // Flips the noise reduction bit below 20, sets it from 20 up.
  ProcessFlowMode& SelectNoiseByExposure(int32_t value);
};

// The four keys handed with an image that name its correction tables.
struct CaptureInfo {
  int32_t level = 0;        // exposure level
  int32_t binning = 0;      // 0 none, 1 two by two, 2 four by four, 3 six by six
  int32_t shadingKeyC = 0;  // third number of the gain table's name
  int32_t shadingKeyD = 0;  // first number of the gain table's name
};

// A rectangle of whole pixels: columns x to x + width - 1, rows y to
// y + height - 1.
struct SampleRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// A rectangle in floating-point pixel coordinates.
struct SampleRectF {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The three planes of a 3-channel record (nothing for other channel
// counts). The list is refilled to three one-channel planes of the record's
// width, height and bits.
void SplitPlanes(const AlgoImage& image, std::vector<AlgoImage>& planes);
// Interleaves three one-channel planes of one layout into the record;
// nothing unless the list holds exactly such three planes.
void MergePlanes(const std::vector<AlgoImage>& planes, AlgoImage& image);

// Largest sample of a one-channel 8- or 16-bit record over rows y up to but
// excluding y + height and columns x up to but excluding x + width, each
// bound truncated toward zero and clipped to the record; 0 for an empty or
// non-finite rectangle and for other records.
int32_t AlgoImageRectMax(const AlgoImage& image, const SampleRectF& rect);

// Raises the value to low, then lowers it to high, in place.
inline int32_t ClampInt(int32_t& value, int32_t low, int32_t high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}

}  // namespace km
