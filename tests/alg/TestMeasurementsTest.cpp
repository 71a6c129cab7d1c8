// The measurements of the factory procedures on small images: means in
// chunks, smallest samples, deviation in single precision, grid uniformity,
// histogram tails and contrast; rectangles clipped to the image, images and
// rectangles without data, and the divisions that would be by zero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "alg/FactoryProcessTest.h"

namespace km {
namespace {

// An image of the given samples, row by row.
wxImage Image(int width, int height, int channels, int bits, const std::vector<uint32_t>& samples) {
  wxImage image(width, height, true, channels, bits);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (bits == 8) {
      image.GetData()[i] = static_cast<unsigned char>(samples[i]);
    } else {
      const uint16_t v = uint16_t(samples[i]);
      memcpy(image.GetData() + 2 * i, &v, 2);
    }
  }
  return image;
}

wxImage Uniform(int width, int height, int bits, uint32_t value) {
  return Image(width, height, 1, bits, std::vector<uint32_t>(size_t(width) * height, value));
}

TEST(TestMeasurements, MeansOverChunksAndChannels) {
  float mean = -1;
  EXPECT_EQ(RectMean(Image(3, 3, 1, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9}), {0, 0, 3, 3}, mean), TEST_PASS);
  EXPECT_FLOAT_EQ(mean, 5.0f);
  std::vector<uint32_t> colour;
  for (int i = 0; i < 4; ++i) colour.insert(colour.end(), {10, 20, 60});
  EXPECT_EQ(RectMean(Image(2, 2, 3, 8, colour), {0, 0, 2, 2}, mean), TEST_PASS);
  EXPECT_FLOAT_EQ(mean, 30.0f);
  // One chunk exactly, and one pixel more.
  const wxImage sevens = Uniform(200, 101, 16, 7);
  EXPECT_EQ(RectMean(sevens, {0, 0, 200, 100}, mean), TEST_PASS);
  EXPECT_EQ(mean, 7.0f);
  std::vector<uint32_t> more(20001, 7);
  EXPECT_EQ(RectMean(Image(20001, 1, 1, 16, more), {0, 0, 20001, 1}, mean), TEST_PASS);
  EXPECT_EQ(mean, 7.0f);
}

TEST(TestMeasurements, SmallestSampleAndItsCount) {
  float mean = 0;
  int32_t smallest = -1;
  int64_t count = -1;
  EXPECT_EQ(RectMeanMinCount(Image(4, 1, 1, 16, {4, 2, 2, 9}), {0, 0, 4, 1}, mean, smallest, count), TEST_PASS);
  EXPECT_FLOAT_EQ(mean, 4.25f);
  EXPECT_EQ(smallest, 2);
  EXPECT_EQ(count, 2);
  // Over every channel of a colour image; a smaller value starts the count
  // again.
  EXPECT_EQ(RectMeanMinCount(Image(2, 1, 3, 8, {9, 5, 7, 3, 5, 3}), {0, 0, 2, 1}, mean, smallest, count),
            TEST_PASS);
  EXPECT_EQ(smallest, 3);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(RectMeanMinCount(Uniform(3, 3, 16, 65535), {0, 0, 3, 3}, mean, smallest, count), TEST_PASS);
  EXPECT_EQ(smallest, 65535);
  EXPECT_EQ(count, 9);
}

TEST(TestMeasurements, DeviationInSinglePrecision) {
  double deviation = -1;
  EXPECT_EQ(RectStdDev(Image(4, 1, 1, 16, {10, 20, 10, 20}), {0, 0, 4, 1}, deviation), TEST_MEASURED);
  EXPECT_DOUBLE_EQ(deviation, 5.0);
  // The squares are summed in single precision: over a large rectangle the
  // sum rounds, and the result is that of the rounded sum.
  const int n = 4096 * 4096;
  wxImage big(4096, 4096, true, 1, 16);
  uint16_t* p = reinterpret_cast<uint16_t*>(big.GetData());
  for (int i = 0; i < n; ++i) p[i] = i % 4 == 0 ? 1 : 0;
  float sum = 0;
  for (int i = 0; i < n; ++i) {
    const float d = float(p[i]) - 0.25f;
    sum += d * d;
  }
  EXPECT_EQ(RectStdDev(big, {0, 0, 4096, 4096}, deviation), TEST_MEASURED);
  EXPECT_DOUBLE_EQ(deviation, std::sqrt(double(sum) / n));
  EXPECT_GT(std::fabs(deviation - std::sqrt(0.1875)), 1e-3);  // not the exact 0.433
}

TEST(TestMeasurements, GridUniformityOfCellMeans) {
  // 3 x 3 cells over 100 x 100 within a margin of 1: cells of 32 x 32 from
  // (1, 1); the middle cell at 100, the corners at 80, the rest at 90.
  wxImage image = Uniform(100, 100, 16, 90);
  uint16_t* p = reinterpret_cast<uint16_t*>(image.GetData());
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const int cx = (x - 1) / 32, cy = (y - 1) / 32;
      if (x < 1 || y < 1 || cx > 2 || cy > 2) {
        p[y * 100 + x] = 0;  // the margin and the rest beyond the cells: not measured
      } else if (cx == 1 && cy == 1) {
        p[y * 100 + x] = 100;
      } else if (cx != 1 && cy != 1) {
        p[y * 100 + x] = 80;
      }
    }
  }
  float uniformity = -1;
  int32_t largest = -1, smallest = -1;
  EXPECT_EQ(GridUniformity(image, 3, 3, uniformity, largest, smallest), TEST_MEASURED);
  EXPECT_EQ(largest, 100);
  EXPECT_EQ(smallest, 80);
  EXPECT_FLOAT_EQ(uniformity, 80.0f);

  // Dark cells beside lit ones: no uniformity; all cells dark: 0, not a
  // division by zero.
  for (int i = 0; i < 100 * 50; ++i) p[i] = 0;
  EXPECT_EQ(GridUniformity(image, 3, 3, uniformity, largest, smallest), TEST_MEASURED);
  EXPECT_EQ(smallest, 0);
  EXPECT_EQ(uniformity, 0.0f);
  uniformity = -1;
  EXPECT_EQ(GridUniformity(Uniform(100, 100, 16, 0), 3, 3, uniformity, largest, smallest), TEST_MEASURED);
  EXPECT_EQ(largest, 0);
  EXPECT_EQ(uniformity, 0.0f);
  // A grid without cells, or cells narrower than a pixel.
  EXPECT_EQ(GridUniformity(image, 0, 3, uniformity, largest, smallest), TEST_NO_DATA);
  EXPECT_EQ(GridUniformity(Uniform(2, 2, 16, 5), 3, 3, uniformity, largest, smallest), TEST_NO_DATA);
}

// 100 x 100 16-bit samples of 1000 with `lows` samples of 100 and 21 of
// 5000; T = 20.
wxImage TailImage(int lows) {
  wxImage image = Uniform(100, 100, 16, 1000);
  uint16_t* p = reinterpret_cast<uint16_t*>(image.GetData());
  for (int i = 0; i < lows; ++i) p[i * 7] = 100;
  for (int i = 0; i < 21; ++i) p[9999 - i * 5] = 5000;
  return image;
}

TEST(TestMeasurements, HistogramTailsAndContrast) {
  float high = -1, low = -1;
  EXPECT_EQ(HistogramTailLevels(TailImage(21), {0, 0, 100, 100}, high, low), TEST_MEASURED);
  EXPECT_EQ(low, 100.0f);
  EXPECT_EQ(high, 5000.0f);
  EXPECT_EQ(HistogramTailLevels(TailImage(20), {0, 0, 100, 100}, high, low), TEST_MEASURED);
  EXPECT_EQ(low, 1000.0f);  // 20 is not above the tail
  float contrast = -1;
  EXPECT_EQ(ContrastMetric(TailImage(21), {0, 0, 100, 100}, contrast, false), TEST_MEASURED);
  EXPECT_NEAR(contrast, 7.477f, 0.001f);

  // With no count above the tail the levels sit at the far ends.
  EXPECT_EQ(HistogramTailLevels(Uniform(3, 3, 8, 50), {0, 0, 3, 3}, high, low), TEST_MEASURED);
  EXPECT_EQ(low, 50.0f);
  EXPECT_EQ(high, 50.0f);
  EXPECT_EQ(HistogramTailLevels(Uniform(3, 3, 8, 255), {0, 0, 3, 3}, high, low), TEST_MEASURED);
  EXPECT_EQ(low, 255.0f);  // the top bin is never reached from below
  EXPECT_EQ(high, 255.0f);
  EXPECT_EQ(HistogramTailLevels(Uniform(3, 3, 8, 0), {0, 0, 3, 3}, high, low), TEST_MEASURED);
  EXPECT_EQ(low, 0.0f);
  EXPECT_EQ(high, 0.0f);  // nor the bottom bin from above
}

TEST(TestMeasurements, NormalisedContrastAgainstTheReferenceRegion) {
  // An 8-bit 50 x 50 image: left half 40, right half 200; the reference
  // region from (10, 10) to the edges holds both.
  std::vector<uint32_t> samples;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) samples.push_back(x < 25 ? 40 : 200);
  const wxImage image = Image(50, 50, 1, 8, samples);
  float contrast = -1;
  EXPECT_EQ(ContrastMetric(image, {20, 0, 10, 50}, contrast, true), TEST_MEASURED);
  EXPECT_FLOAT_EQ(contrast, 100.0f);
  EXPECT_EQ(ContrastMetric(image, {0, 0, 10, 10}, contrast, true), TEST_MEASURED);
  EXPECT_FLOAT_EQ(contrast, 0.0f);
  // A reference without range: 0 instead of a division by zero.
  std::vector<uint32_t> edge(2500, 40);
  for (int i = 0; i < 5; ++i) edge[size_t(i)] = 250;  // only outside the reference
  contrast = -1;
  EXPECT_EQ(ContrastMetric(Image(50, 50, 1, 8, edge), {0, 0, 10, 1}, contrast, true), TEST_MEASURED);
  EXPECT_EQ(contrast, 0.0f);
}

TEST(TestMeasurements, HistogramIsTheCallersAndStartsEmptyEachCall) {
  TestHistogram first, second;
  float mean = 0;
  ASSERT_EQ(RectHistogramMean(Image(2, 1, 3, 8, {1, 2, 3, 1, 5, 3}), {0, 0, 2, 1}, mean, first), TEST_PASS);
  ASSERT_EQ(first.Channels(), 3);
  EXPECT_EQ(first.Bins(), 256);
  EXPECT_EQ(first.Channel(0)[1], 2u);
  EXPECT_EQ(first.Channel(1)[5], 1u);
  EXPECT_EQ(first.Count(3), 2u);
  ASSERT_EQ(RectHistogramMean(Uniform(4, 4, 16, 9), {0, 0, 4, 4}, mean, second), TEST_PASS);
  EXPECT_EQ(first.Channel(0)[1], 2u);  // untouched by the second measurement
  ASSERT_EQ(second.Channels(), 1);
  EXPECT_EQ(second.Bins(), 65536);
  // The same histogram again: the counts of the last call are gone.
  ASSERT_EQ(RectHistogramMean(Uniform(4, 4, 16, 9), {0, 0, 2, 2}, mean, second), TEST_PASS);
  EXPECT_EQ(second.Count(9), 4u);
}

TEST(TestMeasurements, RectanglesAreClippedAndEmptyOnesHaveNoData) {
  // A 4 x 4 image whose right column is 100 and the rest 0.
  std::vector<uint32_t> samples(16, 0);
  for (int y = 0; y < 4; ++y) samples[size_t(y * 4 + 3)] = 100;
  const wxImage image = Image(4, 4, 1, 16, samples);
  float mean = -1;
  EXPECT_EQ(RectMean(image, {3, 0, 50, 50}, mean), TEST_PASS);
  EXPECT_EQ(mean, 100.0f);
  EXPECT_EQ(RectMean(image, {-10, -10, 12, 12}, mean), TEST_PASS);  // the top left 2 x 2
  EXPECT_EQ(mean, 0.0f);
  double deviation = -1;
  EXPECT_EQ(RectStdDev(image, {2, 0, 9, 4}, deviation), TEST_MEASURED);
  EXPECT_DOUBLE_EQ(deviation, 50.0);

  struct Case {
    const char* what;
    wxImage image;
    SampleRect rect;
  };
  const Case cases[] = {
      {"no image", wxImage(), {0, 0, 4, 4}},
      {"right of it", image, {4, 0, 2, 2}},
      {"above it", image, {0, -3, 2, 3}},
      {"no width", image, {0, 0, 0, 4}},
      {"negative height", image, {0, 3, 2, -2}},
      {"far away", image, {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX}},
  };
  for (const Case& c : cases) {
    float m = -7, high = -7, low = -7, contrast = -7;
    int32_t smallest = -7;
    int64_t count = -7;
    double d = -7;
    TestHistogram histogram;
    EXPECT_EQ(RectMean(c.image, c.rect, m), TEST_NO_DATA) << c.what;
    EXPECT_EQ(RectMeanMinCount(c.image, c.rect, m, smallest, count), TEST_NO_DATA) << c.what;
    EXPECT_EQ(RectHistogramMean(c.image, c.rect, m, histogram), TEST_NO_DATA) << c.what;
    EXPECT_EQ(RectStdDev(c.image, c.rect, d), TEST_NO_DATA) << c.what;
    EXPECT_EQ(HistogramTailLevels(c.image, c.rect, high, low), TEST_NO_DATA) << c.what;
    EXPECT_EQ(ContrastMetric(c.image, c.rect, contrast, true), TEST_NO_DATA) << c.what;
    // The outputs stay as they were.
    EXPECT_EQ(m, -7.0f) << c.what;
    EXPECT_EQ(smallest, -7) << c.what;
    EXPECT_EQ(d, -7.0) << c.what;
    EXPECT_EQ(high + low + contrast, -21.0f) << c.what;
  }
}

TEST(TestMeasurements, CentralRegionIsTheMiddleHalf) {
  const SampleRect frame = CentralRegion(wxImage(2736, 1920, false, 1, 16));
  EXPECT_EQ(frame.x, 684);
  EXPECT_EQ(frame.y, 480);
  EXPECT_EQ(frame.width, 1368);
  EXPECT_EQ(frame.height, 960);
  const SampleRect odd = CentralRegion(wxImage(7, 5, false, 1, 8));  // 1.75, 1.25, 3.5, 2.5
  EXPECT_EQ(odd.x, 1);
  EXPECT_EQ(odd.y, 1);
  EXPECT_EQ(odd.width, 3);
  EXPECT_EQ(odd.height, 2);
}

}  // namespace
}  // namespace km
