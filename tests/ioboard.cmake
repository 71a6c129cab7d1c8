# The IO board: the HID channel and its backends, the command protocol with
# the boot-loader update, and the board interface, against the simulated
# board on virtual time.
km_add_test(NAME test_ioboard
  SOURCES
    platform/HidTransportTest.cpp
    platform/SimulatedIOBoardFixture.cpp
    KMUSBIOBoardSDKTest.cpp
    KMUSBIOBoardTest.cpp
  LIBS km_device)

km_add_fuzzer(NAME fuzz_ioboard_replies
  SOURCES fuzz/fuzz_ioboard_replies.cpp
  LIBS km_device)
