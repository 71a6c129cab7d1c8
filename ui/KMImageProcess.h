// The correction front: the one entry into the correction flow that the
// rest of the system uses, the capture screen's shortcut into it, and the
// start-up check that ties the correction tables to this board.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "image/image.h"
#include "imageprocess/ImageProcessAlgo.h"

namespace km {

// Runs the selected correction steps on a copy of the source and stores the
// result in the output (which may be the source). True when every selected
// step succeeded; the output holds the flow's image in every case.
bool ImageCorrectionRun(const wxImage& source, wxImage& output, ProcessFlowMode mode,
                        CaptureInfo info);

// The capture screen's and the live views' entry: dark subtraction and noise
// reduction when correct is set (a plain copy otherwise), with the tables of
// the wanted exposure level g_iExposureLevel.
bool RunImageCorrection(const wxImage& source, wxImage& output, bool correct);

// Texts the start-up check hands to its notice (the main frame shows them
// in a message box captioned "Message", OK button, centred).
extern const char* const SerialMissingNotice;
extern const char* const CorrectionMissingNotice;
using CorrectionNotice = std::function<void(const wxString& text)>;

// Start-up check, once in the main frame's constructor: CorrectionFolder
// becomes itself, "/" and the IO board's serial (reduced to one safe path
// component) and that folder is created; then "./correction/SerialNo.txt"
// is compared with the serial. True when the tables of this board are
// missing (no such file, or another serial in it). Notices are given only
// while a camera is open.
bool CheckCorrectionTable(const CorrectionNotice& notice = CorrectionNotice());

// The serial check file the capture screen's Correction action writes.
extern const char* const SerialCheckPath;

// ---- Exposure helpers ----

// True: the correction front is there.
bool ImageProcessAvailable();
// 10000.
int32_t ImageProcessLimit();

// A plain image record of the front: four numbers and samples it does not
// own.
struct ImageSamples {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;
  int32_t bits = 0;
  void* samples = nullptr;
};
// Sets the record's sample pointer to none without releasing the samples;
// true.
bool DetachSamples(ImageSamples& record);

// The largest and the mean sample of a one-channel 8- or 16-bit image over
// the part of the rectangle inside the image (an origin left of or above
// the image is moved onto it); 0 when no pixel is left, and for other
// images.
int32_t RectMaxClipped(const wxImage& image, const SampleRect& rect);
int32_t RectMeanClipped(const wxImage& image, const SampleRect& rect);

// The exposure index that brings the rectangle's maximum to the target
// share of full scale (TargetFraction), from the exposure index in use.
int32_t SuggestExposureIndex(const wxImage& image, const SampleRect& rect, int32_t targetIndex,
                             int32_t exposureIndex);
// The same when the binning mode changes from binningNow to binningToUse.
int32_t SuggestExposureIndexBinned(const wxImage& image, const SampleRect& rect,
                                   int32_t targetIndex, int32_t exposureIndex, int32_t binningNow,
                                   int32_t binningToUse);

inline float MaxOf(float a, float b) { return a > b ? a : b; }
inline float MinOf(float a, float b) { return a < b ? a : b; }

// ---- Percentile filter ----
// An edge-preserving filter over a square neighbourhood of N x N samples
// with a sliding two-level histogram: a sample outside the 40th to 60th
// percentiles of its neighbourhood is replaced by the mean along the
// smoother of its row and column, or halfway to the median. One filter at
// a time (the state is process-wide).

// The image to filter: the samples of its depth are used (and must stay
// valid until the run).
struct PercentileSource {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;
  int32_t bits = 0;
  const uint8_t* samples8 = nullptr;
  const uint16_t* samples16 = nullptr;
};
// Sets up the filter for the source and an odd neighbourhood size N > 0;
// returns N, or 0 (and no filter) for another size, a source of no samples
// or of another depth than 8 or 16 bits. The state of an earlier filter is
// released.
int32_t PercentileFilterInit(const PercentileSource& source, int32_t size);
// Filters the source; the samples within N / 2 of an edge keep their
// values. The result goes to the vector of the image's depth. 1, or 0
// without a filter.
int32_t PercentileFilterRun(std::vector<uint8_t>& out8, std::vector<uint16_t>& out16);

}  // namespace km
