// The lens-distortion calibration: from one image of the grid target taken
// at a zoom index, the control points, a least-squares fit of the
// six-coefficient radial and tangential model, the distortion in percent
// and the correction table of that size and zoom index.
#pragma once

#include <cstdint>
#include <vector>

#include "alg/AlgTypes.h"
#include "alg/IPString.h"

namespace km {

// 8-bit gray of any source format into dst (format 0, with its buffer);
// 113 for a format-0 source of fewer than 8 bits.
int LdcToGray8(const LdcImage& src, const LdcImage& dst);
// The 8 x 6 normal system of the four corners: b = ideal - detected, rows
// of the model's terms at the detected corner.
void BuildDistortionEquations(int32_t height, int32_t width, const LdcPoint* detected,
                              const LdcPoint* ideal, double* matrix, double* vector);
// Least-squares coefficients of the corners (kx, ky, p1, p2, cx, cy); the
// code of the matrix inverse.
int LdcFitCoefficients(int32_t height, int32_t width, const LdcPoint* detected,
                       const LdcPoint* ideal, double* coefficients);
// How a calibration makes its 8-bit gray image: the table builder through
// LdcToGray8 for any source but format-0 bytes; the map-table builder
// through ToGray8 for formats other than 0 (its source is 8-bit by then).
enum class LdcGrayRule { Table, MapTable };
// The gray image of the source (in the calibration engine's buffer when it
// is started and holds one, else in own), its control points and the
// coefficients fitted to them: the gray conversion's code, 1003 (with its
// console line) when the points cannot be found, or the code of the matrix
// inverse.
int LdcCalibrateSource(const LdcImage& src, LdcGrayRule rule, int zoom,
                       std::vector<unsigned char>& own, LdcImage& gray, LdcPoint* detected,
                       LdcPoint* ideal, double* coefficients);
// The distortion in percent: the sum over the corners of (distance of the
// detected corner from the reference - that of the ideal corner) / that of
// the ideal corner x 100.
double LdcMeasureDistortion(const LdcPoint* detected, const LdcPoint* ideal, LdcPoint reference);
// True when a distortion is large enough to correct: finite and at least
// 0.5 percent in magnitude.
bool LdcDistortionToCorrect(double distortion);
// Builds the table of the source's size and zoom index into the folder
// (ending in "/") when writeTable is set. The distortion (percent) is
// delivered whenever the fit succeeded: 115, and no table, when it is below
// 0.5 in magnitude or not a finite number. 1003 when the control points
// cannot be found, 112 when the table cannot be written. The unused
// argument is kept for the callers.
int LdcCreateTable(const LdcImage& src, IPString folder, float* distortion, int unused, int zoom,
                   int writeTable);

}  // namespace km
