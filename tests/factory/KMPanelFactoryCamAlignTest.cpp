// The camera alignment panel: its regions from the factory settings file,
// the crosshair, boxes and scores drawn in their colours, a region's score
// that peaks at the scene's best focus, and the epi-white light it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FactoryPanelTestSupport.h"
#include "KMCameraIF.h"
#include "KMHwState.h"
#include "KMUSBIOBoard.h"
#include "factory/KMPanelFactoryCamAlign.h"
#include "ui/KMPanelLive.h"

namespace km {
namespace {

// Pixels of the area close to the colour (anti-aliased text included).
int CountNear(const ::wxImage& image, const wxRect& area, const test::Rgb& colour) {
  int count = 0;
  for (int y = area.y; y < area.GetBottom(); ++y) {
    for (int x = area.x; x < area.GetRight(); ++x) {
      const test::Rgb p = test::PixelAt(image, x, y);
      if (std::abs(p.r - colour.r) < 60 && std::abs(p.g - colour.g) < 60 && std::abs(p.b - colour.b) < 60) ++count;
    }
  }
  return count;
}

class CamAlignTest : public test::FactoryPanelTest {
 protected:
  CamAlignTest() {
    focusMax = 8;
    factorySetting =
        "<?xml version=\"1.0\" ?>\n<root><CamAlign>\n"
        "<Crop x=\"292\" y=\"200\" w=\"100\" h=\"80\"/>\n"  // on the star in the middle
        "<Crop x=\"40\" y=\"30\" w=\"120\" h=\"90\"/>\n"
        "<Crop x=\"584\" y=\"10\" w=\"101\" h=\"20\"/>\n"   // past the right edge
        "<Crop x=\"342\" y=\"240\" w=\"100\" h=\"80\"/>\n"  // over the first
        "</CamAlign></root>\n";
  }
  KMPanelFactoryCamAlign* Panel() { return PanelAt<KMPanelFactoryCamAlign>(PANEL_FACTORY_CAMALIGN); }
};

TEST_F(CamAlignTest, BoxesAndScoresOverTheCrosshair) {
  KMPanelFactoryCamAlign* panel = Panel();
  const CropList& crops = panel->Crops();
  ASSERT_EQ(crops.size(), 3u);
  EXPECT_EQ(crops[0].cropX, 292);
  EXPECT_EQ(crops[1].cropX, 40);
  EXPECT_EQ(crops[2].viewX, 434);
  EXPECT_EQ(crops[2].viewY, 305);
  EXPECT_EQ(crops[1].viewX, 50);
  EXPECT_EQ(crops[1].viewY, 38);
  EXPECT_EQ(crops[1].viewW, 152);
  EXPECT_EQ(crops[1].viewH, 114);

  g_iFocus.store(SimulatedScene::BestFocus(0));
  Show(PANEL_FACTORY_CAMALIGN);
  ASSERT_TRUE(WaitForFrames(*panel, 4));
  for (const CropRecord& crop : crops) EXPECT_GT(crop.sharpness.load(), 0.0f);
  ASSERT_TRUE(WaitForFrames(*panel, 2));
  const ::wxImage shot = test::RenderWindow(*panel);
  ASSERT_TRUE(shot.IsOk());
  test::SaveScreenshot(shot, "factory_camalign");
  const wxPoint view(35, 0);
  const test::Rgb blue{0, 0, 255}, green{0, 255, 0}, red{255, 0, 0};
  // The crosshair through the view's middle (434, 305).
  EXPECT_EQ(test::PixelAt(shot, view.x + 434, 150), blue);
  EXPECT_EQ(test::PixelAt(shot, view.x + 434, 500), blue);
  EXPECT_EQ(test::PixelAt(shot, view.x + 240, 305), blue);
  EXPECT_EQ(test::PixelAt(shot, view.x + 700, 305), blue);
  // The second region's box: its top and left edges, its right edge.
  EXPECT_EQ(test::PixelAt(shot, view.x + 120, 38), green);
  EXPECT_EQ(test::PixelAt(shot, view.x + 50, 100), green);
  EXPECT_EQ(test::PixelAt(shot, view.x + 50 + 151, 100), green);
  // Its score in red from its top-left corner, nothing red inside far
  // from it.
  EXPECT_GT(CountNear(shot, wxRect(view.x + 52, 40, 60, 20), red), 5);
  EXPECT_EQ(CountNear(shot, wxRect(view.x + 120, 100, 60, 40), red), 0);
}

TEST_F(CamAlignTest, ScorePeaksAtTheScenesBestFocus) {
  KMPanelFactoryCamAlign* panel = Panel();
  Show(PANEL_FACTORY_CAMALIGN);
  std::vector<float> scores;
  for (int focus = 0; focus <= focusMax; ++focus) {
    g_iFocus.store(focus);
    KMCameraIF::SetFocus(focus);
    ASSERT_TRUE(WaitFor([&] { return Board().MotorPosition(0) == focus; }));
    ASSERT_TRUE(WaitForFrames(*panel, 3));
    scores.push_back(panel->Crops()[0].sharpness.load());
  }
  const int peak = int(std::max_element(scores.begin(), scores.end()) - scores.begin());
  EXPECT_EQ(peak, SimulatedScene::BestFocus(0)) << ::testing::PrintToString(scores);
  EXPECT_LT(scores.front(), scores[size_t(peak)]);
  EXPECT_LT(scores.back(), scores[size_t(peak)]);
}

class CamAlignWithoutSettingsTest : public test::FactoryPanelTest {};

// No settings file: the crosshair alone. The light is epi white on entry
// and again within a tick; leaving keeps the focus mode and writes no
// focus tables.
TEST_F(CamAlignWithoutSettingsTest, CrosshairAloneAndEpiWhiteKept) {
  auto* panel = PanelAt<KMPanelFactoryCamAlign>(PANEL_FACTORY_CAMALIGN);
  EXPECT_TRUE(panel->Crops().empty());
  g_iLight.store(LIGHT_OFF);
  Show(PANEL_FACTORY_CAMALIGN);
  EXPECT_EQ(g_iLight.load(), LIGHT_EPI_WHITE);
  g_iLight.store(LIGHT_TRANS_WHITE);
  EXPECT_TRUE(WaitFor([] { return g_iLight.load() == LIGHT_EPI_WHITE; }, 150));
  ASSERT_TRUE(WaitForFrames(*panel, 2));
  const ::wxImage shot = test::RenderWindow(*panel);
  ASSERT_TRUE(shot.IsOk());
  EXPECT_EQ(test::PixelAt(shot, 35 + 434, 100), (test::Rgb{0, 0, 255}));
  EXPECT_EQ(test::CountPixels(shot, wxRect(35, 0, 869, 610), {0, 255, 0}), 0);
  Show(PANEL_FACTORY);
  EXPECT_FALSE(g_bFocusFactory.load());
  EXPECT_FALSE(test::FileExists("./storage/app/focus_org.xml"));
}

}  // namespace
}  // namespace km
