// USB bus layer over libusb 0.1: the start-up bus scan, the presence test of
// a device by its ids, a general device handle with bulk and control
// transfers, and the printer hooks of the print path.
//
// Every libusb call goes through UsbBus, chosen as Selection<UsbBus>, so
// tests can put a bus of their own in place of libusb's. The bus scan (find busses, find devices, walk the
// lists) rebuilds libusb's global device lists; it runs under UsbBusMutex,
// which the camera's USB backend takes too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <usb.h>
#include <wx/thread.h>

#include "KMSelection.h"

namespace km {

// The libusb 0.1 calls this system uses, one to one.
class UsbBus {
 public:
  virtual ~UsbBus() = default;
  virtual void SetDebug(int level) = 0;
  virtual void Init() = 0;
  virtual int FindBusses() = 0;
  virtual int FindDevices() = 0;
  virtual struct usb_bus* GetBusses() = 0;
  virtual usb_dev_handle* Open(struct usb_device* device) = 0;
  virtual int Close(usb_dev_handle* handle) = 0;
  virtual int SetConfiguration(usb_dev_handle* handle, int configuration) = 0;
  virtual int ClaimInterface(usb_dev_handle* handle, int interface) = 0;
  virtual int ReleaseInterface(usb_dev_handle* handle, int interface) = 0;
  // Name of the kernel driver bound to the interface; negative when none.
  virtual int GetDriver(usb_dev_handle* handle, int interface, char* name, unsigned int size) = 0;
  virtual int DetachKernelDriver(usb_dev_handle* handle, int interface) = 0;
  virtual int BulkRead(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeoutMs) = 0;
  virtual int BulkWrite(usb_dev_handle* handle, int endpoint, const char* bytes, int size,
                        int timeoutMs) = 0;
  virtual int ControlMsg(usb_dev_handle* handle, int requestType, int request, int value, int index,
                         char* bytes, int size, int timeoutMs) = 0;
  // Text of the last libusb error.
  virtual const char* StrError() = 0;
};

// libusb itself.
UsbBus& LibUsbBus();
// The bus in use is Selection<UsbBus>: libusb unless a test put another in
// (before any scan).
template <>
UsbBus& DefaultSelection<UsbBus>();
// Serialises every scan of the bus (recursive).
wxMutex& UsbBusMutex();
// Rescans the bus under UsbBusMutex and calls visit for every device in bus
// order until it returns true; the lock is held meanwhile, so visit may open
// the device. Returns the device visit stopped at, or null.
struct usb_device* ScanUsbBus(UsbBus& bus, const std::function<bool(struct usb_device*)>& visit);

// An opened USB device: its interface claimed, its bulk endpoints known.
class KMUSBHandle {
 public:
  KMUSBHandle();
  virtual ~KMUSBHandle();
  KMUSBHandle(const KMUSBHandle&) = delete;
  KMUSBHandle& operator=(const KMUSBHandle&) = delete;

  // Opens the device, sets its first configuration, claims its first
  // interface, logs its descriptors and records its endpoints. False, with
  // nothing left open, when the device does not open or its interface cannot
  // be claimed (a refused configuration is only logged).
  bool Open(struct usb_device* device);
  bool Close();
  // Reads from the IN endpoint until n bytes arrived; a time-out or an
  // empty read ends the transfer early. Bytes read, 0 on failure.
  int BulkRead(unsigned char* buffer, int n, int timeoutMs);
  // One write to the OUT endpoint: bytes written, 0 on failure.
  int BulkWrite(const unsigned char* buffer, int n, int timeoutMs);
  bool ClassRequestIn(uint8_t request, uint16_t value, uint16_t index, uint16_t size,
                      unsigned char* buffer, int timeoutMs);
  bool GetReport(uint16_t value, uint16_t index, uint16_t size, unsigned char* buffer, int timeoutMs);
  bool VendorRequestOut(uint16_t value, uint16_t index, uint16_t size, unsigned char* buffer,
                        int timeoutMs);

  void SetIds(int productId, int vendorId) {
    m_productId = productId;
    m_vendorId = vendorId;
  }
  bool IsOpen() const { return m_handle != nullptr; }
  int ProductId() const { return m_productId; }
  int VendorId() const { return m_vendorId; }
  int InEndpoint() const { return m_inEndpoint; }
  int OutEndpoint() const { return m_outEndpoint; }

 private:
  bool ControlTransfer(int requestType, int request, uint16_t value, uint16_t index, uint16_t size,
                       unsigned char* buffer, int timeoutMs);

  UsbBus& m_bus;
  usb_dev_handle* m_handle = nullptr;
  int m_productId = -1;
  int m_vendorId = -1;
  int m_outEndpoint = -1;
  int m_inEndpoint = -1;
};

namespace KMUSB {

// Once per run: scans the bus and logs every device. Always true.
bool Init();
// Nothing to release. Always true.
bool Exit();
// Scans the bus again: true when a device has both ids.
bool IsDevicePresent(int productId, int vendorId);
// Scans the bus again and opens the first device with both ids that opens.
std::unique_ptr<KMUSBHandle> Open(int productId, int vendorId);

// Printer hooks of the print path. No printer object is ever created.
bool IsPrinterReady();
bool ReleasePrinter();
bool IsPrinterPresent();

}  // namespace KMUSB

}  // namespace km
