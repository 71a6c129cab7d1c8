// What the image buttons draw in each state, read back from the drawing.
#include <gtest/gtest.h>

#include <cstring>

#include "KitTestSupport.h"
#include "widgets/wxButtonFix.h"
#include "widgets/wxButtonFix1.h"
#include "widgets/wxButtonFixPie.h"

namespace km {
namespace test {
namespace {

// Builds image buttons in known states, renders them into a picture with RenderButton and compares
// single pixels or the bounds of the label's ink with expected colours. The pictures are painted
// and written by name before a test constructs a button, because the constructor already loads
// them. Tests that show the pressed state first choose toggle mode, since in push mode SetValue
// does not give the outlined and picture buttons a pressed look. Label checks avoid exact glyph
// shapes: they ask where ink differs from the fill and whether the pure text colour occurs in it.
constexpr Rgb Black{0, 0, 0};
constexpr Rgb White{255, 255, 255};

// 50 x 40: ten columns of the transparent colour, then red with a white
// column and one black pixel; the down picture is blue.
wxImage LookPicture(unsigned char r, unsigned char g, unsigned char b) {
  // Each region answers one question about drawing: columns 0 to 9 test transparency, column 20
  // and the pixel (30, 30) test that white and black survive or fade, and the rest tells the
  // normal picture from the down one.
  wxImage image = SolidImage(50, 40, r, g, b);
  image.FillRect(wxRect(0, 0, 10, 40), 0, 64, 0);
  image.FillRect(wxRect(20, 0, 1, 40), 255, 255, 255);
  image.SetRGB(30, 30, 0, 0, 0);
  return image;
}

// True when some pixel of the area has exactly that colour.
bool HasColour(const ::wxImage& image, const wxRect& area, const Rgb& colour) {
  // GetBottom and GetRight name the last row and column inside the rectangle, hence the + 1. An
  // empty area runs no iteration and answers false, so a label that drew no ink fails the colour
  // checks.
  for (int y = area.y; y < area.GetBottom() + 1; ++y) {
    for (int x = area.x; x < area.GetRight() + 1; ++x) {
      // The match is exact, so blended edge pixels of a glyph do not count; one fully covered
      // pixel is enough.
      if (PixelAt(image, x, y) == colour) return true;
    }
  }
  return false;
}

class ButtonLookTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    WritePicture("look", LookPicture(255, 0, 0));
    WritePicture("lookdown", LookPicture(0, 0, 255));
    wxImage pie = SolidImage(60, 60, 242, 138, 37);
    // Rows 0 to 29 get the transparent colour and rows 30 to 59 stay orange, so after stretching
    // the top and bottom corners still tell the halves apart.
    pie.FillRect(wxRect(0, 0, 60, 30), 0, 64, 0);
    WritePicture("pie60", pie);
    WritePicture("pie60down", SolidImage(60, 60, 0, 0, 255));
    WritePicture("pie60off", SolidImage(60, 60, 10, 200, 30));
  }
};

TEST_F(ButtonLookTest, OutlinedButtonInEachState) {
  auto* button = new wxButtonFix(Panel(), 1, "Hi", wxPoint(0, 0), wxSize(150, 60), 24, "look",
                                 "lookdown");
  // Without this the pressed rows would look released, because push mode ignores SetValue here.
  button->SetButtonMode(BUTTON_MODE_TOGGLE);
  struct State {
    bool enabled, pressed;
    Rgb fill, text;
    Rgb transparent, red, white, black;  // picture pixels as drawn
  };
  // The disabled greys agree with fading each channel to v x 2 / 5 + 153 and then weighting red,
  // green and blue by 0.299, 0.587 and 0.114, fractions dropped. Red (255, 0, 0) becomes (255,
  // 153, 153), and 76.2 + 89.8 + 17.4 gives 183.
  const State states[] = {
      {true, false, {242, 138, 37}, Black, {242, 138, 37}, {255, 0, 0}, White, Black},
      {true, true, {220, 67, 9}, White, {220, 67, 9}, {0, 0, 255}, White, Black},
      // Disabled: the faded grey copies, the transparent colour white.
      {false, false, {128, 128, 128}, {64, 64, 64}, White, {183, 183, 183}, White,
       {153, 153, 153}},
      // Blue (0, 0, 255) fades to (153, 153, 255): grey 164.
      {false, true, {128, 128, 128}, {64, 64, 64}, White, {164, 164, 164}, White,
       {153, 153, 153}},
  };
  for (const State& s : states) {
    button->Enable(s.enabled);
    // The last row turns the value on while the button is already disabled, so SetValue has to
    // work in that state too.
    button->SetValue(s.pressed);
    const ::wxImage drawn = RenderButton(*button, *button);
    SCOPED_TRACE(testing::Message() << "enabled " << s.enabled << " pressed " << s.pressed);
    // Outline black on every side, the body inside.
    EXPECT_EQ(PixelAt(drawn, 0, 30), Black);
    EXPECT_EQ(PixelAt(drawn, 1, 30), Black);
    EXPECT_EQ(PixelAt(drawn, 149, 30), Black);
    EXPECT_EQ(PixelAt(drawn, 75, 0), Black);
    EXPECT_EQ(PixelAt(drawn, 75, 59), Black);
    EXPECT_EQ(PixelAt(drawn, 145, 5), s.fill);
    // The picture at x = border width, centred vertically: (3, 10).
    EXPECT_EQ(PixelAt(drawn, 3 + 5, 10 + 5), s.transparent);
    // The button is 60 high and the picture 40, so it starts at y = (60 - 40) / 2 = 10; with the
    // border of 3 the picture covers x 3 to 52.
    EXPECT_EQ(PixelAt(drawn, 3 + 15, 10 + 5), s.red);
    EXPECT_EQ(PixelAt(drawn, 3 + 20, 10 + 5), s.white);
    EXPECT_EQ(PixelAt(drawn, 3 + 30, 10 + 30), s.black);
    EXPECT_EQ(PixelAt(drawn, 3 + 5, 10 - 2), s.fill);
    // The label after the picture, at 2 x border + picture width.
    const wxRect ink = InkBounds(drawn, wxRect(56, 3, 90, 54), s.fill);
    // 2 x 3 + 50 = 56 is the first column the label may use.
    EXPECT_GE(ink.x, 56);
    EXPECT_TRUE(HasColour(drawn, ink, s.text));
    // Columns 53 to 55 lie between the picture's last column and the label, and must hold plain
    // fill.
    EXPECT_EQ(InkBounds(drawn, wxRect(53, 3, 3, 54), s.fill).width, 0);
  }
}

TEST_F(ButtonLookTest, MissingPicturesLeaveTheStateWithout) {
  // No down picture: pressed draws no picture, the label keeps its place
  // after where the picture would be.
  auto* noDown = new wxButtonFix(Panel(), 1, "Hi", wxPoint(0, 0), wxSize(150, 60), 24, "look",
                                 "absent");
  noDown->SetButtonMode(BUTTON_MODE_TOGGLE);
  noDown->SetValue(true);
  ::wxImage drawn = RenderButton(*noDown, *noDown);
  const Rgb pressedFill{220, 67, 9};
  EXPECT_EQ(PixelAt(drawn, 3 + 15, 10 + 5), pressedFill);
  wxRect ink = InkBounds(drawn, wxRect(3, 3, 144, 54), pressedFill);
  // The undrawn picture counts as 0 wide, so the label starts at 2 x 3 + 0 = 6. The upper bound
  // leaves a few pixels for the blank space in front of the first glyph.
  EXPECT_GE(ink.x, 6);
  EXPECT_LT(ink.x, 6 + 8);

  // No normal picture: a label-only button even though a down picture exists.
  auto* noNormal = new wxButtonFix(Panel(), 1, "Hi", wxPoint(0, 0), wxSize(150, 60), 24, "absent",
                                   "lookdown");
  noNormal->SetButtonMode(BUTTON_MODE_TOGGLE);
  noNormal->SetValue(true);
  drawn = RenderButton(*noNormal, *noNormal);
  ink = InkBounds(drawn, wxRect(3, 3, 144, 54), pressedFill);
  // 75 is the middle of the 150 wide button: with no normal picture the label is centred instead
  // of being set to the left.
  EXPECT_NEAR(ink.x + ink.width / 2, 75, 4);
  // The down picture is solid blue apart from its marks, so a single blue pixel would show that it
  // was drawn after all.
  EXPECT_FALSE(HasColour(drawn, wxRect(3, 3, 144, 54), {0, 0, 255}));

  // A picture with a label of line feeds: the picture at the border, no text.
  auto* feeds = new wxButtonFix(Panel(), 1, "\n", wxPoint(0, 0), wxSize(150, 60), 24, "look", "");
  drawn = RenderButton(*feeds, *feeds);
  EXPECT_EQ(PixelAt(drawn, 3 + 15, 10 + 5), (Rgb{255, 0, 0}));
  // The label string is not empty but splits into no lines, so the layout is that of a labelled
  // button with nothing right of the picture.
  EXPECT_EQ(InkBounds(drawn, wxRect(56, 3, 90, 54), {242, 138, 37}).width, 0);
}

TEST_F(ButtonLookTest, PicturesOfOtherLayoutsAreConvertedOrRefused) {
  // A grey picture shows grey, a 16-bit one by its high bytes.
  wxImage grey(40, 30, false, 1, 8);
  memset(grey.GetData(), 90, grey.GetDataSize());
  WritePicture("grey", grey);
  wxImage deep(40, 30, false, 3, 16);
  for (int i = 0; i < 40 * 30 * 3; ++i) {
    // Each sample takes two bytes, the high one second: the first channel is 0xC834 and the other
    // two are 0x1034. The low byte 0x34 matches neither expected value, so taking the wrong byte
    // would show.
    deep.GetData()[2 * i] = 0x34;
    deep.GetData()[2 * i + 1] = i % 3 == 0 ? 0xC8 : 0x10;
  }
  WritePicture("deep", deep);
  // The bytes II* are how a little-endian TIFF begins, but no image follows them.
  ASSERT_TRUE(WriteFile("res/pie/broken.tif", "II*\0 this is no picture"));

  auto* fromGrey = new wxButtonFix(Panel(), 1, "", wxPoint(0, 0), wxSize(60, 40), 14, "grey", "");
  EXPECT_EQ(PixelAt(RenderButton(*fromGrey, *fromGrey), 30, 20), (Rgb{90, 90, 90}));
  auto* fromDeep = new wxButtonFixPie(Panel(), 1, "", wxPoint(0, 0), wxSize(40, 30), 14, "deep",
                                      "", "");
  EXPECT_EQ(PixelAt(RenderButton(*fromDeep, *fromDeep), 20, 15), (Rgb{0xC8, 0x10, 0x10}));

  // The capture has to exist before the button is built, because loading the picture happens in
  // the constructor.
  LogCapture log;
  auto* broken = new wxButtonFix(Panel(), 1, "Hi", wxPoint(0, 0), wxSize(-1, -1), 14, "broken",
                                 "broken");
  EXPECT_FALSE(broken->bitmaps.released.IsOk());
  EXPECT_FALSE(broken->bitmaps.pressed.IsOk());
  // With both pictures refused the automatic size is that of a label-only button: twice the border
  // of 3 plus the text, at least 84 wide.
  EXPECT_EQ(broken->GetSize(), wxSize(std::max(84, 6 + broken->textSize.x), 6 + broken->textSize.y));
  EXPECT_FALSE(log.Lines().empty());
}

TEST_F(ButtonLookTest, LabelLinesAreCentredOrAligned) {
  const wxString label = "WWWWWW\nWW";
  auto* each = new wxButtonFix(Panel(), 1, label, wxPoint(0, 0), wxSize(200, 90), 20, "", "");
  auto* left = new wxButtonFix(Panel(), 1, label, wxPoint(0, 0), wxSize(200, 90), 20, "", "");
  // Set after construction and before rendering, so the flag takes effect when the label is drawn.
  left->leftAlignText = true;
  auto* block = new wxButtonFix1(Panel(), 1, label, wxPoint(0, 0), wxSize(200, 90), "", "");
  // Each line's band: the first from (90 - text height) / 2.
  auto bands = [](const ButtonCore& b) {
    const int first = CentreStart(90, b.textSize.y);
    // The label has two lines of one font, so half the text height separates their bands.
    const int half = b.textSize.y / 2;
    return std::make_pair(wxRect(3, first, 194, half), wxRect(3, first + half, 194, half));
  };
  {
    const ::wxImage drawn = RenderButton(*each, *each);
    const auto [one, two] = bands(*each);
    const wxRect a = InkBounds(drawn, one, {242, 138, 37});
    const wxRect b = InkBounds(drawn, two, {242, 138, 37});
    EXPECT_NEAR(a.x + a.width / 2, 100, 3);
    EXPECT_NEAR(b.x + b.width / 2, 100, 3);
    // Two letters centred under six start about two letter widths further in, which rules out a
    // shared left edge.
    EXPECT_GT(b.x, a.x + 10);
  }
  {
    const ::wxImage drawn = RenderButton(*left, *left);
    const auto [one, two] = bands(*left);
    EXPECT_NEAR(InkBounds(drawn, one, {242, 138, 37}).x, 22, 2);
    EXPECT_NEAR(InkBounds(drawn, two, {242, 138, 37}).x, 22, 2);
  }
  {
    // The text button centres the block; its lines start at one x.
    const ::wxImage drawn = RenderButton(*block, *block);
    const auto [one, two] = bands(*block);
    const wxRect a = InkBounds(drawn, one, White);
    const wxRect b = InkBounds(drawn, two, White);
    // One offset, taken from the widest line, serves the whole block, so the short second line
    // starts under the first and is not centred by itself.
    EXPECT_NEAR(a.x, CentreStart(200, block->textSize.x), 2);
    EXPECT_NEAR(b.x, a.x, 1);
  }
}

TEST_F(ButtonLookTest, PictureButtonStretchesItsPictures) {
  auto* button = new wxButtonFixPie(Panel(), 1, "", wxPoint(0, 0), wxSize(85, 85), 14, "pie60",
                                    "pie60down", "");
  // The stretch from 60 x 60 to 85 x 85 is done by the time the constructor returns, not on each
  // drawing.
  EXPECT_EQ(button->bitmaps.released.GetSize(), wxSize(85, 85));
  button->SetButtonMode(BUTTON_MODE_TOGGLE);
  const struct {
    bool enabled, pressed;
    Rgb top, bottom;
  } states[] = {
      // No mask: the transparent colour shows as it is.
      {true, false, {0, 64, 0}, {242, 138, 37}},
      {true, true, {0, 0, 255}, {0, 0, 255}},
      // Every pixel faded: (0, 64, 0) to 167, (242, 138, 37) to 215.
      {false, false, {167, 167, 167}, {215, 215, 215}},
      {false, true, {164, 164, 164}, {164, 164, 164}},
  };
  for (const auto& s : states) {
    button->Enable(s.enabled);
    button->SetValue(s.pressed);
    const ::wxImage drawn = RenderButton(*button, *button);
    SCOPED_TRACE(testing::Message() << "enabled " << s.enabled << " pressed " << s.pressed);
    // Probing the very corners also shows that no outline covers the picture.
    EXPECT_EQ(PixelAt(drawn, 0, 0), s.top);
    EXPECT_EQ(PixelAt(drawn, 84, 84), s.bottom);
    EXPECT_EQ(PixelAt(drawn, 84, 0), s.top);
  }

  // A disabled picture of its own serves both states, stretched too.
  auto* dedicated = new wxButtonFixPie(Panel(), 1, "", wxPoint(0, 0), wxSize(85, 85), 14, "pie60",
                                       "pie60down", "pie60off");
  dedicated->SetButtonMode(BUTTON_MODE_TOGGLE);
  dedicated->Enable(false);
  for (bool pressed : {false, true}) {
    dedicated->SetValue(pressed);
    const ::wxImage drawn = RenderButton(*dedicated, *dedicated);
    // The exact colour shows that the dedicated picture is drawn as it is; the fading used above
    // would have turned it grey.
    EXPECT_EQ(PixelAt(drawn, 0, 0), (Rgb{10, 200, 30})) << pressed;
    EXPECT_EQ(PixelAt(drawn, 84, 84), (Rgb{10, 200, 30})) << pressed;
  }
}

TEST_F(ButtonLookTest, PictureButtonLabelIsCentredOnTop) {
  // The same solid blue picture serves both states, so whatever is not blue must be the label, and
  // its centre belongs near 85 / 2 = 42.
  auto* button = new wxButtonFixPie(Panel(), 1, "X", wxPoint(0, 0), wxSize(85, 85), 28,
                                    "pie60down", "pie60down", "");
  button->SetButtonMode(BUTTON_MODE_TOGGLE);
  const Rgb blue{0, 0, 255};
  for (bool pressed : {false, true}) {
    button->SetValue(pressed);
    const ::wxImage drawn = RenderButton(*button, *button);
    const wxRect ink = InkBounds(drawn, wxRect(0, 0, 85, 85), blue);
    EXPECT_NEAR(ink.x + ink.width / 2, 42, 3) << pressed;
    EXPECT_NEAR(ink.y + ink.height / 2, 42, 4) << pressed;
    EXPECT_TRUE(HasColour(drawn, ink, pressed ? White : Black)) << pressed;
  }
  // Without a picture the body shows: black, grey when disabled.
  auto* bare = new wxButtonFixPie(Panel(), 1, "X", wxPoint(0, 0), wxSize(85, 85), 28, "", "", "");
  EXPECT_EQ(PixelAt(RenderButton(*bare, *bare), 2, 2), Black);
  bare->Enable(false);
  const ::wxImage disabled = RenderButton(*bare, *bare);
  EXPECT_EQ(PixelAt(disabled, 2, 2), (Rgb{128, 128, 128}));
  // The corner has the body's grey, so the disabled button draws no outline either.
  EXPECT_EQ(PixelAt(disabled, 0, 0), (Rgb{128, 128, 128}));
  EXPECT_TRUE(HasColour(disabled, wxRect(0, 0, 85, 85), {64, 64, 64}));
}

TEST_F(ButtonLookTest, TextButtonInEachState) {
  auto* button = new wxButtonFix1(Panel(), 1, "MW", wxPoint(0, 0), wxSize(100, 60), "", "");
  button->SetButtonMode(BUTTON_MODE_TOGGLE);
  // Both disabled rows are equal: a disabled text button does not show whether it is pressed. The
  // released outline (255, 255, 246) is close to white but not equal to it, so the probes can tell
  // outline from fill.
  const struct {
    bool enabled, pressed;
    Rgb fill, text, outline;
  } states[] = {
      {true, false, White, {3, 14, 98}, {255, 255, 246}},
      {true, true, {3, 14, 98}, White, White},
      {false, false, White, {128, 128, 128}, {128, 128, 128}},
      {false, true, White, {128, 128, 128}, {128, 128, 128}},
  };
  for (const auto& s : states) {
    button->Enable(s.enabled);
    button->SetValue(s.pressed);
    const ::wxImage drawn = RenderButton(*button, *button);
    SCOPED_TRACE(testing::Message() << "enabled " << s.enabled << " pressed " << s.pressed);
    EXPECT_EQ(PixelAt(drawn, 0, 30), s.outline);
    EXPECT_EQ(PixelAt(drawn, 99, 30), s.outline);
    EXPECT_EQ(PixelAt(drawn, 5, 5), s.fill);
    // The area leaves out 3 pixels on each side, otherwise the outline would count as ink. The
    // fill is passed per state because ink is whatever differs from it.
    const wxRect ink = InkBounds(drawn, wxRect(3, 3, 94, 54), s.fill);
    EXPECT_TRUE(HasColour(drawn, ink, s.text));
  }
}

}  // namespace
}  // namespace test
}  // namespace km
