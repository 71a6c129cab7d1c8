// The plain value types shared by the correction flow, its steps and tables
// and the filter library: the image record AlgoImage, the step set
// ProcessFlowMode and the table keys CaptureInfo, with their small helpers.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "image/image.h"

namespace km {

// Interleaved samples of width x height pixels with 1 (grey) or 3 (red,
// green, blue) channels of 8 or 16 bits; 16-bit samples are little-endian
// words, as in wxImage. The record owns its buffer of exactly
// width x height x channels x bits / 8 bytes, held in a wxImage of its own
// layout so that it can be handed to an image without a copy (MoveTo). A
// layout whose byte size is negative, past INT32_MAX or not a whole number
// of bytes per sample gives an empty record (all four numbers 0, no
// buffer).
//
// A record can also read the samples of a wxImage that it shares (ShareFrom)
// instead of owning a copy: the first write through Data() or Words() then
// copies them, and Rewrite writes the result of a pass into a buffer of its
// own, so that a run which changes every sample copies none.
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
  bool IsEmpty() const { return !m_own.IsOk() && !m_shared.IsOk(); }
  // True while the record reads the samples of a shared image.
  bool IsShared() const { return m_shared.IsOk(); }

  // Writable samples: a shared record takes a copy of its own first.
  uint8_t* Data();
  const uint8_t* Data() const { return m_shared.IsOk() ? m_shared.GetData() : m_own.GetData(); }
  // The buffer as 16-bit words (meaningful for 16-bit records).
  uint16_t* Words() { return reinterpret_cast<uint16_t*>(Data()); }
  const uint16_t* Words() const { return reinterpret_cast<const uint16_t*>(Data()); }

  // One pass that writes every sample: pass(in, out) reads the samples at in
  // and writes the results at out. For a record of its own both are its
  // buffer; a shared record reads the shared samples and keeps the results
  // in a new buffer of its own (no copy first). A pass may return false
  // for a failure: a shared record then stays as it was (one of its own
  // keeps what the pass wrote). False for a failed pass or an empty record.
  template <typename Pass>
  bool Rewrite(Pass pass) {
    if (IsEmpty()) return false;
    if (!m_shared.IsOk()) return Succeeded(pass, m_own.GetData(), m_own.GetData());
    const wxImage shared = m_shared;
    if (!NewOwnBuffer()) return false;
    if (!Succeeded(pass, shared.GetData(), m_own.GetData())) {
      m_spare = m_own;
      m_own.Destroy();
      return false;
    }
    m_shared.Destroy();
    return true;
  }

  // Takes the image's layout and a copy of its sample bytes; an image without
  // data gives an empty record.
  void LoadFrom(const wxImage& image);
  // Takes the image's layout and shares its samples (a reference to the
  // image's data is kept): nothing is copied until the record is written.
  // Whoever writes the image's samples directly meanwhile changes them here
  // too. An image without data gives an empty record.
  void ShareFrom(const wxImage& image);
  // The target becomes an image of this layout holding these samples; an
  // empty record leaves it without data. False when the target cannot be
  // created.
  bool StoreTo(wxImage& image) const;
  // The same, handing the record's own buffer to the image without a copy;
  // the record is empty afterwards.
  bool MoveTo(wxImage& image);
  // Takes the image's buffer for the record's next buffer of its own (the
  // image is left without data), so that a result written over and over
  // into the same image reuses its memory. A buffer the image shares with
  // others is not reused.
  void ReuseBufferOf(wxImage& image);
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
  // A new own buffer of the current layout (contents undefined); false, and
  // the record empty, when it cannot be made.
  bool NewOwnBuffer();
  template <typename Pass>
  static bool Succeeded(Pass& pass, const uint8_t* in, uint8_t* out) {
    if constexpr (std::is_same_v<decltype(pass(in, out)), void>) {
      pass(in, out);
      return true;
    } else {
      return pass(in, out);
    }
  }

  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_channels = 0;
  int32_t m_bits = 0;
  // The record's own samples, or the shared image's; a buffer kept for the
  // next own one.
  wxImage m_own;
  wxImage m_shared;
  wxImage m_spare;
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
