// Control points of the lens-distortion calibration: in the 8-bit gray
// image of a target of bright straight grid lines on a dark ground, the
// grid crossing nearest the image centre, the line spacings, the tilt, and
// for each image corner the outermost crossing found (detected) and where
// it would lie without distortion (ideal). Images of format 0.
//
// Corner arrays are in the order 0 upper left, 1 lower left, 2 upper
// right, 3 lower right. Samples outside the image count as dark.
#pragma once

#include <cstdint>

#include "alg/AlgTypes.h"

namespace km {

enum LdcCorner : int { CornerUpperLeft = 0, CornerLowerLeft = 1, CornerUpperRight = 2, CornerLowerRight = 3 };

// The crossing nearest the image centre found by the last FindControlPoints.
LdcPoint& LdcReferencePoint();
// Two program-wide corner arrays beside it.
LdcPoint* LdcDetectedCorners();
LdcPoint* LdcIdealCorners();

// Minimum line thickness of the corner scans for a zoom index.
int LdcLineThickness(int zoom);

int FindControlPoints(const LdcImage& image, LdcPoint* detected, LdcPoint* ideal, int zoom);
// The same without the plausibility check and without the reference point:
// the (refined) centre and the two spacings come out. 1005 for formats
// other than 0.
int FindControlPointsWithGrid(const LdcImage& image, LdcPoint* centre, int32_t* columnSpacing,
                              int32_t* rowSpacing, LdcPoint* detected, LdcPoint* ideal, int zoom);
// The crossing inside the rectangle: -1 (point untouched) when the rectangle
// holds no line in one direction.
int FindCornerPoint(const LdcImage& image, AlgRect rect, LdcPoint& point, float tilt);
int SearchUpperLeftCorner(const LdcImage& image, int32_t a, int32_t b, int32_t x, int32_t y,
                          LdcPoint* detected, LdcPoint* ideal, float tilt, int zoom);
int SearchLowerLeftCorner(const LdcImage& image, int32_t a, int32_t b, int32_t x, int32_t y,
                          LdcPoint* detected, LdcPoint* ideal, float tilt, int zoom);
int SearchUpperRightCorner(const LdcImage& image, int32_t a, int32_t b, int32_t x, int32_t y,
                           LdcPoint* detected, LdcPoint* ideal, float tilt, int zoom);
int SearchLowerRightCorner(const LdcImage& image, int32_t a, int32_t b, int32_t x, int32_t y,
                           LdcPoint* detected, LdcPoint* ideal, float tilt, int zoom);
// Tilt of the horizontal line through (x, y): radians, or degrees when the
// flag is 1.
int EdgeSlope(const LdcImage& image, int32_t x, int32_t y, int32_t columnSpacing,
              int32_t rowSpacing, float* angle, int degrees);
// False when a detected corner lies farther than 0.8 column spacings (city
// block) from its ideal corner.
bool CheckCornerPoints(const LdcPoint* detected, const LdcPoint* ideal, int32_t columnSpacing);

}  // namespace km
