// Synthetic calibration targets: bright straight grid lines of a given
// thickness on a dark ground, with their spacing, a tilt and a known radial
// warp, as the camera would show the factory's target.
#pragma once

#include "LdcTestSupport.h"

namespace km {
namespace test {

struct GridTarget {
  int width = 684, height = 480, bits = 8;
  int spacingX = 40, spacingY = 40;
  int thickness = 5;
  // Positive: the horizontal lines fall to the right, by that many degrees.
  double tiltDegrees = 0;
  // Barrel warp: the image point at radius r from the centre shows the
  // target point at radius r (1 + warp r^2).
  double warp = 0;
  int bright = 220, dark = 20;
  // Lines are drawn for grid indexes within these bounds (index 0 passes
  // through the image centre).
  int firstColumnLine = -1000, lastColumnLine = 1000;
  int firstRowLine = -1000, lastRowLine = 1000;
};

// The target as an image of one sample per pixel (16-bit samples x 257).
OwnedImage DrawGrid(const GridTarget& target);

// The position where the target point of grid indexes (i, j) appears.
void GridPointInImage(const GridTarget& target, int i, int j, double& x, double& y);

}  // namespace test
}  // namespace km
