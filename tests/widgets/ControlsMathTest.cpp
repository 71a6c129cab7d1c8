// The arithmetic of the kit's second part without a display: slider
// geometry, the histogram's counts, tails, shown numbers, visible bins,
// columns and ramp, and where a tap lies in a zoomed picture.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "widgets/KMHistogram.h"
#include "widgets/KMWidgetKit.h"
#include "widgets/wxImageViewer.h"
#include "widgets/wxSliderFix.h"

namespace km {
namespace {

TEST(SliderGeometry, ThumbIsSevenTenthsOfTheCrossInSinglePrecision) {
  const struct {
    wxSize client;
    bool horizontal;
    int thumb, freeLength;
  } cases[] = {
      // 0.7f is 0.699999988: 28, 35 and 56 are never reached.
      {{400, 40}, true, 27, 373},
      {{200, 50}, true, 34, 166},
      {{80, 240}, false, 55, 185},
      {{80, 300}, false, 55, 245},
      {{10, 10}, true, 6, 4},
  };
  for (const auto& c : cases) {
    const SliderGeometry g(c.client, c.horizontal);
    EXPECT_EQ(g.thumb, c.thumb) << c.client.x << "x" << c.client.y;
    EXPECT_EQ(g.freeLength, c.freeLength) << c.client.x << "x" << c.client.y;
  }
}

TEST(SliderGeometry, ValueToThumbAndThumbToValue) {
  const SliderGeometry g(wxSize(400, 40), true);  // free length 373
  // Placing divides by the range + 1: the maximum stops short of the end.
  const struct {
    int value, start;
  } placed[] = {{0, 0}, {50, 184}, {100, 369}, {-10, -36}, {150, 553}};
  for (const auto& c : placed) EXPECT_EQ(g.StartOf(c.value, 0, 100), c.start) << c.value;
  // Dragging divides by free length - 1: the last position is the maximum.
  const struct {
    int start, value;
  } dragged[] = {{0, 0}, {186, 50}, {371, 99}, {372, 100}};
  for (const auto& c : dragged) EXPECT_EQ(g.ValueAt(c.start, 0, 100), c.value) << c.start;
  EXPECT_EQ(g.ClampStart(-5), 0);
  EXPECT_EQ(g.ClampStart(373), 372);
  EXPECT_EQ(g.ClampStart(1000), 372);
  // A negative minimum: the product is truncated, then the minimum added.
  EXPECT_EQ(g.ValueAt(186, -100, 100), 0);
  EXPECT_EQ(g.ValueAt(0, -100, 100), -100);

  // The focus dialog's slider: 80 x 240, range 0 to 100, value 50.
  const SliderGeometry focus(wxSize(80, 240), false);
  EXPECT_EQ(focus.StartOf(50, 0, 100), 91);
}

TEST(SliderGeometry, DegenerateTracksAndRangesStayFinite) {
  // A thumb that fills the track: no room to drag, the value stays at the
  // minimum and the start at 0.
  for (const wxSize& client : {wxSize(3, 10), wxSize(27, 40), wxSize(28, 40), wxSize(0, 0)}) {
    const SliderGeometry g(client, true);
    EXPECT_LE(g.freeLength, 1) << client.x;
    EXPECT_EQ(g.ValueAt(g.ClampStart(50), 5, 100), 5) << client.x;
    EXPECT_EQ(g.ClampStart(50), 0) << client.x;
  }
  const SliderGeometry g(wxSize(400, 40), true);
  // A range whose divisor is 0 (maximum one below the minimum) places at 0.
  EXPECT_EQ(g.StartOf(7, 10, 9), 0);
  // Whole-int ranges neither overflow nor wrap.
  EXPECT_EQ(g.ValueAt(372, INT_MIN, INT_MAX), INT_MAX);
  EXPECT_EQ(g.ValueAt(0, INT_MIN, INT_MAX), INT_MIN);
  // (2^32 - 1) / 2^32 is 1 in single precision.
  EXPECT_EQ(g.StartOf(INT_MAX, INT_MIN, INT_MAX), 373);
}

TEST(KitArithmetic, TruncateToIntLimitsWhatDoesNotFit) {
  EXPECT_EQ(TruncateToInt(2.9), 2);
  EXPECT_EQ(TruncateToInt(-2.9), -2);
  EXPECT_EQ(TruncateToInt(1e20), INT_MAX);
  EXPECT_EQ(TruncateToInt(-1e20), INT_MIN);
  EXPECT_EQ(TruncateToInt(std::nan("")), 0);
  EXPECT_EQ(TruncateToInt(HUGE_VAL), INT_MAX);
}

// A 1-channel 16-bit image of the given samples, one row.
wxImage Mono16(const std::vector<uint16_t>& samples, int width = 0) {
  const int w = width ? width : int(samples.size());
  const int h = int(samples.size()) / w;
  wxImage image(w, h, false, 1, 16);
  for (size_t i = 0; i < samples.size(); ++i) {
    image.GetData()[2 * i] = uint8_t(samples[i]);
    image.GetData()[2 * i + 1] = uint8_t(samples[i] >> 8);
  }
  return image;
}

// Statistics of an image, through the counting.
HistogramStats StatsOf(const wxImage& image) {
  std::vector<uint32_t> bins(HistogramBins16, 0);
  const int count = CountSamples(image, bins.data());
  return FindTails(bins.data(), count, uint64_t(image.GetWidth()) * image.GetHeight());
}

TEST(Histogram, CountsEverySampleInTheBinsOfItsDepth) {
  std::vector<uint32_t> bins(HistogramBins16, 7);
  // 4-sample groups and a rest of 3, both bytes of each sample.
  const wxImage sixteen = Mono16({0, 1, 1, 65535, 258, 258, 258});
  ASSERT_EQ(CountSamples(sixteen, bins.data()), HistogramBins16);
  EXPECT_EQ(bins[0], 1u);
  EXPECT_EQ(bins[1], 2u);
  EXPECT_EQ(bins[258], 3u);
  EXPECT_EQ(bins[65535], 1u);
  EXPECT_EQ(bins[2], 0u);

  // An 8-bit image clears and counts only the first 256 bins.
  bins.assign(HistogramBins16, 7);
  wxImage eight(3, 3, true, 1, 8);
  eight.GetData()[4] = 255;
  ASSERT_EQ(CountSamples(eight, bins.data()), HistogramBins8);
  EXPECT_EQ(bins[0], 8u);
  EXPECT_EQ(bins[255], 1u);
  EXPECT_EQ(bins[256], 7u);

  // Nothing is counted for what is not a mono image.
  bins.assign(HistogramBins16, 7);
  EXPECT_EQ(CountSamples(wxImage(4, 4, true, 3, 8), bins.data()), 0);
  EXPECT_EQ(CountSamples(wxImage(), bins.data()), 0);
  EXPECT_EQ(bins[0], 7u);
}

TEST(Histogram, TailsAndDataRangeOfTwoPeaks) {
  // 20000 samples: tail = 40. 30 outliers at each end stay inside the
  // tails; the peaks at 10000 and 40000 mark them.
  std::vector<uint16_t> samples(30, 1000);
  samples.insert(samples.end(), 9000, 10000);
  samples.insert(samples.end(), 10940, 40000);
  samples.insert(samples.end(), 30, 60000);
  const HistogramStats s = StatsOf(Mono16(samples, 200));
  EXPECT_EQ(s.tailLow, 10000.0f / 65535.0f);
  EXPECT_EQ(s.tailHigh, 40000.0f / 65535.0f);
  EXPECT_EQ(s.dataMin, 1000.0f / 65535.0f);
  EXPECT_EQ(s.dataMax, 60000.0f / 65535.0f);
  // What the control shows of them.
  EXPECT_EQ(ShownLevel(s.tailLow), 9999);
  EXPECT_EQ(ShownLevel(s.tailHigh), 39999);
  EXPECT_EQ(ShownLevel(s.dataMin), 999);
  EXPECT_EQ(ShownLevel(s.dataMax), 59999);
}

TEST(Histogram, ShownNumbersAreTruncatedSinglePrecisionFractions) {
  const struct {
    uint16_t smallest;
    int shown;
  } cases[] = {{1000, 999}, {300, 299}, {4095, 4095}, {12000, 12000}, {0, 0}, {65535, 65535}};
  for (const auto& c : cases) {
    EXPECT_EQ(ShownLevel(StatsOf(Mono16({c.smallest, 65535})).dataMin), c.shown) << c.smallest;
  }
  // An 8-bit bin i shows 257 x i.
  for (int i = 0; i < 256; ++i) {
    wxImage eight(1, 1, false, 1, 8);
    eight.GetData()[0] = uint8_t(i);
    const HistogramStats s = StatsOf(eight);
    ASSERT_EQ(ShownLevel(s.dataMin), 257 * i) << i;
    ASSERT_EQ(s.tailLow, s.dataMin);
  }
}

TEST(Histogram, SingleValueImages) {
  // A 1 x 1 image: tail 1, every statistic is its pixel.
  const HistogramStats one = StatsOf(Mono16({4095}));
  for (float f : {one.tailLow, one.tailHigh, one.dataMin, one.dataMax}) {
    EXPECT_EQ(ShownLevel(f), 4095);
  }
  const HistogramStats flat = StatsOf(Mono16(std::vector<uint16_t>(5000, 777), 100));
  EXPECT_EQ(flat.tailLow, flat.tailHigh);
  EXPECT_EQ(flat.dataMin, flat.dataMax);
  EXPECT_EQ(flat.tailLow, 777.0f / 65535.0f);
  // No samples at all: the whole range.
  std::vector<uint32_t> empty(HistogramBins8, 0);
  const HistogramStats none = FindTails(empty.data(), HistogramBins8, 0);
  EXPECT_EQ(none.tailLow, 0.0f);
  EXPECT_EQ(none.tailHigh, 1.0f);
}

TEST(Histogram, LogarithmicCountsAndTheLargestCount) {
  std::vector<uint32_t> bins = {0, 1, 2, 3, 7, 8, 100000};
  EXPECT_EQ(ToDisplayCounts(bins.data(), int(bins.size()), true), 11u);
  // Counts 0, 1 and 2 all give 0; 3 and 7 give 1 and 1; 8 gives 2.
  EXPECT_EQ(bins, (std::vector<uint32_t>{0, 0, 0, 1, 1, 2, 11}));
  std::vector<uint32_t> linear = {5, 9, 2};
  EXPECT_EQ(ToDisplayCounts(linear.data(), 3, false), 9u);
  EXPECT_EQ(linear, (std::vector<uint32_t>{5, 9, 2}));
}

TEST(Histogram, VisibleBins) {
  const struct {
    int bins;
    float start, end;
    int first, last;
  } cases[] = {
      {65536, 0.0f, 1.0f, 0, 65535},   // the end maps to the last bin, never beyond
      {256, 0.0f, 1.0f, 0, 255},
      {256, 0.5f, 0.5f, 127, 128},     // one bin widened downward
      {256, 0.0f, 0.0f, 0, 1},         // ... or upward from bin 0
      {256, 1.0f, 1.0f, 254, 255},     // a start of 1 is the last bin
      {256, 1.5f, 2.0f, 254, 255},
      {256, -0.5f, 0.25f, 0, 64},
      {256, 0.75f, 0.25f, 191, 192},   // an end below the start
  };
  for (const auto& c : cases) {
    const VisibleBins v = FindVisibleBins(c.bins, c.start, c.end);
    EXPECT_EQ(v.first, c.first) << c.bins << " " << c.start << " " << c.end;
    EXPECT_EQ(v.last, c.last) << c.bins << " " << c.start << " " << c.end;
    EXPECT_GE(v.Span(), 2);
  }
}

// The row of the first teal pixel of a column, or the height when none.
int BarTop(const wxImage& columns, int c) {
  for (int y = 0; y < columns.GetHeight(); ++y) {
    if (columns.GetRed(c, y) == 58 && columns.GetGreen(c, y) == 225) return y;
    EXPECT_EQ(columns.GetRed(c, y), 0) << c << "," << y;
  }
  return columns.GetHeight();
}

TEST(Histogram, ColumnsKeepTheTallestBinAndNeverWrap) {
  // 8 bins into 4 columns: bin i to column trunc(i / 7 x 3).
  const std::vector<uint32_t> bins = {1, 10, 0, 5, 0, 20, 0, 3};
  const wxImage columns = DrawColumns(bins.data(), {0, 7}, 4, 11, 20);
  ASSERT_TRUE(columns.IsOk());
  ASSERT_EQ(columns.GetWidth(), 4);
  ASSERT_EQ(columns.GetHeight(), 11);
  // Heights trunc(10 x v / 20): 10 -> 5 rows above the bottom row, 5 -> 2,
  // 20 -> 10 (the full column), 3 -> 1.
  EXPECT_EQ(BarTop(columns, 0), 5);  // bins 0..2: tallest 10
  EXPECT_EQ(BarTop(columns, 1), 8);  // bins 3..4: 5
  EXPECT_EQ(BarTop(columns, 2), 0);  // bins 5..6: 20
  EXPECT_EQ(BarTop(columns, 3), 9);  // bin 7: 3

  // A scale far below the counts fills the columns; a scale of 0 counts
  // as 1; an empty column keeps its bottom row.
  const std::vector<uint32_t> tall = {1000000, 0, 4000000000u};
  for (uint32_t scale : {1u, 0u}) {
    const wxImage filled = DrawColumns(tall.data(), {0, 2}, 3, 50, scale);
    EXPECT_EQ(BarTop(filled, 0), 0);
    EXPECT_EQ(BarTop(filled, 1), 49);
    EXPECT_EQ(BarTop(filled, 2), 0);
  }
  // More columns than bins: one column a bin.
  EXPECT_EQ(DrawColumns(bins.data(), {2, 5}, 300, 10, 1).GetWidth(), 4);
  // No plot area, no picture.
  EXPECT_FALSE(DrawColumns(bins.data(), {0, 7}, 0, 10, 1).IsOk());
  EXPECT_FALSE(DrawColumns(bins.data(), {0, 7}, 10, -3, 1).IsOk());
}

std::vector<int> RampGreys(const wxImage& ramp) {
  std::vector<int> greys;
  for (int j = 0; j < ramp.GetWidth(); ++j) {
    EXPECT_EQ(ramp.GetRed(j, 0), ramp.GetBlue(j, 0));
    greys.push_back(ramp.GetRed(j, 0));
  }
  return greys;
}

TEST(Histogram, RampBetweenTheLevels) {
  // Levels 0.2 and 0.6: lo 51, hi 153, step 2.5.
  const std::vector<int> normal = RampGreys(BuildRamp(0.2f, 0.6f, false));
  ASSERT_EQ(normal.size(), 256u);
  EXPECT_EQ(normal[50], 0);
  EXPECT_EQ(normal[51], 0);
  EXPECT_EQ(normal[52], 2);
  EXPECT_EQ(normal[53], 5);
  EXPECT_EQ(normal[152], 252);
  EXPECT_EQ(normal[153], 255);
  EXPECT_EQ(normal[255], 255);
  // Inverted: white below the lower level, black from the upper one.
  const std::vector<int> inverted = RampGreys(BuildRamp(0.2f, 0.6f, true));
  EXPECT_EQ(inverted[0], 255);
  EXPECT_EQ(inverted[50], 255);
  EXPECT_EQ(inverted[52], 253);
  EXPECT_EQ(inverted[153], 0);
  EXPECT_EQ(inverted[255], 0);
  for (int j = 1; j < 256; ++j) ASSERT_LE(inverted[size_t(j)], inverted[size_t(j - 1)]);
  // The full range is the identity; equal levels are a step.
  const std::vector<int> identity = RampGreys(BuildRamp(0.0f, 1.0f, false));
  for (int j = 0; j < 255; ++j) ASSERT_EQ(identity[size_t(j)], j);
  EXPECT_EQ(identity[255], 255);
  const std::vector<int> step = RampGreys(BuildRamp(0.5f, 0.5f, false));
  EXPECT_EQ(step[126], 0);
  EXPECT_EQ(step[127], 255);
}

TEST(ImageViewerTap, ViewToImageThroughTheDigitalZoom) {
  const struct {
    wxPoint tap;
    int level;
    float factor;
    wxPoint image;
  } cases[] = {
      {{130, 65}, 1, 1.6f, {181, 90}},
      {{130, 65}, 0, 1.6f, {130, 65}},  // zoom off
      {{130, 65}, 2, 0.0f, {130, 65}},  // no zoomed picture delivered yet
      {{130, 65}, 2, -1.0f, {130, 65}},
      {{0, 0}, 3, 2.0f, {100, 50}},
      {{7, 9}, 1, 2.0f, {103, 54}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ViewToImage(c.tap, c.level, c.factor, 100, 50), c.image)
        << c.tap.x << "," << c.tap.y << " level " << c.level << " factor " << c.factor;
  }
  EXPECT_EQ(ViewToImage({5, 5}, 1, std::nanf(""), 1, 1), wxPoint(5, 5));
  EXPECT_EQ(ViewToImage({5, 5}, 1, HUGE_VALF, 1, 1), wxPoint(5, 5));
}

}  // namespace
}  // namespace km
