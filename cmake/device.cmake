# km_device: camera and IO-board control. The camera link and the IO board
# each list their own sources in cmake/camera.cmake and cmake/ioboard.cmake.
set(KM_CAMERA_SOURCES)
set(KM_IOBOARD_SOURCES)
include(cmake/camera.cmake OPTIONAL)
include(cmake/ioboard.cmake OPTIONAL)
if(KM_CAMERA_SOURCES OR KM_IOBOARD_SOURCES)
  add_library(km_device STATIC ${KM_CAMERA_SOURCES} ${KM_IOBOARD_SOURCES})
  km_target_defaults(km_device)
  target_link_libraries(km_device PUBLIC km_core PkgConfig::LIBUSB PkgConfig::HIDAPI)
endif()
