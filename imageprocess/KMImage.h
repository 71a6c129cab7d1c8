// The image-processing library's raw image: a pixel buffer with its
// geometry and in-place operations (crop, packed luma/chroma to and from
// RGB, reduction to 8 bits, grey, threshold, region statistics and an
// edge-based sharpness score). Independent of wxImage and AlgoImage.
//
// Packed luma/chroma (channels 2, 8 bits): each row holds 2 x width bytes;
// byte 2j is a chroma sample of pixel j (Cb for even j, Cr for odd j),
// offset by 128, and byte 2j + 1 its luma: a pair reads Cb, Y0, Cr, Y1.
// Grey is (299 R + 587 G + 144 B) / 1000 throughout.
#pragma once

#include <cstdint>
#include <memory>

namespace km {

class KMImage {
 public:
  KMImage();
  // The other's geometry and pixels, value1, flag and value2; the texts
  // stay empty.
  KMImage(const KMImage& other);
  KMImage& operator=(const KMImage&) = delete;
  virtual ~KMImage();

  // Nothing when all four equal the current ones; otherwise a new buffer of
  // (width x height x bits / 8) x channels bytes (contents undefined).
  // False, and the image empty, for a negative size, bits other than 8 or
  // 16, channels outside 1..3, or a buffer past INT32_MAX bytes.
  bool Create(int32_t width, int32_t height, int32_t bits, int32_t channels);
  // The target takes this geometry and a copy of the pixels.
  void CopyTo(KMImage& target) const;
  // Keeps the inclusive rectangle. False, and the image unchanged, unless
  // 0 <= left <= right < width and 0 <= top <= bottom < height.
  bool Crop(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Crop of the fractions of width and height, each truncated toward zero;
  // false for fractions that give no rectangle inside the image.
  bool CropRelative(float fl, float ft, float fr, float fb);
  // Becomes an 8-bit RGB image converted from width x height pixels of
  // packed luma/chroma (2 x width x height bytes, nothing beyond them is
  // read). False for a size that cannot be created or no source.
  bool FromUYVY(int32_t width, int32_t height, const uint8_t* source);
  // An 8-bit image to packed luma/chroma in place (others unchanged).
  void ToUYVY();
  // 16-bit to 8-bit: each sample becomes its high byte (every channel);
  // nothing when already 8-bit.
  void To8Bit();
  // Grey value of one pixel; -1 outside the image or for a layout without
  // one.
  int32_t GrayAt(int32_t x, int32_t y) const;
  // Grey conversion in place into a compact one-channel image.
  void ToGray();
  // Two-level image in place: samples strictly above t become full scale.
  void Threshold(int32_t t);
  // Mean and standard deviation of an 8-bit rectangle (clipped to the
  // image); the deviation is the result, the mean goes to meanOut when
  // given. 0 (and mean 0) for no pixels or other depths.
  int32_t MeanStdDev(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* meanOut = nullptr) const;
  // Edge-based sharpness score of an 8-bit rectangle (clipped so that one
  // pixel of image stays on every side); 0 for other depths.
  double Sharpness(int32_t x, int32_t y, int32_t w, int32_t h) const;

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  int32_t Bits() const { return m_bits; }
  int32_t Channels() const { return m_channels; }
  uint8_t* Data() { return m_data.get(); }
  const uint8_t* Data() const { return m_data.get(); }
  int64_t ByteSize() const { return ByteSize(m_width, m_height, m_bits, m_channels); }

  char text1[128];
  char text2[128];
  int32_t value1 = 0;
  uint8_t flag = 0;
  int32_t value2 = 0;

 private:
  static int64_t ByteSize(int32_t width, int32_t height, int32_t bits, int32_t channels) {
    return int64_t(width) * height * (bits / 8) * channels;
  }
  void Clear();

  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_bits = 0;
  int32_t m_channels = 0;
  std::unique_ptr<uint8_t[]> m_data;
};

}  // namespace km
