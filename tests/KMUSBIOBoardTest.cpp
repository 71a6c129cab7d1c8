// The IO-board interface against the simulated board on virtual time:
// lights, filter, lens, plate and power button, clock, serial number, the
// start-up, the behaviour without a board, and the injected faults.
#include "KMUSBIOBoard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KMUSBIOBoardSDK.h"
#include "sim/SimulatedIOBoardFixture.h"

namespace km {
namespace {

using test::IOBoardTest;

// Starts from a board that the interface has already initialised.
// EmulationHooksSetWhatTheBoardWouldReport relies on the write counter being zero at this point,
// and several tests rely on an empty log.
class IOBoardInterfaceTest : public IOBoardTest {
 protected:
  void SetUp() override {
    IOBoardTest::SetUp();
    InitBoard();
  }
};

// Light code -> mask the board must show, written out independently of the
// code's own table.
struct LightCase {
  int32_t code;
  uint32_t mask;
};
// A mask of 0 stands for a code without a board light; such a code is still remembered as the
// current one. Each non-zero mask occurs once, which InitMapsEveryLitLightBackToItsCode needs to
// get from a mask back to a single code. The codes -1 and 100 lie outside the range and must
// behave like one without a light.
const LightCase LightCases[] = {
    {0, 1u << 17}, {1, 0},       {2, 0},  {3, 0},        {4, 1u << 18}, {5, 1u << 0}, {6, 1u << 21},
    {7, 0},        {8, 1u << 1}, {9, 1u << 4}, {10, 1u << 3}, {11, 1u << 2}, {12, 0},     {13, 0},
    {15, 0},       {-1, 0},      {100, 0},
};

TEST_F(IOBoardInterfaceTest, EveryLightCodeDrivesItsBoardLight) {
  for (const LightCase& c : LightCases) {
    board.SetLightMask(0xFFFFFFFF);
    KMUSBIOBoard::SetLight(LIGHT_OFF);  // leave the code before each case
    // The mask is filled again after switching off. A result of 0 can then come from the tested
    // call alone, and a call that sends nothing would leave all 32 bits set.
    board.SetLightMask(0xFFFFFFFF);
    KMUSBIOBoard::SetLight(c.code);
    EXPECT_EQ(board.LightMask(), c.mask) << "code " << c.code;
    EXPECT_EQ(KMUSBIOBoard::GetLight(), c.code);
  }
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(IOBoardInterfaceTest, RepeatedLightCostsNothingAndAFailedOneIsRetried) {
  KMUSBIOBoard::SetLight(LIGHT_TRANS_WHITE);
  // The current code is remembered, and asking for it again sends nothing. The write counter shows
  // this, since the mask would look the same either way.
  const size_t writes = board.WriteCount();
  KMUSBIOBoard::SetLight(LIGHT_TRANS_WHITE);
  EXPECT_EQ(board.WriteCount(), writes);

  board.DropWrite();
  KMUSBIOBoard::SetLight(LIGHT_EPI_RED);
  // The code is taken over after a successful send. If the lost request were remembered, the retry
  // below would count as a repeat and the red light would stay off.
  EXPECT_EQ(KMUSBIOBoard::GetLight(), LIGHT_TRANS_WHITE);
  EXPECT_EQ(board.LightMask(), 1u << 1);
  EXPECT_TRUE(log.Contains("KMUSBIOBoard(") && log.Contains(": error :KMUSBIOBoardSDK::SetLight-IL_EPI_R"));

  KMUSBIOBoard::SetLight(LIGHT_EPI_RED);
  EXPECT_EQ(KMUSBIOBoard::GetLight(), LIGHT_EPI_RED);
  EXPECT_EQ(board.LightMask(), 1u << 18);
  // The lost write closed the channel, and the retry opened it again by itself, without a
  // reconnect call from the test.
  EXPECT_EQ(log.Count("IOBoard Reconnect Success"), 1u);

  board.DropWrite();
  KMUSBIOBoard::SetLight(LIGHT_TRANS_RGB);
  // The log names the board light that was requested, not the light code. RGB has no board light,
  // so a failed request for it appears as IL_NONE.
  EXPECT_TRUE(log.Contains("KMUSBIOBoardSDK::SetLight-IL_NONE"));
}

TEST_F(IOBoardInterfaceTest, FilterIsSentOnceAndKeptOnFailure) {
  KMUSBIOBoard::SetFilter(3);
  EXPECT_EQ(board.FilterSlot(), 3);
  EXPECT_EQ(g_iCurFilter.load(), 3);
  const size_t writes = board.WriteCount();
  KMUSBIOBoard::SetFilter(3);
  EXPECT_EQ(board.WriteCount(), writes);

  board.DropWrite();
  KMUSBIOBoard::SetFilter(4);
  // As with the lights, the remembered slot stays at 3 after the failure. Asking for 4 again is
  // therefore a change and is sent.
  EXPECT_EQ(g_iCurFilter.load(), 3);
  EXPECT_TRUE(log.Contains("KMUSBIOBoardSDK::SetFilter-4"));
  KMUSBIOBoard::SetFilter(4);
  EXPECT_EQ(g_iCurFilter.load(), 4);
}

// The wheel reports turning in bit 0 of byte 9 of the status record, where
// the iris calibration waits for it, and in no other byte.
TEST_F(IOBoardInterfaceTest, FilterWheelReportsTurningInBit0OfByte9) {
  // Two status queries report turning and the third reports rest, which gives the expected
  // sequence 1, 1, 0.
  board.SetFilterTurnPolls(2);
  // Plate type 0 keeps the plate byte of the status record at zero, so all bytes except byte 9 can
  // be required to be zero.
  board.SetPlateType(0);
  KMUSBIOBoard::SetFilter(5);
  IOBoardStatus status;
  std::vector<int> byte9;
  std::vector<bool> turning;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(KMUSBIOBoardSDK::GetSystemStatus(status), KMUSBIOBoardSDK::IO_OK);
    byte9.push_back(status.bytes[9]);
    turning.push_back(status.FilterTurning());
    for (size_t k = 0; k < IOBoardStatus::Size; ++k) {
      if (k != 9) {
        EXPECT_EQ(status.bytes[k], 0) << "byte " << k;
      }
    }
  }
  EXPECT_EQ(byte9, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(turning, (std::vector<bool>{true, true, false}));
  // Setting the slot it stands on turns nothing.
  KMUSBIOBoardSDK::SetFilter(5);
  ASSERT_EQ(KMUSBIOBoardSDK::GetSystemStatus(status), KMUSBIOBoardSDK::IO_OK);
  EXPECT_FALSE(status.FilterTurning());
}

TEST_F(IOBoardInterfaceTest, InitMapsEveryLitLightBackToItsCode) {
  for (const LightCase& c : LightCases) {
    if (c.mask == 0) continue;
    // Init is to be tried with a new mask each time, so the state left by the previous start is
    // removed first.
    test::ResetIOBoardLayers();
    board.SetLightMask(c.mask | (1u << 30));  // the lowest lit bit counts
    ASSERT_TRUE(KMUSBIOBoard::Init());
    EXPECT_EQ(g_iCurLight.load(), c.code) << "mask " << c.mask;
  }
  // An empty mask and two bits that belong to no light code. Each of them must give LIGHT_OFF.
  const uint32_t others[] = {0, 1u << 7, 1u << 31};
  for (uint32_t mask : others) {
    test::ResetIOBoardLayers();
    // A different code is stored after the reset, so LIGHT_OFF can come from Init alone and not
    // from a value that the reset left behind.
    g_iCurLight.store(LIGHT_EPI_RED);
    board.SetLightMask(mask);
    ASSERT_TRUE(KMUSBIOBoard::Init());
    EXPECT_EQ(g_iCurLight.load(), LIGHT_OFF) << "mask " << mask;
  }
}

TEST_F(IOBoardInterfaceTest, InitStoresTheBoardsInformation) {
  // The fixture has already run Init with the board's default data. Without the reset the checks
  // below could meet values from that first start.
  test::ResetIOBoardLayers();
  board.SetSystemInfo(0x01020304, 5, 6, "2.0.1");
  board.SetFilterSlot(2);
  ASSERT_TRUE(KMUSBIOBoard::Init());
  EXPECT_EQ(g_strBoardSDKVersion, "1.0.0.1");
  EXPECT_EQ(g_strBoardFWVersion, "2.0.1");
  EXPECT_EQ(g_iBoardDeviceID.load(), 0x01020304u);
  EXPECT_EQ(g_ucBoardHardwareID.load(), 5);
  EXPECT_EQ(g_ucBoardModelID.load(), 6);
  EXPECT_EQ(g_iCurFilter.load(), 2);
}

TEST_F(IOBoardInterfaceTest, InitGivesUpOnABoardThatNeverAnswers) {
  test::ResetIOBoardLayers();
  board.SetAnswersSystemInfo(false);
  board.ClearTraffic();
  // A board that is present but does not tell its system information does not make Init fail.
  // Version text and device id stay empty and zero, so callers cannot take a true result as proof
  // that they are filled.
  EXPECT_TRUE(KMUSBIOBoard::Init());
  EXPECT_TRUE(g_strBoardFWVersion.empty());
  EXPECT_EQ(g_iBoardDeviceID.load(), 0u);
  size_t queries = 0;
  // The comparison adds 1 for each system-information query and 0 for other commands. The total
  // must equal the attempt limit, which shows that the retries are bounded.
  for (uint8_t command : board.Commands()) queries += command == IOCMD_GET_SYSTEM_INFO;
  EXPECT_EQ(queries, static_cast<size_t>(KMUSBIOBoard::SystemInfoAttempts));
  EXPECT_TRUE(log.Contains(": error :KMUSBIOBoardSDK::GetSystemInfo"));

  // One whose first reply is lost is read on the next try.
  test::ResetIOBoardLayers();
  board.SetAnswersSystemInfo(true);
  // Just the next read is lost. The second attempt gets through and finds the version text that
  // the simulated board reports by default.
  board.TimeOutRead(0);
  EXPECT_TRUE(KMUSBIOBoard::Init());
  EXPECT_EQ(g_strBoardFWVersion, "SIM-1.0.0");
}

TEST_F(IOBoardInterfaceTest, PlateChangeCountsOnceConfirmedHalfASecondLater) {
  // 3 -> 1, read 1 again 500 ms later: the white plate.
  board.SetPlateType(1);
  // The waiting time on the virtual clock is measured as a difference, because the start-up may
  // already have slept.
  const uint64_t slept = clock.SleptMs();
  KMUSBIOBoard::PollStatus();
  EXPECT_EQ(clock.SleptMs() - slept, 500u);
  EXPECT_EQ(KMUSBIOBoard::GetPlateLight(), LIGHT_TRANS_WHITE);
  EXPECT_EQ(g_ucPlateType.load(), 1);

  // An unchanged plate costs one query and no wait.
  board.ClearTraffic();
  KMUSBIOBoard::PollStatus();
  EXPECT_EQ(board.Commands(), std::vector<uint8_t>{IOCMD_GET_SYSTEM_STATUS});
  EXPECT_EQ(clock.SleptMs() - slept, 500u);

  // 1 -> 0, then 2 half a second later: nothing yet; the next poll reads 2
  // and confirms it.
  board.SetPlateSequence({0, 2});
  // The first reading is 0, unlike the stored 1, so the poll waits and reads again. The 2 it gets
  // then does not confirm the 0: the light stays white while the stored type becomes 0. The next
  // poll sees 2 against that 0, waits, reads 2 again and switches to RGB.
  KMUSBIOBoard::PollStatus();
  EXPECT_EQ(KMUSBIOBoard::GetPlateLight(), LIGHT_TRANS_WHITE);
  EXPECT_EQ(g_ucPlateType.load(), 0);
  KMUSBIOBoard::PollStatus();
  EXPECT_EQ(KMUSBIOBoard::GetPlateLight(), LIGHT_TRANS_RGB);

  // A failed second reading leaves the first one in place.
  board.SetPlateType(0);
  // Index 1 lets the first reading through and loses the one after the wait. The poll then settles
  // on the type it read first, 0, which selects cyan and red.
  board.TimeOutRead(1);
  KMUSBIOBoard::PollStatus();
  EXPECT_EQ(KMUSBIOBoard::GetPlateLight(), LIGHT_EPI_CYAN_RED);

  // Any other plate type is the UV plate.
  board.SetPlateType(9);
  KMUSBIOBoard::PollStatus();
  EXPECT_EQ(KMUSBIOBoard::GetPlateLight(), LIGHT_TRANS_UV);
}

TEST_F(IOBoardInterfaceTest, StatusFlagFollowsAndShutdownRequestIsTakenOnce) {
  board.SetStatusFlag(true);
  KMUSBIOBoard::PollStatus();
  EXPECT_TRUE(KMUSBIOBoard::GetStatusFlag());
  // The status flag and the power button are separate parts of the status; setting the flag alone
  // must not request a shutdown.
  EXPECT_FALSE(KMUSBIOBoard::TakeShutdownRequest());

  board.SetPowerButton(true);
  board.SetStatusFlag(false);
  KMUSBIOBoard::PollStatus();
  EXPECT_FALSE(KMUSBIOBoard::GetStatusFlag());
  // Taking the request also clears it, so one press leads to one shutdown. The second call has to
  // come before another poll, because the button is still held and a poll could raise the request
  // again.
  EXPECT_TRUE(KMUSBIOBoard::TakeShutdownRequest());
  EXPECT_FALSE(KMUSBIOBoard::TakeShutdownRequest());

  // Released: nothing raises it again.
  board.SetPowerButton(false);
  KMUSBIOBoard::PollStatus();
  EXPECT_FALSE(KMUSBIOBoard::TakeShutdownRequest());
}

TEST_F(IOBoardInterfaceTest, EmulationHooksSetWhatTheBoardWouldReport) {
  KMUSBIOBoard::SetPlateLight(LIGHT_TRANS_RGB);
  KMUSBIOBoard::SetStatusFlag(true);
  KMUSBIOBoard::RaiseShutdownRequest();
  EXPECT_EQ(KMUSBIOBoard::GetPlateLight(), LIGHT_TRANS_RGB);
  EXPECT_TRUE(KMUSBIOBoard::GetStatusFlag());
  EXPECT_TRUE(KMUSBIOBoard::TakeShutdownRequest());
  EXPECT_FALSE(KMUSBIOBoard::TakeShutdownRequest());
  // The hooks change the stored state alone. Nothing is sent, so they work in the same way with
  // and without a board.
  EXPECT_EQ(board.WriteCount(), 0u);
}

TEST_F(IOBoardInterfaceTest, LensMovesReportBusyUntilTheMotorsStop) {
  // Motors report movement for two status polls. With two motors started together the state is
  // still the single value 2, and it falls to 0 when both stand still.
  board.SetMotorMovePolls(2);
  KMUSBIOBoard::SetLens(LENS_ZOOM, 0, 40);
  KMUSBIOBoard::SetLens(LENS_FOCUS, 0, 100);
  std::vector<int> states;
  uint8_t state = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(KMUSBIOBoard::GetLensStatus(state));
    states.push_back(state);
  }
  EXPECT_EQ(states, (std::vector<int>{2, 2, 0}));
  int32_t position = 0;
  ASSERT_TRUE(KMUSBIOBoard::GetLens(LENS_ZOOM, position));
  EXPECT_EQ(position, 40);
  // Moves are limited to the motor's maximum in the device record.
  KMUSBIOBoard::SetLens(LENS_IRIS, 0, 1000);
  // Three polls let the iris finish its move before its position is read, as the movement lasts
  // for two of them.
  for (int i = 0; i < 3; ++i) KMUSBIOBoard::GetLensStatus(state);
  ASSERT_TRUE(KMUSBIOBoard::GetLens(LENS_IRIS, position));
  EXPECT_EQ(position, board.MotorMaximum(LENS_IRIS));

  board.DropWrite();
  KMUSBIOBoard::SetLens(LENS_FOCUS, 0, 5);
  // The number at the end of the lens messages is the motor: 0 for focus, 1 for iris, 2 for zoom.
  EXPECT_TRUE(log.Contains("KMUSBIOBoardSDK::SetLens-0"));
  board.TimeOutRead();
  // A value that no move above has set. It must survive the failed read, so callers can keep their
  // last known position.
  position = -7;
  EXPECT_FALSE(KMUSBIOBoard::GetLens(LENS_ZOOM, position));
  EXPECT_EQ(position, -7);
  EXPECT_TRUE(log.Contains("KMUSBIOBoardSDK::GetLens-2"));
  board.TimeOutRead();
  EXPECT_FALSE(KMUSBIOBoard::GetLensStatus(state));
  EXPECT_TRUE(log.Contains("KMUSBIOBoardSDK::GetLens Status"));
}

TEST_F(IOBoardInterfaceTest, CalibrationPollsUntilTheBoardIsDone) {
  // Four polls answer that calibration is running, then the result is 0, which means success and
  // leaves the motor at position 0.
  board.SetCalibration(4, 0);
  EXPECT_TRUE(KMUSBIOBoard::CalibrateLens(LENS_IRIS, 1));
  EXPECT_EQ(board.MotorPosition(LENS_IRIS), 0);

  // The result is 2 after two polls. That counts as a failed calibration but not as a
  // communication error, so the call returns false and logs nothing.
  board.SetCalibration(2, 2);
  EXPECT_FALSE(KMUSBIOBoard::CalibrateLens(LENS_IRIS, 1));
  EXPECT_TRUE(log.Lines().empty());

  // A board that reports "running" for ever: the poll is bounded.
  board.SetCalibration(0xFFFFFFFFu, 0);
  // Here the limit on the number of polls ends the call. Unlike a bad result, this is logged, with
  // the motor number.
  EXPECT_FALSE(KMUSBIOBoard::CalibrateLens(LENS_ZOOM, 1));
  EXPECT_TRUE(log.Contains("KMUSBIOBoardSDK::GetLensCalibrate-2"));

  board.DropWrite();
  EXPECT_FALSE(KMUSBIOBoard::CalibrateLens(LENS_FOCUS, 1));
  EXPECT_TRUE(log.Contains("KMUSBIOBoardSDK::SetLensCalibrate-0"));
}

TEST_F(IOBoardInterfaceTest, LensStepEntriesRoundTrip) {
  using Setter = void (*)(int, uint16_t, int);
  using Getter = bool (*)(int, uint32_t&, int);
  // Pairs each setter with its getter in the order of the board's step tables, so the row index t
  // is also the table number passed to board.LensSteps.
  const struct {
    Setter set;
    Getter get;
    const char* text;
  } tables[] = {
      {KMUSBIOBoard::SetLensLimitPrevStep, KMUSBIOBoard::GetLensLimitPrevStep, "GetLensLimitPrevStep-1"},
      {KMUSBIOBoard::SetLensHomeNextStep, KMUSBIOBoard::GetLensHomeNextStep, "GetLensHomeNextStep-1"},
      {KMUSBIOBoard::SetLensLimitReverseStep, KMUSBIOBoard::GetLensLimitReverseStep, "GetLensLimitReverseStep-1"},
      {KMUSBIOBoard::SetLensHomeReverseStep, KMUSBIOBoard::GetLensHomeReverseStep, "GetLensHomeReverseStep-1"},
  };
  for (int t = 0; t < 4; ++t) {
    // Steps and entry both depend on t: row 0 writes 100 to entry 2, row 3 writes 103 to entry 5.
    // A setter or getter connected to another table would find a different value.
    tables[t].set(LENS_IRIS, static_cast<uint16_t>(100 + t), t + 2);
    uint32_t steps = 0;
    ASSERT_TRUE(tables[t].get(LENS_IRIS, steps, t + 2));
    EXPECT_EQ(steps, 100u + t);
    EXPECT_EQ(board.LensSteps(t, LENS_IRIS, t + 2), 100 + t);
    board.TimeOutRead();
    // 9 differs from all stored values. It has to remain after the lost reply, which shows that
    // the output is written on success alone.
    steps = 9;
    EXPECT_FALSE(tables[t].get(LENS_IRIS, steps, t + 2));
    EXPECT_EQ(steps, 9u);
    EXPECT_TRUE(log.Contains(tables[t].text));
  }
}

TEST_F(IOBoardInterfaceTest, ClockIsWrittenCheckedAndRead) {
  KMUSBIOBoard::SetRTC(2025, 12, 31, 23, 59, 30);
  // The success message goes through the same log form as failures, so it too is preceded by the
  // word error. A search of the log for that word also finds successful clock writes.
  EXPECT_TRUE(log.Contains(": error :KMUSBIOBoardSDK::SetRTC Success"));
  int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  ASSERT_TRUE(KMUSBIOBoard::GetRTC(y, mo, d, h, mi, s));
  EXPECT_EQ(std::vector<int32_t>({y, mo, d, h, mi, s}), std::vector<int32_t>({2025, 12, 31, 23, 59, 30}));
  // 23:59:30 plus 45 seconds is 00:00:15 on the next day, which carries through day, month and
  // year in one step.
  clock.Advance(45000);
  ASSERT_TRUE(KMUSBIOBoard::GetRTC(y, mo, d, h, mi, s));
  EXPECT_EQ(std::vector<int32_t>({y, mo, d, h, mi, s}), std::vector<int32_t>({2026, 1, 1, 0, 0, 15}));

  board.SetClockWritable(false);
  KMUSBIOBoard::SetRTC(2020, 1, 1, 8, 30, 0);
  EXPECT_TRUE(log.Contains(": error :KMUSBIOBoardSDK::SetRTC Fail"));

  // A failed read says so and still gives a usable local time.
  board.TimeOutRead();
  // The -1 values make sure that the year and month checked below were filled in by the failed
  // call.
  y = mo = -1;
  EXPECT_FALSE(KMUSBIOBoard::GetRTC(y, mo, d, h, mi, s));
  EXPECT_GE(y, 2024);
  EXPECT_GE(mo, 1);
  EXPECT_LE(mo, 12);
  EXPECT_TRUE(log.Contains(": error :KMUSBIOBoardSDK::GetRTC"));
}

TEST_F(IOBoardInterfaceTest, SerialNumberIsItsSixteenByteField) {
  wxString serial;
  ASSERT_TRUE(KMUSBIOBoard::GetSerialNo(serial));
  EXPECT_EQ(serial, "SIM0001");

  // A field without its zero byte ends at the field, not at the record.
  uint8_t identity[IOBoardIdentity::Size];
  // All 101 bytes of the record are A, so there is no zero byte anywhere. Reading up to a
  // terminator would run through the rest of the record; the result must be the 16 characters of
  // the field.
  memset(identity, 'A', sizeof identity);
  board.SetIdentityBytes(identity, sizeof identity);
  ASSERT_TRUE(KMUSBIOBoard::GetSerialNo(serial));
  EXPECT_EQ(serial, wxString(16, 'A'));

  // The serial number is one field of a larger record that is written as a whole. It has to be
  // read, changed and sent back, and the copy taken here shows that the other bytes come through
  // unchanged.
  const std::vector<uint8_t> before = board.IdentityRecord();
  ASSERT_TRUE(KMUSBIOBoard::SetSerialNo("ABCDEFGHIJKLMNOPQRST"));
  const std::vector<uint8_t> after = board.IdentityRecord();
  // The 20 letters are cut to 16, A to P. The field is then full and has no closing zero, which
  // the reading side must cope with.
  EXPECT_EQ(board.Serial(), "ABCDEFGHIJKLMNOP");
  ASSERT_EQ(after.size(), IOBoardIdentity::Size);
  for (size_t i = 0; i < IOBoardIdentity::Size; ++i) {
    if (i >= IOBoardIdentity::SerialOffset && i < IOBoardIdentity::SerialOffset + 16) continue;
    ASSERT_EQ(after[i], before[i]) << "byte " << i;
  }
  ASSERT_TRUE(KMUSBIOBoard::SetSerialNo("B7"));
  // The field still held 16 letters. A zero after the two new characters keeps the old C and those
  // behind it from being read as part of the number.
  EXPECT_EQ(board.IdentityRecord()[IOBoardIdentity::SerialOffset + 2], 0);
  ASSERT_TRUE(KMUSBIOBoard::GetSerialNo(serial));
  EXPECT_EQ(serial, "B7");

  board.TimeOutRead();
  EXPECT_FALSE(KMUSBIOBoard::GetSerialNo(serial));
  // The failed read leaves the caller's text as it was.
  EXPECT_EQ(serial, "B7");
  board.DropWrite(1);  // the identity read goes through, its write does not
  EXPECT_FALSE(KMUSBIOBoard::SetSerialNo("C8"));
  EXPECT_TRUE(log.Contains(": error :KMUSBIOBoardSDK::SetIdentity"));
}

// Serial numbers and firmware texts are UTF-8 where their bytes form it;
// any other byte is one character of its own value, never an empty text.
TEST_F(IOBoardInterfaceTest, BoardTextsKeepBytesThatAreNotUtf8) {
  // Each row gives the raw bytes and the expected text. A valid sequence becomes one character: C3
  // A9 is U+00E9. Bytes that form none are taken singly: in the cut sequence E2 82 gives U+00E2
  // and U+0082. An overlong form such as C0 AF and an encoded surrogate such as ED A0 80 also
  // count as invalid, although their bit patterns look well formed.
  const struct {
    const char* what;
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"plain", "KM820-0042", L"KM820-0042"},
      {"UTF-8", "Caf\xC3\xA9", L"Caf\u00E9"},
      {"Latin-1", "\xC9T\xC9-7", L"\u00C9T\u00C9-7"},
      {"UTF-8 then a stray byte", "\xC3\xA9\xFF", L"\u00E9\u00FF"},
      {"cut sequence", "A\xE2\x82", L"A\u00E2\u0082"},
      {"overlong slash", "\xC0\xAF", L"\u00C0\u00AF"},
      {"surrogate", "\xED\xA0\x80", L"\u00ED\u00A0\u0080"},
      {"four bytes", "\xF0\x9F\x94\xAC", L"\U0001F52C"},
  };
  for (const auto& c : cases) {
    board.SetSerial(c.bytes);
    wxString serial;
    ASSERT_TRUE(KMUSBIOBoard::GetSerialNo(serial)) << c.what;
    EXPECT_EQ(serial, wxString(c.text)) << c.what;

    // The same bytes are then used as the firmware text. That text is read during Init, so a new
    // start is needed to bring it in, while the serial number is read on request.
    test::ResetIOBoardLayers();
    board.SetSystemInfo(1, 2, 3, c.bytes);
    ASSERT_TRUE(KMUSBIOBoard::Init()) << c.what;
    EXPECT_EQ(g_strBoardFWVersion, wxString(c.text)) << c.what;
  }
}

TEST_F(IOBoardInterfaceTest, IndicatorPowerAndAuxFlag) {
  KMUSBIOBoard::SetIndicator(true);
  // On and off are both expressed as times: steady light is 1 on and 0 off, darkness is 0 on and 1
  // off.
  EXPECT_EQ(board.Indicator().onTime, 1u);
  EXPECT_EQ(board.Indicator().offTime, 0u);
  KMUSBIOBoard::SetIndicator(false);
  EXPECT_EQ(board.Indicator().onTime, 0u);
  EXPECT_EQ(board.Indicator().offTime, 1u);

  KMUSBIOBoard::PowerOff();
  // Switching off is the power command with value 2.
  EXPECT_EQ(board.PowerCommand(), 2u);
  board.DropWrite();
  KMUSBIOBoard::PowerOff();
  EXPECT_TRUE(log.Contains(": error :KMUSBIOBoardSDK::SetPower"));

  KMUSBIOBoard::SetAuxFlag(7);
  EXPECT_EQ(g_ucBoardAuxFlag.load(), 7);
}

TEST_F(IOBoardInterfaceTest, FirmwareUpdateThroughTheInterface) {
  ASSERT_TRUE(test::WriteFile("ioboard.bin", std::string(300, '\x42')));
  EXPECT_TRUE(KMUSBIOBoard::UpdateFW("ioboard.bin"));
  // 300 bytes need six image packets, 48 in the first and 252 in five more. Comparing the whole
  // image covers the joins between them.
  EXPECT_EQ(board.ProgrammedImage(), std::vector<uint8_t>(300, 0x42));
  EXPECT_FALSE(KMUSBIOBoard::UpdateFW("missing.bin"));
  EXPECT_TRUE(log.Contains(": error :KMUSBIOBoardSDK::UpdateFW"));
  // The update with the missing file ends before the board is told to restart, so the application
  // programmed just before is still running.
  EXPECT_TRUE(board.RunningApplication());
}

TEST_F(IOBoardInterfaceTest, OutageAndReconnectAreLoggedOnceEach) {
  board.Unplug();
  for (int i = 0; i < 4; ++i) KMUSBIOBoard::PollStatus();
  EXPECT_EQ(log.Count("IOBoard Reconnect Fail"), 1u);
  // The first poll finds the loss through its failed query. The later ones already stop at the
  // reconnect attempt, so the query error is not repeated.
  EXPECT_EQ(log.Count("Get System Status Fail"), 1u);
  // The light asked for meanwhile is kept as applied.
  KMUSBIOBoard::SetLight(LIGHT_TRANS_UV);
  EXPECT_EQ(KMUSBIOBoard::GetLight(), LIGHT_TRANS_UV);

  board.Replug();
  board.SetPlateType(2);
  for (int i = 0; i < 3; ++i) KMUSBIOBoard::PollStatus();
  // The first poll after the return reconnects, and the other two find an open channel. One line
  // per change of state keeps a long outage from filling the log.
  EXPECT_EQ(log.Count("IOBoard Reconnect Success"), 1u);
  EXPECT_EQ(log.Count("IOBoard Reconnect Fail"), 1u);
  EXPECT_EQ(KMUSBIOBoard::GetPlateLight(), LIGHT_TRANS_RGB);
}

TEST_F(IOBoardInterfaceTest, ServiceThreadAndCallersShareTheBoard) {
  std::atomic<bool> stop{false};
  std::atomic<int> polls{0};
  std::thread service([&] {
    while (!stop.load()) {
      KMUSBIOBoard::PollStatus();
      // The slot alternates between 1 and 2. Asking for the current slot again would send nothing,
      // and the two threads would not compete for the channel.
      KMUSBIOBoard::SetFilter(g_iCurFilter.load() == 1 ? 2 : 1);
      polls.fetch_add(1);
    }
  });
  // The loop goes on until both sides have done at least 200 rounds, so neither thread can finish
  // before the other has really run.
  for (int i = 0; i < 200 || polls.load() < 200; ++i) {
    KMUSBIOBoard::SetLight(i % 2 ? LIGHT_TRANS_WHITE : LIGHT_EPI_CYAN);
    uint8_t state = 0;
    // A query and its reply must not be mixed with the other thread's traffic; if they were, this
    // call could fail. EXPECT lets the test go on to the join: returning earlier would destroy a
    // running std::thread, which ends the program.
    EXPECT_TRUE(KMUSBIOBoard::GetLensStatus(state));
    if (i % 2) {
      // The service thread does not touch the lights, so the mask must still be the white one this
      // thread has just set.
      EXPECT_EQ(board.LightMask(), 1u << 1);
    }
  }
  stop.store(true);
  // The service thread uses variables on this stack and writes to the same log. It has to be
  // finished before the log is examined and the variables go out of scope.
  service.join();
  EXPECT_EQ(board.BadChecksums(), 0u);
  EXPECT_TRUE(log.Lines().empty());
}

// --- Without a board ------------------------------------------------------

TEST_F(IOBoardTest, WithoutABoardEveryOperationAnswersSensibly) {
  board.Unplug();
  EXPECT_FALSE(KMUSBIOBoard::Init());
  EXPECT_EQ(g_strBoardSDKVersion, "1.0.0.1");

  KMUSBIOBoard::SetLight(LIGHT_TRANS_WHITE);
  // Without a board the request counts as done and the code is kept, unlike a failed write, after
  // which the old code stays.
  EXPECT_EQ(KMUSBIOBoard::GetLight(), LIGHT_TRANS_WHITE);
  KMUSBIOBoard::SetFilter(3);
  EXPECT_EQ(g_iCurFilter.load(), 3);
  uint8_t state = 9;
  // Lens queries succeed without a board. The state is set to 0, so code waiting for the motors
  // does not wait for ever, while position and steps keep the values the caller put in.
  EXPECT_TRUE(KMUSBIOBoard::GetLensStatus(state));
  EXPECT_EQ(state, 0);
  int32_t position = 17;
  EXPECT_TRUE(KMUSBIOBoard::GetLens(LENS_FOCUS, position));
  EXPECT_EQ(position, 17);
  uint32_t steps = 5;
  EXPECT_TRUE(KMUSBIOBoard::GetLensHomeNextStep(LENS_IRIS, steps, 0));
  EXPECT_EQ(steps, 5u);
  // Calibration is the exception among the lens calls: without a board it reports failure.
  EXPECT_FALSE(KMUSBIOBoard::CalibrateLens(LENS_ZOOM, 1));

  int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  EXPECT_TRUE(KMUSBIOBoard::GetRTC(y, mo, d, h, mi, s));
  // The time comes from the computer's clock when there is no board, so the checks are limited to
  // plausible ranges.
  EXPECT_GE(y, 2024);
  EXPECT_GE(mo, 1);
  EXPECT_LE(mo, 12);
  EXPECT_GE(d, 1);
  EXPECT_LE(d, 31);

  wxString serial;
  EXPECT_TRUE(KMUSBIOBoard::GetSerialNo(serial));
  EXPECT_TRUE(serial.empty());
  EXPECT_TRUE(KMUSBIOBoard::SetSerialNo("X1"));

  KMUSBIOBoard::PowerOff();
  KMUSBIOBoard::SetLens(LENS_FOCUS, 0, 10);
  KMUSBIOBoard::SetLensLimitPrevStep(LENS_IRIS, 1, 0);
  KMUSBIOBoard::SetIndicator(true);
  KMUSBIOBoard::PollStatus();
  EXPECT_EQ(KMUSBIOBoard::GetPlateLight(), LIGHT_TRANS_UV);

  KMUSBIOBoard::SetRTC(2025, 1, 2, 3, 4, 5);
  // A clock write needs a real board and logs that the connection is missing. It must not claim
  // success the way the silent calls above do.
  EXPECT_TRUE(log.Contains(": error :KMUSBIOBoardSDK::IsConnect Fail!"));
  EXPECT_FALSE(log.Contains("SetRTC Success"));
  EXPECT_TRUE(log.Contains("[KMUSBIOBoardSDK::SetIndicator("));
  EXPECT_EQ(board.WriteCount(), 0u);
  EXPECT_TRUE(KMUSBIOBoard::Exit());

  // A board plugged in later is picked up by the next call; the light kept
  // meanwhile is not sent until another one is asked for.
  board.Replug();
  KMUSBIOBoard::SetLight(LIGHT_TRANS_WHITE);
  // White was already remembered during the outage, so this call counts as a repeat. It reconnects
  // but sends no light command, and the mask stays 0.
  EXPECT_EQ(board.LightMask(), 0u);
  KMUSBIOBoard::SetLight(LIGHT_EPI_WHITE);
  EXPECT_EQ(board.LightMask(), 1u << 17);
  EXPECT_EQ(log.Count("IOBoard Reconnect Success"), 1u);
}

TEST_F(IOBoardTest, BoardFoundInItsBootLoaderAtInitIsStarted) {
  // The board is switched to its boot loader before the first Init. Init has to start the
  // application before it can ask for the system information.
  board.StartInLoader();
  board.SetSystemInfo(7, 1, 2, "3.1");
  ASSERT_TRUE(KMUSBIOBoard::Init());
  const auto loader = board.LoaderPackets();
  ASSERT_EQ(loader.size(), 1u);
  EXPECT_EQ(GetLE32(loader[0].data()), 0xABu);
  EXPECT_TRUE(board.RunningApplication());
  const auto app = board.ApplicationPackets();
  ASSERT_FALSE(app.empty());
  // The first application command is the information query. The version read below therefore comes
  // from the application that was just started.
  EXPECT_EQ(app[0][0], IOCMD_GET_SYSTEM_INFO);
  EXPECT_EQ(g_strBoardFWVersion, "3.1");
}

// Every injected fault ends in its code (or the interface's answer) without
// a hang; the next call works again.
TEST_F(IOBoardTest, EachInjectedFaultEndsWithItsCode) {
  ASSERT_TRUE(KMUSBIOBoard::Init());
  struct Case {
    const char* name;
    std::function<void()> arm;
    std::function<int()> call;
    int code;
  };
  namespace SDK = KMUSBIOBoardSDK;
  IOBoardStatus status;
  IOBoardDevice device;
  // The order matters: the unplugged, still unplugged and replugged rows build on each other's
  // state. A lost write gives IO_WRITE_FAIL for a command but IO_READ_FAIL for a query, and a
  // wrong first packet number is no failure at all.
  const std::vector<Case> cases = {
      {"dropped write", [&] { board.DropWrite(); }, [] { return SDK::SetLight(0); }, SDK::IO_WRITE_FAIL},
      {"dropped query", [&] { board.DropWrite(); }, [&] { return SDK::GetSystemStatus(status); }, SDK::IO_READ_FAIL},
      {"read time-out", [&] { board.TimeOutRead(); }, [&] { return SDK::GetSystemStatus(status); }, SDK::IO_READ_FAIL},
      {"first packet not 1", [&] { board.CorruptNextReply(SimulatedIOBoard::ReplyFault::FirstPacketNotOne); },
       [&] { return SDK::GetDevice(device); }, SDK::IO_DONE},
      {"length over 52", [&] { board.CorruptNextReply(SimulatedIOBoard::ReplyFault::LengthOver52); },
       [&] { return SDK::GetDevice(device); }, SDK::IO_READ_FAIL},
      {"total over 4096", [&] { board.CorruptNextReply(SimulatedIOBoard::ReplyFault::TotalOver4096); },
       [&] { return SDK::GetSystemStatus(status); }, SDK::IO_READ_FAIL},
      {"short report", [&] { board.CorruptNextReply(SimulatedIOBoard::ReplyFault::ShortReport); },
       [&] { return SDK::GetSystemStatus(status); }, SDK::IO_READ_FAIL},
      {"unplugged", [&] { board.Unplug(); }, [] { return SDK::SetFilter(1); }, SDK::IO_WRITE_FAIL},
      {"still unplugged", [] {}, [] { return SDK::IsConnect(); }, SDK::IO_NOT_EXIST},
      {"replugged", [&] { board.Replug(); }, [] { return SDK::IsConnect(); }, SDK::IO_OK},
      {"silent system information", [&] { board.SetAnswersSystemInfo(false); },
       [] {
         IOBoardSystemInfo info;
         return SDK::GetSystemInfo(info);
       },
       SDK::IO_READ_FAIL},
  };
  for (const Case& c : cases) {
    // Reopens the channel that the previous row closed. The result is ignored because the board is
    // meant to be absent in some rows. It comes before arming, so the armed event meets the tested
    // call.
    KMUSBIOBoardSDK::IsConnect();
    c.arm();
    EXPECT_EQ(c.call(), c.code) << c.name;
  }
  // The last row left the board silent on system information. With that undone, one reconnect must
  // be enough to bring back normal service.
  board.SetAnswersSystemInfo(true);
  KMUSBIOBoardSDK::IsConnect();
  EXPECT_EQ(KMUSBIOBoardSDK::GetSystemStatus(status), KMUSBIOBoardSDK::IO_OK);
}

}  // namespace
}  // namespace km
