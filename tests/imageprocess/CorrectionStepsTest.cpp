// The correction steps: their worked examples, their tables and the codes
// of missing or broken tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "CorrectionTestSupport.h"
#include "imageprocess/CorrectionSteps.h"
#include "imageprocess/CorrectionTables.h"

namespace km {
namespace {

using test::CorrectionTest;
using test::LogCapture;
using test::MakeImage;
using test::MakeRecord;
using test::SamplesOf;
using test::Uniform16;
using test::WriteFile;

class CorrectionStepsTest : public CorrectionTest {
 protected:
  // Dark image and offset table of (binning, level).
  void WriteDark(int binning, int level, const wxImage& dark, int offset) {
    ASSERT_TRUE(dark.SaveFile(wxString::FromUTF8(DarkImagePath(binning, level).c_str())));
    ASSERT_TRUE(WriteOffsetValue(level, binning, offset));
  }
  // Runs the dark step of (0, level) on one row of samples.
  std::vector<uint16_t> Dark(int level, int bits, const std::vector<uint16_t>& samples,
                             int32_t* result = nullptr) {
    AlgoImage image = MakeRecord(int(samples.size()), 1, 1, bits, samples);
    DarkSubtractionStep step;
    const int32_t r = step.SetKeys(level, 0).Apply(image);
    if (result) *result = r;
    return SamplesOf(image);
  }
  std::vector<uint16_t> Shade(const CaptureInfo& info, AlgoImage image, int32_t* result) {
    ShadingCorrectionStep step;
    step.SetKeys(info);
    *result = step.Apply(image);
    return SamplesOf(image);
  }
};

TEST_F(CorrectionStepsTest, DarkSubtractionWorkedExamples) {
  // Offset 1000 (base 800): each input over its dark value.
  struct Case {
    uint16_t input, dark, expected;
  } cases[] = {
      {1500, 1200, 1300}, {1100, 1200, 979},  // 900 x 0.19999998807907 + 800 is just below 980
      {100, 1600, 999},                       // -500 is taken as the offset
      {1000, 1000, 1000}, {65000, 100, 65535}, {0, 65535, 999},
  };
  std::vector<uint16_t> input, dark, expected;
  for (const Case& c : cases) {
    input.push_back(c.input);
    dark.push_back(c.dark);
    expected.push_back(c.expected);
  }
  const int n = int(input.size());
  WriteDark(0, 7, MakeImage(n, 1, 1, 16, dark), 1000);
  int32_t result = -1;
  EXPECT_EQ(Dark(7, 16, input, &result), expected);
  EXPECT_EQ(result, STEP_OK);

  // Offset 0: every sample below its dark value becomes 0.
  WriteDark(0, 2, MakeImage(3, 1, 1, 16, {500, 500, 500}), 0);
  EXPECT_EQ(Dark(2, 16, {499, 500, 800}), (std::vector<uint16_t>{0, 0, 300}));

  // 8 bits: full scale is 255.
  WriteDark(0, 3, MakeImage(3, 1, 1, 8, {50, 0, 100}), 10);
  EXPECT_EQ(Dark(3, 8, {200, 250, 90}), (std::vector<uint16_t>{160, 255, 8}));
}

// The dark step's arithmetic written out as it is defined, in single and
// double precision.
int32_t DarkReference(int32_t sample, int32_t dark, int32_t offset, int32_t fullScale) {
  const float w = 0.8f;
  const float base = float(double(offset) * double(w));
  int32_t v = sample - dark + offset;
  if (v < offset) {
    if (v < 0) v = offset;
    v = int32_t(double(v) * double(1.0f - w) + double(base));
  }
  return v > fullScale ? fullScale : v;
}

TEST_F(CorrectionStepsTest, DarkSubtractionFollowsItsArithmeticOnEverySample) {
  std::mt19937 random(20240607);
  int level = 10;
  for (int bits : {16, 8}) {
    const int top = bits == 8 ? 255 : 65535;
    for (int offset : {0, 1, 2, 17, 999, 1000, 40000, 65534, 65535}) {
      // An odd count, so that the tail after the last full group of samples
      // is covered too; half the pairs lie close together.
      const int n = 4099;
      std::vector<uint16_t> input(n), dark(n), expected(n);
      for (int i = 0; i < n; ++i) {
        input[i] = uint16_t(random() % (top + 1));
        const int near = int(input[i]) + int(random() % 41) - 20;
        dark[i] = uint16_t(i % 2 ? random() % (top + 1) : std::min(top, std::max(0, near)));
        expected[i] = uint16_t(DarkReference(input[i], dark[i], offset, top));
      }
      WriteDark(0, ++level, MakeImage(n, 1, 1, bits, dark), offset);
      EXPECT_EQ(Dark(level, bits, input), expected) << bits << " bits, offset " << offset;
    }
  }
}

TEST_F(CorrectionStepsTest, DarkSubtractionRefusesMissingAndBrokenTables) {
  const std::vector<uint16_t> input = {1500, 1100, 42};
  int32_t result = 0;
  // No dark image, no offset.
  EXPECT_EQ(Dark(4, 16, input, &result), input);
  EXPECT_EQ(result, STEP_DARK_FAILED);
  WriteDark(0, 4, MakeImage(3, 1, 1, 16, {1, 2, 3}), 100);
  ASSERT_EQ(remove(OffsetTablePath(0, 4).c_str()), 0);
  EXPECT_EQ(Dark(4, 16, input, &result), input);
  EXPECT_EQ(result, STEP_DARK_FAILED);

  // A dark image of another layout, or one that is no image.
  LogCapture log;
  struct Broken {
    int level;
    wxImage dark;
  } broken[] = {
      {5, MakeImage(4, 1, 1, 16, {1, 2, 3, 4})},
      {6, MakeImage(3, 1, 1, 8, {1, 2, 3})},
      {7, MakeImage(1, 3, 1, 16, {1, 2, 3})},
      {8, MakeImage(3, 1, 3, 16, {})},
  };
  for (const Broken& b : broken) {
    WriteDark(0, b.level, b.dark, 100);
    EXPECT_EQ(Dark(b.level, 16, input, &result), input) << b.level;
    EXPECT_EQ(result, STEP_DARK_FAILED) << b.level;
  }
  EXPECT_EQ(log.Count("differ"), 4u);
  ASSERT_TRUE(WriteFile(DarkImagePath(0, 9), "II*\0garbage that is no TIFF"));
  ASSERT_TRUE(WriteOffsetValue(9, 0, 100));
  EXPECT_EQ(Dark(9, 16, input, &result), input);
  EXPECT_EQ(result, STEP_DARK_FAILED);
  EXPECT_TRUE(log.Contains("cannot be loaded"));
}

TEST_F(CorrectionStepsTest, ShadingWorkedExamplesAndUnusableGains) {
  ASSERT_TRUE(WriteFile(Table("Sd_Table_0_3.txt"), "100"));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    uint16_t input;
    float gain;
    uint16_t expected;
  } cases[] = {
      {300, 0.5f, 500}, {40000, 0.5f, 65535},  // 39900 / 0.5 + 100 passes full scale
      {300, 1.0f, 300}, {12345, 1.0f, 12345}, {50, 0.5f, 0},         {300, 0.0f, 65535},
      {50, 0.0f, 0},    {300, 1e-6f, 65535},  {300, nan, 0},         {300, -0.5f, 0},
      {300, inf, 100},  {300, 1e-30f, 65535}, {65535, 0.99f, 65535},
  };
  std::vector<uint16_t> input, expected;
  std::vector<float> gains;
  for (const Case& c : cases) {
    input.push_back(c.input);
    gains.push_back(c.gain);
    expected.push_back(c.expected);
  }
  ASSERT_TRUE(test::WriteGains(Table("FFTable_2_0_5.dat"), gains));
  CaptureInfo info;
  info.level = 3;
  info.shadingKeyD = 2;
  info.shadingKeyC = 5;
  int32_t result = -1;
  EXPECT_EQ(Shade(info, MakeRecord(int(input.size()), 1, 1, 16, input), &result), expected);
  EXPECT_EQ(result, STEP_OK);

  // 8 bits: limited to 255.
  ASSERT_TRUE(WriteFile(Table("Sd_Table_0_4.txt"), "10"));
  ASSERT_TRUE(test::WriteGains(Table("FFTable_0_0_0.dat"), {0.5f, 0.5f}));
  info = CaptureInfo();
  info.level = 4;
  EXPECT_EQ(Shade(info, MakeRecord(2, 1, 1, 8, {60, 200}), &result),
            (std::vector<uint16_t>{110, 255}));
}

// The shading step's arithmetic as it is defined: the difference divided by
// the gain in double precision, the dark level added, limited, truncated.
int32_t ShadingReference(int32_t sample, float gain, int32_t darkLevel, int32_t fullScale) {
  double v = double(sample - darkLevel) / double(gain) + darkLevel;
  if (!(v > 0)) return 0;  // NaN included
  return v > fullScale ? fullScale : int32_t(v);
}

TEST_F(CorrectionStepsTest, ShadingFollowsItsArithmeticOnEverySample) {
  std::mt19937 random(77);
  std::uniform_real_distribution<float> spread(0.05f, 2.0f);
  int level = 20;
  for (int bits : {16, 8}) {
    const int top = bits == 8 ? 255 : 65535;
    for (int dark : {0, 100, 3000, 65535}) {
      const int n = 6007;
      std::vector<uint16_t> input(n), expected(n);
      std::vector<float> gains(n);
      for (int i = 0; i < n; ++i) {
        input[i] = uint16_t(random() % (top + 1));
        const int x = int(input[i]) - dark;
        switch (i % 4) {
          case 0:
            gains[i] = spread(random);
            break;
          // Quotients a hair from a whole number, on either side.
          case 1: {
            const double whole = std::round(x / double(spread(random)));
            const double hair = (random() % 2 ? 1 : -1) * 1e-3 * (random() % 8);
            gains[i] = whole + hair == 0 ? 1.0f : float(x / (whole + hair));
            break;
          }
          case 2:
            gains[i] = float(x) / float(random() % 4096 + 1);
            break;
          default:
            gains[i] = (random() % 3 == 0) ? 1.0f : 0.5f;
            break;
        }
        expected[i] = uint16_t(ShadingReference(input[i], gains[i], dark, top));
      }
      ASSERT_TRUE(
          WriteFile(Table("Sd_Table_0_" + std::to_string(++level) + ".txt"), std::to_string(dark)));
      ASSERT_TRUE(test::WriteGains(Table("FFTable_9_0_9.dat"), gains));
      CaptureInfo info;
      info.level = level;
      info.shadingKeyD = info.shadingKeyC = 9;
      // On a record that shares its source, and in place on one of its own.
      const wxImage source = MakeImage(n, 1, 1, bits, input);
      AlgoImage shared, own;
      shared.ShareFrom(source);
      own.LoadFrom(source);
      ShadingCorrectionStep step;
      step.SetKeys(info);
      for (AlgoImage* record : {&shared, &own}) {
        EXPECT_EQ(step.Apply(*record), STEP_OK);
        EXPECT_EQ(SamplesOf(*record), expected) << bits << " bits, dark level " << dark;
      }
      EXPECT_EQ(SamplesOf(source), input);
    }
  }
}

TEST_F(CorrectionStepsTest, ShadingRefusesMissingTablesAndGainTablesOfAnotherSize) {
  const std::vector<uint16_t> input = {300, 400, 500, 600};
  const AlgoImage image = MakeRecord(2, 2, 1, 16, input);
  CaptureInfo info;
  info.level = 6;
  int32_t result = 0;
  ASSERT_TRUE(test::WriteGains(Table("FFTable_0_0_0.dat"), {0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(Shade(info, image, &result), input);  // no dark-level table
  EXPECT_EQ(result, STEP_SHADING_FAILED);

  ASSERT_TRUE(WriteFile(Table("Sd_Table_0_6.txt"), "0"));
  for (size_t count : {0, 3, 5, 8}) {
    ASSERT_TRUE(test::WriteGains(Table("FFTable_0_0_0.dat"), std::vector<float>(count, 0.5f)));
    EXPECT_EQ(Shade(info, image, &result), input) << count;
    EXPECT_EQ(result, STEP_SHADING_FAILED) << count;
  }
  ASSERT_EQ(remove(Table("FFTable_0_0_0.dat").c_str()), 0);
  EXPECT_EQ(Shade(info, image, &result), input);
  EXPECT_EQ(result, STEP_SHADING_FAILED);
  // The table of the right size: the step runs.
  ASSERT_TRUE(test::WriteGains(Table("FFTable_0_0_0.dat"), std::vector<float>(4, 0.5f)));
  EXPECT_EQ(Shade(info, image, &result), (std::vector<uint16_t>{600, 800, 1000, 1200}));
  EXPECT_EQ(result, STEP_OK);
}

TEST_F(CorrectionStepsTest, BaseClamp) {
  ASSERT_TRUE(WriteFile(Table("Threshold_0_2.txt"), "120"));
  ASSERT_TRUE(WriteFile(Table("Threshold_1_2.txt"), "300"));
  struct Case {
    int binning, bits;
    std::vector<uint16_t> input, expected;
    int32_t result;
  } cases[] = {
      {0, 16, {100, 120, 130, 0}, {120, 120, 130, 120}, STEP_OK},
      {0, 8, {100, 120, 130, 0}, {120, 120, 130, 120}, STEP_OK},
      // A 16-bit threshold above 8-bit full scale raises to full scale.
      {1, 8, {100, 255, 0, 3}, {255, 255, 255, 255}, STEP_OK},
      {1, 16, {100, 400, 0, 3}, {300, 400, 300, 300}, STEP_OK},
      {2, 16, {100, 400, 0, 3}, {100, 400, 0, 3}, STEP_BASE_FAILED},  // no table
  };
  for (const Case& c : cases) {
    AlgoImage image = MakeRecord(4, 1, 1, c.bits, c.input);
    CaptureInfo info;
    info.level = 2;
    info.binning = c.binning;
    BaseCorrectionStep step;
    step.LoadThreshold(info);
    EXPECT_EQ(step.Apply(image), c.result);
    EXPECT_EQ(SamplesOf(image), c.expected) << c.binning << " " << c.bits;
  }
}

// A w x h image of one value with other values placed at (x, y).
AlgoImage Field(int w, int h, int channels, int bits, uint16_t value,
                std::vector<std::vector<int>> placed) {
  std::vector<uint16_t> s(size_t(w) * h * channels, value);
  for (const auto& p : placed) s[(size_t(p[1]) * w + p[0]) * channels + p[2]] = uint16_t(p[3]);
  return MakeRecord(w, h, channels, bits, s);
}

TEST_F(CorrectionStepsTest, NoiseReductionWorkedExamples) {
  struct Case {
    const char* what;
    int bits;
    uint16_t background, centre, expected;
  } cases[] = {
      // m = 733, s about 1508.5, ratio about 2.06, h about 1185.5.
      {"bright outlier", 16, 200, 5000, 200},
      // m = 300, limit 471 > range 2: the flat branch.
      {"flat dark area", 16, 300, 302, 300},
      {"8-bit outlier", 8, 10, 200, 10},
      // m = 0 with s > 0: an infinite ratio; only the zeros lie below h.
      {"zero mean", 8, 0, 8, 0},
      // Not flat (range 2000 > 384), ratio 0.16 <= 0.22: kept.
      {"bright but ordinary", 16, 5000, 7000, 7000},
  };
  for (const Case& c : cases) {
    AlgoImage image = Field(5, 5, 1, c.bits, c.background, {{2, 2, 0, c.centre}});
    EXPECT_EQ(NoiseReductionStep().Apply(image), STEP_OK);
    std::vector<uint16_t> expected(25, c.background);
    expected[12] = c.expected;
    EXPECT_EQ(SamplesOf(image), expected) << c.what;
  }
  // The flat branch's weighted mean: a dark 16-bit slope.
  AlgoImage slope = MakeRecord(3, 3, 1, 16, {100, 101, 102, 100, 101, 102, 100, 101, 110});
  NoiseReductionStep().Apply(slope);
  EXPECT_EQ(SamplesOf(slope)[4],
            (100 + 2 * 101 + 102 + 2 * 100 + 4 * 101 + 2 * 102 + 100 + 2 * 101 + 110) / 16);
}

TEST_F(CorrectionStepsTest, NoiseReductionKeepsEdgesAndConstantsAndFiltersChannelsApart) {
  // Outliers on the outermost rows and columns stay.
  AlgoImage edges =
      Field(6, 5, 1, 16, 200, {{0, 2, 0, 5000}, {5, 1, 0, 5000}, {3, 0, 0, 5000}, {2, 4, 0, 5000}});
  const std::vector<uint16_t> before = SamplesOf(edges);
  NoiseReductionStep().Apply(edges);
  EXPECT_EQ(SamplesOf(edges), before);

  for (uint16_t v : {0, 1279, 40000, 65535}) {
    AlgoImage flat = Field(7, 4, 1, 16, v, {});
    NoiseReductionStep().Apply(flat);
    EXPECT_EQ(SamplesOf(flat), std::vector<uint16_t>(28, v));
  }
  // Images too small for a neighbourhood are left alone.
  for (int w : {1, 2}) {
    AlgoImage small = Field(w, 2, 1, 16, 9, {{0, 0, 0, 5000}});
    const std::vector<uint16_t> s = SamplesOf(small);
    NoiseReductionStep().Apply(small);
    EXPECT_EQ(SamplesOf(small), s);
  }

  // Three channels, filtered apart: red flat at 200, blue flat at 3000,
  // green 200 with an outlier at the centre. Mixing the channels would
  // change all three.
  std::vector<uint16_t> samples;
  for (int i = 0; i < 25; ++i)
    samples.insert(samples.end(), {200, uint16_t(i == 12 ? 5000 : 200), 3000});
  AlgoImage colour = MakeRecord(5, 5, 3, 16, samples);
  NoiseReductionStep().Apply(colour);
  std::vector<uint16_t> expected;
  for (int i = 0; i < 25; ++i) expected.insert(expected.end(), {200, 200, 3000});
  EXPECT_EQ(SamplesOf(colour), expected);
}

TEST_F(CorrectionStepsTest, BinningSumsBlocksAndDropsWhatIsLeftOver) {
  // Mode 2 on 10 x 10: 4 x 4 blocks, rows and columns 8 and 9 ignored.
  std::vector<uint16_t> samples(100, 1);
  for (int i = 0; i < 10; ++i) {
    samples[8 * 10 + i] = samples[9 * 10 + i] = 60000;
    samples[i * 10 + 8] = samples[i * 10 + 9] = 60000;
  }
  samples[0] = 100;
  AlgoImage image = MakeRecord(10, 10, 1, 16, samples);
  BinningStep step;
  CaptureInfo info;
  info.binning = 2;
  step.SetMode(info);
  EXPECT_EQ(step.Apply(image), STEP_OK);
  EXPECT_EQ(image.Width(), 2);
  EXPECT_EQ(image.Height(), 2);
  EXPECT_EQ(SamplesOf(image), (std::vector<uint16_t>{115, 16, 16, 16}));

  struct Case {
    int mode, channels, bits;
    uint16_t value;
    int width, height;
    uint16_t expected;
  } cases[] = {
      {1, 1, 16, 20000, 3, 3, 65535}, {1, 1, 16, 1000, 3, 3, 4000}, {1, 1, 8, 100, 3, 3, 255},
      {1, 1, 8, 60, 3, 3, 240},       {3, 1, 16, 10, 1, 1, 360},    {2, 1, 16, 10, 1, 1, 160},
      {1, 3, 16, 7, 3, 3, 28},        {0, 1, 16, 9, 7, 6, 9},       {4, 1, 16, 9, 7, 6, 9},
      {-1, 3, 8, 9, 7, 6, 9},
  };
  for (const Case& c : cases) {
    AlgoImage field = Field(7, 6, c.channels, c.bits, c.value, {});
    BinningStep binning;
    binning.mode = c.mode;
    EXPECT_EQ(binning.Apply(field), STEP_OK);
    EXPECT_EQ(field.Width(), c.width) << c.mode;
    EXPECT_EQ(field.Height(), c.height) << c.mode;
    EXPECT_EQ(field.Channels(), c.channels);
    EXPECT_EQ(SamplesOf(field),
              std::vector<uint16_t>(size_t(c.width) * c.height * c.channels, c.expected))
        << c.mode << " " << c.channels << " " << c.bits;
  }

  // Three channels keep apart.
  AlgoImage colour = MakeRecord(2, 2, 3, 16, {1, 10, 100, 2, 20, 200, 3, 30, 300, 4, 40, 400});
  BinningStep::BinImage(colour, 2);
  EXPECT_EQ(SamplesOf(colour), (std::vector<uint16_t>{10, 100, 1000}));
}

TEST(ClampToDepthTest, Limits) {
  struct Case {
    int32_t value, bits, expected;
  } cases[] = {
      {-1, 8, 0},         {255, 8, 255},      {256, 8, 255},      {-7, 16, 0},
      {65535, 16, 65535}, {65536, 16, 65535}, {70000, 12, 70000}, {-3, 32, -3},
  };
  for (const Case& c : cases) {
    int32_t v = c.value;
    EXPECT_EQ(ClampToDepth(v, c.bits), c.expected);
    EXPECT_EQ(v, c.expected);
  }
}

// A vignetted flat field corrected with its own table comes out at its
// level throughout the region.
TEST_F(CorrectionStepsTest, FlatFieldCorrectedWithItsOwnTableIsFlat) {
  const int w = 96, h = 64;
  const uint16_t dark = 180;
  std::vector<uint16_t> s(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = (x - w / 2.0) / w, dy = (y - h / 2.0) / h;
      const double fall = 1.0 - 1.6 * (dx * dx + dy * dy);
      // A black rim of four columns on the left, two rows at the bottom.
      const bool rim = x < 4 || y >= h - 2;
      s[size_t(y) * w + x] = uint16_t(rim ? 20 : dark + 30000 * fall);
    }
  }
  const wxImage field = MakeImage(w, h, 1, 16, s);
  // The builder's offset and the step's dark level are the same number.
  ASSERT_TRUE(WriteFile(Table("Sd_Table_0_8.txt"), std::to_string(dark)));
  ASSERT_TRUE(WriteFile(Table("Sd_Table_1_5.txt"), std::to_string(dark)));
  FlatFieldTableBuilder builder;
  builder.LoadOffset(0);
  ASSERT_EQ(builder.Offset(), dark);
  ASSERT_TRUE(builder.Build(field, 0, 1, 0));

  // Region and level as the builder finds them.
  FlatFieldTableBuilder probe;
  probe.LoadOffset(0);
  ASSERT_TRUE(probe.CopyImage(field));
  probe.MeasureLevel();
  probe.FindRegion();
  const SampleRect region = probe.Region();
  EXPECT_EQ(region.x, 4);
  EXPECT_EQ(region.y, 0);

  CaptureInfo info;
  info.level = 5;
  info.binning = 1;
  AlgoImage image;
  image.LoadFrom(field);
  ShadingCorrectionStep step;
  step.SetKeys(info);
  ASSERT_EQ(step.Apply(image), STEP_OK);
  const uint16_t* out = image.Words();
  int inside = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool in = x >= region.x && x <= region.x + region.width - 1 && y >= region.y &&
                      y <= region.y + region.height - 1;
      if (!in) continue;
      ++inside;
      EXPECT_NEAR(out[y * w + x], probe.Level(), 1) << x << "," << y;
    }
  }
  EXPECT_GT(inside, w * h * 9 / 10);
}

}  // namespace
}  // namespace km
