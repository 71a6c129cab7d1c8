# IO board: HID transport (hidapi backend and the simulated board), the HID
# channel, the command protocol with the boot-loader update, and the board
# interface.
list(APPEND KM_IOBOARD_SOURCES
  ${CMAKE_SOURCE_DIR}/platform/HidTransport.cpp
  ${CMAKE_SOURCE_DIR}/platform/HidapiTransport.cpp
  ${CMAKE_SOURCE_DIR}/platform/SimulatedIOBoard.cpp
  ${CMAKE_SOURCE_DIR}/HidIO.cpp
  ${CMAKE_SOURCE_DIR}/KMUSBIOBoardSDK.cpp
  ${CMAKE_SOURCE_DIR}/KMUSBIOBoard.cpp
)
