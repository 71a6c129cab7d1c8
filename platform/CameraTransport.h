// The camera's bulk pipe: a byte transport that knows nothing of the
// command protocol. The transport in use is Selection<CameraTransport>: the
// camera on the USB bus unless another was put in (a simulated camera, for
// the tests and the program's simulated-devices option).
#pragma once

#include "KMSelection.h"

namespace km {

// USB ids of the camera's interface chip.
constexpr int CameraVendorId = 0x05E3;
constexpr int CameraProductId = 0x0142;

class CameraTransport {
 public:
  virtual ~CameraTransport() = default;
  // Finds and opens the camera: true when it is ready for transfers.
  virtual bool Open() = 0;
  virtual bool Close() = 0;
  // One transfer of at most n bytes, ended by the time-out: the bytes
  // moved, 0 on failure or time-out.
  virtual int BulkRead(unsigned char* buffer, int n, int timeoutMs) = 0;
  virtual int BulkWrite(const unsigned char* buffer, int n, int timeoutMs) = 0;
  virtual bool IsOpen() const = 0;
};

// The default: the program's camera on the USB bus (CameraUsbBackend.h).
template <>
CameraTransport& DefaultSelection<CameraTransport>();

}  // namespace km
