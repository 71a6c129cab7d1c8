// The simulated scene through the camera interface, on virtual time: the
// brightness follows the exposure, the light, the filter and the iris, the
// corners are darker, the sharpness peaks at the scene's best focus, and the
// camera takes its exposure time.
#include "sim/SimulatedScene.h"

#include <gtest/gtest.h>

#include <memory>

#include "KMCameraIF.h"
#include "KMHwIF.h"
#include "KMHwIFTestSupport.h"
#include "KMHwState.h"
#include "KMUSBIOBoard.h"

namespace km {
namespace {

using test::MeanIn;

class SceneTest : public test::HwTest {
 protected:
  void SetUp() override {
    HwTest::SetUp();
    scene = std::make_unique<SimulatedScene>(camera, board);
    OpenCamera();
    KMUSBIOBoard::SetLight(LIGHT_TRANS_WHITE);
  }
  void TearDown() override {
    test::ResetHardwareInterface();
    scene.reset();
    HwTest::TearDown();
  }

  // The mean light above the dark level of a full frame at that exposure.
  double Signal(int exposureMs) {
    KMCameraIF::SetExposure(exposureMs);
    wxImage frame;
    EXPECT_TRUE(KMHwIF::Capture(0, frame, false, false));
    return MeanIn(frame, 0, 0, frame.GetWidth(), frame.GetHeight()) - SimulatedScene::DarkLevel;
  }

  std::unique_ptr<SimulatedScene> scene;
};

TEST_F(SceneTest, MeanFollowsExposureLightFilterAndIris) {
  const double three = Signal(3);
  EXPECT_GT(three, 500);
  EXPECT_NEAR(Signal(6) / three, 2.0, 0.01);
  KMCameraIF::SetIris(19);
  EXPECT_NEAR(Signal(3) / three, 2.2 / 0.2, 0.05);
  KMCameraIF::SetIris(0);
  KMUSBIOBoard::SetFilter(2);
  EXPECT_NEAR(Signal(3) / three, SimulatedScene::FilterTransmission[2], 0.01);
  KMUSBIOBoard::SetFilter(0);
  KMUSBIOBoard::SetLight(LIGHT_OFF);
  EXPECT_NEAR(Signal(3), 0.0, 0.5);  // the dark level and its noise only
  EXPECT_NEAR(Signal(1000), 0.0, 0.5);
}

TEST_F(SceneTest, CornersGetLessLightAndEveryFrameHasItsOwnNoise) {
  // In focus at zoom 0, a light field in the top left corner and one right
  // of the star near the middle.
  KMCameraIF::SetFocus(SimulatedScene::BestFocus(0));
  KMCameraIF::SetExposure(3);
  wxImage frame;
  ASSERT_TRUE(KMHwIF::Capture(0, frame, false, false));
  const double dark = SimulatedScene::DarkLevel;
  const double middle = MeanIn(frame, 1960, 975, 80, 80) - dark;
  const double corner = MeanIn(frame, 0, 0, 30, 30) - dark;
  EXPECT_NEAR(corner / middle, SimulatedScene::CornerLight, 0.05);

  const uint32_t frames = scene->FramesRendered();
  wxImage again;
  ASSERT_TRUE(KMHwIF::Capture(0, again, false, false));
  EXPECT_EQ(scene->FramesRendered(), frames + 1);
  EXPECT_NE(memcmp(frame.GetData(), again.GetData(), size_t(frame.GetDataSize())), 0);
  EXPECT_NEAR(MeanIn(again, 1960, 975, 80, 80) - dark, middle, 1.0);
}

TEST_F(SceneTest, FlatFieldWithItsVignettingAndALampThatStaysDark) {
  scene->SetFlatField(true);
  const double dark = SimulatedScene::DarkLevel;
  auto middleAndCorner = [&](double& middle, double& corner) {
    wxImage frame;
    ASSERT_TRUE(KMHwIF::Capture(0, frame, false, false));
    middle = MeanIn(frame, 1328, 920, 80, 80) - dark;
    corner = MeanIn(frame, 0, 0, 20, 20) - dark;
  };
  KMCameraIF::SetExposure(10);
  double middle = 0, corner = 0;
  middleAndCorner(middle, corner);
  EXPECT_NEAR(middle, SimulatedScene::SignalPerMs * 10 * 0.2, 20);  // white, iris factor 0.2
  EXPECT_NEAR(corner / middle, SimulatedScene::CornerLight, 0.02);
  // The light gone before the corners: they keep the dark level alone.
  scene->SetCornerLight(-3);
  middleAndCorner(middle, corner);
  EXPECT_NEAR(middle, SimulatedScene::SignalPerMs * 10 * 0.2, 20);
  EXPECT_NEAR(corner, 0, 1);
  scene->SetLampBroken(true);
  middleAndCorner(middle, corner);
  EXPECT_NEAR(middle, 0, 1);
  EXPECT_NE(board.LightMask(), 0u);  // switched on, all the same
}

TEST_F(SceneTest, SharpnessPeaksAtTheScenesBestFocus) {
  KMCameraIF::SetExposure(30);
  KMCameraIF::SetIris(5);
  for (int zoom : {3, 15}) {
    KMCameraIF::SetZoom(zoom);
    EXPECT_EQ(test::SharpestFocus(0, 24), SimulatedScene::BestFocus(zoom)) << "zoom " << zoom;
  }
}

// The calibration grid: its lines through the middle and a spacing apart,
// the ground between them dark, the warp pulling the outer lines inwards,
// and the focus peak of the chart.
TEST_F(SceneTest, GridTargetShowsItsLinesAndFocusesLikeTheChart) {
  scene->SetGridTarget(true);
  KMCameraIF::SetExposure(3);
  KMCameraIF::SetFocus(SimulatedScene::BestFocus(0));
  wxImage frame;
  ASSERT_TRUE(KMHwIF::Capture(0, frame, false, false));
  const double dark = SimulatedScene::DarkLevel;
  const double line = MeanIn(frame, 1368 - 4, 300, 8, 8) - dark;    // the middle column line
  const double next = MeanIn(frame, 1368 + 160 - 4, 300, 8, 8) - dark;  // one spacing on
  const double ground = MeanIn(frame, 1368 + 80 - 4, 300, 8, 8) - dark;
  EXPECT_GT(line, 5 * ground);
  EXPECT_GT(next, 5 * ground);
  // Far out, the line stands about 12 pixels nearer the middle than its
  // undistorted place.
  const int far = 1368 + 8 * 160;
  EXPECT_GT(MeanIn(frame, far - 16, 1040, 8, 8) - dark, 5 * ground);
  EXPECT_LT(MeanIn(frame, far + 4, 1040, 8, 8) - dark, 2 * ground);
  EXPECT_EQ(test::SharpestFocus(0, 24), SimulatedScene::BestFocus(0));
  scene->SetGridTarget(false);
  ASSERT_TRUE(KMHwIF::Capture(0, frame, false, false));
  const double chartLine = MeanIn(frame, 1368 - 4, 300, 8, 8) - dark;
  const double chartGround = MeanIn(frame, 1368 + 80 - 4, 300, 8, 8) - dark;
  EXPECT_LT(chartLine, 2 * chartGround) << "the chart again";
}

TEST_F(SceneTest, TwentySecondCaptureTakesItsExposureWithinTheFrameWait) {
  g_iExposureLevel = 23;
  KMHwIF::ServiceCamera();
  const uint32_t start = clock.NowMs();
  wxImage frame;
  ASSERT_TRUE(KMHwIF::Capture(0, frame, false, false));
  const uint32_t took = clock.NowMs() - start;
  EXPECT_GE(took, 20000u);
  EXPECT_LT(took, KMCameraIF::FrameWaitLimitMs);
  EXPECT_EQ(KMHwIF::GetCaptureElapsed(), took);
}

}  // namespace
}  // namespace km
