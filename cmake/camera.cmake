# The camera link: USB bus layer, camera transport with its libusb and
# simulated backends, and the camera's command layer.
list(APPEND KM_CAMERA_SOURCES
  ${CMAKE_SOURCE_DIR}/KMUSB.cpp
  ${CMAKE_SOURCE_DIR}/KMUSBCameraSDK.cpp
  ${CMAKE_SOURCE_DIR}/platform/CameraTransport.cpp
  ${CMAKE_SOURCE_DIR}/platform/CameraUsbBackend.cpp
  ${CMAKE_SOURCE_DIR}/platform/CameraUsbInterface.cpp
  ${CMAKE_SOURCE_DIR}/platform/SimulatedCamera.cpp)
