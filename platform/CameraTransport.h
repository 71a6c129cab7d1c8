// The camera's bulk pipe: a byte transport that knows nothing of the
// command protocol, and the one place that picks which backend stands
// behind it (the camera on the USB bus, or a simulated camera).
#pragma once

#include <memory>

namespace km {

class SimulatedCamera;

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

enum class CameraBackend { Usb, Simulated };

// Picks the backend of every camera opened from now on. The program calls it
// once at start-up from its option; tests call it (or UseSimulatedCamera)
// before they open the camera. The USB backend is the default.
void SelectCameraBackend(CameraBackend backend);
CameraBackend SelectedCameraBackend();
// Selects the simulated backend with the given camera (the caller keeps it
// alive while it is selected); nullptr stands for the process-wide one.
void UseSimulatedCamera(SimulatedCamera* camera);
// The camera that the simulated backend talks to.
SimulatedCamera& SelectedSimulatedCamera();
// The process-wide simulated camera (built on first use).
SimulatedCamera& DefaultSimulatedCamera();

// A closed transport of the selected backend.
std::unique_ptr<CameraTransport> CreateCameraTransport();

}  // namespace km
