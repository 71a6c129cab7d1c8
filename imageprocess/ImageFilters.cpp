#include "imageprocess/ImageFilters.h"

#include <algorithm>
#include <cstring>

namespace km {

namespace {

bool IsSampleDepth(int32_t bits) { return bits == 8 || bits == 16; }

// The flat-area threshold: a range below 1.5 (8 bits, compared in floating
// point: 0 or 1) or below 384 (16 bits).
int32_t FlatRangeLimit(int32_t bits) { return bits == 8 ? 2 : 384; }

// Smallest, largest and middle by value, in the samples' own width.
template <typename T>
inline T Lesser(T a, T b) {
  return a < b ? a : b;
}
template <typename T>
inline T Greater(T a, T b) {
  return a < b ? b : a;
}
template <typename T>
inline T Median3(T a, T b, T c) {
  return Greater(Lesser(a, b), Lesser(Greater(a, b), c));
}

// Each column over three rows sorted once: its smallest, middle and
// largest sample. The 3 x 3 neighbourhood of column x then has the range
// of the largest high minus the smallest low, and the median of the middle
// of the largest low, the middle middle and the smallest high. Kept in the
// samples' own width and without branches, so that the loops run in vector
// lanes.
template <typename Sample>
struct Columns {
  std::vector<Sample> low, mid, high;
  explicit Columns(int32_t width) : low(static_cast<size_t>(width)), mid(low), high(low) {}
  void Measure(const Sample* up, const Sample* row, const Sample* down, int32_t width) {
    Sample* lo = low.data();
    Sample* mi = mid.data();
    Sample* hi = high.data();
    for (int32_t x = 0; x < width; ++x) {
      const Sample a = up[x], b = row[x], c = down[x];
      const Sample small = Lesser(a, b), large = Greater(a, b);
      lo[x] = Lesser(small, c);
      hi[x] = Greater(large, c);
      mi[x] = Greater(small, Lesser(large, c));
    }
  }
  int32_t Range(int32_t x) const {
    const size_t l = size_t(x - 1), c = size_t(x), r = size_t(x + 1);
    return int32_t(Greater(high[l], Greater(high[c], high[r]))) -
           int32_t(Lesser(low[l], Lesser(low[c], low[r])));
  }
};

// One row of the 3 x 3 median on flat pixels, columns first .. last.
template <typename Sample>
void MedianRow3(const Columns<Sample>& columns, const Sample* row, Sample* out, int32_t first,
                int32_t last, int32_t limit) {
  const Sample* lo = columns.low.data();
  const Sample* mi = columns.mid.data();
  const Sample* hi = columns.high.data();
  const Sample below = Sample(limit);
  for (int32_t x = first; x <= last; ++x) {
    const Sample l0 = lo[x - 1], l1 = lo[x], l2 = lo[x + 1];
    const Sample h0 = hi[x - 1], h1 = hi[x], h2 = hi[x + 1];
    const Sample lows = Greater(l0, Greater(l1, l2));
    const Sample smallest = Lesser(l0, Lesser(l1, l2));
    const Sample highs = Lesser(h0, Lesser(h1, h2));
    const Sample largest = Greater(h0, Greater(h1, h2));
    const Sample median = Median3(lows, Median3(mi[x - 1], mi[x], mi[x + 1]), highs);
    const Sample own = row[x];
    out[x] = Sample(largest - smallest) < below ? median : own;
  }
}

template <typename Sample, typename Smooth>
void SmoothFlat(const Sample* in, Sample* out, int32_t width, int32_t height, int32_t bits,
                Smooth smooth) {
  memcpy(out, in, size_t(width) * size_t(height) * sizeof(Sample));
  if (width < 3 || height < 3) return;
  const int32_t limit = FlatRangeLimit(bits);
  Columns<Sample> columns(width);
  for (int32_t y = 1; y < height - 1; ++y) {
    const Sample* row = in + int64_t(y) * width;
    columns.Measure(row - width, row, row + width, width);
    for (int32_t x = 1; x < width - 1; ++x)
      if (columns.Range(x) < limit) out[int64_t(y) * width + x] = Sample(smooth(row + x, width));
  }
}

// Calls body with the buffers as 8- or 16-bit samples.
template <typename Body>
void WithDepth(int32_t bits, const uint8_t* in, uint8_t* out, Body body) {
  if (bits == 8)
    body(in, out);
  else
    body(reinterpret_cast<const uint16_t*>(in), reinterpret_cast<uint16_t*>(out));
}

}  // namespace

FlatAreaFilter::FlatAreaFilter(const AlgoImage& image)
    : width(image.Width()), height(image.Height()), bits(image.Bits()) {}

void FlatAreaFilter::Smooth(const uint8_t* source, uint8_t* destination, bool weighted) const {
  if (!IsSampleDepth(bits)) {
    memcpy(destination, source, size_t(AlgoImage::LayoutBytes(width, height, 1, bits)));
    return;
  }
  WithDepth(bits, source, destination, [&](const auto* in, auto* out) {
    SmoothFlat(in, out, width, height, bits, [weighted](const auto* p, int32_t w) {
      const auto* up = p - w;
      const auto* down = p + w;
      if (weighted)
        return (up[-1] + 2 * up[0] + up[1] + 2 * p[-1] + 4 * p[0] + 2 * p[1] + down[-1] +
                2 * down[0] + down[1]) >>
               4;
      return (up[-1] + up[0] + up[1] + p[-1] + p[0] + p[1] + down[-1] + down[0] + down[1]) / 9;
    });
  });
}

// ---- median filters ----

namespace {

bool MedianSizeValid(int32_t size) { return size >= 1 && size <= MedianSizeMax && size % 2 == 1; }

// A two-level histogram of byte counters: coarse bins of 16 (8 bits) or 256
// (16 bits) fine bins.
struct TwoLevel {
  uint8_t* coarse;
  uint8_t* fine;
  int32_t shift;  // fine bins per coarse bin = 1 << shift

  void Add(int32_t v) {
    ++fine[v];
    ++coarse[v >> shift];
  }
  void Remove(int32_t v) {
    --fine[v];
    --coarse[v >> shift];
  }
  // The rank-th smallest sample (from 1) of the counted ones.
  int32_t Select(int32_t rank) const {
    int32_t before = 0;
    int32_t c = 0;
    while (before + coarse[c] < rank) before += coarse[c++];
    int32_t v = c << shift;
    int32_t sum = fine[v];
    while (sum < rank - before) sum += fine[++v];
    return v;
  }
};

}  // namespace

bool MedianFilterBase::Init(const AlgoImage& image, int32_t n) {
  width = image.Width();
  height = image.Height();
  bits = image.Bits();
  size = n;
  m_ok = MedianSizeValid(n) && IsSampleDepth(bits) && width >= 0 && height >= 0;
  for (int c = 0; c < 3; ++c) {
    const bool used = m_ok && c < m_histograms;
    m_coarse[c].assign(used ? (bits == 8 ? 16 : 256) : 0, 0);
    m_fine[c].assign(used ? (bits == 8 ? 256 : 65536) : 0, 0);
    m_leaving[c].assign(used && m_gather ? size_t(n) : 0, 0);
    m_entering[c].assign(used && m_gather ? size_t(n) : 0, 0);
  }
  return m_ok;
}

bool MedianFilterBase::Apply(const uint8_t* source, uint8_t* destination) {
  if (!m_ok) return false;
  if (bits == 8)
    Run8(source, destination);
  else
    Run16(reinterpret_cast<const uint16_t*>(source), reinterpret_cast<uint16_t*>(destination));
  return true;
}

MedianFilterGray::MedianFilterGray(const AlgoImage& image, int32_t n) : MedianFilterBase(1, false) {
  Init(image, n);
}

MedianFilterRGB::MedianFilterRGB(const AlgoImage& image, int32_t n) : MedianFilterBase(3, true) {
  Init(image, n);
}

template <typename Sample>
void MedianFilterGray::Run(const Sample* in, Sample* out) {
  memcpy(out, in, size_t(width) * size_t(height) * sizeof(Sample));
  const int32_t half = size / 2;
  // Columns in reach of the neighbourhood and of the 3 x 3 flat test.
  const int32_t first = std::max(half, 1);
  const int32_t last = std::min(width - half - 1, width - 2);
  if (first > last) return;
  const int32_t limit = FlatRangeLimit(bits);
  const int32_t rank = size * size / 2 + 1;
  TwoLevel histogram{m_coarse[0].data(), m_fine[0].data(), bits == 8 ? 4 : 8};
  Columns<Sample> columns(width);
  const int32_t q = height / 4;
  const int32_t bands[4][2] = {{4, q - 2}, {q, 2 * q - 2}, {2 * q, 3 * q - 2}, {3 * q, height - 2}};
  for (const auto& band : bands) {
    for (int32_t r = std::max(band[0], half); r <= band[1] && r + half < height; ++r) {
      const Sample* row = in + int64_t(r) * width;
      Sample* target = out + int64_t(r) * width;
      columns.Measure(row - width, row, row + width, width);
      if (size == 3) {
        MedianRow3(columns, row, target, first, last, limit);
        continue;
      }
      // Other sizes: the N x N neighbourhood slides along the histogram, a
      // column out and a column in; emptied again at the end of the row.
      const auto column = [&](int32_t x, bool add) {
        for (int32_t dy = -half; dy <= half; ++dy) {
          const int32_t v = row[int64_t(dy) * width + x];
          if (add)
            histogram.Add(v);
          else
            histogram.Remove(v);
        }
      };
      for (int32_t x = first - half; x <= first + half; ++x) column(x, true);
      for (int32_t x = first;; ++x) {
        if (columns.Range(x) < limit) target[x] = Sample(histogram.Select(rank));
        if (x == last) break;
        column(x - half, false);
        column(x + half + 1, true);
      }
      for (int32_t x = last - half; x <= last + half; ++x) column(x, false);
    }
  }
}

template <typename Sample>
void MedianFilterRGB::Run(const Sample* in, Sample* out) {
  memcpy(out, in, size_t(width) * size_t(height) * 3 * sizeof(Sample));
  const int32_t h = size / 2;
  if (width < size || height < size) return;
  const int32_t rank = size * size / 2 + 1;
  const int64_t stride = int64_t(width) * 3;
  TwoLevel histograms[3];
  for (int c = 0; c < 3; ++c)
    histograms[c] = TwoLevel{m_coarse[c].data(), m_fine[c].data(), bits == 8 ? 4 : 8};
  const auto at = [&](int32_t x, int32_t y, int c) {
    return int32_t(in[int64_t(y) * stride + int64_t(x) * 3 + c]);
  };
  for (int32_t r = h; r < height - h; ++r) {
    for (int c = 0; c < 3; ++c)
      for (int32_t dy = -h; dy <= h; ++dy)
        for (int32_t dx = -h; dx <= h; ++dx) histograms[c].Add(at(h + dx, r + dy, c));
    for (int32_t x = h; x < width - h; ++x) {
      if (x > h) {
        for (int c = 0; c < 3; ++c) {
          for (int32_t i = 0; i < size; ++i) {
            m_leaving[c][size_t(i)] = uint16_t(at(x - h - 1, r - h + i, c));
            m_entering[c][size_t(i)] = uint16_t(at(x + h, r - h + i, c));
          }
          for (int32_t i = 0; i < size; ++i) histograms[c].Remove(m_leaving[c][size_t(i)]);
          for (int32_t i = 0; i < size; ++i) histograms[c].Add(m_entering[c][size_t(i)]);
        }
      }
      for (int c = 0; c < 3; ++c)
        out[int64_t(r) * stride + int64_t(x) * 3 + c] = Sample(histograms[c].Select(rank));
    }
    // Empty the histograms again (cheaper than clearing 65,536 counters).
    for (int c = 0; c < 3; ++c)
      for (int32_t dy = -h; dy <= h; ++dy)
        for (int32_t dx = -h; dx <= h; ++dx)
          histograms[c].Remove(at(width - h - 1 + dx, r + dy, c));
  }
}

void MedianFilterGray::Run8(const uint8_t* in, uint8_t* out) { Run(in, out); }
void MedianFilterGray::Run16(const uint16_t* in, uint16_t* out) { Run(in, out); }
void MedianFilterRGB::Run8(const uint8_t* in, uint8_t* out) { Run(in, out); }
void MedianFilterRGB::Run16(const uint16_t* in, uint16_t* out) { Run(in, out); }

}  // namespace km
