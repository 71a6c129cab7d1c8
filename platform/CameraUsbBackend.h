// The camera on the USB bus through libusb 0.1: the first device in bus
// order with the camera's ids, its configuration set, its first interface
// claimed (a bound kernel driver detached first) and its bulk endpoints.
#pragma once

#include <usb.h>

#include "KMUSB.h"
#include "platform/CameraTransport.h"

namespace km {

class CameraUsbTransport : public CameraTransport {
 public:
  // Time-out used when a caller passes none: libusb would wait for ever.
  static constexpr int DefaultTimeoutMs = 200;

  // On the bus selected when it opens (Selection<UsbBus>), or on a bus of
  // its own.
  CameraUsbTransport() = default;
  explicit CameraUsbTransport(UsbBus& bus);
  ~CameraUsbTransport() override;
  CameraUsbTransport(const CameraUsbTransport&) = delete;
  CameraUsbTransport& operator=(const CameraUsbTransport&) = delete;

  bool Open() override;
  bool Close() override;
  int BulkRead(unsigned char* buffer, int n, int timeoutMs) override;
  int BulkWrite(const unsigned char* buffer, int n, int timeoutMs) override;
  bool IsOpen() const override { return m_handle != nullptr; }

  int InEndpoint() const { return m_inEndpoint; }
  int OutEndpoint() const { return m_outEndpoint; }

 private:
  bool OpenDevice(struct usb_device* device);

  UsbBus* m_ownBus = nullptr;  // null: the selected bus
  UsbBus* m_bus = nullptr;     // the bus of the open handle
  usb_dev_handle* m_handle = nullptr;
  int m_interface = -1;
  int m_inEndpoint = -1;
  int m_outEndpoint = -1;
};

// The program's camera on the USB bus (built on first use, never destroyed).
CameraUsbTransport& ProgramCameraUsbTransport();

}  // namespace km
