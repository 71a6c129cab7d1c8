// The IO board's command protocol against the simulated board on virtual
// time: packet bytes, every command's payload, reply assembly and its
// checks, the reconnect logic, and the firmware update through the boot
// loader.
#include "KMUSBIOBoardSDK.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "sim/SimulatedIOBoardFixture.h"

namespace km {
namespace {

using test::Hex;
using test::ReplyPacket;
namespace SDK = KMUSBIOBoardSDK;

// Tests built on this fixture begin with an initialised SDK, an open channel and empty traffic and
// log records. Expected packet, read and open counts therefore start at zero in the test body.
// ASSERT_EQ on Init keeps a failed start from running the body against a closed channel.
class IOBoardSDKTest : public test::IOBoardTest {
 protected:
  void SetUp() override {
    IOBoardTest::SetUp();
    ASSERT_EQ(SDK::Init(), SDK::IO_OK);
    // Clearing comes after Init, because whatever the start-up does on the channel or writes to
    // the log would otherwise be added to the exact counts that the tests compare.
    board.ClearTraffic();
    log.Clear();
  }
  // Data bytes of the last command the board received (reassembled from
  // its packets).
  std::vector<uint8_t> LastCommandData() const {
    const auto packets = board.ApplicationPackets();
    std::vector<uint8_t> data;
    size_t first = packets.size();
    while (first > 0 && GetLE16(packets[first - 1].data() + 2) != 1) --first;
    if (first == 0) return data;
    for (size_t i = first - 1; i < packets.size(); ++i) {
      data.insert(data.end(), packets[i].begin() + 8, packets[i].begin() + 8 + packets[i][1]);
    }
    return data;
  }
};

// --- Packet bytes --------------------------------------------------------

TEST_F(IOBoardSDKTest, SinglePacketCommandHasTheGoldenBytes) {
  ASSERT_EQ(SDK::SetFilter(2), SDK::IO_OK);
  const auto packets = board.ApplicationPackets();
  ASSERT_EQ(packets.size(), 1u);
  // A packet is 64 bytes: 8 of header, 52 of data and a 4-byte checksum. SetFilter has one data
  // byte, so 51 zeros fill the rest of the data area.
  const std::string zeros51 = [] {
    std::string s;
    for (int i = 0; i < 51; ++i) s += " 00";
    return s;
  }();
  // Header fields are little-endian: command 30, length 01, packet number 0001, total 00000001.
  // The checksum is the sum of all bytes before it: 0x30 + 1 + 1 + 1 + 2 = 0x35.
  EXPECT_EQ(Hex(packets[0].data(), 64), "30 01 01 00 01 00 00 00 02" + zeros51 + " 35 00 00 00");
  EXPECT_EQ(board.FilterSlot(), 2);
  EXPECT_EQ(board.BadChecksums(), 0u);
}

TEST_F(IOBoardSDKTest, MultiPacketWriteSplitsIntoNumberedSlices) {
  IOBoardDevice record;
  // With every data byte equal to 1, the data of a packet adds exactly its length to the checksum,
  // which lets the expected sum be written as a formula in the loop below.
  memset(record.bytes, 0x01, sizeof record.bytes);
  ASSERT_EQ(SDK::SetDevice(record), SDK::IO_DONE);

  const auto packets = board.ApplicationPackets();
  // 1276 bytes in slices of 52 give 24 full packets (1248 bytes) and one of 28, so 25 in all.
  ASSERT_EQ(packets.size(), 25u);
  for (size_t i = 0; i < packets.size(); ++i) {
    const uint8_t* p = packets[i].data();
    const unsigned number = static_cast<unsigned>(i + 1);
    const unsigned length = number < 25 ? 52 : 28;
    EXPECT_EQ(p[0], 0x12);
    EXPECT_EQ(p[1], length) << number;
    EXPECT_EQ(GetLE16(p + 2), number);
    // The total field repeats the size of the whole command in each packet, not the size of the
    // slice.
    EXPECT_EQ(GetLE32(p + 4), 1276u);
    // command + length + number + total (0xFC + 0x04) + length data bytes of 1
    EXPECT_EQ(GetLE32(p + 60), 0x12u + length + number + 0x100u + length) << number;
  }
  EXPECT_EQ(Hex(packets[24].data(), 8), "12 1c 19 00 fc 04 00 00");
  // The last packet worked by hand: 18 + 28 + 25 + 256 + 28 = 355 = 0x163, stored low byte first.
  EXPECT_EQ(Hex(packets[24].data() + 60, 4), "63 01 00 00");
  // Index 1275 is the last byte of the record, so the short final slice has reached its place too.
  EXPECT_EQ(board.DeviceRecord()[1275], 0x01);
  EXPECT_EQ(board.BadChecksums(), 0u);
}

TEST_F(IOBoardSDKTest, MultiPacketReplyIsAssembledFromItsSlices) {
  board.SetScripted(true);
  std::vector<uint8_t> record(1276);
  // The pattern repeats after 251 bytes, which is no multiple of 52. The slices therefore all
  // differ, and one copied to a wrong offset breaks the comparison with the record.
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i % 251);
  for (uint16_t n = 0; n < 25; ++n) {
    const uint8_t length = n < 24 ? 52 : 28;
    const auto p = ReplyPacket(0x92, length, static_cast<uint16_t>(n + 1), 1276, record.data() + n * 52, length);
    // Slice n takes its data from offset n * 52 and carries number n + 1, since packet numbers
    // start at 1. The last slice starts at 24 * 52 = 1248 and ends at 1276.
    board.PushScriptedReply(p.data(), p.size());
  }
  IOBoardDevice device;
  ASSERT_EQ(SDK::GetDevice(device), SDK::IO_DONE);
  EXPECT_EQ(std::vector<uint8_t>(device.bytes, device.bytes + 1276), record);
  // One read per slice: assembly ends when the announced 1276 bytes are in, without a further read
  // that would have to wait for a time-out.
  EXPECT_EQ(board.ReadCount(), 25u);

  // The request: 92, length 0, packet 1, total 0, checksum 0x93.
  const auto packets = board.ApplicationPackets();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(Hex(packets[0].data(), 8), "92 00 01 00 00 00 00 00");
  EXPECT_EQ(Hex(packets[0].data() + 60, 4), "93 00 00 00");
}

TEST_F(IOBoardSDKTest, StatusReplyOfOnePacketCompletesWith23Bytes) {
  IOBoardPacket request;
  request.command = IOCMD_GET_SYSTEM_STATUS;
  board.SetPlateType(2);
  // Query returns the number of data bytes it assembled. They are stored from the start of the
  // destination without the packet header, so the plate type is found at index 4 of the buffer.
  EXPECT_EQ(SDK::Query(request, g_pIOBoardData, IOBoardStagingSize), 23);
  EXPECT_EQ(g_pIOBoardData[4], 2);
}

// A reply is assembled within the destination the caller names: nothing is
// cleared or written past its end, and a reply that would not fit fails.
TEST_F(IOBoardSDKTest, QueryStaysWithinItsDestination) {
  IOBoardPacket request;
  request.command = IOCMD_GET_SYSTEM_STATUS;
  board.SetPlateType(2);
  // The destination sits between guard bytes of 0xA5: 8 in front of it and the remainder of the 48
  // behind it. For a size of 23 the rear guard covers indexes 31 to 47.
  std::vector<uint8_t> buffer(48, 0xA5);
  uint8_t* out = buffer.data() + 8;
  const auto guardsIntact = [&](size_t size) {
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(buffer[i], 0xA5) << "before, byte " << i;
    for (size_t i = 8 + size; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xA5) << "after, byte " << i;
  };

  // An exact fit is accepted: 23 bytes into 23. The first case below takes one byte away and must
  // fail.
  EXPECT_EQ(SDK::Query(request, out, 23), 23);
  EXPECT_EQ(out[4], 2);
  guardsIntact(23);

  // Each case arms one way for a reply not to fit. Either the announced total exceeds the
  // destination, as with 23 into 22 and 1276 into 30, or the total fits and the slice itself is
  // too long.
  const struct {
    const char* what;
    std::function<void()> arm;
    size_t size;
  } cases[] = {
      {"23 status bytes into 22", [] {}, 22},
      {"a 1276-byte record into 30", [&] { request.command = IOCMD_GET_DEVICE; }, 30},
      {"a slice longer than the destination", [&] {
         board.SetScripted(true);
         // The announced total of 20 would pass a check against 23, but the slice claims 52 bytes.
         // The slice length has to be checked on its own, or the copy would run 29 bytes past the
         // end.
         const auto p = ReplyPacket(0x9F, 52, 1, 20);
         board.PushScriptedReply(p.data(), p.size());
       }, 23},
  };
  for (const auto& c : cases) {
    // The guards must be renewed because the size changes. The successful query wrote out[22],
    // which is buffer[30], and that index belongs to the rear guard once the size is 22.
    std::fill(buffer.begin(), buffer.end(), 0xA5);
    // The request is shared by reference with the arm functions, and one of them changes its
    // command. Resetting it before arming keeps that change out of the following case.
    request.command = IOCMD_GET_SYSTEM_STATUS;
    c.arm();
    EXPECT_EQ(SDK::Query(request, out, c.size), SDK::IO_FAIL) << c.what;
    guardsIntact(c.size);
    board.SetScripted(false);
  }
}

// --- Commands ------------------------------------------------------------

struct SendCase {
  const char* name;
  std::function<int()> call;
  uint8_t command;
  std::vector<uint8_t> data;
  int result;
};

TEST_F(IOBoardSDKTest, EveryCommandSendsItsIdAndPayload) {
  IOBoardIdentity identity;
  // The bytes count from 0 to 100, so a slice that is lost or out of order shows in the
  // comparison. The 101 bytes need two packets, 52 and 49.
  for (size_t i = 0; i < identity.Size; ++i) identity.bytes[i] = static_cast<uint8_t>(i);
  IOBoardSignalRecord on;
  on.onTime = 1;
  IOBoardSignalRecord buzz;
  buzz.mode = 2;
  // Four different byte values per time field make the byte order visible: 0x01020304 must leave
  // as 4, 3, 2, 1.
  buzz.onTime = 0x01020304;
  buzz.offTime = 0x0A0B0C0D;
  buzz.count = 9;
  IOBoardRTC rtc;
  rtc.year = 2025;
  rtc.month = 7;
  rtc.day = 4;
  rtc.hour = 9;
  rtc.minute = 30;  // the board's clock stands at 09:30 too: the read-back agrees
  const uint8_t flashBytes[3] = {0xAA, 0xBB, 0xCC};
  board.SetClock({2025, 7, 4, 9, 30, 0});

  // Some rows hold less obvious rules. A light number becomes a bit in a 32-bit mask: 21 sets 0x20
  // in byte 2, 33 wraps to bit 1, and -1 gives an empty mask. SetLensPosition does not send its
  // middle argument. The step setters take the steps before the entry index but send the index
  // first, so (1, 0x0203, 4) becomes 1, 4, 3, 2.
  const std::vector<SendCase> cases = {
      {"SetFlashMode", [] { return SDK::SetFlashMode(7); }, 0x02, {7, 0, 0, 0}, SDK::IO_OK},
      {"EraseFlash", [] { return SDK::EraseFlash(0x11223344); }, 0x03, {0x44, 0x33, 0x22, 0x11}, SDK::IO_OK},
      {"WriteFlash", [&] { return SDK::WriteFlash(0x100, flashBytes, 3); }, 0x04, {0, 1, 0, 0, 0xAA, 0xBB, 0xCC}, SDK::IO_OK},
      {"SetIdentity", [&] { return SDK::SetIdentity(identity); }, 0x11,
       std::vector<uint8_t>(identity.bytes, identity.bytes + 101), 0},
      {"SetPower", [] { return SDK::SetPower(2); }, 0x13, {2, 0, 0, 0}, SDK::IO_OK},
      {"SetPowerManager", [] { return SDK::SetPowerManager(5, 6); }, 0x14, {5, 6}, SDK::IO_OK},
      {"ResetIdentity", [] { return SDK::ResetIdentity(1); }, 0x15, {1}, SDK::IO_DONE},
      {"ResetDevice", [] { return SDK::ResetDevice(1); }, 0x16, {1}, SDK::IO_DONE},
      {"SetLight 21", [] { return SDK::SetLight(21); }, 0x20, {0, 0, 0x20, 0}, SDK::IO_OK},
      {"SetLight 33", [] { return SDK::SetLight(33); }, 0x20, {2, 0, 0, 0}, SDK::IO_OK},
      {"SetLight -1", [] { return SDK::SetLight(-1); }, 0x20, {0, 0, 0, 0}, SDK::IO_OK},
      {"SetFilter", [] { return SDK::SetFilter(5); }, 0x30, {5}, SDK::IO_OK},
      {"SetLensPosition", [] { return SDK::SetLensPosition(2, 9, -2); }, 0x40, {2, 0xFE, 0xFF, 0xFF, 0xFF}, SDK::IO_OK},
      {"SetLensCalibrate", [] { return SDK::SetLensCalibrate(1, 3); }, 0x42, {1, 3}, SDK::IO_OK},
      {"SetLensLimitPrevStep", [] { return SDK::SetLensLimitPrevStep(1, 0x0203, 4); }, 0x43, {1, 4, 3, 2}, SDK::IO_OK},
      {"SetLensHomeNextStep", [] { return SDK::SetLensHomeNextStep(0, 10, 1); }, 0x44, {0, 1, 10, 0}, SDK::IO_OK},
      {"SetLensLimitReverseStep", [] { return SDK::SetLensLimitReverseStep(2, 11, 2); }, 0x45, {2, 2, 11, 0}, SDK::IO_OK},
      {"SetLensHomeReverseStep", [] { return SDK::SetLensHomeReverseStep(1, 12, 3); }, 0x46, {1, 3, 12, 0}, SDK::IO_OK},
      {"SetIndicator", [&] { return SDK::SetIndicator(on); }, 0x70, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, SDK::IO_OK},
      {"SetBuzzer", [&] { return SDK::SetBuzzer(buzz); }, 0x71, {2, 4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A, 9}, SDK::IO_OK},
      {"SetRTC", [&] { return SDK::SetRTC(rtc); }, 0x72, {0xE9, 0x07, 7, 4, 0, 9, 30, 0}, SDK::IO_OK},
  };
  for (const SendCase& c : cases) {
    // Each row is judged by packets[0], so the traffic of the row before must be gone.
    board.ClearTraffic();
    EXPECT_EQ(c.call(), c.result) << c.name;
    const auto packets = board.ApplicationPackets();
    ASSERT_FALSE(packets.empty()) << c.name;
    EXPECT_EQ(packets[0][0], c.command) << c.name;
    EXPECT_EQ(GetLE32(packets[0].data() + 4), c.data.size()) << c.name;
    // SetRTC is followed by its read-back query.
    if (c.command == 0x72) {
      ASSERT_EQ(packets.size(), 2u);
    }
    // The payload is rebuilt from the length byte of each packet, which leaves the zero padding
    // out. The loop stops at the first packet with another command, so the query that follows a
    // clock write does not get mixed into its payload.
    std::vector<uint8_t> data(packets[0].begin() + 8, packets[0].begin() + 8 + packets[0][1]);
    for (size_t i = 1; i < packets.size() && packets[i][0] == c.command; ++i) {
      data.insert(data.end(), packets[i].begin() + 8, packets[i].begin() + 8 + packets[i][1]);
    }
    EXPECT_EQ(data, c.data) << c.name;
  }
  EXPECT_EQ(board.BadChecksums(), 0u);
  // Besides the bytes on the wire, a few values are looked up in the board itself: the arguments
  // (1, 0x0203, 4) must have landed as motor 1, entry 4 of step table 0.
  EXPECT_EQ(board.LensSteps(0, 1, 4), 0x0203);
  EXPECT_EQ(board.PowerManager()[1], 6);
  EXPECT_EQ(board.Buzzer().offTime, 0x0A0B0C0Du);
}

TEST_F(IOBoardSDKTest, QueriesReturnTheBoardsRecords) {
  board.SetSystemInfo(0xA1B2C3D4, 7, 9, "FW 2.3");
  // Two lights are lit at once, and GetLight reports the lowest bit, 17 rather than 21. An empty
  // mask gives -1, which cannot be confused with light 0.
  board.SetLightMask((1u << 17) | (1u << 21));
  board.SetFilterSlot(4);
  board.SetMotorPosition(LENS_ZOOM, 42);
  board.SetMotorMaxima(700, 20, 88);
  board.SetSerial("ABC123");

  IOBoardSystemInfo info;
  ASSERT_EQ(SDK::GetSystemInfo(info), SDK::IO_OK);
  EXPECT_EQ(info.DeviceId(), 0xA1B2C3D4u);
  EXPECT_EQ(info.HardwareId(), 7);
  EXPECT_EQ(info.ModelId(), 9);
  EXPECT_EQ(info.FirmwareVersion(), "FW 2.3");

  int bit = 0;
  ASSERT_EQ(SDK::GetLight(bit), SDK::IO_OK);
  EXPECT_EQ(bit, 17);
  board.SetLightMask(0);
  ASSERT_EQ(SDK::GetLight(bit), SDK::IO_OK);
  EXPECT_EQ(bit, -1);

  int slot = -1;
  ASSERT_EQ(SDK::GetFilter(slot), SDK::IO_OK);
  EXPECT_EQ(slot, 4);
  int32_t position = 0;
  ASSERT_EQ(SDK::GetLensPosition(LENS_ZOOM, position), SDK::IO_OK);
  EXPECT_EQ(position, 42);

  IOBoardDevice device;
  ASSERT_EQ(SDK::GetDevice(device), SDK::IO_DONE);
  EXPECT_EQ(device.FocusMax(), 700);
  EXPECT_EQ(device.IrisMax(), 20);
  EXPECT_EQ(device.ZoomMax(), 88);

  IOBoardIdentity identity;
  ASSERT_EQ(SDK::GetIdentity(identity), SDK::IO_OK);
  EXPECT_EQ(identity.Serial(), "ABC123");

  ASSERT_EQ(SDK::SetLensHomeReverseStep(2, 0x1234, 5), SDK::IO_OK);
  uint32_t steps = 0;
  ASSERT_EQ(SDK::GetLensHomeReverseStep(2, steps, 5), SDK::IO_OK);
  EXPECT_EQ(steps, 0x1234u);
  // The step tables are separate. The value 0x1234 was stored for motor 2, entry 5 in the
  // home-reverse table, and the same motor and entry in the limit-previous table still read 0.
  ASSERT_EQ(SDK::GetLensLimitPrevStep(2, steps, 5), SDK::IO_OK);
  EXPECT_EQ(steps, 0u);

  // The lens parameters travel in the data area of a request of length 0.
  const auto packets = board.ApplicationPackets();
  const auto& last = packets.back();
  // A query uses the command byte of its setter with the top bit set: 0x43 becomes 0xC3. Motor 2
  // and entry 5 follow the header although the length and total fields are 0.
  EXPECT_EQ(Hex(last.data(), 10), "c3 00 01 00 00 00 00 00 02 05");
}

TEST_F(IOBoardSDKTest, ClockWriteIsCheckedByReadingItBack) {
  IOBoardRTC time;
  time.year = 2024;
  time.month = 12;
  time.day = 31;
  time.hour = 12;
  time.minute = 59;
  ASSERT_EQ(SDK::SetRTC(time), SDK::IO_OK);
  IOBoardRTC back;
  ASSERT_EQ(SDK::GetRTC(back), SDK::IO_OK);
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.month, 12);
  EXPECT_EQ(back.minute, 59);
  // 61 seconds carry 12:59 over the full hour, so the board's clock is seen to run on and not just
  // to return what was written.
  clock.Advance(61000);
  ASSERT_EQ(SDK::GetRTC(back), SDK::IO_OK);
  EXPECT_EQ(back.hour, 13);
  EXPECT_EQ(back.minute, 0);

  // A clock that does not take: set 12:59, read back 13:00.
  board.SetClockWritable(false);
  // The refused 12:59 is compared with a clock at 13:00 and fails, although the two are about a
  // minute apart; 13:01 against the same clock passes below. The pairs differ in whether the hour
  // matches.
  EXPECT_EQ(SDK::SetRTC(time), SDK::IO_FAIL);
  EXPECT_TRUE(log.Contains(",-1)]Set RTC Fail"));
  // Within a minute counts as taken.
  time.hour = 13;
  time.minute = 1;
  EXPECT_EQ(SDK::SetRTC(time), SDK::IO_OK);
}

TEST_F(IOBoardSDKTest, WriteFlashRefusesMoreThanTheStagingBufferHolds) {
  // One byte more than the limit. The size is checked before anything is sent, so the board must
  // see no packet at all.
  std::vector<uint8_t> bytes(IOBoardWriteFlashMax + 1, 0x5A);
  EXPECT_EQ(SDK::WriteFlash(0, bytes.data(), static_cast<int>(bytes.size())), SDK::IO_WRITE_FAIL);
  EXPECT_TRUE(board.ApplicationPackets().empty());
  EXPECT_TRUE(log.Contains("Write Flash Fail"));

  ASSERT_EQ(SDK::WriteFlash(0x20, bytes.data(), IOBoardWriteFlashMax), SDK::IO_OK);
  // The address takes 4 bytes of the payload, which leaves 4092 for data. 78 full packets carry
  // 4056 of the 4096 bytes and the 79th carries the last 40.
  EXPECT_EQ(board.ApplicationPackets().size(), 79u);  // 4096 bytes, 52 a packet
  const auto written = board.LastFlashWrite();
  ASSERT_EQ(written.size(), 4096u);
  // The recorded write still has its address in front: byte 0 is the low byte of 0x20, and the
  // data starts at byte 4.
  EXPECT_EQ(written[0], 0x20);
  EXPECT_EQ(written[4095], 0x5A);
}

// --- Failures, replies and reconnects -------------------------------------

TEST_F(IOBoardSDKTest, MalformedRepliesAreFailedReads) {
  struct Case {
    const char* name;
    std::function<void()> arm;
  };
  const std::vector<Case> cases = {
      {"length over 52", [&] { board.CorruptNextReply(SimulatedIOBoard::ReplyFault::LengthOver52); }},
      {"total over 4096", [&] { board.CorruptNextReply(SimulatedIOBoard::ReplyFault::TotalOver4096); }},
      {"report shorter than the header", [&] { board.CorruptNextReply(SimulatedIOBoard::ReplyFault::ShortReport); }},
      {"read time-out", [&] { board.TimeOutRead(); }},
      {"empty report", [&] {
         board.SetScripted(true);
         board.PushScriptedReply(nullptr, 0);
       }},
      {"no data while data is due", [&] {
         board.SetScripted(true);
         // Length 0 with a total of 23 is a packet that brings no progress. It must end the read,
         // since waiting for the missing 23 bytes with such packets would not finish.
         const auto p = ReplyPacket(0x9F, 0, 1, 23);
         for (int i = 0; i < 3; ++i) board.PushScriptedReply(p.data(), p.size());
       }},
      {"slices past the buffer", [&] {
         board.SetScripted(true);
         // The total of 4096 is itself acceptable, so the failure has to come from the running
         // offset: 78 slices fill 4056 bytes, and one more would reach 4108. The 81 queued packets
         // are more than enough to get there.
         const auto first = ReplyPacket(0x9F, 52, 1, 4096);
         const auto next = ReplyPacket(0x9F, 52, 2, 4096);
         board.PushScriptedReply(first.data(), first.size());
         for (int i = 0; i < 80; ++i) board.PushScriptedReply(next.data(), next.size());
       }},
  };
  for (const Case& c : cases) {
    // The failure in the case before closed the channel, and a query on a closed channel would
    // answer IO_NOT_EXIST instead of reaching the armed reply. Clearing the log afterwards drops
    // the reconnect line.
    ASSERT_EQ(SDK::IsConnect(), SDK::IO_OK) << c.name;
    log.Clear();
    c.arm();
    IOBoardStatus status;
    // The filler shows that the caller's record is written after a complete reply, not while one
    // is being assembled.
    memset(status.bytes, 0x77, sizeof status.bytes);
    EXPECT_EQ(SDK::GetSystemStatus(status), SDK::IO_READ_FAIL) << c.name;
    EXPECT_EQ(status.bytes[0], 0x77) << c.name << ": the record is left alone";
    EXPECT_TRUE(log.Contains(",-1)]Get System Status Fail")) << c.name;
    // A failed read marks the channel closed, which is what makes the next IsConnect reopen it.
    // The staging buffer is kept, so reconnecting does not depend on a new allocation.
    EXPECT_FALSE(g_bIOBoardOpen.load()) << c.name;
    EXPECT_NE(g_pIOBoardData, nullptr) << c.name << ": the staging buffer stays";
    board.SetScripted(false);
  }
}

TEST_F(IOBoardSDKTest, ReplyNotStartingAtPacketOneEndsAfterItsFirstPacket) {
  board.SetMotorMaxima(700, 20, 88);
  board.CorruptNextReply(SimulatedIOBoard::ReplyFault::FirstPacketNotOne);
  IOBoardDevice device;
  memset(device.bytes, 0x77, sizeof device.bytes);
  // A first packet with another number ends the assembly without an error, so the caller gets
  // IO_DONE and a mostly empty record. The return code alone does not prove that the record is
  // complete.
  EXPECT_EQ(SDK::GetDevice(device), SDK::IO_DONE);
  EXPECT_EQ(board.ReadCount(), 1u);
  // Only the first slice arrived; the rest of the record reads as zeros.
  EXPECT_EQ(device.bytes[0], board.DeviceRecord()[0]);
  EXPECT_EQ(device.FocusMax(), 0);
  // The rest of that reply does not leak into the next query.
  IOBoardStatus status;
  board.SetPlateType(1);
  // A query opens the channel anew before it asks, so the slices left over from the device record
  // are not taken for the status reply.
  ASSERT_EQ(SDK::GetSystemStatus(status), SDK::IO_OK);
  EXPECT_EQ(status.PlateType(), 1);
}

TEST_F(IOBoardSDKTest, AfterAFailedWriteCommandsAnswerNotExistUntilReconnected) {
  board.DropWrite();
  // The failed write itself reports -8 and closes the channel. Later commands then answer -5
  // straight away, until IsConnect has opened the channel again.
  EXPECT_EQ(SDK::SetFilter(1), SDK::IO_WRITE_FAIL);
  EXPECT_TRUE(log.Contains(",-8)]Set Filter Fail"));
  log.Clear();
  EXPECT_EQ(SDK::SetLight(0), SDK::IO_NOT_EXIST);
  IOBoardStatus status;
  EXPECT_EQ(SDK::GetSystemStatus(status), SDK::IO_NOT_EXIST);
  EXPECT_EQ(log.Count("[KMUSBIOBoardSDK::SetLight("), 1u);
  // Two commands were refused, SetLight and GetSystemStatus, and each logs its own line.
  EXPECT_EQ(log.Count("IOBoard Not Exist"), 2u);
  EXPECT_TRUE(log.Contains(",-5)]IOBoard Not Exist"));

  EXPECT_EQ(SDK::IsConnect(), SDK::IO_OK);
  EXPECT_EQ(log.Count("[KMUSBIOBoardSDK::IsConnect("), 1u);
  // The line about the successful reconnect carries -5 as well, while the call that wrote it
  // returns IO_OK. The number in the log text is therefore not the return value here.
  EXPECT_TRUE(log.Contains(",-5)]IOBoard Reconnect Success"));
  EXPECT_EQ(SDK::SetFilter(1), SDK::IO_OK);
  EXPECT_EQ(board.FilterSlot(), 1);
}

TEST_F(IOBoardSDKTest, OutageAndReturnAreLoggedOnceEach) {
  ASSERT_EQ(SDK::IsConnect(), SDK::IO_OK);
  board.Unplug();
  IOBoardStatus status;
  EXPECT_EQ(SDK::GetSystemStatus(status), SDK::IO_READ_FAIL);
  // Callers may poll IsConnect during an outage. Each call tries and answers, but just the change
  // of state is logged, so three calls leave one line.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SDK::IsConnect(), SDK::IO_NOT_EXIST);
  EXPECT_EQ(log.Count("IOBoard Reconnect Fail"), 1u);
  board.Replug();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SDK::IsConnect(), SDK::IO_OK);
  EXPECT_EQ(log.Count("IOBoard Reconnect Success"), 1u);
  EXPECT_EQ(log.Count("IOBoard Reconnect Fail"), 1u);
  EXPECT_EQ(SDK::GetSystemStatus(status), SDK::IO_OK);
}

TEST_F(IOBoardSDKTest, EachQueryReopensTheChannelWithoutWalkingTheDevices) {
  IOBoardStatus status;
  // The start-up has already enumerated devices, so the count is taken as a baseline and compared
  // for no change. The open count was cleared in SetUp and can be compared directly: 5 queries, 5
  // opens.
  const size_t enumerations = board.EnumerateCount();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(SDK::GetSystemStatus(status), SDK::IO_OK);
  EXPECT_EQ(board.OpenCount(), 5u);
  EXPECT_EQ(board.EnumerateCount(), enumerations);
}

TEST_F(IOBoardSDKTest, CloseFreesTheStagingBufferAndInitBringsItBack) {
  EXPECT_NE(g_pIOBoardData, nullptr);
  EXPECT_EQ(SDK::Close(), SDK::IO_OK);
  EXPECT_EQ(g_pIOBoardData, nullptr);
  EXPECT_FALSE(g_bIOBoardOpen.load());
  // After Close the staging buffer is null. The closed-channel check has to come before any use of
  // the buffer, and this call shows that it does.
  EXPECT_EQ(SDK::SetFilter(1), SDK::IO_NOT_EXIST);
  ASSERT_EQ(SDK::Init(), SDK::IO_OK);
  EXPECT_NE(g_pIOBoardData, nullptr);
  EXPECT_EQ(SDK::SetFilter(1), SDK::IO_OK);
}

TEST(IOBoardIdsTest, EnvironmentOverridesTheDefaults) {
  test::LogCapture log;
  // Ids are read as hexadecimal with or without the 0x prefix, and both forms are used here.
  setenv("KM_IOBOARD_VID", "0x1234", 1);
  setenv("KM_IOBOARD_PID", "ABCD", 1);
  LoadIOBoardIdsFromEnvironment();
  EXPECT_EQ(IOBoardVendorId(), 0x1234);
  EXPECT_EQ(IOBoardProductId(), 0xABCD);

  // Five digits do not fit a 16-bit id, and zz is not a number. Each variable falls back to its
  // own default instead of being cut short or keeping the id loaded before.
  setenv("KM_IOBOARD_VID", "12345", 1);
  setenv("KM_IOBOARD_PID", "zz", 1);
  LoadIOBoardIdsFromEnvironment();
  EXPECT_EQ(IOBoardVendorId(), IOBoardDefaultVendorId);
  EXPECT_EQ(IOBoardProductId(), 0x1005);
  EXPECT_TRUE(log.Contains("KM_IOBOARD_PID=\"zz\" is not a hexadecimal USB id"));

  // Environment and loaded ids belong to the whole process. They are put back to the defaults
  // here, or later tests in the same run would look for a board with other ids.
  unsetenv("KM_IOBOARD_VID");
  unsetenv("KM_IOBOARD_PID");
  LoadIOBoardIdsFromEnvironment();
  EXPECT_EQ(IOBoardVendorId(), IOBoardDefaultVendorId);
  EXPECT_EQ(IOBoardProductId(), IOBoardDefaultProductId);
}

TEST(IOBoardSDKVersionTest, CopiesTheVersionText) {
  char text[16];
  SDK::GetSDKVersion(text, sizeof text);
  EXPECT_STREQ(text, "1.0.0.1");
  char small[4];
  // A small buffer gets as much as fits together with the closing zero: three characters of the
  // version in four bytes.
  SDK::GetSDKVersion(small, sizeof small);
  EXPECT_STREQ(small, "1.0");
}

// --- Firmware update ------------------------------------------------------

class IOBoardUpdateTest : public IOBoardSDKTest {
 protected:
  std::vector<uint8_t> WriteImage(const char* name, size_t size) {
    std::vector<uint8_t> image(size);
    // The values start 7, 38, 69 and repeat after 256 bytes. Neighbouring packets of 56 bytes
    // therefore differ, and a swapped or repeated one spoils the rebuilt image.
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>((i * 31 + 7) & 0xFF);
    // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
    // function that returns the image.
    EXPECT_TRUE(test::WriteFile(name, std::string(image.begin(), image.end())));
    return image;
  }
  static uint32_t Word(const SimulatedIOBoard::Packet& p, size_t offset) { return GetLE32(p.data() + offset); }
};

TEST_F(IOBoardUpdateTest, PacketsCarryNumbersTwoApart) {
  WriteImage("ioboard.bin", 200);
  ASSERT_EQ(SDK::UpdateFW("ioboard.bin"), SDK::IO_OK);

  // First the application is told to restart into its boot loader.
  const auto app = board.ApplicationPackets();
  ASSERT_FALSE(app.empty());
  // Command 0x02 with data 1 is the flash-mode command. It goes through the application's
  // protocol, and the packets after it use the boot loader's own format.
  EXPECT_EQ(app[0][0], 0x02);
  EXPECT_EQ(app[0][8], 1);

  const auto packets = board.LoaderPackets();
  // connect, sync, configuration, sync, 4 image packets (48 + 3 x 56), run
  ASSERT_EQ(packets.size(), 9u);
  // Loader packets begin with a command word and a packet number. Image packets after the first
  // have 0 as their command, so the loader must know from the announced size how many to expect.
  const uint32_t commands[] = {0xAE, 0xA4, 0xA1, 0xA4, 0xA0, 0, 0, 0, 0xAB};
  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(Word(packets[i], 0), commands[i]) << i;
    // The sequence is 1, 3, 5 and so on up to 17 for the ninth packet, and it runs through all
    // steps of the update without a restart.
    EXPECT_EQ(Word(packets[i], 4), 1 + 2 * i) << i;
  }
  // A sync packet repeats its own number as data: the packet at index 1 has number 3, the one at
  // index 3 has number 7.
  EXPECT_EQ(Word(packets[1], 8), 3u);
  EXPECT_EQ(Word(packets[3], 8), 7u);
  EXPECT_EQ(Word(packets[2], 8), 0xF8FFFFFEu);
  EXPECT_EQ(Word(packets[2], 12), 0x1F000u);
  // The first image packet gives start address 0 and the file size, 200. These two words take 8 of
  // its 56 data bytes, which is why it holds 48 file bytes and the later ones 56.
  EXPECT_EQ(Word(packets[4], 8), 0u);
  EXPECT_EQ(Word(packets[4], 12), 200u);
  EXPECT_EQ(board.ConfigWord(0), 0xF8FFFFFEu);
  EXPECT_EQ(board.ConfigWord(1), 0x1F000u);
  EXPECT_TRUE(board.RunningApplication());
  EXPECT_TRUE(g_bIOBoardOpen.load());
  // The counter holds the number for the next packet: 17 was the last one sent, plus 2.
  EXPECT_EQ(g_uiLDROMPackNo.load(), 19u);
  // Two restart waits of five seconds, on virtual time.
  EXPECT_GE(clock.SleptMs(), 10000u);
}

TEST_F(IOBoardUpdateTest, ImageIsSplitAtThePacketBoundariesAndRebuiltWhole) {
  struct Case {
    size_t size;
    size_t imagePackets;
  };
  // The sizes lie on both sides of each boundary: 48, 48 + 56 = 104 and 104 + 56 = 160. For 4096
  // bytes, 4048 remain after the first packet and need 73 more, so 74.
  const Case cases[] = {{1, 1}, {48, 1}, {49, 2}, {104, 2}, {105, 3}, {160, 3}, {161, 4}, {4096, 74}};
  for (const Case& c : cases) {
    const auto image = WriteImage("ioboard.bin", c.size);
    board.ClearTraffic();
    ASSERT_EQ(SDK::UpdateFW("ioboard.bin"), SDK::IO_OK) << c.size;
    const auto packets = board.LoaderPackets();
    // The other 5 are connect, sync, configuration, sync and run.
    ASSERT_EQ(packets.size(), 5 + c.imagePackets) << c.size;
    // The first image packet is filled with 0xFF behind its 48 file bytes.
    if (c.size < 48) {
      EXPECT_EQ(packets[4][16 + c.size], 0xFF);
    }
    EXPECT_EQ(board.AnnouncedImageSize(), c.size);
    // The announced size is the exact file size, so the filler in the last packet does not become
    // part of the programmed image.
    EXPECT_EQ(board.ProgrammedImage(), image) << c.size;
  }
}

TEST_F(IOBoardUpdateTest, MissingOrEmptyFileLeavesTheBoardUntouched) {
  EXPECT_EQ(SDK::UpdateFW("no-such.bin"), SDK::IO_FILE_OPEN_FAIL);
  EXPECT_TRUE(log.Contains(",-6)] no-such.bin Open Fail"));
  // Both file problems are noticed before the flash-mode command goes out. That order matters: a
  // board already sent to its boot loader would be left there without an image.
  ASSERT_TRUE(test::WriteFile("empty.bin", ""));
  EXPECT_EQ(SDK::UpdateFW("empty.bin"), SDK::IO_FILE_READ_FAIL);
  EXPECT_TRUE(log.Contains(",-11)] empty.bin Raed Fail"));
  EXPECT_TRUE(board.ApplicationPackets().empty());
  EXPECT_TRUE(board.LoaderPackets().empty());
  EXPECT_TRUE(board.RunningApplication());
  EXPECT_TRUE(g_bIOBoardOpen.load());
}

TEST_F(IOBoardUpdateTest, DroppedWriteReturnsItsCodeAndTheNextInitRecovers) {
  // Writes of an update of 105 bytes: 0 flash mode, 1 connect, 2 sync,
  // 3 configuration, 4 sync, 5 to 7 the image, 8 run.
  struct Case {
    unsigned write;
    int code;
    const char* text;
  };
  const int failed = SDK::IO_WRITE_FAIL;
  const Case cases[] = {
      {0, failed, "Set Flash Mode Fail"},         {1, failed, "Set Flash Mode Fail"},
      {2, failed, "Sync Pack No Fail"},           {3, failed, "LDROM Update Config Fail"},
      {4, failed, "Sync Pack No Fail"},           {5, failed, "1.LDROM Update AP ROM Fail"},
      {6, failed, "2.LDROM Update AP ROM Fail"},  {7, failed, "3.LDROM Update AP ROM Fail"},
      {8, failed, "Error LDROM_RunApRom"},
  };
  const auto image = WriteImage("ioboard.bin", 105);
  for (const Case& c : cases) {
    // Init comes before the write is armed. DropWrite counts from the next write, so anything Init
    // sends afterwards would shift the index of the step to be dropped.
    ASSERT_EQ(SDK::Init(), SDK::IO_OK) << c.write;
    log.Clear();
    board.DropWrite(c.write);
    EXPECT_EQ(SDK::UpdateFW("ioboard.bin"), c.code) << c.write;
    EXPECT_TRUE(log.Contains(c.text)) << c.write << " " << c.text;
    EXPECT_FALSE(g_bIOBoardOpen.load()) << c.write;
    // If write 0 is lost, the board never hears of the update and stays in its application. With
    // any later write lost it has already restarted and waits in the boot loader.
    EXPECT_EQ(board.InLoader(), c.write > 0) << c.write;

    // The next start-up finds the board (in its boot loader or not) and
    // runs its application.
    EXPECT_EQ(SDK::Init(), SDK::IO_OK) << c.write;
    EXPECT_TRUE(board.RunningApplication()) << c.write;
    IOBoardStatus status;
    EXPECT_EQ(SDK::GetSystemStatus(status), SDK::IO_OK) << c.write;
  }
  // And a full update then goes through.
  ASSERT_EQ(SDK::UpdateFW("ioboard.bin"), SDK::IO_OK);
  EXPECT_EQ(board.ProgrammedImage(), image);
}

TEST_F(IOBoardUpdateTest, BoardWaitingInItsBootLoaderIsStartedAtInit) {
  SDK::Close();
  // The packet counter is global and survives Close. Setting it to 1 makes the number checked
  // below independent of earlier updates.
  g_uiLDROMPackNo.store(1);
  board.StartInLoader();
  board.ClearTraffic();
  ASSERT_EQ(SDK::Init(), SDK::IO_OK);
  const auto packets = board.LoaderPackets();
  // One run command is enough to start an application that is already present, so Init sends no
  // connect or sync first.
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(Word(packets[0], 0), 0xABu);
  EXPECT_EQ(Word(packets[0], 4), 1u);
  EXPECT_TRUE(board.RunningApplication());
  EXPECT_TRUE(g_bIOBoardOpen.load());
  EXPECT_TRUE(board.ApplicationPackets().empty());
  // The staging buffer survived the change of device.
  ASSERT_NE(g_pIOBoardData, nullptr);
  IOBoardStatus status;
  EXPECT_EQ(SDK::GetSystemStatus(status), SDK::IO_OK);
}

TEST_F(IOBoardUpdateTest, StepsRefuseAClosedChannel) {
  SDK::Close();
  EXPECT_EQ(SDK::LDROM_SyncPackNo(), SDK::IO_NOT_EXIST);
  EXPECT_EQ(SDK::LDROM_UpdateConfig(1, 2), SDK::IO_NOT_EXIST);
  EXPECT_EQ(SDK::LDROM_UpdateAPROM("ioboard.bin"), SDK::IO_NOT_EXIST);
  EXPECT_EQ(SDK::LDROM_RunAPROM(), SDK::IO_NOT_EXIST);
  // One line for each of the four steps above. The count is taken before LDROM_Connect, which
  // reaches its IO_NOT_EXIST by another way.
  EXPECT_EQ(log.Count("IOBoard Not Exist"), 4u);
  // The connect opens the boot loader itself: absent here.
  EXPECT_EQ(SDK::LDROM_Connect(), SDK::IO_NOT_EXIST);
  EXPECT_TRUE(board.LoaderPackets().empty());
}

}  // namespace
}  // namespace km
