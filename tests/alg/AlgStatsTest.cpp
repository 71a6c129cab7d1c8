// Image statistics, projections, matrices, the polynomial fit, linear maps,
// gray conversion and the nearest-neighbour resize.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "LdcTestSupport.h"
#include "alg/AlgStats.h"

namespace km {
namespace {

using test::OwnedImage;

TEST(AlgMeanStd, ConstantImagesAndTheirOffsets) {
  OwnedImage grey(6, 5, 8), wide(6, 5, 16);
  grey.Fill([](int, int) { return 10u; });
  wide.Fill([](int, int) { return 10u; });
  float mean = -1, deviation = -1;
  ASSERT_EQ(ImageMeanStd(grey.View(), &mean, &deviation), 0);
  EXPECT_FLOAT_EQ(mean, 10.5f);
  // 30 differences of 0.5 give sqrt(7.5 / 29) = 0.509 with a divisor of n - 1, and the whole-image
  // function adds another 0.5, about 1.009.
  EXPECT_GT(deviation, 1.0f);  // every difference to the raised mean is 0.5
  EXPECT_LT(deviation, 1.01f);
  const AlgRect all{0, 0, 6, 5};
  ASSERT_EQ(RoiMeanStd(all, grey.View(), &mean, &deviation), 0);
  EXPECT_FLOAT_EQ(mean, 10.5f);
  // The same 0.509 without the extra 0.5. A divisor of n would give exactly 0.5 and fail here.
  EXPECT_GT(deviation, 0.5f);
  EXPECT_LT(deviation, 0.51f);
  ASSERT_EQ(RoiMeanStd(all, wide.View(), &mean, &deviation), 0);
  // For 16-bit samples the rectangle version leaves the mean at 10 and shows the 0.5 in the
  // deviation, so the expected values depend on both depth and function.
  EXPECT_EQ(mean, 10.0f);
  EXPECT_EQ(deviation, 0.5f);
  ASSERT_EQ(ImageMeanStd(wide.View(), &mean, &deviation), 0);
  EXPECT_FLOAT_EQ(mean, 10.5f);
}

TEST(AlgMeanStd, WideSumsStayExactBeyondThirtyTwoBits) {
  // 2736 x 1920 samples of 65535 pass 2^32 as a plain sum.
  OwnedImage frame(2736, 1920, 16);
  // Odd and even columns average 65534, and the raised mean is 65534.5. A sum that wrapped at 32
  // bits would land far away from it.
  frame.Fill([](int x, int) { return x % 2 ? 65535u : 65533u; });
  float mean, deviation;
  ASSERT_EQ(ImageMeanStd(frame.View(), &mean, &deviation), 0);
  EXPECT_FLOAT_EQ(mean, 65534.5f);
}

TEST(AlgMeanStd, FailuresAndDegenerateInputs) {
  OwnedImage one(1, 1, 8), image(4, 4, 8);
  one.Set(0, 200);
  image.Fill([](int x, int y) { return uint32_t(x + 4 * y); });
  float mean = -1, deviation = -1;
  // One pixel: a mean, and no spread rather than a division by zero.
  ASSERT_EQ(ImageMeanStd(one.View(), &mean, &deviation), 0);
  EXPECT_FLOAT_EQ(mean, 200.5f);
  EXPECT_EQ(deviation, 0.0f);
  // Left equals right, so the rectangle is empty: here the right edge is excluded. That is a
  // success with zeros, without the usual 0.5.
  ASSERT_EQ(RoiMeanStd(AlgRect{2, 2, 2, 3}, image.View(), &mean, &deviation), 0);
  EXPECT_EQ(mean, 0.0f);
  EXPECT_EQ(deviation, 0.0f);
  float means[3] = {-1, -1, -1}, devs[3] = {-1, -1, -1};
  ASSERT_EQ(RoiChannelMeanStd(AlgRect{1, 1, 1, 1}, image.View(), means, devs), 0);
  EXPECT_EQ(means[0], 0.0f);
  EXPECT_EQ(devs[0], 0.0f);

  LdcImage none = image.View();
  none.data = nullptr;
  EXPECT_EQ(ImageMeanStd(none, &mean, &deviation), 102);
  // Left 3 beyond right 1 is an error, unlike the empty rectangle above.
  EXPECT_EQ(RoiMeanStd(AlgRect{3, 0, 1, 2}, image.View(), &mean, &deviation), 102);
  EXPECT_EQ(ImageChannelMeanStd(none, means, devs), 102);
  // A rectangle reaching past the image is clipped to it.
  ASSERT_EQ(RoiMeanStd(AlgRect{2, 2, 40, 40}, image.View(), &mean, &deviation), 0);
  // Columns and rows 2 and 3 remain, with samples 10, 11, 14 and 15: 12.5 plus 0.5 is 13.
  EXPECT_FLOAT_EQ(mean, (10 + 11 + 14 + 15) / 4.0f + 0.5f);
}

TEST(AlgMeanStd, ChannelStatistics) {
  OwnedImage colour(4, 2, 8, 2), luma(4, 2, 8, 1);
  colour.Fill([](int, int) { return 20u; });  // samples 20, 21, 22
  luma.Fill([](int, int) { return 50u; });   // chroma 50, luma 51
  float means[3], devs[3];
  ASSERT_EQ(ImageChannelMeanStd(colour.View(), means, devs), 0);
  EXPECT_FLOAT_EQ(means[0], 20.5f);
  EXPECT_FLOAT_EQ(means[2], 22.5f);
  // 21 - 21.5 = -0.5 becomes 0 when truncated, so the raised mean leaves no trace in the
  // deviation.
  EXPECT_EQ(devs[1], 0.0f);  // differences truncated to integers
  ASSERT_EQ(ImageChannelMeanStd(luma.View(), means, devs), 0);
  // In the two-sample format the first mean is the luma's, 51 plus 0.5, not the chroma's 50.
  EXPECT_FLOAT_EQ(means[0], 51.5f);
  ASSERT_EQ(RoiChannelMeanStd(AlgRect{0, 0, 4, 2}, luma.View(), means, devs), 0);
  // The rectangle version gives 0.5 more than the whole-image one for the same pixels, so the two
  // are not interchangeable.
  EXPECT_FLOAT_EQ(means[0], 52.0f);
  EXPECT_FLOAT_EQ(devs[0], 0.5f);
}

TEST(AlgProjection, CountsStrictlyAboveOrBelowTheLevel) {
  OwnedImage image(4, 3, 16);
  image.Fill([](int x, int y) { return uint32_t(100 * x + y); });
  std::vector<int32_t> columns(4, 0), rows(3, 0);
  ASSERT_EQ(ColumnProjection(AlgRect{0, 0, 4, 3}, image.View(), 201, 1, columns.data()), 0);
  // Column 2 holds 200, 201 and 202, of which just 202 is above 201; column 3 starts at 300 and
  // counts in all three rows.
  EXPECT_EQ(columns, (std::vector<int32_t>{0, 0, 1, 3}));  // 201 itself does not count
  ASSERT_EQ(RowProjection(AlgRect{1, 0, 4, 3}, image.View(), 200, 0, rows.data()), 0);
  // With the flag at 0 samples below the level count: of columns 1 to 3 just column 1, with 100 to
  // 102, is under 200. The caller must zero the counters before a fresh count.
  EXPECT_EQ(rows, (std::vector<int32_t>{1, 1, 1}));
  // Counts add up over calls.
  ASSERT_EQ(RowProjection(AlgRect{1, 0, 4, 3}, image.View(), 200, 0, rows.data()), 0);
  EXPECT_EQ(rows[0], 2);
  OwnedImage colour(4, 3, 8, 2);
  EXPECT_EQ(ColumnProjection(AlgRect{0, 0, 4, 3}, colour.View(), 1, 1, columns.data()), 106);
  EXPECT_EQ(ColumnProjection(AlgRect{0, 0, 4, 3}, image.View(), 1, 1, nullptr), 102);
  EXPECT_EQ(RowProjection(AlgRect{0, 3, 4, 2}, image.View(), 1, 1, rows.data()), 102);

  const int32_t values[] = {-5, 3, 9, 2};
  EXPECT_EQ(ArrayMax(values, 4), 9);
  // For the single value -5 the result is 0, so it need not be one of the array's values.
  EXPECT_EQ(ArrayMax(values, 1), 0);
}

TEST(AlgMatrix, InverseTransposeAndProduct) {
  double a[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4}, copy[9], inverse[9], product[9];
  std::copy(a, a + 9, copy);
  // The inversion gets a copy, so a is sure to hold its original values for the product check.
  ASSERT_EQ(MatrixInverse(copy, inverse, 3), 0);
  ASSERT_EQ(MatrixMultiply(a, inverse, product, 3, 3, 3), 0);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(product[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12);
  // A leading zero whose lower entries are all <= 0 is never swapped away.
  double singular[4] = {0, 1, -1, 2}, out[4];
  EXPECT_EQ(MatrixInverse(singular, out, 2), 105);
  double swapped[4] = {0, 1, 1, 2};
  ASSERT_EQ(MatrixInverse(swapped, out, 2), 0);
  // The 1 below the leading zero is larger, so the rows are swapped. The determinant is -1 and the
  // first entry of the inverse 2 / -1 = -2.
  EXPECT_NEAR(out[0], -2, 1e-12);
  EXPECT_EQ(MatrixInverse(swapped, out, 1), 102);
  const double m[6] = {1, 2, 3, 4, 5, 6};
  double t[6];
  ASSERT_EQ(MatrixTranspose(m, t, 2, 3), 0);
  // The 2 x 3 matrix becomes 3 x 2, stored by rows as 1, 4, 2, 5, 3, 6.
  EXPECT_EQ(t[1], 4);
  EXPECT_EQ(t[4], 3);
  EXPECT_EQ(MatrixMultiply(m, t, product, 0, 3, 2), 102);

  const double x[] = {0, 1, 2, 3, 4}, y[] = {1, 3, 9, 19, 33};  // 1 + 0x + 2x^2
  double c[3];
  // Degree 2 fills three coefficients, lowest power first, so c needs one place more than the
  // degree.
  ASSERT_EQ(PolyFit(x, y, c, 2, 5), 0);
  EXPECT_NEAR(c[0], 1, 1e-9);
  EXPECT_NEAR(c[1], 0, 1e-9);
  EXPECT_NEAR(c[2], 2, 1e-9);
}

TEST(AlgMaps, LinearMapsGrayAndResize) {
  OwnedImage src(3, 1, 8), dst(3, 1, 8);
  src.Set(0, 5);
  src.Set(1, 50);
  src.Set(2, 200);
  dst.Fill([](int, int) { return 7u; });
  ASSERT_EQ(LinearSampleMap(src.View(), dst.View(), 10, 100, 2.0f, 1.0f), 0);
  EXPECT_EQ(dst.At(0, 0), 7u);    // below low: untouched
  // 50 x 2 + 1 = 101, while 200 gives 401 and is held at 255.
  EXPECT_EQ(dst.At(1, 0), 101u);
  EXPECT_EQ(dst.At(2, 0), 255u);  // limited
  // Gains that no integer holds are limited before conversion.
  ASSERT_EQ(LinearSampleMap(src.View(), dst.View(), 0, 1, 1e30f, 0), 0);
  EXPECT_EQ(dst.At(1, 0), 255u);
  // The sample 50 lies above high and is still mapped, so the gain decides the result. Converting
  // NaN to an integer is undefined in C++, hence the fixed 0.
  ASSERT_EQ(LinearSampleMap(src.View(), dst.View(), 0, 1, NAN, 0), 0);
  EXPECT_EQ(dst.At(1, 0), 0u);
  ASSERT_EQ(LinearSampleMap(src.View(), dst.View(), 100, 10, 2.0f, 1.0f), 0);  // low >= high
  EXPECT_EQ(dst.At(1, 0), 0u);

  OwnedImage wide(2, 1, 16, 1), wideOut(2, 1, 16, 1);
  wide.Fill([](int x, int) { return uint32_t(1000 * (x + 1)); });
  const float lows[] = {0, 0}, highs[] = {1, 60000}, gains[] = {1, 30}, offsets[] = {0, 0};
  ASSERT_EQ(ChannelLinearMap(wide.View(), wideOut.View(), lows, highs, gains, offsets), 0);
  // Each sample of a pixel has its own limits and gain: the second ones are 1001 and 2001, times
  // 30. The limit of 60000 applies to the input, so 60030 passes.
  EXPECT_EQ(wideOut.Get(1), 30030u);
  EXPECT_EQ(wideOut.Get(3), 60030u);
  EXPECT_EQ(ChannelLinearMap(wide.View(), wideOut.View(), nullptr, highs, gains, offsets), 102);

  OwnedImage bgr(2, 1, 8, 2), gray(2, 1, 8);
  bgr.bytes = {10, 20, 30, 255, 255, 255};
  LdcImage g = gray.View();
  ASSERT_EQ(ToGray8(bgr.View(), g), 0);
  // The bytes are in blue, green, red order; the weighted sum 21.85 is truncated to 21, not
  // rounded.
  EXPECT_EQ(gray.bytes[0], int(0.299 * 30 + 0.587 * 20 + 0.114 * 10));
  EXPECT_EQ(gray.bytes[1], 255);
  LdcImage bad = bgr.View();
  bad.format = 3;
  EXPECT_EQ(ToGray8(bad, g), 107);

  OwnedImage big(4, 4, 16), small(2, 2, 16);
  big.Fill([](int x, int y) { return uint32_t(10 * y + x); });
  ASSERT_EQ(ResizeNearest(big.View(), small.View()), 0);
  // Target (1, 1) takes source (2, 2), 10 x 2 + 2 = 22: coordinates are scaled by 2 with no shift
  // to pixel centres.
  EXPECT_EQ(small.At(1, 1), 22u);
  LdcImage twoSamples = small.View();
  twoSamples.format = 1;
  small.Fill([](int, int) { return 9u; });
  EXPECT_EQ(ResizeNearest(big.View(), twoSamples), 1005);
  EXPECT_EQ(small.At(0, 0), 9u);  // refused before any sample is written
  LdcImage empty = big.View();
  empty.width = 0;
  // An image without width has its own code, apart from the 1005 for differing formats.
  EXPECT_EQ(ResizeNearest(empty, small.View()), 1001);
}

}  // namespace
}  // namespace km
