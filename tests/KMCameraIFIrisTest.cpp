// The iris calibration against the simulated camera and board on virtual
// time: the measurement (its frames, its single-precision mean, its bounded
// waits, the locks and the held light and filter), the calibration run's 30
// step times and its verification log, the searches' bisection against the
// simulated iris driver and scene, and a board that stops answering.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KMByteOrder.h"
#include "KMCameraIF.h"
#include "KMCameraIFIris.h"
#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMHwIFTestSupport.h"
#include "KMHwState.h"
#include "KMUSBIOBoard.h"
#include "KMUSBIOBoardSDK.h"
#include "platform/CameraProtocol.h"
#include "sim/SimulatedScene.h"

namespace km {
namespace {

constexpr int FullSamples = SensorWidth * SensorHeight;

// The mean as the calibration sums it: in single precision.
float SinglePrecisionMean(const std::vector<uint16_t>& samples) {
  float sum = 0.0f;
  for (uint16_t v : samples) sum += float(v);
  return sum / float(samples.size());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

// The only entry of a folder.
std::string OnlyEntry(const std::string& folder) {
  wxArrayString entries;
  ListFolderAll(wxString::FromUTF8(folder.c_str()), entries);
  EXPECT_EQ(entries.size(), 1u) << folder;
  return entries.empty() ? std::string() : std::string(entries[0].utf8_str());
}

class IrisTest : public test::HwTest {
 protected:
  void SetUp() override {
    HwTest::SetUp();
    OpenCamera();
    g_iFilter.store(3);
    g_bLightHold.store(false);
  }

  // Frames of one value each, computed from where the iris stands, at low
  // cost (the full frames' samples as the host sees them).
  void UseFlatFrames(std::function<uint16_t(double aperture)> value) {
    camera.SetFrameSource([this, value](const CameraFrameRequest& request, std::vector<uint16_t>& samples) {
      const uint16_t v = value(board.IrisAperture());
      const bool full = request.mode == 0;
      samples.assign(full ? size_t(FullSamples) : size_t(PreviewWidth * PreviewHeight), full ? v : uint16_t(v >> 8));
      frameModes.push_back(request.mode);
      if (onFrame) onFrame();
    });
  }

  IOBoardDevice Record() {
    IOBoardDevice record;
    AutoMutex lock(IoBoardMutex());
    EXPECT_EQ(KMUSBIOBoardSDK::GetDevice(record), KMUSBIOBoardSDK::IO_DONE);
    return record;
  }

  std::vector<int> frameModes;
  std::function<void()> onFrame;
};

// The board's step tables as the board keeps them: (command, index, value)
// of every step-time write it received, in order.
struct StepWrite {
  uint8_t command;
  int index;
  int value;
  bool operator==(const StepWrite& o) const { return command == o.command && index == o.index && value == o.value; }
};
std::ostream& operator<<(std::ostream& out, const StepWrite& w) {
  return out << "{0x" << std::hex << int(w.command) << std::dec << ", " << w.index << ", " << w.value << "}";
}

std::vector<StepWrite> StepWrites(const SimulatedIOBoard& board) {
  std::vector<StepWrite> writes;
  for (const auto& p : board.ApplicationPackets()) {
    if (p[0] < IOCMD_SET_LENS_LIMIT_PREV_STEP || p[0] > IOCMD_SET_LENS_HOME_REVERSE_STEP) continue;
    const uint8_t* data = p.data() + IOBoardHeaderSize;
    EXPECT_EQ(data[IOBoardLensData::Lens], LENS_IRIS);
    writes.push_back({p[0], data[IOBoardLensData::StepIndex], GetLE16(data + IOBoardLensData::Steps)});
  }
  return writes;
}

size_t CommandCount(const SimulatedIOBoard& board, uint8_t command) {
  size_t n = 0;
  for (uint8_t c : board.Commands()) n += c == command;
  return n;
}

// Board calls of the tests, under the board's lock.
void SetStep(int (*set)(int, uint16_t, int), int index, uint16_t value) {
  AutoMutex lock(IoBoardMutex());
  ASSERT_EQ(set(LENS_IRIS, value, index), KMUSBIOBoardSDK::IO_OK);
}

void DriveIrisAndWait(int position) {
  AutoMutex lock(CameraMutex());
  KMCameraIF::DriveIris(position);
  while (!KMCameraIF::ReadLensIdle()) SleepMs(1);
}

TEST_F(IrisTest, SimulatedIrisDriverMovesByItsStepTimes) {
  // The board's own tables move the iris by whole steps.
  DriveIrisAndWait(6);
  EXPECT_DOUBLE_EQ(board.IrisAperture(), 6.0);
  DriveIrisAndWait(0);
  SetStep(KMUSBIOBoardSDK::SetLensHomeNextStep, 1, SimulatedIOBoard::IrisStepTime / 2);
  SetStep(KMUSBIOBoardSDK::SetLensLimitReverseStep, 5, 0);
  const struct {
    int position;
    double aperture;
  } moves[] = {
      {1, 0.5},              // half the time of a step: half a step
      {5, 4.5},   {4, 3.9},  // the reversal at 5 takes up the play: 0.4 of it lost
      {0, 0.0},              // the home stop
      {30, 19.0},            // held at the maximum, against the limit stop
  };
  for (const auto& m : moves) {
    DriveIrisAndWait(m.position);
    EXPECT_NEAR(board.IrisAperture(), m.aperture, 1e-9) << m.position;
  }
}

TEST_F(IrisTest, MeasurementReadsFullPreviewFullAndSumsInSinglePrecision) {
  UseFlatFrames([](double aperture) { return uint16_t(13000 + 100 * aperture); });
  board.SetMotorMovePolls(4);
  const uint64_t slept = clock.SleptMs();
  float mean = 0;
  ASSERT_TRUE(KMCameraIF::MeasureIrisMean(7, &mean, "frame.raw"));
  EXPECT_EQ(board.MotorPosition(LENS_IRIS), 7);
  EXPECT_EQ(g_iCurIris.load(), 7);
  // Four polls of a moving lens, 500 us each, on the device clock.
  EXPECT_EQ(clock.SleptMs() - slept, 2u);
  EXPECT_EQ(CommandCount(board, IOCMD_GET_LENS_STATUS), 5u);
  EXPECT_EQ(frameModes, (std::vector<int>{0, 1, 0}));

  const std::vector<uint16_t> frame(FullSamples, 13700);
  EXPECT_EQ(mean, SinglePrecisionMean(frame));
  EXPECT_NE(mean, 13700.0f);  // a sum in double precision would give the value itself
  const std::string raw = test::ReadFile("frame.raw");
  ASSERT_EQ(raw.size(), size_t(CaptureFrameBytes));
  EXPECT_EQ(memcmp(raw.data(), frame.data(), raw.size()), 0);

  // A failed preview read repeats the full read before it. (The camera
  // makes the wrong preview ready twice: the mode is sent again once.)
  frameModes.clear();
  camera.InjectFault({CameraFault::WrongFrameKind, CameraWire::CodeImageStatus, 1, 2, 0});
  ASSERT_TRUE(KMCameraIF::MeasureIrisMean(3, &mean, nullptr));
  EXPECT_EQ(frameModes, (std::vector<int>{0, 1, 1, 0, 1, 0}));
  EXPECT_TRUE(log.Contains("preview frame not read"));
}

TEST_F(IrisTest, EveryWaitOfAMeasurementIsBounded) {
  UseFlatFrames([](double) { return uint16_t(1000); });
  float mean = -1;
  // A lens that never stops.
  board.SetMotorMovePolls(1000000);
  uint32_t begin = clock.NowMs();
  EXPECT_FALSE(KMCameraIF::MeasureIrisMean(5, &mean, nullptr));
  EXPECT_GE(clock.NowMs() - begin, KMCameraIF::IrisMotorWaitMs);
  EXPECT_LT(clock.NowMs() - begin, KMCameraIF::IrisMotorWaitMs + 1000);
  EXPECT_TRUE(log.Contains("lens: no answer within 10000 ms"));
  EXPECT_EQ(mean, -1.0f);

  // A camera that never has a frame: each read ends at its bound, and the
  // measurement after its repeats.
  board.SetMotorMovePolls(0);
  board.SetMotorPosition(LENS_IRIS, 0);
  camera.InjectFault({CameraFault::NeverReady, CameraWire::CodeImageStatus, 0, -1, 0});
  begin = clock.NowMs();
  EXPECT_FALSE(KMCameraIF::MeasureIrisMean(5, &mean, nullptr));
  EXPECT_GE(clock.NowMs() - begin, (KMCameraIF::IrisFrameRetries + 1) * KMCameraIF::FrameWaitLimitMs);
  EXPECT_LT(clock.NowMs() - begin, (KMCameraIF::IrisFrameRetries + 2) * KMCameraIF::FrameWaitLimitMs);
  EXPECT_EQ(log.Count("full frame not read: no frame in time"), size_t(KMCameraIF::IrisFrameRetries + 1));
}

TEST_F(IrisTest, VerificationLogAndTheHeldLightAndFilter) {
  // Step times that tell the tables and their indexes apart in the header.
  for (int i = 0; i < SimulatedIOBoard::StepEntries; ++i) {
    SetStep(KMUSBIOBoardSDK::SetLensHomeNextStep, i, uint16_t(140 + i));
    SetStep(KMUSBIOBoardSDK::SetLensLimitPrevStep, i, uint16_t(240 + i));
    SetStep(KMUSBIOBoardSDK::SetLensHomeReverseStep, i, uint16_t(340 + i));
    SetStep(KMUSBIOBoardSDK::SetLensLimitReverseStep, i, uint16_t(440 + i));
  }
  UseFlatFrames([](double aperture) { return uint16_t(1000 + 1000 * aperture); });
  g_iLight.store(LIGHT_OFF);
  std::atomic<int> frames{0};
  onFrame = [&] {
    ++frames;
    // The IO-board service thread's step changes nothing meanwhile, and the
    // camera lock stays taken.
    KMHwIF::ServiceIOBoard();
    EXPECT_TRUE(g_bLightHold.load());
    EXPECT_EQ(g_iFilter.load(), 0);
    EXPECT_EQ(board.LightMask(), 1u << IL_EPI_WHITE_TOP);
    EXPECT_EQ(board.FilterSlot(), 0);
    std::thread other([] { EXPECT_EQ(CameraMutex().TryLock(), wxMUTEX_BUSY); });
    other.join();
  };
  const IOBoardDevice record = Record();
  ASSERT_TRUE(KMCameraIF::VerifyIris("20240315_093000", record, "./verify/", 2));
  EXPECT_EQ(frames.load(), 10 * 4 * 3);
  EXPECT_FALSE(g_bLightHold.load());
  EXPECT_EQ(g_iFilter.load(), 3);

  const std::string text =
      test::ReadFile("verify/IRIS_Verify_Mode2_20240315_093000/IRIS_Verify_Mode2_20240315_093000.txt");
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 7u + 10u) << text;
  auto list = [](int first, int last, int base) {
    std::string s;
    for (int i = first; i <= last; ++i)
      s += std::to_string(base + i) + "(" + std::to_string(i) + ")" + (i < last ? ", " : "");
    return s;
  };
  EXPECT_EQ(lines[0], "iForwardOneStepTime:100");
  EXPECT_EQ(lines[1], "iBackwardOneStepTime:100");
  EXPECT_EQ(lines[2], "iCalibrateForwardOneStepTime:" + list(1, 18, 140));
  EXPECT_EQ(lines[3], "iCalibrateBackwardOneStepTime:" + list(1, 18, 240));
  EXPECT_EQ(lines[4], "iCalibrateForwardReversingTime:" + list(2, 16, 340));
  EXPECT_EQ(lines[5], "iCalibrateBackwardReversingTime:" + list(3, 17, 440));
  EXPECT_EQ(lines[6], "TestLoop\t13(Exposure=60ms)\t15(Exposure=60ms)\t17(Exposure=60ms)\t15(Exposure=60ms)");
  for (int loop = 1; loop <= 10; ++loop) {
    const std::vector<std::string> fields = Split(lines[6 + loop], '\t');
    ASSERT_EQ(fields.size(), 5u) << lines[6 + loop];
    EXPECT_EQ(fields[0], FormatCLocale("%02d", loop));
    for (size_t i = 1; i < 5; ++i) {
      EXPECT_GT(ParseDoubleCLocale(fields[i].c_str()), 1000.0) << lines[6 + loop];
      EXPECT_EQ(fields[i].find('.'), fields[i].size() - 3) << lines[6 + loop];
    }
  }

  // Without a time stamp, and a mode that does not exist.
  EXPECT_FALSE(KMCameraIF::VerifyIris(nullptr, record, "./verify/", 6));
  EXPECT_FALSE(KMCameraIF::VerifyIris(nullptr, record, "./verify/", -1));
  EXPECT_FALSE(test::FileExists("verify/IRIS_Verify_Mode6"));
}

TEST_F(IrisTest, CalibrationRunLoadsThirtyStepTimesAndVerifiesInModeFive) {
  UseFlatFrames([](double aperture) { return uint16_t(2000 + 1000 * aperture); });
  KMUSBIOBoard::SetFilter(4);
  board.SetFilterTurnPolls(6);
  board.SetMotorMovePolls(3);
  board.SetMotorPosition(LENS_ZOOM, 3);
  board.SetMotorPosition(LENS_FOCUS, 9);
  // The camera delivers the frames of the first loop (ten positions), then
  // none: the run ends in the second loop.
  camera.InjectFault({CameraFault::NeverReady, CameraWire::CodeImageStatus, 30, -1, 0});
  EXPECT_FALSE(KMCameraIF::CalibrateIris());
  EXPECT_FALSE(g_bLightHold.load());
  EXPECT_EQ(g_iFilter.load(), 3);

  // The wheel turned to slot 0 and was waited for, the zoom went to the
  // record's maximum and the focus home, before the first step time.
  EXPECT_EQ(board.FilterSlot(), 0);
  EXPECT_EQ(board.MotorPosition(LENS_ZOOM), 22);
  EXPECT_EQ(board.MotorPosition(LENS_FOCUS), 0);
  const std::vector<uint8_t> commands = board.Commands();
  const auto firstWrite = std::find(commands.begin(), commands.end(), IOCMD_SET_LENS_LIMIT_REVERSE_STEP);
  EXPECT_GE(std::count(commands.begin(), firstWrite, IOCMD_GET_SYSTEM_STATUS), 7);
  std::vector<StepWrite> expected;
  for (int p = 0; p < 15; ++p) {
    expected.push_back({IOCMD_SET_LENS_LIMIT_REVERSE_STEP, p + 3, IrisBackwardReversingTimes[p]});
    expected.push_back({IOCMD_SET_LENS_HOME_REVERSE_STEP, p + 2, IrisForwardReversingTimes[p]});
  }
  EXPECT_EQ(StepWrites(board), expected);
  EXPECT_EQ(board.LensSteps(2, LENS_IRIS, 17), 95);
  EXPECT_EQ(board.LensSteps(3, LENS_IRIS, 16), 105);

  const std::string run = OnlyEntry("storage/TestIRIS/IRIS_Verify");
  ASSERT_EQ(run.size(), std::string("IRIS_Verify_Mode5_20240315_093000").size()) << run;
  EXPECT_EQ(run.compare(0, 18, "IRIS_Verify_Mode5_"), 0) << run;
  EXPECT_TRUE(test::IsFolder("storage/TestIRIS/IRIS_Calibrate"));
  const std::vector<std::string> lines =
      Lines(test::ReadFile("storage/TestIRIS/IRIS_Verify/" + run + "/" + run + ".txt"));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[5].substr(0, 66), "iCalibrateBackwardReversingTime:341(3), 343(4), 339(5), 334(6), 29");
  EXPECT_EQ(lines[6],
            "TestLoop\t14(Exposure=30ms)\t15(Exposure=30ms)\t12(Exposure=30ms)\t17(Exposure=30ms)"
            "\t02(Exposure=143ms)\t08(Exposure=143ms)\t05(Exposure=286ms)\t10(Exposure=143ms)"
            "\t06(Exposure=286ms)\t11(Exposure=143ms)");
  EXPECT_EQ(Split(lines[7], '\t').size(), 11u);
  EXPECT_EQ(lines[7].find('-'), std::string::npos);
  EXPECT_EQ(lines[8], "02\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-");
}

TEST_F(IrisTest, BoardThatStopsAnsweringEndsTheRunWithAFailure) {
  UseFlatFrames([](double aperture) { return uint16_t(2000 + 1000 * aperture); });
  onFrame = [&] {
    if (frameModes.size() == 6) board.SetScripted(true);  // after two measurements
  };
  const IOBoardDevice record = Record();
  const uint32_t begin = clock.NowMs();
  EXPECT_FALSE(KMCameraIF::VerifyIris("x", record, "./", 3));
  EXPECT_LT(clock.NowMs() - begin, 60000u);
  EXPECT_TRUE(log.Contains("lens: no answer within 10000 ms"));
  const std::vector<std::string> lines = Lines(test::ReadFile("IRIS_Verify_Mode3_x/IRIS_Verify_Mode3_x.txt"));
  ASSERT_EQ(lines.size(), 8u);
  const std::vector<std::string> loop = Split(lines[7], '\t');
  ASSERT_EQ(loop.size(), 5u);
  EXPECT_NE(loop[2], "-");
  EXPECT_EQ(loop[3], "-");
  EXPECT_EQ(loop[4], "-");
  EXPECT_FALSE(g_bLightHold.load());
  EXPECT_EQ(g_iFilter.load(), 3);

  // A search keeps the best value so far.
  board.SetScripted(false);
  IOBoardDevice copy = record;
  frameModes.clear();
  ASSERT_FALSE(KMCameraIF::CalibrateForwardStep("x", copy, "./"));
  const std::vector<std::string> search =
      Lines(test::ReadFile("IRIS_CalibrateForwardStep_x/IRIS_CalibrateForwardStep_x.txt"));
  ASSERT_EQ(search.size(), 8u);
  EXPECT_EQ(search[6].substr(0, 6), "01	150");
  EXPECT_EQ(search[7], "Best Reversing Time = 150");
  EXPECT_EQ(IrisForwardStepResult(copy, 1), 150);

  // A board that does not answer from the start: nothing is written.
  board.ClearTraffic();
  EXPECT_FALSE(KMCameraIF::CalibrateIris());
  EXPECT_TRUE(StepWrites(board).empty());
  board.SetScripted(false);
  board.Unplug();
  EXPECT_FALSE(KMCameraIF::CalibrateIris());
  EXPECT_TRUE(log.Contains("CalibrateIris: no IO board"));
}

// The rounds of a search log: (candidate, difference) of each round line.
struct Round {
  int candidate;
  double difference;
};
std::vector<Round> Rounds(const std::vector<std::string>& lines, size_t fields) {
  std::vector<Round> rounds;
  for (const std::string& line : lines) {
    const std::vector<std::string> f = Split(line, '\t');
    if (f.size() != fields || f[0].size() != 2 || !isdigit(static_cast<unsigned char>(f[0][0]))) continue;
    EXPECT_EQ(std::stoi(f[0]), int(rounds.size()) + 1) << line;
    rounds.push_back({std::stoi(f[1]), ParseDoubleCLocale(f.back().c_str())});
  }
  return rounds;
}

TEST_F(IrisTest, ForwardStepSearchReachesTheScenesTarget) {
  SimulatedScene scene(camera, board);
  // A scene as bright as makes the target at iris 1 an opening of 1.1
  // steps: a forward step time of 1.1 x IrisStepTime.
  auto meanAt = [](int position) {
    float mean = 0;
    EXPECT_TRUE(KMCameraIF::MeasureIrisMean(position, &mean, nullptr));
    return double(mean);
  };
  const double probe = 100;
  scene.SetSignalPerMs(probe);
  {
    AutoMutex lock(CameraMutex());
    KMUSBIOBoard::SetLight(LIGHT_TRANS_WHITE);
    KMCameraIF::ApplyExposure(143);
  }
  const double dark = SimulatedScene::DarkLevel;
  const double closed = meanAt(0) - dark, open = meanAt(1) - dark;
  scene.SetSignalPerMs(probe * (IrisForwardStepTarget - dark) / (closed + 1.1 * (open - closed)));
  const int expected = int(1.1 * SimulatedIOBoard::IrisStepTime);

  IOBoardDevice record = Record();
  ASSERT_EQ(IrisForwardOneStepTime(record), 100);
  ASSERT_TRUE(KMCameraIF::CalibrateForwardStep("20240315_093000", record, "./logs/"));
  const std::vector<std::string> lines = Lines(
      test::ReadFile("logs/IRIS_CalibrateForwardStep_20240315_093000/IRIS_CalibrateForwardStep_20240315_093000.txt"));
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
            (std::vector<std::string>{"Calibrate Step:1", "iForwardOneStepTime:100", "iBackwardOneStepTime:100",
                                      "Exposure Time:143ms", "Light:8(0:EPI-White, 8:Trans-White)",
                                      "Loop\tOne Step Time\t00\t01\tMean Target\tDiff-01"}));
  const std::vector<Round> rounds = Rounds(lines, 6);
  ASSERT_EQ(rounds.size(), lines.size() - 7);
  EXPECT_EQ(rounds[0].candidate, 150);  // between 100 and 200
  EXPECT_EQ(Split(lines[6], '\t')[4], "13000.00");
  const int best = IrisForwardStepResult(record, 1);
  EXPECT_EQ(lines.back(), "Best Reversing Time = " + std::to_string(best));
  // Near the scene's step time (the brightness was set from means of a
  // darker scene, which the single-precision sum reads a little otherwise).
  EXPECT_NEAR(best, expected, 10);
  // The board keeps the last time tried.
  EXPECT_EQ(board.LensSteps(1, LENS_IRIS, 1), rounds.back().candidate);

  // The best time brings the iris nearer to the target than its neighbours.
  auto missAt = [&](int time) {
    SetStep(KMUSBIOBoardSDK::SetLensHomeNextStep, 1, uint16_t(time));
    meanAt(0);
    return std::fabs(meanAt(1) - IrisForwardStepTarget);
  };
  const double miss = missAt(best);
  EXPECT_LT(miss, 0.01 * IrisForwardStepTarget);
  EXPECT_LE(miss, missAt(best - 2));
  EXPECT_LE(miss, missAt(best + 2));
}

TEST_F(IrisTest, ReversingSearchesFindThePlayOfTheGear) {
  UseFlatFrames([](double aperture) { return uint16_t(1000 + 2000 * aperture); });
  IOBoardDevice record = Record();
  const uint16_t untouched = IrisBackwardStepResult(record, 17);
  EXPECT_TRUE(KMCameraIF::CalibrateReversing("s", record, "./"));
  // Each list ends at its 0 entry: one step each.
  for (const StepWrite& w : StepWrites(board)) {
    EXPECT_EQ(w.index, w.command == IOCMD_SET_LENS_LIMIT_REVERSE_STEP ? 18 : 2) << w;
  }
  EXPECT_EQ(IrisBackwardStepResult(record, 18), SimulatedIOBoard::IrisPlayTime);
  EXPECT_EQ(IrisForwardStepResult(record, 2), SimulatedIOBoard::IrisPlayTime);
  EXPECT_EQ(IrisBackwardStepResult(record, 17), untouched);  // the record's other entries stay

  const struct {
    const char* name;
    const char* step;
    const char* exposure;
    const char* light;
    const char* columns;
  } logs[] = {
      {"IRIS_CalibrateBackwardReversing_s", "Calibrate Step:18", "Exposure Time:30ms",
       "Light:0(0:EPI-White, 8:Trans-White)", "Loop\tOne Step Time\t17\t18\t17\tDiff-17"},
      {"IRIS_CalibrateForwardReversing_s", "Calibrate Step:2", "Exposure Time:143ms",
       "Light:8(0:EPI-White, 8:Trans-White)", "Loop\tOne Step Time\t03\t02\t03\tDiff-03"},
  };
  for (const auto& l : logs) {
    const std::vector<std::string> lines = Lines(test::ReadFile(std::string(l.name) + "/" + l.name + ".txt"));
    ASSERT_GE(lines.size(), 7u) << l.name;
    EXPECT_EQ(lines[0], l.step);
    EXPECT_EQ(lines[3], l.exposure);
    EXPECT_EQ(lines[4], l.light);
    EXPECT_EQ(lines[5], l.columns);
    const std::vector<Round> rounds = Rounds(lines, 6);
    EXPECT_EQ(rounds.size(), lines.size() - 7) << l.name;
    EXPECT_EQ(lines.back(), "Best Reversing Time = 60") << l.name;
  }
}

TEST_F(IrisTest, BackwardStepSearchRunsItsStepsAtTheirExposuresAndLights) {
  UseFlatFrames([](double aperture) { return uint16_t(1000 + 2000 * aperture); });
  std::vector<int32_t> exposures;
  std::vector<uint32_t> lights;
  camera.SetFrameSource([&](const CameraFrameRequest& request, std::vector<uint16_t>& samples) {
    samples.assign(request.mode == 0 ? size_t(FullSamples) : size_t(PreviewWidth * PreviewHeight),
                   uint16_t(request.mode == 0 ? 1000 + 2000 * board.IrisAperture() : 10));
    if (exposures.empty() || exposures.back() != request.exposureUs) exposures.push_back(request.exposureUs);
    if (lights.empty() || lights.back() != board.LightMask()) lights.push_back(board.LightMask());
  });
  IOBoardDevice record = Record();
  // A one-step time of 1 keeps the search to two rounds a step.
  PutLE32(record.bytes + IOBoardDeviceLayout::BackwardOneStepTime, 1);
  EXPECT_TRUE(KMCameraIF::CalibrateBackwardStep("s", record, "./"));
  EXPECT_EQ(exposures, (std::vector<int32_t>{30000, 286000, 429000, 30000, 70000, 143000, 286000}));
  EXPECT_EQ(lights, (std::vector<uint32_t>{1u << IL_EPI_WHITE_TOP, 1u << IL_TRANS_WHITE}));

  const std::string text = test::ReadFile("IRIS_CalibrateBackwardStep_s/IRIS_CalibrateBackwardStep_s.txt");
  const std::vector<std::string> lines = Lines(text);
  size_t at = 0;
  for (int step = 18; step >= 1; --step) {
    if (step < 18) {
      ASSERT_LT(at, lines.size());
      EXPECT_EQ(lines[at++], "");
    }
    ASSERT_LE(at + 9, lines.size()) << text;
    EXPECT_EQ(lines[at], "Calibrate Step:" + std::to_string(step));
    EXPECT_EQ(lines[at + 1], "iForwardOneStepTime:100");
    EXPECT_EQ(lines[at + 2], "iBackwardOneStepTime:1");
    EXPECT_EQ(lines[at + 5], FormatCLocale("Loop\tOne Step Time\t0\t%02d\t19\t%02d\tDiff-%02d", step, step, step));
    // From 0 to 4: the step reached from above stays brighter, so the time
    // only grows.
    EXPECT_EQ(lines[at + 6].substr(0, 5), "01\t2\t");
    EXPECT_EQ(lines[at + 7].substr(0, 5), "02\t3\t");
    EXPECT_EQ(Split(lines[at + 7], '\t').size(), 7u);
    EXPECT_EQ(lines[at + 8], "Best Reversing Time = 3");
    EXPECT_EQ(IrisBackwardStepResult(record, step), 3);
    at += 9;
  }
  EXPECT_EQ(at, lines.size());
}

}  // namespace
}  // namespace km
