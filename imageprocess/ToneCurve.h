// Histogram and tone curve: a lookup table built from a black and a white
// point (set by hand or found from the histogram's 1% tails) and a gamma,
// with the histogram of the mapped image, optionally on a logarithmic
// scale, normalised to 1 for drawing. For AlgoImage records of 8 or 16
// bits with any number of channels (every sample counts alike).
#pragma once

#include <cstdint>
#include <vector>

#include "imageprocess/AlgoImage.h"

namespace km {

// Counts of every sample value: 256 bins for 8-bit, 65536 for 16-bit
// images; no bins for other depths.
class ToneHistogram {
 public:
  ToneHistogram() = default;
  explicit ToneHistogram(const AlgoImage& image);
  void Clear();
  // The largest bin, or 0 when no bin is above 0.
  float MaxBin() const;
  // Every bin divided by MaxBin when that is not 0.
  void Normalize();

  int32_t binCount = 0;
  int32_t total = 0;  // samples counted
  std::vector<float> bins;
};

class ToneLut {
 public:
  // A table of n entries set to the identity.
  void Resize(int32_t n);
  void Identity();

  int32_t size = 0;
  std::vector<int32_t> table;
};

class ToneRange {
 public:
  ToneRange() = default;
  explicit ToneRange(int32_t manualFlag) : manual(manualFlag) {}
  // Ignored when high < low.
  void Set(int32_t lowLevel, int32_t highLevel);
  // Low and high from the 1% tails: the first level, walking up from 0 and
  // down from the top, at which the count reaches 1% of the samples; a level
  // never reached keeps its value.
  void AutoFromHistogram(const ToneHistogram& histogram);

  int32_t low = 0;
  int32_t high = 0;
  int32_t manual = 0;
};

class ToneCurve : public ToneHistogram {
 public:
  explicit ToneCurve(const AlgoImage& image);
  void SetImage(const AlgoImage& image);
  void SetRange(int32_t low, int32_t high);
  void AutoRange();
  void FullRange();
  void SetLogScale(int32_t flag);
  // False, and the gamma kept, for a gamma that is not above 0.
  bool SetGamma(float gamma);
  // Every sample through the table (low 8 or 16 bits kept); false, and the
  // image unchanged, for depths other than 8 and 16 and for an image deeper
  // than the table.
  bool ApplyTo(AlgoImage& image) const;
  // Rebuilds the table and the output histogram.
  void Update();

  const ToneHistogram& Output() const { return m_output; }
  const ToneLut& Lut() const { return m_lut; }
  const ToneRange& Range() const { return m_range; }
  float Gamma() const { return m_gamma; }
  int32_t LogScale() const { return m_log; }

 private:
  ToneLut m_lut;
  int32_t m_log = 0;
  ToneRange m_range;
  float m_gamma = 1.0f;
  ToneHistogram m_output;
};

}  // namespace km
