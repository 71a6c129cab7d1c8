/*
 * Keeps an uncompressed image in one owned buffer and converts, cuts and measures it. Width,
 * height, bits and channels alone decide how the bytes are read, and Create sets them together
 * with the buffer. Operations that shrink the image gather their result at the front of the same
 * buffer and then lower the geometry, so the allocation can be larger than ByteSize() reports. The
 * measuring methods answer for 8-bit images only, so a 16-bit image has to go through To8Bit
 * first.
 */
#include "imageprocess/KMImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace km {

namespace {

inline int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The weights add up to 1030, so equal inputs come out 3% higher: 255 for all three gives 262,
// which is why the callers cap the result. Full 16-bit samples fit too, as 65535 x 1030 stays
// below the int32_t limit.
inline int32_t Grey(int32_t r, int32_t g, int32_t b) {
  return (299 * r + 587 * g + 144 * b) / 1000;
}

}  // namespace

KMImage::KMImage() {
  text1[0] = 0;
  text2[0] = 0;
}

KMImage::KMImage(const KMImage& other) : KMImage() {
  // Delegation has already set the empty state, so for an empty source Create finds equal geometry
  // and returns true without a buffer; the null test below then skips the copy.
  Create(other.m_width, other.m_height, other.m_bits, other.m_channels);
  if (m_data && other.m_data) memcpy(m_data.get(), other.m_data.get(), size_t(ByteSize()));
  value1 = other.value1;
  flag = other.flag;
  value2 = other.value2;
}

KMImage::~KMImage() = default;

void KMImage::Clear() {
  m_data.reset();
  m_width = m_height = m_bits = m_channels = 0;
}

bool KMImage::Create(int32_t width, int32_t height, int32_t bits, int32_t channels) {
  // Equal geometry keeps the present buffer with its old pixels, so a caller has to overwrite them
  // all, as FromUYVY does.
  if (width == m_width && height == m_height && bits == m_bits && channels == m_channels)
    return true;
  // The old buffer goes before the new one is allocated, so the two do not coexist. The fields are
  // set only after the allocation, so an exception from it leaves a consistent empty image.
  Clear();
  if (width < 0 || height < 0 || (bits != 8 && bits != 16) || channels < 1 || channels > 3)
    return false;
  const int64_t bytes = ByteSize(width, height, bits, channels);
  if (bytes > INT32_MAX) return false;
  // A zero width or height still gets one byte, so a created image of no pixels has a non-null
  // m_data, unlike an empty one.
  m_data.reset(new uint8_t[size_t(std::max<int64_t>(bytes, 1))]);
  m_width = width;
  m_height = height;
  m_bits = bits;
  m_channels = channels;
  return true;
}

void KMImage::CopyTo(KMImage& target) const {
  // Without this test the Clear below would destroy the pixels about to be copied.
  if (&target == this) return;
  target.Clear();
  if (!target.Create(m_width, m_height, m_bits, m_channels)) return;
  if (m_data) memcpy(target.m_data.get(), m_data.get(), size_t(ByteSize()));
}

bool KMImage::Crop(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!m_data || left < 0 || top < 0 || left > right || top > bottom || right >= m_width ||
      bottom >= m_height)
    return false;
  const int64_t pixel = (m_bits / 8) * m_channels;
  // Both edges are inclusive, hence the + 1: columns 2 to 5 give a width of 4. In an image 10
  // pixels wide, row r then moves from pixel (top + r) x 10 + 2 to pixel r x 4, so it never lands
  // on a row still to be moved.
  const int32_t newWidth = right - left + 1;
  const int32_t newHeight = bottom - top + 1;
  for (int32_t r = 0; r < newHeight; ++r) {
    // Rows move toward the front in increasing order: memmove keeps an
    // overlapping row intact.
    memmove(m_data.get() + int64_t(r) * newWidth * pixel,
            m_data.get() + (int64_t(top + r) * m_width + left) * pixel, size_t(newWidth * pixel));
  }
  m_width = newWidth;
  m_height = newHeight;
  return true;
}

bool KMImage::CropRelative(float fl, float ft, float fr, float fb) {
  const float edges[4] = {float(m_width) * fl, float(m_height) * ft, float(m_width) * fr,
                          float(m_height) * fb};
  int32_t cut[4];
  for (int i = 0; i < 4; ++i) {
    // Fractions that are no number or reach far outside are no rectangle.
    if (!(edges[i] > -1.0f) || !(edges[i] < 2147483520.0f)) return false;
    // Values between -1 and 0 become 0. At a width of 100, fractions 0.25 and 0.75 keep columns 25
    // to 75, which is 51 columns; a right fraction of 1 gives column 100, which Crop refuses.
    cut[i] = int32_t(edges[i]);
  }
  return Crop(cut[0], cut[1], cut[2], cut[3]);
}

bool KMImage::FromUYVY(int32_t width, int32_t height, const uint8_t* source) {
  // The source must not lie in this image's own buffer: Create may release it, and if it is kept,
  // writing three bytes per pixel would overtake the two-byte input still to be read.
  if (!source || !Create(width, height, 8, 3)) return false;
  const int64_t rowBytes = int64_t(width) * 2;
  // The end of the whole input, not of a row: rows lie back to back, so only the very last pixel
  // has no chroma byte after it.
  const int64_t total = rowBytes * height;
  const float kR = 1.402f, kGb = 0.344f, kGr = 0.714f, kB = 1.772f;
  uint8_t* out = m_data.get();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = source + y * rowBytes;
    for (int32_t j = 0; j < width; ++j) {
      const int64_t at = y * rowBytes + 2 * int64_t(j);
      // A pixel carries one chroma sample of its own and borrows the other from the pixel after
      // it.
      int32_t cb, cr;
      if (j % 2 == 0) {
        cb = row[2 * j];
        // An even pixel that ends the input has no Cr after it: its own
        // pair has none either, so it is taken as neutral.
        cr = at + 2 < total ? row[2 * j + 2] : 128;
      } else {
        cr = row[2 * j];
        // The Cb of the next pair; the last pixel of the input takes the
        // Cb of its own pair.
        cb = at + 2 < total ? row[2 * j + 2] : row[2 * j - 2];
      }
      const int32_t luma = row[2 * j + 1];
      const float cbf = float(cb - 128), crf = float(cr - 128);
      uint8_t* px = out + (int64_t(y) * width + j) * 3;
      // Fractions are cut off before clamping: luma 100 with Cb 128 and Cr 228 gives 100 + 140.2 =
      // 240 for red, 100 - 71.4 = 28 for green and 100 for blue.
      px[0] = uint8_t(Clamp255(int32_t(float(luma) + kR * crf)));
      px[1] = uint8_t(Clamp255(int32_t(float(luma) - kGb * cbf - kGr * crf)));
      px[2] = uint8_t(Clamp255(int32_t(float(luma) + kB * cbf)));
    }
  }
  return true;
}

void KMImage::ToUYVY() {
  if (m_bits != 8 || !m_data) return;
  const int64_t pixels = int64_t(m_width) * m_height;
  // Output for a one-channel image is twice as long as its input and would overwrite unread
  // samples, so it is built apart and copied back.
  std::vector<uint8_t> packed(size_t(pixels * 2));
  const uint8_t* in = m_data.get();
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t j = 0; j < m_width; ++j) {
      const int64_t p = int64_t(y) * m_width + j;
      int32_t luma, chroma;
      if (m_channels == 3) {
        const int32_t r = in[3 * p], g = in[3 * p + 1], b = in[3 * p + 2];
        luma = Clamp255(Grey(r, g, b));
        // The chroma comes from this pixel's colour alone, without averaging the pair. Pure blue
        // in an even column gives 128 + 127 = 255, and equal R, G and B give the neutral 128 in
        // either column.
        chroma = j % 2 == 0 ? Clamp255(128 - (169 * r + 331 * g - 499 * b) / 1000)
                            : Clamp255(128 - (-499 * r + 418 * g + 81 * b) / 1000);
      } else {
        // The same factor that Grey applies to three equal samples, so a grey of 200 becomes 206
        // here just as it does from RGB.
        luma = std::min(1030 * int32_t(in[p]) / 1000, 255);
        chroma = 128;
      }
      packed[size_t(2 * p)] = uint8_t(chroma);
      packed[size_t(2 * p + 1)] = uint8_t(luma);
    }
  }
  // A three-channel buffer already has room for two bytes per pixel and is kept.
  if (m_channels != 3) m_data.reset(new uint8_t[std::max<size_t>(packed.size(), 1)]);
  if (!packed.empty()) memcpy(m_data.get(), packed.data(), packed.size());
  m_channels = 2;
}

void KMImage::To8Bit() {
  if (m_bits != 16 || !m_data) return;
  const int64_t samples = int64_t(m_width) * m_height * m_channels;
  const uint16_t* in = reinterpret_cast<const uint16_t*>(m_data.get());
  uint8_t* out = m_data.get();
  // Front to back: sample i is read (bytes 2i, 2i + 1) before byte i is
  // written, and byte i never lies past them.
  for (int64_t i = 0; i < samples; ++i) {
    const uint16_t v = in[i];
    // The low byte is dropped without rounding: 0x12FF becomes 0x12.
    out[i] = uint8_t(v >> 8);
  }
  m_bits = 8;
}

int32_t KMImage::GrayAt(int32_t x, int32_t y) const {
  if (!m_data || m_bits != 8 || x < 0 || y < 0 || x >= m_width || y >= m_height) return -1;
  const int64_t p = int64_t(y) * m_width + x;
  const uint8_t* d = m_data.get();
  switch (m_channels) {
    case 1:
      return d[p];
    case 2:
      return d[2 * p + 1];
    case 3:
      return Clamp255(Grey(d[3 * p], d[3 * p + 1], d[3 * p + 2]));
    default:
      return -1;
  }
}

void KMImage::ToGray() {
  if (!m_data || m_channels == 1) return;
  const int64_t pixels = int64_t(m_width) * m_height;
  // Position k never passes the samples still to be read, from 2k + 1 or 3k on, so gathering front
  // to back needs no second buffer.
  if (m_bits == 8 && m_channels == 2) {
    uint8_t* d = m_data.get();
    for (int64_t k = 0; k < pixels; ++k) d[k] = d[2 * k + 1];
  } else if (m_bits == 8 && m_channels == 3) {
    uint8_t* d = m_data.get();
    for (int64_t k = 0; k < pixels; ++k)
      d[k] = uint8_t(Clamp255(Grey(d[3 * k], d[3 * k + 1], d[3 * k + 2])));
  } else if (m_bits == 16 && m_channels == 3) {
    uint16_t* d = reinterpret_cast<uint16_t*>(m_data.get());
    // Full white reaches 67501 and has to be capped before the narrowing cast.
    for (int64_t k = 0; k < pixels; ++k)
      d[k] = uint16_t(std::min(Grey(d[3 * k], d[3 * k + 1], d[3 * k + 2]), 65535));
  } else {
    return;  // a 16-bit packed image has no grey
  }
  // The grey values were gathered to the front: a compact one-channel image.
  m_channels = 1;
}

void KMImage::Threshold(int32_t t) {
  if (!m_data) return;
  const int64_t pixels = int64_t(m_width) * m_height;
  if (m_bits == 8 && m_channels == 1) {
    uint8_t* d = m_data.get();
    for (int64_t k = 0; k < pixels; ++k) d[k] = d[k] > t ? 255 : 0;
  } else if (m_bits == 8 && m_channels == 3) {
    uint8_t* d = m_data.get();
    for (int64_t k = 0; k < pixels; ++k) {
      // The plain integer mean decides, not Grey: 100, 101 and 102 average 101, so t = 100 makes
      // the pixel white and t = 101 black.
      const uint8_t v = (d[3 * k] + d[3 * k + 1] + d[3 * k + 2]) / 3 > t ? 255 : 0;
      d[3 * k] = d[3 * k + 1] = d[3 * k + 2] = v;
    }
  } else if (m_bits == 16 && (m_channels == 1 || m_channels == 3)) {
    uint16_t* d = reinterpret_cast<uint16_t*>(m_data.get());
    for (int64_t k = 0; k < pixels * m_channels; ++k) d[k] = d[k] > t ? 65535 : 0;
  }
}

int32_t KMImage::MeanStdDev(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* meanOut) const {
  if (meanOut) *meanOut = 0;
  if (!m_data || m_bits != 8) return 0;
  const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  // The sum is 64-bit so that x + w cannot overflow, and it uses the unclipped x: x = -5 with w =
  // 10 covers columns 0 to 4.
  const int64_t x1 = std::min<int64_t>(int64_t(x) + w, m_width);
  const int64_t y1 = std::min<int64_t>(int64_t(y) + h, m_height);
  if (x1 <= x0 || y1 <= y0) return 0;
  const int64_t n = (x1 - x0) * (y1 - y0);
  // The indexing takes one byte per pixel, the layout ToGray leaves in an 8-bit image.
  const uint8_t* d = m_data.get();
  int64_t sum = 0;
  for (int64_t r = y0; r < y1; ++r)
    for (int64_t c = x0; c < x1; ++c) sum += d[r * m_width + c];
  const int64_t mean = sum / n;
  if (meanOut) *meanOut = int32_t(mean);
  // A single pixel has a mean but would make the divisor n - 1 zero.
  if (n < 2) return 0;
  int64_t squares = 0;
  for (int64_t r = y0; r < y1; ++r)
    for (int64_t c = x0; c < x1; ++c) {
      const int64_t e = d[r * m_width + c] - mean;
      squares += e * e;
    }
  // Every stage truncates: samples 10 and 13 give mean 11, squares 1 + 4 = 5, and a deviation of
  // 2.
  return int32_t(std::sqrt(double(squares / (n - 1))));
}

// A first pass sorts qualifying pixels into bins by gradient, the bins are walked from the
// strongest down, and a second pass settles the last bin opened by local contrast. Like MeanStdDev
// it addresses one byte per pixel.
double KMImage::Sharpness(int32_t x, int32_t y, int32_t w, int32_t h) const {
  if (!m_data || m_bits != 8) return 0;
  // Neighbours are read around every pixel: one pixel of image stays on
  // every side.
  const int64_t x0 = std::max(x, 1), y0 = std::max(y, 1);
  const int64_t x1 = std::min<int64_t>(int64_t(x) + w, m_width - 1);
  const int64_t y1 = std::min<int64_t>(int64_t(y) + h, m_height - 1);
  if (x1 <= x0 || y1 <= y0) return 0;
  const int64_t stride = m_width;
  const uint8_t* d = m_data.get();
  // 2% of the clipped area: 100 x 100 pixels give 200, while fewer than 50 pixels give 0 and so a
  // score of 0.
  const int64_t limit = (x1 - x0) * (y1 - y0) * 2 / 100;

  struct Gradient {
    bool qualifies;
    int32_t g;
    int32_t m;
  };
  const auto measure = [&](int64_t r, int64_t c) {
    const uint8_t* p = d + r * stride + c;
    const int32_t centre = p[0];
    if (centre < 5 || centre > 253) return Gradient{false, 0, 0};
    const int32_t nw = p[-stride - 1], n = p[-stride], ne = p[-stride + 1];
    const int32_t west = p[-1], east = p[1];
    const int32_t sw = p[stride - 1], s = p[stride], se = p[stride + 1];
    const int32_t gv = (sw + s + se) - (nw + n + ne);
    const int32_t gh = (ne + east + se) - (nw + west + sw);
    // The corners ne and sw cancel out, leaving s + east + 2 se - n - west - 2 nw, which is at
    // most 4 x 255 = 1020.
    const int32_t g = gv + gh;
    const int32_t m = std::max(std::max(std::abs(centre - s), std::abs(centre - n)),
                               std::max(std::abs(centre - east), std::abs(centre - west)));
    // Only brightness rising toward the lower right gives a positive g. A centre of 57 also needs
    // a direct neighbour that differs by at least 5.
    return Gradient{m >= centre / 10 && g > 0, g, m};
  };

  std::vector<int64_t> binCount(2040, 0), binSum(2040, 0);
  int64_t k = 0;
  for (int64_t r = y0; r < y1; ++r)
    for (int64_t c = x0; c < x1; ++c) {
      const Gradient q = measure(r, c);
      if (!q.qualifies) continue;
      if (k < limit) ++k;
      // A qualifying g is 1 to 1020, so bin 0 holds the strongest gradient and cut = 1020 - b
      // turns a bin back into its g.
      const int32_t b = std::abs(q.g - 1020);
      ++binCount[size_t(b)];
      binSum[size_t(b)] += q.m;
    }

  int64_t total = 0, taken = 0, before = 0;
  int32_t cut = INT32_MIN;  // no bin taken
  for (int32_t b = 0; b < 2040; ++b) {
    if (taken > k) break;
    if (binCount[size_t(b)] == 0) continue;
    // With k = 200 and bins of 120 and 150 pixels, the first is summed whole; the second passes k,
    // so before stays 120 and 80 pixels remain to be chosen from it.
    if (taken + binCount[size_t(b)] < k) total += binSum[size_t(b)];
    before = taken;
    taken += binCount[size_t(b)];
    cut = 1020 - b;
  }

  std::vector<int64_t> levels(256, 0);
  if (cut != INT32_MIN)
    for (int64_t r = y0; r < y1; ++r)
      for (int64_t c = x0; c < x1; ++c) {
        const Gradient q = measure(r, c);
        if (q.qualifies && q.g == cut) ++levels[size_t(q.m)];
      }
  int64_t remaining = k - before;
  int64_t extra = 0;
  // Highest contrast goes first: with 80 remaining, 50 pixels at 90 add 4500, and 30 of the 60
  // pixels at 40 add 1200.
  for (int32_t v = 255; v >= 0 && remaining != 0; --v) {
    const int64_t n = levels[size_t(v)];
    if (n == 0) continue;
    if (remaining > n) {
      extra += v == 0 ? n : n * v;
      remaining -= n;
    } else if (remaining < n) {
      extra += v == 0 ? n : remaining * v;
      break;
    } else {
      extra += v == 0 ? n : n * v;
      remaining = 0;
    }
  }
  if (extra != 0 && k - before > 0) total += extra;
  // The division is in integers, so the score has no fraction: a total of 15300 with k = 200 gives
  // 7650. The lower bound of 1 covers a k of 0.
  return double(total * 100 / std::max<int64_t>(k, 1));
}

}  // namespace km
