// Spatial filters of the image-processing library: two flat-area smoothing
// filters (a 3 x 3 mean and a 1-2-1 weighted mean), a median filter for
// one-channel images and one for interleaved RGB images, both on two-level
// running histograms. Each is set up from the geometry of an AlgoImage and
// filters a source buffer into a destination buffer of the same layout
// (unsigned 8-bit samples, or 16-bit samples in machine order): the
// destination first receives a copy of the source, then the filtered
// pixels; every test reads the unchanged source. Source and destination
// must not overlap. An image too small for the neighbourhood is copied.
#pragma once

#include <cstdint>
#include <vector>

#include "imageprocess/AlgoImage.h"

namespace km {

// A 3 x 3 neighbourhood counts as flat when its range (largest minus
// smallest sample) is below 1.5 for 8-bit samples (0 or 1) or below 384 for
// 16-bit samples. The two smoothing filters set each flat interior pixel.
class FlatAreaFilter {
 public:
  int32_t width, height, bits;
  int32_t size = 3;
  int32_t table[3][3] = {};

 protected:
  explicit FlatAreaFilter(const AlgoImage& image);
  ~FlatAreaFilter() = default;
  // The copy, then the flat pixels: the 1 2 1 weighted mean or the plain one.
  void Smooth(const uint8_t* source, uint8_t* destination, bool weighted) const;
};

class FlatAreaSmoothing : public FlatAreaFilter {
 public:
  explicit FlatAreaSmoothing(const AlgoImage& image) : FlatAreaFilter(image) {}
  // Each flat interior pixel becomes the mean of its nine samples (sum / 9).
  void Apply(const uint8_t* source, uint8_t* destination) const {
    Smooth(source, destination, false);
  }
};

class FlatAreaWeightedSmoothing : public FlatAreaFilter {
 public:
  explicit FlatAreaWeightedSmoothing(const AlgoImage& image) : FlatAreaFilter(image) {}
  // Each flat interior pixel becomes the 1 2 1 / 2 4 2 / 1 2 1 weighted
  // sum shifted right by 4.
  void Apply(const uint8_t* source, uint8_t* destination) const {
    Smooth(source, destination, true);
  }
};

// Largest neighbourhood of the median filters: their counters hold at most
// 255 samples.
constexpr int32_t MedianSizeMax = 15;

// What the two median filters share: the geometry, the neighbourhood size
// N (odd, 1 to 15) and the two-level histograms of byte counters, 16 and
// 256 bins for 8-bit samples, 256 and 65536 for 16-bit samples.
class MedianFilterBase {
 public:
  // The constructor's set-up again; false (no filter) for an even size or
  // one outside 1 .. 15, or a depth other than 8 or 16 bits.
  bool Init(const AlgoImage& image, int32_t size);
  bool IsOk() const { return m_ok; }
  // False, writing nothing, without a filter.
  bool Apply(const uint8_t* source, uint8_t* destination);

  int32_t width = 0, height = 0, bits = 0, size = 0;

 protected:
  MedianFilterBase(int32_t histograms, bool gatherColumns)
      : m_histograms(histograms), m_gather(gatherColumns) {}
  ~MedianFilterBase() = default;
  virtual void Run8(const uint8_t* in, uint8_t* out) = 0;
  virtual void Run16(const uint16_t* in, uint16_t* out) = 0;

  bool m_ok = false;
  // Per histogram: the coarse and the fine counters, and (RGB) the column
  // leaving the neighbourhood and the one entering it.
  std::vector<uint8_t> m_coarse[3];
  std::vector<uint8_t> m_fine[3];
  std::vector<uint16_t> m_leaving[3];
  std::vector<uint16_t> m_entering[3];

 private:
  int32_t m_histograms;
  bool m_gather;
};

// Median of the N x N neighbourhood, set only on flat pixels (the 3 x 3
// test above), in four row bands: rows 4 .. q - 2, q .. 2q - 2,
// 2q .. 3q - 2 and 3q .. height - 2 with q = height / 4; rows whose
// neighbourhood would leave the image keep their values, as do the
// columns within N / 2 of an edge.
class MedianFilterGray : public MedianFilterBase {
 public:
  MedianFilterGray(const AlgoImage& image, int32_t size);

 private:
  void Run8(const uint8_t* in, uint8_t* out) override;
  void Run16(const uint16_t* in, uint16_t* out) override;
  template <typename Sample>
  void Run(const Sample* in, Sample* out);
};

// Median of each channel's N x N neighbourhood of an interleaved RGB image
// at every pixel at least N / 2 from every edge.
class MedianFilterRGB : public MedianFilterBase {
 public:
  MedianFilterRGB(const AlgoImage& image, int32_t size);

 private:
  void Run8(const uint8_t* in, uint8_t* out) override;
  void Run16(const uint16_t* in, uint16_t* out) override;
  template <typename Sample>
  void Run(const Sample* in, Sample* out);
};

}  // namespace km
