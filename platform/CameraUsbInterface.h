// The camera's byte pipe as the command layer owns it: finds the camera
// through the selected transport (Selection<CameraTransport>) and moves raw
// bytes to and from its bulk endpoints. It knows nothing of the command
// protocol.
#pragma once

#include "platform/CameraTransport.h"

namespace km {

class CUSBInterface {
 public:
  CUSBInterface() = default;
  virtual ~CUSBInterface();
  CUSBInterface(const CUSBInterface&) = delete;
  CUSBInterface& operator=(const CUSBInterface&) = delete;

  // True when the camera was found and opened.
  bool Open();
  // Always true.
  bool Close();
  // Bytes moved, 0 on failure.
  int BulkRead(unsigned char* buffer, int n, int timeoutMs);
  int BulkWrite(const unsigned char* buffer, int n, int timeoutMs);

  // The open transport; null while closed.
  CameraTransport* Handle() const { return m_handle; }
  bool IsOpen() const { return m_handle && m_handle->IsOpen(); }
  int ProductId() const { return m_productId; }
  int VendorId() const { return m_vendorId; }

 private:
  CameraTransport* m_handle = nullptr;  // the transport it opened
  int m_productId = 0;
  int m_vendorId = 0;
};

}  // namespace km
