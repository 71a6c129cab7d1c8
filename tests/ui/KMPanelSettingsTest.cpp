// The settings screen on a frame of its own: the layout by the row rule, the
// save type from the format buttons (pressed and left), what entering the
// screen sets and leaves, the manual clock entry, the toggles, the sleep
// list, the language choice, the hidden buttons' actions; the sleep screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KMHwState.h"
#include "KMOs.h"
#include "KMUSBIOBoard.h"
#include "data/KMState.h"
#include "data/KMStateFile.h"
#include "platform/IOBoardProtocol.h"
#include "ui/KMDialogList.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMPanelSettings.h"
#include "ui/KMPanelSleep.h"
#include "ui/SettingsTestSupport.h"

namespace km {
namespace test {
namespace {

const wxColour OnFill(0, 0, 128);
const wxColour OffFill(97, 128, 185);

std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

class SettingsScreenTest : public SystemScreenTest {
 protected:
  KMPanelSettings& Build() {
    m_screen = new KMPanelSettings(Frame());
    Settle();
    return *m_screen;
  }
  KMPanelSettings& Screen() { return *m_screen; }
  // The screen entered as the panel switch does it.
  KMPanelSettings& BuildAndEnter() {
    Build().Show();
    m_screen->OnPanelEnter();
    return *m_screen;
  }
  // The caption with that text.
  wxStaticTextFix* Caption(const std::string& text) {
    for (wxWindow* child : m_screen->GetChildren()) {
      auto* label = dynamic_cast<wxStaticTextFix*>(child);
      if (label && Utf8(label->label) == text) return label;
    }
    return nullptr;
  }

 private:
  KMPanelSettings* m_screen = nullptr;
};

TEST_F(SettingsScreenTest, LayoutByTheRowRule) {
  KMPanelSettings& s = Build();
  EXPECT_EQ(g_pSettingsPanel, &s);
  EXPECT_EQ(s.GetBackgroundColour(), *wxBLACK);
  EXPECT_EQ(s.GetForegroundColour(), *wxWHITE);
  const struct {
    wxWindow* control;
    wxRect rect;
    bool shown;
  } controls[] = {
      {s.networkButton, {180, 15, 120, 90}, false}, {s.bit8Button, {180, 135, 80, 60}, true},
      {s.bit16Button, {281, 135, 80, 60}, true},    {s.tiffButton, {180, 255, 80, 60}, true},
      {s.jpgButton, {281, 255, 80, 60}, true},      {s.bmpButton, {382, 255, 80, 60}, true},
      {s.infoButton, {180, 375, 100, 60}, true},    {s.sleepButton, {301, 375, 100, 60}, true},
      {s.correctionButton, {422, 375, 100, 60}, true}, {s.clockButton, {543, 375, 100, 60}, true},
      {s.dateIcon, {180, 495, 60, 90}, false},      {s.dateButton, {240, 495, 180, 90}, false},
      {s.timeIcon, {420, 495, 60, 90}, false},      {s.timeButton, {480, 495, 180, 90}, false},
      {s.englishButton, {180, 495, 110, 60}, true}, {s.traditionalButton, {311, 495, 110, 60}, true},
      {s.simplifiedButton, {442, 495, 110, 60}, true}, {s.doneButton, {894, 594, 80, 60}, true},
      {s.aboutButton, {792, 594, 80, 60}, true},    {s.dateCaption, {661, 135, 320, 44}, false},
      {s.yearField, {650, 189, 66, 44}, false},     {s.dateSeparators[0], {726, 192, 22, 44}, false},
      {s.monthField, {759, 189, 44, 44}, false},    {s.dateSeparators[1], {813, 192, 22, 44}, false},
      {s.dayField, {846, 189, 44, 44}, false},      {s.timeCaption, {661, 276, 320, 44}, false},
      {s.hourField, {672, 330, 44, 44}, false},     {s.timeSeparators[0], {726, 333, 22, 44}, false},
      {s.minuteField, {759, 330, 44, 44}, false},   {s.timeSeparators[1], {813, 333, 22, 44}, false},
      {s.secondsLabel, {857, 330, 44, 44}, false},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(Utf8(c.control->GetLabel()) + " at " + std::to_string(c.rect.x) + "," + std::to_string(c.rect.y));
    EXPECT_EQ(c.control->GetRect(), c.rect);
    EXPECT_EQ(c.control->IsShown(), c.shown);
  }

  // Captions 22 pixels left of the row's first button, centred in the row
  // less 20; the network caption without the lift, hidden.
  const struct {
    const char* text;
    int rowTop;
    int lift;
    bool shown;
  } captions[] = {{"Network", 0, 0, false},     {"Bit Depth", 120, 20, true}, {"Save Format", 240, 20, true},
                  {"Others", 360, 20, true},    {"Language", 480, 20, true}};
  for (const auto& c : captions) {
    SCOPED_TRACE(c.text);
    wxStaticTextFix* caption = Caption(c.text);
    ASSERT_NE(caption, nullptr);
    const wxSize size = caption->GetSize();
    EXPECT_EQ(caption->GetPosition(), wxPoint(180 - size.x - 22, c.rowTop + (120 - size.y) / 2 - c.lift));
    EXPECT_EQ(caption->GetFont().GetPointSize(), 14);
    EXPECT_EQ(caption->GetForegroundColour(), *wxWHITE);
    EXPECT_EQ(caption->IsShown(), c.shown);
  }

  // Texts and colours: toggles by their state (corrections on, the others
  // off at a first start), English chosen, white text throughout.
  EXPECT_EQ(Utf8(s.correctionButton->GetLabel()), "Correction\nEnable");
  const struct {
    wxButtonFix1* button;
    const char* label;
    wxColour fill;
  } buttons[] = {{s.infoButton, "Capture Info", OffFill},  {s.sleepButton, "Sleep", OffFill},
                 {s.correctionButton, "Correction\nEnable", OnFill}, {s.clockButton, "Clock", OffFill},
                 {s.englishButton, "English", OnFill},       {s.traditionalButton, "繁體中文", OffFill},
                 {s.simplifiedButton, "简体中文", OffFill},    {s.doneButton, "Done", OffFill},
                 {s.aboutButton, "About", OffFill}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.label);
    EXPECT_EQ(Utf8(b.button->GetLabel()), b.label);
    EXPECT_EQ(b.button->fillColours.released, b.fill);
    EXPECT_EQ(b.button->textColours.released, *wxWHITE);
    EXPECT_EQ(b.button->buttonMode, BUTTON_MODE_PUSH);
  }
  for (wxButtonFixPie* pie : {s.bit8Button, s.bit16Button, s.tiffButton, s.jpgButton, s.bmpButton}) {
    SCOPED_TRACE(Utf8(pie->GetLabel()));
    EXPECT_EQ(pie->buttonMode, BUTTON_MODE_RADIO);
    EXPECT_EQ(pie->textColours.released, *wxWHITE);
    EXPECT_TRUE(pie->bitmaps.released.IsOk()) << "the control pictures of the build";
  }
  for (wxButtonFixPie* pie : {s.networkButton, s.dateIcon, s.timeIcon}) {
    EXPECT_TRUE(pie->bitmaps.released.IsOk() && pie->bitmaps.pressed.IsOk());
  }
  EXPECT_EQ(s.dateButton->fillColours.released, wxColour(248, 212, 0));
  EXPECT_EQ(s.dateButton->textColours.released, *wxBLACK);
  EXPECT_EQ(s.dateButton->textColours.pressed, *wxWHITE);

  const struct {
    wxTextCtrlFix* field;
    const char* text;
  } fields[] = {{s.yearField, "2015"}, {s.monthField, "07"}, {s.dayField, "25"}, {s.hourField, "13"},
                {s.minuteField, "00"}};
  for (const auto& f : fields) {
    EXPECT_EQ(Utf8(f.field->GetValue()), f.text);
    EXPECT_EQ(f.field->inputKind, 7);
    EXPECT_EQ(f.field->minimum, 0);
    EXPECT_EQ(f.field->maximum, 65535);
  }
  EXPECT_EQ(Utf8(s.secondsLabel->label), "16");
  EXPECT_EQ(s.tapCount, 0);
}

// The format buttons' presses give the save type at once; leaving the
// screen derives it from the buttons: "16 bit", then "JPG", then "BMP",
// else 1. A disabled button takes no press.
TEST_F(SettingsScreenTest, PressSequencesGiveTheSaveType) {
  const struct {
    std::vector<std::string> presses;
    int32_t type;       // after the presses
    bool jpgBmpEnabled;
    int32_t leaveType;  // after leaving
  } cases[] = {
      {{}, 2, true, 2},
      {{"16 bit"}, 0, false, 0},
      {{"16 bit", "JPG"}, 0, false, 0},
      {{"16 bit", "8 bit"}, 1, true, 1},
      {{"16 bit", "8 bit", "JPG"}, 2, true, 2},
      {{"16 bit", "8 bit", "JPG", "8 bit"}, 2, true, 2},
      {{"BMP"}, 3, true, 3},
      {{"TIFF"}, 1, true, 1},
      {{"BMP", "TIFF", "16 bit", "TIFF"}, 0, false, 0},
      {{"8 bit"}, 2, true, 2},
  };
  KMPanelSettings& s = BuildAndEnter();  // a first start: JPG, 8 bit
  const std::map<std::string, wxButtonFixPie*> buttons = {
      {"8 bit", s.bit8Button}, {"16 bit", s.bit16Button}, {"TIFF", s.tiffButton}, {"JPG", s.jpgButton},
      {"BMP", s.bmpButton}};
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& p : c.presses) trace += p + ";";
    SCOPED_TRACE(trace);
    g_iSaveType.store(2);
    s.OnPanelEnter();
    for (const std::string& p : c.presses) Press(*buttons.at(p));
    EXPECT_EQ(g_iSaveType.load(), c.type);
    EXPECT_EQ(s.jpgButton->IsEnabled(), c.jpgBmpEnabled);
    EXPECT_EQ(s.bmpButton->IsEnabled(), c.jpgBmpEnabled);
    int pressedFormats = 0;
    for (wxButtonFixPie* format : {s.tiffButton, s.jpgButton, s.bmpButton}) pressedFormats += format->GetValue();
    EXPECT_EQ(pressedFormats, 1);
    EXPECT_NE(s.bit8Button->GetValue(), s.bit16Button->GetValue());
    s.OnPanelLeave();
    EXPECT_EQ(g_iSaveType.load(), c.leaveType);
  }
}

// Entering sets the five buttons from the save type; a value outside 0 to 3
// leaves them as they were (and leaving then makes it 1 or what they show).
TEST_F(SettingsScreenTest, EntrySetsTheFormatButtonsFromTheSaveType) {
  const struct {
    int32_t type;
    bool tiff, jpg, bmp, bit8, bit16, jpgBmpEnabled;
    int32_t leaveType;
  } cases[] = {{0, true, false, false, false, true, false, 0}, {1, true, false, false, true, false, true, 1},
               {2, false, true, false, true, false, true, 2},  {3, false, false, true, true, false, true, 3},
               {7, false, false, true, true, false, true, 3}};
  KMPanelSettings& s = Build();
  s.Show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    g_iSaveType.store(c.type);  // no settings file: the value stays
    s.OnPanelEnter();
    EXPECT_EQ(s.tiffButton->GetValue(), c.tiff);
    EXPECT_EQ(s.jpgButton->GetValue(), c.jpg);
    EXPECT_EQ(s.bmpButton->GetValue(), c.bmp);
    EXPECT_EQ(s.bit8Button->GetValue(), c.bit8);
    EXPECT_EQ(s.bit16Button->GetValue(), c.bit16);
    EXPECT_EQ(s.jpgButton->IsEnabled(), c.jpgBmpEnabled);
    EXPECT_EQ(s.bmpButton->IsEnabled(), c.jpgBmpEnabled);
    s.OnPanelLeave();
    EXPECT_EQ(g_iSaveType.load(), c.leaveType);
  }
}

// Entering reloads the file: the toggles take their values, while their
// fills, the correction label and the state members stay as the
// constructor (or the last press) left them. It fills the clock fields
// without setting any clock, hides the Clock button from 2020 on, starts the
// clock timer; leaving stops it and saves nothing.
TEST_F(SettingsScreenTest, EntryReloadsTheValuesButKeepsTheToggleLooks) {
  g_bInfo.store(true);
  g_bCorrection.store(false);
  g_iSleep.store(5);
  ASSERT_TRUE(KMState::Save());
  g_bInfo.store(false);
  g_bCorrection.store(true);
  g_iSleep.store(0);
  KMPanelSettings& s = Build();
  s.ShowClockEntry(true);
  s.Show();
  s.OnPanelEnter();

  EXPECT_TRUE(g_bInfo.load());
  EXPECT_TRUE(s.infoButton->GetValue());
  EXPECT_FALSE(s.infoOn);
  EXPECT_EQ(s.infoButton->fillColours.released, OffFill);
  EXPECT_FALSE(s.correctionButton->GetValue());
  EXPECT_TRUE(s.correctionOn);
  EXPECT_EQ(Utf8(s.correctionButton->GetLabel()), "Correction\nEnable");
  EXPECT_EQ(s.correctionButton->fillColours.released, OnFill);
  EXPECT_TRUE(s.sleepButton->GetValue());
  EXPECT_FALSE(s.sleepOn);
  EXPECT_EQ(g_iSleep.load(), 5);
  // The first press flips the member: the look changes, the setting is the
  // one the file gave.
  Press(*s.infoButton);
  EXPECT_TRUE(s.infoOn);
  EXPECT_TRUE(g_bInfo.load());
  EXPECT_EQ(s.infoButton->fillColours.released, OnFill);

  const std::vector<int> now = ComputerClockFields();
  ASSERT_GE(now[0], 2020) << "the computer's clock is before 2020";
  EXPECT_EQ(Utf8(s.yearField->GetValue()), std::to_string(now[0]));
  char two[8];
  snprintf(two, sizeof two, "%02d", now[1]);
  EXPECT_EQ(Utf8(s.monthField->GetValue()), two);
  EXPECT_EQ(s.secondsLabel->label.length(), 3u);
  EXPECT_TRUE(s.secondsLabel->label.EndsWith("s"));
  EXPECT_TRUE(s.dateButton->GetLabel().Matches("*/*/*") && s.dateButton->GetLabel().length() == 10);
  EXPECT_TRUE(s.timeButton->GetLabel().Matches("*:*:*") && s.timeButton->GetLabel().length() == 8);
  EXPECT_TRUE(Commands().Commands().empty()) << "filling the fields sets no clock";
  EXPECT_EQ(BoardCommandCount(IOCMD_SET_RTC), 0u);
  EXPECT_FALSE(s.clockButton->IsShown());
  EXPECT_TRUE(s.yearField->IsShown()) << "an open clock entry stays open";
  EXPECT_TRUE(s.clockTimer.IsRunning());
  EXPECT_EQ(s.clockTimer.GetInterval(), 500);

  std::filesystem::remove(StateFilePath);
  s.OnPanelLeave();
  EXPECT_FALSE(s.clockTimer.IsRunning());
  EXPECT_FALSE(FileExists(StateFilePath)) << "leaving saves nothing";
}

// An edit of a clock field writes the board and the system clock with the
// current date and time, that field's part replaced, when the result is a
// settable date and time; otherwise nothing, and the text stays.
TEST_F(SettingsScreenTest, ClockEntryWritesOnlySettableDateAndTime) {
  KMPanelSettings& s = BuildAndEnter();
  // Hour 7: today with 7 hours, the current minute and second. A minute
  // that turns meanwhile is tried again.
  std::vector<int> before, after;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Board().ClearTraffic();
    before = ComputerClockFields();
    s.hourField->SetValue("7");
    after = ComputerClockFields();
    if (before[4] == after[4]) break;
  }
  std::vector<int> expected = after;
  expected[3] = 7;
  std::vector<int> board = BoardClockFields(Board());
  EXPECT_LE(std::abs(board[5] - after[5]), 1);
  board[5] = after[5];
  EXPECT_EQ(board, expected);
  EXPECT_EQ(BoardCommandCount(IOCMD_SET_RTC), 1u);
  EXPECT_GE(CommandCount("date -s"), 1u);

  // A year typed digit by digit writes once, at its fourth digit.
  Board().ClearTraffic();
  Commands().Clear();
  for (const char* text : {"2", "20", "203", "2031"}) s.yearField->SetValue(text);
  EXPECT_EQ(BoardCommandCount(IOCMD_SET_RTC), 1u);
  EXPECT_EQ(BoardClockFields(Board())[0], 2031);

  // Month 13, day 0, minute 60, an empty year: nothing.
  const struct {
    wxTextCtrlFix* field;
    const char* text;
  } refused[] = {{s.monthField, "13"}, {s.dayField, "0"}, {s.minuteField, "60"}, {s.yearField, ""}};
  Board().ClearTraffic();
  Commands().Clear();
  for (const auto& r : refused) {
    r.field->SetValue(r.text);
    EXPECT_EQ(Utf8(r.field->GetValue()), r.text);
  }
  EXPECT_EQ(BoardCommandCount(IOCMD_SET_RTC), 0u);
  EXPECT_TRUE(Commands().Commands().empty());
  EXPECT_EQ(BoardClockFields(Board())[0], 2031);
}

TEST_F(SettingsScreenTest, TogglesFlipValueFillAndLabel) {
  KMPanelSettings& s = BuildAndEnter();
  Press(*s.infoButton);
  EXPECT_TRUE(g_bInfo.load());
  EXPECT_EQ(s.infoButton->fillColours.released, OnFill);
  Press(*s.correctionButton);
  EXPECT_FALSE(g_bCorrection.load());
  EXPECT_EQ(Utf8(s.correctionButton->GetLabel()), "Correction\nDisable");
  EXPECT_EQ(s.correctionButton->fillColours.released, OffFill);
  Press(*s.correctionButton);
  Press(*s.infoButton);
  EXPECT_TRUE(g_bCorrection.load());
  EXPECT_FALSE(g_bInfo.load());
  EXPECT_EQ(Utf8(s.correctionButton->GetLabel()), "Correction\nEnable");
  EXPECT_EQ(s.infoButton->fillColours.released, OffFill);
  EXPECT_FALSE(FileExists(StateFilePath)) << "only Done saves";
}

// Sleep on offers 1, 2, 3, 5 and 10 minutes, the first shown; whatever ends
// the list, the item shown is taken. Off is never.
TEST_F(SettingsScreenTest, SleepListOnAndNeverOff) {
  KMPanelSettings& s = BuildAndEnter();
  std::vector<wxString> offered;
  wxString title;
  int shownFirst = -2;
  int choose = -1;
  Dialogs().onEnter = [&](wxDialog& dialog) {
    auto& list = dynamic_cast<KMDialogList&>(dialog);
    offered = list.items;
    title = list.titleText->label;
    shownFirst = list.selection;
    if (choose >= 0) list.Select(choose);
  };
  Press(*s.sleepButton);
  EXPECT_EQ(offered, (std::vector<wxString>{"1", "2", "3", "5", "10"}));
  EXPECT_EQ(Utf8(title), "Sleep Time (min)");
  EXPECT_EQ(shownFirst, 0);
  EXPECT_EQ(g_iSleep.load(), 1);
  EXPECT_EQ(s.sleepButton->fillColours.released, OnFill);

  Press(*s.sleepButton);
  EXPECT_EQ(g_iSleep.load(), 0);
  EXPECT_EQ(s.sleepButton->fillColours.released, OffFill);
  EXPECT_EQ(Dialogs().Count(), 1u) << "off asks nothing";

  choose = 4;
  Press(*s.sleepButton);
  EXPECT_EQ(g_iSleep.load(), 10);
}

// The language in force asks nothing; a cancelled confirmation changes
// nothing; a confirmed one takes the language for the next start.
TEST_F(SettingsScreenTest, LanguageChoice) {
  KMPanelSettings& s = BuildAndEnter();
  Press(*s.englishButton);
  EXPECT_EQ(Dialogs().Count(), 0u);

  AnswerDialogs(wxID_CANCEL);
  std::string asked;
  Dialogs().onEnter = [&](wxDialog& dialog) { asked = Utf8(dynamic_cast<KMDialogMessageOKCancel&>(dialog).text->label); };
  Press(*s.simplifiedButton);
  EXPECT_EQ(Dialogs().Count(), 1u);
  EXPECT_EQ(asked, Utf8(g_pCurrentLang->GetKMDMsgOK_Setting_Reboot()));
  EXPECT_FALSE(asked.empty());
  EXPECT_EQ(g_iLang.load(), 0);
  EXPECT_EQ(s.simplifiedButton->fillColours.released, OffFill);

  AnswerDialogs(wxID_OK);
  Press(*s.traditionalButton);
  EXPECT_EQ(g_iLang.load(), 1);
  EXPECT_EQ(s.traditionalButton->fillColours.released, OnFill);
  EXPECT_EQ(s.englishButton->fillColours.released, OffFill);
  EXPECT_EQ(s.simplifiedButton->fillColours.released, OffFill);
  EXPECT_EQ(Utf8(s.englishButton->GetLabel()), "English") << "the texts change at the next start";
}

// The hidden date and time buttons and icons keep their dialogs; the about
// button opens its own; the Clock button shows and hides the clock entry.
TEST_F(SettingsScreenTest, ButtonsThatOpenDialogsAndTheClockEntry) {
  KMPanelSettings& s = Build();
  const struct {
    wxWindow* button;
    const char* dialog;
  } cases[] = {{s.dateButton, "km::KMDialogDate"}, {s.dateIcon, "km::KMDialogDate"},
               {s.timeButton, "km::KMDialogTime"}, {s.timeIcon, "km::KMDialogTime"},
               {s.aboutButton, "km::KMDialogAbout"}};
  for (const auto& c : cases) {
    Dialogs().Clear();
    Press(*c.button);
    ASSERT_EQ(Dialogs().Count(), 1u) << c.dialog;
    EXPECT_EQ(Dialogs().Entries()[0].className, c.dialog);
  }
  EXPECT_EQ(BoardCommandCount(IOCMD_SET_RTC), 0u);

  s.Show();
  Press(*s.clockButton);
  for (wxWindow* entry : std::initializer_list<wxWindow*>{s.yearField, s.minuteField, s.secondsLabel, s.dateCaption,
                                                          s.timeSeparators[1]}) {
    EXPECT_TRUE(entry->IsShown());
  }
  Press(*s.clockButton);
  EXPECT_FALSE(s.yearField->IsShown());
  EXPECT_FALSE(s.timeCaption->IsShown());
}

// The sleep screen: black; entering switches the light off and the
// indicator on, leaving the indicator off.
TEST_F(SettingsScreenTest, SleepScreenLightAndIndicator) {
  auto* sleep = new KMPanelSleep(Frame());
  EXPECT_EQ(sleep->GetBackgroundColour(), *wxBLACK);
  EXPECT_TRUE(sleep->GetChildren().empty());
  g_iLight.store(LIGHT_TRANS_WHITE);
  sleep->OnPanelEnter();
  EXPECT_EQ(g_iLight.load(), LIGHT_OFF);
  EXPECT_EQ(Board().Indicator().onTime, 1u);
  EXPECT_EQ(Board().Indicator().offTime, 0u);
  sleep->OnPanelLeave();
  EXPECT_EQ(Board().Indicator().onTime, 0u);
  EXPECT_EQ(Board().Indicator().offTime, 1u);
}

}  // namespace
}  // namespace test
}  // namespace km
