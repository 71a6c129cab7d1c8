// The about dialog: its sixteen lines and layout, and the factory reset:
// asked first, then the settings, the focus tables, the network request and
// the screen behind refreshed, in that order; the dialog stays open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KMCameraIF.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMNet.h"
#include "KMUSBIOBoard.h"
#include "data/KMState.h"
#include "data/KMStateFile.h"
#include "ui/KMDialogAbout.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMPanelSettings.h"
#include "ui/SettingsTestSupport.h"
#include "widgets/wxStaticBoxFix.h"
#include "widgets/wxStaticTextFix.h"

namespace km {
namespace test {
namespace {

const char* const FocusFiles[] = {"./storage/app/focus_org.xml", "./storage/sd/data/focus_op.xml"};

class AboutDialogTest : public SystemScreenTest {
 protected:
  // The texts of the dialog's lines, top to bottom, with their rectangles.
  static std::vector<std::pair<std::string, wxRect>> Lines(KMDialogAbout& dialog) {
    std::vector<std::pair<std::string, wxRect>> lines;
    for (wxWindow* child : dialog.GetChildren()) {
      if (auto* text = dynamic_cast<wxStaticTextFix*>(child)) {
        lines.push_back({std::string(text->label.utf8_str()), text->GetRect()});
      }
    }
    return lines;
  }
};

TEST_F(AboutDialogTest, SixteenLinesAndLayout) {
  g_fCameraFWVersion.store(1.25f);
  g_fCameraMCUVersion.store(2.5f);
  g_iCameraFPGAVersion.store(7);
  g_ucCameraHardwareID.store(3);
  g_ucCameraModelID.store(4);
  g_strCameraSDKVersion = "1.2.3.4";
  g_strBoardFWVersion = "IO-2.01";
  g_iBoardDeviceID.store(820);
  g_ucBoardHardwareID.store(5);
  g_ucBoardModelID.store(6);
  g_strBoardSDKVersion = "9.8.7.6";
  ScopedCommaLocale comma;
  ASSERT_TRUE(comma.Ok());
  KMDialogAbout dialog(Frame());
  EXPECT_EQ(dialog.GetRect(), wxRect(192, 70, 640, 560));
  EXPECT_EQ(dialog.GetTitle(), "Preset");
  EXPECT_EQ(dialog.GetBackgroundColour(), *wxWHITE);

  const std::vector<std::string> expected = {
      "Model:BANDORA820", "S/W Version:1.1.7",    "Serial No:SN-0815",      "[Camera]",
      "FW Version:1.250000", "MCU Version:2.500000", "FPGA Version:7",      "Hardware ID:3",
      "Model ID:4",       "SDK Version:1.2.3.4",  "[I/O Board]",            "FW Version:IO-2.01",
      "Device ID:820",    "Hardware ID:5",        "Model ID:6",             "SDK Version:9.8.7.6"};
  const auto lines = Lines(dialog);
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(lines[i].first, expected[i]);
    EXPECT_EQ(lines[i].second.x, 22);
    const bool heading = i == 3 || i == 10;
    const int y = i == 0 ? 44 : lines[i - 1].second.GetBottom() + (heading ? 22 : 5);
    EXPECT_EQ(lines[i].second.y, y);
  }

  wxStaticBoxFix* frame = nullptr;
  for (wxWindow* child : dialog.GetChildren()) {
    if (auto* box = dynamic_cast<wxStaticBoxFix*>(child)) frame = box;
  }
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetLabel(), "About");
  EXPECT_EQ(frame->GetRect(), wxRect(3, 3, 634, 554));
  EXPECT_EQ(dialog.okButton->GetRect(), wxRect(275, 480, 80, 60));
  EXPECT_EQ(dialog.resetButton->GetRect(), wxRect(474, 480, 130, 60));
  EXPECT_EQ(dialog.okButton->GetLabel(), "OK");
  EXPECT_EQ(dialog.resetButton->GetLabel(), "Factory Reset");
  EXPECT_EQ(dialog.resetButton->fillColours.released, wxColour(97, 128, 185));

  dialog.Show();
  Press(*dialog.okButton);
  EXPECT_FALSE(dialog.IsShown());
  EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
  EXPECT_EQ(Dialogs().Count(), 0u) << "OK asks nothing";

  // Without a board the serial number line ends after the colon.
  Board().Unplug();
  KMUSBIOBoard::Exit();
  EXPECT_EQ(KMDialogAbout::IdentityLines()[2], "Serial No:");
}

TEST_F(AboutDialogTest, ResetAnsweredNoChangesNothing) {
  AnswerDialogs(wxID_NO);
  std::string asked;
  Dialogs().onEnter = [&](wxDialog& d) { asked = dynamic_cast<KMDialogMessageYesNo&>(d).text->label.utf8_str(); };
  g_iSaveType.store(0);
  KMDialogAbout dialog(Frame());
  dialog.Show();
  Press(*dialog.resetButton);
  EXPECT_EQ(asked, "Are you sure?");
  EXPECT_EQ(g_iSaveType.load(), 0);
  EXPECT_FALSE(FileExists(StateFilePath));
  for (const char* file : FocusFiles) EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(KMNet::reconfigurePending.IsRaised());
  EXPECT_TRUE(dialog.IsShown());
}

// Yes: the settings return to their defaults but for the language, then
// the operator focus table becomes the factory one, then the network
// request copies the reset values, then the screen behind reloads them.
// The dialog stays; a second reset asks and writes again.
TEST_F(AboutDialogTest, ResetAnsweredYesResetsInOrderAndStaysOpen) {
  g_iLang.store(1);
  g_iSaveType.store(0);
  g_bInfo.store(true);
  g_iSleep.store(5);
  g_iNetMode.store(0);
  g_iNetIP.store(1);
  g_iPlateLight.store(LIGHT_TRANS_WHITE);
  g_iFocusOrg.Set(1, 0, 12);  // "white", zoom step 0
  g_iFocusOp.Set(1, 0, 20);
  ASSERT_TRUE(KMState::Save());
  KMPanelSettings* screen = new KMPanelSettings(Frame());
  screen->Show();
  screen->OnPanelEnter();
  ASSERT_TRUE(screen->bit16Button->GetValue());
  ASSERT_TRUE(screen->infoOn);

  AnswerDialogs(wxID_YES);
  KMDialogAbout dialog(screen);
  dialog.Show();
  Press(*dialog.resetButton);
  EXPECT_EQ(Dialogs().Count(), 1u);
  EXPECT_TRUE(dialog.IsShown()) << "the reset leaves the dialog open";

  // The settings, the language kept.
  const std::string state = ReadFile(StateFilePath);
  EXPECT_NE(state.find("<savetype value=\"2\""), std::string::npos) << state;
  EXPECT_NE(state.find("<lang value=\"1\""), std::string::npos);
  EXPECT_NE(state.find("<info value=\"False\""), std::string::npos);
  EXPECT_EQ(g_iLang.load(), 1);
  EXPECT_EQ(g_iSleep.load(), 0);
  // The settings came first: their focus was looked up in the operator
  // table before the factory table replaced it.
  EXPECT_EQ(g_iFocus.load(), 20);
  EXPECT_EQ(g_iFocusOp.Get(1, 0), 12);
  for (const char* file : FocusFiles) EXPECT_TRUE(FileExists(file)) << file;
  EXPECT_NE(ReadFile(FocusFiles[1]).find("12"), std::string::npos);
  // The network request holds the reset values.
  KMNet::Settings requested;
  ASSERT_TRUE(KMNet::reconfigurePending.Take(requested));
  EXPECT_EQ(requested.mode, 1);
  EXPECT_EQ(requested.ip, 0);
  // The screen shows them; the toggles' looks and members stay.
  EXPECT_TRUE(screen->jpgButton->GetValue());
  EXPECT_TRUE(screen->bit8Button->GetValue());
  EXPECT_FALSE(screen->bit16Button->GetValue());
  EXPECT_TRUE(screen->jpgButton->IsEnabled());
  EXPECT_FALSE(screen->infoButton->GetValue());
  EXPECT_TRUE(screen->infoOn);
  EXPECT_EQ(screen->infoButton->fillColours.released, wxColour(0, 0, 128));
  EXPECT_EQ(screen->traditionalButton->fillColours.released, wxColour(0, 0, 128));

  // Again: nothing left to change, but asked, written and requested again.
  std::filesystem::remove(StateFilePath);
  for (const char* file : FocusFiles) std::filesystem::remove(file);
  Press(*dialog.resetButton);
  EXPECT_EQ(Dialogs().Count(), 2u);
  EXPECT_TRUE(FileExists(StateFilePath));
  for (const char* file : FocusFiles) EXPECT_TRUE(FileExists(file)) << file;
  EXPECT_TRUE(KMNet::reconfigurePending.IsRaised());
  EXPECT_TRUE(dialog.IsShown());
}

}  // namespace
}  // namespace test
}  // namespace km
