// The settings screen inside the program: the factory gesture with and
// without engineer mode, Done and the network button, the sleep screen's
// press, and a session tapped with the real pointer whose settings file
// xmllint reads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ui/AppTestSupport.h"
#include "data/KMState.h"
#include "data/KMStateFile.h"
#include "ui/KMPanelSettings.h"
#include "ui/KMPanelSleep.h"
#include "ui/KMShellValues.h"
#include "ui/SettingsTestSupport.h"

namespace km {
namespace test {
namespace {

class SettingsAppTest : public AppTest {
 protected:
  KMPanelSettings& EnterSettings() {
    gMainFrame->ShowPanel(PANEL_SETTINGS);
    auto* screen = dynamic_cast<KMPanelSettings*>(gMainFrame->GetPanel(PANEL_SETTINGS));
    EXPECT_EQ(screen, g_pSettingsPanel);
    Settle();
    return *screen;
  }
  static bool Shown(int panel) {
    KMPanelBase* p = gMainFrame->GetPanel(panel);
    return p && p->IsShown();
  }
  // Presses the screen's background; after the presses that `open` marks
  // (counted from 1), the factory menu must be shown, after every other one
  // the settings screen.
  void CheckGesture(bool engineer) {
    KMPanelSettings& screen = EnterSettings();
    for (int press = 1; press <= 12; ++press) {
      SCOPED_TRACE(press);
      Press(screen);
      const bool factory = engineer && press % 6 == 0;
      EXPECT_EQ(Shown(PANEL_FACTORY), factory);
      EXPECT_EQ(Shown(PANEL_SETTINGS), !factory);
      EXPECT_EQ(screen.tapCount, press % 6);
      if (factory) EnterSettings();
    }
    if (!engineer) {
      EXPECT_EQ(gMainFrame->GetPanel(PANEL_FACTORY), nullptr);
    }
  }
};

TEST_F(SettingsAppTest, EverySixthBackgroundPressOpensTheFactoryMenuInEngineerMode) {
  ASSERT_TRUE(WriteFile(Dir() + "/setting.engineer.mode", ""));
  ASSERT_TRUE(StartApp());
  ASSERT_TRUE(g_bEngineerMode.load());
  CheckGesture(true);
}

TEST_F(SettingsAppTest, BackgroundPressesOpenNothingWithoutEngineerMode) {
  ASSERT_TRUE(StartApp());
  ASSERT_FALSE(g_bEngineerMode.load());
  CheckGesture(false);
}

// Done and the network button save the settings and leave; the screen's
// clock timer runs exactly while it is shown.
TEST_F(SettingsAppTest, DoneAndNetworkSaveAndLeave) {
  ASSERT_TRUE(StartApp());
  const struct {
    const char* name;
    int target;
  } cases[] = {{"Done", PANEL_CAPTURE}, {"network", PANEL_NETWORK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KMPanelSettings& screen = EnterSettings();
    EXPECT_TRUE(screen.clockTimer.IsRunning());
    Press(*screen.bit16Button);
    std::filesystem::remove(StateFilePath);
    Press(c.target == PANEL_CAPTURE ? static_cast<wxWindow&>(*screen.doneButton) : *screen.networkButton);
    EXPECT_TRUE(Shown(c.target));
    EXPECT_FALSE(screen.IsShown());
    EXPECT_FALSE(screen.clockTimer.IsRunning());
    EXPECT_NE(ReadFile(StateFilePath).find("<savetype value=\"0\""), std::string::npos);
  }
}

TEST_F(SettingsAppTest, SleepScreenPressShowsTheCaptureScreen) {
  ASSERT_TRUE(StartApp());
  EnterSettings();
  auto* sleep = new KMPanelSleep(gMainFrame);
  Press(*sleep);
  EXPECT_TRUE(Shown(PANEL_CAPTURE));
  EXPECT_FALSE(Shown(PANEL_SETTINGS));
}

// Tapped on the screen with the pointer: from a stored 16 bit TIFF, "8 bit"
// enables the formats, "JPG" takes the JPEG type, the information toggle
// turns on; Done writes state.xml, which xmllint reads. The toggles' fills
// are read back from the screen: information on, sleep off, corrections
// with their value on, drawn pressed.
TEST_F(SettingsAppTest, TappedWithThePointer) {
  ASSERT_TRUE(HaveTool("xmllint"));
  LinkRuntimeResources();
  WriteSettings({{"savetype", "0"}, {"info", "False"}, {"correction", "True"}, {"sleep", "0"}});
  ASSERT_TRUE(StartApp());
  KMPanelSettings& screen = EnterSettings();
  ASSERT_FALSE(screen.jpgButton->IsEnabled());
  auto centre = [](wxWindow* w) { return wxPoint(w->GetSize().x / 2, w->GetSize().y / 2); };
  for (wxWindow* button : std::initializer_list<wxWindow*>{screen.bit8Button, screen.jpgButton, screen.infoButton}) {
    Tap(*button, centre(button));
    Settle(600);  // past the double-click time
  }
  EXPECT_EQ(g_iSaveType.load(), 2);
  EXPECT_TRUE(g_bInfo.load());

  const ::wxImage shot = Screenshot(screen);
  SaveScreenshot(shot, "settings_screen");
  auto fill = [&](wxWindow* w) { return PixelAt(shot, w->GetPosition().x + 8, w->GetPosition().y + 8); };
  EXPECT_EQ(fill(screen.infoButton), (Rgb{0, 0, 128}));
  EXPECT_EQ(fill(screen.sleepButton), (Rgb{97, 128, 185}));
  EXPECT_EQ(fill(screen.correctionButton), (Rgb{3, 14, 98}));
  EXPECT_EQ(fill(screen.englishButton), (Rgb{0, 0, 128}));

  Tap(*screen.doneButton, centre(screen.doneButton));
  ASSERT_TRUE(WaitUntil([] { return Shown(PANEL_CAPTURE); }));
  auto stored = [](const std::string& key) {
    std::string value;
    EXPECT_EQ(RunCommand("xmllint --xpath 'string(/root/" + key + "/@value)' storage/sd/data/state.xml", &value), 0);
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  };
  EXPECT_EQ(stored("savetype"), "2");
  EXPECT_EQ(stored("info"), "True");
}

}  // namespace
}  // namespace test
}  // namespace km
