// The gallery's second page on the screen: what its controls show there is
// what their drawing gives, and the gallery program's screenshot of it.
#include <gtest/gtest.h>

#include "GalleryFixture.h"
#include "image/image.h"
#include "widgets/wxCheckBoxFix.h"
#include "widgets/wxContrastAdj.h"
#include "widgets/wxContrastPanelAdv.h"
#include "widgets/wxSliderFix.h"

namespace km {
namespace test {
namespace {

// The second page of the gallery.
class GalleryPageTwoTest : public GalleryPageTest {
 protected:
  GalleryPageTwoTest() : GalleryPageTest(BuildGalleryPageTwo) {}
};

TEST_F(GalleryPageTwoTest, ControlsShowTheirDrawingOnTheScreen) {
  ASSERT_GE(m_items.size(), 20u);
  // Sliders and the contrast controls paint every pixel themselves.
  int compared = 0;
  for (auto [name, control] : m_items) {
    if (auto* panel = dynamic_cast<wxContrastPanelAdv*>(control)) control = panel->contrastAdj;
    ::wxImage drawn;
    if (auto* slider = dynamic_cast<wxSliderFix*>(control)) {
      drawn = RenderControl(*slider);
    } else if (auto* adj = dynamic_cast<wxContrastAdj*>(control)) {
      // The histograms were computed before the page was shown.
      EXPECT_GT(adj->dataMax, adj->dataMin) << name;
      if (adj->displayMode == CONTRAST_MODE_COMPACT) continue;  // its text moves with the font
      drawn = RenderControl(*adj);
    } else {
      continue;
    }
    ++compared;
    const wxPoint p = Origin(control);
    int differ = 0;
    // Every pixel but those of the yellow numbers.
    for (int y = 0; y < drawn.GetHeight(); ++y) {
      for (int x = 0; x < drawn.GetWidth(); ++x) {
        const Rgb d = PixelAt(drawn, x, y);
        const bool text = d.r > 200 && d.g > 200 && d.b < 50;  // the yellow numbers
        if (!text && d != PixelAt(m_screen, p.x + x, p.y + y)) ++differ;
      }
    }
    EXPECT_EQ(differ, 0) << name;
  }
  EXPECT_GE(compared, 8);

  const struct {
    const char* item;
    int x, y;
    Rgb colour;
  } points[] = {
      {"slider disabled", 100, 20, {196, 196, 196}},
      {"slider 50 panel", 5, 5, {255, 255, 255}},
      {"slider 0", 120, 5, {21, 27, 78}},
      {"slider vertical disabled", 40, 120, {196, 196, 196}},
      {"list pages", 150, 84 + 5, {220, 67, 9}},  // "Preset 2" chosen
      {"list pages", 150, 42 + 5, {242, 138, 37}},
      {"list pages", 150, 5, {128, 128, 128}},  // "Page Up" disabled
  };
  for (const auto& p : points) EXPECT_EQ(At(p.item, p.x, p.y), p.colour) << p.item;

  // The check box pictures: the checked box at the point size.
  wxImage down;
  ASSERT_TRUE(down.LoadFile("res/pie/CheckDown.tif"));
  const wxImage scaled = down.Scale(18, 18);
  auto* box = static_cast<wxCheckBoxFix*>(Item("check on"));
  const int top = (box->GetClientSize().y - 18) / 2;
  for (const wxPoint& q : {wxPoint(9, 9), wxPoint(4, 12), wxPoint(13, 5)}) {
    EXPECT_EQ(At("check on", q.x, top + q.y),
              (Rgb{scaled.GetRed(q.x, q.y), scaled.GetGreen(q.x, q.y), scaled.GetBlue(q.x, q.y)}))
        << q.x << "," << q.y;
  }
  // Only the "Auto" toggle of the image screen's contrast panel shows.
  auto* panel = static_cast<wxContrastPanelAdv*>(Item("contrast panel"));
  EXPECT_TRUE(panel->autoToggle->IsShown());
  EXPECT_FALSE(panel->gammaSlider->IsShown());
}

TEST_F(GalleryPageTwoTest, ProgramSavesAScreenshotOfThePage) {
  const std::string shot = m_home + "/page2.tif";
  ASSERT_EQ(RunCommand("'" + GalleryProgram + "' --runtime '" + GalleryRuntime + "' --page 2 --screenshot '" +
                       shot + "'"),
            0);
  wxImage image;
  ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(shot)));
  EXPECT_EQ(image.GetWidth(), GalleryWidth);
  EXPECT_EQ(image.GetHeight(), GalleryHeight);
  // The program's page is the one on this screen.
  for (const char* name : {"slider 0", "slider disabled", "list pages", "contrast full"}) {
    const wxPoint p = Origin(Item(name)) + wxPoint(60, 30);
    EXPECT_EQ((Rgb{image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y)}),
              PixelAt(m_screen, p.x, p.y))
        << name;
  }
  EXPECT_NE(RunCommand("'" + GalleryProgram + "' --page 3 2>/dev/null"), 0);
}

}  // namespace
}  // namespace test
}  // namespace km
