// The correction front's helpers: the exposure scales and suggestions, the
// clipped rectangle statistics and the percentile filter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../imageprocess/CorrectionTestSupport.h"
#include "ui/KMImageProcess.h"

namespace km {
namespace {

using test::MakeImage;
using test::Uniform16;

TEST(ExposureScaleTest, IndicesSecondsAndFactors) {
  const float seconds[20] = {0.01f, 0.03f, 0.06f, 0.1f, 0.2f, 0.3f, 0.5f, 0.7f, 1,  1.5f,
                             2,     3,     4,     5,    10,   15,   20,   30,   45, 60};
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(ExposureIndexToSeconds(i), seconds[i]);
  EXPECT_EQ(ExposureIndexToSeconds(-1), 0.0f);
  EXPECT_EQ(ExposureIndexToSeconds(20), 0.0f);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float seconds;
    int32_t index;
  } cases[] = {
      {0.019f, 0}, {0.02f, 0},  // single 0.02 lies just below the double bound
      {0.03f, 1},  {0.045f, 2}, {0.7f, 7},  {59.9f, 19}, {90, 20},
      {4499, 29},  {4500, 30},  {1e9f, 30}, {inf, 30},   {nan, 31},
      {-5, 0},     {-inf, 0},   {0.5f, 6},  {0.125f, 3}, {1.25f, 9},
  };
  for (const Case& c : cases) EXPECT_EQ(ExposureSecondsToIndex(c.seconds), c.index) << c.seconds;

  EXPECT_EQ(TargetFraction(0), 0.25f);
  EXPECT_EQ(TargetFraction(3), 1.0f);
  EXPECT_EQ(TargetFraction(4), 0.0f);
  EXPECT_EQ(BinningSampleCount(0), 1);
  EXPECT_EQ(BinningSampleCount(2), 16);
  EXPECT_EQ(BinningSampleCount(3), 36);
  EXPECT_EQ(BinningSampleCount(7), 1);
}

TEST(ExposureScaleTest, Suggestions) {
  wxImage frame = Uniform16(40, 30, 1000);
  reinterpret_cast<uint16_t*>(frame.GetData())[15 * 40 + 20] = 65535;
  const SampleRect all{0, 0, 40, 30};
  // Maximum at full scale, target 0.5, 1 s: 0.5 s.
  EXPECT_EQ(SuggestExposureIndex(frame, all, 1, 8), 6);
  // From no binning to two by two: a quarter, 0.125 s.
  EXPECT_EQ(SuggestExposureIndexBinned(frame, all, 1, 8, 0, 1), 3);
  // Back again: four times 0.5 s = 2 s.
  EXPECT_EQ(SuggestExposureIndexBinned(frame, all, 1, 8, 1, 0), 10);
  // A maximum of 1000 in the rectangle: 0.5 x 65535 / 1000 = 32.8 s.
  EXPECT_EQ(SuggestExposureIndex(frame, {0, 0, 10, 10}, 1, 8), 17);
  // A maximum of 0: an infinite exposure.
  EXPECT_EQ(SuggestExposureIndex(Uniform16(8, 8, 0), {0, 0, 8, 8}, 3, 8), 30);
  EXPECT_EQ(SuggestExposureIndex(frame, {50, 50, 4, 4}, 3, 8), 30);  // nothing inside
  // 8 bits: full scale 255; 255 at 0.75 of 0.1 s is 0.075 s.
  EXPECT_EQ(SuggestExposureIndex(MakeImage(2, 1, 1, 8, {255, 3}), {0, 0, 2, 1}, 2, 3), 2);

  EXPECT_EQ(MaxOf(1.5f, -2), 1.5f);
  EXPECT_EQ(MinOf(1.5f, -2), -2.0f);
  EXPECT_TRUE(ImageProcessAvailable());
  EXPECT_EQ(ImageProcessLimit(), 10000);
  int buffer = 0;
  ImageSamples record{4, 3, 1, 8, &buffer};
  EXPECT_TRUE(DetachSamples(record));
  EXPECT_EQ(record.samples, nullptr);
  EXPECT_EQ(record.width, 4);
}

TEST(ExposureScaleTest, ClippedRectangleStatistics) {
  // 6 x 3: row r, column c holds 10 r + c.
  std::vector<uint16_t> s;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 6; ++c) s.push_back(uint16_t(10 * r + c));
  const wxImage small = MakeImage(6, 3, 1, 16, s);
  const wxImage small8 = MakeImage(6, 3, 1, 8, s);
  struct Case {
    SampleRect rect;
    int32_t max, mean;
  } cases[] = {
      {{0, 0, 6, 3}, 25, 12}, {{4, 1, 10, 1}, 15, 14},  // past the right edge: columns 4 and 5
      {{0, 2, 2, 9}, 21, 20},                           // past the bottom
      {{-2, -1, 4, 2}, 1, 0},                           // a negative origin: row 0, columns 0 and 1
      {{6, 0, 3, 3}, 0, 0},                             // the origin past the image
      {{0, 0, 0, 3}, 0, 0},   {{2, 1, -4, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    for (const wxImage* image : {&small, &small8}) {
      EXPECT_EQ(RectMaxClipped(*image, c.rect), c.max) << c.rect.x << "," << c.rect.y;
      EXPECT_EQ(RectMeanClipped(*image, c.rect), c.mean) << c.rect.x << "," << c.rect.y;
    }
  }
  // 1,000,000 samples of 60000 sum past 32 bits: the mean is still 60000.
  const wxImage bright = Uniform16(1000, 1000, 60000);
  EXPECT_EQ(RectMeanClipped(bright, {0, 0, 1000, 1000}), 60000);
  EXPECT_EQ(RectMaxClipped(bright, {0, 0, 1000, 1000}), 60000);
  // Three channels are no one-channel image.
  EXPECT_EQ(RectMaxClipped(MakeImage(2, 2, 3, 8, std::vector<uint16_t>(12, 9)), {0, 0, 2, 2}), 0);
}

// Runs the percentile filter on one-channel 8- or 16-bit samples.
std::vector<int32_t> Percentile(int32_t w, int32_t h, int32_t channels, int32_t bits,
                                const std::vector<int32_t>& s, int32_t n) {
  std::vector<uint8_t> s8(s.begin(), s.end());
  std::vector<uint16_t> s16(s.begin(), s.end());
  PercentileSource source;
  source.width = w;
  source.height = h;
  source.channels = channels;
  source.bits = bits;
  source.samples8 = bits == 8 ? s8.data() : nullptr;
  source.samples16 = bits == 16 ? s16.data() : nullptr;
  EXPECT_EQ(PercentileFilterInit(source, n), n);
  std::vector<uint8_t> out8;
  std::vector<uint16_t> out16;
  EXPECT_EQ(PercentileFilterRun(out8, out16), 1);
  return bits == 8 ? std::vector<int32_t>(out8.begin(), out8.end())
                   : std::vector<int32_t>(out16.begin(), out16.end());
}

TEST(PercentileFilterTest, Decisions) {
  struct Case {
    const char* what;
    int32_t bits;
    std::vector<int32_t> window;  // 3 x 3
    int32_t centre;
  } cases[] = {
      // P40 = P50 = P60 = 10, Dh = Dv = 380: halfway to the median.
      {"outlier", 8, {10, 10, 10, 10, 200, 10, 10, 10, 10}, 105},
      // Between P40 and P60: kept.
      {"ordinary", 8, {10, 20, 30, 40, 50, 60, 70, 80, 90}, 50},
      // Dh = 30 against Dv = 180: the row is smoother, (100 + 80 + 90) / 3.
      {"along the row", 8, {10, 10, 10, 80, 100, 90, 10, 10, 10}, 90},
      // The column is smoother: (100 + 95 + 97) / 3.
      {"along the column", 8, {10, 95, 10, 10, 100, 10, 10, 97, 10}, 97},
      // 16 bits: percentiles in steps of 256.
      {"outlier, 16 bits",
       16,
       {2600, 2600, 2600, 2600, 51200, 2600, 2600, 2600, 2600},
       (51200 + 2560) / 2},
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> out = Percentile(3, 3, 1, c.bits, c.window, 3);
    std::vector<int32_t> expected = c.window;
    expected[4] = c.centre;
    EXPECT_EQ(out, expected) << c.what;
  }
}

TEST(PercentileFilterTest, EdgesChannelsAndRefusals) {
  // A constant image stays; so do the samples within N / 2 of an edge.
  EXPECT_EQ(Percentile(9, 7, 1, 16, std::vector<int32_t>(63, 1234), 5),
            std::vector<int32_t>(63, 1234));
  std::vector<int32_t> spots(9 * 7, 10);
  spots[0] = spots[8] = spots[62] = 250;  // corners
  spots[3 * 9 + 4] = 250;                 // the middle
  const std::vector<int32_t> out = Percentile(9, 7, 1, 8, spots, 5);
  EXPECT_EQ(out[0], 250);
  EXPECT_EQ(out[8], 250);
  EXPECT_EQ(out[62], 250);
  EXPECT_EQ(out[3 * 9 + 4], (250 + 10) / 2);
  // Channels are filtered apart: an outlier in green only.
  std::vector<int32_t> rgb;
  for (int i = 0; i < 9; ++i) rgb.insert(rgb.end(), {10, i == 4 ? 200 : 10, 30});
  std::vector<int32_t> rgbOut = rgb;
  rgbOut[4 * 3 + 1] = 105;
  EXPECT_EQ(Percentile(3, 3, 3, 8, rgb, 3), rgbOut);
  // A neighbourhood larger than the image leaves it as it is.
  EXPECT_EQ(Percentile(4, 2, 1, 8, {1, 200, 3, 4, 5, 6, 7, 8}, 3),
            (std::vector<int32_t>{1, 200, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Percentile(3, 3, 1, 8, {1, 2, 3, 4, 250, 6, 7, 8, 9}, 1),
            (std::vector<int32_t>{1, 2, 3, 4, 250, 6, 7, 8, 9}));

  // Sizes that are not odd and positive, and sources without samples, are
  // refused; a refused set-up leaves no filter to run.
  std::vector<uint8_t> samples(16, 7);
  PercentileSource source;
  source.width = source.height = 4;
  source.channels = 1;
  source.bits = 8;
  source.samples8 = samples.data();
  std::vector<uint8_t> out8;
  std::vector<uint16_t> out16;
  for (int32_t n : {0, -3, 2, 4}) {
    EXPECT_EQ(PercentileFilterInit(source, n), 0) << n;
    EXPECT_EQ(PercentileFilterRun(out8, out16), 0) << n;
  }
  PercentileSource none = source;
  none.samples8 = nullptr;
  EXPECT_EQ(PercentileFilterInit(none, 3), 0);
  none = source;
  none.bits = 12;
  EXPECT_EQ(PercentileFilterInit(none, 3), 0);
  EXPECT_EQ(PercentileFilterInit(source, 3), 3);
  EXPECT_EQ(PercentileFilterRun(out8, out16), 1);
  EXPECT_EQ(out8, samples);
}

}  // namespace
}  // namespace km
