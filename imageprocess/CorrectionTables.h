// The correction tables of the board's correction folder: the dark image,
// the offset, threshold and dark-level text tables, and the flat-field gain
// table, with their writers, readers and builders.
//
// Text tables hold the decimal digits of one integer and no line end. Gain
// tables hold width x height little-endian single-precision gains, row by
// row, without a header. Every table is written whole (a temporary file
// renamed over the old one) and every reader treats its file as untrusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "image/image.h"
#include "imageprocess/AlgoImage.h"

namespace km {

// Paths in the correction folder: (binning, level) for the dark-frame
// tables, (shadingKeyD, binning, shadingKeyC) for the gain table.
std::string DarkImagePath(int32_t binning, int32_t level);
std::string OffsetTablePath(int32_t binning, int32_t level);
std::string ThresholdTablePath(int32_t binning, int32_t level);
std::string SdTablePath(int32_t binning, int32_t level);
std::string GainTablePath(int32_t shadingKeyD, int32_t binning, int32_t shadingKeyC);

// Largest value a text table holds; values read are kept within
// 0..TableValueMax.
constexpr int32_t TableValueMax = 65535;
// The offset and threshold readers' value for a table that cannot be opened.
constexpr int32_t TableMissing = -1;

// The integer at the start of a table's first line: leading blanks
// skipped, an optional sign, then decimal digits up to the first other
// byte (0 when there are none), saturating, then kept within
// 0..TableValueMax. The line ends at the first line feed or at the end.
int32_t ParseTableValue(const char* text, size_t size);
// Reads the first line of a text table; false when it cannot be opened.
bool ReadTableValue(const std::string& path, int32_t& value);
// Writes the value's decimal digits as the whole file; false (with a log
// line) when the file cannot be written.
bool WriteTableValue(const std::string& path, int32_t value);
// Reads exactly count gains; false when the file cannot be opened or does
// not hold exactly count x 4 bytes.
bool ReadGainFile(const std::string& path, float* gains, size_t count);

// A gain table read piece by piece, for a pass that needs no copy of the
// whole table.
class GainTableReader {
 public:
  GainTableReader() = default;
  GainTableReader(const GainTableReader&) = delete;
  GainTableReader& operator=(const GainTableReader&) = delete;
  ~GainTableReader();
  // False (with a log line for a file of the wrong size) unless the table
  // opens and holds exactly count gains.
  bool Open(const std::string& path, size_t count);
  // The next count gains; false (with a log line) when they cannot be read.
  bool Read(float* gains, size_t count);

 private:
  int m_fd = -1;
  std::string m_path;
};

// Dark-frame table writers: a one-channel 16-bit image and its keys. False
// (nothing written) for another image layout, an empty image, or a write
// that failed.
bool WriteSdTable(const wxImage& image, int32_t binning, int32_t level);
bool WriteOffsetTable(const wxImage& image, int32_t binning, int32_t level);
bool WriteThresholdTable(const wxImage& image, int32_t binning, int32_t level);
// The given value into the table of (binning, level); note the order.
bool WriteOffsetValue(int32_t level, int32_t binning, int32_t value);
bool WriteThresholdValue(int32_t level, int32_t binning, int32_t value);

// The largest 5 x 5 box mean of a one-channel 16-bit image (boxes wholly
// inside it, the sum divided by 25 in integer division); 0 for smaller or
// other images.
int32_t LargestBoxMean(const wxImage& image);
// Mean sample of the rectangle (clipped to the image), in chunks of 20,000
// samples; a three-channel image gives the mean of its channel means; 0 for
// an empty rectangle.
float RegionMean(const wxImage& image, const SampleRect& rect);

// Builds the flat-field gain table from an averaged flat-field frame. The
// builder is itself the flat-field image, one channel of 16-bit samples.
class FlatFieldTableBuilder : public wxImage {
 public:
  // Half the side of the smoothing and median neighbourhoods (15 x 15).
  static constexpr int Radius = 7;

  FlatFieldTableBuilder() = default;
  FlatFieldTableBuilder(const FlatFieldTableBuilder&) = delete;
  FlatFieldTableBuilder& operator=(const FlatFieldTableBuilder&) = delete;
  ~FlatFieldTableBuilder() override = default;

  // offset = the dark level of (binning, 8); 0 when that table is missing.
  void LoadOffset(int32_t binning);
  // The builder becomes a copy of a one-channel 16-bit image; false for
  // other images.
  bool CopyImage(const wxImage& image);
  void MeasureLevel();
  void FindRegion();
  // Fills the gains; false, and no gains, when the level is not above the
  // offset or there is no image.
  bool ComputeGains();
  // Box-smoothed and median-smoothed copies of the gains (15 x 15).
  void SmoothGainsBox();
  void SmoothGainsMedian();
  // The target becomes the source with every pixel at least Radius from
  // every edge replaced by its 15 x 15 median; false unless the source is a
  // one-channel 16-bit image. Source and target may be one image.
  static bool MedianFilterImage(const wxImage& source, wxImage& target);
  // Sorts values[first..last] (inclusive) in ascending order.
  static void SortSamples(uint16_t* values, int first, int last);
  // Writes the gains as the table of the keys; false when there are no gains
  // or the file could not be written.
  bool WriteTable(int32_t shadingKeyD, int32_t binning, int32_t shadingKeyC);
  // CopyImage, MeasureLevel, FindRegion, ComputeGains, WriteTable, then the
  // three gain arrays are released. The caller runs LoadOffset first. False
  // when a step fails; the old table then stays.
  bool Build(const wxImage& image, int32_t shadingKeyD, int32_t binning, int32_t shadingKeyC);
  // Releases the three gain arrays.
  void ReleaseGains();

  int32_t Offset() const { return m_offset; }
  void SetOffset(int32_t offset) { m_offset = offset; }
  int32_t Level() const { return m_level; }
  const SampleRect& Region() const { return m_region; }
  const float* Gains() const { return m_gains.get(); }
  const float* BoxGains() const { return m_boxGains.get(); }
  const float* MedianGains() const { return m_medianGains.get(); }

 private:
  size_t PixelCount() const { return size_t(GetWidth()) * size_t(GetHeight()); }
  const uint16_t* Samples() const { return reinterpret_cast<const uint16_t*>(GetData()); }

  std::unique_ptr<float[]> m_gains;
  std::unique_ptr<float[]> m_boxGains;
  std::unique_ptr<float[]> m_medianGains;
  int32_t m_offset = 0;
  int32_t m_level = 0;
  SampleRect m_region;
};

}  // namespace km
