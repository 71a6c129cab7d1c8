// A USB bus of the tests' own behind the libusb 0.1 calls: busses and
// devices with their descriptors, scripted bulk transfers, and a record of
// every call.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "KMUSB.h"

namespace km {
namespace test {

struct FakeEndpoint {
  uint8_t address;
  uint8_t attributes = USB_ENDPOINT_TYPE_BULK;
};

struct FakeDevice {
  uint16_t vendor = 0;
  uint16_t product = 0;
  std::vector<FakeEndpoint> endpoints;
  uint8_t configurationValue = 1;
  uint8_t interfaceNumber = 0;
  bool noDescriptors = false;  // libusb could not read its configuration
  bool openFails = false;
  bool configurationFails = false;
  bool claimFails = false;
  bool kernelDriver = false;  // a kernel driver is bound to its interface
};

// One scripted result of a bulk transfer: a count (the bytes moved) or a
// negative libusb error.
struct FakeTransfer {
  int result;
};

struct FakeCall {
  std::string name;
  int device = -1;  // index in bus order
  int endpoint = 0;
  int size = 0;
  int timeoutMs = 0;
  int requestType = 0;
  int request = 0;
  int value = 0;
  int index = 0;
};

class FakeUsbBus : public UsbBus {
 public:
  // Devices by bus, in bus order.
  explicit FakeUsbBus(const std::vector<std::vector<FakeDevice>>& busses);
  ~FakeUsbBus() override;

  void SetDebug(int level) override;
  void Init() override;
  int FindBusses() override;
  int FindDevices() override;
  struct usb_bus* GetBusses() override;
  usb_dev_handle* Open(struct usb_device* device) override;
  int Close(usb_dev_handle* handle) override;
  int SetConfiguration(usb_dev_handle* handle, int configuration) override;
  int ClaimInterface(usb_dev_handle* handle, int interface) override;
  int ReleaseInterface(usb_dev_handle* handle, int interface) override;
  int GetDriver(usb_dev_handle* handle, int interface, char* name, unsigned int size) override;
  int DetachKernelDriver(usb_dev_handle* handle, int interface) override;
  int BulkRead(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeoutMs) override;
  int BulkWrite(usb_dev_handle* handle, int endpoint, const char* bytes, int size,
                int timeoutMs) override;
  int ControlMsg(usb_dev_handle* handle, int requestType, int request, int value, int index,
                 char* bytes, int size, int timeoutMs) override;
  const char* StrError() override { return "fake error"; }

  // Results of the coming bulk reads and writes; an empty script times out
  // (reads) or writes everything (writes).
  std::deque<FakeTransfer> reads;
  std::deque<FakeTransfer> writes;
  int controlResult = 0;

  std::vector<FakeCall> calls;
  std::vector<FakeCall> CallsNamed(const std::string& name) const;
  int OpenHandles() const { return m_openHandles; }
  // Whether UsbBusMutex was held by the caller during every bus scan.
  bool ScansLocked() const { return m_scansLocked; }
  int Scans() const { return m_scans; }

 private:
  struct Handle;
  int DeviceIndex(usb_dev_handle* handle) const;
  void Record(const FakeCall& call) { calls.push_back(call); }

  std::vector<FakeDevice> m_specs;
  std::vector<std::unique_ptr<struct usb_bus>> m_busses;
  std::vector<std::unique_ptr<struct usb_device>> m_devices;
  std::vector<std::unique_ptr<struct usb_config_descriptor>> m_configs;
  std::vector<std::unique_ptr<struct usb_interface>> m_interfaces;
  std::vector<std::unique_ptr<struct usb_interface_descriptor>> m_altsettings;
  std::vector<std::unique_ptr<struct usb_endpoint_descriptor[]>> m_endpoints;
  std::vector<std::unique_ptr<Handle>> m_handles;
  int m_openHandles = 0;
  bool m_scansLocked = true;
  int m_scans = 0;
};

}  // namespace test
}  // namespace km
