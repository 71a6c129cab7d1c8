// The five correction steps of the correction flow, each a small value
// object that takes its keys from the run's CaptureInfo, reads its tables
// from the correction folder and changes the work image in place.
#pragma once

#include <cstdint>
#include <string>

#include "imageprocess/AlgoImage.h"

namespace km {

// Step results of their own (the flow maps them to its codes).
enum : int32_t {
  STEP_OK = 0,
  STEP_SHADING_FAILED = 2000,  // no dark-level table, or no usable gain table
  STEP_BASE_FAILED = 3000,     // no threshold table
  STEP_DARK_FAILED = 7000,     // no usable dark image, or no offset table
};

// Limits the value to the range of the bit depth (8 or 16; others are left
// alone), in place.
int32_t ClampToDepth(int32_t& value, int32_t bits);

// Dark subtraction: the dark frame of the keys is taken off and the offset
// added back; values below the offset are pulled toward it.
class DarkSubtractionStep {
 public:
  // Takes level and binning, then LoadOffset.
  void SetKeys(const CaptureInfo& info);
  // The same with the two keys given, for chaining.
  DarkSubtractionStep& SetKeys(int32_t level, int32_t binning);
  // offset = the offset table of (binning, level), -1 when it is missing.
  void LoadOffset(const CaptureInfo& info);
  std::string DarkImagePath() const;
  // 0, or 7000 (image unchanged) when there is no offset, or the dark image
  // is missing, unreadable or of another layout than the work image.
  int32_t Apply(AlgoImage& image) const;

  int32_t offset = 0;
  int32_t level = 11;
  int32_t binning = 0;
};

// Base clamp: no sample stays below the threshold.
class BaseCorrectionStep {
 public:
  // threshold = the threshold table of (binning, level), -1 when missing.
  void LoadThreshold(const CaptureInfo& info);
  // 0, or 3000 (image unchanged) without a threshold.
  int32_t Apply(AlgoImage& image) const;

  int32_t threshold = 0;
};

// Shading (flat-field) correction: each sample's height above the dark
// level is divided by its gain.
class ShadingCorrectionStep {
 public:
  void SetKeys(const CaptureInfo& info);
  // The same with the four keys given, for chaining.
  ShadingCorrectionStep& SetKeys(int32_t level, int32_t shadingKeyD, int32_t shadingKeyC,
                                 int32_t binning);
  // The dark level of (binning, level); false when the table is missing.
  bool ReadDarkLevel(int32_t& darkLevel) const;
  // count gains of (shadingKeyD, binning, shadingKeyC); false when the table
  // is missing or does not hold exactly count gains.
  bool ReadGainTable(float* gains, size_t count) const;
  // 0, or 2000 (image unchanged) without both tables.
  int32_t Apply(AlgoImage& image) const;

  int32_t level = 11;
  int32_t shadingKeyD = 3;
  int32_t shadingKeyC = 1;
  int32_t binning = 0;
};

// Adaptive 3 x 3 noise reduction: flat dark areas are smoothed, bright
// outliers replaced by the mean of their ordinary neighbours. Three-channel
// images are filtered channel by channel.
class NoiseReductionStep {
 public:
  int32_t Apply(AlgoImage& image) const;
};

// Binning: sums of 2 x 2, 4 x 4 or 6 x 6 blocks, as on-chip binning would.
class BinningStep {
 public:
  void SetMode(const CaptureInfo& info) { mode = info.binning; }
  // Mode 1 bins by 2, 2 by 4, 3 by 6; other modes leave the image alone.
  int32_t Apply(AlgoImage& image) const;
  static int32_t BinImage(AlgoImage& image, int32_t block);
  static int32_t BinPlane(const AlgoImage& source, AlgoImage& target, int32_t block);

  int32_t mode = 0;
};

}  // namespace km
