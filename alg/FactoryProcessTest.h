// The factory's correction procedures and the measurements they judge
// images by.
//
// Procedures: the dark-frame check and the dark capture that make the dark
// tables, the flat-field table test that makes the gain table and the check
// of that table, the two exposure searches, the dark-subtraction runs and
// the lens-distortion test. They switch the lights on the IO board (holding
// the IO-board thread's light meanwhile), set exposures through the exposure
// override g_iExposureMs, which the camera service thread hands to the
// camera, wait for it, grab full frames through KMHwIF::Capture and append
// one line to a text report each. They share the module state below without
// a lock: one procedure runs at a time.
//
// Measurements over rectangles of an image: mean, smallest sample, standard
// deviation, histogram, uniformity of a grid of cell means and a contrast
// figure from the histogram's tails. A rectangle is clipped to the image; an
// image without samples or a rectangle with no pixel inside the image gives
// TEST_NO_DATA and leaves the outputs unchanged.
//
// Full scale FS is 2^bits of the measured image (65536 for 16-bit frames).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "imageprocess/AlgoImage.h"

namespace km {

// Results of the procedures and the measurements.
enum : int {
  TEST_PASS = 0,
  // Success of the measurements other than the means.
  TEST_MEASURED = 1,
  // The flat-field image is outside its limits (or its gain table could not
  // be made from it).
  TEST_FLAT_FIELD_IMAGE_FAILED = 102,
  // The corrected flat field is not uniform (or could not be corrected).
  TEST_FLAT_FIELD_NOT_UNIFORM = 103,
  // The image (or the rectangle) has no data.
  TEST_NO_DATA = 201,
  // The exposure search set a new exposure and must be repeated.
  TEST_EXPOSURE_REPEAT = 202,
  // The exposure search ended without settling: no light, the longest
  // exposure reached, or its step limit reached.
  TEST_EXPOSURE_NOT_SETTLED = 203,
  // The dark frame is outside its limits (or its dark subtraction failed).
  TEST_DARK_FRAME_FAILED = 302,
};

// --- Measurements ----------------------------------------------------------

// Counts of every sample value of a rectangle, one array of 2^bits counters
// per channel. Each histogram measurement fills the caller's own.
class TestHistogram {
 public:
  // channels arrays of 2^bits zeroed counters.
  void Reset(int channels, int bits);
  int Channels() const { return int(m_counts.size()); }
  int Bins() const { return m_bins; }
  std::vector<uint32_t>& Channel(int channel) { return m_counts[size_t(channel)]; }
  const std::vector<uint32_t>& Channel(int channel) const { return m_counts[size_t(channel)]; }
  // The bin's count summed over the channels.
  uint64_t Count(int bin) const;

 private:
  std::vector<std::vector<uint32_t>> m_counts;
  int m_bins = 0;
};

// Mean of the rectangle's samples: per channel, the samples are added in
// double precision and every 20,000 pixels the running sum over the pixel
// count is added to the channel's mean; the mean of the channel means.
// TEST_PASS, or TEST_NO_DATA.
int RectMean(const wxImage& image, const SampleRect& rect, float& mean);
// The mean, the smallest sample over all channels and how many samples equal
// it. TEST_PASS, or TEST_NO_DATA.
int RectMeanMinCount(const wxImage& image, const SampleRect& rect, float& mean, int32_t& smallest,
                     int64_t& count);
// The mean, and the histogram of the rectangle into histogram. TEST_PASS, or
// TEST_NO_DATA.
int RectHistogramMean(const wxImage& image, const SampleRect& rect, float& mean,
                      TestHistogram& histogram);
// Square root of the single-precision sum of (sample - mean)^2 over the
// sample count. TEST_MEASURED, or TEST_NO_DATA.
int RectStdDev(const wxImage& image, const SampleRect& rect, double& deviation);
// Cell means (truncated) of a columns x rows grid over the image within a 1 %
// margin: the largest, the smallest, and 100 - (largest - smallest) /
// largest x 100 in percent; 0 % when the largest cell mean is 0.
// TEST_MEASURED, or TEST_NO_DATA (also for a grid without cells or with
// cells of no pixel).
int GridUniformity(const wxImage& image, int columns, int rows, float& uniformity, int32_t& largest,
                   int32_t& smallest);
// The levels below and above which the rectangle's 0.2 % tails lie: the
// first bin from the bottom (top) at which the summed counts exceed
// samples x 0.2 / 100, truncated; FS - 1 (0) when none does. TEST_MEASURED,
// or TEST_NO_DATA.
int HistogramTailLevels(const wxImage& image, const SampleRect& rect, float& high, float& low);
// (high - low) of the rectangle's tails as a percentage of FS, or with
// normalise of the tails' range of the reference region from 20 % of the
// width and height to the right and bottom edges; 0 when that range is 0.
// TEST_MEASURED, or TEST_NO_DATA.
int ContrastMetric(const wxImage& image, const SampleRect& rect, float& contrast, bool normalise);

// The central half of an image, where the frame checks measure: x = W x 25 /
// 100, y = H x 25 / 100, width W x 50 / 100, height H x 50 / 100, each in
// floating point and truncated.
SampleRect CentralRegion(const wxImage& image);

// --- Module state ----------------------------------------------------------

// True after a report file was opened, false after an open failed: the next
// report is appended to, or its file started afresh.
extern std::atomic<bool> g_bReportStarted;
// Mean and standard deviation published by the last DarkFrameCheck or
// FlatFieldImageCheck.
extern std::atomic<float> g_fTestMean;
extern std::atomic<float> g_fTestStdDev;
// The flat-field test has made its dark capture in this run.
extern std::atomic<bool> g_bFlatFieldDarkDone;
// The averaged flat-field frame of the last flat-field test (built on first
// use, kept until the next test).
wxImage& FlatFieldImage();

// Appends the text to the report (created empty instead while no report
// was started, unless alwaysAppend); g_bReportStarted records whether the
// file opened. Numbers are formatted by the caller in the C locale. False
// when the file could not be opened or written.
bool WriteTestReport(const std::string& path, const std::string& text, bool alwaysAppend = false);

// --- Procedures ------------------------------------------------------------

// Largest standard deviation of a dark frame that passes.
constexpr double DarkFrameMaxStdDev = 1200;
// The exposure searches' bounds: the longest exposure they set (that of the
// last exposure level), the steps of one search, the wait after each change
// of exposure for the camera thread to apply it.
constexpr int32_t ExposureSearchLongestMs = 20000;
constexpr int ExposureSearchStepLimit = 16;
constexpr uint32_t ExposureSettleMs = 2000;

// Mean and deviation of the central region, published; TEST_PASS when
// 0 < mean <= 2560 and the deviation is at most maxStdDev, else
// TEST_DARK_FRAME_FAILED (also for an image without data).
int DarkFrameCheck(wxImage image, double maxStdDev = DarkFrameMaxStdDev);
// Light off, 1000 ms, a frame; when it passes DarkFrameCheck, the dark-level,
// offset and threshold tables and the dark image of binning 0 and level 11.
// TEST_PASS or TEST_DARK_FRAME_FAILED (nothing written).
int CaptureDarkImages();
// The flat-field table run: the dark capture once per run, the light on, the
// exposure search from level 2, three frames averaged into FlatFieldImage()
// and checked (reported in "FlatFieldTable.txt"); when the image passes, it
// is saved and its gain table of the keys 0, 0, 0 built; with check, then
// CheckFlatFieldTable. The light is off at the end. TEST_PASS,
// TEST_FLAT_FIELD_IMAGE_FAILED (which a passing check does not replace) or
// TEST_FLAT_FIELD_NOT_UNIFORM.
int FlatFieldTableTest(int32_t light, bool check);
// FlatFieldImage() becomes the sample-wise (a + b + c) / 3, in integer
// division, of three frames of one layout; it is left without data (and a log
// line written) when their layouts differ or one has no data.
void AverageFrames(const wxImage& a, const wxImage& b, const wxImage& c);
// Mean and deviation of the central region, published; TEST_PASS when
// FS x 25 / 100 < mean <= FS x 85 / 100 (single precision) and the deviation
// is at most 7680, else TEST_FLAT_FIELD_IMAGE_FAILED.
int FlatFieldImageCheck(wxImage image);
// The exposure search of the flat-field test on the central region of full
// frames, from the exposure of the level: TEST_MEASURED once the mean lies
// within 25 % to 80 % of FS (or the exposure would be 1 ms or less, which
// leaves the shortest override, 1 ms), TEST_EXPOSURE_NOT_SETTLED when no
// light answers, the longest exposure is reached or the step limit ends it.
// exposureMs is the exposure in force at the end.
int FlatFieldExposureStep(int32_t level, int32_t& exposureMs);
// One step of the live exposure search on the rectangle of an image the
// caller grabbed: from the exposure in force (the override, or the level's
// time when there is none), applied and waited for, the rectangle's mean
// decides. TEST_PASS when it lies within 85 % to 92 % of FS (or the next
// exposure would be 1 ms or less: the shortest override, 1 ms, is then
// applied); TEST_EXPOSURE_REPEAT after it set exposure x 90 % of FS / mean
// (at most the longest) and waited; TEST_EXPOSURE_NOT_SETTLED when the
// search cannot go on (no light, the longest exposure reached, the step limit
// of one search); TEST_NO_DATA for an image without data or a level outside
// the exposure table. exposureMs is the exposure in force.
int ExposureSearchStep(const wxImage& image, const SampleRect& rect, int32_t level,
                       int32_t& exposureMs);
// The light on, a frame ("FFImage.tif") and its shading-corrected copy
// ("FFImage_Process.tif"), each measured by GridUniformity over 3 x 3 cells;
// appended to "CheckFlatFieldTable.csv". TEST_PASS when the corrected
// uniformity is above 0, TEST_FLAT_FIELD_NOT_UNIFORM otherwise or when the
// correction failed.
int CheckFlatFieldTable(int32_t light);
// The light on, 4000 ms, the flat-field exposure search from level 2, then
// CheckFlatFieldTable.
int FlatFieldCheckRun(int32_t light);
// Light off; for each exposure level 0 to 19, its exposure, a frame, the dark
// check (reported in "DarkSubtraction.txt") and, when it passes, the level's
// dark tables and dark image. The result of the last check.
int DarkSubtractionTableRun();
// Light off, exposure level 20 without override, a frame
// ("DarkImage_Org_0_20.tif") checked, then dark-subtracted with the tables of
// level 20 ("DarkImage_Process_0_20.tif") and checked again (reported in
// "DarkSubtractionTest.txt"). TEST_PASS or TEST_DARK_FRAME_FAILED (also when
// the dark subtraction failed).
int DarkSubtractionTest();
// Stores the target frame as "LDCImage_%d.tif" in "./storage/ldc", builds
// the lens-distortion table of its size and zoom index there and appends the
// verdict to "Distortion.txt". The table builder's result (the engine's
// format code for an image that is not one channel).
int FactoryLdcTest(const wxImage& image, int zoom);
// The factory's lens-distortion panel's entry: FactoryLdcTest.
int CalibrateLensCorrection(const wxImage& image, int zoom);

}  // namespace km
