/*
 * Turns the samples of a one-channel image into bin counts, and the counts into limits, display
 * counts and a column picture. The steps work on one bin array owned by the caller.
 * ToDisplayCounts overwrites that array, so FindTails must run before it to see the real counts.
 * BuildRamp and ShownLevel need no bins and work on level fractions alone.
 */
#include "widgets/KMHistogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "KMByteOrder.h"
#include "widgets/KMWidgetKit.h"

namespace km {

namespace {

// Four partial counts for 16-bit samples: runs of equal samples (the peaks
// of a picture) do not wait on one counter.
void Count16(const unsigned char* data, int64_t samples, uint32_t* bins) {
  // The three extra tables take 768 KiB, hence the heap. The fourth table is bins itself, which
  // the caller must have cleared.
  std::vector<uint32_t> part(3 * size_t(HistogramBins16), 0);
  uint32_t* b1 = part.data();
  uint32_t* b2 = b1 + HistogramBins16;
  uint32_t* b3 = b2 + HistogramBins16;
  int64_t i = 0;
  for (; i + 4 <= samples; i += 4, data += 8) {
    ++bins[GetLE16(data)];
    ++b1[GetLE16(data + 2)];
    ++b2[GetLE16(data + 4)];
    ++b3[GetLE16(data + 6)];
  }
  // Up to three samples are left over by the groups of four.
  for (; i < samples; ++i, data += 2) ++bins[GetLE16(data)];
  for (int k = 0; k < HistogramBins16; ++k) bins[k] += b1[k] + b2[k] + b3[k];
}

void Count8(const unsigned char* data, int64_t samples, uint32_t* bins) {
  // At 3 KiB these tables fit on the stack.
  uint32_t part[3][HistogramBins8] = {};
  int64_t i = 0;
  for (; i + 4 <= samples; i += 4, data += 4) {
    ++bins[data[0]];
    ++part[0][data[1]];
    ++part[1][data[2]];
    ++part[2][data[3]];
  }
  for (; i < samples; ++i) ++bins[*data++];
  for (int k = 0; k < HistogramBins8; ++k) bins[k] += part[0][k] + part[1][k] + part[2][k];
}

// Dividing by binCount - 1 puts the last bin at exactly 1; binCount must be at least 2, which
// FindTails checks first.
float Fraction(int bin, int binCount) { return float(bin) / float(binCount - 1); }

}  // namespace

int CountSamples(const wxImage& image, uint32_t* bins) {
  if (!image.IsOk() || image.GetChannels() != 1) return 0;
  const int bits = image.GetBits();
  if (bits != 8 && bits != 16) return 0;
  const int binCount = bits == 16 ? HistogramBins16 : HistogramBins8;
  // The counters only add up, so old counts have to go first. The caller provides room for 65536
  // counters with a 16-bit image, 256 with an 8-bit one.
  std::fill(bins, bins + binCount, 0u);
  const int64_t samples = int64_t(image.GetWidth()) * image.GetHeight();
  if (bits == 16) {
    Count16(image.GetData(), samples, bins);
  } else {
    Count8(image.GetData(), samples, bins);
  }
  return binCount;
}

HistogramStats FindTails(const uint32_t* bins, int binCount, uint64_t samples) {
  HistogramStats stats;
  if (binCount < 2) return stats;
  // 640 x 480 samples give 614.4, so 614. Below 500 samples the product truncates to 0, which even
  // an empty bin 0 would satisfy; the minimum of 1 prevents that.
  const uint64_t tail = std::max<uint64_t>(1, uint64_t(double(samples) * 0.002));
  // These starting values stand when a loop below finds nothing, as with empty bins.
  int low = 0, high = binCount - 1, first = 0, last = binCount - 1;
  uint64_t sum = 0;
  for (int b = 0; b < binCount; ++b) {
    sum += bins[b];
    if (sum >= tail) {
      low = b;
      break;
    }
  }
  sum = 0;
  for (int b = binCount - 1; b >= 0; --b) {
    sum += bins[b];
    if (sum >= tail) {
      high = b;
      break;
    }
  }
  for (int b = 0; b < binCount; ++b) {
    if (bins[b]) {
      first = b;
      break;
    }
  }
  for (int b = binCount - 1; b >= 0; --b) {
    if (bins[b]) {
      last = b;
      break;
    }
  }
  stats.tailLow = Fraction(low, binCount);
  stats.tailHigh = Fraction(high, binCount);
  stats.dataMin = Fraction(first, binCount);
  stats.dataMax = Fraction(last, binCount);
  return stats;
}

uint32_t ToDisplayCounts(uint32_t* bins, int binCount, bool logScale) {
  uint32_t largest = 0;
  for (int b = 0; b < binCount; ++b) {
    // A count of 1000 becomes 6, and 1 and 2 both become 0. Zero is left out because its logarithm
    // is minus infinity, which has no uint32_t value. A second call would take the logarithm of
    // the logarithms.
    if (logScale && bins[b] >= 1) bins[b] = uint32_t(std::log(double(bins[b])));
    largest = std::max(largest, bins[b]);
  }
  return largest;
}

VisibleBins FindVisibleBins(int binCount, float visibleStart, float visibleEnd) {
  VisibleBins v;
  if (binCount < 2) return v;
  // A start of 1 (or beyond) would name the bin after the last.
  v.first = std::clamp(TruncateToInt(double(binCount) * visibleStart), 0, binCount - 1);
  // With 256 bins, 0.25 to 0.5 gives bins 64 to 128; an end of 1 gives 256 and is limited to 255.
  // Using v.first as the lower limit keeps a reversed range in order.
  v.last = std::clamp(TruncateToInt(double(binCount) * visibleEnd), v.first, binCount - 1);
  // DrawColumns divides by the span less one and returns no picture for a single bin, so two bins
  // are the least.
  if (v.first == v.last) {
    if (v.first == 0) {
      ++v.last;
    } else {
      --v.first;
    }
  }
  return v;
}

wxImage DrawColumns(const uint32_t* bins, const VisibleBins& visible, int plotWidth,
                    int plotHeight, uint32_t yScaleMax) {
  const int span = visible.Span();
  if (plotWidth <= 0 || plotHeight <= 0 || span < 2) return wxImage();
  const int columns = std::min(span, plotWidth);
  std::vector<uint32_t> tallest(size_t(columns), 0);
  for (int i = visible.first; i <= visible.last; ++i) {
    // Bin offset 128 of 256 bins in 100 columns gives 128 / 255 x 99 = 49.7, so column 49. The
    // first bin lands in column 0 and the last in the last column.
    const int c = TruncateToInt(double(i - visible.first) / (span - 1) * (columns - 1));
    tallest[size_t(c)] = std::max(tallest[size_t(c)], bins[i]);
  }
  wxImage picture(columns, plotHeight, true, 3, 8);
  if (!picture.IsOk()) return wxImage();
  const uint64_t scale = std::max<uint32_t>(1, yScaleMax);
  const int bottom = plotHeight - 1;
  unsigned char* data = picture.GetData();
  for (int c = 0; c < columns; ++c) {
    // The product is taken in 64 bits since a large count times the height can exceed 32. With
    // bottom 100, count 50 and scale 200 the bar is 25 and top is row 75.
    const uint64_t bar = uint64_t(bottom) * tallest[size_t(c)] / scale;
    const int top = bar > uint64_t(bottom) ? 0 : bottom - int(bar);
    // The bottom row is included, so a column with a count of 0 still shows one teal pixel.
    for (int y = top; y < plotHeight; ++y) {
      std::memcpy(data + (int64_t(y) * columns + c) * 3, HistogramTeal, 3);
    }
  }
  return picture;
}

wxImage BuildRamp(float lowerRatio, float upperRatio, bool invert) {
  const int lo = std::clamp(TruncateToInt(double(lowerRatio) * 255), 0, 255);
  const int hi = std::clamp(TruncateToInt(double(upperRatio) * 255), 0, 255);
  // Ratios 0.25 and 0.75 give lo 63, hi 191 and step 1.9921875, so entry 127 is 127. When hi is
  // not above lo the middle branch is never taken and the ramp jumps from 0 to 255 at lo; the test
  // avoids dividing by zero.
  const float step = hi > lo ? 255.0f / float(hi - lo) : 1.0f;
  wxImage ramp(256, 1, false, 3, 8);
  unsigned char* data = ramp.GetData();
  for (int j = 0; j < 256; ++j) {
    int grey;
    if (j < lo) {
      grey = 0;
    } else if (j < hi) {
      grey = std::clamp(TruncateToInt(double(j - lo) * step), 0, 255);
    } else {
      grey = 255;
    }
    if (invert) grey = 255 - grey;
    std::memset(data + 3 * j, grey, 3);
  }
  return ramp;
}

// Truncation shows 0.5, which is 32767.5, as 32767.
int ShownLevel(float fraction) { return TruncateToInt(double(fraction) * HistogramFullScale); }

}  // namespace km
