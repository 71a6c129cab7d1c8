// The numeric helpers of the lens-distortion engine: mean and deviation of
// an image or a rectangle, threshold projections along columns and rows,
// dense matrices for the least-squares fit, a polynomial fit, linear sample
// maps, conversion to 8-bit gray and a nearest-neighbour resize. Results are
// the codes of alg/AlgTypes.h; values go through the output pointers. Means
// and deviations are accumulated in single precision.
//
// Rectangles are clipped to the image before any sample is read.
// Statistics over fewer than two samples have a deviation of 0, and an empty
// rectangle a mean of 0.
#pragma once

#include <cstdint>

#include "alg/AlgTypes.h"

namespace km {

int ImageMeanStd(const LdcImage& image, float* mean, float* deviation);
// Prints the rectangle's size on the console.
int RoiMeanStd(AlgRect rect, const LdcImage& image, float* mean, float* deviation);
// One mean and deviation per channel: 1 for formats 0 and 1 (the luma), 3
// for format 2.
int ImageChannelMeanStd(const LdcImage& image, float* means, float* deviations);
int RoiChannelMeanStd(AlgRect rect, const LdcImage& image, float* means, float* deviations);

// Adds to counts[column] (counts[row]) one for every sample of the
// rectangle strictly above (above = 1) or strictly below (above = 0) the
// level. The arrays hold one entry per column (row) of the image.
int ColumnProjection(AlgRect rect, const LdcImage& image, int32_t level, int above,
                     int32_t* counts);
int RowProjection(AlgRect rect, const LdcImage& image, int32_t level, int above,
                  int32_t* counts);
// The largest of the first count values, or 0 when none is above 0.
int32_t ArrayMax(const int32_t* values, int count);

// Row-major matrices of doubles.
int MatrixTranspose(const double* src, double* dst, int rows, int columns);
int MatrixMultiply(const double* a, const double* b, double* product, int rowsA, int columnsA,
                   int columnsB);
// Gauss-Jordan on a (destroyed) into inverse (n x n, n >= 2); 105 when a
// pivot is zero.
int MatrixInverse(double* a, double* inverse, int n);
// Least-squares polynomial, lowest power first (degree + 1 coefficients).
int PolyFit(const double* x, const double* y, double* coefficients, int degree, int count);

// dst sample = clamp(int(offset + gain x v), 0, 255) for every sample v >=
// low, only when low < high; other samples of dst are not written.
int LinearSampleMap(const LdcImage& src, const LdcImage& dst, float low, float high, float gain,
                    float offset);
// The same with one set per sample position of a pixel, clamped to the
// sample range.
int ChannelLinearMap(const LdcImage& src, const LdcImage& dst, const float* lows,
                     const float* highs, const float* gains, const float* offsets);
// 8-bit gray of an 8-bit source into dst's buffer; dst takes the source's
// size and format 0.
int ToGray8(const LdcImage& src, LdcImage& dst);
// Nearest-neighbour resize into dst's size; dst's format 0 or 2 gives the
// channel count.
int ResizeNearest(const LdcImage& src, const LdcImage& dst);

}  // namespace km
