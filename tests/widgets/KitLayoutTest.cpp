// The kit's arithmetic without a display: the faded grey disabled copy,
// label splitting, the placing of pictures and label lines, automatic
// button sizes, the gauge's bar and percentage, the text field's number.
#include <gtest/gtest.h>

#include <climits>

#include "widgets/KMButtonCore.h"
#include "widgets/KMDisabledLook.h"
#include "widgets/KMLabelLines.h"
#include "widgets/wxGaugeFix.h"
#include "widgets/wxTextCtrlFix.h"

namespace km {
namespace {

struct FadeCase {
  KitRgb in;
  FadeRule rule;
  int grey;
};

TEST(DisabledLook, FadedGreyOfSinglePixels) {
  const FadeCase cases[] = {
      // The outlined buttons: the transparent colour and white become white.
      {{0, 64, 0}, FadeRule::WhiteTransparent, 255},
      {{255, 255, 255}, FadeRule::WhiteTransparent, 255},
      {{0, 0, 0}, FadeRule::WhiteTransparent, 153},
      // Faded to (255, 153, 153): 183.5 truncated.
      {{255, 0, 0}, FadeRule::WhiteTransparent, 183},
      // Faded to (249, 208, 167).
      {{242, 138, 37}, FadeRule::WhiteTransparent, 215},
      // The picture button fades the transparent colour like any other:
      // (153, 178, 153), then 167.
      {{0, 64, 0}, FadeRule::Plain, 167},
      {{255, 0, 0}, FadeRule::Plain, 183},
      {{255, 255, 255}, FadeRule::Plain, 255},
      {{0, 0, 0}, FadeRule::Plain, 153},
  };
  for (const FadeCase& c : cases) {
    EXPECT_EQ(FadedGrey(c.in.red, c.in.green, c.in.blue, c.rule), c.grey)
        << int(c.in.red) << "," << int(c.in.green) << "," << int(c.in.blue);
  }
  EXPECT_EQ(FadeChannel(0), 153);
  EXPECT_EQ(FadeChannel(2), 153);  // floor(4 / 5)
  EXPECT_EQ(FadeChannel(3), 154);  // floor(6 / 5)
  EXPECT_EQ(FadeChannel(5), 155);
  EXPECT_EQ(FadeChannel(255), 255);
}

TEST(DisabledLook, GreyPixelsKeepTheirFadedValue) {
  // The single-precision weights sum to a hair above 1; summed in double
  // precision no grey loses a step to truncation.
  for (int v = 0; v < 256; ++v) {
    const uint8_t c = uint8_t(v);
    ASSERT_EQ(FadedGrey(c, c, c, FadeRule::Plain), FadeChannel(c)) << v;
  }
}

TEST(DisabledLook, CopyIsGreyUnmaskedAndOfTheSameSize) {
  wxImage image(3, 2, true, 3, 8);
  image.SetRGB(0, 0, 0, 64, 0);
  image.SetRGB(1, 0, 255, 0, 0);
  image.SetRGB(2, 1, 242, 138, 37);
  image.SetMaskColour(0, 64, 0);
  const wxImage copy = FadedGreyCopy(image, FadeRule::WhiteTransparent);
  ASSERT_TRUE(copy.IsOk());
  EXPECT_EQ(copy.GetWidth(), 3);
  EXPECT_EQ(copy.GetHeight(), 2);
  EXPECT_EQ(copy.GetChannels(), 3);
  EXPECT_EQ(copy.GetBits(), 8);
  EXPECT_FALSE(copy.HasMask());
  const int expected[2][3] = {{255, 183, 153}, {153, 153, 215}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(copy.GetRed(x, y), expected[y][x]) << x << "," << y;
      EXPECT_EQ(copy.GetGreen(x, y), expected[y][x]);
      EXPECT_EQ(copy.GetBlue(x, y), expected[y][x]);
    }
  }
  // The source is untouched.
  EXPECT_EQ(image.GetGreen(0, 0), 64);
  EXPECT_TRUE(image.HasMask());

  EXPECT_FALSE(FadedGreyCopy(wxImage(), FadeRule::Plain).IsOk());
  EXPECT_FALSE(FadedGreyCopy(wxImage(2, 2, true, 1, 8), FadeRule::Plain).IsOk());
  EXPECT_FALSE(FadedGreyCopy(wxImage(2, 2, true, 3, 16), FadeRule::Plain).IsOk());
}

TEST(LabelLines, SplitDropsEmptyPieces) {
  const struct {
    const char* label;
    std::vector<const char*> lines;
  } cases[] = {
      {"", {}},
      {"\n", {}},
      {"\n\n\n", {}},
      {"A\n\nB\n", {"A", "B"}},
      {"\nFilter\nEmpty", {"Filter", "Empty"}},
      {"one line", {"one line"}},
      {" \n ", {" ", " "}},
  };
  for (const auto& c : cases) {
    const wxArrayString lines = SplitLabel(c.label);
    ASSERT_EQ(lines.size(), c.lines.size()) << c.label;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]) << c.label;
  }
}

TEST(LabelLines, CentringTruncatesTowardZero) {
  EXPECT_EQ(CentreStart(200, 80), 60);
  EXPECT_EQ(CentreStart(85, 40), 22);
  EXPECT_EQ(CentreStart(10, 15), -2);  // not -3
  EXPECT_EQ(CentreStart(10, 13), -1);
  EXPECT_EQ(CentreStart(0, 0), 0);
}

TEST(LabelLines, PlacesEachLineBelowTheOneBefore) {
  const std::vector<wxSize> sizes = {{80, 20}, {40, 17}, {61, 19}};
  const struct {
    LineAlign align;
    int fixedX;
    std::vector<int> xs;
  } cases[] = {
      {LineAlign::CentreEachLine, 0, {60, 80, 69}},
      {LineAlign::CentreBlock, 0, {60, 60, 60}},
      {LineAlign::Fixed, 22, {22, 22, 22}},
  };
  for (const auto& c : cases) {
    const std::vector<wxPoint> places = PlaceLines(sizes, 200, 5, c.align, c.fixedX);
    ASSERT_EQ(places.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(places[i].x, c.xs[i]) << int(c.align) << " " << i;
    EXPECT_EQ(places[0].y, 5);
    EXPECT_EQ(places[1].y, 25);
    EXPECT_EQ(places[2].y, 42);
  }
  EXPECT_EQ(BlockSize(sizes), wxSize(80, 56));
  EXPECT_EQ(BlockSize({}), wxSize(0, 0));
}

TEST(ButtonLayout, OutlinedButtonPlacesPictureAndLines) {
  const std::vector<wxSize> two = {{80, 20}, {40, 20}};
  // Picture and label side by side: picture at the border, lines after it.
  ButtonPlacement p = PlaceOutlinedContent({200, 60}, 3, true, {50, 40}, true, {80, 40}, two,
                                           LineAlign::CentreEachLine, false);
  EXPECT_TRUE(p.drawBitmap);
  EXPECT_EQ(p.bitmapAt, wxPoint(3, 10));
  ASSERT_EQ(p.lineAt.size(), 2u);
  EXPECT_EQ(p.lineAt[0], wxPoint(56, 10));
  EXPECT_EQ(p.lineAt[1], wxPoint(56, 30));

  // Pressed without a down picture: nothing drawn, the label starts at
  // 2 x border.
  p = PlaceOutlinedContent({200, 60}, 3, true, {0, 0}, true, {80, 40}, two,
                           LineAlign::CentreEachLine, false);
  EXPECT_FALSE(p.drawBitmap);
  EXPECT_EQ(p.lineAt[0].x, 6);

  // Picture only: centred.
  p = PlaceOutlinedContent({200, 60}, 3, true, {50, 40}, false, {0, 0}, {},
                           LineAlign::CentreEachLine, false);
  EXPECT_EQ(p.bitmapAt, wxPoint(75, 10));
  EXPECT_TRUE(p.lineAt.empty());

  // Label only: each line on its own width, the block, or from x = 22.
  p = PlaceOutlinedContent({200, 60}, 3, false, {0, 0}, true, {80, 40}, two,
                           LineAlign::CentreEachLine, false);
  EXPECT_FALSE(p.drawBitmap);
  EXPECT_EQ(p.lineAt[0], wxPoint(60, 10));
  EXPECT_EQ(p.lineAt[1], wxPoint(80, 30));
  p = PlaceOutlinedContent({200, 60}, 3, false, {0, 0}, true, {80, 40}, two,
                           LineAlign::CentreBlock, false);
  EXPECT_EQ(p.lineAt[1], wxPoint(60, 30));
  p = PlaceOutlinedContent({200, 60}, 3, false, {0, 0}, true, {80, 40}, two,
                           LineAlign::CentreBlock, true);
  EXPECT_EQ(p.lineAt[0].x, 22);
  EXPECT_EQ(p.lineAt[1].x, 22);

  // Content larger than the control starts at negative coordinates.
  p = PlaceOutlinedContent({40, 20}, 3, false, {0, 0}, true, {45, 25}, {{45, 25}},
                           LineAlign::CentreEachLine, false);
  EXPECT_EQ(p.lineAt[0], wxPoint(-2, -2));
}

TEST(ButtonLayout, PictureButtonCentresPictureAndEachLine) {
  const ButtonPlacement p =
      PlacePieContent({85, 85}, true, {85, 85}, {61, 40}, {{61, 20}, {30, 20}});
  EXPECT_TRUE(p.drawBitmap);
  EXPECT_EQ(p.bitmapAt, wxPoint(0, 0));
  EXPECT_EQ(p.lineAt[0], wxPoint(12, 22));
  EXPECT_EQ(p.lineAt[1], wxPoint(27, 42));
  EXPECT_FALSE(PlacePieContent({85, 85}, false, {85, 85}, {0, 0}, {}).drawBitmap);
  EXPECT_FALSE(PlacePieContent({85, 85}, true, {0, 0}, {0, 0}, {}).drawBitmap);
}

TEST(ButtonLayout, AutomaticSize) {
  const struct {
    wxSize given;
    int border;
    wxSize image;
    bool hasLabel;
    wxSize text;
    wxSize expected;
  } cases[] = {
      // A 40-pixel label: 6 + 40 is below the minimum width.
      {{-1, -1}, 3, {0, 0}, true, {40, 20}, {84, 26}},
      // Picture and label: the two heights are added too.
      {{-1, -1}, 3, {50, 40}, true, {60, 20}, {116, 66}},
      {{-1, -1}, 3, {100, 40}, false, {0, 0}, {106, 46}},
      // A label of line feeds counts as a label with no size.
      {{-1, -1}, 3, {50, 40}, true, {0, 0}, {84, 46}},
      // Neither: the border alone, at the minimum width.
      {{-1, -1}, 3, {0, 0}, false, {0, 0}, {84, 6}},
      // An empty label's size does not count.
      {{-1, -1}, 3, {0, 0}, false, {90, 20}, {84, 6}},
      // Given dimensions stay.
      {{120, -1}, 3, {0, 0}, true, {40, 20}, {120, 26}},
      {{-1, 33}, 3, {0, 0}, true, {100, 20}, {106, 33}},
      // The picture button has no border.
      {{-1, -1}, 0, {70, 50}, true, {30, 20}, {100, 70}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AutoButtonSize(c.given, c.border, c.image, c.hasLabel, c.text), c.expected)
        << c.given.x << "x" << c.given.y << " image " << c.image.x << "x" << c.image.y;
  }
}

TEST(GaugeArithmetic, BarAndPercent) {
  const struct {
    int value, range, width, bar, percent;
  } cases[] = {
      {0, 100, 204, 0, 0},
      {100, 100, 204, 200, 100},
      {33, 100, 204, 66, 33},     // trunc(0.33 x 200)
      {33, 100, 104, 33, 33},
      {1, 3, 100, 32, 33},
      // Out of range: the bar stays in its inset, the text tells the truth.
      {150, 100, 104, 100, 150},
      {-20, 100, 104, 0, -20},
      // No range: no bar, 0 %, no division.
      {50, 0, 104, 0, 0},
      {50, -5, 104, 0, 0},
      // Too narrow for an inset.
      {50, 100, 3, 0, 50},
      // Extremes neither overflow nor wrap.
      {INT_MAX, 1, 104, 100, INT_MAX},
      {INT_MIN, 1, 104, 0, INT_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wxGaugeFix::BarWidth(c.value, c.range, c.width), c.bar)
        << c.value << "/" << c.range << " in " << c.width;
    EXPECT_EQ(wxGaugeFix::Percent(c.value, c.range), c.percent) << c.value << "/" << c.range;
  }
}

TEST(TextFieldNumber, LeadingDecimalNumber) {
  const struct {
    const char* text;
    int32_t number;
  } cases[] = {
      {"2017", 2017}, {"12abc", 12}, {"abc", 0},  {"", 0},
      {"  42", 42},   {"-7", -7},    {"+8x", 8},  {"0009", 9},
      {"99999999999", INT32_MAX},    {"-99999999999", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(wxTextCtrlFix::LeadingNumber(c.text), c.number) << c.text;
}

}  // namespace
}  // namespace km
