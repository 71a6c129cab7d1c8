// The USB bus layer over a bus of the tests' own: the once-per-run scan
// with its log, presence tests, device handles and their transfers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KMUSB.h"
#include "platform/CameraFakeUsbBus.h"
#include "KMTestSupport.h"

namespace km {
namespace {

using test::FakeDevice;
using test::FakeUsbBus;
using test::LogCapture;
using ScopedUsbBus = Selection<UsbBus>::Scoped;

// The vendor id comes first here, while the KMUSB calls below take the product id first. The
// default endpoints are one of each direction: the top bit of 0x81 marks it as going in to the
// host, and 0x02 lacks that bit.
FakeDevice Device(uint16_t vendor, uint16_t product, std::vector<test::FakeEndpoint> endpoints = {
                                                         {0x81}, {0x02}}) {
  FakeDevice d;
  d.vendor = vendor;
  d.product = product;
  d.endpoints = std::move(endpoints);
  return d;
}

// The only test of this program that runs the scan: it happens once per run.
TEST(KMUSBInit, LogsEveryDeviceOfEveryBusOncePerRun) {
  // Two buses, with two devices and one, so the scan must cross from bus to bus. The log shows ids
  // in decimal: 0x05E3 becomes VID=1507 and 0x0142 becomes PID=322.
  FakeUsbBus bus({{Device(0x1D6B, 0x0002), Device(0x05E3, 0x0142)}, {Device(0x04D8, 0x003F)}});
  ScopedUsbBus scoped(bus);
  LogCapture log;

  EXPECT_TRUE(KMUSB::Init());
  const std::vector<std::string> lines = log.Lines();
  // One line for the start, three for the devices and one for the end. The ASSERT ends the test on
  // a shorter log, before the indexes below could run past the vector.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("Start USB Device"), std::string::npos);
  EXPECT_NE(lines[1].find("Find USB Device PID=2 VID=7531"), std::string::npos);
  EXPECT_NE(lines[2].find("Find USB Device PID=322 VID=1507"), std::string::npos);
  EXPECT_NE(lines[3].find("Find USB Device PID=63 VID=1240"), std::string::npos);
  EXPECT_NE(lines[4].find("End USB Device"), std::string::npos);
  for (LogLevel level : log.Levels()) EXPECT_EQ(level, LOG_MESSAGE);
  ASSERT_FALSE(bus.CallsNamed("set_debug").empty());
  EXPECT_EQ(bus.CallsNamed("set_debug")[0].value, 1);
  EXPECT_EQ(bus.CallsNamed("init").size(), 1u);
  EXPECT_TRUE(bus.ScansLocked());

  // With the log and the call list emptied, a second Init must return true and add to neither. A
  // test that called Init before this one would use up the scan and leave nothing to check above.
  log.Clear();
  bus.calls.clear();
  EXPECT_TRUE(KMUSB::Init());
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(bus.calls.empty());
  EXPECT_TRUE(KMUSB::Exit());
}

TEST(KMUSBPresence, MatchesBothIdsOnAFreshScan) {
  FakeUsbBus bus({{Device(0x1D6B, 0x0002)}, {Device(0x1234, 0x81C9)}});
  ScopedUsbBus scoped(bus);
  EXPECT_TRUE(KMUSB::IsDevicePresent(0x81C9, 0x1234));
  EXPECT_FALSE(KMUSB::IsDevicePresent(0x1234, 0x81C9));  // ids swapped
  EXPECT_FALSE(KMUSB::IsDevicePresent(0x5001, 0x1234));
  // Three queries make three scans: no answer is kept from one query to the next.
  EXPECT_EQ(bus.Scans(), 3);
  EXPECT_TRUE(bus.ScansLocked());
}

TEST(KMUSBOpen, RecordsTheLastEndpointOfEachDirectionAndLogsTheDescriptors) {
  // 0x81 and 0x83 have the same direction, so the later one replaces the earlier as InEndpoint,
  // while 0x02 is the sole out endpoint.
  FakeDevice d = Device(0x1234, 0x5678, {{0x81}, {0x02}, {0x83}});
  // The configuration value and the interface number differ, so passing one in place of the other
  // would show in the calls checked below.
  d.configurationValue = 3;
  d.interfaceNumber = 2;
  FakeUsbBus bus({{Device(0x1D6B, 0x0002), d}});
  ScopedUsbBus scoped(bus);
  LogCapture log;

  std::unique_ptr<KMUSBHandle> handle = KMUSB::Open(0x5678, 0x1234);
  ASSERT_TRUE(handle);
  EXPECT_TRUE(handle->IsOpen());
  EXPECT_EQ(handle->InEndpoint(), 0x83);
  EXPECT_EQ(handle->OutEndpoint(), 0x02);
  EXPECT_EQ(handle->ProductId(), 0x5678);
  EXPECT_EQ(handle->VendorId(), 0x1234);
  ASSERT_EQ(bus.CallsNamed("set_configuration").size(), 1u);
  EXPECT_EQ(bus.CallsNamed("set_configuration")[0].value, 3);
  ASSERT_EQ(bus.CallsNamed("claim_interface").size(), 1u);
  EXPECT_EQ(bus.CallsNamed("claim_interface")[0].value, 2);
  EXPECT_EQ(bus.CallsNamed("open").size(), 1u);  // the other device is not touched

  EXPECT_TRUE(log.Contains("Get USB Device PID=22136 VID=4660"));
  EXPECT_TRUE(log.Contains(":descriptor"));
  EXPECT_TRUE(log.Contains("--idVendor=4660"));
  EXPECT_TRUE(log.Contains("----bConfigurationValue 3"));
  EXPECT_TRUE(log.Contains("------bInterfaceNumber 2"));
  EXPECT_TRUE(log.Contains("------endpoint 2"));
  EXPECT_TRUE(log.Contains("--------bEndpointAddress 83"));
  EXPECT_TRUE(log.Contains("--------bEndpointAddress 02"));
  // One such line per endpoint, and this device has three.
  EXPECT_EQ(log.Count("--------bSynchAddress 00"), 3u);

  // Emptied first, so that the two lines counted below come from closing alone.
  log.Clear();
  handle.reset();  // deleting the handle closes the device
  EXPECT_EQ(bus.OpenHandles(), 0);
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("usb_close-start"), std::string::npos);
  EXPECT_NE(lines[1].find("usb_close-end"), std::string::npos);
}

TEST(KMUSBOpen, GoesOnPastADeviceThatDoesNotOpen) {
  FakeDevice broken = Device(0x1234, 0x5678);
  broken.openFails = true;
  // Both devices have the same ids but sit on different buses, so the search must go on to the
  // next bus after the failure. The second open call has device 1, counted from zero.
  FakeUsbBus bus({{broken}, {Device(0x1234, 0x5678)}});
  ScopedUsbBus scoped(bus);
  LogCapture log;

  std::unique_ptr<KMUSBHandle> handle = KMUSB::Open(0x5678, 0x1234);
  ASSERT_TRUE(handle);
  EXPECT_TRUE(log.Contains("Couldn't open device: fake error"));
  ASSERT_EQ(bus.CallsNamed("open").size(), 2u);
  EXPECT_EQ(bus.CallsNamed("open")[1].device, 1);

  EXPECT_FALSE(KMUSB::Open(0x9999, 0x1234));
}

TEST(KMUSBOpen, ARefusedConfigurationIsLoggedAndTheOpenGoesOn) {
  FakeDevice d = Device(0x1234, 0x5678);
  d.configurationFails = true;
  FakeUsbBus bus({{d}});
  ScopedUsbBus scoped(bus);
  LogCapture log;

  std::unique_ptr<KMUSBHandle> handle = KMUSB::Open(0x5678, 0x1234);
  ASSERT_TRUE(handle);
  EXPECT_TRUE(log.Contains("Couldn't set configuration: fake error"));
  EXPECT_FALSE(log.Contains("Couldn't claim interface"));
  // The open went on to read the endpoints, here the default 0x81, although the configuration was
  // refused.
  EXPECT_EQ(handle->InEndpoint(), 0x81);
}

// A device whose interface cannot be claimed is no open device: the open
// fails with nothing left open, and KMUSB::Open goes on to the next one.
TEST(KMUSBOpen, AnInterfaceThatCannotBeClaimedFailsTheOpen) {
  FakeDevice claimed = Device(0x1234, 0x5678);
  claimed.claimFails = true;
  FakeDevice noDescriptors = Device(0x1234, 0x5678);
  noDescriptors.noDescriptors = true;
  // Both faults end alike: a claim that the bus refuses, and a device without descriptors, which
  // has no interface to claim.
  for (const FakeDevice& d : {claimed, noDescriptors}) {
    FakeUsbBus bus({{d}});
    ScopedUsbBus scoped(bus);
    LogCapture log;
    // Declared after the bus and its selection, so it is destroyed before them.
    KMUSBHandle handle;
    // Opened directly, so that the state of the handle after the failure can be seen; KMUSB::Open
    // below gives just a null pointer.
    EXPECT_FALSE(handle.Open(bus.GetBusses()->devices));
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(bus.OpenHandles(), 0);
    EXPECT_TRUE(log.Contains("Couldn't claim interface: "));
    // The open stops at the claim, before the descriptors are logged.
    EXPECT_FALSE(log.Contains(":descriptor"));
    EXPECT_FALSE(KMUSB::Open(0x5678, 0x1234));
  }

  // These endpoints differ from the 0x81 and 0x02 of the first device, so 0x85 proves which of the
  // two devices with equal ids was opened.
  FakeDevice second = Device(0x1234, 0x5678, {{0x85}, {0x06}});
  FakeUsbBus bus({{claimed, second}});
  ScopedUsbBus scoped(bus);
  std::unique_ptr<KMUSBHandle> handle = KMUSB::Open(0x5678, 0x1234);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->InEndpoint(), 0x85);
  // The refused device must have been closed again, or two handles would be open here.
  EXPECT_EQ(bus.OpenHandles(), 1);
}

// Gives each test an open handle on a bus with one device. Members are destroyed in reverse order,
// so the handle closes while the bus is still selected, and the bus itself goes last. Keep the
// order of bus, scoped and handle.
class KMUSBHandleTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = KMUSB::Open(0x5678, 0x1234);
    ASSERT_TRUE(handle);
    // Drops the calls made by opening, so that the tests see their own transfers alone.
    bus.calls.clear();
  }
  FakeUsbBus bus{{{Device(0x1234, 0x5678, {{0x81}, {0x02}})}}};
  ScopedUsbBus scoped{bus};
  std::unique_ptr<KMUSBHandle> handle;
  unsigned char buffer[512] = {};
};

TEST_F(KMUSBHandleTransfer, BulkReadEndsOnTimeOutErrorOrEmptyRead) {
  // Each result is the return value of one read on the bus, and BulkRead adds them up. The codes
  // -110 and -116 keep what has arrived, so 60 + 40 gives 100; -5 discards it and gives 0. An
  // empty read ends the loop, so the 50 queued after it is not counted.
  struct Case {
    const char* what;
    std::vector<int> results;
    int expected;
    const char* logged;
  } cases[] = {
      {"time-out after 100 bytes", {100, -110}, 100, nullptr},
      {"other time-out code", {60, 40, -116}, 100, nullptr},
      {"three reads fill the buffer", {200, 200, 112}, 512, nullptr},
      {"an error loses the transfer", {100, -5}, 0, "ReturnLen=-5 Fail=fake error"},
      {"an empty read ends it", {100, 0, 50}, 100, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    // Removes results that the case before may have left unread.
    bus.reads.clear();
    for (int r : c.results) bus.reads.push_back({r});
    bus.calls.clear();
    EXPECT_EQ(handle->BulkRead(buffer, 512, 1000), c.expected);
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged));
    } else {
      EXPECT_TRUE(log.Lines().empty());
    }
    const std::vector<test::FakeCall> reads = bus.CallsNamed("bulk_read");
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0].endpoint, 0x81);
    EXPECT_EQ(reads[0].size, 512);
    EXPECT_EQ(reads[0].timeoutMs, 1000);
    if (reads.size() > 1) {
      // The second read asks for the rest of the buffer: after 100 bytes that is 512 - 100 = 412.
      EXPECT_EQ(reads[1].size, 512 - c.results[0]);
    }
  }
}

TEST_F(KMUSBHandleTransfer, BulkWriteIsOneTransferToTheOutEndpoint) {
  LogCapture log;
  EXPECT_EQ(handle->BulkWrite(buffer, 64, 300), 64);
  ASSERT_EQ(bus.CallsNamed("bulk_write").size(), 1u);
  EXPECT_EQ(bus.CallsNamed("bulk_write")[0].endpoint, 0x02);
  EXPECT_EQ(bus.CallsNamed("bulk_write")[0].timeoutMs, 300);

  // A queued result replaces the full-length success seen above. The negative code reaches the
  // log, but the caller gets 0.
  bus.writes.push_back({-19});
  EXPECT_EQ(handle->BulkWrite(buffer, 64, 300), 0);
  EXPECT_TRUE(log.Contains("ReturnLen=-19 Fail=fake error"));
}

TEST_F(KMUSBHandleTransfer, ControlTransfersPassTheirRequestTypeAndArguments) {
  struct Case {
    const char* what;
    std::function<bool()> call;
    // The request type packs direction, kind and recipient: 0xA1 is 0x80 (in) + 0x20 (class) +
    // 0x01 (interface), and 0x40 is out, vendor, device. GetReport and VendorRequestOut take no
    // request number; they must supply 1 and 12 themselves.
    int requestType, request, value, index, size, timeout;
  } cases[] = {
      {"class request in",
       [&] { return handle->ClassRequestIn(9, 0x0300, 1, 64, buffer, 500); }, 0xA1, 9, 0x0300, 1,
       64, 500},
      {"get report", [&] { return handle->GetReport(0x0100, 0, 8, buffer, 250); }, 0xA1, 1, 0x0100,
       0, 8, 250},
      {"vendor request out",
       [&] { return handle->VendorRequestOut(7, 2, 16, buffer, 100); }, 0x40, 12, 7, 2, 16, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bus.calls.clear();
    // Zero bytes transferred still counts as success; it takes a negative result, as set below, to
    // fail the call.
    bus.controlResult = 0;
    EXPECT_TRUE(c.call());
    ASSERT_EQ(bus.calls.size(), 1u);
    // A reference into bus.calls, so it must be read before the second c.call() below, which
    // records another call and may move the elements.
    const test::FakeCall& call = bus.calls[0];
    EXPECT_EQ(call.requestType, c.requestType);
    EXPECT_EQ(call.request, c.request);
    EXPECT_EQ(call.value, c.value);
    EXPECT_EQ(call.index, c.index);
    EXPECT_EQ(call.size, c.size);
    EXPECT_EQ(call.timeoutMs, c.timeout);

    LogCapture log;
    bus.controlResult = -32;
    EXPECT_FALSE(c.call());
    EXPECT_TRUE(log.Contains("iRet=-32 fail=fake error"));
  }
}

}  // namespace
}  // namespace km
