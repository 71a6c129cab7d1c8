// The factory menu in the running program: its layout, each button's
// action through taps, the "Success" box of the display reset, the timer
// that runs only while the menu is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/timer.h>
#include <wx/uiaction.h>

#include "factory/KMPanelFactory.h"
#include "ui/AppTestSupport.h"

namespace km {
namespace {

class FactoryMenuTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(StartApp());
    gMainFrame->ShowPanel(PANEL_SETTINGS);
    gMainFrame->ShowPanel(PANEL_FACTORY);
    menu = dynamic_cast<KMPanelFactory*>(gMainFrame->GetPanel(PANEL_FACTORY));
    ASSERT_NE(menu, nullptr);
    test::Settle();
    Dialogs().Clear();  // those of start-up
  }
  // The panel shown now; -1 when none.
  int Shown() const {
    for (int i = 0; i < PanelCount; ++i) {
      if (gMainFrame->GetPanel(i) && gMainFrame->GetPanel(i)->IsShown()) return i;
    }
    return -1;
  }
  void TapButton(wxWindow* button) {
    const wxPoint centre(button->GetSize().x / 2, button->GetSize().y / 2);
    test::Tap(*button, centre);
  }
  KMPanelFactory* menu = nullptr;
};

TEST_F(FactoryMenuTest, ButtonsStandInTwoColumns) {
  struct Expected {
    wxButtonFix* button;
    const char* label;
    wxRect rect;
  };
  const Expected buttons[] = {
      {menu->baseButton, "Base", {22, 22, 120, 90}},
      {menu->camAlignButton, "Camera\nAlignment", {22, 133, 120, 90}},
      {menu->focusTableButton, "Focus\nTable", {22, 244, 120, 90}},
      {menu->ldcButton, "LDC", {22, 355, 120, 90}},
      {menu->emiButton, "EMI\nTest", {22, 466, 120, 90}},
      {menu->updateButton, "Update", {163, 22, 120, 90}},
      {menu->irisButton, "IRIS\nCalibrate", {163, 133, 120, 90}},
      {menu->lcdResetButton, "LCD\nReset", {163, 244, 120, 90}},
      {menu->exitButton, "Exit", {944, 610, 80, 90}},
  };
  for (const Expected& e : buttons) {
    SCOPED_TRACE(e.label);
    EXPECT_EQ(e.button->GetLabel(), e.label);
    EXPECT_EQ(e.button->GetRect(), e.rect);
    EXPECT_EQ(e.button->buttonMode, BUTTON_MODE_PUSH);
  }
  EXPECT_EQ(menu->GetBackgroundColour(), wxColour(21, 27, 78));
  EXPECT_EQ(menu->GetForegroundColour(), wxColour(255, 255, 255));
  // The title: the factory version in the menu's colours at the top left.
  const ::wxImage shot = test::RenderWindow(*menu);
  ASSERT_TRUE(shot.IsOk());
  test::SaveScreenshot(shot, "factory_menu");
  EXPECT_EQ(test::PixelAt(shot, 500, 300), (test::Rgb{21, 27, 78}));
  EXPECT_GT(test::CountPixels(shot, wxRect(0, 0, 60, 20), {255, 255, 255}), 10);
}

// Each procedure button opens its panel and the procedure's Exit comes
// back; Base and IRIS Calibrate do nothing; Exit leads to the settings.
TEST_F(FactoryMenuTest, ButtonsOpenTheirPanels) {
  const std::vector<std::pair<wxButtonFix*, int>> procedures = {
      {menu->camAlignButton, PANEL_FACTORY_CAMALIGN},
      {menu->focusTableButton, PANEL_FACTORY_FOCUSTABLE},
      {menu->ldcButton, PANEL_FACTORY_LDC},
      {menu->emiButton, PANEL_FACTORY_EMI},
  };
  for (const auto& [button, panel] : procedures) {
    SCOPED_TRACE(panel);
    TapButton(button);
    EXPECT_EQ(Shown(), panel);
    EXPECT_FALSE(menu->IsTimerRunning()) << "left for a procedure";
    gMainFrame->ShowPanel(PANEL_FACTORY);
    EXPECT_TRUE(menu->IsTimerRunning()) << "back again";
  }
  for (wxButtonFix* button : {menu->baseButton, menu->irisButton}) {
    TapButton(button);
    EXPECT_EQ(Shown(), PANEL_FACTORY);
    EXPECT_TRUE(menu->IsTimerRunning());
  }
  EXPECT_EQ(Dialogs().Count(), 0u);
  TapButton(menu->exitButton);
  EXPECT_EQ(Shown(), PANEL_SETTINGS);
  EXPECT_FALSE(menu->IsTimerRunning());
}

// The display reset always ends in the "Success" box, which holds the menu
// until a key closes it.
TEST_F(FactoryMenuTest, LcdResetShowsSuccessUntilAKeyClosesIt) {
  bool ran = false;
  int shownDuring = -1;
  Dialogs().letRun = [&](wxDialog&) { return true; };
  Dialogs().onEnter = [&](wxDialog& dialog) {
    ran = true;
    shownDuring = Shown();
    // Once the box is up, the operator presses Return.
    dialog.CallAfter([] {
      wxUIActionSimulator keys;
      keys.Char(WXK_RETURN);
    });
  };
  TapButton(menu->lcdResetButton);
  ASSERT_TRUE(ran);
  EXPECT_EQ(shownDuring, PANEL_FACTORY);
  ASSERT_EQ(Dialogs().Count(), 1u);
  EXPECT_EQ(Dialogs().Entries()[0].message, "Success");
  EXPECT_EQ(Dialogs().Entries()[0].title, "Message");
  EXPECT_EQ(Shown(), PANEL_FACTORY);
}

}  // namespace
}  // namespace km
