// The factory procedures on the rig: the lights switched on the simulated
// board, exposures reaching the simulated camera through the camera thread,
// full frames of the simulated scene, the correction tables and the reports
// they leave.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "FactoryRig.h"
#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMUSBIOBoard.h"
#include "alg/FactoryProcessTest.h"
#include "imageprocess/CorrectionTables.h"
#include "platform/CameraProtocol.h"

namespace km {
namespace {

using test::FactoryRigTest;

int64_t FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? int64_t(info.st_size) : -1;
}

// The numbers of a "CheckFlatFieldTable.csv" line after its verdict.
struct CheckLine {
  std::string verdict;
  float u0 = 0, u1 = 0;
  int max0 = 0, min0 = 0, max1 = 0, min1 = 0;
};

CheckLine ParseCheckLine(const std::string& line) {
  CheckLine out;
  char verdict[8] = {};
  EXPECT_EQ(sscanf(line.c_str(), "FFImage,%4[A-Z],%f,%d,%d,%f,%d,%d", verdict, &out.u0, &out.max0, &out.min0,
                   &out.u1, &out.max1, &out.min1),
            7)
      << line;
  out.verdict = verdict;
  return out;
}

// The flat-field line of the last published check.
std::string FlatFieldLine(int result) {
  return FormatCLocale("FlatFieldImage\t%s(%d),\tfMean=\t%.3f,\tfStdDev=\t%.3f", result == 0 ? "PASS" : "FAIL",
                       result, double(g_fTestMean.load()), double(g_fTestStdDev.load()));
}

TEST_F(FactoryRigTest, FlatFieldTableTestMakesItsTablesAndTheCorrectedFieldIsUniform) {
  WriteDarkLevels();
  EXPECT_EQ(FlatFieldTableTest(LIGHT_TRANS_WHITE, true), TEST_PASS);

  // The dark capture's tables at level 11, the averaged flat field and its
  // gain table, the check's two images.
  for (const char* name : {"DarkImage_0_11.tif", "Offset_0_11.txt", "Threshold_0_11.txt", "Sd_Table_0_11.txt",
                           "FlatFieldImage.tif", "FFImage.tif", "FFImage_Process.tif"})
    EXPECT_TRUE(test::FileExists(Table(name))) << name;
  EXPECT_EQ(FileSize(Table("FFTable_0_0_0.dat")), int64_t(2736) * 1920 * 4);
  int32_t offset = 0;
  ASSERT_TRUE(ReadTableValue(Table("Offset_0_11.txt"), offset));
  EXPECT_NEAR(offset, SimulatedScene::DarkLevel, 2);
  if (test::HaveTool("tiffinfo")) {
    std::string info;
    ASSERT_EQ(test::RunCommand("tiffinfo " + Table("FlatFieldImage.tif") + " 2>&1", &info), 0);
    EXPECT_NE(info.find("Image Width: 2736 Image Length: 1920"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
  }

  // The flat field lay within its limits, the exposure search having
  // brought it there from 15 ms.
  const float fullScale = 65536;
  EXPECT_GT(g_fTestMean.load(), fullScale * 0.25f);
  EXPECT_LE(g_fTestMean.load(), fullScale * 0.80f);
  EXPECT_LT(g_fTestStdDev.load(), 7680.0f);
  const std::vector<std::string> flat = ReportLines(Table("FlatFieldTable.txt"));
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0], FlatFieldLine(0));

  // The scene's corners get 80 % of the light; the shading with the new
  // table makes the cells even.
  const std::vector<std::string> checks = ReportLines(Table("CheckFlatFieldTable.csv"));
  ASSERT_EQ(checks.size(), 1u);
  const CheckLine check = ParseCheckLine(checks[0]);
  EXPECT_EQ(check.verdict, "PASS");
  EXPECT_LT(check.u0, 96.0f);
  EXPECT_GT(check.u1, 99.0f);
  EXPECT_LE(check.u1, 100.0f);
  EXPECT_GT(check.min1, check.min0);
  EXPECT_EQ(test::ReadFile(Table("CheckFlatFieldTable.csv")).find('\r'), std::string::npos);

  // The light is off, the IO-board thread has its light back, and the
  // camera works at the exposure the search left in the override.
  EXPECT_EQ(board.LightMask(), 0u);
  EXPECT_FALSE(g_bLightHold.load());
  const uint32_t searched = g_iExposureMs.load();
  EXPECT_GT(searched, 15u);
  EXPECT_EQ(camera.ExposureUs(), int32_t(searched * 1000));

  // A second run in the same run of the program makes no dark capture.
  ASSERT_EQ(remove(Table("DarkImage_0_11.tif").c_str()), 0);
  EXPECT_EQ(FlatFieldTableTest(LIGHT_TRANS_WHITE, false), TEST_PASS);
  EXPECT_FALSE(test::FileExists(Table("DarkImage_0_11.tif")));
  EXPECT_EQ(ReportLines(Table("FlatFieldTable.txt")).size(), 2u);
  EXPECT_EQ(ReportLines(Table("CheckFlatFieldTable.csv")).size(), 1u);

  // The check on its own: light on, its wait, its own exposure search.
  EXPECT_EQ(FlatFieldCheckRun(LIGHT_TRANS_WHITE), TEST_PASS);
  const std::vector<std::string> again = ReportLines(Table("CheckFlatFieldTable.csv"));
  ASSERT_EQ(again.size(), 2u);
  EXPECT_GT(ParseCheckLine(again[1]).u1, 99.0f);
  // (Whether the board's light is still on afterwards is the IO-board
  // thread's business once the hold is given back: not asserted here.)
}

TEST_F(FactoryRigTest, TooStrongVignettingFailsTheImageAndAPassingCheckDoesNotHideIt) {
  WriteDarkLevels();
  // A table that changes nothing: the check passes with it.
  const std::string table = GainTablePath(0, 0, 0);
  const std::vector<float> ones(size_t(2736) * 1920, 1.0f);
  ASSERT_TRUE(WriteFileWhole(table, ones.data(), ones.size() * 4));
  // The light ends before it reaches the corners: the central half alone
  // varies by more than 7680.
  scene->SetCornerLight(-3.0);
  EXPECT_EQ(FlatFieldTableTest(LIGHT_TRANS_WHITE, true), TEST_FLAT_FIELD_IMAGE_FAILED);
  EXPECT_GT(g_fTestStdDev.load(), 7680.0f);
  EXPECT_EQ(ReportLines(Table("FlatFieldTable.txt")).at(0), FlatFieldLine(TEST_FLAT_FIELD_IMAGE_FAILED));
  EXPECT_EQ(ParseCheckLine(ReportLines(Table("CheckFlatFieldTable.csv")).at(0)).verdict, "PASS");
  // No image saved, the old table kept.
  EXPECT_FALSE(test::FileExists(Table("FlatFieldImage.tif")));
  EXPECT_EQ(test::ReadFile(table), std::string(reinterpret_cast<const char*>(ones.data()), ones.size() * 4));
  EXPECT_EQ(board.LightMask(), 0u);
}

TEST_F(FactoryRigTest, DarkRigEndsWithItsCodeNotAHang) {
  scene->SetLampBroken(true);
  const uint32_t start = rigClock.NowMs();
  EXPECT_EQ(FlatFieldTableTest(LIGHT_TRANS_WHITE, true), TEST_FLAT_FIELD_IMAGE_FAILED);
  // The board did switch the light: the lamp gave none.
  EXPECT_TRUE(log.Contains("flat-field exposure search ended"));
  EXPECT_TRUE(log.Contains("no light"));
  EXPECT_LT(rigClock.NowMs() - start, 60000u);
  EXPECT_EQ(ReportLines(Table("FlatFieldTable.txt")).at(0), FlatFieldLine(TEST_FLAT_FIELD_IMAGE_FAILED));
  EXPECT_NEAR(g_fTestMean.load(), SimulatedScene::DarkLevel, 2);
  // The check without a gain table: nothing corrected, a failure.
  EXPECT_EQ(ParseCheckLine(ReportLines(Table("CheckFlatFieldTable.csv")).at(0)).verdict, "FAIL");
  EXPECT_TRUE(log.Contains("the shading correction failed"));
  EXPECT_FALSE(test::FileExists(Table("FFTable_0_0_0.dat")));
  EXPECT_EQ(board.LightMask(), 0u);
}

// A rig whose camera sees a dark frame of the same samples at every
// exposure, except frames at `brightUs`, and notes the exposure of every
// full frame.
class DarkRigTest : public FactoryRigTest {
 protected:
  void SetUp() override {
    FactoryRigTest::SetUp();
    camera.SetFrameSource([this](const CameraFrameRequest& request, std::vector<uint16_t>& samples) {
      const size_t n = size_t(CameraWire::FrameWidth) * CameraWire::FrameHeight;
      const bool full = request.mode == CameraWire::ModeFull;
      samples.resize(full ? n : size_t(CameraWire::PreviewWidth) * CameraWire::PreviewHeight);
      // Columns of 600 and 606: mean 603, deviation 3.
      for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(full ? 600 + 6 * (i % 2) : 2);
      if (full && request.exposureUs == brightUs)
        for (uint16_t& v : samples) v = 3000;
      if (full) {
        std::lock_guard<std::mutex> lock(mutex);
        exposures.push_back(request.exposureUs);
      }
    });
  }

  int32_t brightUs = -1;
  std::mutex mutex;
  std::vector<int32_t> exposures;
};

TEST_F(DarkRigTest, DarkTableRunCapturesEachLevelAtItsOwnExposure) {
  brightUs = ExposureTable[11] * 1000;  // light leaking in at 1 s
  EXPECT_EQ(DarkSubtractionTableRun(), TEST_PASS);
  std::vector<int32_t> wanted;
  for (int level = 0; level < 20; ++level) wanted.push_back(ExposureTable[level] * 1000);
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(exposures, wanted);
  }
  const std::vector<std::string> lines = ReportLines(Table("DarkSubtraction.txt"));
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], "DarkImage_0_0.tif\tPASS(0),\tMean=\t603.000,\tStdDev=\t3.000");
  EXPECT_EQ(lines[11], "DarkImage_0_11.tif\tFAIL(302),\tMean=\t3000.000,\tStdDev=\t0.000");
  for (int level = 0; level < 20; ++level) {
    const bool passed = level != 11;
    EXPECT_EQ(test::FileExists(DarkImagePath(0, level)), passed) << level;
    EXPECT_EQ(test::FileExists(OffsetTablePath(0, level)), passed) << level;
    EXPECT_EQ(test::FileExists(ThresholdTablePath(0, level)), passed) << level;
    EXPECT_EQ(test::FileExists(SdTablePath(0, level)), passed) << level;
  }
  int32_t threshold = 0;
  ASSERT_TRUE(ReadTableValue(ThresholdTablePath(0, 19), threshold));
  EXPECT_EQ(threshold, 600);
  EXPECT_EQ(board.LightMask(), 0u);
}

TEST_F(DarkRigTest, DarkCaptureThatFailsItsCheckLeavesTheTablesAlone) {
  brightUs = 1000 * 1000;
  ASSERT_TRUE(WriteTableValue(OffsetTablePath(0, 11), 599));
  EXPECT_EQ(CaptureDarkImages(), TEST_DARK_FRAME_FAILED);
  int32_t offset = 0;
  ASSERT_TRUE(ReadTableValue(OffsetTablePath(0, 11), offset));
  EXPECT_EQ(offset, 599);
  EXPECT_FALSE(test::FileExists(DarkImagePath(0, 11)));
  EXPECT_FALSE(test::FileExists(SdTablePath(0, 11)));
  brightUs = -1;
  EXPECT_EQ(CaptureDarkImages(), TEST_PASS);
  ASSERT_TRUE(ReadTableValue(OffsetTablePath(0, 11), offset));
  EXPECT_EQ(offset, 603);
  EXPECT_TRUE(test::FileExists(DarkImagePath(0, 11)));
}

TEST_F(DarkRigTest, DarkSubtractionTestTakesLevelTwentyAndFailsWithoutItsTables) {
  // An override left by an earlier procedure does not keep its exposure.
  g_iExposureMs.store(47);
  SleepMs(1000);
  EXPECT_EQ(DarkSubtractionTest(), TEST_DARK_FRAME_FAILED);
  EXPECT_EQ(g_iExposureMs.load(), 0u);
  EXPECT_EQ(g_iExposureLevel.load(), 20);
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(exposures.size(), 1u);
    EXPECT_EQ(exposures[0], 10000 * 1000);
  }
  EXPECT_TRUE(test::FileExists(Table("DarkImage_Org_0_20.tif")));
  EXPECT_TRUE(log.Contains("the dark subtraction failed"));
  std::vector<std::string> lines = ReportLines(Table("DarkSubtractionTest.txt"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "DarkImage_0_20.tif\tFAIL\tOrg Mean=\t603.000\tOrg StdDev=\t3.000\t"
            "Process Mean=\t603.000\tProcess StdDev=\t3.000");

  // With the dark image and offset of level 20 the frame comes out at the
  // offset.
  wxImage dark;
  ASSERT_TRUE(KMHwIF::Capture(0, dark, true, false));
  ASSERT_TRUE(dark.SaveFile(wxString::FromUTF8(DarkImagePath(0, 20).c_str())));
  ASSERT_TRUE(WriteOffsetTable(dark, 0, 20));
  EXPECT_EQ(DarkSubtractionTest(), TEST_PASS);
  EXPECT_TRUE(test::FileExists(Table("DarkImage_Process_0_20.tif")));
  lines = ReportLines(Table("DarkSubtractionTest.txt"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "DarkImage_0_20.tif\tPASS\tOrg Mean=\t603.000\tOrg StdDev=\t3.000\t"
            "Process Mean=\t603.000\tProcess StdDev=\t0.000");
}

}  // namespace
}  // namespace km
