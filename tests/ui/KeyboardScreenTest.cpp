// The keyboard tapped through the window system as a finger would: the
// typed text, the shift key's yellow label read back from the screen, OK.
#include <gtest/gtest.h>

#include <wx/app.h>

#include "DialogTestSupport.h"
#include "ui/KMDialogVK.h"

namespace km {
namespace test {
namespace {

constexpr const char* Layout = R"(<?xml version="1.0" ?>
<root>
  <other><key x="100" y="300" width="200" height="150" text="Shift" value="311" /></other>
  <alphabet>
    <key x="400" y="300" width="150" height="150" text="a" value="97" />
    <key x="600" y="300" width="150" height="150" text="b" value="98" />
  </alphabet>
</root>
)";

class KeyboardScreenTest : public DialogTest {};

// Pixels of the key as the screen shows it that have the colour.
int PixelsOf(wxWindow& key, const Rgb& colour) {
  const ::wxImage shot = Screenshot(key);
  return CountPixels(shot, wxRect(0, 0, shot.GetWidth(), shot.GetHeight()), colour);
}

TEST_F(KeyboardScreenTest, TappedKeysTypeAndShiftTurnsItsLabelYellow) {
  ASSERT_TRUE(WriteFile("res/pie/vk.xml", Layout));
  KMDialogVK vk(Frame(), VK_MODE_ALL);
  ASSERT_EQ(vk.otherKeys.size(), 1u);
  ASSERT_EQ(vk.alphabetKeys.size(), 2u);
  wxWindow& shift = *vk.otherKeys[0];
  wxWindow& a = *vk.alphabetKeys[0];
  wxWindow& b = *vk.alphabetKeys[1];
  const Rgb yellow{255, 255, 0};
  int yellowBefore = -1, yellowAfter = -1, yellowAgain = -1;
  std::string typed;
  const int result = RunModal(vk, [&] {
    ASSERT_TRUE(WaitUntil([&] { return vk.IsShownOnScreen(); }));
    Settle(150);
    const wxPoint middle(75, 75);
    yellowBefore = PixelsOf(shift, yellow);
    Tap(a, middle);
    Tap(shift, middle);
    Settle(100);
    yellowAfter = PixelsOf(shift, yellow);
    SaveScreenshot(Screenshot(vk), "keyboard_shift");
    Tap(b, middle);
    Tap(a, middle);
    Tap(shift, middle);
    Settle(100);
    yellowAgain = PixelsOf(shift, yellow);
    Tap(b, middle);
    typed = std::string(vk.text->GetValue().utf8_str());
    Tap(*vk.okButton, wxPoint(50, 40));
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(typed, "aBAb");
  EXPECT_EQ(yellowBefore, 0);
  EXPECT_GT(yellowAfter, 20);  // the label's strokes
  EXPECT_EQ(yellowAgain, 0);
}

}  // namespace
}  // namespace test
}  // namespace km
