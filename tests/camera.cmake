# The camera link: the USB bus layer and the camera's libusb backend over a
# bus of the tests' own, and the command layer against the simulated camera.
km_add_test(NAME test_usb
  SOURCES
    KMUSBTest.cpp
    platform/CameraUsbBackendTest.cpp
    platform/CameraFakeUsbBus.cpp
  LIBS km_device)

km_add_test(NAME test_camera
  SOURCES KMUSBCameraSDKTest.cpp
  LIBS km_device)

km_add_fuzzer(NAME fuzz_camera_frames SOURCES fuzz/fuzz_camera_frames.cpp LIBS km_device)
