// The factory procedures' checks and steps that need no devices: the
// dark-frame and flat-field image limits, the averaging of the flat-field
// frames, the live exposure search step, the report files' open modes and
// the lens-distortion test with its report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FactoryRig.h"
#include "GridTarget.h"
#include "KMClock.h"
#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMTestSupport.h"
#include "alg/FactoryProcessTest.h"
#include "image/imageinit.h"

namespace km {
namespace {

class FactoryCheckTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    InitAllImageHandlers();
    test::ResetFactoryTestState();
    g_iExposureMs.store(0);
    m_savedFolder = CorrectionFolder();
    CorrectionFolder() = "./correction/TEST";
    ASSERT_TRUE(MakeFolderPath(CorrectionFolder(), 0777));
  }
  void TearDown() override {
    g_iExposureMs.store(0);
    test::ResetFactoryTestState();
    CorrectionFolder() = m_savedFolder;
    TempDirTest::TearDown();
  }

  VirtualClock clock{1000};
  ScopedClock useClock{clock};
  test::LogCapture log;

 private:
  wxString m_savedFolder;
};

// A 20 x 8 image whose central region (columns 5 to 14, rows 2 to 5) holds
// the sample of each column there and whose border is at full scale (not
// measured).
wxImage RegionImage(int bits, const std::function<uint32_t(int column)>& sample) {
  wxImage image(20, 8, true, 1, bits);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 5 && x < 15 && y >= 2 && y < 6;
      const uint32_t v = inside ? sample(x) : (1u << bits) - 1;
      if (bits == 8) {
        image.GetData()[y * 20 + x] = static_cast<unsigned char>(v);
      } else {
        const uint16_t w = uint16_t(v);
        memcpy(image.GetData() + 2 * (y * 20 + x), &w, 2);
      }
    }
  }
  return image;
}

std::function<uint32_t(int)> Level(uint32_t v) {
  return [v](int) { return v; };
}
std::function<uint32_t(int)> Alternate(uint32_t even, uint32_t odd) {
  return [even, odd](int x) { return x % 2 == 0 ? even : odd; };
}

TEST_F(FactoryCheckTest, DarkFrameLimits) {
  struct Case {
    const char* what;
    wxImage image;
    double limit;
    int result;
  };
  const Case cases[] = {
      {"mean 0", RegionImage(16, Level(0)), DarkFrameMaxStdDev, TEST_DARK_FRAME_FAILED},
      {"mean 1", RegionImage(16, Level(1)), DarkFrameMaxStdDev, TEST_PASS},
      {"mean 2560, deviation 1200", RegionImage(16, Alternate(1360, 3760)), DarkFrameMaxStdDev, TEST_PASS},
      {"mean 2560.5", RegionImage(16, Alternate(2560, 2561)), DarkFrameMaxStdDev, TEST_DARK_FRAME_FAILED},
      {"deviation above the limit given", RegionImage(16, Alternate(1360, 3760)), 1199.5, TEST_DARK_FRAME_FAILED},
      {"no image", wxImage(), DarkFrameMaxStdDev, TEST_DARK_FRAME_FAILED},
  };
  for (const Case& c : cases) EXPECT_EQ(DarkFrameCheck(c.image, c.limit), c.result) << c.what;
  EXPECT_EQ(DarkFrameCheck(RegionImage(16, Alternate(1360, 3760))), TEST_PASS);  // 1200 by default
  EXPECT_EQ(g_fTestMean.load(), 2560.0f);
  EXPECT_EQ(g_fTestStdDev.load(), 1200.0f);
}

TEST_F(FactoryCheckTest, FlatFieldImageLimits) {
  struct Case {
    const char* what;
    wxImage image;
    int result;
  };
  const Case cases[] = {
      {"mean 16384", RegionImage(16, Level(16384)), TEST_FLAT_FIELD_IMAGE_FAILED},
      {"mean 16385", RegionImage(16, Level(16385)), TEST_PASS},
      // Four columns of 55705 and six of 55706 in every row.
      {"mean 55705.6", RegionImage(16, [](int x) { return x % 5 < 2 ? 55705u : 55706u; }), TEST_PASS},
      {"mean 55706", RegionImage(16, Level(55706)), TEST_FLAT_FIELD_IMAGE_FAILED},
      {"deviation 7680", RegionImage(16, Alternate(22320, 37680)), TEST_PASS},
      {"deviation 7680.5", RegionImage(16, Alternate(22320, 37681)), TEST_FLAT_FIELD_IMAGE_FAILED},
      {"8-bit mean 64", RegionImage(8, Level(64)), TEST_FLAT_FIELD_IMAGE_FAILED},
      {"8-bit mean 65", RegionImage(8, Level(65)), TEST_PASS},
      {"no image", wxImage(), TEST_FLAT_FIELD_IMAGE_FAILED},
  };
  for (const Case& c : cases) EXPECT_EQ(FlatFieldImageCheck(c.image), c.result) << c.what;
  FlatFieldImageCheck(RegionImage(16, Alternate(22320, 37680)));
  EXPECT_EQ(g_fTestMean.load(), 30000.0f);
  EXPECT_EQ(g_fTestStdDev.load(), 7680.0f);
}

TEST_F(FactoryCheckTest, AverageOfThreeFramesInIntegerDivision) {
  auto words = [](std::vector<uint16_t> v) {
    wxImage image(int(v.size()), 1, true, 1, 16);
    memcpy(image.GetData(), v.data(), v.size() * 2);
    return image;
  };
  AverageFrames(words({1, 2, 65535}), words({1, 2, 65535}), words({2, 2, 65535}));
  wxImage& average = FlatFieldImage();
  ASSERT_TRUE(average.IsOk());
  ASSERT_EQ(average.GetBits(), 16);
  const uint16_t* p = reinterpret_cast<const uint16_t*>(average.GetData());
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[2], 65535);  // no 16-bit overflow

  wxImage bytes(1, 1, true, 3, 8);
  memcpy(bytes.GetData(), "\xFF\x01\x02", 3);
  wxImage other(1, 1, true, 3, 8);
  memcpy(other.GetData(), "\xFE\x02\x02", 3);
  AverageFrames(bytes, bytes, other);
  ASSERT_EQ(FlatFieldImage().GetChannels(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FlatFieldImage().GetData()), 3), "\xFE\x01\x02");

  // A frame of another size or one without data: no average to check.
  AverageFrames(words({1, 2, 3}), words({1, 2}), words({1, 2, 3}));
  EXPECT_FALSE(FlatFieldImage().IsOk());
  EXPECT_TRUE(log.Contains("different layouts"));
  AverageFrames(words({1}), wxImage(), words({1}));
  EXPECT_FALSE(FlatFieldImage().IsOk());
  EXPECT_EQ(FlatFieldImageCheck(FlatFieldImage()), TEST_FLAT_FIELD_IMAGE_FAILED);
}

wxImage Uniform(int bits, uint32_t value) {
  return RegionImage(bits, Level(value));
}

TEST_F(FactoryCheckTest, ExposureSearchStepGoesOnFromTheExposureInForce) {
  const SampleRect region{5, 2, 10, 4};
  int32_t exposure = -1;
  // Level 1 (5 ms), mean 29491: 58982 / 29491 x 5 = 10, applied and waited
  // for twice.
  uint64_t slept = clock.SleptMs();
  EXPECT_EQ(ExposureSearchStep(Uniform(16, 29491), region, 1, exposure), TEST_EXPOSURE_REPEAT);
  EXPECT_EQ(exposure, 10);
  EXPECT_EQ(g_iExposureMs.load(), 10u);
  EXPECT_EQ(clock.SleptMs() - slept, 2 * ExposureSettleMs);
  // The next step starts from the 10 ms in force, not from the level's 5:
  // 58982 / 39321 x 10 = 15.
  EXPECT_EQ(ExposureSearchStep(Uniform(16, 39321), region, 1, exposure), TEST_EXPOSURE_REPEAT);
  EXPECT_EQ(exposure, 15);
  // Within 85 % to 92 % of full scale: settled at the exposure in force.
  slept = clock.SleptMs();
  EXPECT_EQ(ExposureSearchStep(Uniform(16, 57000), region, 1, exposure), TEST_PASS);
  EXPECT_EQ(exposure, 15);
  EXPECT_EQ(g_iExposureMs.load(), 15u);
  EXPECT_EQ(clock.SleptMs() - slept, ExposureSettleMs);

  struct Case {
    const char* what;
    uint32_t override;
    int32_t level;
    wxImage image;
    int result;
    int32_t exposure;  // out, and the override after the step
  };
  const Case cases[] = {
      {"8-bit: 230 / 115 x 5", 0, 1, Uniform(8, 115), TEST_EXPOSURE_REPEAT, 10},
      {"settled at the band's top (60293)", 0, 3, Uniform(16, 60293), TEST_PASS, 30},
      {"above the band", 0, 3, Uniform(16, 60294), TEST_EXPOSURE_REPEAT, 29},
      // 58982 / 62000 x 1 = 0.95: the shortest override ends the search.
      {"shorter than 1 ms", 1, 0, Uniform(16, 62000), TEST_PASS, 1},
      {"no light", 0, 5, Uniform(16, 0), TEST_EXPOSURE_NOT_SETTLED, 143},
      {"held at the longest", 15000, 0, Uniform(16, 5000), TEST_EXPOSURE_REPEAT, ExposureSearchLongestMs},
      {"the longest is not enough", 20000, 0, Uniform(16, 5000), TEST_EXPOSURE_NOT_SETTLED, 20000},
  };
  for (const Case& c : cases) {
    g_iExposureMs.store(c.override);
    exposure = -1;
    EXPECT_EQ(ExposureSearchStep(c.image, region, c.level, exposure), c.result) << c.what;
    EXPECT_EQ(exposure, c.exposure) << c.what;
    EXPECT_EQ(g_iExposureMs.load(), uint32_t(c.exposure)) << c.what;
  }
  EXPECT_TRUE(log.Contains("exposure search ended at 143 ms, mean 0.0: no light"));

  // Nothing measured, nothing changed.
  g_iExposureMs.store(7);
  exposure = -1;
  EXPECT_EQ(ExposureSearchStep(wxImage(), region, 1, exposure), TEST_NO_DATA);
  EXPECT_EQ(ExposureSearchStep(Uniform(16, 100), {30, 30, 5, 5}, 1, exposure), TEST_NO_DATA);
  EXPECT_EQ(ExposureSearchStep(Uniform(16, 100), region, 24, exposure), TEST_NO_DATA);
  EXPECT_EQ(exposure, -1);
  EXPECT_EQ(g_iExposureMs.load(), 7u);
}

TEST_F(FactoryCheckTest, ExposureSearchStepEndsOnNoLightAndAtItsStepLimit) {
  const SampleRect region{5, 2, 10, 4};
  int32_t exposure = 0;
  // A longer exposure that brings no more light ends the search.
  EXPECT_EQ(ExposureSearchStep(Uniform(16, 600), region, 2, exposure), TEST_EXPOSURE_REPEAT);
  EXPECT_EQ(exposure, 1474);  // 58982 / 600 x 15
  EXPECT_EQ(ExposureSearchStep(Uniform(16, 600), region, 2, exposure), TEST_EXPOSURE_NOT_SETTLED);
  EXPECT_EQ(exposure, 1474);
  EXPECT_TRUE(log.Contains("a longer exposure brought no more"));

  // A scene that flickers between too dark and too bright never settles:
  // the search gives up after its step limit.
  g_iExposureMs.store(0);
  int steps = 0;
  int result = TEST_EXPOSURE_REPEAT;
  while (result == TEST_EXPOSURE_REPEAT && steps < 100) {
    result = ExposureSearchStep(Uniform(16, steps % 2 == 0 ? 50000 : 62000), region, 10, exposure);
    ++steps;
  }
  EXPECT_EQ(result, TEST_EXPOSURE_NOT_SETTLED);
  EXPECT_EQ(steps, ExposureSearchStepLimit);
  EXPECT_TRUE(log.Contains("step limit reached"));

  // An override set by someone else starts a search of its own.
  g_iExposureMs.store(0);
  EXPECT_EQ(ExposureSearchStep(Uniform(16, 600), region, 2, exposure), TEST_EXPOSURE_REPEAT);
  g_iExposureMs.store(3000);
  EXPECT_EQ(ExposureSearchStep(Uniform(16, 600), region, 2, exposure), TEST_EXPOSURE_REPEAT);
  EXPECT_EQ(exposure, ExposureSearchLongestMs);
}

TEST_F(FactoryCheckTest, FirstReportOfARunStartsAfreshAndLaterOnesAppend) {
  ASSERT_TRUE(test::WriteFile("a.txt", "old\n"));
  ASSERT_TRUE(test::WriteFile("b.txt", "old\n"));
  ASSERT_TRUE(test::WriteFile("c.csv", "old\n"));
  // An appended report (the flat-field check's) keeps what was there and
  // starts the run's reports.
  EXPECT_TRUE(WriteTestReport("c.csv", "one\n", true));
  EXPECT_EQ(test::ReadFile("c.csv"), "old\none\n");
  EXPECT_TRUE(g_bReportStarted.load());
  g_bReportStarted.store(false);
  EXPECT_TRUE(WriteTestReport("a.txt", "first\n"));
  EXPECT_TRUE(WriteTestReport("b.txt", "second\n"));
  EXPECT_TRUE(WriteTestReport("a.txt", "third\n"));
  EXPECT_EQ(test::ReadFile("a.txt"), "first\nthird\n");
  EXPECT_EQ(test::ReadFile("b.txt"), "old\nsecond\n");
  // A report that cannot be opened is skipped, and the next one starts its
  // file afresh.
  EXPECT_FALSE(WriteTestReport("missing/d.txt", "lost\n"));
  EXPECT_FALSE(g_bReportStarted.load());
  EXPECT_TRUE(WriteTestReport("b.txt", "fourth\n"));
  EXPECT_EQ(test::ReadFile("b.txt"), "fourth\n");
  EXPECT_TRUE(log.Contains("report missing/d.txt not opened"));
}

// The grid target at the preview's size in 16-bit samples, warped by about
// 1.2 % at its outermost crossings.
wxImage WarpedTarget() {
  test::GridTarget target;
  target.bits = 16;
  target.warp = 9e-8;
  const test::OwnedImage grid = test::DrawGrid(target);
  wxImage image(grid.width, grid.height, true, 1, 16);
  uint16_t* p = reinterpret_cast<uint16_t*>(image.GetData());
  for (int i = 0; i < grid.Samples(); ++i) p[i] = uint16_t(grid.Get(i));
  return image;
}

TEST_F(FactoryCheckTest, LensDistortionTestStoresTheTargetBuildsTheTableAndReports) {
  ASSERT_TRUE(MakeFolderPath("./storage/ldc", 0777));
  ASSERT_TRUE(test::WriteFile("./storage/ldc/Distortion.txt", "earlier run\n"));
  ASSERT_TRUE(test::WriteFile("FlatFieldTable.txt", "earlier run\n"));
  EXPECT_TRUE(WriteTestReport("FlatFieldTable.txt", "this run\n"));
  EXPECT_EQ(CalibrateLensCorrection(WarpedTarget(), 5), 0);
  EXPECT_EQ(test::ReadFile("FlatFieldTable.txt"), "this run\n");
  EXPECT_TRUE(test::FileExists("./storage/ldc/LDCImage_5.tif"));
  EXPECT_TRUE(test::FileExists("./storage/ldc/CorrectionTable_684x480_zoom5.txt"));
  EXPECT_TRUE(log.Contains("message :Create LDC Table return:0"));
  EXPECT_TRUE(log.Contains("alg/FactoryProcessTest"));
  EXPECT_TRUE(log.Contains("Distortion Value:-"));

  // Nothing for the engine to find, and an image of three channels.
  testing::internal::CaptureStdout();
  EXPECT_EQ(FactoryLdcTest(wxImage(684, 480, true, 1, 16), 6), 1003);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(FactoryLdcTest(wxImage(684, 480, true, 3, 8), 7), 1005);
  EXPECT_TRUE(log.Contains("Create LDC Table return:1005"));
  EXPECT_FALSE(test::FileExists("./storage/ldc/CorrectionTable_684x480_zoom6.txt"));

  // The lines of all three, appended since the flat-field report started the
  // run's reports; line feeds only.
  std::string report = test::ReadFile("./storage/ldc/Distortion.txt");
  ASSERT_EQ(report.substr(0, 12), "earlier run\n");
  report = report.substr(12);
  const size_t first = report.find('\n');
  ASSERT_NE(first, std::string::npos);
  float distortion = 0;
  ASSERT_EQ(sscanf(report.c_str(), "PASS(0),\tiIndex=\t5,\tDistortion Value=\t%f\tCriteria=\t0.500\n", &distortion),
            1);
  EXPECT_LT(distortion, -0.5f);
  EXPECT_EQ(report.substr(0, first + 1),
            FormatCLocale("PASS(0),\tiIndex=\t5,\tDistortion Value=\t%0.3f\tCriteria=\t0.500\n", double(distortion)));
  EXPECT_EQ(report.substr(first + 1),
            "FAIL(1003),\tiIndex=\t6,\tDistortion Value=\t0.000\tCriteria=\t0.500\n"
            "FAIL(1005),\tiIndex=\t7,\tDistortion Value=\t0.000\tCriteria=\t0.500\n");
  EXPECT_EQ(report.find('\r'), std::string::npos);
}

TEST_F(FactoryCheckTest, ReportNumbersAreWrittenInTheCLocale) {
  test::ScopedCommaLocale comma;
  ASSERT_TRUE(comma.Ok());
  testing::internal::CaptureStdout();
  FactoryLdcTest(wxImage(684, 480, true, 1, 16), 2);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(test::ReadFile("./storage/ldc/Distortion.txt"),
            "FAIL(1003),\tiIndex=\t2,\tDistortion Value=\t0.000\tCriteria=\t0.500\n");
}

}  // namespace
}  // namespace km
