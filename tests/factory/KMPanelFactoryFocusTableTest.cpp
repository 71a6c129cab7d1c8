// The focus table panel: one analysis fills the plate's row of both focus
// tables with the scene's best focus per zoom step, the controls it locks
// and gives back (Iris for good), the files written on leaving, and a lens
// that never gets ready ending the analysis at the time limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "FactoryPanelTestSupport.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMUSBIOBoard.h"
#include "factory/KMFactoryCycle.h"
#include "factory/KMPanelFactoryFocusTable.h"
#include "ui/KMDialogMessage.h"

namespace km {
namespace {

// Rows of the focus tables.
constexpr int RowUv = 0, RowWhite = 1;

class FocusTableTest : public test::FactoryPanelTest {
 protected:
  // The scene's best focus at zoom steps 0 to 2 (5 and 6) lies inside the
  // range.
  FocusTableTest() { focusMax = 8; }
  KMPanelFactoryFocusTable* Panel() { return PanelAt<KMPanelFactoryFocusTable>(PANEL_FACTORY_FOCUSTABLE); }
  // Taps Analyze and waits for the analysis to end.
  void Analyse() {
    KMPanelFactoryFocusTable* panel = Panel();
    TapButton(*panel->actionButton);
    ASSERT_TRUE(panel->IsAnalysing());
    ASSERT_TRUE(WaitFor([&] { return !panel->IsAnalysing(); }, 60000));
  }
  // The row holds the scene's best focus (within 1) at every zoom step in
  // both tables, and nothing past the last step.
  void ExpectRowFilled(int row) {
    for (int zoom = 0; zoom <= zoomMax; ++zoom) {
      SCOPED_TRACE(zoom);
      EXPECT_LE(std::abs(g_iFocusOrg.Get(row, zoom) - SimulatedScene::BestFocus(zoom)), 1);
      EXPECT_EQ(g_iFocusOp.Get(row, zoom), g_iFocusOrg.Get(row, zoom));
    }
    EXPECT_EQ(g_iFocusOrg.Get(row, zoomMax + 1), FocusTable::Unset);
  }
};

TEST_F(FocusTableTest, AnalysisFillsThePlatesRowInBothTables) {
  KMPanelFactoryFocusTable* panel = Panel();
  UsePlate(LIGHT_TRANS_WHITE);
  g_iFocusOrg.Set(RowUv, 0, 3);  // another row, and a step past the range
  g_iFocusOp.Set(RowWhite, 9, 7);
  g_iExposureLevel.store(3);
  Show(PANEL_FACTORY_FOCUSTABLE);
  EXPECT_TRUE(g_bFocusFactory.load());
  TapButton(*panel->actionButton);
  // Analyze, Exit, the lens buttons, Filter and the arrows are locked.
  EXPECT_EQ(EnabledStates(*panel), "00000000");
  EXPECT_TRUE(g_bAutoFocus.load());
  EXPECT_EQ(g_iZoom.load(), 0);
  ASSERT_TRUE(WaitFor([&] { return !panel->IsAnalysing(); }, 60000));
  ExpectRowFilled(RowWhite);
  EXPECT_EQ(g_iFocusOrg.Get(RowUv, 0), 3);
  EXPECT_EQ(g_iFocusOp.Get(RowWhite, 9), 7);
  EXPECT_EQ(g_iZoom.load(), zoomMax);
  EXPECT_EQ(panel->zoomButton->GetLabel(), "Zoom\n2");
  // All back but Iris, which stays disabled, also after leaving.
  EXPECT_EQ(EnabledStates(*panel), "01111111");
  EXPECT_FALSE(test::FileExists("./storage/app/focus_org.xml"));
  Show(PANEL_FACTORY);
  EXPECT_FALSE(g_bFocusFactory.load());
  for (const char* file : {"./storage/app/focus_org.xml", "./storage/sd/data/focus_op.xml"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(test::FileExists(file));
    if (test::HaveTool("xmllint")) {
      EXPECT_EQ(test::RunCommand(std::string("xmllint --noout ") + file), 0);
    }
  }
  EXPECT_NE(test::ReadFile("./storage/app/focus_org.xml").find("white"), std::string::npos);
  Show(PANEL_FACTORY_FOCUSTABLE);
  EXPECT_FALSE(panel->irisButton->IsEnabled());
  TapButton(*panel->exitButton);
  EXPECT_EQ(Shown(), PANEL_FACTORY);
}

// The UV plate and an unknown plate fill the uv row; the arrows follow
// the panel's level at the end (0 and 23, the preview's time held short).
TEST_F(FocusTableTest, UvAndUnknownPlatesFillTheUvRowAndArrowsKeepTheirRule) {
  KMPanelFactoryFocusTable* panel = Panel();
  g_iExposureMs.store(30);
  struct Case {
    int32_t plate;
    int32_t level;
    const char* states;
  };
  for (const Case& c : {Case{LIGHT_TRANS_UV, 0, "01110111"}, Case{99, 23, "01111011"}}) {
    SCOPED_TRACE(c.plate);
    g_iFocusOrg.Clear();
    g_iFocusOp.Clear();
    UsePlate(c.plate);
    g_iExposureLevel.store(c.level);
    Show(PANEL_FACTORY_FOCUSTABLE);
    Analyse();
    ExpectRowFilled(RowUv);
    EXPECT_EQ(g_iFocusOrg.Get(RowWhite, 0), FocusTable::Unset);
    EXPECT_EQ(EnabledStates(*panel), c.states);
    Show(PANEL_FACTORY);
  }
}

class FocusTableSlowLensTest : public test::FactoryPanelTest {};

// A focus motor that never stops: the sweep's step waits past the limit,
// the analysis ends with a message naming the step, the tables keep what
// they held and no sweep runs on.
TEST_F(FocusTableSlowLensTest, LensThatNeverGetsReadyEndsTheAnalysis) {
  auto* panel = PanelAt<KMPanelFactoryFocusTable>(PANEL_FACTORY_FOCUSTABLE);
  g_iExposureLevel.store(3);
  Show(PANEL_FACTORY_FOCUSTABLE);
  Board().SetMotorMovePolls(1u << 30);
  std::string message;
  Dialogs().onEnter = [&](wxDialog& dialog) {
    if (auto* notice = dynamic_cast<KMDialogMessageOK*>(&dialog)) message = notice->text->label.utf8_string();
  };
  TapButton(*panel->actionButton);
  // The limit: 5 sweep frames of 1030 ms and 30 s more of device time.
  EXPECT_EQ(ZoomStepTimeLimitMs(focusMax, 30), 35150u);
  ASSERT_TRUE(WaitFor([&] { return !panel->IsAnalysing(); }, 30000));
  EXPECT_EQ(Dialogs().CountWith("KMDialogMessageOK"), 1u);
  EXPECT_NE(message.find("zoom step 0 did not finish"), std::string::npos) << message;
  EXPECT_TRUE(Log().Contains("focus table: zoom step 0 not finished within 35150 ms"));
  EXPECT_FALSE(g_bAutoFocus.load());
  EXPECT_EQ(g_iFocusOrg.Get(RowUv, 0), FocusTable::Unset);
  EXPECT_EQ(EnabledStates(*panel), "01111111");
  Board().SetMotorMovePolls(0);
  for (int lens = 0; lens < 3; ++lens) Board().SetMotorPosition(lens, Board().MotorPosition(lens));
}

}  // namespace
}  // namespace km
