// The histogram and tone curve: range from the tails, the stretch, gamma,
// the output histogram and what the curve refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "imageprocess/ToneCurve.h"

namespace km {
namespace {

AlgoImage Image(int32_t bits, const std::vector<int32_t>& samples, int32_t channels = 1) {
  AlgoImage image(int32_t(samples.size()) / channels, 1, channels, bits);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (bits == 8)
      image.Data()[i] = uint8_t(samples[i]);
    else
      image.Words()[i] = uint16_t(samples[i]);
  }
  return image;
}

std::vector<int32_t> Samples(const AlgoImage& image) {
  std::vector<int32_t> out;
  for (int64_t i = 0; i < image.SampleCount(); ++i)
    out.push_back(image.Bits() == 8 ? image.Data()[i] : image.Words()[i]);
  return out;
}

std::vector<int32_t> Repeat(std::vector<std::pair<int32_t, int32_t>> runs) {
  std::vector<int32_t> out;
  for (const auto& r : runs) out.insert(out.end(), size_t(r.first), r.second);
  return out;
}

TEST(ToneCurveTest, RangeFromTheTails) {
  struct Case {
    std::vector<int32_t> samples;
    int32_t low, high;
  } cases[] = {
      // 1000 samples: 1% is 10.
      {Repeat({{10, 0}, {990, 200}}), 0, 200},
      {Repeat({{9, 0}, {1, 30}, {985, 200}, {5, 250}}), 30, 200},
      {Repeat({{995, 100}, {5, 220}, {5, 230}}), 100, 220},
      // Fewer than 100 samples: nothing to cut, the whole scale.
      {Repeat({{50, 120}}), 0, 255},
  };
  for (const Case& c : cases) {
    const ToneCurve curve(Image(8, c.samples));
    EXPECT_EQ(curve.Range().low, c.low);
    EXPECT_EQ(curve.Range().high, c.high);
    EXPECT_EQ(curve.Range().manual, 0);
  }
  const ToneCurve deep(Image(16, Repeat({{50, 120}})));
  EXPECT_EQ(deep.binCount, 65536);
  EXPECT_EQ(deep.Range().high, 65535);
}

TEST(ToneCurveTest, StretchAndGamma) {
  ToneCurve curve(Image(8, Repeat({{500, 60}, {500, 180}})));
  curve.FullRange();
  for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(curve.Lut().table[size_t(i)], i);
  AlgoImage unchanged = Image(8, {0, 1, 128, 254, 255});
  ASSERT_TRUE(curve.ApplyTo(unchanged));
  EXPECT_EQ(Samples(unchanged), (std::vector<int32_t>{0, 1, 128, 254, 255}));

  ASSERT_TRUE(curve.SetGamma(2.0f));
  EXPECT_EQ(curve.Lut().table[128], 64);  // trunc((128 / 255)^2 x 255)
  EXPECT_EQ(curve.Lut().table[255], 255);
  EXPECT_EQ(curve.Lut().table[0], 0);
  ASSERT_TRUE(curve.SetGamma(1.0f));

  // SetRange (100, 50) keeps the range; (50, 50) is a step at 50.
  curve.SetRange(40, 200);
  curve.SetRange(100, 50);
  EXPECT_EQ(curve.Range().low, 40);
  EXPECT_EQ(curve.Range().high, 200);
  EXPECT_EQ(curve.Lut().table[120], int32_t(255.0 * 80 / 160));
  curve.SetRange(50, 50);
  for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(curve.Lut().table[size_t(i)], i < 50 ? 0 : 255) << i;
  // Levels outside the table are left out of the stretch.
  curve.SetRange(-100, 400);
  EXPECT_EQ(curve.Lut().table[0], int32_t(255.0 * 100 / 500));
  EXPECT_EQ(curve.Lut().table[255], int32_t(255.0 * 355 / 500));

  // Refused gammas keep the curve.
  for (float g : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()})
    EXPECT_FALSE(curve.SetGamma(g)) << g;
  EXPECT_EQ(curve.Gamma(), 1.0f);

  // 16 bits: the table has 65536 entries and ApplyTo keeps 16 bits.
  ToneCurve deep(Image(16, Repeat({{50, 1000}, {50, 3000}})));
  deep.SetRange(1000, 3000);
  AlgoImage image = Image(16, {500, 1000, 2000, 3000, 65535}, 1);
  ASSERT_TRUE(deep.ApplyTo(image));
  EXPECT_EQ(Samples(image), (std::vector<int32_t>{0, 0, 32767, 65535, 65535}));
}

TEST(ToneCurveTest, OutputHistogramIsNormalisedAfterEveryUpdate) {
  const AlgoImage image = Image(8, Repeat({{300, 10}, {600, 100}, {100, 250}}), 1);
  ToneCurve curve(image);
  const auto check = [&](const char* what) {
    EXPECT_FLOAT_EQ(curve.Output().MaxBin(), 1.0f) << what;
    EXPECT_EQ(curve.Output().binCount, 256);
  };
  check("built");
  EXPECT_FLOAT_EQ(curve.bins[100], 600.0f);  // the image histogram keeps counts
  curve.SetRange(0, 255);
  EXPECT_FLOAT_EQ(curve.Output().bins[10], 0.5f);
  EXPECT_FLOAT_EQ(curve.Output().bins[250], 1.0f / 6);
  curve.SetRange(50, 150);  // 10 maps to 0, 250 to 255
  EXPECT_FLOAT_EQ(curve.Output().bins[0], 0.5f);
  check("range");
  curve.SetLogScale(1);
  EXPECT_FLOAT_EQ(curve.Output().bins[0], std::log(300.0f) / std::log(600.0f));
  EXPECT_TRUE(std::isinf(curve.Output().bins[1]));  // an empty bin
  check("log");
  ASSERT_TRUE(curve.SetGamma(0.5f));
  check("gamma");
  curve.AutoRange();
  check("auto");
  EXPECT_EQ(curve.Range().manual, 0);

  // A histogram with no bin above 0 stays as it is.
  ToneHistogram empty;
  empty.bins.assign(4, 0.0f);
  empty.Normalize();
  EXPECT_EQ(empty.MaxBin(), 0.0f);
}

TEST(ToneCurveTest, RefusesImagesItsTableCannotMap) {
  const ToneCurve narrow(Image(8, {1, 2, 3}));
  AlgoImage deep = Image(16, {1000, 2000});
  EXPECT_FALSE(narrow.ApplyTo(deep));
  EXPECT_EQ(Samples(deep), (std::vector<int32_t>{1000, 2000}));

  // Another depth: no bins, no table, nothing applied.
  AlgoImage wide(2, 1, 1, 32);
  memset(wide.Data(), 0x11, 8);
  const ToneCurve none(wide);
  EXPECT_EQ(none.binCount, 0);
  EXPECT_EQ(none.Lut().size, 0);
  AlgoImage eight = Image(8, {5, 6});
  EXPECT_FALSE(none.ApplyTo(eight));
  EXPECT_FALSE(none.ApplyTo(wide));
  EXPECT_EQ(Samples(eight), (std::vector<int32_t>{5, 6}));

  // A wider table on an 8-bit image keeps the low 8 bits of each entry:
  // 65535 x 1 / 511 = 128, 65535 x 255 / 511 = 32703 (low byte 191).
  ToneCurve curve(Image(16, Repeat({{10, 0}, {10, 65535}})));
  curve.SetRange(0, 511);
  AlgoImage small = Image(8, {0, 1, 255});
  ASSERT_TRUE(curve.ApplyTo(small));
  EXPECT_EQ(Samples(small), (std::vector<int32_t>{0, 128, 191}));
}

}  // namespace
}  // namespace km
