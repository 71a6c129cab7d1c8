// The arithmetic of the histogram and contrast control, apart from its
// window and thread: counting the samples of a mono image, the 0.2 % tails
// and data range, display counts, the visible bins, the column picture and
// the grey ramp of the display levels.
//
// Levels and statistics are fractions of the 16-bit full scale held in
// single precision; products with them are taken in double precision, so
// that 1000 / 65535 reads back as 999.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace km {

// Bins of a 16-bit image; an 8-bit image uses the first 256.
constexpr int HistogramBins16 = 65536;
constexpr int HistogramBins8 = 256;
// The sample value of the fraction 1.0.
constexpr int HistogramFullScale = 65535;

// Counts every sample of a 1-channel image: a 16-bit image into all 65536
// bins, any other depth into the first 256 (8-bit samples); only the bins
// used are cleared. Returns the number of bins used, 0 (nothing counted)
// for an image that is not valid or not 1-channel 8- or 16-bit.
int CountSamples(const wxImage& image, uint32_t* bins);

// Where the 0.2 % tails and the data lie, as fractions: bin / (bins - 1).
struct HistogramStats {
  float tailLow = 0, tailHigh = 1;
  float dataMin = 0, dataMax = 1;
};

// tail = trunc(samples x 0.002), at least 1. The low tail is the first bin
// from the bottom at which the running sum reaches tail, the high tail the
// first from the top; the data range runs from the first to the last
// non-empty bin. All bins empty give the whole range.
HistogramStats FindTails(const uint32_t* bins, int binCount, uint64_t samples);

// The counts as the plot shows them, in place: with logScale every count
// c >= 1 becomes the whole part of ln c. Returns the largest count.
uint32_t ToDisplayCounts(uint32_t* bins, int binCount, bool logScale);

// The bins of the visible range: first = trunc(bins x start), last =
// trunc(bins x end), both within the bins and last not below first; a
// single bin is widened by one, downward, or upward from bin 0.
struct VisibleBins {
  int first = 0, last = 0;
  int Span() const { return last - first + 1; }
};
VisibleBins FindVisibleBins(int binCount, float visibleStart, float visibleEnd);

// Colours of the plot.
constexpr unsigned char HistogramTeal[3] = {58, 225, 203};

// The column picture, RGB 8-bit: min(span, plotWidth) columns of
// plotHeight rows. Each column keeps the largest count of its bins (bin i
// belongs to column trunc((i - first) / (span - 1) x (columns - 1))); a
// count v draws a bar of trunc((plotHeight - 1) x v / yScaleMax) rows above
// the bottom row, filling the column when taller; teal from the bar's top
// down, black above. A yScaleMax of 0 counts as 1. An image without data
// when the plot has no area.
wxImage DrawColumns(const uint32_t* bins, const VisibleBins& visible, int plotWidth,
                    int plotHeight, uint32_t yScaleMax);

// The grey ramp, 256 x 1 RGB 8-bit: entry j is the display grey of ramp
// position j for the level ratios (0 below the lower level, rising to 255
// at the upper one; the other way round with invert).
wxImage BuildRamp(float lowerRatio, float upperRatio, bool invert);

// The number shown for a fraction: trunc(fraction x 65535).
int ShownLevel(float fraction);

}  // namespace km
