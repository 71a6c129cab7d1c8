/*
 * Computes means, deviations, threshold counts, value mappings, gray conversion and resizing on
 * raw image buffers, plus small row-major matrix operations. The statistics share ForEachSample,
 * which reads words above 8 bits and bytes at exactly 8. Functions that take a rectangle refuse an
 * inverted one first and clip the rest to the image. PolyFit chains MatrixInverse and
 * MatrixMultiply. Results go into storage the caller supplies, and nothing is kept between calls.
 */
#include "alg/AlgStats.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace km {
namespace {

// The rectangle limited to the image (empty when it lies outside).
AlgRect ClipToImage(AlgRect r, const LdcImage& image) {
  // The near edges are raised first and the far edges lowered next, so the last two tests can
  // collapse what is left. With width 100, left 120 and right 150 become 120 and 120: width 0,
  // although left still lies outside.
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > image.width) r.right = image.width;
  if (r.bottom > image.height) r.bottom = image.height;
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Must see the caller's rectangle before ClipToImage, which would turn an inverted one into an
// empty one. Zero width or height is not inverted.
bool Inverted(const AlgRect& r) { return r.bottom < r.top || r.right < r.left; }

// Calls f(value) for every sample of channel `channel` of the rectangle.
template <typename F>
void ForEachSample(const LdcImage& image, const AlgRect& r, int stride, int channel, F f) {
  // Rows are taken as packed without padding. The 64-bit product keeps row offsets of large images
  // from overflowing. Below 8 bits f is not called at all.
  const int64_t rowSamples = int64_t(image.width) * stride;
  if (image.bits > 8) {
    const LdcWord* words = LdcWords(image.data);
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const LdcWord* row = words + y * rowSamples + channel;
      for (int32_t x = r.left; x < r.right; ++x) f(row[int64_t(x) * stride]);
    }
  } else if (image.bits == 8) {
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const unsigned char* row = image.data + y * rowSamples + channel;
      for (int32_t x = r.left; x < r.right; ++x) f(row[int64_t(x) * stride]);
    }
  }
}

// sqrt(squares / (count - 1)), 0 below two samples.
float Spread(float squares, int64_t count) {
  return count < 2 ? 0.0f : std::sqrt(squares / float(count - 1));
}

// Works on a rectangle that is already clipped. Both arrays need three entries for format 2 and
// one otherwise; they are zeroed before the format and size tests, so an unsupported or empty
// input reports zeros with AlgOk.
int ChannelStats(const AlgRect& r, const LdcImage& image, float* means, float* deviations,
                 float offset) {
  const int channels = image.format == 2 ? 3 : 1;
  const int stride = LdcSamplesPerPixel(image.format);
  for (int c = 0; c < channels; ++c) means[c] = deviations[c] = 0;
  if (image.format < 0 || image.format > 2 || image.bits < 8) return AlgOk;
  const int64_t n = int64_t(r.Width()) * r.Height();
  if (n <= 0) return AlgOk;
  for (int c = 0; c < channels; ++c) {
    // Format 1 holds two samples per pixel, and the second one is measured, the same one ToGray8
    // extracts.
    const int sample = image.format == 1 ? 1 : c;
    float sum = 0;
    ForEachSample(image, r, stride, sample, [&](unsigned v) { sum += float(v); });
    // The added half makes a later truncation to int round to nearest: an average of 10.6 becomes
    // 11.1, then 11.
    const float mean = sum / float(n) + 0.5f;
    float squares = 0;
    ForEachSample(image, r, stride, sample, [&](unsigned v) {
      // Each difference loses its fraction before squaring: 10 against a mean of 12.5 gives -2.5,
      // then -2, and adds 4.
      const float d = float(int(float(v) - mean));
      squares += d * d;
    });
    means[c] = mean + offset;
    deviations[c] = n < 2 ? 0.0f : Spread(squares, n) + offset;
  }
  return AlgOk;
}

// Counts are added to what the array holds, so the caller clears it first. Indices are image
// coordinates, not offsets into the rectangle: a rectangle with left 50 starts at counts[50], and
// the array must reach its clipped far edge.
template <bool Columns>
int Projection(AlgRect rect, const LdcImage& image, int32_t level, int above, int32_t* counts) {
  if (image.format != 0) return AlgBadFormat;
  if (!counts || !image.data || Inverted(rect)) return AlgNoData;
  const AlgRect r = ClipToImage(rect, image);
  auto run = [&](auto* samples) {
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const auto* row = samples + int64_t(y) * image.width;
      int32_t* count = Columns ? counts : counts + y;
      for (int32_t x = r.left; x < r.right; ++x) {
        const int32_t v = row[x];
        // Both comparisons are strict, so a sample equal to level is counted in neither direction.
        // For samples 99, 100 and 101 with level 100, either choice of above counts one.
        const bool hit = above ? v > level : v < level;
        if (Columns)
          count[x] += hit;
        else
          *count += hit;
      }
    }
  };
  if (image.bits > 8)
    run(LdcWords(image.data));
  else if (image.bits == 8)
    run(static_cast<const unsigned char*>(image.data));
  return AlgOk;
}

// v limited to 0 ... top in floating point, then truncated.
int32_t LimitToInt(float v, int32_t top) {
  // Written as a negation so that NaN also ends as 0. Both limits are applied before the cast,
  // because converting a float outside the int range is undefined. With top 255, 254.9 gives 254
  // and 300 gives 255.
  if (!(v > 0)) return 0;
  if (v >= float(top)) return top;
  return int32_t(v);
}

}  // namespace

int ImageMeanStd(const LdcImage& image, float* mean, float* deviation) {
  if (!image.data || !mean || !deviation || image.width <= 0 || image.height <= 0)
    return AlgNoData;
  *mean = *deviation = 0;
  if (image.bits < 8) return AlgOk;
  const int64_t n = int64_t(image.width) * image.height;
  const AlgRect all{0, 0, image.width, image.height};
  float m;
  if (image.bits > 8) {
    // Whole multiples of n counted apart keep the sum within 32 bits.
    uint32_t remainder = 0;
    float whole = 0;
    const uint32_t count = uint32_t(n);
    // After each sample, remainder + whole * count equals the sum so far. At most one count is
    // taken off per sample; an excess stays in remainder and still enters the final division.
    // Samples 5, 5, 6, 6 end with remainder 6 and whole 4, so m is 1.5 + 0.5 + 4 = 6.
    ForEachSample(image, all, 1, 0, [&](unsigned v) {
      remainder += v;
      if (remainder >= count) {
        remainder -= count;
        whole += 1;
      }
    });
    m = float(remainder) / float(n) + 0.5f + whole;
  } else {
    float sum = 0;
    ForEachSample(image, all, 1, 0, [&](unsigned v) { sum += float(v); });
    m = sum / float(n) + 0.5f;
  }
  float squares = 0;
  ForEachSample(image, all, 1, 0, [&](unsigned v) {
    // The fraction is kept here, unlike in ChannelStats.
    const float d = float(v) - m;
    squares += d * d;
  });
  *mean = m;
  *deviation = n < 2 ? 0.0f : Spread(squares, n) + 0.5f;
  return AlgOk;
}

int RoiMeanStd(AlgRect rect, const LdcImage& image, float* mean, float* deviation) {
  if (!image.data || !mean || !deviation || Inverted(rect)) return AlgNoData;
  printf("crectROI.Height()=%d crectROI.Width()=%d \n", rect.Height(), rect.Width());
  *mean = *deviation = 0;
  // The sample count must come from the clipped rectangle, since only those samples are summed. A
  // rectangle wholly outside the image yields zeros with AlgOk.
  const AlgRect r = ClipToImage(rect, image);
  const int64_t m = int64_t(r.Width()) * r.Height();
  if (m <= 0 || image.bits < 8) return AlgOk;
  // The image is read with the layout of format 0, whatever its own format field says.
  const int stride = LdcSamplesPerPixel(0);
  float sum = 0;
  ForEachSample(image, r, stride, 0, [&](unsigned v) { sum += float(v); });
  const bool wide = image.bits > 8;
  const float mu = sum / float(m) + (wide ? 0.0f : 0.5f);
  float squares = 0;
  ForEachSample(image, r, stride, 0, [&](unsigned v) {
    const float d = float(v) - mu;
    squares += d * d;
  });
  *mean = mu;
  *deviation = m < 2 ? 0.0f : Spread(squares, m) + (wide ? 0.5f : 0.0f);
  return AlgOk;
}

// Results follow the order of the samples within a pixel, so format 2 fills three entries of each
// array.
int ImageChannelMeanStd(const LdcImage& image, float* means, float* deviations) {
  if (!image.data || !means || !deviations || image.width <= 0 || image.height <= 0 ||
      image.bits <= 0)
    return AlgNoData;
  return ChannelStats(AlgRect{0, 0, image.width, image.height}, image, means, deviations, 0.0f);
}

int RoiChannelMeanStd(AlgRect rect, const LdcImage& image, float* means, float* deviations) {
  if (!image.data || !means || !deviations || Inverted(rect)) return AlgNoData;
  printf("isum = %d", rect.Height() * rect.Width());
  return ChannelStats(ClipToImage(rect, image), image, means, deviations, 0.5f);
}

int ColumnProjection(AlgRect rect, const LdcImage& image, int32_t level, int above,
                     int32_t* counts) {
  return Projection<true>(rect, image, level, above, counts);
}

int RowProjection(AlgRect rect, const LdcImage& image, int32_t level, int above,
                  int32_t* counts) {
  return Projection<false>(rect, image, level, above, counts);
}

// The search starts from 0, so a null or empty array, or one without positive values, gives 0.
int32_t ArrayMax(const int32_t* values, int count) {
  int32_t best = 0;
  for (int i = 0; values && i < count; ++i)
    if (values[i] > best) best = values[i];
  return best;
}

// The two buffers must not overlap, as entries are written while others are still to be read. In a
// 2 by 3 matrix, row 0 column 2 moves from index 2 to index 2 * 2 + 0 = 4.
int MatrixTranspose(const double* src, double* dst, int rows, int columns) {
  if (!src || !dst) return AlgNoData;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) dst[j * rows + i] = src[i * columns + j];
  return AlgOk;
}

// The product needs its own storage: rows of a and columns of b are read again after the first
// entries are written.
int MatrixMultiply(const double* a, const double* b, double* product, int rowsA, int columnsA,
                   int columnsB) {
  if (!a || !b || !product || rowsA <= 0 || columnsA <= 0 || columnsB <= 0) return AlgNoData;
  for (int i = 0; i < rowsA; ++i)
    for (int j = 0; j < columnsB; ++j) {
      double sum = 0;
      for (int k = 0; k < columnsA; ++k) sum += a[i * columnsA + k] * b[k * columnsB + j];
      product[i * columnsB + j] = sum;
    }
  return AlgOk;
}

// Gauss-Jordan elimination: the row operations that reduce a to the identity are repeated on
// inverse, which starts as the identity. The contents of a are consumed, so callers needing them
// afterwards must pass a copy.
int MatrixInverse(double* a, double* inverse, int n) {
  if (!a || !inverse || n < 2) return AlgNoData;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) inverse[i * n + j] = i == j ? 1.0 : 0.0;
  for (int i = 0; i < n; ++i) {
    // The last lower row whose entry exceeds the diagonal entry.
    const double diagonal = a[i * n + i];
    int pivot = -1;
    for (int j = i + 1; j < n; ++j)
      if (a[j * n + i] > diagonal) pivot = j;
    // Both matrices swap the same rows; otherwise inverse would no longer record the operations
    // done on a.
    if (pivot >= 0)
      for (int k = 0; k < n; ++k) {
        std::swap(a[i * n + k], a[pivot * n + k]);
        std::swap(inverse[i * n + k], inverse[pivot * n + k]);
      }
    // Held in a copy because the loop below overwrites the diagonal entry with 1 while later
    // columns still need the divisor.
    const double d = a[i * n + i];
    // Returning here leaves both matrices partly reduced, so neither may be used after
    // AlgSingular.
    if (d == 0) return AlgSingular;
    for (int k = 0; k < n; ++k) {
      a[i * n + k] /= d;
      inverse[i * n + k] /= d;
    }
    for (int k = 0; k < n; ++k) {
      if (k == i) continue;
      // Also a copy, since the entry itself becomes zero in the last loop. That loop may start at
      // column i because the pivot row is already zero to the left of it.
      const double factor = a[k * n + i];
      for (int c = 0; c < n; ++c) inverse[k * n + c] -= factor * inverse[i * n + c];
      for (int c = i; c < n; ++c) a[k * n + c] -= factor * a[i * n + c];
    }
  }
  return AlgOk;
}

// Least squares by the normal equations, with coefficients in ascending powers, constant term
// first. The points (0, 1) and (1, 3) with degree 1 give m = {2, 1, 1, 1} and v = {4, 3}, hence
// coefficients 1 and 2.
int PolyFit(const double* x, const double* y, double* coefficients, int degree, int count) {
  if (!x || !y || !coefficients || degree < 0 || count <= 0) return AlgNoData;
  const int n = degree + 1;
  std::vector<double> m(size_t(n) * n, 0.0), inverse(size_t(n) * n), v(n, 0.0);
  for (int p = 0; p < count; ++p) {
    double power = 1;
    std::vector<double> powers(size_t(2) * n);
    for (int k = 0; k < 2 * n; ++k, power *= x[p]) powers[k] = power;
    for (int i = 0; i < n; ++i) {
      // Entry (i, j) sums x to the power i + j over all points, which is why powers beyond degree
      // are prepared.
      for (int j = 0; j < n; ++j) m[i * n + j] += powers[i + j];
      v[i] += powers[i] * y[p];
    }
  }
  const int code = MatrixInverse(m.data(), inverse.data(), n);
  // On failure coefficients is left untouched.
  if (code != AlgOk) return code;
  return MatrixMultiply(inverse.data(), v.data(), coefficients, n, n, 1);
}

// Samples below low leave the destination as it was, so its earlier content shows through. dst
// must hold as many samples as src, at the same sample width. With low 100, gain 0.5 and offset
// -50, sample 300 becomes 100, 900 is capped at 255, and 50 writes nothing.
int LinearSampleMap(const LdcImage& src, const LdcImage& dst, float low, float high, float gain,
                    float offset) {
  if (!src.data || !dst.data) return AlgNoData;
  if (!(low < high) || src.width <= 0 || src.height <= 0) return AlgOk;
  const int64_t count = int64_t(src.width) * src.height * LdcSamplesPerPixel(src.format);
  if (src.bits > 8) {
    const LdcWord* in = LdcWords(src.data);
    LdcWord* out = LdcWords(dst.data);
    for (int64_t i = 0; i < count; ++i)
      if (in[i] >= low) out[i] = LdcWord(LimitToInt(offset + gain * float(in[i]), 255));
  } else if (src.bits == 8) {
    for (int64_t i = 0; i < count; ++i)
      if (src.data[i] >= low)
        dst.data[i] = static_cast<unsigned char>(LimitToInt(offset + gain * float(src.data[i]), 255));
  }
  return AlgOk;
}

int ChannelLinearMap(const LdcImage& src, const LdcImage& dst, const float* lows,
                     const float* highs, const float* gains, const float* offsets) {
  if (!src.data || !dst.data || !lows || !highs || !gains || !offsets) return AlgNoData;
  if (src.width <= 0 || src.height <= 0) return AlgOk;
  const int spp = LdcSamplesPerPixel(src.format);
  const int64_t pixels = int64_t(src.width) * src.height;
  // The ceiling follows the source depth, unlike the fixed 255 in LinearSampleMap: 12 bits give
  // 4095.
  const int32_t top = src.bits >= 16 ? 65535 : src.bits > 8 ? (1 << src.bits) - 1 : 255;
  for (int64_t p = 0; p < pixels; ++p)
    for (int k = 0; k < spp; ++k) {
      // A channel with an empty or NaN range is skipped alone; its destination samples stay
      // unchanged while the other channels are mapped.
      if (!(lows[k] < highs[k])) continue;
      const int64_t i = p * spp + k;
      if (src.bits > 8) {
        const LdcWord v = LdcWords(src.data)[i];
        if (v >= lows[k]) LdcWords(dst.data)[i] = LdcWord(LimitToInt(offsets[k] + gains[k] * float(v), top));
      } else if (src.bits == 8) {
        const unsigned char v = src.data[i];
        if (v >= lows[k])
          dst.data[i] = static_cast<unsigned char>(LimitToInt(offsets[k] + gains[k] * float(v), top));
      }
    }
  return AlgOk;
}

int ToGray8(const LdcImage& src, LdcImage& dst) {
  if (!src.data || !dst.data || src.bits <= 0 || src.height <= 0 || src.width <= 0 ||
      src.format < 0)
    return AlgNoData;
  // The caller provides the pixel storage; only the header fields are set here. This happens
  // before the format is examined, so AlgBadGrayFormat also leaves them changed.
  dst.width = src.width;
  dst.height = src.height;
  dst.bits = src.bits;
  dst.format = 0;
  const int64_t n = int64_t(src.width) * src.height;
  switch (src.format) {
    case 0:
      memcpy(dst.data, src.data, size_t(n));
      return AlgOk;
    case 1:
      for (int64_t i = 0; i < n; ++i) dst.data[i] = src.data[2 * i + 1];
      return AlgOk;
    case 2:
      for (int64_t i = 0; i < n; ++i) {
        const unsigned char* p = src.data + 3 * i;
        // The weights add up to 1, so the result fits a byte. Samples 10, 100, 200 give 59.8 +
        // 58.7 + 1.14 = 119.64, stored as 119.
        dst.data[i] = static_cast<unsigned char>(int(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]));
      }
      return AlgOk;
    default:
      return AlgBadGrayFormat;
  }
}

int ResizeNearest(const LdcImage& src, const LdcImage& dst) {
  // Channels per pixel come from dst and the sample width from src, so both images must agree in
  // format and depth.
  const int channels = dst.format == 0 ? 1 : dst.format == 2 ? 3 : 0;
  if (!channels) return AlgFormatMismatch;
  if (!src.data || !dst.data || dst.width <= 0 || dst.height <= 0) return AlgNoData;
  const float vertical = float(src.height) / float(dst.height);
  const float horizontal = float(src.width) / float(dst.width);
  if (vertical == 0 || horizontal == 0) return AlgZeroRatio;
  const int bytes = src.bits > 8 ? 2 : src.bits == 8 ? 1 : 0;
  if (!bytes) return AlgOk;
  const size_t pixelBytes = size_t(channels) * bytes;
  for (int32_t y = 0; y < dst.height; ++y) {
    // Truncation picks the source row: 100 rows reduced to 40 give a ratio of 2.5, and row 3 reads
    // row 7. The limit below guards against float rounding that would reach one row past the end.
    int32_t sy = int32_t(float(y) * vertical);
    if (sy > src.height - 1) sy = src.height - 1;
    for (int32_t x = 0; x < dst.width; ++x) {
      int32_t sx = int32_t(float(x) * horizontal);
      if (sx > src.width - 1) sx = src.width - 1;
      memcpy(dst.data + (int64_t(y) * dst.width + x) * pixelBytes,
             src.data + (int64_t(sy) * src.width + sx) * pixelBytes, pixelBytes);
    }
  }
  return AlgOk;
}

}  // namespace km
