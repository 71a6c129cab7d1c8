// The gallery on the screen: what every control of the kit shows there is
// what its drawing rules give, and the gallery program's screenshot.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>

#include <wx/frame.h>

#include "GalleryFixture.h"
#include "image/image.h"
#include "image/imageinit.h"
#include "tools/gallery/Gallery.h"
#include "widgets/KMDisabledLook.h"
#include "widgets/KitTestSupport.h"
#include "widgets/wxGaugeFix.h"
#include "widgets/wxStaticTextFix.h"

namespace km {
namespace test {
namespace {

const std::string& Runtime = GalleryRuntime;
const std::string& Program = GalleryProgram;

// The first page of the gallery.
class GalleryTest : public GalleryPageTest {
 protected:
  GalleryTest() : GalleryPageTest(BuildGallery) {}
  // Pixels of the control on the screen that differ from its own drawing,
  // outside its text. Text pixels are those that change when the text is
  // drawn in another colour (screen and memory drawings smooth glyph edges
  // differently).
  int DiffersOutsideText(wxWindow* w, const ::wxImage& drawn,
                         const std::function<bool(int, int)>& textPixel) {
    const wxPoint p = w->GetScreenPosition() - m_frame->ClientToScreen(wxPoint(0, 0));
    const int width = drawn.GetWidth(), height = drawn.GetHeight();
    auto isText = [&](int x, int y) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int u = x + dx, v = y + dy;
          if (u >= 0 && v >= 0 && u < width && v < height && textPixel(u, v)) return true;
        }
      }
      return false;
    };
    int differ = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (PixelAt(drawn, x, y) != PixelAt(m_screen, p.x + x, p.y + y) && !isText(x, y)) ++differ;
      }
    }
    return differ;
  }
};

TEST_F(GalleryTest, EveryControlShowsWhatItsDrawingRulesGive) {
  ASSERT_GT(m_items.size(), 40u);
  const wxColour other(1, 254, 2);
  int compared = 0;
  for (const auto& [name, control] : m_items) {
    ::wxImage drawn, otherText;
    if (auto* button = dynamic_cast<ButtonCore*>(control)) {
      drawn = RenderButton(*button, *control);
      const ColourPair text = button->textColours, disabledText = button->disabledTextColours;
      button->textColours = button->disabledTextColours = ColourPair(other, other);
      otherText = RenderButton(*button, *control);
      button->textColours = text;
      button->disabledTextColours = disabledText;
    } else if (auto* label = dynamic_cast<wxStaticTextFix*>(control)) {
      drawn = RenderControl(*label);
      const wxColour text = label->GetForegroundColour();
      label->SetForegroundColour(other);
      otherText = RenderControl(*label);
      label->SetForegroundColour(text);
    } else if (auto* gauge = dynamic_cast<wxGaugeFix*>(control)) {
      // The gauge's text is always red, on white or on the dark blue bar.
      drawn = RenderControl(*gauge);
      ++compared;
      EXPECT_EQ(DiffersOutsideText(control, drawn,
                                   [&](int x, int y) {
                                     const Rgb c = PixelAt(drawn, x, y);
                                     return c.r > c.g;
                                   }),
                0)
          << name;
      continue;
    } else {
      continue;  // the toolkit's own text field and group box
    }
    ++compared;
    EXPECT_EQ(DiffersOutsideText(
                  control, drawn,
                  [&](int x, int y) { return PixelAt(drawn, x, y) != PixelAt(otherText, x, y); }),
              0)
        << name;
  }
  EXPECT_GT(compared, 40);
}

TEST_F(GalleryTest, StatesOnTheScreen) {
  const struct {
    const char* item;
    int x, y;
    Rgb colour;
  } points[] = {
      {"fix label released", 5, 5, {242, 138, 37}},
      {"fix label pressed", 5, 5, {220, 67, 9}},
      {"fix label disabled", 5, 5, {128, 128, 128}},
      {"fix label disabled pressed", 1, 25, {0, 0, 0}},
      {"text released", 5, 5, {255, 255, 255}},
      {"text pressed", 5, 5, {3, 14, 98}},
      {"text disabled", 0, 25, {128, 128, 128}},
      {"text dialog colours", 5, 5, {97, 128, 185}},
      {"gauge 33 of 100", 3 + 10, 5, {21, 27, 78}},
      {"gauge 33 of 100", 2 + 49 + 2, 5, {255, 255, 255}},
      {"gauge 50 of 0", 10, 5, {255, 255, 255}},
      {"gauge 100 of 100", 140, 5, {21, 27, 78}},
  };
  for (const auto& p : points) EXPECT_EQ(At(p.item, p.x, p.y), p.colour) << p.item;

  // The picture buttons show their pictures: the screens' disabled picture,
  // or the faded copy where there is none.
  wxImage disable, normal;
  ASSERT_TRUE(disable.LoadFile("res/pie/btn_std_disable.tif"));
  ASSERT_TRUE(normal.LoadFile("res/pie/btn_light_sel_normal.tif"));
  const wxImage stretched = disable.Scale(85, 85);
  EXPECT_EQ(At("pie std disabled", 42, 10),
            (Rgb{stretched.GetRed(42, 10), stretched.GetGreen(42, 10), stretched.GetBlue(42, 10)}));
  const wxImage faded = FadedGreyCopy(normal.Scale(80, 60), FadeRule::Plain);
  EXPECT_EQ(At("pie faded disabled", 40, 8),
            (Rgb{faded.GetRed(40, 8), faded.GetGreen(40, 8), faded.GetBlue(40, 8)}));
  const wxImage std = normal.Scale(80, 60);
  EXPECT_EQ(At("pie faded released", 40, 8),
            (Rgb{std.GetRed(40, 8), std.GetGreen(40, 8), std.GetBlue(40, 8)}));
}

TEST_F(GalleryTest, ProgramSavesAScreenshot) {
  const std::string shot = m_home + "/gallery.tif";
  ASSERT_EQ(RunCommand("'" + Program + "' --runtime '" + Runtime + "' --screenshot '" + shot + "'"), 0);
  wxImage image;
  ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(shot)));
  EXPECT_EQ(image.GetWidth(), GalleryWidth);
  EXPECT_EQ(image.GetHeight(), GalleryHeight);
  EXPECT_EQ(image.GetChannels(), 3);
  // The program's gallery is the one on this screen.
  for (const auto& [name, control] : m_items) {
    if (!dynamic_cast<ButtonCore*>(control)) continue;
    const wxPoint p = control->GetPosition() + wxPoint(4, 4);
    const Rgb here = PixelAt(m_screen, p.x, p.y);
    EXPECT_EQ((Rgb{image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y)}), here)
        << name;
  }
  EXPECT_NE(RunCommand("'" + Program + "' --runtime '" + m_home + "/none' 2>/dev/null"), 0);
}

}  // namespace
}  // namespace test
}  // namespace km
