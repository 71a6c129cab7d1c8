// The hardware service steps against the simulated board on virtual time,
// the exposure table, the capture entry with its elapsed time, the start
// and stop of the service threads, the clocks and the camera's presence
// test.
#include "KMHwIF.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "KMCommand.h"
#include "KMHwIFTestSupport.h"
#include "KMHwState.h"
#include "KMUSB.h"
#include "alg/LdcTestSupport.h"
#include "alg/LensCorrection.h"
#include "data/KMState.h"
#include "image/imageinit.h"
#include "platform/CameraFakeUsbBus.h"

namespace km {
namespace {

class HwIFTest : public test::HwTest {
 protected:
  void SetUp() override {
    HwTest::SetUp();
    InitAllImageHandlers();
  }

  // Waits (in real time, at most 10 s) until the condition holds.
  static bool Eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Index of the first captured log line that contains the text, or -1.
  int LogIndex(const std::string& text) const {
    const auto lines = log.Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(text) != std::string::npos) return int(i);
    }
    return -1;
  }

  RecordingCommandRunner commands;
  Selection<CommandRunner>::Scoped useCommands{commands};
};

TEST_F(HwIFTest, BoardStepPollsFirstThenAppliesLightUnlessHeldAndFilter) {
  InitBoard();
  g_iLight = LIGHT_TRANS_WHITE;
  g_iFilter = 3;
  KMHwIF::ServiceIOBoard();
  EXPECT_EQ(board.LightMask(), 1u << 1);
  EXPECT_EQ(board.FilterSlot(), 3);
  EXPECT_EQ(board.Commands(),
            (std::vector<uint8_t>{IOCMD_GET_SYSTEM_STATUS, IOCMD_SET_LIGHT, IOCMD_SET_FILTER}));

  // Unchanged values cost one status query.
  board.ClearTraffic();
  KMHwIF::ServiceIOBoard();
  EXPECT_EQ(board.Commands(), std::vector<uint8_t>{IOCMD_GET_SYSTEM_STATUS});

  g_bLightHold = true;
  g_iLight = LIGHT_EPI_WHITE;
  g_iFilter = 4;
  KMHwIF::ServiceIOBoard();
  EXPECT_EQ(board.LightMask(), 1u << 1);
  EXPECT_EQ(board.FilterSlot(), 4);
  g_bLightHold = false;
  KMHwIF::ServiceIOBoard();
  EXPECT_EQ(board.LightMask(), 1u << 17);
}

TEST_F(HwIFTest, BoardStepPublishesPlateStatusFlagAndPowerButton) {
  InitBoard();
  board.SetPlateType(1);  // white plate
  board.SetStatusFlag(true);
  board.SetPowerButton(true);
  KMHwIF::ServiceIOBoard();
  EXPECT_EQ(g_iPlateLight.load(), LIGHT_TRANS_WHITE);
  EXPECT_TRUE(g_bStatusFlag.load());
  EXPECT_TRUE(g_bShutdownRequest.load());

  board.SetStatusFlag(false);
  board.SetPowerButton(false);
  KMHwIF::ServiceIOBoard();
  EXPECT_FALSE(g_bStatusFlag.load());
  EXPECT_TRUE(g_bShutdownRequest.load());  // nothing clears it
}

// The time a label names, in ms ("70ms" 70, "12sec" 12000).
int32_t LabelMs(const std::string& label) {
  const int32_t n = int32_t(std::atoi(label.c_str()));
  return label.size() > 3 && label.compare(label.size() - 3, 3, "sec") == 0 ? n * 1000 : n;
}

TEST_F(HwIFTest, CameraStepRequestsWhatTheLevelsLabelSays) {
  for (int level = 0; level < ExposureLevelCount; ++level) {
    g_iExposureLevel = level;
    KMHwIF::ServiceCamera();
    EXPECT_EQ(g_iCurExposure.load(), LabelMs(ExposureLabels[level])) << ExposureLabels[level];
  }
  EXPECT_STREQ(ExposureLabels[0], "3ms");
  EXPECT_STREQ(ExposureLabels[23], "20sec");
  EXPECT_EQ(ExposureTable[20], 10000);

  g_iExposureMs = 500;
  for (int level : {0, 23, 99}) {
    g_iExposureLevel = level;
    KMHwIF::ServiceCamera();
    EXPECT_EQ(g_iCurExposure.load(), 500);
  }
  // A level from a damaged settings file requests nothing.
  g_iExposureMs = 0;
  for (int level : {-1, 24, 1000000}) {
    g_iExposureLevel = level;
    KMHwIF::ServiceCamera();
    EXPECT_EQ(g_iCurExposure.load(), 500);
  }
}

// The lens follows the wanted values of the screens: the camera step moves
// each motor whose wanted position (held at its maximum) was not sent last,
// and sends nothing while they agree.
TEST_F(HwIFTest, CameraStepMovesTheLensToItsWantedValues) {
  OpenCamera();
  board.SetMotorMovePolls(3);
  g_iFocus = 30;  // beyond the focus maximum 24
  g_iIris = 4;
  g_iZoom = 7;
  board.ClearTraffic();
  KMHwIF::ServiceCamera();
  const auto moves = [&] {
    size_t n = 0;
    for (uint8_t code : board.Commands()) n += code == IOCMD_SET_LENS_POSITION;
    return n;
  };
  EXPECT_EQ(moves(), 3u);
  EXPECT_TRUE(Eventually([] { return KMCameraIF::IsLensReady(); }));
  EXPECT_EQ(board.MotorPosition(0), 24);
  EXPECT_EQ(board.MotorPosition(1), 4);
  EXPECT_EQ(board.MotorPosition(2), 7);
  EXPECT_EQ(g_iCurFocus.load(), 24);

  // Nothing to move: no lens command, and no grab is told to give up.
  board.ClearTraffic();
  g_bCameraAbort = false;
  KMHwIF::ServiceCamera();
  KMHwIF::ServiceCamera();
  EXPECT_EQ(moves(), 0u);
  EXPECT_FALSE(g_bCameraAbort.load());
  // One wanted value changes: that motor alone moves.
  g_iIris = 9;
  KMHwIF::ServiceCamera();
  EXPECT_EQ(moves(), 1u);
  EXPECT_TRUE(Eventually([] { return KMCameraIF::IsLensReady(); }));
  EXPECT_EQ(board.MotorPosition(1), 9);
  EXPECT_EQ(board.MotorPosition(0), 24);
}

TEST_F(HwIFTest, TwentySecondCaptureWaitsItsExposureAndElapsedCountsFromItsStart) {
  UseRuntimePictures();
  g_iExposureLevel = 23;
  KMHwIF::ServiceCamera();
  g_bExposureHold = true;
  g_iExposureLevel = 3;
  KMHwIF::ServiceCamera();  // held: the capture keeps its exposure
  ASSERT_EQ(g_iCurExposure.load(), 20000);

  const uint32_t start = clock.NowMs();
  wxImage out;
  ASSERT_TRUE(KMHwIF::Capture(0, out, false, false));
  const uint32_t took = clock.NowMs() - start;
  EXPECT_GT(took, 20000u);
  EXPECT_EQ(g_iCaptureStart.load(), start);
  EXPECT_EQ(KMHwIF::GetCaptureElapsed(), took);
  EXPECT_EQ(out.GetWidth(), 2736);
  EXPECT_EQ(out.GetBits(), 16);
}

TEST_F(HwIFTest, CaptureCorrectsTheLensWithTheWantedZoomStepsTableBeforeTheResize) {
  // The table of zoom step 4 takes pixel (100, 100) from (200, 300).
  test::WriteTableFile("storage/ldc/CorrectionTable_2736x1920_zoom4.txt", 2736, 1920, [](int32_t x, int32_t y) {
    return x == 100 && y == 100 ? std::make_pair(20000, 30000) : test::IdentityEntry(x, y);
  });
  OpenCamera();
  wxImage plain, corrected, other;
  g_iZoom = 4;
  ASSERT_TRUE(KMHwIF::Capture(0, plain, false, false));
  ASSERT_TRUE(KMHwIF::Capture(0, corrected, true, false));
  EXPECT_NE(test::SampleAt(plain, 100, 100), test::SampleAt(plain, 200, 300));
  EXPECT_EQ(test::SampleAt(corrected, 100, 100), test::SampleAt(plain, 200, 300));
  EXPECT_EQ(test::SampleAt(corrected, 101, 100), test::SampleAt(plain, 101, 100));
  g_iZoom = 3;  // no table: the frame as it is
  ASSERT_TRUE(KMHwIF::Capture(0, other, true, false));
  EXPECT_EQ(test::SampleAt(other, 100, 100), test::SampleAt(plain, 100, 100));
  // The resize works on the corrected frame.
  g_iZoom = 4;
  g_bImageResHi = false;
  ASSERT_TRUE(KMHwIF::Capture(0, other, true, true));
  wxImage expected;
  ASSERT_TRUE(expected.ResampleBilinear(corrected, 1463, 1027, 16));
  EXPECT_EQ(memcmp(other.GetData(), expected.GetData(), size_t(expected.GetDataSize())), 0);
  ReleaseLensCorrection();
}

TEST_F(HwIFTest, StartSetsTheClockThenCameraThreadFirstAndStopJoinsBothInOrder) {
  InitBoard();
  board.SetClock({2015, 6, 7, 8, 9, 10});
  KMHwIF::Start();
  ASSERT_EQ(commands.Commands().size(), 1u);
  EXPECT_EQ(commands.Commands()[0].substr(0, 23), "date -s '2017-06-07 08:");
  ASSERT_NE(g_pHwCameraThread.load(), nullptr);
  ASSERT_NE(g_pHwIOBoardThread.load(), nullptr);
  const int cameraStarted = LogIndex("camera service thread started");
  const int boardStarted = LogIndex("IO-board service thread started");
  ASSERT_GE(cameraStarted, 0);
  EXPECT_GT(boardStarted, cameraStarted);

  // Both steps run: the preview exposure and the wanted light are applied.
  g_iLight = LIGHT_TRANS_UV;
  EXPECT_TRUE(Eventually([] { return g_iCurExposure.load() == 30; }));
  EXPECT_TRUE(Eventually([this] { return board.LightMask() == 1u; }));

  KMHwIF::Start();  // running already: nothing more
  EXPECT_EQ(log.Count("service thread started"), 2u);

  KMHwIF::Stop();
  EXPECT_EQ(g_pHwCameraThread.load(), nullptr);
  EXPECT_EQ(g_pHwIOBoardThread.load(), nullptr);
  const int cameraStopped = LogIndex("camera service thread stopped");
  const int boardStopped = LogIndex("IO-board service thread stopped");
  ASSERT_GE(cameraStopped, 0);
  EXPECT_GT(boardStopped, cameraStopped);
  // Nothing runs any more.
  const size_t writes = board.WriteCount();
  g_iLight = LIGHT_EPI_WHITE;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(board.WriteCount(), writes);
}

TEST_F(HwIFTest, StartLeavesTheSystemClockAloneWithoutTheBoardsClock) {
  board.Unplug();
  KMHwIF::Start();
  KMHwIF::Stop();
  EXPECT_EQ(log.Count("board clock not read"), 1u);
  board.Replug();
  InitBoard();  // clears the log
  board.TimeOutRead();
  KMHwIF::Start();
  KMHwIF::Stop();
  EXPECT_EQ(log.Count("board clock not read"), 1u);
  EXPECT_TRUE(commands.Commands().empty());
}

TEST_F(HwIFTest, SetRTCSetsBothClocksWithTheSleepSuspended) {
  // Sees the sleep time while the system clock is set.
  struct SleepProbe : CommandRunner {
    int Run(const std::string& command) override {
      sleepDuring = g_iSleep.load();
      lines.push_back(command);
      return 0;
    }
    int sleepDuring = -1;
    std::vector<std::string> lines;
  } probe;
  Selection<CommandRunner>::Scoped useProbe(probe);
  InitBoard();
  g_iSleep = 7;
  clock.Advance(60000);
  KMHwIF::SetRTC(2024, 2, 29, 23, 59, 58);
  EXPECT_EQ(probe.lines, std::vector<std::string>{"date -s '2024-02-29 23:59:58'"});
  EXPECT_EQ(probe.sleepDuring, 0);
  EXPECT_EQ(g_iSleep.load(), 7);
  EXPECT_EQ(g_iLastActivity.load(), clock.NowMs());
  const auto set = board.Clock();
  EXPECT_EQ(set.year, 2024);
  EXPECT_EQ(set.month, 2);
  EXPECT_EQ(set.day, 29);
  int32_t y, mo, d, h, mi, s;
  KMHwIF::GetRTC(y, mo, d, h, mi, s);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(h, 23);

  // No calendar time, no command.
  probe.lines.clear();
  const int bad[][6] = {{2023, 2, 29, 0, 0, 0}, {2024, 13, 1, 0, 0, 0}, {2024, 4, 31, 0, 0, 0},
                        {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, -1, 0}, {1900, 1, 1, 0, 0, 0}};
  for (const auto& t : bad) KMHwIF::SetRTC(t[0], t[1], t[2], t[3], t[4], t[5]);
  EXPECT_TRUE(probe.lines.empty());
  EXPECT_EQ(log.Count("system clock not set"), 6u);
}

TEST_F(HwIFTest, PresenceTestLooksForEitherProductOfTheSetVendor) {
  using test::FakeDevice;
  auto device = [](uint16_t vendor, uint16_t product) {
    FakeDevice d;
    d.vendor = vendor;
    d.product = product;
    return d;
  };
  struct Case {
    uint16_t vendor, product;
    bool present;
  };
  const Case cases[] = {
      {0x05E3, 0x81C9, true}, {0x05E3, 0x5001, true}, {0x05E3, 0x0142, false}, {0x1234, 0x81C9, false}};
  unsetenv("KM_PRESENCE_VID");
  LoadPresenceTestVendorIdFromEnvironment();
  for (const Case& c : cases) {
    test::FakeUsbBus bus({{device(0x1D6B, 0x0002), device(c.vendor, c.product)}});
    Selection<UsbBus>::Scoped use(bus);
    EXPECT_EQ(KMHwIF::IsCameraPresent(), c.present) << std::hex << c.vendor << ":" << c.product;
  }
  test::FakeUsbBus bus({{device(0x1234, 0x5001)}});
  Selection<UsbBus>::Scoped use(bus);
  setenv("KM_PRESENCE_VID", "0x1234", 1);
  LoadPresenceTestVendorIdFromEnvironment();
  EXPECT_TRUE(KMHwIF::IsCameraPresent());
  setenv("KM_PRESENCE_VID", "12345", 1);  // no 16-bit id: the default
  LoadPresenceTestVendorIdFromEnvironment();
  EXPECT_EQ(PresenceTestVendorId(), 0x05E3);
  EXPECT_TRUE(log.Contains("KM_PRESENCE_VID"));
  SetPresenceTestVendorId(0x1234);
  EXPECT_TRUE(KMHwIF::IsCameraPresent());
  unsetenv("KM_PRESENCE_VID");
  LoadPresenceTestVendorIdFromEnvironment();
}

}  // namespace
}  // namespace km
