/*
 * Runs the factory procedures for dark frames, dark subtraction, the flat-field table and the
 * lens-distortion table. Most of them follow one path: switch the light, set an exposure override,
 * wait for the camera, capture a frame, measure its central region, then write tables, images and
 * a text report. MeasureCentralRegion publishes each mean and deviation in g_fTestMean and
 * g_fTestStdDev, and the reports read them back, so a check must run before its report line. A
 * failed capture travels on as an image without data and fails in the check. Exposure searches
 * share the decisions of ExposureSearch, one looping on its own captures, the other advancing one
 * step per call.
 */
#include "alg/FactoryProcessTest.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "KMClock.h"
#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "KMUSBIOBoard.h"
#include "alg/AlgTypes.h"
#include "alg/IPString.h"
#include "alg/LdcFit.h"
#include "alg/LensCorrection.h"
#include "imageprocess/CorrectionTables.h"
#include "ui/KMImageProcess.h"

namespace km {

// One flag for all report paths: once a report has opened, later ones append whatever their path.
// A failed open clears it, so the next report without alwaysAppend starts its file anew.
std::atomic<bool> g_bReportStarted{false};
std::atomic<float> g_fTestMean{0};
std::atomic<float> g_fTestStdDev{0};
// Lets FlatFieldTableTest capture its dark frame once per process instead of at every run.
std::atomic<bool> g_bFlatFieldDarkDone{false};

// One shared image: AverageFrames fills it and FlatFieldTableTest checks, saves and builds from
// it. After a failed average it holds no data.
wxImage& FlatFieldImage() {
  static wxImage* image = new wxImage;  // outlives every caller
  return *image;
}

namespace {

constexpr const char* Source = "alg/FactoryProcessTest";

// The dark frame's limits.
constexpr float DarkFrameMaxMean = 2560;
// The flat-field image's limits: mean above 25 % and at most 85 % of full
// scale, deviation at most 7680.
constexpr double FlatFieldMaxStdDev = 7680;
// The exposure level of the flat-field test's dark capture (1000 ms), the
// level its exposure search starts from and the last level of the dark
// table run.
constexpr int32_t DarkCaptureLevel = 11;
// An index into ExposureTable, not a time in milliseconds.
constexpr int32_t FlatFieldSearchLevel = 2;
// A count, not an index: DarkSubtractionTableRun covers levels 0 to 19.
constexpr int32_t DarkTableLevels = 20;
// The level whose dark subtraction the dark-subtraction test proves.
constexpr int32_t DarkTestLevel = 20;
// Waits for the light after switching it on.
constexpr uint32_t LightSettleMs = 2000;
constexpr uint32_t CheckLightSettleMs = 4000;
// The shortest exposure an override can hold (0 means no override).
constexpr int32_t ShortestOverrideMs = 1;
// A longer exposure whose mean rose by less than this fraction sees no
// light.
constexpr float NoLightRise = 0.01f;
// The lens-distortion criterion, printed in the report only.
constexpr double LdcCriterion = 0.5;

std::string CorrectionPath(const char* name) {
  // The temporary UTF-8 buffer lives until the end of this full expression, which is long enough
  // for the formatting. A data() pointer stored in a variable first would dangle.
  return FormatCLocale("%s/%s", CorrectionFolder().utf8_str().data(), name);
}

// Holds the IO-board thread's light while a procedure switches the light
// itself; the hold in force before comes back at the end.
class LightControl {
 public:
  // The exchange takes the hold and remembers the former value in one step. Controls nest:
  // CheckFlatFieldTable inside FlatFieldTableTest finds true, puts true back, and the outer hold
  // stays in force.
  LightControl() : m_held(g_bLightHold.exchange(true)) {}
  // Only the hold is given back; the light stays as it was last switched.
  ~LightControl() { g_bLightHold.store(m_held); }
  LightControl(const LightControl&) = delete;
  LightControl& operator=(const LightControl&) = delete;
  void Switch(int32_t code) { KMUSBIOBoard::SetLight(code); }

 private:
  bool m_held;
};

// The exposure override for the camera thread to apply, and the wait for it.
void SetExposureOverride(int32_t ms) { g_iExposureMs.store(uint32_t(ms > 0 ? ms : 0)); }
// The camera thread applies the override on its own time, so this wait belongs between every
// change and the next capture. Without it a frame may still show the old exposure, and a search
// would scale from the wrong pair of values.
void WaitForExposure() { SleepMs(ExposureSettleMs); }

// A full-resolution, lens-corrected, unscaled frame; without data when the
// grab failed.
wxImage CaptureFrame() {
  wxImage frame;
  // A failure is only logged here. The frame then measures a mean of 0, which the dark and
  // flat-field checks refuse and an exposure search takes as no light.
  if (!KMHwIF::Capture(0, frame, true, false)) WriteLog(LOG_WARNING, Source, __LINE__, "capture failed");
  return frame;
}

void SaveImage(const wxImage& image, const std::string& path) {
  // A failed save is logged and does not change the result of the test that asked for it.
  if (!image.SaveFile(wxString::FromUTF8(path.c_str())))
    WriteLog(LOG_ERROR, Source, __LINE__, "%s not saved", path.c_str());
}

// Mean and deviation of the central region, published; 0 for an image
// without data.
void MeasureCentralRegion(const wxImage& image, float& mean, double& deviation) {
  mean = 0;
  deviation = 0;
  const SampleRect region = CentralRegion(image);
  RectMean(image, region, mean);
  RectStdDev(image, region, deviation);
  g_fTestMean.store(mean);
  g_fTestStdDev.store(float(deviation));
}

const char* Verdict(int result) { return result == TEST_PASS ? "PASS" : "FAIL"; }

// The dark image and its three tables of binning 0 and a level.
void WriteDarkTables(const wxImage& frame, int32_t level) {
  WriteSdTable(frame, 0, level);
  WriteOffsetTable(frame, 0, level);
  WriteThresholdTable(frame, 0, level);
  SaveImage(frame, DarkImagePath(0, level));
}

// The decisions of an exposure search, kept from one step to the next: the
// mean's band, the exposure the mean asks for, and the ends of a search.
class ExposureSearch {
 public:
  // Settled: the mean lies in the band. Shortest: the target asks for 1 ms or less. Change: set
  // next and measure again. Ended: given up, with the reason in why.
  enum class Step { Settled, Shortest, Change, Ended };

  // From the exposure in force and the mean it gave: the exposure to set
  // next (Change), or the end of the search; why names an end that did not
  // settle.
  Step Decide(float lo, float hi, float target, float exposure, float mean, float& next,
              const char*& why) {
    if (mean >= lo && mean <= hi) return Step::Settled;
    // Written as a negation so that a NaN mean ends the search as well as 0. It also keeps the
    // division below from a zero divisor.
    if (!(mean > 0)) {
      why = "no light";
      return Step::Ended;
    }
    // Needs an earlier step to compare with, hence m_steps > 0. With a last mean of 1000, a longer
    // exposure that gives 1005 stays below 1010 and ends the search; 1020 lets it go on.
    if (m_steps > 0 && exposure > m_lastExposure && mean < m_lastMean * (1 + NoLightRise)) {
      why = "no light: a longer exposure brought no more";
      return Step::Ended;
    }
    // Assumes the mean grows in proportion to the exposure. With a target of 39321.6, a mean of
    // 10000 at 100 ms asks for about 393.2 ms.
    next = target / mean * exposure;
    // Anything above 1 still truncates to at least 1 ms in the callers, so a Change never sets 0,
    // which would remove the override.
    if (next <= 1) return Step::Shortest;
    if (next > float(ExposureSearchLongestMs)) {
      // The longest exposure is tried once: a request beyond it is cut to the limit, and the
      // search ends only if the frame taken there still asks for more.
      if (exposure >= float(ExposureSearchLongestMs)) {
        why = "the longest exposure is not enough";
        return Step::Ended;
      }
      next = float(ExposureSearchLongestMs);
    }
    // Counts before comparing, so a search hands out at most ExposureSearchStepLimit - 1 changes.
    // This bounds the endless loop in FlatFieldExposureStep.
    if (++m_steps >= ExposureSearchStepLimit) {
      why = "step limit reached";
      return Step::Ended;
    }
    m_lastExposure = exposure;
    m_lastMean = mean;
    return Step::Change;
  }

  void Restart() {
    // A step count of 0 switches off the comparison with the last mean, so the zeros set below are
    // never taken for a measurement.
    m_steps = 0;
    m_lastExposure = 0;
    m_lastMean = 0;
  }

 private:
  int m_steps = 0;
  float m_lastExposure = 0;
  float m_lastMean = 0;
};

void LogSearchEnd(const char* search, float exposure, float mean, const char* why) {
  WriteLog(LOG_WARNING, Source, __LINE__, "%s ended at %d ms, mean %.1f: %s", search, int32_t(exposure),
           double(mean), why);
}

// The live search between its steps, and the override its last step set
// (an override set by anyone else starts a new search).
ExposureSearch g_liveSearch;
std::atomic<uint32_t> g_liveSearchOverride{0};

}  // namespace

bool WriteTestReport(const std::string& path, const std::string& text, bool alwaysAppend) {
  const bool append = alwaysAppend || g_bReportStarted.load();
  FILE* file = fopen(path.c_str(), append ? "a+" : "w+");
  // Stored after every attempt, also for callers that always append, so their reports make later
  // ones append too.
  g_bReportStarted.store(file != nullptr);
  if (!file) {
    WriteLog(LOG_WARNING, Source, __LINE__, "report %s not opened", path.c_str());
    return false;
  }
  const bool written = fputs(text.c_str(), file) >= 0;
  // Closed even when fputs failed, so the handle is not leaked. Buffered text may reach the disk
  // only here, so a full disk can show up in fclose alone.
  const bool closed = fclose(file) == 0;
  if (written && closed) return true;
  WriteLog(LOG_ERROR, Source, __LINE__, "report %s not written", path.c_str());
  return false;
}

int DarkFrameCheck(wxImage image, double maxStdDev) {
  float mean;
  double deviation;
  MeasureCentralRegion(image, mean, deviation);
  // A mean of exactly 0 fails, since that is also what an image without data gives. The negated
  // comparisons refuse NaN too.
  if (!(mean > 0) || mean > DarkFrameMaxMean || !(deviation <= maxStdDev)) return TEST_DARK_FRAME_FAILED;
  return TEST_PASS;
}

int FlatFieldImageCheck(wxImage image) {
  float mean;
  double deviation;
  MeasureCentralRegion(image, mean, deviation);
  // 65536 for 16 bits, 256 for 8. An image without data takes 16 bits only to have a scale; its
  // mean of 0 then fails the lower limit.
  const float fullScale = float(1u << (image.IsOk() ? image.GetBits() : 16));
  const float lo = fullScale * 25 / 100;
  const float hi = fullScale * 85 / 100;
  // For 16 bits the mean must be above 16384 and at most 55705.6. The deviation limit is absolute
  // and does not scale with the bit depth.
  if (mean <= lo || mean > hi || !(deviation <= FlatFieldMaxStdDev)) return TEST_FLAT_FIELD_IMAGE_FAILED;
  return TEST_PASS;
}

int CaptureDarkImages() {
  LightControl light;
  light.Switch(LIGHT_OFF);
  SetExposureOverride(ExposureTable[DarkCaptureLevel]);
  WaitForExposure();
  const wxImage frame = CaptureFrame();
  // A refused frame leaves the existing tables untouched. On either return the light stays off and
  // the override stays at the dark capture's exposure.
  if (DarkFrameCheck(frame) != TEST_PASS) return TEST_DARK_FRAME_FAILED;
  WriteDarkTables(frame, DarkCaptureLevel);
  return TEST_PASS;
}

void AverageFrames(const wxImage& a, const wxImage& b, const wxImage& c) {
  wxImage& average = FlatFieldImage();
  // The averaging loops walk all buffers with one sample count taken from a, so size, channels and
  // bit depth must agree or they would read past the end of b or c.
  const auto sameLayout = [&a](const wxImage& other) {
    return other.IsOk() && other.GetWidth() == a.GetWidth() && other.GetHeight() == a.GetHeight() &&
           other.GetChannels() == a.GetChannels() && other.GetBits() == a.GetBits();
  };
  if (!a.IsOk() || !sameLayout(b) || !sameLayout(c) ||
      !average.Create(a.GetWidth(), a.GetHeight(), true, a.GetChannels(), a.GetBits())) {
    WriteLog(LOG_ERROR, Source, __LINE__, "flat-field frames missing or of different layouts");
    // Drops any average of an earlier run, so the following FlatFieldImageCheck fails instead of
    // judging old samples.
    average.Destroy();
    return;
  }
  const size_t count = size_t(a.GetWidth()) * size_t(a.GetHeight()) * size_t(a.GetChannels());
  if (a.GetBits() == 16) {
    const uint16_t* pa = reinterpret_cast<const uint16_t*>(a.GetData());
    const uint16_t* pb = reinterpret_cast<const uint16_t*>(b.GetData());
    const uint16_t* pc = reinterpret_cast<const uint16_t*>(c.GetData());
    uint16_t* out = reinterpret_cast<uint16_t*>(average.GetData());
    // Summed in 32 bits because three samples can reach 196605, beyond 16 bits. The division
    // truncates: 10, 10 and 11 give 10.
    for (size_t i = 0; i < count; ++i) out[i] = uint16_t((uint32_t(pa[i]) + pb[i] + pc[i]) / 3);
  } else {
    const unsigned char *pa = a.GetData(), *pb = b.GetData(), *pc = c.GetData();
    unsigned char* out = average.GetData();
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>((pa[i] + pb[i] + pc[i]) / 3);
  }
}

int FlatFieldExposureStep(int32_t level, int32_t& exposureMs) {
  // The only return that leaves exposureMs and the override unchanged.
  if (!IsExposureLevel(level)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "flat-field exposure search: no exposure level %d", int(level));
    return TEST_EXPOSURE_NOT_SETTLED;
  }
  float exposure = float(ExposureTable[level]);
  SetExposureOverride(ExposureTable[level]);
  WaitForExposure();
  ExposureSearch search;
  for (;;) {
    const wxImage frame = CaptureFrame();
    const float fullScale = float(1u << (frame.IsOk() ? frame.GetBits() : 16));
    float mean = 0;
    RectMean(frame, CentralRegion(frame), mean);
    float next = 0;
    const char* why = "";
    // For 16 bits the band is 16384 to 52428.8 with a target of 39321.6. The target lies well
    // inside, so a moderately wrong prediction still settles.
    switch (search.Decide(fullScale * 25 / 100, fullScale * 80 / 100, fullScale * 60 / 100, exposure, mean,
                          next, why)) {
      case ExposureSearch::Step::Settled:
        exposureMs = int32_t(exposure);
        return TEST_MEASURED;
      case ExposureSearch::Step::Shortest:
        // Taken as the result without another capture, since no shorter override exists.
        SetExposureOverride(ShortestOverrideMs);
        WaitForExposure();
        exposureMs = ShortestOverrideMs;
        return TEST_MEASURED;
      case ExposureSearch::Step::Ended:
        LogSearchEnd("flat-field exposure search", exposure, mean, why);
        exposureMs = int32_t(exposure);
        return TEST_EXPOSURE_NOT_SETTLED;
      case ExposureSearch::Step::Change:
        // The search keeps the fractional value while the override gets whole milliseconds: 393.2
        // stays 393.2 here and the camera is given 393.
        exposure = next;
        SetExposureOverride(int32_t(exposure));
        WaitForExposure();
        exposureMs = int32_t(exposure);
        break;
    }
  }
}

int ExposureSearchStep(const wxImage& image, const SampleRect& rect, int32_t level, int32_t& exposureMs) {
  float mean = 0;
  // Returns before the search state or the override is touched. The image must have been taken at
  // the exposure in force, because its mean is paired with that exposure below.
  if (RectMean(image, rect, mean) != TEST_PASS || !IsExposureLevel(level)) return TEST_NO_DATA;
  // The exposure in force: the search goes on from the override it set.
  const uint32_t override = g_iExposureMs.load();
  // A matching non-zero override means the caller is repeating after TEST_EXPOSURE_REPEAT, so the
  // step count and last mean carry on. Otherwise they belong to another search and are dropped.
  if (override == 0 || override != g_liveSearchOverride.load()) g_liveSearch.Restart();
  // The cap keeps a huge unsigned override from turning negative in the signed type, which
  // SetExposureOverride would store as 0.
  const int32_t inForce = override != 0 ? int32_t(std::min<uint32_t>(override, INT32_MAX)) : ExposureTable[level];
  const float exposure = float(inForce);
  // Without an override, this turns the level's exposure into an explicit one, so the value
  // reported at the end is also the one in force.
  SetExposureOverride(inForce);
  WaitForExposure();
  const int32_t fullScale = int32_t(1u << image.GetBits());
  float next = 0;
  const char* why = "";
  // Whole-number limits: for 16 bits the band is 55705 to 60293 with a target of 58982. It is
  // brighter and much narrower than the flat-field band.
  const ExposureSearch::Step step =
      g_liveSearch.Decide(float(fullScale * 85 / 100), float(fullScale * 92 / 100), float(fullScale * 90 / 100),
                          exposure, mean, next, why);
  if (step == ExposureSearch::Step::Change) {
    const int32_t ms = int32_t(next);
    SetExposureOverride(ms);
    g_liveSearchOverride.store(uint32_t(ms));
    WaitForExposure();
    exposureMs = ms;
    return TEST_EXPOSURE_REPEAT;
  }
  // Every outcome but Change finishes the search, so the next call starts with a fresh step count
  // even if the override is still the same.
  g_liveSearch.Restart();
  g_liveSearchOverride.store(0);
  if (step == ExposureSearch::Step::Ended) {
    LogSearchEnd("exposure search", exposure, mean, why);
    exposureMs = inForce;
    return TEST_EXPOSURE_NOT_SETTLED;
  }
  if (step == ExposureSearch::Step::Shortest) {
    SetExposureOverride(ShortestOverrideMs);
    WaitForExposure();
    exposureMs = ShortestOverrideMs;
    return TEST_PASS;
  }
  exposureMs = inForce;
  return TEST_PASS;
}

int CheckFlatFieldTable(int32_t light) {
  LightControl lights;
  lights.Switch(light);
  const ProcessFlowMode mode(FLOW_SHADING);
  const CaptureInfo keys;
  const wxImage frame = CaptureFrame();
  SaveImage(frame, CorrectionPath("FFImage.tif"));
  float u0 = 0, u1 = 0;
  int32_t max0 = 0, min0 = 0, max1 = 0, min1 = 0;
  // The raw frame's uniformity goes only into the report, for comparison; the verdict rests on the
  // corrected image.
  GridUniformity(frame, 3, 3, u0, max0, min0);
  wxImage corrected;
  // An image the shading did not correct proves nothing about the table.
  const bool correctedOk = ImageCorrectionRun(frame, corrected, mode, keys);
  if (!correctedOk) WriteLog(LOG_ERROR, Source, __LINE__, "flat-field check: the shading correction failed");
  SaveImage(corrected, CorrectionPath("FFImage_Process.tif"));
  GridUniformity(corrected, 3, 3, u1, max1, min1);
  const int result = correctedOk && u1 > 0 ? TEST_PASS : TEST_FLAT_FIELD_NOT_UNIFORM;
  // Always appends, so the table gathers one line per check across runs: verdict, then uniformity,
  // maximum and minimum before and after correction.
  WriteTestReport(CorrectionPath("CheckFlatFieldTable.csv"),
                  FormatCLocale("FFImage,%s,", Verdict(result)) +
                      FormatCLocale("%.3f,%d,%d,", double(u0), int(max0), int(min0)) +
                      FormatCLocale("%.3f,%d,%d\n", double(u1), int(max1), int(min1)),
                  true);
  return result;
}

int FlatFieldTableTest(int32_t light, bool check) {
  FlatFieldTableBuilder builder;
  LightControl lights;
  if (!g_bFlatFieldDarkDone.load()) {
    // Switches the light off and takes a nested hold, so it must come before the light is switched
    // on below.
    CaptureDarkImages();
    g_bFlatFieldDarkDone.store(true);
  }
  lights.Switch(light);
  SleepMs(LightSettleMs);
  builder.LoadOffset(0);
  int32_t exposureMs = 0;
  // The outcome is not tested here: after an unsettled search the three frames are still taken,
  // and FlatFieldImageCheck decides whether their average is usable.
  FlatFieldExposureStep(FlatFieldSearchLevel, exposureMs);
  const wxImage a = CaptureFrame();
  const wxImage b = CaptureFrame();
  const wxImage c = CaptureFrame();
  AverageFrames(a, b, c);
  wxImage& average = FlatFieldImage();
  // Must precede the report, which reads the mean and deviation this call publishes.
  int result = FlatFieldImageCheck(average);
  WriteTestReport(CorrectionPath("FlatFieldTable.txt"),
                  FormatCLocale("FlatFieldImage\t%s(%d),\t", Verdict(result), result) +
                      FormatCLocale("fMean=\t%.3f,\tfStdDev=\t%.3f\n", double(g_fTestMean.load()),
                                    double(g_fTestStdDev.load())));
  if (result == TEST_PASS) {
    SaveImage(average, CorrectionPath("FlatFieldImage.tif"));
    if (!builder.Build(average, 0, 0, 0)) {
      WriteLog(LOG_ERROR, Source, __LINE__, "flat-field gain table not made");
      result = TEST_FLAT_FIELD_IMAGE_FAILED;
    }
  }
  if (check) {
    // The check runs either way; a failed image keeps its failure.
    const int checked = CheckFlatFieldTable(light);
    if (result == TEST_PASS) result = checked;
  }
  lights.Switch(LIGHT_OFF);
  return result;
}

// Checks the flat-field correction as it stands, without building a table. The exposure search
// runs first so that the frame is neither too dark nor near full scale.
int FlatFieldCheckRun(int32_t light) {
  LightControl lights;
  lights.Switch(light);
  SleepMs(CheckLightSettleMs);
  int32_t exposureMs = 0;
  FlatFieldExposureStep(FlatFieldSearchLevel, exposureMs);
  return CheckFlatFieldTable(light);
}

int DarkSubtractionTableRun() {
  LightControl lights;
  lights.Switch(LIGHT_OFF);
  SleepMs(LightSettleMs);
  int result = TEST_PASS;
  // Each level is judged alone: a failing one is reported and its tables are not written, and the
  // run goes on to the next.
  for (int32_t level = 0; level < DarkTableLevels; ++level) {
    SetExposureOverride(ExposureTable[level]);
    WaitForExposure();
    const wxImage frame = CaptureFrame();
    result = DarkFrameCheck(frame);
    WriteTestReport(CorrectionPath("DarkSubtraction.txt"),
                    FormatCLocale("DarkImage_%d_%d.tif\t%s(%d),\t", 0, int(level), Verdict(result), result) +
                        FormatCLocale("Mean=\t%.3f,\tStdDev=\t%.3f\n", double(g_fTestMean.load()),
                                      double(g_fTestStdDev.load())));
    if (result == TEST_PASS) WriteDarkTables(frame, level);
  }
  return result;
}

int DarkSubtractionTest() {
  LightControl lights;
  lights.Switch(LIGHT_OFF);
  const ProcessFlowMode mode(FLOW_DARK_SUBTRACTION);
  // With the override cleared below, this level decides the exposure. The same level goes into
  // keys, so the subtraction is asked for the exposure the frame was taken at.
  g_iExposureLevel.store(DarkTestLevel);
  // An override would keep the exposure of whatever ran before.
  SetExposureOverride(0);
  WaitForExposure();
  const wxImage frame = CaptureFrame();
  SaveImage(frame, CorrectionPath(FormatCLocale("DarkImage_Org_%d_%d.tif", 0, int(DarkTestLevel)).c_str()));
  int result = DarkFrameCheck(frame);
  // Copied now because the second DarkFrameCheck overwrites both published values, and the report
  // shows them before and after subtraction.
  const float rawMean = g_fTestMean.load();
  const float rawDeviation = g_fTestStdDev.load();
  // A raw frame that fails is not processed and gets no line in DarkSubtractionTest.txt.
  if (result == TEST_PASS) {
    CaptureInfo keys;
    keys.level = DarkTestLevel;
    wxImage processed;
    const bool subtracted = ImageCorrectionRun(frame, processed, mode, keys);
    SaveImage(processed,
              CorrectionPath(FormatCLocale("DarkImage_Process_%d_%d.tif", 0, int(DarkTestLevel)).c_str()));
    result = DarkFrameCheck(processed);
    // A frame the subtraction did not reach proves nothing about its tables.
    if (!subtracted) {
      WriteLog(LOG_ERROR, Source, __LINE__, "dark-subtraction test: the dark subtraction failed");
      result = TEST_DARK_FRAME_FAILED;
    }
    WriteTestReport(CorrectionPath("DarkSubtractionTest.txt"),
                    FormatCLocale("DarkImage_%d_%d.tif\t%s\t", 0, int(DarkTestLevel), Verdict(result)) +
                        FormatCLocale("Org Mean=\t%.3f\tOrg StdDev=\t%.3f\t", double(rawMean), double(rawDeviation)) +
                        FormatCLocale("Process Mean=\t%.3f\tProcess StdDev=\t%.3f\n", double(g_fTestMean.load()),
                                      double(g_fTestStdDev.load())));
  }
  return result;
}

// Returns the engine's codes from AlgTypes.h, not the TEST_ codes of the other procedures. The
// image is saved before any check, so a refused one can still be looked at.
int FactoryLdcTest(const wxImage& image, int zoom) {
  const std::string folder = LensTableFolder;
  MakeFolderPath(wxString::FromUTF8(folder.c_str()), 0777);
  SaveImage(image, FormatCLocale("%s/LDCImage_%d.tif", folder.c_str(), zoom));
  float distortion = 0;
  int result;
  if (image.IsOk() && image.GetChannels() != 1) {
    // The engine reads one sample per pixel.
    WriteLog(LOG_ERROR, Source, __LINE__, "lens-distortion test: %d-channel image refused", image.GetChannels());
    result = AlgFormatMismatch;
  } else {
    // Format 0, one sample per pixel. The record only points at the image's samples, so the image
    // must outlive the call; without data, all sizes are 0 and the pointer is null.
    const LdcImage source{image.IsOk() ? image.GetWidth() : 0, image.IsOk() ? image.GetHeight() : 0,
                          image.IsOk() ? image.GetBits() : 0, 0, image.IsOk() ? image.GetData() : nullptr};
    IPString tableFolder;
    IPString::Format(tableFolder, "%s/", folder.c_str());
    result = LdcCreateTable(source, tableFolder, &distortion, 50, zoom, 1);
  }
  WriteLog(LOG_MESSAGE, Source, __LINE__, "Create LDC Table return:%d", result);
  WriteLog(LOG_MESSAGE, Source, __LINE__, "Distortion Value:%f", double(distortion));
  // Written for failures too; the distortion then reads 0.000 unless the engine stored a value.
  WriteTestReport(FormatCLocale("%s/Distortion.txt", folder.c_str()),
                  FormatCLocale("%s(%d),\t", Verdict(result), result) +
                      FormatCLocale("iIndex=\t%d,\tDistortion Value=\t%0.3f\tCriteria=\t%0.3f\n", zoom,
                                    double(distortion), LdcCriterion));
  return result;
}

int CalibrateLensCorrection(const wxImage& image, int zoom) { return FactoryLdcTest(image, zoom); }

}  // namespace km
