// One step of the correction runs on the rig (the simulated camera, board
// and scene with the service threads on fast time): the grab into the
// capture picture under its lock with the live view paused, the dark check
// with its summary entry, the dark image and tables, the distortion test on
// the chart, and a grab that fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include <wx/frame.h>

#include "KMGuiTestSupport.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "alg/FactoryRig.h"
#include "alg/LensCorrection.h"
#include "ui/KMCorrectCapture.h"

namespace km {
namespace test {
namespace {

class CorrectCaptureTest : public FactoryRigTest {
 protected:
  void SetUp() override {
    FactoryRigTest::SetUp();
    frame = new wxFrame(nullptr, wxID_ANY, "correct", wxPoint(0, 0), wxSize(1024, 700));
    frame->Show();
    g_bLightHold = true;
    KMUSBIOBoard::SetLight(14);
  }
  void TearDown() override {
    frame->Destroy();
    Settle(10);
    g_bLightHold = false;
    FactoryRigTest::TearDown();
  }
  // Runs one step at the level; the clock's time the run took.
  uint32_t RunStep(int32_t kind, int32_t level, int32_t step, KMCorrectCapture** seen = nullptr) {
    g_iExposureLevel = level;
    CorrectionCaptureTarget target{picture, lock, liveRunning, kind, step};
    KMCorrectCapture dialog(frame, wxPoint(96, 43 + (524 - 100) / 2), wxSize(747, 50), target);
    if (seen) *seen = &dialog;
    const uint32_t start = CurrentClock().NowMs();
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    grabbed = dialog.Grabbed();
    result = dialog.Result();
    rect = dialog.GetRect();
    return CurrentClock().NowMs() - start;
  }

  wxFrame* frame = nullptr;
  wxImage picture;
  RecursiveMutex lock;
  std::atomic<bool> liveRunning{true};
  bool grabbed = false;
  int result = -1;
  wxRect rect;
};

TEST_F(CorrectCaptureTest, ADarkStepStoresItsImageAndTablesAndEntry) {
  ASSERT_TRUE(HaveTool("tiffinfo"));
  const uint32_t took = RunStep(KMCorrectCapture::KindDarkTables, 13, 14);
  EXPECT_FALSE(liveRunning.load());  // the live view was paused
  EXPECT_TRUE(grabbed);
  EXPECT_EQ(result, 0);
  // Centred on its parent; up at least the exposure and 4 s.
  EXPECT_EQ(rect, wxRect((1024 - 747) / 2, (700 - 50) / 2, 747, 50));
  EXPECT_GE(took, 3000u + 4000u);
  EXPECT_EQ(picture.GetWidth(), 2736);
  std::string info;
  ASSERT_EQ(RunCommand("tiffinfo " + Table("DarkImage_0_13.tif") + " 2>&1", &info), 0);
  EXPECT_NE(info.find("Image Width: 2736 Image Length: 1920"), std::string::npos) << info;
  EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
  for (const char* name : {"Sd_Table_0_13.txt", "Offset_0_13.txt", "Threshold_0_13.txt"})
    EXPECT_TRUE(FileExists(Table(name))) << name;
  const auto lines = ReportLines(Table("DarkSubtraction.txt"));
  ASSERT_EQ(lines.size(), 1u);
  // The scene's dark level, 600.
  float mean = 0;
  ASSERT_EQ(sscanf(lines[0].c_str(), "DarkImage_0_13.tif\tPASS(0)fMean=\t%f,", &mean), 1) << lines[0];
  EXPECT_NEAR(mean, 600, 5);
  EXPECT_NE(lines[0].find(",\tCapture Count=14,\tTotal Count=24"), std::string::npos) << lines[0];

  // The light on: too bright, FAIL(302); the level's files stay.
  const std::string image = ReadFile(Table("DarkImage_0_13.tif"));
  KMUSBIOBoard::SetLight(8);
  RunStep(KMCorrectCapture::KindDarkTables, 13, 14);
  KMUSBIOBoard::SetLight(14);
  EXPECT_EQ(result, 302);
  EXPECT_EQ(ReadFile(Table("DarkImage_0_13.tif")), image);
  // A grab that fails: FAIL(302) with nothing measured, nothing written.
  camera.InjectFault({CameraFault::NeverReady, -1, 0, -1, 0});
  RunStep(KMCorrectCapture::KindDarkTables, 2, 3);
  camera.InjectFault({});
  EXPECT_FALSE(grabbed);
  EXPECT_EQ(result, 302);
  EXPECT_FALSE(FileExists(Table("DarkImage_0_2.tif")));
  EXPECT_FALSE(FileExists(Table("Sd_Table_0_2.txt")));
  const auto after = ReportLines(Table("DarkSubtraction.txt"));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[1].rfind("DarkImage_0_13.tif\tFAIL(302)", 0), 0u) << after[1];
  EXPECT_EQ(after[2],
            "DarkImage_0_2.tif\tFAIL(302)fMean=\t0.000,\tfStdDev=\t0.000,\tCapture Count=3,\tTotal Count=24");
}

TEST_F(CorrectCaptureTest, TheDistortionStepTestsTheChart) {
  scene->SetFlatField(false);  // the chart in view
  KMUSBIOBoard::SetLight(8);
  FactoryLdcCalibrationInit();
  RunStep(KMCorrectCapture::KindDistortion, 5, 1);
  FactoryLdcCalibrationRelease();
  EXPECT_TRUE(grabbed);
  EXPECT_TRUE(FileExists("./storage/ldc/LDCImage_0.tif"));
  const auto lines = ReportLines("./storage/ldc/Distortion.txt");
  ASSERT_FALSE(lines.empty());
  EXPECT_FALSE(FileExists(Table("DarkSubtraction.txt")));
}

}  // namespace
}  // namespace test
}  // namespace km
