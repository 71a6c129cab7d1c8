/*
 * Moves the iris to numbered positions, takes the mean sample of a full camera frame at each, and
 * uses the means either to search for single step times or to log how the positions repeat. Each
 * run holds an IrisSession, and with it the camera lock, until it returns. Data goes from MoveIris
 * and ReadThreeFrames through MeasureMean into the callbacks of a Search, which SearchOneStep uses
 * to halve its interval, or into the log rows of VerifyIris. Outcomes travel as Measure: Failed
 * costs one step or loop, Lost ends the run.
 */
#include "KMCameraIFIris.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "KMByteOrder.h"
#include "KMCameraIF.h"
#include "KMClock.h"
#include "KMDefine.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "KMOs.h"
#include "KMThread.h"
#include "KMUSBIOBoard.h"

namespace km {

// CalibrateIris writes entry 0 (263) to board index 2 and entry 14 (105) to index 16, the same
// range 2 to 16 that VerifyIris reads back for its header.
const uint16_t IrisForwardReversingTimes[IrisReversingEntries] = {263, 344, 347, 333, 330, 296, 216, 198,
                                                                  171, 163, 138, 131, 119, 116, 105};
// One index further than the forward table: 341 goes to index 3 and 95 to index 17. A change of
// the entry count has to be followed in the ranges VerifyIris prints.
const uint16_t IrisBackwardReversingTimes[IrisReversingEntries] = {341, 343, 339, 334, 296, 238, 201, 177,
                                                                   163, 136, 135, 120, 116, 112, 95};

namespace {

constexpr const char* Source = "KMCameraIFIris";

// The verification modes.
constexpr int Mode0Positions[] = {0, 2, 5, 10, 15, 18, 19, 18, 15, 10, 5, 2};
// Mode 0 climbs to 19 and returns, so 2, 5, 10, 15 and 18 are each measured once from below and
// once from above. Both visits must share exposure and light to be comparable: position 5 has 286
// ms and light 0 in both.
constexpr int Mode0Exposures[] = {143, 143, 286, 143, 30, 30, 30, 30, 30, 143, 286, 143};
constexpr int Mode0Lights[] = {8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8};
constexpr int Mode1Positions[] = {2, 5, 10, 15, 17, 15, 10, 5};
constexpr int Mode1Exposures[] = {143, 286, 143, 30, 30, 30, 143, 286};
constexpr int Mode1Lights[] = {8, 0, 0, 0, 0, 0, 0, 0};
constexpr int Mode2Positions[] = {13, 15, 17, 15};
constexpr int Mode2Exposures[] = {60, 60, 60, 60};
// Modes 3 and 4 measure around 14 and 15 from opposite sides: mode 3 arrives from 0, mode 4 from
// 19.
constexpr int Mode3Positions[] = {0, 14, 15, 14};
constexpr int Mode4Positions[] = {19, 15, 14, 15};
constexpr int Mode34Exposures[] = {30, 30, 30, 30};
constexpr int Mode234Lights[] = {0, 0, 0, 0};
// From the third entry on, each move reverses the direction of the one before it (15 down to 12,
// up to 17, down to 2), with travels of different lengths.
constexpr int Mode5Positions[] = {14, 15, 12, 17, 2, 8, 5, 10, 6, 11};
constexpr int Mode5Exposures[] = {30, 30, 30, 30, 143, 143, 286, 143, 286, 143};
constexpr int Mode5Lights[] = {0, 0, 0, 0, 8, 0, 0, 0, 0, 0};

template <size_t N>
constexpr int Count(const int (&)[N]) {
  // Takes the length from the array type, so a mode's count follows its position list. The
  // exposure and light lists are not counted; they need at least as many entries, because
  // VerifyIris indexes all three with one counter.
  return int(N);
}

// The iris motor of the board's step tables.
constexpr int IrisLens = LENS_IRIS;
// The iris's far stop, as the searches and the verification modes name it.
constexpr int IrisOpen = 19;
// Best difference before the first round of a search.
constexpr float NoDifference = 99999.0f;
// A cap only: the widest interval, 0 to 65535, is down to a width of 1 after 16 halvings, so a
// search ends earlier on a repeated candidate.
constexpr int SearchRounds = 19;
// The board's step times are 16-bit.
constexpr int64_t StepTimeMax = 0xFFFF;

// How a measurement, or a wait of one, ended. Failed: this measurement
// failed (its frame buffer could not be had). Lost: the board or the camera
// is gone or does not answer (a wait ran out, the frames could not be read),
// and the run cannot go on.
enum class Measure { Ok, Failed, Lost };

// Relies on the enumerators standing in order of severity, Ok before Failed before Lost; a new one
// must be placed accordingly.
Measure Worse(Measure a, Measure b) { return a > b ? a : b; }

// One run: the camera lock held, the light held, the wanted filter at slot
// 0; the light hold and the wanted filter restored at the end. A running
// grab is told to give up the lock first.
class IrisSession {
 public:
  // The comma expression raises the abort flag before the lock is waited for, so a grab that holds
  // the lock can be told to end. The flag is cleared once the lock is held, or it would abort this
  // run's own reads.
  IrisSession() : m_lock((g_bCameraAbort.store(true), CameraMutex())) {
    g_bCameraAbort.store(false);
    m_hold = g_bLightHold.exchange(true);
    m_filter = g_iFilter.exchange(0);
  }
  ~IrisSession() {
    // m_lock is destroyed after this body, so both values are back before another thread can take
    // the camera. Exposure and lens positions are not put back.
    g_iFilter.store(m_filter);
    g_bLightHold.store(m_hold);
  }
  IrisSession(const IrisSession&) = delete;
  IrisSession& operator=(const IrisSession&) = delete;

 private:
  AutoMutex m_lock;
  bool m_hold = false;
  int32_t m_filter = 0;
};

// The devices a run needs; false (and a log line) when one is missing.
bool DevicesPresent(const char* routine) {
  if (!KMCameraIF::IsCameraOpen()) {
    WriteLog(LOG_ERROR, Source, __LINE__, "%s: no camera", routine);
    return false;
  }
  // The answer is a snapshot, since the board lock is released on return; BoardCall and WaitFor
  // therefore test the connection again each time.
  AutoMutex lock(IoBoardMutex());
  if (KMUSBIOBoardSDK::IsConnect() != KMUSBIOBoardSDK::IO_OK) {
    WriteLog(LOG_ERROR, Source, __LINE__, "%s: no IO board", routine);
    return false;
  }
  return true;
}

// One board call under the IO-board lock; false (and a log line) when the
// board is gone or its call does not answer success.
template <typename Call>
bool BoardCall(const char* what, int index, Call call, int success = KMUSBIOBoardSDK::IO_OK) {
  int result;
  {
    AutoMutex lock(IoBoardMutex());
    // The connection test and the call share one lock, so no other holder of it comes between
    // them. A missing board yields IO_NOT_EXIST, which takes the same failure path as a bad
    // answer.
    result = KMUSBIOBoardSDK::IsConnect() == KMUSBIOBoardSDK::IO_OK ? call() : KMUSBIOBoardSDK::IO_NOT_EXIST;
  }
  if (result == success) return true;
  WriteLog(LOG_ERROR, Source, __LINE__, "%s(%d) failed: %d", what, index, result);
  return false;
}

// Polls every IrisPollUs until ready answers true: Ok, or Lost when the board
// is gone or IrisMotorWaitMs passed.
template <typename Ready>
Measure WaitFor(const char* what, Ready ready) {
  // The unsigned difference of two ticks stays right when the counter wraps: from 0xFFFFFFF0 to
  // 0x10 is 32 ms.
  const uint32_t begin = GetTickMs();
  for (;;) {
    {
      AutoMutex lock(IoBoardMutex());
      if (KMUSBIOBoardSDK::IsConnect() != KMUSBIOBoardSDK::IO_OK) {
        WriteLog(LOG_ERROR, Source, __LINE__, "%s: the IO board is gone", what);
        return Measure::Lost;
      }
      // Runs with the IO-board lock held, so ready calls the SDK directly and not through
      // BoardCall. It is tried before the time limit is tested, which gives at least one poll; the
      // lock is free during the sleep.
      if (ready()) return Measure::Ok;
    }
    if (GetTickMs() - begin >= KMCameraIF::IrisMotorWaitMs) {
      WriteLog(LOG_ERROR, Source, __LINE__, "%s: no answer within %u ms", what, unsigned(KMCameraIF::IrisMotorWaitMs));
      return Measure::Lost;
    }
    SleepUs(KMCameraIF::IrisPollUs);
  }
}

Measure WaitLensIdle() {
  return WaitFor("lens", [] {
    uint8_t states[IOBoardLensStates] = {};
    // A status call that fails counts as not idle and is polled again, so a passing error costs
    // time and only a lasting one ends as Lost. All three states must be 0 in the same answer.
    return KMUSBIOBoardSDK::GetLensStatus(states) == KMUSBIOBoardSDK::IO_OK && states[0] == 0 && states[1] == 0 &&
           states[2] == 0;
  });
}

Measure WaitFilterStill() {
  return WaitFor("filter wheel", [] {
    IOBoardStatus status;
    return KMUSBIOBoardSDK::GetSystemStatus(status) == KMUSBIOBoardSDK::IO_OK && !status.FilterTurning();
  });
}

// The lens moves of a run; the positions sent are remembered as the lens
// setters remember theirs.
Measure MoveIris(int position) {
  KMCameraIF::DriveIris(position);
  // Stored before the wait, so after a Lost result it names the position asked for, not one known
  // to be reached.
  g_iCurIris.store(position);
  return WaitLensIdle();
}

Measure MoveZoom(int position) {
  KMCameraIF::DriveZoom(position);
  g_iCurZoom.store(position);
  return WaitLensIdle();
}

Measure MoveFocus(int position) {
  KMCameraIF::DriveFocus(position);
  g_iCurFocus.store(position);
  return WaitLensIdle();
}

void SetExposureAndLight(int milliseconds, int light) {
  KMUSBIOBoard::SetLight(light);
  KMCameraIF::ApplyExposure(milliseconds);
  g_iCurExposure.store(milliseconds);
}

// A full frame, a preview and a full frame again into the buffer. A failed
// read is repeated, and a failed preview read also repeats the full read
// before it; IrisFrameRetries failures in all are allowed. The run holds the
// camera lock: an abort raised by someone waiting for it is not this run's.
Measure ReadThreeFrames(unsigned char* buffer) {
  int failures = 0;
  // The step advances only on a successful read. Each read overwrites the same buffer, so what
  // remains at the end is the second full frame.
  for (int step = 0; step < 3;) {
    if (!KMCameraIF::IsCameraOpen()) {
      WriteLog(LOG_ERROR, Source, __LINE__, "the camera is gone");
      return Measure::Lost;
    }
    const int mode = step == 1 ? 1 : 0;
    g_bCameraAbort.store(false);
    const KMCameraIF::FrameRead read = KMCameraIF::ReadFrame(mode, buffer, CaptureFrameBytes);
    if (read == KMCameraIF::FrameRead::Ok) {
      ++step;
      continue;
    }
    WriteLog(LOG_ERROR, Source, __LINE__, "%s frame not read: %s", mode == 0 ? "full" : "preview",
             KMCameraIF::FrameReadText(read));
    // Failures are counted over all three steps and not reset by a success: with IrisFrameRetries
    // at 3, the fourth one gives up.
    if (++failures > KMCameraIF::IrisFrameRetries) return Measure::Lost;
    // Returning to step 0 keeps the sequence full, preview, full unbroken, whichever read failed.
    if (mode == 1) step = 0;
  }
  return Measure::Ok;
}

Measure MeasureMean(int position, float& mean, const char* fileName) {
  // Allocated before the iris moves, so a Failed result leaves the lens where it was. The nothrow
  // form turns lack of memory into a null pointer, which lets a run go on with its next step or
  // loop.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[CaptureFrameBytes]);
  if (!buffer) {
    WriteLog(LOG_ERROR, Source, __LINE__, "no memory for a frame of %d bytes", CaptureFrameBytes);
    return Measure::Failed;
  }
  Measure result = MoveIris(position);
  if (result == Measure::Ok) result = ReadThreeFrames(buffer.get());
  if (result != Measure::Ok) return result;
  // The file is a by-product: a failed write is logged and the mean is still computed and returned
  // as Ok.
  if (fileName && !WriteFileWhole(fileName, buffer.get(), size_t(CaptureFrameBytes))) {
    WriteLog(LOG_ERROR, Source, __LINE__, "frame not written to %s", fileName);
  }
  // Summed in single precision: the targets of the searches were set on
  // this sum.
  constexpr int samples = SensorWidth * SensorHeight;
  // A float holds whole numbers exactly only up to 2^24 = 16777216. At a mean near 13000 the sum
  // passes that after about 1300 samples and rounds from then on, so a double or integer sum, or
  // another order of adding, can give a different mean.
  float sum = 0.0f;
  const unsigned char* p = buffer.get();
  for (int i = 0; i < samples; ++i) {
    uint16_t v;
    // Copied because the buffer is a plain byte array; the sample is taken in the machine's own
    // byte order.
    memcpy(&v, p + 2 * size_t(i), sizeof v);
    sum += float(v);
  }
  mean = sum / float(samples);
  return Measure::Ok;
}

// --- Logs -------------------------------------------------------------------

// Appends the text; a file that cannot be opened drops it.
void Append(const std::string& path, const std::string& text) {
  // Opened and closed for each piece of text, so the rows of earlier rounds are already handed
  // over when a long run breaks off. Log errors do not change the result of a run.
  FILE* file = fopen(path.c_str(), "ab");
  if (!file) {
    WriteLog(LOG_ERROR, Source, __LINE__, "log %s cannot be opened", path.c_str());
    return;
  }
  if (fwrite(text.data(), 1, text.size(), file) != text.size()) {
    WriteLog(LOG_ERROR, Source, __LINE__, "log %s not written", path.c_str());
  }
  fclose(file);
}

std::string TimeStamp() {
  OsDateTime now;
  OsGetLocalTime(now);
  return FormatCLocale("%04d%02d%02d_%02d%02d%02d", int(now.year), int(now.month), int(now.day), int(now.hour),
                       int(now.minute), int(now.second));
}

// A run's folder "<base><name>[_<stamp>]/" (created) and its log file
// "<folder><name>[_<stamp>].txt".
std::string RunLog(const char* baseFolder, const std::string& name, const char* timeStamp) {
  const std::string run = timeStamp ? name + "_" + timeStamp : name;
  // The base folder is joined as it stands and must end with a slash; null counts as an empty
  // prefix. Without a stamp, repeated runs append to the same file.
  const std::string folder = std::string(baseFolder ? baseFolder : "") + run + "/";
  MakeFolderPath(wxString::FromUTF8(folder.c_str()), 0777);
  return folder + run + ".txt";
}

std::string Value(float v) { return FormatCLocale("\t%.2f", double(v)); }

// --- The verification's header -----------------------------------------------

using StepGetter = int (*)(int, uint32_t&, int);

// "<label>" then "%d(%d), " per index of the board's table, the last one
// ending the line; false when the board did not answer.
bool AppendStepTimes(std::string& text, const char* label, StepGetter get, int first, int last) {
  text += label;
  for (int index = first; index <= last; ++index) {
    uint32_t steps = 0;
    // What was gathered before a failing index stays in the text, and VerifyIris logs that partial
    // header before it gives up.
    if (!BoardCall(label, index, [&] { return get(IrisLens, steps, index); })) return false;
    text += FormatCLocale(index < last ? "%d(%d), " : "%d(%d)\n", int(steps), index);
  }
  return true;
}

// --- The searches ------------------------------------------------------------

struct SearchStep {
  // The index in the board's table; all searches but ForwardStep also derive their iris positions
  // from it.
  int step;
  int exposure;
  int light;
};

// What distinguishes one bisection from another; SearchOneStep supplies the common loop. The
// columns text must name the values in the order measure pushes them, followed by the difference.
struct Search {
  const char* name;
  int32_t (*oneStep)(const IOBoardDevice&);
  // The interval starts at these multiples of the record's one-step time: for a time of 200,
  // factors 1 and 2 give 200 to 400, factors 0 and 4 give 0 to 800.
  int lowFactor;
  int highFactor;
  // The board value of a round.
  int (*write)(int lens, uint16_t steps, int index);
  const char* writeName;
  // The round's measurements, in the order of the log.
  Measure (*measure)(int step, std::vector<float>& values);
  // Its magnitude ranks the candidates; the sign appears only in the log, as raiseLow makes its
  // own comparison.
  float (*difference)(const std::vector<float>& values);
  // True: the candidate becomes the low end, else the high end.
  bool (*raiseLow)(const std::vector<float>& values);
  std::string (*columns)(int step);
  void (*store)(IOBoardDevice& record, int step, uint16_t value);
};

// Means at each position in order; stops at the first failure.
Measure MeansAt(std::initializer_list<int> positions, std::vector<float>& values) {
  // The order is part of the measurement, since it decides from which side a position is reached.
  // Means are appended, and those taken before a failure stay in the list.
  for (int position : positions) {
    float mean = 0;
    const Measure m = MeasureMean(position, mean, nullptr);
    if (m != Measure::Ok) return m;
    values.push_back(mean);
  }
  return Measure::Ok;
}

// Brackets the time for position 1 between one and two step times. A mean at or below the target
// asks for a longer time: with 200 to 400, candidate 300 and a mean of 12000, the next candidate
// is 350; with 14000 it is 250.
const Search ForwardStep = {
    "IRIS_CalibrateForwardStep",
    IrisForwardOneStepTime,
    1,
    2,
    KMUSBIOBoardSDK::SetLensHomeNextStep,
    "SetLensHomeNextStep",
    [](int, std::vector<float>& values) {
      const Measure m = MeansAt({0, 1}, values);
      // The target goes in as a third value only to fill the "Mean Target" column; the difference
      // and the direction use the constant itself.
      values.push_back(IrisForwardStepTarget);
      return m;
    },
    [](const std::vector<float>& v) { return v[1] - IrisForwardStepTarget; },
    [](const std::vector<float>& v) { return !(v[1] > IrisForwardStepTarget); },
    [](int) { return FormatCLocale("Loop\tOne Step Time\t%02d\t%02d\tMean Target\tDiff-%02d\n", 0, 1, 1); },
    SetIrisForwardStepResult,
};

// Reaches the step from 0 (v[1]) and again from the far stop (v[3]). If the second visit is
// brighter, the way back was too short and the backward time is raised. For step 9 the positions
// are 0, 9, 19, 9.
const Search BackwardStep = {
    "IRIS_CalibrateBackwardStep",
    IrisBackwardOneStepTime,
    0,
    4,
    KMUSBIOBoardSDK::SetLensLimitPrevStep,
    "SetLensLimitPrevStep",
    [](int step, std::vector<float>& values) {
      return MeansAt({0, step, IrisOpen, step}, values);
    },
    [](const std::vector<float>& v) { return v[3] - v[1]; },
    [](const std::vector<float>& v) { return v[1] < v[3]; },
    [](int step) {
      return FormatCLocale("Loop\tOne Step Time\t0\t%02d\t%02d\t%02d\tDiff-%02d\n", step, IrisOpen, step, step);
    },
    SetIrisBackwardStepResult,
};

// Going to 0 first makes the first visit to step - 1 an upward one, and the second follows a
// reversal at step. For step 18 the iris goes 0, 17, 18, 17; a brighter second 17 raises the
// backward time.
const Search BackwardReversing = {
    "IRIS_CalibrateBackwardReversing",
    IrisBackwardOneStepTime,
    0,
    2,
    KMUSBIOBoardSDK::SetLensLimitReverseStep,
    "SetLensLimitReverseStep",
    [](int step, std::vector<float>& values) {
      const Measure m = MoveIris(0);
      return m == Measure::Ok ? MeansAt({step - 1, step, step - 1}, values) : m;
    },
    [](const std::vector<float>& v) { return v[2] - v[0]; },
    [](const std::vector<float>& v) { return v[0] < v[2]; },
    [](int step) {
      return FormatCLocale("Loop\tOne Step Time\t%02d\t%02d\t%02d\tDiff-%02d\n", step - 1, step, step - 1, step - 1);
    },
    SetIrisBackwardStepResult,
};

// The mirror image, started from the far stop: for step 2 the iris goes 19, 3, 2, 3. Here a second
// visit that is not brighter raises the time, because the last move is a forward one.
const Search ForwardReversing = {
    "IRIS_CalibrateForwardReversing",
    IrisForwardOneStepTime,
    0,
    4,
    KMUSBIOBoardSDK::SetLensHomeReverseStep,
    "SetLensHomeReverseStep",
    [](int step, std::vector<float>& values) {
      const Measure m = MoveIris(IrisOpen);
      return m == Measure::Ok ? MeansAt({step + 1, step, step + 1}, values) : m;
    },
    [](const std::vector<float>& v) { return v[2] - v[0]; },
    [](const std::vector<float>& v) { return !(v[0] < v[2]); },
    [](int step) {
      return FormatCLocale("Loop\tOne Step Time\t%02d\t%02d\t%02d\tDiff-%02d\n", step + 1, step, step + 1, step + 1);
    },
    SetIrisForwardStepResult,
};

// One step's bisection: the rounds logged, the best value logged and stored.
Measure SearchOneStep(const Search& search, const SearchStep& s, IOBoardDevice& record, const std::string& log) {
  SetExposureAndLight(s.exposure, s.light);
  const int64_t oneStep = search.oneStep(record);
  // The products are formed in 64 bits and cut to what the board's 16-bit argument can carry:
  // 20000 times 4 is 80000 and becomes 65535, a negative time becomes 0.
  auto bound = [](int64_t v) { return int(v < 0 ? 0 : v > StepTimeMax ? StepTimeMax : v); };
  int low = bound(oneStep * search.lowFactor);
  int high = bound(oneStep * search.highFactor);
  float best = NoDifference;
  int bestValue = (low + high) / 2;
  int previous = 0;
  Measure result = Measure::Ok;
  for (int round = 1; round <= SearchRounds; ++round) {
    const int candidate = (low + high) / 2;
    // Integer halving repeats a candidate once the ends are equal or adjacent; a further round
    // would only measure the same value again. If both ends start at 0, no round runs.
    if (candidate == previous) break;
    previous = candidate;
    if (!BoardCall(search.writeName, s.step, [&] { return search.write(IrisLens, uint16_t(candidate), s.step); })) {
      result = Measure::Lost;
      break;
    }
    std::vector<float> values;
    result = search.measure(s.step, values);
    if (result != Measure::Ok) break;
    const float difference = search.difference(values);
    std::string line = FormatCLocale("%02d\t%d", round, candidate);
    for (float v : values) line += Value(v);
    line += Value(difference) + "\n";
    Append(log, line);
    // The closest candidate is kept apart from the interval, since the last one tried need not be
    // the best. With equal differences the earlier one stays.
    if (std::fabs(difference) < best) {
      best = std::fabs(difference);
      bestValue = candidate;
    }
    if (search.raiseLow(values)) {
      low = candidate;
    } else {
      high = candidate;
    }
  }
  Append(log, FormatCLocale("Best Reversing Time = %d\n", bestValue));
  // Also reached after a failed round. If no round was measured, the stored value is the midpoint
  // of the starting interval.
  search.store(record, s.step, uint16_t(bestValue));
  return result;
}

bool RunSearch(const Search& search, const std::vector<SearchStep>& steps, const char* timeStamp, IOBoardDevice& record,
               const char* baseFolder) {
  IrisSession session;
  if (!DevicesPresent(search.name)) return false;
  const std::string log = RunLog(baseFolder, search.name, timeStamp);
  Measure result = Measure::Ok;
  for (size_t i = 0; i < steps.size(); ++i) {
    const SearchStep& s = steps[i];
    std::string header = i > 0 ? "\n" : "";
    header += FormatCLocale("Calibrate Step:%d\n", s.step);
    header += FormatCLocale("iForwardOneStepTime:%d\n", int(IrisForwardOneStepTime(record)));
    header += FormatCLocale("iBackwardOneStepTime:%d\n", int(IrisBackwardOneStepTime(record)));
    header += FormatCLocale("Exposure Time:%dms\n", s.exposure);
    header += FormatCLocale("Light:%d(0:EPI-White, 8:Trans-White)\n", s.light);
    header += search.columns(s.step);
    Append(log, header);
    // A Failed step does not stop the steps after it, but Worse keeps it in the result, so the run
    // still returns false.
    result = Worse(result, SearchOneStep(search, s, record, log));
    if (result == Measure::Lost) break;
  }
  if (result != Measure::Ok) WriteLog(LOG_ERROR, Source, __LINE__, "%s ended with a failure", search.name);
  return result == Measure::Ok;
}

// The steps of a list that ends at its 0 entry.
std::vector<SearchStep> StepsUntilZero(const int* list, int exposure, int light) {
  std::vector<SearchStep> steps;
  // The list must contain a 0, which is the only thing that stops the loop; step 0 itself can
  // therefore not be listed.
  for (const int* p = list; *p != 0; ++p) steps.push_back({*p, exposure, light});
  return steps;
}

uint16_t TableEntry(const IOBoardDevice& record, size_t table, int step) {
  // Computed in 64 bits so that a large step cannot wrap past the check. Both bytes of the entry
  // must lie within the record.
  const int64_t offset = int64_t(table) + 2 * int64_t(step);
  if (step < 0 || offset + 2 > int64_t(IOBoardDevice::Size)) return 0;
  return GetLE16(record.bytes + offset);
}

void SetTableEntry(IOBoardDevice& record, size_t table, int step, uint16_t value) {
  const int64_t offset = int64_t(table) + 2 * int64_t(step);
  if (step < 0 || offset + 2 > int64_t(IOBoardDevice::Size)) return;
  PutLE16(record.bytes + offset, value);
}

}  // namespace

// The index is the mode number. Loops times positions gives the length of a run: mode 5 makes 100
// x 10 = 1000 measurements of at least three frame reads each, mode 0 makes 10 x 12 = 120.
const IrisVerifyMode IrisVerifyModes[IrisVerifyModeCount] = {
    {10, Count(Mode0Positions), Mode0Positions, Mode0Exposures, Mode0Lights},
    {100, Count(Mode1Positions), Mode1Positions, Mode1Exposures, Mode1Lights},
    {10, Count(Mode2Positions), Mode2Positions, Mode2Exposures, Mode234Lights},
    {10, Count(Mode3Positions), Mode3Positions, Mode34Exposures, Mode234Lights},
    {10, Count(Mode4Positions), Mode4Positions, Mode34Exposures, Mode234Lights},
    {100, Count(Mode5Positions), Mode5Positions, Mode5Exposures, Mode5Lights},
};

int32_t IrisForwardOneStepTime(const IOBoardDevice& record) {
  return int32_t(GetLE32(record.bytes + IOBoardDeviceLayout::ForwardOneStepTime));
}

int32_t IrisBackwardOneStepTime(const IOBoardDevice& record) {
  return int32_t(GetLE32(record.bytes + IOBoardDeviceLayout::BackwardOneStepTime));
}

uint16_t IrisForwardStepResult(const IOBoardDevice& record, int step) {
  return TableEntry(record, IOBoardDeviceLayout::ForwardStepTable, step);
}

uint16_t IrisBackwardStepResult(const IOBoardDevice& record, int step) {
  return TableEntry(record, IOBoardDeviceLayout::BackwardStepTable, step);
}

void SetIrisForwardStepResult(IOBoardDevice& record, int step, uint16_t value) {
  SetTableEntry(record, IOBoardDeviceLayout::ForwardStepTable, step, value);
}

void SetIrisBackwardStepResult(IOBoardDevice& record, int step, uint16_t value) {
  SetTableEntry(record, IOBoardDeviceLayout::BackwardStepTable, step, value);
}

namespace KMCameraIF {

bool MeasureIrisMean(int position, float* mean, const char* fileName) {
  IrisSession session;
  float value = 0;
  // Measures under the exposure and light in force. A missing board or camera shows up here as a
  // failed wait or read, and the caller's mean is then left unchanged.
  if (MeasureMean(position, value, fileName) != Measure::Ok) return false;
  if (mean) *mean = value;
  return true;
}

bool CalibrateIris() {
  IrisSession session;
  if (!DevicesPresent("CalibrateIris")) return false;
  IOBoardDevice record;
  // GetDevice reports success as IO_DONE, so the default IO_OK would reject a good answer.
  if (!BoardCall(
          "GetDevice", 0, [&] { return KMUSBIOBoardSDK::GetDevice(record); }, KMUSBIOBoardSDK::IO_DONE)) {
    return false;
  }
  // The session only sets the wanted slot; this call turns the wheel, which must stand still
  // before frames are measured.
  KMUSBIOBoard::SetFilter(0);
  if (WaitFilterStill() != Measure::Ok) return false;
  if (MoveZoom(record.ZoomMax()) != Measure::Ok || MoveFocus(0) != Measure::Ok) return false;

  MakeFolderPath(wxString::FromUTF8(IrisCalibrateFolder), 0777);
  const std::string stamp = TimeStamp();
  MakeFolderPath(wxString::FromUTF8(IrisVerifyFolder), 0777);
  // The first pass writes 341 to backward index 3 and 263 to forward index 2. A failing write
  // returns at once, and the entries written before it remain on the board.
  for (int p = 0; p < IrisReversingEntries; ++p) {
    const uint16_t backward = IrisBackwardReversingTimes[p];
    const uint16_t forward = IrisForwardReversingTimes[p];
    if (!BoardCall("SetLensLimitReverseStep", p + 3,
                   [&] { return KMUSBIOBoardSDK::SetLensLimitReverseStep(IrisLens, backward, p + 3); }) ||
        !BoardCall("SetLensHomeReverseStep", p + 2,
                   [&] { return KMUSBIOBoardSDK::SetLensHomeReverseStep(IrisLens, forward, p + 2); })) {
      return false;
    }
  }
  // VerifyIris opens a second session inside this one, so the camera lock must allow its owner to
  // take it again. The inner session saves and restores the held light and slot 0; the outer one
  // brings back the values from before the run.
  return VerifyIris(stamp.c_str(), record, IrisVerifyFolder, 5);
}

bool VerifyIris(const char* timeStamp, const IOBoardDevice& record, const char* baseFolder, int mode) {
  // Tested before the session is opened, so a wrong mode does not interrupt a running grab.
  if (mode < 0 || mode >= IrisVerifyModeCount) {
    WriteLog(LOG_ERROR, Source, __LINE__, "VerifyIris: no mode %d", mode);
    return false;
  }
  IrisSession session;
  if (!DevicesPresent("VerifyIris")) return false;
  const IrisVerifyMode& m = IrisVerifyModes[mode];
  const std::string log = RunLog(baseFolder, FormatCLocale("IRIS_Verify_Mode%d", mode), timeStamp);

  std::string header = FormatCLocale("iForwardOneStepTime:%d\n", int(IrisForwardOneStepTime(record)));
  header += FormatCLocale("iBackwardOneStepTime:%d\n", int(IrisBackwardOneStepTime(record)));
  if (!AppendStepTimes(header, "iCalibrateForwardOneStepTime:", KMUSBIOBoardSDK::GetLensHomeNextStep, 1, 18) ||
      !AppendStepTimes(header, "iCalibrateBackwardOneStepTime:", KMUSBIOBoardSDK::GetLensLimitPrevStep, 1, 18) ||
      !AppendStepTimes(header, "iCalibrateForwardReversingTime:", KMUSBIOBoardSDK::GetLensHomeReverseStep, 2, 16) ||
      !AppendStepTimes(header, "iCalibrateBackwardReversingTime:", KMUSBIOBoardSDK::GetLensLimitReverseStep, 3, 17)) {
    Append(log, header);
    return false;
  }
  header += "TestLoop";
  for (int i = 0; i < m.count; ++i) header += FormatCLocale("\t%02d(Exposure=%dms)", m.positions[i], m.exposures[i]);
  Append(log, header + "\n");

  // Gives the first loop a defined start; later loops begin from the last position of the list.
  if (MoveIris(0) != Measure::Ok) return false;
  Measure result = Measure::Ok;
  for (int loop = 1; loop <= m.loops && result != Measure::Lost; ++loop) {
    std::string line = FormatCLocale("%02d", loop);
    Measure loopResult = Measure::Ok;
    for (int i = 0; i < m.count; ++i) {
      float mean = 0;
      // After a failure the rest of the loop is skipped, yet each position still gets a "-" so the
      // columns stay aligned. A Failed loop is followed by a fresh one, a Lost one is the last.
      if (loopResult == Measure::Ok) {
        SetExposureAndLight(m.exposures[i], m.lights[i]);
        loopResult = MeasureMean(m.positions[i], mean, nullptr);
      }
      line += loopResult == Measure::Ok ? Value(mean) : "\t-";
    }
    Append(log, line + "\n");
    result = Worse(result, loopResult);
  }
  if (result != Measure::Ok) WriteLog(LOG_ERROR, Source, __LINE__, "VerifyIris mode %d ended with a failure", mode);
  return result == Measure::Ok;
}

bool CalibrateForwardStep(const char* timeStamp, IOBoardDevice& record, const char* baseFolder) {
  return RunSearch(ForwardStep, {{1, 143, LIGHT_TRANS_WHITE}}, timeStamp, record, baseFolder);
}

bool CalibrateBackwardStep(const char* timeStamp, IOBoardDevice& record, const char* baseFolder) {
  // Exposures of steps 9 to 1; steps 18 to 10 take 30 ms.
  static const int LowExposures[9] = {286, 429, 429, 429, 429, 30, 70, 143, 286};
  std::vector<SearchStep> steps;
  for (int step = 18; step >= 1; --step) {
    // Step 9 takes entry 0 (286), step 5 entry 4 (429) and step 1 entry 8 (286). The drop to 30 at
    // step 4 goes with the change of light in the next line.
    const int exposure = step >= 10 ? 30 : LowExposures[9 - step];
    steps.push_back({step, exposure, step >= 5 ? LIGHT_EPI_WHITE : LIGHT_TRANS_WHITE});
  }
  return RunSearch(BackwardStep, steps, timeStamp, record, baseFolder);
}

bool CalibrateReversing(const char* timeStamp, IOBoardDevice& record, const char* baseFolder) {
  // Each list ends at its 0 entry.
  static const int BackwardSteps[] = {18, 0};
  static const int ForwardSteps[] = {2, 0};
  // Both results are fetched before they are combined, so the forward search runs even if the
  // backward one failed. Each opens its own session, and the camera lock is free between them.
  const bool backward =
      RunSearch(BackwardReversing, StepsUntilZero(BackwardSteps, 30, LIGHT_EPI_WHITE), timeStamp, record, baseFolder);
  const bool forward =
      RunSearch(ForwardReversing, StepsUntilZero(ForwardSteps, 143, LIGHT_TRANS_WHITE), timeStamp, record, baseFolder);
  return backward && forward;
}

}  // namespace KMCameraIF

}  // namespace km
