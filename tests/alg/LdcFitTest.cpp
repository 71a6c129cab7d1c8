// The calibration: gray conversion, the equations of the fit, the table a
// warped grid gives, the distortion rules, and the closed loop of
// calibrating, correcting and calibrating again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "GridTarget.h"
#include "KMDefine.h"
#include "KMTestSupport.h"
#include "LdcTestSupport.h"
#include "alg/LdcCorrect.h"
#include "alg/LdcDetect.h"
#include "alg/LdcEngine.h"
#include "alg/LdcFit.h"

namespace km {
namespace {

using test::DrawGrid;
using test::GridTarget;
using test::OwnedImage;
using test::TempDirTest;

// About 1.2 % at the outermost crossings of the preview grid.
constexpr double PreviewWarp = 9e-8;

// Only the warp differs from the default target. It scales with the squared radius: at a crossing
// 320 columns and 200 rows from the centre, 142400 * 9e-8 is about 0.0128.
GridTarget WarpedPreview() {
  GridTarget target;
  target.warp = PreviewWarp;
  return target;
}

TEST(LdcGray, EveryFormatToEightBits) {
  struct Case {
    int bits, format;
    std::vector<uint32_t> samples;  // two pixels
    int code;
    std::vector<unsigned char> gray;
  };
  // Deeper samples are reduced by dropping low bits, so 4095 in 12 bits gives 255 and 0x1234 gives
  // 0x12. Format 1 takes the second sample of each pixel. Format 2 weights its samples in blue,
  // green, red order: 10, 20, 30 give 21.85, cut to 21.
  const Case cases[] = {
      {8, 0, {7, 250}, 0, {7, 250}},
      {12, 0, {0, 4095}, 0, {0, 255}},
      {16, 0, {0x1234, 0xff00}, 0, {0x12, 0xff}},
      {4, 0, {1, 2}, 113, {9, 9}},
      {8, 1, {1, 2, 3, 4}, 0, {2, 4}},
      {16, 1, {0x100, 0x2345, 0, 0xfe00}, 0, {0x23, 0xfe}},
      {8, 2, {10, 20, 30, 0, 0, 255}, 0, {int(0.299 * 30 + 0.587 * 20 + 0.114 * 10), 76}},
      {16, 2, {0xa00, 0x1400, 0x1eff, 0, 0, 0}, 0, {int(0.299 * 30 + 0.587 * 20 + 0.114 * 10), 0}},
      {8, 4, {1, 2}, 0, {9, 9}},  // unknown format: nothing written
  };
  for (const Case& c : cases) {
    OwnedImage src(2, 1, c.bits, c.format == 4 ? 0 : c.format);
    // The buffer is built as format 0 and only then relabelled, so the unknown format still has
    // valid storage behind it.
    src.format = c.format;
    for (size_t i = 0; i < c.samples.size(); ++i) src.Set(int64_t(i), c.samples[i]);
    // The 9s are a sentinel: a case that expects {9, 9} proves the output was left untouched.
    std::vector<unsigned char> gray(2, 9);
    const LdcImage dst{2, 1, 8, 0, gray.data()};
    EXPECT_EQ(LdcToGray8(src.View(), dst), c.code) << c.bits << "/" << c.format;
    EXPECT_EQ(gray, c.gray) << c.bits << "/" << c.format;
  }
}

TEST(LdcFit, EquationsAndDistortionRules) {
  const LdcPoint detected[4] = {{2, 1}, {2, 9}, {8, 1}, {8, 9}};
  const LdcPoint ideal[4] = {{1, 0}, {1, 10}, {9, 0}, {9, 10}};
  double a[48], b[8];
  // Each corner fills two rows of six coefficients, x then y, measured from the image centre (5,
  // 5). In row 0, 43 is r^2 + 2x^2 = 25 + 18 and 24 is 2xy; in row 1, 57 is r^2 + 2y^2 = 25 + 32.
  BuildDistortionEquations(10, 10, detected, ideal, a, b);
  // Corner 0: x = -3, y = -4, r^2 = 25.
  const double row0[6] = {-75, 0, 43, 24, 25, 0}, row1[6] = {0, -100, 24, 57, 0, 25};
  for (int j = 0; j < 6; ++j) {
    EXPECT_EQ(a[j], row0[j]);
    EXPECT_EQ(a[6 + j], row1[j]);
  }
  // The right side is ideal minus detected: 1 - 2 and 0 - 1 for corner 0, and 10 - 9 for the y of
  // corner 3.
  EXPECT_EQ(b[0], -1);
  EXPECT_EQ(b[1], -1);
  EXPECT_EQ(b[7], 1);

  const LdcPoint reference(5, 5);
  const double measured = LdcMeasureDistortion(detected, ideal, reference);
  // The measure is a sum over the corners, not a mean. Each detected corner lies 5 from the
  // reference and each ideal one sqrt(41), so each adds about -21.9 % and the total is about
  // -87.7.
  const double expected = 4 * (5.0 - std::sqrt(41.0)) / std::sqrt(41.0) * 100;
  EXPECT_NEAR(measured, expected, 1e-9);
  EXPECT_TRUE(LdcDistortionToCorrect(measured));
  // An ideal corner on the reference point: no finite distortion.
  const LdcPoint atReference[4] = {{5, 5}, {1, 10}, {9, 0}, {9, 10}};
  EXPECT_FALSE(std::isfinite(LdcMeasureDistortion(detected, atReference, reference)));
  // The threshold is a magnitude of 0.5, inclusive, and non-finite values never ask for a
  // correction.
  for (double d : {0.0, 0.49, -0.49, double(NAN), double(INFINITY), -double(INFINITY)})
    EXPECT_FALSE(LdcDistortionToCorrect(d)) << d;
  EXPECT_TRUE(LdcDistortionToCorrect(-0.5));
}

class LdcCalibrationTest : public TempDirTest {
 protected:
  void TearDown() override {
    // The calibration buffers outlive a single call, so they are released here to keep one test's
    // buffers from serving the next.
    LdcCalibrationRelease();
    TempDirTest::TearDown();
  }
};

TEST_F(LdcCalibrationTest, UndistortedGridHasNoTable) {
  OwnedImage image = DrawGrid(GridTarget());
  float distortion = -1;
  // 115 means there was nothing to correct: the distortion is still reported, replacing the -1,
  // but no file appears although the write flag is 1.
  EXPECT_EQ(LdcCreateTable(image.View(), "./", &distortion, 50, 0, 1), 115);
  EXPECT_EQ(distortion, 0.0f);
  EXPECT_FALSE(test::FileExists("CorrectionTable_684x480_zoom0.txt"));
}

TEST_F(LdcCalibrationTest, WarpedGridWritesItsTable) {
  OwnedImage image = DrawGrid(WarpedPreview());
  float distortion = 0;
  ASSERT_EQ(LdcCreateTable(image.View(), "./", &distortion, 50, 6, 1), 0);
  // Four corners of about 1.2 % each would sum to nearly -5, so -2 leaves room for rounding to
  // whole pixels.
  EXPECT_LT(distortion, -2.0f);  // barrel: corners nearer the centre than ideal
  const std::string bytes = test::ReadFile("CorrectionTable_684x480_zoom6.txt");
  ASSERT_EQ(bytes.size(), 48u + 684 * 480 * 8);
  // The explicit length 10 keeps the terminating zero in the comparison; the header follows the
  // two 10-byte strings, at offset 20.
  EXPECT_EQ(bytes.substr(0, 10), std::string("1.0.5    \0", 10));
  EXPECT_EQ(bytes.substr(10, 10), std::string("1.0.1    \0", 10));
  CorrectionTableHeader header;
  memcpy(&header, bytes.data() + 20, sizeof header);
  EXPECT_EQ(header.width, 684);
  EXPECT_EQ(header.height, 480);
  if (test::HaveTool("stat")) {
    std::string size;
    test::RunCommand("stat -c %s CorrectionTable_684x480_zoom6.txt", &size);
    EXPECT_EQ(std::stol(size), 48L + 684 * 480 * 8);
  }
  // The same target in 16-bit samples is detected on its high bytes.
  GridTarget wide = WarpedPreview();
  wide.bits = 16;
  OwnedImage wideImage = DrawGrid(wide);
  float wideDistortion = 0;
  ASSERT_EQ(LdcCreateTable(wideImage.View(), "./", &wideDistortion, 50, 7, 0), 0);
  // Exact equality holds only if both depths reach detection as the same 8-bit image.
  EXPECT_EQ(wideDistortion, distortion);
  EXPECT_FALSE(test::FileExists("CorrectionTable_684x480_zoom7.txt"));  // write flag 0
}

TEST_F(LdcCalibrationTest, FailuresReturnTheirCodes) {
  OwnedImage image = DrawGrid(WarpedPreview());
  float distortion = 0;
  // The writer's failure is the builder's result; the distortion is known.
  EXPECT_EQ(LdcCreateTable(image.View(), "./missing/", &distortion, 50, 0, 1), 112);
  EXPECT_LT(distortion, -2.0f);
  OwnedImage flat(64, 48, 8);
  testing::internal::CaptureStdout();
  EXPECT_EQ(LdcCreateTable(flat.View(), "./", &distortion, 50, 0, 1), 1003);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Control Point Find Error 1003"),
            std::string::npos);
  LdcImage none = image.View();
  none.data = nullptr;
  EXPECT_EQ(LdcCreateTable(none, "./", &distortion, 50, 0, 1), 102);
  wxArrayString files, folders;
  ListFolder(".", files, folders);
  EXPECT_EQ(files.size(), 0u);
}

TEST_F(LdcCalibrationTest, EngineBuffersServeOnlyImagesTheyHold) {
  OwnedImage image = DrawGrid(WarpedPreview());
  float alone = 0, small = 0, full = 0;
  ASSERT_EQ(LdcCreateTable(image.View(), "./", &alone, 50, 0, 0), 0);
  // The three runs use no buffers, too small ones and larger ones; the results must match exactly,
  // because where the memory comes from must not affect the fit.
  LdcCalibrationInit(64, 48, 8);  // smaller than the image: per-call buffers
  ASSERT_EQ(LdcCreateTable(image.View(), "./", &small, 50, 0, 0), 0);
  LdcCalibrationInit(2736, 1920, 16);
  ASSERT_EQ(LdcCreateTable(image.View(), "./", &full, 50, 0, 0), 0);
  EXPECT_EQ(alone, small);
  EXPECT_EQ(alone, full);
}

TEST_F(LdcCalibrationTest, CorrectingWithItsOwnTableRemovesTheDistortion) {
  for (int size : {0, 1}) {
    GridTarget target = WarpedPreview();
    if (size == 1) {  // the full frame, 16-bit, its grid four times as coarse
      target.width = 2736;
      target.height = 1920;
      target.bits = 16;
      target.spacingX = target.spacingY = 160;
      target.thickness = 9;
      // The radius grows four times and its square sixteen times, so dividing the warp by 16 keeps
      // the same relative distortion as in the preview.
      target.warp = PreviewWarp / 16;
    }
    OwnedImage warped = DrawGrid(target);
    float before = 0;
    ASSERT_EQ(LdcCreateTable(warped.View(), "./ldc/", &before, 50, 4, 1), 112);  // no folder yet
    std::filesystem::create_directories("ldc");
    ASSERT_EQ(LdcCreateTable(warped.View(), "./ldc/", &before, 50, 4, 1), 0) << size;
    OwnedImage corrected(target.width, target.height, target.bits);
    // The zoom number 4 and the image size select the table file written just above.
    ASSERT_EQ(iMapTable_Bilinear_SegmentTable("./ldc/", warped.View(), corrected.View(), 1, false, 4), 0);
    // If the second calibration left this value unset, 99 would fail the comparison below.
    float after = 99;
    const int code = LdcCreateTable(corrected.View(), "./ldc/", &after, 50, 5, 0);
    // Whatever distortion remains may fall below the correction threshold, which gives 115, or
    // stay above it, which gives 0.
    EXPECT_TRUE(code == 0 || code == 115) << code;
    EXPECT_LT(std::fabs(after), std::fabs(before) / 4) << size << ": " << before << " then " << after;
    // Removing the folder lets the next size meet the missing-folder code 112 again.
    std::filesystem::remove_all("ldc");
  }
}

}  // namespace
}  // namespace km
