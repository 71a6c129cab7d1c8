// The HID channel (CHidIO, CHidCmd) over a transport of the test's own, the
// transport's selection, and the hidapi backend on a machine without the
// board.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "HidIO.h"
#include "KMUSBIOBoard.h"
#include "KMUSBIOBoardSDK.h"
#include "KMTestSupport.h"
#include "platform/HidTransport.h"
#include "platform/HidapiTransport.h"
#include "sim/SimulatedIOBoardFixture.h"

namespace km {
namespace {

// Lists every device it holds whatever ids are asked for (as a walk over
// all HID interfaces would) and records the reports written.
class FakeHidTransport : public HidTransport {
 public:
  void Enumerate(uint16_t, uint16_t, std::vector<HidDeviceInfo>& out) override {
    ++enumerations;
    out.insert(out.end(), devices.begin(), devices.end());
  }
  bool Open(const std::string& path, uint16_t vendor, uint16_t product) override {
    ++opens;
    openPath.clear();
    for (const HidDeviceInfo& d : devices) {
      if (d.path == path && d.vendor == vendor && d.product == product) openPath = path;
    }
    return !openPath.empty();
  }
  bool IsOpen() const override { return !openPath.empty(); }
  bool Write(const uint8_t* report, size_t count, size_t& written, uint32_t) override {
    if (openPath.empty() || failWrite) return false;
    writes.emplace_back(report, report + count);
    written = count;
    return true;
  }
  bool Read(uint8_t* report, size_t count, size_t& received, uint32_t) override {
    if (openPath.empty() || reads.empty()) return false;
    const std::vector<uint8_t> r = reads.front();
    reads.pop_front();
    received = r.size() < count ? r.size() : count;
    std::copy(r.begin(), r.begin() + static_cast<long>(received), report);
    return true;
  }
  void Close() override { openPath.clear(); }

  std::vector<HidDeviceInfo> devices;
  std::string openPath;
  std::vector<std::vector<uint8_t>> writes;
  std::deque<std::vector<uint8_t>> reads;
  bool failWrite = false;
  int enumerations = 0;
  int opens = 0;
};

class HidChannelTest : public ::testing::Test {
 protected:
  FakeHidTransport fake;
  Selection<HidTransport>::Scoped use{fake};
  CHidCmd channel;
};

TEST_F(HidChannelTest, WritesFrameThePacketAsA65ByteReport) {
  fake.devices = {{"hid0", 0x0416, 0x1005}};
  ASSERT_TRUE(channel.Open(0x0416, 0x1005));

  uint8_t packet[64];
  for (int i = 0; i < 64; ++i) packet[i] = static_cast<uint8_t>(i + 1);
  size_t written = 0;
  ASSERT_TRUE(channel.Write(packet, sizeof packet, written, 100));
  EXPECT_EQ(written, 64u);
  ASSERT_EQ(fake.writes.size(), 1u);
  ASSERT_EQ(fake.writes[0].size(), 65u);
  EXPECT_EQ(fake.writes[0][0], 0);
  EXPECT_EQ(std::vector<uint8_t>(fake.writes[0].begin() + 1, fake.writes[0].end()),
            std::vector<uint8_t>(packet, packet + 64));

  // A short buffer is padded with 0xCC up to the full report.
  ASSERT_TRUE(channel.Write(packet, 10, written, 100));
  ASSERT_EQ(fake.writes[1].size(), 65u);
  EXPECT_EQ(fake.writes[1][0], 0);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(fake.writes[1][i], i) << i;
  for (int i = 11; i < 65; ++i) EXPECT_EQ(fake.writes[1][i], 0xCC) << i;

  fake.failWrite = true;
  EXPECT_FALSE(channel.Write(packet, sizeof packet, written, 100));
  EXPECT_EQ(written, 0u);
}

TEST_F(HidChannelTest, ReadsDropTheReportIdAndCopyNothingOnFailure) {
  fake.devices = {{"hid0", 0x0416, 0x1005}};
  ASSERT_TRUE(channel.Open(0x0416, 0x1005));
  std::vector<uint8_t> report(65);
  for (size_t i = 0; i < report.size(); ++i) report[i] = static_cast<uint8_t>(i);
  fake.reads.push_back(report);
  fake.reads.push_back({0, 7, 8, 9});

  uint8_t packet[64] = {};
  size_t received = 0;
  ASSERT_TRUE(channel.Read(packet, received, 100));
  EXPECT_EQ(received, 64u);
  EXPECT_EQ(packet[0], 1);
  EXPECT_EQ(packet[63], 64);

  uint8_t shortPacket[64] = {};
  ASSERT_TRUE(channel.Read(shortPacket, received, 100));
  EXPECT_EQ(received, 3u);
  EXPECT_EQ(test::Hex(shortPacket, 4), "07 08 09 00");

  // A board that stops answering: false after the time-out, nothing copied.
  uint8_t untouched[64];
  memset(untouched, 0x5A, sizeof untouched);
  EXPECT_FALSE(channel.Read(untouched, received, 100));
  EXPECT_EQ(received, 0u);
  for (uint8_t b : untouched) ASSERT_EQ(b, 0x5A);
}

TEST_F(HidChannelTest, OpensOnlyTheDeviceWithBothIds) {
  fake.devices = {{"hid-other", 0x0416, 0x1006}, {"hid-board", 0x0416, 0x1005}, {"hid-third", 0x1234, 0x1005}};
  ASSERT_TRUE(channel.Open(0x0416, 0x1005));
  EXPECT_EQ(fake.openPath, "hid-board");
  EXPECT_FALSE(channel.Open(0x0416, 0x1007));
  EXPECT_TRUE(fake.openPath.empty());
}

TEST_F(HidChannelTest, RemembersThePathAndWalksAgainWhenItChanged) {
  fake.devices = {{"hid-board", 0x0416, 0x1005}};
  ASSERT_TRUE(channel.Open(0x0416, 0x1005));
  ASSERT_TRUE(channel.Open(0x0416, 0x1005));
  EXPECT_EQ(fake.enumerations, 1);
  EXPECT_EQ(fake.opens, 2);

  // Replugged under another path: the remembered one fails, the walk finds
  // the new one.
  fake.devices = {{"hid-board-2", 0x0416, 0x1005}};
  ASSERT_TRUE(channel.Open(0x0416, 0x1005));
  EXPECT_EQ(fake.openPath, "hid-board-2");
  EXPECT_EQ(fake.enumerations, 2);

  // Unplugged: not found, and the channel is closed.
  fake.devices.clear();
  EXPECT_FALSE(channel.Open(0x0416, 0x1005));
  EXPECT_FALSE(fake.IsOpen());
}

TEST(HidSelectionTest, HidapiUnlessATransportIsPutIn) {
  ASSERT_FALSE(Selection<HidTransport>::Replaced());
  EXPECT_EQ(&Selection<HidTransport>::Get(), static_cast<HidTransport*>(&ProgramHidapiTransport()));
  FakeHidTransport outer;
  {
    Selection<HidTransport>::Scoped useOuter(outer);
    {
      FakeHidTransport inner;
      Selection<HidTransport>::Scoped useInner(inner);
      EXPECT_EQ(&Selection<HidTransport>::Get(), static_cast<HidTransport*>(&inner));
    }
    EXPECT_EQ(&Selection<HidTransport>::Get(), static_cast<HidTransport*>(&outer));
    // The channel works through whatever is selected when it is used.
    outer.devices = {{"hid0", 0x0416, 0x1005}};
    CHidCmd channel;
    EXPECT_TRUE(channel.Open(0x0416, 0x1005));
    EXPECT_EQ(outer.openPath, "hid0");
  }
  EXPECT_EQ(&Selection<HidTransport>::Get(), static_cast<HidTransport*>(&ProgramHidapiTransport()));
}

// This machine has no IO board: the hidapi backend finds nothing, and the
// board layers report a clean absence.
TEST(HidapiBackendTest, ReportsNotFoundWithoutTheBoard) {
  HidapiTransport hidapi;
  std::vector<HidDeviceInfo> devices;
  hidapi.Enumerate(0xFFFF, 0xFFFE, devices);
  EXPECT_TRUE(devices.empty());
  EXPECT_FALSE(hidapi.Open("/dev/no-such-hidraw", 0xFFFF, 0xFFFE));
  EXPECT_FALSE(hidapi.IsOpen());
  uint8_t report[65] = {};
  size_t count = 0;
  EXPECT_FALSE(hidapi.Write(report, sizeof report, count, 100));
  EXPECT_FALSE(hidapi.Read(report, sizeof report, count, 100));

  test::ResetIOBoardLayers();
  SetIOBoardIds(0xFFFF, 0xFFFE);
  test::LogCapture log;
  EXPECT_EQ(KMUSBIOBoardSDK::Init(), -5);
  EXPECT_TRUE(log.Contains("[KMUSBIOBoardSDK::Init("));
  EXPECT_TRUE(log.Contains(",-5)]Init Fail"));
  EXPECT_FALSE(KMUSBIOBoard::Init());
  test::ResetIOBoardLayers();
}

}  // namespace
}  // namespace km
