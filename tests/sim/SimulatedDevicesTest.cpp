// The simulated devices on bytes written out by hand (so that they are
// checked apart from the command layers they stand opposite), and both of
// them installed as the program's simulated-devices option does.
#include "sim/SimulatedDevices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KMClock.h"
#include "KMUSBCameraSDK.h"
#include "KMUSBIOBoard.h"
#include "KMUSBIOBoardSDK.h"
#include "sim/SimulatedIOBoardFixture.h"

namespace km {
namespace {

using test::Hex;

// A 65-byte report: report id 0, then the packet's bytes as written here.
std::vector<uint8_t> Report(const std::vector<uint8_t>& packet) {
  std::vector<uint8_t> report(65, 0);
  for (size_t i = 0; i < packet.size() && i < 64; ++i) report[i + 1] = packet[i];
  return report;
}

class SimulatedBoardBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board.Open(SimulatedIOBoard::ApplicationPath, 0x0416, 0x1005));
  }
  bool Write(const std::vector<uint8_t>& packet) {
    const std::vector<uint8_t> report = Report(packet);
    size_t written = 0;
    return board.Write(report.data(), report.size(), written, 100) && written == 65;
  }
  // The next reply packet (its 64 bytes), empty when none comes.
  std::vector<uint8_t> Read() {
    std::vector<uint8_t> report(65, 0xEE);
    size_t received = 0;
    if (!board.Read(report.data(), report.size(), received, 100) || received != 65 || report[0] != 0) return {};
    return std::vector<uint8_t>(report.begin() + 1, report.end());
  }

  VirtualClock clock{1000};
  ScopedClock useClock{clock};
  SimulatedIOBoard board{0x0416, 0x1005};
};

// Packet bytes: command, length, number (16-bit), total (32-bit), data,
// and at 60 the sum of bytes 0 to 59.
std::vector<uint8_t> Packet(std::vector<uint8_t> head, uint32_t sum) {
  head.resize(64, 0);
  head[60] = uint8_t(sum);
  head[61] = uint8_t(sum >> 8);
  head[62] = uint8_t(sum >> 16);
  head[63] = uint8_t(sum >> 24);
  return head;
}

TEST_F(SimulatedBoardBytesTest, TakesACommandWithItsChecksumAndRefusesABadOne) {
  // Filter slot 2: 30 01 0001 00000001 02, sum 0x35.
  ASSERT_TRUE(Write(Packet({0x30, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02}, 0x35)));
  EXPECT_EQ(board.FilterSlot(), 2);
  EXPECT_EQ(board.BadChecksums(), 0u);

  // The same for slot 4 with the sum of slot 2: refused.
  ASSERT_TRUE(Write(Packet({0x30, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04}, 0x35)));
  EXPECT_EQ(board.FilterSlot(), 2);
  EXPECT_EQ(board.BadChecksums(), 1u);
  EXPECT_TRUE(Read().empty());
}

TEST_F(SimulatedBoardBytesTest, ReassemblesACommandFromNumberedPackets) {
  // A serial number in an identity record of 101 bytes: 52 + 49 data bytes.
  std::vector<uint8_t> identity(101, 0x11);
  const std::string serial = "HAND-7";
  for (size_t i = 0; i < 16; ++i) identity[66 + i] = i < serial.size() ? uint8_t(serial[i]) : 0;
  auto slice = [&](uint8_t number, size_t from, size_t length) {
    std::vector<uint8_t> p = {0x11, uint8_t(length), number, 0x00, 101, 0x00, 0x00, 0x00};
    p.insert(p.end(), identity.begin() + long(from), identity.begin() + long(from + length));
    uint32_t sum = 0;
    for (uint8_t b : p) sum += b;
    return Packet(p, sum);
  };
  // A second packet without its first is dropped.
  ASSERT_TRUE(Write(slice(2, 52, 49)));
  EXPECT_EQ(board.Serial(), "SIM0001");
  ASSERT_TRUE(Write(slice(1, 0, 52)));
  ASSERT_TRUE(Write(slice(2, 52, 49)));
  EXPECT_EQ(board.Serial(), serial);
  EXPECT_EQ(board.IdentityRecord(), identity);
}

TEST_F(SimulatedBoardBytesTest, AnswersAQueryWithItsOwnPacketAndChecksum) {
  board.SetPlateType(1);
  board.SetStatusFlag(true);
  board.SetPowerButton(true);
  board.SetFilterTurnPolls(1);
  ASSERT_TRUE(Write(Packet({0x30, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03}, 0x36)));
  // Status query: 9F 00 0001 00000000, sum 0xA0.
  ASSERT_TRUE(Write(Packet({0x9F, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 0xA0)));
  const std::vector<uint8_t> reply = Read();
  ASSERT_EQ(reply.size(), 64u);
  // 23 status bytes in one packet: plate 1 at 4, the wheel turning at 9,
  // the flag at 13, the power button at 21.
  EXPECT_EQ(Hex(reply.data(), 8), "9f 17 01 00 17 00 00 00");
  std::vector<uint8_t> status(23, 0);
  status[4] = 1;
  status[9] = 1;
  status[13] = 1;
  status[21] = 1;
  EXPECT_EQ(std::vector<uint8_t>(reply.begin() + 8, reply.begin() + 31), status);
  // 0x9F + 0x17 + 0x01 + 0x17 and the four ones: 0xD2.
  EXPECT_EQ(Hex(reply.data() + 60, 4), "d2 00 00 00");
}

// The program's option: both devices selected at once, the board with the
// ids the board layer looks for.
TEST(SimulatedDevicesTest, TheProgramRunsOnBothSimulatedDevices) {
  VirtualClock clock;
  ScopedClock useClock(clock);
  test::ResetIOBoardLayers();
  SetIOBoardIds(0x1234, 0x5678);
  InstallSimulatedDevices(IOBoardVendorId(), IOBoardProductId());
  EXPECT_EQ(&Selection<CameraTransport>::Get(), static_cast<CameraTransport*>(&ProgramSimulatedCamera()));
  EXPECT_EQ(&Selection<HidTransport>::Get(), static_cast<HidTransport*>(&ProgramSimulatedIOBoard()));

  ASSERT_EQ(KMUSBCameraSDK::Init(), KMUSBCameraSDK::CAM_OK);
  unsigned char version[CameraWire::VersionBytes];
  EXPECT_EQ(KMUSBCameraSDK::GetVersion(version), KMUSBCameraSDK::CAM_OK);
  EXPECT_EQ(ProgramSimulatedCamera().Requests().back().Code(), CameraWire::CodeVersion);

  EXPECT_TRUE(KMUSBIOBoard::Init());
  EXPECT_EQ(g_strBoardFWVersion, "SIM-1.0.0");
  wxString serial;
  EXPECT_TRUE(KMUSBIOBoard::GetSerialNo(serial));
  EXPECT_EQ(serial, "SIM0001");
  KMUSBIOBoard::SetLight(LIGHT_TRANS_WHITE);
  EXPECT_EQ(ProgramSimulatedIOBoard().LightMask(), 1u << 1);

  KMUSBCameraSDK::Exit();
  KMUSBIOBoard::Exit();
  Selection<CameraTransport>::Set(nullptr);
  Selection<HidTransport>::Set(nullptr);
  test::ResetIOBoardLayers();
}

}  // namespace
}  // namespace km
