// The EMI stress test panel: Run locks the panel and closes a lens dialog,
// cycles write "emi.tif" into the data folder and onto the drive (a 16-bit
// frame of the full size), Stop gives the controls back; Stop and Run again
// start the cycle from 0; leaving the program with both factory workers
// busy.
#include <gtest/gtest.h>

#include <string>

#include "FactoryPanelTestSupport.h"
#include "KMHwState.h"
#include "KMUSBIOBoard.h"
#include "factory/KMPanelFactoryEMI.h"
#include "factory/KMPanelFactoryLDC.h"

namespace km {
namespace {

class EmiTest : public test::FactoryPanelTest {
 protected:
  void SetUp() override {
    FactoryPanelTest::SetUp();
    panel = PanelAt<KMPanelFactoryEMI>(PANEL_FACTORY_EMI);
    ASSERT_NE(panel, nullptr);
  }
  // Every lens motor stops where it stands; moves from now on end at once.
  void ReleaseLens() {
    Board().SetMotorMovePolls(0);
    for (int lens = 0; lens < 3; ++lens) Board().SetMotorPosition(lens, Board().MotorPosition(lens));
  }
  std::string Values() const {
    return std::to_string(g_iZoom.load()) + "," + std::to_string(g_iFocus.load()) + "," +
           std::to_string(g_iIris.load()) + "," + std::to_string(g_iFilter.load()) + "," +
           std::to_string(g_iLight.load());
  }
  KMPanelFactoryEMI* panel = nullptr;
};

TEST_F(EmiTest, CyclesSaveTheFrameUntilStop) {
  g_iExposureLevel.store(0);
  Show(PANEL_FACTORY_EMI);
  EXPECT_TRUE(g_bFocusFactory.load());
  TapButton(*panel->zoomButton);
  ASSERT_NE(panel->zoomDialog, nullptr);
  TapButton(*panel->actionButton);
  EXPECT_EQ(panel->actionButton->GetLabel(), "Stop");
  EXPECT_EQ(panel->zoomDialog, nullptr) << "Run closes the lens dialog";
  EXPECT_FALSE(panel->zoomButton->GetValue());
  EXPECT_EQ(EnabledStates(*panel), "00000001");
  EXPECT_TRUE(panel->IsTestRunning());
  ASSERT_TRUE(WaitFor([&] { return panel->CycleCount() >= 2; }, 60000));
  for (const char* file : {"./storage/sd/data/emi.tif", "./storage/usb/emi.tif"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(test::FileExists(file));
    if (!test::HaveTool("tiffinfo")) continue;
    std::string info;
    ASSERT_EQ(test::RunCommand(std::string("tiffinfo ") + file + " 2>&1", &info), 0);
    EXPECT_NE(info.find("Image Width: 2736 Image Length: 1920"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
  }
  // The live view goes on grabbing between the cycles' captures, and the
  // timer shows the lens values while the test runs.
  EXPECT_TRUE(WaitForFrames(*panel, 2));
  EXPECT_TRUE(WaitFor([&] { return panel->zoomButton->GetLabel().StartsWith("Zoom\n"); }, 1000));
  TapButton(*panel->actionButton);
  EXPECT_EQ(panel->actionButton->GetLabel(), "Run");
  EXPECT_FALSE(panel->IsTestRunning());
  // Back by the arrows' rule: "<" stays off at level 0.
  EXPECT_EQ(EnabledStates(*panel), "11110111");
  const uint32_t cycles = panel->CycleCount();
  test::Settle(300);
  EXPECT_LE(panel->CycleCount(), cycles + 1) << "at most the cycle under way";
  TapButton(*panel->exitButton);
  EXPECT_EQ(Shown(), PANEL_FACTORY);
  EXPECT_FALSE(g_bFocusFactory.load());
  EXPECT_TRUE(test::FileExists("./storage/app/focus_org.xml"));
}

// With every lens move lasting for ever, Run allows exactly one cycle (the
// lens is busy after it); Stop resets the values, and Run again starts from
// 0: the first cycle moves zoom, focus, iris and filter to 1 and switches
// the light off.
TEST_F(EmiTest, StopAndRunAgainStartFromZero) {
  Show(PANEL_FACTORY_EMI);
  g_iLight.store(LIGHT_TRANS_WHITE);
  Board().SetMotorMovePolls(1u << 30);
  TapButton(*panel->actionButton);
  ASSERT_TRUE(WaitFor([&] { return panel->CycleCount() == 1; }));
  EXPECT_EQ(Values(), "1,1,1,1,14");
  test::Settle(200);  // five seconds of device time
  EXPECT_EQ(panel->CycleCount(), 1u);

  TapButton(*panel->actionButton);  // Stop
  EXPECT_EQ(Values(), "0,0,0,0,0") << "zoom, focus, iris, filter to 0, epi white";
  ReleaseLens();
  Board().SetMotorMovePolls(1u << 30);
  TapButton(*panel->actionButton);  // Run
  ASSERT_TRUE(WaitFor([&] { return panel->CycleCount() == 2; }));
  EXPECT_EQ(Values(), "1,1,1,1,14");
  ReleaseLens();
}

// The program ends while the lens-distortion analysis and the EMI test both
// run: their workers and the live views end before the panels go.
TEST_F(EmiTest, ExitWithBothWorkersBusy) {
  auto* ldc = PanelAt<KMPanelFactoryLDC>(PANEL_FACTORY_LDC);
  Show(PANEL_FACTORY_LDC);
  TapButton(*ldc->actionButton);
  ASSERT_TRUE(ldc->IsAnalysing());
  Show(PANEL_FACTORY_EMI);
  TapButton(*panel->actionButton);
  ASSERT_TRUE(WaitFor([&] { return panel->CycleCount() >= 1; }, 60000));
  EXPECT_TRUE(ldc->IsWorkerRunning());
  EXPECT_TRUE(panel->IsWorkerRunning());
  ExitApp();
  EXPECT_EQ(gMainFrame, nullptr);
}

}  // namespace
}  // namespace km
