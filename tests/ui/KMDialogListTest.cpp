// The list dialog: its layout, Select's clamping and placing of the value,
// the arrows going round at both ends, GetItem past the list, and a modal
// run that only OK ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/KMDialogList.h"
#include "ui/SettingsTestSupport.h"

namespace km {
namespace test {
namespace {

using ListDialogTest = SystemScreenTest;

std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

TEST_F(ListDialogTest, LayoutOfTitleButtonsAndValue) {
  KMDialogList list(Frame(), "Sleep Time (min)");
  // Centred on the 1024 x 700 frame.
  EXPECT_EQ(list.GetRect(), wxRect(262, 233, 500, 233));
  EXPECT_EQ(list.GetTitle(), "List");
  EXPECT_EQ(list.GetName(), "dialog");
  EXPECT_EQ(list.GetWindowStyleFlag() & (wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU), 0);

  const int titleHeight = list.titleText->GetSize().y;
  ASSERT_GT(titleHeight, 0);
  EXPECT_EQ(list.titleText->GetPosition(), wxPoint(10, 0));
  const int g = (233 - titleHeight) / 3;
  // Each button starts on the last pixel row of the control above it.
  const struct {
    wxButtonFix* button;
    int y;
    const char* label;
  } buttons[] = {{list.upButton, titleHeight - 1, "\u25B2"},
                 {list.downButton, titleHeight - 1 + g - 1, "\u25BC"},
                 {list.okButton, titleHeight - 1 + 2 * (g - 1), "OK"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.label);
    EXPECT_EQ(b.button->GetId(), 5101);
    EXPECT_EQ(b.button->GetRect(), wxRect(375, b.y, 115, g));
    EXPECT_EQ(Utf8(b.button->GetLabel()), b.label);
  }
  EXPECT_EQ(list.okButton->fillColours.released, wxColour(97, 128, 185));
  EXPECT_EQ(list.okButton->textColours.released, *wxWHITE);
  EXPECT_EQ(list.upButton->GetFont().GetPointSize(), 20);

  list.items = {"1", "10"};
  list.Select(1);
  const wxRect value = list.valueText->GetRect();
  EXPECT_EQ(Utf8(list.valueText->label), "10");
  EXPECT_EQ(list.valueText->GetFont().GetPointSize(), 44);
  EXPECT_EQ(value.x, (375 - value.width) / 2) << "centred left of the buttons";
  EXPECT_EQ(value.y, titleHeight - 1 + (233 - titleHeight - value.height) / 2);
}

// Select clamps into the list, the arrows go round, GetItem is empty past
// the list; with no items nothing is ever selected.
TEST_F(ListDialogTest, SelectArrowsAndItemsForListsOfZeroOneAndThree) {
  enum Step { SelectMinus5, SelectTwo, Select99, Up, Down };
  const struct {
    std::vector<wxString> items;
    std::vector<Step> steps;
    std::vector<int> selections;  // after each step
  } cases[] = {
      {{}, {SelectTwo, Up, Down, SelectMinus5}, {-1, -1, -1, -1}},
      {{"5"}, {Select99, Up, Down, SelectMinus5}, {0, 0, 0, 0}},
      {{"1", "2", "3"}, {SelectMinus5, Up, Up, Down, Down, Select99, Down, SelectTwo}, {0, 2, 1, 2, 0, 2, 0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items.size());
    KMDialogList list(Frame(), "Title");
    list.items = c.items;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      switch (c.steps[i]) {
        case SelectMinus5: list.Select(-5); break;
        case SelectTwo: list.Select(2); break;
        case Select99: list.Select(99); break;
        case Up: Press(*list.upButton); break;
        case Down: Press(*list.downButton); break;
      }
      ASSERT_EQ(list.selection, c.selections[i]) << "step " << i;
      EXPECT_EQ(list.valueText->label, list.GetItem(list.selection)) << "step " << i;
    }
    EXPECT_FALSE(list.IsModal());
    EXPECT_EQ(list.GetItem(-1), "");
    EXPECT_EQ(list.GetItem(int(c.items.size())), "");
    if (!c.items.empty()) {
      EXPECT_EQ(list.GetItem(int(c.items.size()) - 1), c.items.back());
    }
  }
}

// Arrows move the value in a modal run and do not end it; OK does, with
// wxID_OK, and the selection stays for the opener.
TEST_F(ListDialogTest, OnlyOkEndsTheRun) {
  KMDialogList list(Frame(), "Title");
  list.items = {"1", "2", "3", "5", "10"};
  list.Select(0);
  const int result = RunForReal(list, [&] {
    for (wxWindow* button : {list.upButton, list.upButton, list.downButton}) Press(*button);
    EXPECT_TRUE(list.IsModal()) << "the arrows do not end the run";
    Press(*list.okButton);
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(list.selection, 4);
  EXPECT_EQ(list.GetItem(list.selection), "10");
}

}  // namespace
}  // namespace test
}  // namespace km
