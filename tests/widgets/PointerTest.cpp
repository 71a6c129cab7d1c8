// Taps of the real pointer and what the screen shows: these run alone,
// since every display test shares the one pointer and screen.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "KitTestSupport.h"
#include "widgets/wxButtonFix.h"
#include "widgets/wxButtonFix1.h"
#include "widgets/wxButtonFixPie.h"
#include "widgets/wxGaugeFix.h"

namespace km {
namespace test {
namespace {

constexpr Rgb White{255, 255, 255};
constexpr Rgb Bar{21, 27, 78};

class PointerTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    WritePicture("pie60", SolidImage(60, 60, 242, 138, 37));
    WritePicture("pie60down", SolidImage(60, 60, 0, 0, 255));
  }
};

// A tap through the window system: pointer moved over the control, pressed,
// released.
void Tap(wxUIActionSimulator& pointer, const wxPoint& at) {
  pointer.MouseMove(at);
  Settle(40);
  pointer.MouseDown();
  Settle(40);
  pointer.MouseUp();
}

TEST_F(PointerTest, TapsReachTheDialogThatHoldsTheButtonsPanel) {
  auto* dialog = new wxDialog(Frame(), wxID_ANY, "taps", wxPoint(50, 50), wxSize(400, 300), 0,
                              "dialog");
  auto* panel = new wxPanel(dialog, wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
  std::vector<wxWindow*> buttons = {
      new wxButtonFix(panel, 51, "Fix", wxPoint(10, 10), wxSize(120, 60), 14, "", ""),
      new wxButtonFixPie(panel, 52, "Pie", wxPoint(140, 10), wxSize(85, 85), 14, "pie60",
                         "pie60down", ""),
      new wxButtonFix1(panel, 53, "Text", wxPoint(240, 10), wxSize(120, 60), "", "")};
  dialog->Show();
  ASSERT_TRUE(WaitUntil([&] { return dialog->IsShownOnScreen(); }));
  Settle(150);
  EventRecorder clicks(*dialog, wxEVT_BUTTON);
  wxUIActionSimulator pointer;
  auto centre = [](wxWindow* w) { return w->ClientToScreen(wxPoint(w->GetSize().x / 2, 30)); };

  for (wxWindow* button : buttons) {
    clicks.Clear();
    Tap(pointer, centre(button));
    ASSERT_TRUE(WaitUntil([&] { return clicks.Count() == 1; })) << button->GetId();
    EXPECT_EQ(clicks.Entries()[0].id, button->GetId());
    EXPECT_EQ(clicks.Entries()[0].object, static_cast<wxObject*>(button));
    Settle(600);  // past the double-click time, so the next tap is a press
  }

  // Sliding off before lifting: no click, the pointer is let go.
  auto* fix = static_cast<wxButtonFix*>(buttons[0]);
  clicks.Clear();
  pointer.MouseMove(centre(fix));
  Settle(40);
  pointer.MouseDown();
  Settle(40);
  pointer.MouseMove(centre(fix) + wxPoint(0, 200));
  Settle(60);
  EXPECT_TRUE(fix->captured);
  pointer.MouseUp();
  Settle(100);
  EXPECT_EQ(clicks.Count(), 0u);
  EXPECT_FALSE(fix->captured);
  EXPECT_FALSE(fix->pressed);

  // Two quick taps on a toggle button are two presses.
  Settle(600);
  fix->SetButtonMode(BUTTON_MODE_TOGGLE);
  Tap(pointer, centre(fix));
  Settle(40);
  Tap(pointer, centre(fix));
  ASSERT_TRUE(WaitUntil([&] { return clicks.Count() == 2; }));
  EXPECT_EQ(clicks.Values(), (std::vector<bool>{true, false}));

  // A disabled button sends nothing.
  Settle(600);
  clicks.Clear();
  buttons[2]->Enable(false);
  Tap(pointer, centre(buttons[2]));
  Settle(200);
  EXPECT_EQ(clicks.Count(), 0u);
  dialog->Destroy();
}

using ScreenTest = KitTest;

// The colour the screen shows at that point of the window.
Rgb OnScreen(wxWindow& window, const wxPoint& at) {
  return PixelAt(ScreenArea(wxRect(window.ClientToScreen(at), wxSize(1, 1))), 0, 0);
}

TEST_F(ScreenTest, GaugeValueIsOnScreenBeforeTheCallerGoesOn) {
  auto* gauge = new wxGaugeFix(Panel(), 7, 100, wxPoint(20, 20), wxSize(204, 30));
  Settle(50);
  // No event loop turn in between: the repaint has already happened.
  for (int value : {100, 0, 100, 0}) {
    gauge->SetValue(value);
    EXPECT_EQ(OnScreen(*gauge, wxPoint(10, 5)), value ? Bar : White) << value;
  }
  gauge->SetRange(200);
  EXPECT_EQ(OnScreen(*gauge, wxPoint(10, 5)), White);
}

}  // namespace
}  // namespace test
}  // namespace km
