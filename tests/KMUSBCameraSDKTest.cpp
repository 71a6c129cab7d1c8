// The camera's command layer against the simulated camera, on virtual time:
// the request and reply layout of every command, the error codes, the frame
// reads with their unpacking, the firmware frame and the injected faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KMClock.h"
#include "KMUSB.h"
#include "KMUSBCameraSDK.h"
#include "KMTestSupport.h"
#include "platform/CameraTransport.h"
#include "platform/CameraUsbBackend.h"
#include "sim/SimulatedCamera.h"

namespace km {
namespace {

using namespace CameraWire;
using namespace KMUSBCameraSDK;  // the result codes
using test::LogCapture;

// Opens the camera layer on a simulated camera before each test and closes it afterwards. The mode
// and the frame size are globals of the layer, so TearDown sets them back to preview; otherwise a
// test that ended in full mode would change what the next one reads.
class CameraSdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KMUSBCameraSDK::Init(), CAM_OK);
    // Drops whatever Init may have sent, so that tests can expect an exact number of requests.
    camera.ClearRequests();
  }
  void TearDown() override {
    KMUSBCameraSDK::Exit();
    g_iCameraImageMode = ModePreview;
    g_iCameraFrameBytes = PreviewFrameBytes;
  }

  // Polls the status as the grab does (at most 20 polls, 100 ms apart) and
  // reads the frame into out, sized for the current mode.
  int Grab(std::vector<unsigned char>& out) {
    // The mode decides the size, so a test must call SetImageMode before Grab and not between the
    // two.
    out.assign(g_iCameraImageMode == ModeFull ? UnpackedFullBytes : PreviewFrameBytes, 0);
    int status = 0;
    for (int poll = 0; poll < 20; ++poll) {
      uint32_t total = 0, chunk = 0;
      status = KMUSBCameraSDK::GetImageStatus(&total, &chunk);
      // Both codes mean that a frame can be read. A negative code ends the polling as a failure,
      // and any other code costs 100 ms of virtual time before the next poll. After 20 polls the
      // last status is returned, which is how a camera that stays busy shows up in the result.
      if (status == CAM_OK || status == CAM_IMAGE_WAITING) {
        return KMUSBCameraSDK::GetImageData(out.data(), int(total), int(chunk));
      }
      if (status < 0) return status;
      SleepMs(100);
    }
    return status;
  }

  // Keeps the order of sending, on which the chunk tests rely when they compare counters, and
  // leaves out the status polls that Grab mixes in.
  std::vector<CameraRequest> RequestsWithCode(uint8_t code) const {
    std::vector<CameraRequest> out;
    for (const CameraRequest& r : camera.Requests()) {
      if (r.Code() == code) out.push_back(r);
    }
    return out;
  }

  // The order of these members matters. They are destroyed from the last to the first, so the
  // scoped selections give up the camera and the clock while both still exist. TearDown runs
  // earlier still, so Exit reaches the simulated camera.
  VirtualClock clock;
  ScopedClock scopedClock{clock};
  SimulatedCamera camera;
  Selection<CameraTransport>::Scoped useCamera{camera};
};

// Reads one 16-bit sample, low byte first, from an unpacked frame with rows of FrameWidth samples.
// Row 1, column 2 begins at byte (FrameWidth + 2) * 2. Row and column must lie inside the frame,
// since nothing is checked here.
uint16_t Sample(const std::vector<unsigned char>& frame, int row, int column) {
  const size_t i = (size_t(row) * FrameWidth + size_t(column)) * 2;
  return uint16_t(frame[i] | frame[i + 1] << 8);
}

// Every command but the frame read and the firmware update.
struct Operation {
  // The qualified name as the layer logs it: the transport test looks for this text between a
  // square and a round opening bracket, so a renamed command must be renamed here too.
  const char* name;
  std::function<int()> call;
};

std::vector<Operation> AllCommands() {
  // Static because the lambdas run after this function has returned, when ordinary locals would be
  // gone. All calls share them, so the list suits tests that look at result codes and not at the
  // values read.
  static unsigned char out[128];
  static int32_t i32;
  static float f32;
  static uint16_t u16;
  static uint8_t u8;
  static uint32_t total, chunk;
  return {
      {"KMUSBCameraSDK::GetVersion", [] { return KMUSBCameraSDK::GetVersion(out); }},
      {"KMUSBCameraSDK::SetImageMode", [] { return KMUSBCameraSDK::SetImageMode(0, 0, 0, 0); }},
      {"KMUSBCameraSDK::SetExposureTime", [] { return KMUSBCameraSDK::SetExposureTime(1000); }},
      {"KMUSBCameraSDK::GetExposureTime", [] { return KMUSBCameraSDK::GetExposureTime(&i32); }},
      {"KMUSBCameraSDK::SetGain", [] { return KMUSBCameraSDK::SetGain(5.0f); }},
      {"KMUSBCameraSDK::GetGain", [] { return KMUSBCameraSDK::GetGain(&f32); }},
      {"KMUSBCameraSDK::SetBlackLevel", [] { return KMUSBCameraSDK::SetBlackLevel(12); }},
      {"KMUSBCameraSDK::GetBlackLevel", [] { return KMUSBCameraSDK::GetBlackLevel(&u16); }},
      {"KMUSBCameraSDK::GetImageStatus",
       [] { return KMUSBCameraSDK::GetImageStatus(&total, &chunk); }},
      {"KMUSBCameraSDK::GetModeCondition", [] { return KMUSBCameraSDK::GetModeCondition(1, out); }},
      {"KMUSBCameraSDK::SetModeCondition",
       [] { return KMUSBCameraSDK::SetModeCondition(1, 0, out); }},
      {"KMUSBCameraSDK::GetLensStatus", [] { return KMUSBCameraSDK::GetLensStatus(0, &u8); }},
      {"KMUSBCameraSDK::SetLensPosition",
       [] { return KMUSBCameraSDK::SetLensPosition(0, 0, 10); }},
      {"KMUSBCameraSDK::GetLensPosition", [] { return KMUSBCameraSDK::GetLensPosition(0, &i32); }},
      {"KMUSBCameraSDK::GetFlashStatus", [] { return KMUSBCameraSDK::GetFlashStatus(&u8); }},
      {"KMUSBCameraSDK::SetFlashReadWrite",
       [] { return KMUSBCameraSDK::SetFlashReadWrite(0, 1); }},
  };
}

// Runs each command once and compares the one request it leaves with its table row. A request has
// 8 bytes when nothing follows its header and 136 when parameters do. The reply asked for is the
// 8-byte header plus the data: 22 = 8 + 14 for the version, 16 = 8 + 8 for the image status, and 8
// alone for the setters.
TEST_F(CameraSdkTest, EveryCommandHasItsRequestAndReplyLayout) {
  unsigned char out[128] = {};
  int32_t i32 = 0;
  float f32 = 0;
  uint16_t u16 = 0;
  uint8_t u8 = 0xEE;
  uint32_t total = 0, chunk = 0;
  unsigned char condition[ModeConditionBytes];
  // Counting up from 1 gives neighbouring bytes different values, so a block sent one byte off
  // does not match.
  for (int i = 0; i < ModeConditionBytes; ++i) condition[i] = uint8_t(i + 1);

  struct Row {
    const char* what;
    std::function<int()> call;
    // Direction 1 marks a read and 2 a write. The two flash rows share code 0x61 and differ here
    // only: a first argument of 1 gives direction 1, and 0 gives direction 2.
    uint8_t code, direction;
    size_t written;
    // Only the bytes listed are compared. Wider values stand low byte first: 123456 is 0x0001E240
    // and so goes out as 0x40, 0xE2, 0x01, 0x00, and -5 as 0xFB followed by three 0xFF.
    std::vector<std::pair<int, std::vector<uint8_t>>> fields;  // offset, bytes
    int read;
  } rows[] = {
      {"GetVersion", [&] { return KMUSBCameraSDK::GetVersion(out); }, 0x01, 1, 8, {}, 22},
      {"SetImageMode", [&] { return KMUSBCameraSDK::SetImageMode(1, 0xAB, 0x11223344, 0xCD); },
       0x10, 2, 136, {{8, {1, 0xAB, 0x44, 0x33, 0x22, 0x11, 0xCD}}}, 8},
      {"SetExposureTime", [&] { return KMUSBCameraSDK::SetExposureTime(123456); }, 0x12, 2, 136,
       {{8, {0x40, 0xE2, 0x01, 0x00}}}, 8},
      {"GetExposureTime", [&] { return KMUSBCameraSDK::GetExposureTime(&i32); }, 0x12, 1, 8, {},
       12},
      {"SetGain", [&] { return KMUSBCameraSDK::SetGain(5.0f); }, 0x13, 2, 136,
       {{8, {0, 0, 0x00, 0x00, 0xA0, 0x40}}}, 8},
      {"GetGain", [&] { return KMUSBCameraSDK::GetGain(&f32); }, 0x13, 1, 136, {{8, {0, 0}}}, 12},
      {"SetBlackLevel", [&] { return KMUSBCameraSDK::SetBlackLevel(0x1234); }, 0x14, 2, 136,
       {{8, {0, 0, 0x34, 0x12}}}, 8},
      {"GetBlackLevel", [&] { return KMUSBCameraSDK::GetBlackLevel(&u16); }, 0x14, 1, 136,
       {{8, {0, 0}}}, 12},
      {"GetImageStatus", [&] { return KMUSBCameraSDK::GetImageStatus(&total, &chunk); }, 0x18, 1,
       8, {{7, {0}}}, 16},
      {"GetModeCondition", [&] { return KMUSBCameraSDK::GetModeCondition(7, out); }, 0x19, 1, 136,
       {{8, {7}}}, 111},
      {"SetModeCondition", [&] { return KMUSBCameraSDK::SetModeCondition(7, 9, condition); }, 0x19,
       2, 136, {{8, {7, 9}}, {10, {condition, condition + ModeConditionBytes}}}, 8},
      {"GetLensStatus", [&] { return KMUSBCameraSDK::GetLensStatus(2, &u8); }, 0x30, 1, 136,
       {{8, {2}}}, 9},
      {"SetLensPosition", [&] { return KMUSBCameraSDK::SetLensPosition(2, 1, -5); }, 0x31, 2, 136,
       {{8, {2, 1, 0xFB, 0xFF, 0xFF, 0xFF}}}, 8},
      {"GetLensPosition", [&] { return KMUSBCameraSDK::GetLensPosition(2, &i32); }, 0x31, 1, 136,
       {{8, {2}}}, 12},
      {"GetFlashStatus", [&] { return KMUSBCameraSDK::GetFlashStatus(&u8); }, 0x60, 1, 8, {}, 9},
      {"SetFlashReadWrite read", [&] { return KMUSBCameraSDK::SetFlashReadWrite(1, 0x55); }, 0x61,
       1, 136, {{8, {0x55}}}, 8},
      {"SetFlashReadWrite write", [&] { return KMUSBCameraSDK::SetFlashReadWrite(0, 0x55); }, 0x61,
       2, 136, {{8, {0x55}}}, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    camera.ClearRequests();
    EXPECT_EQ(row.call(), CAM_OK);
    const std::vector<CameraRequest> requests = camera.Requests();
    // An assertion that ends the test, because the next line takes the first element.
    ASSERT_EQ(requests.size(), 1u);
    const CameraRequest& r = requests[0];
    EXPECT_EQ(r.Code(), row.code);
    EXPECT_EQ(r.Direction(), row.direction);
    EXPECT_EQ(r.bytes.size(), row.written);
    for (const auto& field : row.fields) {
      for (size_t k = 0; k < field.second.size(); ++k) {
        EXPECT_EQ(r.bytes[size_t(field.first) + k], field.second[k]) << "byte " << field.first + k;
      }
    }
    EXPECT_EQ(r.readAsked, row.read);
    EXPECT_EQ(r.timeoutMs, KMUSBCameraSDK::TransferTimeoutMs);
    EXPECT_EQ(r.readTimeoutMs, KMUSBCameraSDK::TransferTimeoutMs);
  }
}

// Sends values through the setters and reads them back through the getters. Where the simulated
// camera has an accessor of its own, that is checked too, since a getter and a setter with the
// same mistake would agree with each other.
TEST_F(CameraSdkTest, SettersReachTheCameraAndGettersReadItBack) {
  camera.SetVersions(3.5f, 1.75f, 42, 9, 4);
  unsigned char version[VersionBytes];
  ASSERT_EQ(KMUSBCameraSDK::GetVersion(version), CAM_OK);
  const CameraVersion v = CameraVersion::FromBytes(version);
  // 3.5 and 1.75 have exact binary forms, so the floats can be compared for equality.
  EXPECT_EQ(v.firmware, 3.5f);
  EXPECT_EQ(v.mcu, 1.75f);
  EXPECT_EQ(v.fpga, 42);
  EXPECT_EQ(v.hardwareId, 9);
  EXPECT_EQ(v.modelId, 4);

  int32_t exposure = 0;
  // 286000 is above 65535, so an exposure cut to 16 bits on the way would not come back whole.
  ASSERT_EQ(KMUSBCameraSDK::SetExposureTime(286000), CAM_OK);
  ASSERT_EQ(KMUSBCameraSDK::GetExposureTime(&exposure), CAM_OK);
  EXPECT_EQ(exposure, 286000);
  EXPECT_EQ(camera.ExposureUs(), 286000);

  float gain = 0;
  ASSERT_EQ(KMUSBCameraSDK::SetGain(5.0f), CAM_OK);
  ASSERT_EQ(KMUSBCameraSDK::GetGain(&gain), CAM_OK);
  EXPECT_EQ(gain, 5.0f);

  uint16_t level = 0;
  ASSERT_EQ(KMUSBCameraSDK::SetBlackLevel(812), CAM_OK);
  ASSERT_EQ(KMUSBCameraSDK::GetBlackLevel(&level), CAM_OK);
  EXPECT_EQ(level, 812);

  int32_t position = 0;
  // A negative position checks that the sign survives both directions.
  ASSERT_EQ(KMUSBCameraSDK::SetLensPosition(1, 0, -1234), CAM_OK);
  ASSERT_EQ(KMUSBCameraSDK::GetLensPosition(1, &position), CAM_OK);
  EXPECT_EQ(position, -1234);

  unsigned char block[ModeConditionBytes], back[ModeConditionBytes] = {};
  // The bytes run down from 200 and differ from the zeros in back, so a read that copied nothing
  // would fail the comparison.
  for (int i = 0; i < ModeConditionBytes; ++i) block[i] = uint8_t(200 - i);
  ASSERT_EQ(KMUSBCameraSDK::SetModeCondition(3, 0, block), CAM_OK);
  ASSERT_EQ(KMUSBCameraSDK::GetModeCondition(3, back), CAM_OK);
  EXPECT_EQ(std::vector<uint8_t>(back, back + ModeConditionBytes),
            std::vector<uint8_t>(block, block + ModeConditionBytes));

  // A mode change that succeeds also updates the layer's two globals. Mode 0 selects the full
  // frame's byte count and mode 1 the preview's, and the second change proves that the way back
  // works too.
  ASSERT_EQ(KMUSBCameraSDK::SetImageMode(0, 0, 0, 0), CAM_OK);
  EXPECT_EQ(camera.Mode(), 0);
  EXPECT_EQ(g_iCameraImageMode, 0);
  EXPECT_EQ(g_iCameraFrameBytes, FullFrameBytes);
  ASSERT_EQ(KMUSBCameraSDK::SetImageMode(1, 0, 0, 0), CAM_OK);
  EXPECT_EQ(g_iCameraFrameBytes, PreviewFrameBytes);
}

TEST_F(CameraSdkTest, SetImageModeLogsItsExchange) {
  LogCapture log;
  ASSERT_EQ(KMUSBCameraSDK::SetImageMode(0, 0, 0, 0), CAM_OK);
  const std::vector<std::string> lines = log.Lines();
  // The count comes first, both to catch extra lines and because the three checks below index into
  // the list. The order is the write, the read, then the line for the whole call.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("message :SDK_SetImageMode::BulkWrite"), std::string::npos);
  EXPECT_NE(lines[1].find("message :SDK_SetImageMode::BulkRead"), std::string::npos);
  EXPECT_NE(lines[2].find("[KMUSBCameraSDK::SetImageMode("), std::string::npos);
}

// Does without the fixture, because that would call Init before the first check. The same check
// then runs in three closed states: before Init, after an Init that found no camera, and after
// Exit.
TEST(CameraSdkClosed, EveryOperationFailsWithMinus5AndSendsNothing) {
  VirtualClock clock;
  ScopedClock scoped(clock);
  SimulatedCamera camera;
  Selection<CameraTransport>::Scoped useCamera(camera);
  std::vector<unsigned char> frame(UnpackedFullBytes);
  // A firmware frame has 17 bytes before the image and 4 after it, so the image pointer handed
  // over lies 17 bytes into a buffer of 17 + 3 + 4 = 24.
  std::vector<unsigned char> firmware(17 + 3 + 4, 1);

  auto expectClosed = [&](const char* when) {
    SCOPED_TRACE(when);
    // A null device pointer is what closed means to the layer, so a failed Init must leave it null
    // as well.
    EXPECT_EQ(g_pCameraDevice.load(), nullptr);
    for (const Operation& op : AllCommands()) EXPECT_EQ(op.call(), CAM_NOT_EXIST) << op.name;
    EXPECT_EQ(KMUSBCameraSDK::GetImageData(frame.data(), 0, 0), CAM_NOT_EXIST);
    EXPECT_EQ(KMUSBCameraSDK::UpdateFW(firmware.data() + 17, 3), CAM_NOT_EXIST);
    EXPECT_TRUE(camera.Requests().empty());
  };
  expectClosed("before Init");

  camera.SetPresent(false);
  {
    LogCapture log;
    EXPECT_EQ(KMUSBCameraSDK::Init(), CAM_NOT_EXIST);
    EXPECT_TRUE(log.Contains("error :[KMUSBCameraSDK::Init("));
    EXPECT_TRUE(log.Contains(",-5)]Init Fail"));
  }
  expectClosed("after a failed Init");

  camera.SetPresent(true);
  ASSERT_EQ(KMUSBCameraSDK::Init(), CAM_OK);
  // The failed Init counts too: two calls of 10 ms make the 20.
  EXPECT_GE(clock.SleptMs(), 20u);  // each Init waits 10 ms first
  ASSERT_NE(g_pCameraDevice.load(), nullptr);
  EXPECT_TRUE(g_pCameraDevice.load()->IsOpen());
  EXPECT_EQ(KMUSBCameraSDK::Exit(), CAM_OK);
  expectClosed("after Exit");
}

// This machine has no camera: the USB backend reports a clean "not found".
TEST(CameraSdkUsb, WithoutACameraInitFailsCleanly) {
  // A selection left over from another test would let Init succeed on a simulated camera, so the
  // test first makes sure that the program's own transport is in use.
  ASSERT_FALSE(Selection<CameraTransport>::Replaced());
  EXPECT_EQ(&Selection<CameraTransport>::Get(), static_cast<CameraTransport*>(&ProgramCameraUsbTransport()));
  // With a camera attached Init could succeed, and the failure expected below would not come.
  if (KMUSB::IsDevicePresent(CameraProductId, CameraVendorId)) GTEST_SKIP() << "camera attached";
  LogCapture log;
  EXPECT_EQ(KMUSBCameraSDK::Init(), CAM_NOT_EXIST);
  EXPECT_EQ(g_pCameraDevice.load(), nullptr);
  EXPECT_TRUE(log.Contains("Init Fail"));
  unsigned char version[VersionBytes];
  EXPECT_EQ(KMUSBCameraSDK::GetVersion(version), CAM_NOT_EXIST);
}

// Crosses each transport fault with each command of the list. The result code must be the fault's
// own, and the log must hold a line with the command's name and that code.
TEST_F(CameraSdkTest, TransportFailuresGiveTheirCodeAndLogLine) {
  struct Case {
    const char* what;
    // After the kind, a plan gives the command code it is meant for (-1 for no particular one),
    // how many requests pass first, how often it strikes (-1 for no limit) and a value that
    // depends on the kind, such as the bytes missing from a write or the length of a reply.
    CameraFaultPlan fault;
    int expected;
    const char* logged;
  } cases[] = {
      {"failed write", {CameraFault::WriteFails}, CAM_WRITE_FAIL, ")]BulkWrite Fail"},
      {"write cut short", {CameraFault::ShortWrite, -1, 0, -1, 1}, CAM_WRITE_FAIL, ")]BulkWrite Fail"},
      {"reply under 8 bytes", {CameraFault::ShortReply, -1, 0, -1, 5}, CAM_READ_FAIL, ")]BulkRead Fail"},
      {"no reply at all", {CameraFault::Silent}, CAM_READ_FAIL, ")]BulkRead Fail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A plan without a limit stays in force until it is cleared, so the previous case must go
    // first.
    camera.ClearFaults();
    camera.InjectFault(c.fault);
    for (const Operation& op : AllCommands()) {
      // A new capture for each command, so that a line found below cannot stem from the one
      // before.
      LogCapture log;
      EXPECT_EQ(op.call(), c.expected) << op.name;
      const std::string line = std::string("[") + op.name + "(";
      // Name and code are looked for apart, because the call's arguments stand between them in the
      // line. A failed write gives the code, then the bracket and the text, as in the table.
      const std::string code = "," + std::to_string(c.expected) + c.logged;
      EXPECT_TRUE(log.Contains(line) && log.Contains(code)) << op.name;
      EXPECT_EQ(log.Levels().back(), LOG_ERROR);
    }
  }
  // The list includes SetImageMode with mode 0, which would have switched to the full frame had it
  // succeeded.
  EXPECT_EQ(g_iCameraImageMode, ModePreview);  // no failure changes the module state
  EXPECT_EQ(g_iCameraFrameBytes, PreviewFrameBytes);
}

TEST_F(CameraSdkTest, TheCameraStatusByteIsHandedOn) {
  unsigned char version[VersionBytes] = {};
  // 77 is neither a size nor 0, so the zeros expected below show that the call itself cleared both
  // outputs.
  uint32_t total = 77, chunk = 77;

  // A header-only reply with a status: the status, no data.
  camera.InjectFault({CameraFault::StatusReply, -1, 0, -1, 5});
  EXPECT_EQ(KMUSBCameraSDK::GetVersion(version), 5);
  // The buffer keeps its 0, as a reply of the header alone has no version to copy.
  EXPECT_EQ(version[0], 0);
  EXPECT_EQ(KMUSBCameraSDK::SetGain(5.0f), 5);
  EXPECT_EQ(KMUSBCameraSDK::GetImageStatus(&total, &chunk), 5);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(chunk, 0u);

  // A refused mode change leaves the layer's and the camera's state alone.
  EXPECT_EQ(KMUSBCameraSDK::SetImageMode(0, 0, 0, 0), 5);
  // The request asked for mode 0, so the unchanged preview values show that the globals follow the
  // camera's answer and not the request.
  EXPECT_EQ(g_iCameraImageMode, ModePreview);
  EXPECT_EQ(g_iCameraFrameBytes, PreviewFrameBytes);
  EXPECT_EQ(camera.Mode(), ModePreview);

  // A full-length reply is data whatever its status says; set commands
  // return the status.
  camera.ClearFaults();
  camera.InjectFault({CameraFault::FullReplyStatus, -1, 0, -1, 9});
  EXPECT_EQ(KMUSBCameraSDK::GetVersion(version), CAM_OK);
  // No test value was set with SetVersions here, so 7 is the simulated camera's initial one;
  // finding it shows that the data was used despite the status of 9.
  EXPECT_EQ(CameraVersion::FromBytes(version).fpga, 7);
  // A setter's reply is the header alone, so the status is all it can report.
  EXPECT_EQ(KMUSBCameraSDK::SetExposureTime(5000), 9);
}

TEST_F(CameraSdkTest, AShortReplyThatClaimsSuccessFailsAsARead) {
  // The data it would hand on never arrived.
  camera.SetReplyScript([](const std::vector<uint8_t>&, int readSize, std::vector<uint8_t>& reply) {
    // Two bytes fewer than asked: 20 of 22 for the version and 14 of 16 for the image status. Both
    // are longer than the 8-byte header, so the failure can only come from the missing data.
    reply.assign(size_t(readSize) - 2, 0xAA);
    // Byte 0 of the reply holds the status, and 0 claims success.
    reply[0] = 0;
    return true;
  });
  unsigned char version[VersionBytes] = {};
  uint32_t total = 1, chunk = 1;
  LogCapture log;
  EXPECT_EQ(KMUSBCameraSDK::GetVersion(version), CAM_READ_FAIL);
  EXPECT_EQ(version[0], 0);
  EXPECT_EQ(KMUSBCameraSDK::GetImageStatus(&total, &chunk), CAM_READ_FAIL);
  // A failed read leaves the outputs as they were, whereas a header-only reply with a status sets
  // them to 0. Callers therefore have to look at the result before the sizes.
  EXPECT_EQ(total, 1u);
  EXPECT_EQ(log.Count(")]BulkRead Fail"), 2u);
}

TEST_F(CameraSdkTest, StatusPollsReportBusyUntilTheFrameIsReady) {
  camera.SetReadyAfterPolls(3);
  uint32_t total = 0, chunk = 0;
  // Ready after 3 polls means that polls 1 to 3 are answered with busy and the fourth brings the
  // sizes.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(KMUSBCameraSDK::GetImageStatus(&total, &chunk), SimulatedCamera::StatusBusy);
    EXPECT_EQ(total, 0u);
  }
  EXPECT_EQ(KMUSBCameraSDK::GetImageStatus(&total, &chunk), CAM_OK);
  EXPECT_EQ(total, uint32_t(PreviewFrameBytes));
  EXPECT_EQ(chunk, uint32_t(DefaultChunkBytes));
}

// Follows a full frame from its chunk requests to the finished picture. The raw frame is larger
// than the result: unpacking leaves out two rows at the top, so row r comes from raw row r + 2,
// and adds 7 to each sample.
TEST_F(CameraSdkTest, FullFrameComesInNineChunksAndIsCutAndRaised) {
  ASSERT_EQ(KMUSBCameraSDK::SetImageMode(0, 0, 0, 0), CAM_OK);
  camera.ClearRequests();
  std::vector<unsigned char> frame;
  ASSERT_EQ(Grab(frame), CAM_OK);

  const std::vector<CameraRequest> chunks = RequestsWithCode(CodeImageData);
  ASSERT_EQ(chunks.size(), 9u);
  for (size_t i = 0; i < chunks.size(); ++i) {
    // The chunk counter starts at 1; a preview read, which has no chunks, sends 0.
    EXPECT_EQ(chunks[i].Special(), i + 1);
    EXPECT_EQ(chunks[i].bytes.size(), 8u);
    EXPECT_EQ(chunks[i].Direction(), 1);
    // Eight chunks have the default size and the ninth brings the remaining 180480 bytes. Each
    // reply has its own 8-byte header on top, which must not end up in the picture.
    EXPECT_EQ(chunks[i].readAsked, (i < 8 ? DefaultChunkBytes : 180480) + 8);
  }
  // Corners of the cut: raw rows 2 and 1921, raw columns 0 and 2735.
  for (int row : {0, 1919}) {
    for (int column : {0, 2735}) {
      // The plain + 7 is right only for samples up to 65528. The test of the saturating offset
      // supplies its own pattern for the values above.
      EXPECT_EQ(Sample(frame, row, column), camera.FullSample(row + 2, column) + 7)
          << row << "," << column;
    }
  }
  // Mismatches are counted and checked once, so a shifted picture gives one failure and not one
  // for each sample.
  size_t wrong = 0;
  for (int r = 0; r < FrameHeight; ++r) {
    for (int c = 0; c < FrameWidth; ++c) wrong += Sample(frame, r, c) != camera.FullSample(r + 2, c) + 7;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(camera.FramesDelivered(), 1);
}

TEST_F(CameraSdkTest, TheOffsetOfSevenSaturates) {
  camera.SetFullPattern([](int, int column) {
    // 65528 is the last value that takes the full offset, as 65528 + 7 = 65535. From 65529 on the
    // sum would pass 16 bits and wrap to 0, so it has to stay at 65535.
    static const uint16_t values[] = {100, 65528, 65529, 65535, 0};
    return values[column % 5];
  });
  ASSERT_EQ(KMUSBCameraSDK::SetImageMode(0, 0, 0, 0), CAM_OK);
  std::vector<unsigned char> frame;
  ASSERT_EQ(Grab(frame), CAM_OK);
  const uint16_t expected[] = {107, 65535, 65535, 65535, 7};
  for (int row : {0, 1000, 1919}) {
    // Ten columns go through the five values twice. The pattern depends on the column alone, so
    // the rows left out at the top do not change what is expected.
    for (int column = 0; column < 10; ++column) {
      EXPECT_EQ(Sample(frame, row, column), expected[column % 5]) << column;
    }
  }
}

TEST(CameraUnpack, AnyDestinationAlignmentGivesTheSameFrame) {
  std::vector<unsigned char> raw(FullFrameBytes);
  // As a byte, i * 7 repeats every 256 bytes. The second term moves the pattern on by one every
  // 6000 bytes, so places far apart in the frame tend to differ.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<unsigned char>(i * 7 + i / 6000);
  // The spare byte lets the second copy start one byte later, so the two destinations cannot both
  // be even addresses.
  std::vector<unsigned char> aligned(UnpackedFullBytes), shifted(UnpackedFullBytes + 1);
  UnpackFullFrame(raw.data(), aligned.data());
  UnpackFullFrame(raw.data(), shifted.data() + 1);
  EXPECT_TRUE(std::equal(aligned.begin(), aligned.end(), shifted.begin() + 1));
  const size_t last = (size_t(FrameHeight - 1) * FrameWidth + FrameWidth - 1) * 2;
  // The last sample of the picture, found in the raw data: two rows further down, in rows of
  // RawFullWidth samples and not FrameWidth. The different row lengths are why the two offsets are
  // worked out separately.
  const size_t rawLast = (size_t(FrameHeight + 1) * RawFullWidth + FrameWidth - 1) * 2;
  // The sum is formed in 32 bits, so it cannot wrap before it is limited to 65535.
  const uint32_t expected = std::min<uint32_t>(GetLE16(&raw[rawLast]) + 7u, 65535u);
  EXPECT_EQ(uint32_t(aligned[last] | aligned[last + 1] << 8), expected);
}

TEST_F(CameraSdkTest, PreviewFrameIsOneRequestWithItsPairsSwappedBack) {
  camera.SetPreviewPattern([](int row, int column) {
    // The first pair has fixed values for the literal check below. Elsewhere neighbours in a row
    // differ by 3, so a pair left swapped would count as wrong.
    if (row == 0 && column < 2) return uint8_t(column == 0 ? 0x34 : 0x12);
    return uint8_t(row * 7 + column * 3);
  });
  std::vector<unsigned char> frame(PreviewFrameBytes);
  uint32_t total = 0, chunk = 0;
  // Asked first, as Grab does, to learn that a frame is ready; the request is then cleared so that
  // only the frame read is counted.
  ASSERT_EQ(KMUSBCameraSDK::GetImageStatus(&total, &chunk), CAM_OK);
  camera.ClearRequests();
  ASSERT_EQ(KMUSBCameraSDK::GetImageData(frame.data(), 0, 0), CAM_OK);  // the mode's defaults

  const std::vector<CameraRequest> requests = camera.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Code(), CodeImageData);
  EXPECT_EQ(requests[0].Special(), 0);
  // The whole preview comes in a single reply, with the 8-byte header added to the frame's own
  // size.
  EXPECT_EQ(requests[0].readAsked, PreviewFrameBytes + 8);
  // The camera sent the pair (0x12, 0x34).
  EXPECT_EQ(frame[0], 0x34);
  EXPECT_EQ(frame[1], 0x12);
  size_t wrong = 0;
  for (int r = 0; r < PreviewHeight; ++r) {
    for (int c = 0; c < PreviewWidth; ++c) {
      wrong += frame[size_t(r) * PreviewWidth + size_t(c)] != camera.PreviewSample(r, c);
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(CameraSdkTest, ABadChunkIsAskedForAgainWithinTheBound) {
  // The status that the short chunk carries: 0 claims success and 2 does not. In both cases the
  // length decides, and the chunk is asked for again.
  for (uint8_t status : {uint8_t(0), uint8_t(2)}) {
    SCOPED_TRACE(int(status));
    ASSERT_EQ(KMUSBCameraSDK::SetImageMode(0, 0, 0, 0), CAM_OK);
    camera.ClearFaults();
    camera.ClearRequests();
    camera.InjectFault({CameraFault::ShortChunk, -1, 2, 3, status});  // chunk 3, three times
    LogCapture log;
    std::vector<unsigned char> frame;
    ASSERT_EQ(Grab(frame), CAM_OK);
    std::vector<int> counters;
    for (const CameraRequest& r : RequestsWithCode(CodeImageData)) counters.push_back(r.Special());
    // Counter 3 appears four times, for three short replies and the good one, so the frame takes 9
    // + 3 = 12 requests. The repeats must not advance the counter.
    EXPECT_EQ(counters, (std::vector<int>{1, 2, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(log.Count("iReceiveByte=738728, stCmd_Send.ucSpecial=3"), 3u);
    EXPECT_TRUE(log.Contains("[KMUSBCameraSDK::GetImageData("));
    EXPECT_TRUE(log.Contains("," + std::to_string(status) + ")]iReceiveByte="));
    // The last sample comes from the ninth chunk, so it is right only if the repeats did not shift
    // where later chunks are stored.
    EXPECT_EQ(Sample(frame, 1919, 2735), camera.FullSample(1921, 2735) + 7);

    // A chunk that stays short gives up after the bound.
    camera.ClearFaults();
    camera.ClearRequests();
    camera.InjectFault({CameraFault::ShortChunk, -1, 0, -1, status});
    EXPECT_EQ(Grab(frame), CAM_READ_FAIL);
    // The first request and its repeats are all for chunk 1. The fault table further down expects
    // 9 requests for the same fault, which makes the limit 8 repeats.
    EXPECT_EQ(RequestsWithCode(CodeImageData).size(), size_t(KMUSBCameraSDK::ChunkRetryLimit) + 1);
  }
}

TEST_F(CameraSdkTest, EveryInjectedFaultEndsInItsCode) {
  struct Case {
    const char* what;
    CameraFaultPlan fault;
    int expected;
    // Counts requests for image data only, so 0 means that the grab ended before it asked for a
    // chunk. Silence after four chunks gives 5: the fifth request gets no answer and, unlike a
    // short chunk, is not repeated.
    size_t chunkRequests;
  } cases[] = {
      {"failed write", {CameraFault::WriteFails}, CAM_WRITE_FAIL, 0},
      {"reply under 8 bytes", {CameraFault::ShortReply, -1, 0, -1, 3}, CAM_READ_FAIL, 0},
      {"short chunk, status 0", {CameraFault::ShortChunk, -1, 0, -1, 0}, CAM_READ_FAIL, 9},
      {"short chunk, status 4", {CameraFault::ShortChunk, -1, 0, -1, 4}, CAM_READ_FAIL, 9},
      {"total beyond the buffers", {CameraFault::OversizeTotal}, CAM_READ_FAIL, 0},
      {"chunk beyond the buffers", {CameraFault::OversizeChunk}, CAM_READ_FAIL, 0},
      {"wrong frame kind", {CameraFault::WrongFrameKind}, CAM_READ_FAIL, 0},
      {"never ready", {CameraFault::NeverReady}, SimulatedCamera::StatusBusy, 0},
      {"silent in the middle of a frame", {CameraFault::Silent, CodeImageData, 4}, CAM_READ_FAIL, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera.ClearFaults();
    // Comes before the fault is injected, since a plan for no particular command would strike this
    // request as well.
    ASSERT_EQ(KMUSBCameraSDK::SetImageMode(0, 0, 0, 0), CAM_OK);
    camera.ClearRequests();
    camera.InjectFault(c.fault);
    const uint32_t start = clock.NowMs();
    std::vector<unsigned char> frame;
    EXPECT_EQ(Grab(frame), c.expected);
    EXPECT_EQ(RequestsWithCode(CodeImageData).size(), c.chunkRequests);
    // The bound is 20 * 100 + 200 = 2200 ms of virtual time. The camera that is never ready uses
    // 2000 of them on its polls alone.
    EXPECT_LE(clock.NowMs() - start, 20u * 100u + 200u);  // the polls and one time-out at most
    // A fault does not close the device, so the next case can go on without another Init.
    ASSERT_NE(g_pCameraDevice.load(), nullptr);
  }
}

// Covers sizes that do not match the current mode, which is preview here, and a destination that
// is too small. Each is refused with the read failure code and one log line.
TEST_F(CameraSdkTest, FramesThatDoNotFitTheDestinationAreRefused) {
  std::vector<unsigned char> preview(PreviewFrameBytes);
  uint32_t total = 0, chunk = 0;
  ASSERT_EQ(KMUSBCameraSDK::GetImageStatus(&total, &chunk), CAM_OK);
  camera.ClearRequests();
  LogCapture log;
  // A full frame into a preview destination, and sizes beyond the buffers.
  EXPECT_EQ(KMUSBCameraSDK::GetImageData(preview.data(), FullFrameBytes, 0), CAM_READ_FAIL);
  EXPECT_EQ(KMUSBCameraSDK::GetImageData(preview.data(), BufferBytes, 0), CAM_READ_FAIL);
  EXPECT_EQ(KMUSBCameraSDK::GetImageData(preview.data(), 0, BufferBytes), CAM_READ_FAIL);
  // A total below the frame's size is refused as well, although it would fit the destination.
  EXPECT_EQ(KMUSBCameraSDK::GetImageData(preview.data(), 1000, 0), CAM_READ_FAIL);
  // The fourth argument is the destination's size. One byte too few is refused, and the exact size
  // passes in the last call of the test.
  EXPECT_EQ(KMUSBCameraSDK::GetImageData(preview.data(), 0, 0, PreviewFrameBytes - 1), CAM_READ_FAIL);
  // The refusals happen before anything is sent, so the frame announced by the status is still
  // there for the last read.
  EXPECT_TRUE(camera.Requests().empty());
  EXPECT_EQ(log.Count("Refused"), 5u);
  EXPECT_EQ(KMUSBCameraSDK::GetImageData(preview.data(), 0, 0, PreviewFrameBytes), CAM_OK);
}

TEST_F(CameraSdkTest, FirmwareFrameCarriesItsHeaderAndChecksum) {
  // Filled with 0xEE so that a header or checksum byte the layer failed to set would stand out in
  // the frame.
  std::vector<unsigned char> buffer(17 + 3 + 4, 0xEE);
  unsigned char* image = buffer.data() + 17;
  image[0] = 0x01;
  image[1] = 0x02;
  image[2] = 0x03;
  LogCapture log;
  ASSERT_EQ(KMUSBCameraSDK::UpdateFW(image, 3), CAM_OK);
  EXPECT_TRUE(log.Contains("error :[KMUSBCameraSDK::UpdateFW("));
  EXPECT_TRUE(log.Contains(")]File Size=3 CheckSum=200"));

  const std::vector<CameraRequest> requests = camera.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::vector<uint8_t>& sent = requests[0].bytes;
  ASSERT_EQ(sent.size(), 24u);
  EXPECT_EQ(sent[1], 0x00);
  EXPECT_EQ(sent[2], 2);
  // The 8 command bytes are followed by five more, the size 3, the image and the checksum, with
  // size and checksum in four bytes each, low byte first. The checksum adds up the bytes after the
  // command: 0x80 + 0x3F + 3 + 1 + 2 + 3 = 128 + 63 + 9 = 200.
  EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 8, sent.end()),
            (std::vector<uint8_t>{0, 0x00, 0x00, 0x80, 0x3F, 3, 0, 0, 0, 1, 2, 3, 200, 0, 0, 0}));
  EXPECT_EQ(requests[0].readAsked, 8);
  EXPECT_EQ(requests[0].readTimeoutMs, KMUSBCameraSDK::FirmwareReplyTimeoutMs);
  EXPECT_EQ(camera.Firmware(), (std::vector<uint8_t>{1, 2, 3}));

  // A camera that refuses the image: its status and a log line.
  camera.InjectFault({CameraFault::StatusReply, CodeFirmware, 0, -1, 6});
  log.Clear();
  // The caller gets the camera's own status, 6, while the log line carries the layer's code, -9.
  EXPECT_EQ(KMUSBCameraSDK::UpdateFW(image, 3), 6);
  EXPECT_TRUE(log.Contains(",-9)]Firmware Update Fail"));
}

// The firmware frame is written with a time-out that fits its size, never
// less than the reply's 60 s; a frame written only in part is a failed
// write, and no reply is waited for.
TEST_F(CameraSdkTest, FirmwareWriteHasATimeOutOfItsSizeAndMustBeWhole) {
  const struct {
    uint32_t size;
    // The 3-byte image gets the lower bound of 60000 ms and the one of 1000000 bytes a longer
    // time, so both sides of the rule are tried.
    int timeoutMs;
  } sizes[] = {{3, 60000}, {1000000, 70000}};
  for (const auto& c : sizes) {
    std::vector<unsigned char> buffer(17 + c.size + 4, 0x5A);
    camera.ClearRequests();
    ASSERT_EQ(KMUSBCameraSDK::UpdateFW(buffer.data() + 17, c.size), CAM_OK) << c.size;
    const std::vector<CameraRequest> requests = camera.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].timeoutMs, c.timeoutMs) << c.size;
    EXPECT_EQ(camera.Firmware().size(), c.size);
  }

  std::vector<unsigned char> buffer(17 + 300 + 4, 0x33);
  // The image of 1000000 bytes from the loop; a write cut short must leave it in place.
  const std::vector<uint8_t> before = camera.Firmware();
  camera.ClearRequests();
  // Strikes the first firmware request, once, and holds back its last 4 bytes, which is as long as
  // the checksum.
  camera.InjectFault({CameraFault::ShortWrite, CodeFirmware, 0, 1, 4});
  LogCapture log;
  EXPECT_EQ(KMUSBCameraSDK::UpdateFW(buffer.data() + 17, 300), CAM_WRITE_FAIL);
  EXPECT_TRUE(log.Contains("[KMUSBCameraSDK::UpdateFW(") && log.Contains(",-8)]BulkWrite Fail"));
  const std::vector<CameraRequest> requests = camera.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // A whole frame would have 17 + 300 + 4 = 321 bytes, and 317 arrive.
  EXPECT_EQ(requests[0].bytes.size(), 17u + 300u);  // four bytes short
  EXPECT_EQ(requests[0].readAsked, 0);
  EXPECT_EQ(camera.Firmware(), before);
}

}  // namespace
}  // namespace km
