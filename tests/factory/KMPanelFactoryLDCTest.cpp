// The lens-distortion table panel on the simulated scene's calibration
// grid: one capture and calibration per zoom step, in order, each on a
// sharp frame with the live view paused, the tables and PASS lines in
// "./storage/ldc"; a zoom maximum of 0; a lens that never gets ready.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "FactoryPanelTestSupport.h"
#include "KMDefine.h"
#include "KMHwState.h"
#include "KMUSBIOBoard.h"
#include "factory/KMPanelFactoryLDC.h"
#include "platform/CameraProtocol.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMPanelLive.h"

namespace km {
namespace {

constexpr int FocusMotor = 0, ZoomMotor = 2;

class LdcTest : public test::FactoryPanelTest {
 protected:
  LdcTest() { focusMax = 8; }
  void SetUp() override {
    FactoryPanelTest::SetUp();
    scene->SetGridTarget(true);
    panel = PanelAt<KMPanelFactoryLDC>(PANEL_FACTORY_LDC);
    ASSERT_NE(panel, nullptr);
    // Every full frame the camera makes: where the lens stood and whether
    // the live view was paused.
    Camera().SetFrameSource([this](const CameraFrameRequest& request, std::vector<uint16_t>& samples) {
      if (request.mode == CameraWire::ModeFull) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_captures.push_back(
            {Board().MotorPosition(ZoomMotor), Board().MotorPosition(FocusMotor), panel->IsLiveRunning(), GetTickMs()});
      }
      scene->Render(request.mode, request.exposureUs, request.frameNumber, samples);
    });
  }
  void TearDown() override {
    ExitApp();  // no frame is asked for after this
    FactoryPanelTest::TearDown();
  }
  struct Capture {
    int32_t zoom, focus;
    bool liveRunning;
    uint32_t tick;
  };
  std::vector<Capture> Captures() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_captures;
  }
  // Taps Analyze and waits until the buttons are back.
  void Analyse() {
    UsePlate(LIGHT_TRANS_WHITE);
    Show(PANEL_FACTORY_LDC);
    EXPECT_EQ(g_iLight.load(), LIGHT_EPI_WHITE);
    TapButton(*panel->actionButton);
    EXPECT_TRUE(panel->IsAnalysing());
    EXPECT_EQ(EnabledStates(*panel), "00000000");
    ASSERT_TRUE(WaitFor([&] { return panel->actionButton->IsEnabled(); }, 60000));
  }
  static std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(test::ReadFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  KMPanelFactoryLDC* panel = nullptr;

 private:
  std::mutex m_mutex;
  std::vector<Capture> m_captures;
};

TEST_F(LdcTest, OneCalibrationPerZoomStepOnASharpFrame) {
  Analyse();
  EXPECT_FALSE(panel->IsAnalysing());
  const std::vector<Capture> captures = Captures();
  ASSERT_EQ(captures.size(), 3u);
  for (int zoom = 0; zoom <= zoomMax; ++zoom) {
    SCOPED_TRACE(zoom);
    const Capture& c = captures[size_t(zoom)];
    EXPECT_EQ(c.zoom, zoom);
    // Where the sweep of the step found the grid sharpest.
    EXPECT_LE(std::abs(c.focus - SimulatedScene::BestFocus(zoom)), 1);
    EXPECT_FALSE(c.liveRunning) << "the live view pauses for the capture";
    EXPECT_TRUE(test::FileExists("./storage/ldc/CorrectionTable_2736x1920_zoom" + std::to_string(zoom) + ".txt"));
    EXPECT_TRUE(test::FileExists("./storage/ldc/LDCImage_" + std::to_string(zoom) + ".tif"));
    EXPECT_LE(std::abs(g_iFocusOrg.Get(1, zoom) - SimulatedScene::BestFocus(zoom)), 1);
  }
  EXPECT_TRUE(panel->IsLiveRunning());
  const std::vector<std::string> report = Lines("./storage/ldc/Distortion.txt");
  ASSERT_EQ(report.size(), 3u);
  for (int zoom = 0; zoom <= zoomMax; ++zoom) {
    EXPECT_EQ(report[size_t(zoom)].rfind("PASS(0),\tiIndex=\t" + std::to_string(zoom) + ",", 0), 0u)
        << report[size_t(zoom)];
  }
  EXPECT_EQ(EnabledStates(*panel), "01111111");
}

class LdcSingleStepTest : public LdcTest {
 protected:
  LdcSingleStepTest() { zoomMax = 0; }
};

// With zoom maximum 0: one sweep, one capture, one calibration, and the
// buttons back a second (of device time) or more after the capture.
TEST_F(LdcSingleStepTest, ZoomMaximumZeroEndsAfterOneStep) {
  Analyse();
  const uint32_t end = GetTickMs();
  const std::vector<Capture> captures = Captures();
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_GE(end - captures[0].tick, 1000u);
  EXPECT_EQ(Lines("./storage/ldc/Distortion.txt").size(), 1u);
  EXPECT_FALSE(panel->irisButton->IsEnabled());
}

class LdcSlowLensTest : public LdcTest {
 protected:
  LdcSlowLensTest() { focusMax = 4; }
};

TEST_F(LdcSlowLensTest, LensThatNeverGetsReadyEndsTheAnalysis) {
  std::string message;
  Dialogs().onEnter = [&](wxDialog& dialog) {
    if (auto* notice = dynamic_cast<KMDialogMessageOK*>(&dialog)) message = notice->text->label.utf8_string();
  };
  g_iExposureLevel.store(3);
  Board().SetMotorMovePolls(1u << 30);
  Analyse();
  EXPECT_FALSE(panel->IsAnalysing());
  EXPECT_NE(message.find("zoom step 0 did not finish"), std::string::npos) << message;
  EXPECT_TRUE(Log().Contains("lens-distortion table: zoom step 0 not finished"));
  EXPECT_TRUE(Captures().empty());
  EXPECT_FALSE(test::FileExists("./storage/ldc/Distortion.txt"));
  EXPECT_FALSE(g_bAutoFocus.load());
  Board().SetMotorMovePolls(0);
  for (int lens = 0; lens < 3; ++lens) Board().SetMotorPosition(lens, Board().MotorPosition(lens));
}

}  // namespace
}  // namespace km
