// The date and time dialogs: their fields from the computer's clock, OK
// writing the dialog's half into the board clock while keeping the board's
// other half, values that are no date and time to set, Cancel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KMOs.h"
#include "platform/IOBoardProtocol.h"
#include "ui/KMDialogDate.h"
#include "ui/SettingsTestSupport.h"

namespace km {
namespace test {
namespace {

using ClockDialogTest = SystemScreenTest;

std::unique_ptr<KMDialogClockFields> MakeDialog(bool date, wxWindow* parent) {
  if (date) return std::make_unique<KMDialogDate>(parent);
  return std::make_unique<KMDialogTime>(parent);
}

TEST_F(ClockDialogTest, LayoutAndFieldsFromTheComputersClock) {
  for (bool date : {true, false}) {
    SCOPED_TRACE(date ? "date" : "time");
    const std::vector<int> now = ComputerClockFields();
    std::unique_ptr<KMDialogClockFields> dialog = MakeDialog(date, Frame());
    EXPECT_EQ(dialog->GetTitle(), "Date");
    EXPECT_EQ(dialog->GetRect(), wxRect(312, 260, 400, 180));
    EXPECT_EQ(dialog->GetBackgroundColour(), wxColour(21, 27, 78));
    EXPECT_EQ(dialog->okButton->GetRect(), wxRect(90, 98, 90, 60));
    EXPECT_EQ(dialog->cancelButton->GetRect(), wxRect(220, 98, 90, 60));
    EXPECT_EQ(dialog->okButton->GetLabel(), "OK");
    EXPECT_EQ(dialog->cancelButton->GetLabel(), "Cancel");
    EXPECT_EQ(dialog->okButton->fillColours.released, wxColour(97, 128, 185));

    const wxTextCtrlFix* fields[] = {dialog->firstField, dialog->secondField, dialog->thirdField};
    const int limits[2][3][2] = {{{2017, 9999}, {1, 12}, {1, 31}}, {{0, 23}, {0, 59}, {0, 59}}};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(fields[i]->GetRect(), wxRect(22 + 127 * i, 22, 100, 44));
      EXPECT_EQ(fields[i]->inputKind, 1);
      EXPECT_EQ(fields[i]->GetFont().GetPointSize(), 16);
      EXPECT_EQ(fields[i]->minimum, limits[date ? 0 : 1][i][0]);
      EXPECT_EQ(fields[i]->maximum, limits[date ? 0 : 1][i][1]);
      // Within a second of the clock read above.
      const int shown = wxTextCtrlFix::LeadingNumber(fields[i]->GetValue());
      if (!date && i == 2) {
        EXPECT_LE(std::abs(shown - now[5]) % 58, 1);
      } else {
        EXPECT_EQ(shown, now[date ? i : i + 3]);
      }
    }
    EXPECT_EQ(std::string(dialog->firstField->GetValue().utf8_str()).size(), date ? 4u : 2u);
  }
}

// OK: the board clock reads 2033-06-15 10:20:30 (the computer's clock is
// another); the date dialog keeps the board's time of day, the time dialog
// its date. Board clock and system clock are written once.
TEST_F(ClockDialogTest, OkKeepsTheBoardClocksOtherHalf) {
  const struct {
    bool date;
    const char* fields[3];
    std::vector<int> expected;
  } cases[] = {{true, {"2031", "11", "20"}, {2031, 11, 20, 10, 20, 30}},
               {false, {"7", " 08", "+9"}, {2033, 6, 15, 7, 8, 9}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date ? "date" : "time");
    OsDateTime board;
    board.year = 2033, board.month = 6, board.day = 15, board.hour = 10, board.minute = 20, board.second = 30;
    Board().SetClock(board);
    Board().ClearTraffic();
    Commands().Clear();
    std::unique_ptr<KMDialogClockFields> dialog = MakeDialog(c.date, Frame());
    dialog->firstField->ChangeValue(c.fields[0]);
    dialog->secondField->ChangeValue(c.fields[1]);
    dialog->thirdField->ChangeValue(c.fields[2]);
    Press(*dialog->okButton);
    EXPECT_EQ(BoardClockFields(Board()), c.expected);
    EXPECT_EQ(BoardCommandCount(IOCMD_SET_RTC), 1u);
    char date[64];
    snprintf(date, sizeof date, "date -s '%04d-%02d-%02d %02d:%02d:%02d'", c.expected[0], c.expected[1],
             c.expected[2], c.expected[3], c.expected[4], c.expected[5]);
    EXPECT_EQ(Commands().Commands(), std::vector<std::string>{date});
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
  }
}

// What is no date and time from 2017 to 2099 writes nothing: the dialog
// stays with the texts as typed, and the log says why.
TEST_F(ClockDialogTest, ValuesThatAreNoDateAndTimeWriteNothing) {
  const struct {
    bool date;
    const char* fields[3];
  } cases[] = {{true, {"", "06", "15"}},      {true, {"2033", "13", "01"}}, {true, {"2033", "02", "29"}},
               {true, {"2100", "01", "01"}},  {true, {"2016", "12", "31"}}, {false, {"24", "00", "00"}},
               {false, {"12", "60", "00"}},   {false, {"-1", "10", "10"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fields[0]) + "," + c.fields[1] + "," + c.fields[2]);
    Board().ClearTraffic();
    Log().Clear();
    std::unique_ptr<KMDialogClockFields> dialog = MakeDialog(c.date, Frame());
    dialog->Show();
    dialog->firstField->ChangeValue(c.fields[0]);
    dialog->secondField->ChangeValue(c.fields[1]);
    dialog->thirdField->ChangeValue(c.fields[2]);
    Press(*dialog->okButton);
    EXPECT_EQ(BoardClockFields(Board()), (std::vector<int>{2033, 6, 15, 10, 20, 30}));
    EXPECT_EQ(BoardCommandCount(IOCMD_SET_RTC), 0u);
    EXPECT_TRUE(Commands().Commands().empty());
    EXPECT_TRUE(dialog->IsShown()) << "the dialog stays for a correction";
    EXPECT_EQ(dialog->firstField->GetValue(), c.fields[0]);
    EXPECT_TRUE(Log().Contains("clock not set"));
  }
}

// Cancel ends the modal run with wxID_OK as well and writes nothing.
TEST_F(ClockDialogTest, CancelEndsWithOkAndWritesNothing) {
  for (bool date : {true, false}) {
    SCOPED_TRACE(date ? "date" : "time");
    std::unique_ptr<KMDialogClockFields> dialog = MakeDialog(date, Frame());
    dialog->firstField->ChangeValue(date ? "2030" : "03");
    const int result = RunForReal(*dialog, [&] { Press(*dialog->cancelButton); });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(BoardCommandCount(IOCMD_SET_RTC), 0u);
    EXPECT_TRUE(Commands().Commands().empty());
    EXPECT_EQ(BoardClockFields(Board()), (std::vector<int>{2033, 6, 15, 10, 20, 30}));
  }
}

}  // namespace
}  // namespace test
}  // namespace km
