#include "platform/CameraTransport.h"

#include <mutex>

#include "KMUSB.h"
#include "platform/CameraUsbBackend.h"
#include "platform/SimulatedCamera.h"

namespace km {

namespace {

std::mutex g_selectionMutex;
CameraBackend g_backend = CameraBackend::Usb;
SimulatedCamera* g_simulated = nullptr;  // null: the process-wide camera

}  // namespace

void SelectCameraBackend(CameraBackend backend) {
  std::lock_guard<std::mutex> lock(g_selectionMutex);
  g_backend = backend;
  if (backend == CameraBackend::Usb) g_simulated = nullptr;
}

CameraBackend SelectedCameraBackend() {
  std::lock_guard<std::mutex> lock(g_selectionMutex);
  return g_backend;
}

void UseSimulatedCamera(SimulatedCamera* camera) {
  std::lock_guard<std::mutex> lock(g_selectionMutex);
  g_backend = CameraBackend::Simulated;
  g_simulated = camera;
}

SimulatedCamera& DefaultSimulatedCamera() {
  static SimulatedCamera* camera = new SimulatedCamera;  // outlives every user
  return *camera;
}

SimulatedCamera& SelectedSimulatedCamera() {
  std::lock_guard<std::mutex> lock(g_selectionMutex);
  return g_simulated ? *g_simulated : DefaultSimulatedCamera();
}

std::unique_ptr<CameraTransport> CreateCameraTransport() {
  if (SelectedCameraBackend() == CameraBackend::Simulated) {
    return std::make_unique<SimulatedCameraTransport>(SelectedSimulatedCamera());
  }
  return std::make_unique<CameraUsbTransport>(CurrentUsbBus());
}

}  // namespace km
