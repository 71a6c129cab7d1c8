// The smoothing and median filters: flat-area tests, medians against a
// plain sort, row bands, edges and the sizes they refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "imageprocess/ImageFilters.h"

namespace km {
namespace {

// Samples as bytes of the given depth, and back.
std::vector<uint8_t> Bytes(const std::vector<int32_t>& samples, int32_t bits) {
  // One byte per sample for 8 bits, two for 16. The casts below keep just the low bits, so callers
  // pass samples that fit the depth.
  std::vector<uint8_t> out(samples.size() * size_t(bits / 8));
  for (size_t i = 0; i < samples.size(); ++i) {
    if (bits == 8)
      out[i] = uint8_t(samples[i]);
    else
      reinterpret_cast<uint16_t*>(out.data())[i] = uint16_t(samples[i]);
  }
  return out;
}

// Inverse of Bytes. The 16-bit words are written and read in the machine's own byte order, so a
// round trip gives back the same samples.
std::vector<int32_t> Values(const std::vector<uint8_t>& bytes, int32_t bits) {
  std::vector<int32_t> out(bytes.size() / size_t(bits / 8));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = bits == 8 ? bytes[i] : reinterpret_cast<const uint16_t*>(bytes.data())[i];
  return out;
}

// Runs a filter of the layout on the samples.
template <typename Filter, typename... Args>
std::vector<int32_t> Filtered(int32_t w, int32_t h, int32_t channels, int32_t bits,
                              const std::vector<int32_t>& samples, Args... args) {
  const AlgoImage layout(w, h, channels, bits);
  Filter filter(layout, args...);
  const std::vector<uint8_t> in = Bytes(samples, bits);
  // The fill differs from the inputs used here, so a sample the filter never writes shows up as
  // 165 (8-bit) or 42405 (16-bit) instead of passing for a copied one.
  std::vector<uint8_t> out(in.size(), 0xA5);
  filter.Apply(in.data(), out.data());
  return Values(out, bits);
}

std::vector<int32_t> Random(size_t n, int32_t top, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<int32_t> v(n);
  // Takes the engine's raw output modulo top + 1, so values run from 0 to top inclusive. The
  // sequence of mt19937 is fixed by the standard, which a distribution's is not, so a seed gives
  // the same samples with every library.
  for (int32_t& x : v) x = int32_t(random() % uint32_t(top + 1));
  return v;
}

TEST(ImageFiltersTest, AConstantImageIsUnchangedByEveryFilter) {
  for (int32_t bits : {8, 16}) {
    // 40000 lies above 32767, so a filter that read its words as signed would fail here.
    const int32_t v = bits == 8 ? 200 : 40000;
    const std::vector<int32_t> grey(20 * 17, v), rgb(20 * 17 * 3, v);
    EXPECT_EQ((Filtered<FlatAreaSmoothing>(20, 17, 1, bits, grey)), grey);
    EXPECT_EQ((Filtered<FlatAreaWeightedSmoothing>(20, 17, 1, bits, grey)), grey);
    EXPECT_EQ((Filtered<MedianFilterGray>(20, 17, 1, bits, grey, 3)), grey);
    EXPECT_EQ((Filtered<MedianFilterGray>(20, 17, 1, bits, grey, 7)), grey);
    EXPECT_EQ((Filtered<MedianFilterRGB>(20, 17, 3, bits, rgb, 3)), rgb);
    EXPECT_EQ((Filtered<MedianFilterRGB>(20, 17, 3, bits, rgb, 15)), rgb);
  }
}

TEST(ImageFiltersTest, FlatAreasAndTheirLimits) {
  // The centre of a 3 x 3 image changes only when its neighbourhood is flat.
  struct Case {
    int32_t bits;
    int32_t low, high;  // the centre takes high, the rest low
    // True while high - low stays under the limit of the depth, 2 for 8 bits and 384 for 16: 1383
    // - 1000 = 383 is flat, 1384 - 1000 = 384 is not.
    bool flat;
  } cases[] = {
      {8, 10, 11, true},
      {8, 10, 12, false},
      {16, 1000, 1383, true},
      {16, 1000, 1384, false},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> s(9, c.low);
    s[4] = c.high;
    const std::vector<int32_t> mean = Filtered<FlatAreaSmoothing>(3, 3, 1, c.bits, s);
    const std::vector<int32_t> weighted = Filtered<FlatAreaWeightedSmoothing>(3, 3, 1, c.bits, s);
    // Both results truncate. For 1000 and 1383 the mean is 9383 / 9 = 1042; the weighted one gives
    // the centre 4 parts of 16, so 17532 >> 4 = 1095.
    EXPECT_EQ(mean[4], c.flat ? (8 * c.low + c.high) / 9 : c.high) << c.bits << " " << c.high;
    EXPECT_EQ(weighted[4], c.flat ? (12 * c.low + 4 * c.high) >> 4 : c.high);
    // Only the centre is inside.
    for (int i = 0; i < 9; ++i) {
      if (i == 4) continue;
      EXPECT_EQ(mean[size_t(i)], s[size_t(i)]);
    }
  }
  // 16-bit: the mean of 1 .. 9 (range 8) is 5, the weighted mean of it 5.
  const std::vector<int32_t> ramp = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ((Filtered<FlatAreaSmoothing>(3, 3, 1, 16, ramp))[4], 5);
  // Weights that total 16 and are symmetric about the centre sum to 16 x 5 = 80, since 1 and 9, 2
  // and 8 and so on pair up to 10.
  EXPECT_EQ((Filtered<FlatAreaWeightedSmoothing>(3, 3, 1, 16, ramp))[4], 80 >> 4);
  // Images too small for the neighbourhood are copied.
  EXPECT_EQ((Filtered<FlatAreaSmoothing>(2, 5, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// The median of each N x N neighbourhood by sorting.
int32_t SortedMedian(const std::vector<int32_t>& s, int32_t w, int32_t channels, int32_t c,
                     int32_t x, int32_t y, int32_t n) {
  std::vector<int32_t> window;
  // -n / 2 negates first and truncates toward zero, so n = 3 runs from -1 to 1. n must be odd and
  // the window must lie inside the image, as the index is not checked.
  for (int32_t dy = -n / 2; dy <= n / 2; ++dy)
    for (int32_t dx = -n / 2; dx <= n / 2; ++dx)
      window.push_back(s[size_t(((y + dy) * w + x + dx) * channels + c)]);
  std::sort(window.begin(), window.end());
  // An odd n gives an odd count, so there is one middle element: index 4 of 9 for n = 3.
  return window[window.size() / 2];
}

bool Flat3(const std::vector<int32_t>& s, int32_t w, int32_t x, int32_t y, int32_t bits) {
  int32_t lo = 1 << 30, hi = -1;
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx) {
      lo = std::min(lo, s[size_t((y + dy) * w + x + dx)]);
      hi = std::max(hi, s[size_t((y + dy) * w + x + dx)]);
    }
  // The same limits as in the flat-area tests, taken over 3 x 3 whatever the median size. The
  // pixel needs a neighbour on every side.
  return hi - lo < (bits == 8 ? 2 : 384);
}

TEST(ImageFiltersTest, GreyMedianOnFlatPixelsOfItsBandsForEverySize) {
  const int32_t w = 41, h = 48;  // q = 12: bands 4..10, 12..22, 24..34, 36..46
  for (int32_t bits : {8, 16}) {
    // Mostly flat: a level plus a little noise, with a few outliers.
    std::vector<int32_t> s = Random(size_t(w * h), bits == 8 ? 1 : 300, 11);
    // An outlier makes each 3 x 3 area around it uneven, so those pixels must keep their value,
    // while larger windows centred on flat pixels can still contain it. 60000 + 300 still fits 16
    // bits.
    for (size_t i = 0; i < s.size(); i += 37) s[i] += bits == 8 ? 200 : 60000;
    for (int32_t n = 1; n <= MedianSizeMax; n += 2) {
      const std::vector<int32_t> out = Filtered<MedianFilterGray>(w, h, 1, bits, s, n);
      int changed = 0;
      for (int32_t y = 0; y < h; ++y) {
        // Each quarter of the rows leaves out its last one (11, 23, 35, 47), and the first band
        // starts at row 4.
        const bool band = (y >= 4 && y <= 10) || (y >= 12 && y <= 22) || (y >= 24 && y <= 34) ||
                          (y >= 36 && y <= 46);
        for (int32_t x = 0; x < w; ++x) {
          // The window has to fit. The extra limit of one column matters for n = 1, where n / 2 is
          // 0 but the flatness check still reads both neighbours; the bands already keep the rows
          // off the edge.
          const bool inside = band && y >= n / 2 && y + n / 2 < h && x >= std::max(n / 2, 1) &&
                              x <= std::min(w - n / 2 - 1, w - 2);
          const int32_t want = inside && Flat3(s, w, x, y, bits) ? SortedMedian(s, w, 1, 0, x, y, n)
                                                                 : s[size_t(y * w + x)];
          ASSERT_EQ(out[size_t(y * w + x)], want)
              << bits << " bits, N " << n << " at " << x << "," << y;
          // Counts expected changes, so that the comparison cannot pass merely because no pixel
          // had anything to filter.
          changed += want != s[size_t(y * w + x)];
        }
      }
      // The median of a single sample is that sample, so size 1 changes nothing.
      if (n == 1) continue;
      EXPECT_GT(changed, 0) << bits << " bits, N " << n;
    }
  }
}

TEST(ImageFiltersTest, GreyMedianBandsOfASixteenRowImage) {
  // Every row has an outlier at column 5 (16-bit, within the flat range):
  // it goes only in the rows the bands process.
  std::vector<int32_t> s(12 * 16, 1000);
  // A window centred on column 5 holds three samples of 1100 and six of 1000, so its median is
  // 1000.
  for (int32_t y = 0; y < 16; ++y) s[size_t(y * 12 + 5)] = 1100;
  const std::vector<int32_t> out = Filtered<MedianFilterGray>(12, 16, 1, 16, s, 3);
  for (int32_t y = 0; y < 16; ++y) {
    // Here a quarter is 4 rows: the first band, from 4 to 2, is empty, and the others leave out
    // rows 7, 11 and 15.
    const bool processed = (y >= 4 && y <= 6) || (y >= 8 && y <= 10) || (y >= 12 && y <= 14);
    EXPECT_EQ(out[size_t(y * 12 + 5)], processed ? 1000 : 1100) << "row " << y;
  }
}

TEST(ImageFiltersTest, RgbMedianAgainstASortForEachChannel) {
  const int32_t w = 23, h = 19;
  for (int32_t bits : {8, 16}) {
    // Noise over the full scale, because this filter has neither a flatness condition nor row
    // bands: every pixel whose window fits takes the median.
    const std::vector<int32_t> s = Random(size_t(w * h * 3), bits == 8 ? 255 : 65535, 5);
    for (int32_t n : {1, 3, 5, 15}) {
      const std::vector<int32_t> out = Filtered<MedianFilterRGB>(w, h, 3, bits, s, n);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          for (int32_t c = 0; c < 3; ++c) {
            const bool inside = x >= n / 2 && x < w - n / 2 && y >= n / 2 && y < h - n / 2;
            const int32_t want =
                inside ? SortedMedian(s, w, 3, c, x, y, n) : s[size_t((y * w + x) * 3 + c)];
            ASSERT_EQ(out[size_t((y * w + x) * 3 + c)], want)
                << bits << " N " << n << " " << x << "," << y;
          }
    }
  }
  // A single bright sample does not reach the output; 1 .. 9 gives 5.
  std::vector<int32_t> spot(27, 10);
  spot[4 * 3 + 1] = 255;
  EXPECT_EQ((Filtered<MedianFilterRGB>(3, 3, 3, 8, spot, 3))[4 * 3 + 1], 10);
  std::vector<int32_t> ramp;
  for (int i = 1; i <= 9; ++i) ramp.insert(ramp.end(), {i, i, i});
  EXPECT_EQ((Filtered<MedianFilterRGB>(3, 3, 3, 8, ramp, 3))[4 * 3], 5);
  // The grey filter finds 5 in 1 .. 9 too (16-bit: flat).
  std::vector<int32_t> grid(5 * 16, 5);
  const int32_t block[9] = {1, 2, 3, 4, 9, 6, 7, 8, 5};
  // Puts the block in rows 4 to 6 and columns 1 to 3, so its centre, row 5, is in a processed
  // band. The centre holds 9, so a result of 5 cannot be a copy.
  for (int i = 0; i < 9; ++i) grid[size_t((4 + i / 3) * 5 + 1 + i % 3)] = block[i];
  EXPECT_EQ((Filtered<MedianFilterGray>(5, 16, 1, 16, grid, 3))[5 * 5 + 2], 5);
}

TEST(ImageFiltersTest, MedianFiltersRefuseSizesTheirCountersCannotHold) {
  const AlgoImage grey(20, 20, 1, 8), rgb(20, 20, 3, 8);
  const std::vector<uint8_t> in(20 * 20 * 3, 7);
  for (int32_t n : {0, -1, 2, 4, 16, 17}) {
    MedianFilterGray g(grey, n);
    MedianFilterRGB c(rgb, n);
    EXPECT_FALSE(g.IsOk()) << n;
    EXPECT_FALSE(c.IsOk()) << n;
    std::vector<uint8_t> out(in.size(), 0xA5);
    EXPECT_FALSE(g.Apply(in.data(), out.data()));
    EXPECT_FALSE(c.Apply(in.data(), out.data()));
    // Checked after both calls: a refused filter must leave the output untouched, not copy the
    // input.
    EXPECT_EQ(out, std::vector<uint8_t>(in.size(), 0xA5));
  }
  MedianFilterGray deep(AlgoImage(4, 4, 1, 32), 3);
  EXPECT_FALSE(deep.IsOk());
  MedianFilterGray later(grey, 4);
  // A refusal is not final: Init with a valid size makes the same object usable.
  EXPECT_TRUE(later.Init(grey, 15));
  // Images smaller than the neighbourhood are copied.
  EXPECT_EQ((Filtered<MedianFilterRGB>(4, 4, 3, 8, Random(48, 255, 3), 5)), Random(48, 255, 3));
  // Too small is not a refusal: the output must hold the input rather than the fill from Filtered.
  EXPECT_EQ((Filtered<MedianFilterGray>(2, 2, 1, 16, {1, 2, 3, 4}, 3)),
            (std::vector<int32_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace km
