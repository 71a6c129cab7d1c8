// The gauge, the label, the text field and the group box on a display.
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "widgets/wxGaugeFix.h"
#include "widgets/wxStaticBoxFix.h"
#include "widgets/wxStaticTextFix.h"
#include "widgets/wxTextCtrlFix.h"

namespace km {
namespace test {
namespace {

// PixelAt results are compared with these values exactly, without a tolerance. Bar has the same
// components as the foreground colour that the text field and the group box are checked for
// further down.
constexpr Rgb Black{0, 0, 0};
constexpr Rgb White{255, 255, 255};
constexpr Rgb Bar{21, 27, 78};
constexpr Rgb Red{255, 0, 0};

using GaugeTest = KitTest;

TEST_F(GaugeTest, AutomaticSizeIsTheMeasuredText) {
  // A -1 asks for the measured extent on that axis. The parent window owns and destroys its
  // children, so the tests never delete the controls they create.
  auto* gauge = new wxGaugeFix(Panel(), 7, 100, wxPoint(5, 5), wxSize(-1, -1));
  wxBitmap bitmap(100, 100);
  wxMemoryDC dc(bitmap);
  dc.SetFont(MakeKitFont(KitFaceSans, 14));
  wxCoord w = 0, h = 0;
  // GetTextExtent does no printf formatting, so both percent signs are measured. The expected
  // width is therefore that of the four characters as written, not of "0 %".
  dc.GetTextExtent("0 %%", &w, &h);
  EXPECT_EQ(gauge->GetSize(), wxSize(w, h));
  EXPECT_EQ(gauge->GetFont().GetPointSize(), 14);
  EXPECT_EQ(gauge->GetFont().GetFaceName(), "Liberation Sans");
  EXPECT_EQ(gauge->range, 100);
  EXPECT_EQ(gauge->value, 0);
  // Each axis is resolved by itself: a given width of 300 stands while the height still comes from
  // the text.
  EXPECT_EQ((new wxGaugeFix(Panel(), 7, 100, wxPoint(5, 5), wxSize(300, -1)))->GetSize(),
            wxSize(300, h));
}

// At 204 x 30 the black border takes columns 0 and 203 and a white gap columns 1 and 202, which
// leaves columns 2 to 201, 200 in all, for the bar. A value of 33 out of 100 fills 66 of them, so
// its last column is 67.
TEST_F(GaugeTest, BarAndPercentInsideTheControl) {
  auto* gauge = new wxGaugeFix(Panel(), 7, 100, wxPoint(5, 5), wxSize(204, 30));
  const struct {
    int range, value;
    int barEnd;  // last column of the bar (its outline), -1 for none
  } cases[] = {
      {100, 0, -1},
      {100, 33, 2 + 66 - 1},
      {100, 100, 201},
      // Past the range: the bar stops at its inset.
      {100, 150, 201},
      {100, -40, -1},
      // No range: no bar, nothing divided by zero.
      {0, 50, -1},
      {-10, 50, -1},
  };
  // One gauge serves all cases, so each drawing must also show nothing left over from the range
  // and value before it.
  for (const auto& c : cases) {
    gauge->SetRange(c.range);
    gauge->SetValue(c.value);
    const ::wxImage drawn = RenderControl(*gauge);
    SCOPED_TRACE(testing::Message() << c.value << " of " << c.range);
    EXPECT_EQ(PixelAt(drawn, 0, 15), Black);
    EXPECT_EQ(PixelAt(drawn, 203, 15), Black);
    EXPECT_EQ(PixelAt(drawn, 100, 29), Black);
    EXPECT_EQ(PixelAt(drawn, 1, 15), White);
    EXPECT_EQ(PixelAt(drawn, 202, 5), White);
    if (c.barEnd < 0) {
      EXPECT_EQ(PixelAt(drawn, 4, 5), White);
    } else {
      EXPECT_EQ(PixelAt(drawn, 4, 5), Bar);
      EXPECT_EQ(PixelAt(drawn, c.barEnd - 2, 5), Bar);
      EXPECT_EQ(PixelAt(drawn, c.barEnd + 1, 5), White);
    }
    // The percentage in red, centred.
    const wxRect ink = InkBounds(drawn, wxRect(70, 3, 64, 24), PixelAt(drawn, 100, 3));
    // The searched area starts at column 70, past the bar end at 67 in the 33 case. The background
    // under the text is thus a single colour in each case, bar or white, and the pixel at (100, 3)
    // supplies it.
    EXPECT_GT(ink.width, 0);
  }
}

TEST_F(GaugeTest, PercentTextIsRedAndCentred) {
  auto* gauge = new wxGaugeFix(Panel(), 7, 100, wxPoint(5, 5), wxSize(204, 30));
  gauge->SetValue(0);
  const ::wxImage drawn = RenderControl(*gauge);
  // The area leaves out the border, whose black would count as ink. A value of 0 keeps the whole
  // field white behind the text.
  const wxRect ink = InkBounds(drawn, wxRect(2, 2, 200, 26), White);
  EXPECT_NEAR(ink.x + ink.width / 2, 102, 3);
  EXPECT_NEAR(ink.y + ink.height / 2, 15, 3);
  bool red = false;
  // GetRight and GetBottom are the last column and row inside the rectangle, hence the + 1. One
  // pure red pixel is enough, since smoothed glyph edges blend with the white.
  for (int x = ink.x; x < ink.GetRight() + 1 && !red; ++x) {
    for (int y = ink.y; y < ink.GetBottom() + 1 && !red; ++y) red = PixelAt(drawn, x, y) == Red;
  }
  EXPECT_TRUE(red);
}

using LabelTest = KitTest;

TEST_F(LabelTest, TwoConstructorsTwoLooks) {
  // The colours must be set before the labels are created, because a label takes them from its
  // parent at construction.
  Panel()->SetForegroundColour(wxColour(200, 10, 10));
  Panel()->SetBackgroundColour(wxColour(0, 0, 0));
  auto* topLeft = new wxStaticTextFix(Panel(), 1234, "A\n\nB", wxPoint(5, 5), wxSize(-1, -1));
  auto* centred = new wxStaticTextFix(Panel(), "C", wxPoint(5, 100), wxSize(-1, -1), 20);
  EXPECT_NE(topLeft->GetId(), 1234);
  EXPECT_TRUE(topLeft->alignTopLeft);
  EXPECT_FALSE(centred->alignTopLeft);
  EXPECT_EQ(topLeft->GetFont().GetPointSize(), 14);
  EXPECT_EQ(centred->GetFont().GetPointSize(), 20);
  for (const wxStaticTextFix* label : {topLeft, centred}) {
    EXPECT_EQ(label->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(label->GetFont().GetFaceName(), "Liberation Sans");
    EXPECT_EQ(label->GetName(), "panel");
  }
  // The empty line between A and B is dropped, so two lines remain and the size is measured from
  // those two.
  ASSERT_EQ(topLeft->textLines.size(), 2u);
  EXPECT_EQ(topLeft->GetSize(), MeasureLines(topLeft->GetFont(), topLeft->textLines));

  // The parent's colours of that moment stay.
  Panel()->SetForegroundColour(wxColour(1, 1, 1));
  Panel()->SetBackgroundColour(wxColour(2, 2, 2));
  EXPECT_EQ(topLeft->GetForegroundColour(), wxColour(200, 10, 10));
  EXPECT_EQ(topLeft->GetBackgroundColour(), wxColour(0, 0, 0));
  const ::wxImage drawn = RenderControl(*topLeft);
  const wxRect ink = InkBounds(drawn, wxRect(wxPoint(0, 0), topLeft->GetSize()), Black);
  EXPECT_LE(ink.x, 3);
  EXPECT_LE(ink.y, 6);
}

TEST_F(LabelTest, SetLabelFitsOnlyANewText) {
  auto* label = new Counting<wxStaticTextFix>(Panel(), "first", wxPoint(30, 40), wxSize(300, 80), 14);
  // Clears whatever was counted during construction, so that the checks below see only the label
  // changes.
  label->refreshes = 0;
  // An unchanged text does nothing, even when fitting is requested: the size stays 300 x 80 and no
  // repaint is asked for.
  label->SetLabel("first", true);
  EXPECT_EQ(label->GetSize(), wxSize(300, 80));
  EXPECT_EQ(label->refreshes, 0);

  label->SetText("second\nline two", false);
  EXPECT_EQ(label->GetSize(), wxSize(300, 80));
  EXPECT_EQ(label->refreshes, 1);
  EXPECT_EQ(label->label, "second\nline two");

  label->SetText("third\nthe longest line", true);
  EXPECT_EQ(label->GetSize(), MeasureLines(label->GetFont(), label->textLines));
  EXPECT_EQ(label->GetPosition(), wxPoint(30, 40));
  EXPECT_EQ(label->textLines.size(), 2u);
  // The toolkit's form sets the label without fitting.
  const wxSize fitted = label->GetSize();
  // The call through the base class selects the one-argument SetLabel, which has no fitting flag.
  static_cast<wxWindow*>(label)->SetLabel("x");
  EXPECT_EQ(label->GetLabel(), "x");
  EXPECT_EQ(label->GetSize(), fitted);
}

TEST_F(LabelTest, CentredBlockWithLeftAlignedLines) {
  Panel()->SetForegroundColour(*wxBLACK);
  Panel()->SetBackgroundColour(*wxWHITE);
  auto* label = new wxStaticTextFix(Panel(), "WWWWWW\nWW", wxPoint(0, 0), wxSize(300, 120), 20);
  const ::wxImage drawn = RenderControl(*label);
  const wxSize block = MeasureLines(label->GetFont(), label->textLines);
  const int top = CentreStart(120, block.y);
  const wxRect one = InkBounds(drawn, wxRect(0, top, 300, block.y / 2), White);
  // The block is split at half its height to measure each line alone. Were the lines centred one
  // by one, the second, about a third as wide, would start about a third of the block further
  // right.
  const wxRect two = InkBounds(drawn, wxRect(0, top + block.y / 2, 300, block.y / 2), White);
  EXPECT_NEAR(one.x, CentreStart(300, block.x), 2);
  EXPECT_NEAR(two.x, one.x, 1);
  EXPECT_LT(two.width, one.width / 2);

  // An empty label draws its background only.
  label->SetLabel("", false);
  const ::wxImage empty = RenderControl(*label);
  EXPECT_EQ(InkBounds(empty, wxRect(0, 0, 300, 120), White).width, 0);
}

using FieldTest = KitTest;

TEST_F(FieldTest, TextFieldKeepsWhatItsOwnerGives) {
  // The shown text keeps its trailing letter while the number held beside it is 2017, which is
  // also the minimum given here.
  auto* field = new wxTextCtrlFix(Panel(), 9, "2017x", wxPoint(5, 5), wxSize(100, -1), 0, 1, 14,
                                  2017, 9999);
  EXPECT_EQ(field->GetSize(), wxSize(100, 44));
  EXPECT_EQ(field->GetName(), "text");
  EXPECT_EQ(field->GetValue(), "2017x");
  EXPECT_EQ(field->numberValue, 2017);
  EXPECT_EQ(field->inputKind, 1);
  EXPECT_EQ(field->minimum, 2017);
  EXPECT_EQ(field->maximum, 9999);
  EXPECT_EQ(field->maxLength, 0);
  EXPECT_EQ(field->textStyle, 0);
  EXPECT_EQ(field->GetForegroundColour(), wxColour(21, 27, 78));
  EXPECT_EQ(field->GetBackgroundColour(), *wxWHITE);
  EXPECT_EQ(field->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(field->GetFont().GetPointSize(), 14);
  // Text without digits gives the number 0, a font size of 0 gives 10 points, and an explicit
  // height of 28 replaces the 44 that -1 gave above.
  auto* sized = new wxTextCtrlFix(Panel(), 9, "abc", wxPoint(5, 60), wxSize(140, 28), 0, 1, 0, 0,
                                  65535);
  EXPECT_EQ(sized->GetSize(), wxSize(140, 28));
  EXPECT_EQ(sized->numberValue, 0);
  EXPECT_EQ(sized->GetFont().GetPointSize(), 10);

  auto* box = new wxStaticBoxFix(Panel(), 3, "Group", wxPoint(5, 100), wxSize(200, 100), 16);
  EXPECT_EQ(box->GetName(), "groupBox");
  EXPECT_EQ(box->GetLabel(), "Group");
  EXPECT_EQ(box->GetFont().GetPointSize(), 16);
  EXPECT_EQ(box->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(box->GetForegroundColour(), wxColour(21, 27, 78));
  EXPECT_EQ(box->GetBackgroundColour(), *wxWHITE);
}

}  // namespace
}  // namespace test
}  // namespace km
