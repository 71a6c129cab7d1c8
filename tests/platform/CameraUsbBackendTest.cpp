// The camera's libusb backend over a bus of the tests' own, and over the
// machine's real bus, where no camera is attached.
#include <gtest/gtest.h>

#include "KMUSB.h"
#include "platform/CameraUsbBackend.h"
#include "platform/CameraFakeUsbBus.h"

namespace km {
namespace {

using test::FakeDevice;
using test::FakeEndpoint;
using test::FakeUsbBus;

FakeDevice Camera(std::vector<FakeEndpoint> endpoints) {
  FakeDevice d;
  d.vendor = CameraVendorId;
  d.product = CameraProductId;
  d.endpoints = std::move(endpoints);
  return d;
}

TEST(CameraUsbBackend, OpensTheFirstCameraInBusOrderAndItsBulkEndpoints) {
  FakeDevice scanner = Camera({{0x81}, {0x02}});
  scanner.product = 0x0140;  // same vendor, another product
  FakeDevice first = Camera({{0x81, USB_ENDPOINT_TYPE_INTERRUPT}, {0x86}, {0x01}, {0x88}, {0x04}});
  first.kernelDriver = true;
  first.interfaceNumber = 1;
  FakeUsbBus bus({{scanner}, {first, Camera({{0x81}, {0x02}})}});
  CameraUsbTransport transport(bus);

  ASSERT_TRUE(transport.Open());
  EXPECT_TRUE(transport.IsOpen());
  EXPECT_EQ(transport.InEndpoint(), 0x86);  // the interrupt endpoint is no bulk pipe
  EXPECT_EQ(transport.OutEndpoint(), 0x01);
  ASSERT_EQ(bus.CallsNamed("open").size(), 1u);
  EXPECT_EQ(bus.CallsNamed("open")[0].device, 1);
  ASSERT_EQ(bus.CallsNamed("detach_kernel_driver").size(), 1u);
  EXPECT_EQ(bus.CallsNamed("detach_kernel_driver")[0].value, 1);
  ASSERT_EQ(bus.CallsNamed("claim_interface").size(), 1u);
  EXPECT_EQ(bus.CallsNamed("claim_interface")[0].value, 1);
  EXPECT_TRUE(bus.ScansLocked());

  transport.Close();
  EXPECT_FALSE(transport.IsOpen());
  EXPECT_EQ(bus.OpenHandles(), 0);
  EXPECT_EQ(bus.CallsNamed("release_interface").size(), 1u);
}

TEST(CameraUsbBackend, PassesOverCamerasThatCannotBeUsed) {
  FakeDevice unclaimable = Camera({{0x81}, {0x02}});
  unclaimable.claimFails = true;
  FakeDevice noBulk = Camera({{0x81, USB_ENDPOINT_TYPE_INTERRUPT}});
  FakeDevice noDescriptors = Camera({});
  noDescriptors.noDescriptors = true;
  FakeDevice unopenable = Camera({{0x81}, {0x02}});
  unopenable.openFails = true;
  FakeUsbBus bus({{unclaimable, noBulk, noDescriptors, unopenable, Camera({{0x82}, {0x03}})}});
  CameraUsbTransport transport(bus);

  ASSERT_TRUE(transport.Open());
  EXPECT_EQ(transport.InEndpoint(), 0x82);
  EXPECT_EQ(bus.OpenHandles(), 1);  // the refused camera was closed again
}

TEST(CameraUsbBackend, NoCameraLeavesNothingOpen) {
  FakeUsbBus bus({{FakeDevice{0x1D6B, 0x0002, {{0x81}}}}, {}});
  CameraUsbTransport transport(bus);
  EXPECT_FALSE(transport.Open());
  EXPECT_FALSE(transport.IsOpen());
  EXPECT_EQ(bus.OpenHandles(), 0);
  unsigned char buffer[16];
  EXPECT_EQ(transport.BulkWrite(buffer, 8, 200), 0);
  EXPECT_EQ(transport.BulkRead(buffer, 16, 200), 0);
  EXPECT_TRUE(bus.CallsNamed("bulk_read").empty());
}

TEST(CameraUsbBackend, TransfersApplyTheirTimeOut) {
  FakeUsbBus bus({{Camera({{0x81}, {0x02}})}});
  CameraUsbTransport transport(bus);
  ASSERT_TRUE(transport.Open());
  unsigned char buffer[64] = {};

  bus.reads.push_back({16});
  EXPECT_EQ(transport.BulkRead(buffer, 64, 200), 16);
  EXPECT_EQ(transport.BulkRead(buffer, 64, 60000), 0);  // silent camera: time-out
  EXPECT_EQ(transport.BulkWrite(buffer, 8, 0), 8);
  bus.writes.push_back({-19});
  EXPECT_EQ(transport.BulkWrite(buffer, 8, 200), 0);

  const auto reads = bus.CallsNamed("bulk_read");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].endpoint, 0x81);
  EXPECT_EQ(reads[0].timeoutMs, 200);
  EXPECT_EQ(reads[1].timeoutMs, 60000);
  const auto writes = bus.CallsNamed("bulk_write");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].endpoint, 0x02);
  // libusb would wait for ever on a time-out of 0.
  EXPECT_EQ(writes[0].timeoutMs, CameraUsbTransport::DefaultTimeoutMs);
}

// The program's transport scans the bus selected when it opens, so a bus put
// in later is the one it finds the camera on.
TEST(CameraUsbBackend, TheProgramsTransportOpensOnTheSelectedBus) {
  EXPECT_EQ(&Selection<CameraTransport>::Get(), static_cast<CameraTransport*>(&ProgramCameraUsbTransport()));
  FakeUsbBus bus({{Camera({{0x83}, {0x04}})}});
  {
    Selection<UsbBus>::Scoped useBus(bus);
    CameraUsbTransport& transport = ProgramCameraUsbTransport();
    ASSERT_TRUE(transport.Open());
    EXPECT_EQ(transport.InEndpoint(), 0x83);
    EXPECT_EQ(bus.CallsNamed("open").size(), 1u);
    transport.Close();
  }
  EXPECT_EQ(bus.OpenHandles(), 0);
}

// This machine has no camera: libusb itself must report a clean "not found".
TEST(CameraUsbBackend, RealBusWithoutCameraIsNotFound) {
  if (KMUSB::IsDevicePresent(CameraProductId, CameraVendorId)) {
    GTEST_SKIP() << "a camera is attached";
  }
  CameraUsbTransport transport(LibUsbBus());
  EXPECT_FALSE(transport.Open());
  EXPECT_FALSE(transport.IsOpen());
}

}  // namespace
}  // namespace km
