// The correction flow: one raw image through up to five correction steps
// in a fixed order (dark subtraction, shading, base clamp, noise reduction,
// binning), chosen by a ProcessFlowMode, with tables chosen by a
// CaptureInfo.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "imageprocess/AlgoImage.h"
#include "imageprocess/CorrectionSteps.h"
#include "imageprocess/CorrectionTables.h"

namespace km {

// Results of the flow: 0, or the code of the last step that failed.
enum : int32_t {
  FLOW_OK = 0,
  FLOW_DARK_FAILED = 1000,
  FLOW_SHADING_FAILED = 2000,
  FLOW_BASE_FAILED = 3000,
  FLOW_NOISE_FAILED = 4000,
  FLOW_BINNING_FAILED = 5000,
  FLOW_UNKNOWN_STEP = 6000,  // the mode held bits outside the five steps
};

// The exposure scale of the correction front: 20 exposure indices from
// 0.01 s to 60 s. Any other index gives 0.
float ExposureIndexToSeconds(int32_t index);
// Seconds to the index scale of 31 steps (0 to 30; 31 for a value that is
// not a number); the single-precision value is compared in double precision
// with bounds closed below and open above.
int32_t ExposureSecondsToIndex(float seconds);
// The share of full scale aimed at: 0 gives 0.25, 1 0.5, 2 0.75, 3 1.0,
// others 0.
float TargetFraction(int32_t index);
// Samples summed into one binned sample: mode 1 gives 4, 2 16, 3 36,
// others 1.
int32_t BinningSampleCount(int32_t mode);

// The flow object of one run: filled with source, mode and keys, run once.
class ImageProcessAlgo {
 public:
  ImageProcessAlgo() = default;
  ImageProcessAlgo(const ImageProcessAlgo&) = delete;
  ImageProcessAlgo& operator=(const ImageProcessAlgo&) = delete;

  // The work image takes the source: it shares the source's samples and
  // the first step that changes them writes its results into a buffer of
  // its own, so the source is only read (and may also be the output). The
  // caller leaves the source's samples alone until iProcessFlow returns.
  void SetSrcImage(const wxImage& image) { m_work.ShareFrom(image); }
  void SetProcessFlowMode(const ProcessFlowMode& mode) { m_processFlowMode = mode; }
  void SetCaptureInfo(const CaptureInfo& info) { m_captureInfo = info; }
  // Runs the selected steps, stores the work image into the output and
  // returns 0 or a result code. Consumes the step bits of the mode; the
  // work image is handed to the output (the object holds none afterwards).
  int32_t iProcessFlow(wxImage& output);

  const ProcessFlowMode& Mode() const { return m_processFlowMode; }

 private:
  ProcessFlowMode m_processFlowMode;
  CaptureInfo m_captureInfo;
  DarkSubtractionStep m_dark;
  BaseCorrectionStep m_base;
  ShadingCorrectionStep m_shading;
  NoiseReductionStep m_noise;
  BinningStep m_binning;
  AlgoImage m_work;
};

}  // namespace km
