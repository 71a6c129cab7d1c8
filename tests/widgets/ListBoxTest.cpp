// The two list controls: the toolkit list in the kit's look, and the touch
// list's pages, page buttons, selection and resizing.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "widgets/wxListBoxFix.h"

namespace km {
namespace test {
namespace {

// Checks that a plain toolkit list takes on the kit's font and colours, and that the touch list
// splits its items into pages turned by two buttons. The tests build a list on the fixture's
// panel, drive it with synthetic presses, then read its public fields and the items' shown state.
// A press is finished only once the queued click has been handled, so the helper flushes the queue
// before a test looks at the result. Page and item indices count from 0.
class ListBoxTest : public KitTest {
 protected:
  wxListBox2Fix* List(int height, int items) {
    // The panel is the parent and deletes its child windows, so no test deletes a list.
    auto* list = new wxListBox2Fix(Panel(), 40, wxPoint(0, 0), wxSize(300, height));
    // Labels count from 0, so "Item 3" is the item at index 3.
    for (int k = 0; k < items; ++k) list->Append(wxString::Format("Item %d", k));
    return list;
  }
  static void Press(wxButtonFix& button) {
    SendMouse(button, wxEVT_LEFT_DOWN);
    SendMouse(button, wxEVT_LEFT_UP);
    // Handles the queued click here, so that the caller sees the new page or selection as soon as
    // this returns.
    FlushQueuedEvents();
  }
  // The indices of the items shown, and where the first stands.
  static std::vector<int> Shown(const wxListBox2Fix& list) {
    std::vector<int> shown;
    for (size_t k = 0; k < list.items.size(); ++k) {
      // IsShown reads the item's own flag, so items hidden by paging drop out; the result is in
      // ascending order.
      if (list.items[k]->IsShown()) shown.push_back(int(k));
    }
    return shown;
  }
};

TEST_F(ListBoxTest, ToolkitListInTheKitsLook) {
  auto* list = new wxListBoxFix(Panel(), 8, wxPoint(0, 0), wxSize(200, 100));
  EXPECT_EQ(list->GetName(), "listBox");
  EXPECT_EQ(list->GetCount(), 0u);
  EXPECT_EQ(list->GetFont().GetFaceName(), "Liberation Sans");
  EXPECT_EQ(list->GetFont().GetPointSize(), 18);
  EXPECT_EQ(list->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(FromColour(list->GetForegroundColour()), (Rgb{21, 27, 78}));
  EXPECT_EQ(list->GetBackgroundColour(), *wxWHITE);
}

TEST_F(ListBoxTest, PagesOfThreeBetweenThePageButtons) {
  wxListBox2Fix* list = List(210, 0);
  EXPECT_EQ(list->GetName(), "panel");
  EXPECT_EQ(list->pageUpButton->GetRect(), wxRect(0, 0, 300, 42));
  EXPECT_EQ(list->pageDownButton->GetRect(), wxRect(0, 168, 300, 42));
  EXPECT_EQ(list->pageUpButton->GetLabel(), "Page Up");
  EXPECT_EQ(list->pageDownButton->GetLabel(), "Page Down");
  EXPECT_FALSE(list->pageUpButton->IsEnabled());
  EXPECT_FALSE(list->pageDownButton->IsEnabled());
  // From y 42 to y 168 there are 126 pixels, which is three rows of 42.
  EXPECT_EQ(list->perPage, 3);
  // An empty list still counts one page, which keeps page index 0 valid.
  EXPECT_EQ(list->pageCount, 1);
  EXPECT_EQ(list->GetSelection(), -1);

  for (int k = 0; k < 7; ++k) list->Append(wxString::Format("Item %d", k));
  // Seven items at three a page round up to three pages: 3 + 3 + 1.
  EXPECT_EQ(list->pageCount, 3);
  for (size_t k = 0; k < 7; ++k) {
    // Each item's window id equals its index in the list.
    EXPECT_EQ(list->items[k]->GetId(), int(k));
    EXPECT_TRUE(list->items[k]->leftAlignText);
    EXPECT_EQ(list->items[k]->buttonMode, BUTTON_MODE_RADIO);
    EXPECT_EQ(list->items[k]->GetSize(), wxSize(300, 42));
  }
  // Page 1 of 3: rows from 42 (centred between the page buttons).
  EXPECT_EQ(Shown(*list), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(list->items[0]->GetPosition(), wxPoint(0, 42));
  EXPECT_EQ(list->items[2]->GetPosition(), wxPoint(0, 126));
  EXPECT_FALSE(list->pageUpButton->IsEnabled());
  EXPECT_TRUE(list->pageDownButton->IsEnabled());

  Press(*list->pageDownButton);
  EXPECT_EQ(list->pageIndex, 1);
  EXPECT_EQ(Shown(*list), (std::vector<int>{3, 4, 5}));
  // The first item of a later page takes the same top row as item 0 did.
  EXPECT_EQ(list->items[3]->GetPosition(), wxPoint(0, 42));
  EXPECT_TRUE(list->pageUpButton->IsEnabled());
  EXPECT_TRUE(list->pageDownButton->IsEnabled());
  Press(*list->pageDownButton);
  EXPECT_EQ(Shown(*list), (std::vector<int>{6}));
  EXPECT_FALSE(list->pageDownButton->IsEnabled());
  Press(*list->pageUpButton);
  EXPECT_EQ(list->pageIndex, 1);
}

TEST_F(ListBoxTest, SelectionAcrossPages) {
  wxListBox2Fix* list = List(210, 7);
  int passedOn = 0;
  // Command events climb to the parent unless a handler consumes them, so this counter would see
  // any click the list let through, from items and page buttons alike.
  Panel()->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++passedOn; });
  Press(*list->items[1]);
  EXPECT_EQ(list->GetSelection(), 1);
  EXPECT_TRUE(list->items[1]->GetValue());
  Press(*list->pageDownButton);
  Press(*list->pageDownButton);
  // An item on page 3 chosen: the one of page 1 is cleared though hidden.
  Press(*list->items[6]);
  EXPECT_EQ(list->GetSelection(), 6);
  EXPECT_TRUE(list->items[6]->GetValue());
  EXPECT_FALSE(list->items[1]->GetValue());
  // The list keeps its items' clicks.
  EXPECT_EQ(passedOn, 0);

  // SetSelection outside the items chooses the last; the page stays.
  wxListBox2Fix* five = List(210, 5);
  // With five items the valid indices are 0 to 4; 5 is the first one past the end, and -1 does not
  // clear the selection.
  for (int index : {99, -1, 5}) {
    five->SetSelection(index);
    EXPECT_EQ(five->GetSelection(), 4) << index;
    EXPECT_TRUE(five->items[4]->GetValue());
  }
  five->SetSelection(0);
  EXPECT_FALSE(five->items[4]->GetValue());
  EXPECT_EQ(five->pageIndex, 0);
  wxListBox2Fix* empty = List(210, 0);
  empty->SetSelection(3);
  // With no last item to fall back on, the selection stays at -1.
  EXPECT_EQ(empty->GetSelection(), -1);
}

TEST_F(ListBoxTest, ClearResizeAndThePageIndexStaysOnAPage) {
  wxListBox2Fix* list = List(210, 7);
  Press(*list->pageDownButton);
  Press(*list->pageDownButton);
  // Selects an item on the last page, so that Clear has both a selection and a page index to
  // reset.
  list->SetSelection(6);
  list->Clear();
  Settle(10);
  EXPECT_TRUE(list->items.empty());
  EXPECT_EQ(list->GetSelection(), -1);
  EXPECT_EQ(list->pageIndex, 0);
  EXPECT_EQ(list->pageCount, 1);
  EXPECT_FALSE(list->pageDownButton->IsEnabled());
  // A page button's click (however it came) never leaves the pages.
  for (wxButtonFix* from : {list->pageDownButton, list->pageUpButton, list->pageUpButton}) {
    wxCommandEvent click(wxEVT_BUTTON, from->GetId());
    click.SetEventObject(from);
    // Calls the handler directly, since both page buttons are disabled on an empty list and a
    // press would not test the limits; one step down and two up must all end on page 0.
    list->OnButton(click);
    EXPECT_EQ(list->pageIndex, 0);
  }
  // The list is empty, so 0 is the only valid index; the next layout has to bring 9 back to it.
  list->pageIndex = 9;
  wxWindow* asWindow = list;
  EXPECT_TRUE(asWindow->Layout());  // the toolkit's layout is the list's
  EXPECT_EQ(list->pageIndex, 0);

  // Taller: five a page, the page buttons keep their places.
  for (int k = 0; k < 7; ++k) list->Append(wxString::Format("Item %d", k));
  list->SetSize(300, 294);
  wxSizeEvent size(wxSize(300, 294), list->GetId());
  // Delivers the size event synchronously, so the new layout is in place before the checks,
  // whenever the toolkit sends its own.
  list->GetEventHandler()->ProcessEvent(size);
  // 294 less two button heights of 42 leaves 210, which is five rows; seven items then need two
  // pages.
  EXPECT_EQ(list->perPage, 5);
  EXPECT_EQ(list->pageCount, 2);
  EXPECT_EQ(list->pageDownButton->GetPosition(), wxPoint(0, 168));
  EXPECT_EQ(Shown(*list), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(list->items[0]->GetPosition(), wxPoint(0, 42));
}

TEST_F(ListBoxTest, AListWithoutRoomForARowShowsOneItemAPage) {
  wxListBox2Fix* list = List(100, 3);
  // The count is held at one, since a page of zero items would leave every item out of reach;
  // three items give three pages.
  EXPECT_EQ(list->perPage, 1);
  EXPECT_EQ(list->pageCount, 3);
  EXPECT_EQ(Shown(*list), (std::vector<int>{0}));
  Press(*list->pageDownButton);
  EXPECT_EQ(Shown(*list), (std::vector<int>{1}));
}

}  // namespace
}  // namespace test
}  // namespace km
