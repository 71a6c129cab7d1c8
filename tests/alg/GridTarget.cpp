/*
 * Draws a warped, tilted grid and predicts where its crossings appear. DrawGrid maps each image
 * pixel back to the target, while GridPointInImage goes from target to image, so centre, rotation
 * and warp must stay matched in both.
 */
#include "GridTarget.h"

#include <cmath>

namespace km {
namespace test {

namespace {

constexpr double Pi = 3.14159265358979323846;

// The distance to the nearest line of the spacing, and that line's index.
bool OnLine(double g, int spacing, int thickness, int first, int last) {
  const long index = std::lround(g / spacing);
  const double d = g - double(index) * spacing;
  // The half-open range gives an untilted, unwarped line its exact width: thickness 4 accepts d
  // from -2 to 1, four pixels.
  return index >= first && index <= last && d >= -thickness / 2.0 && d < thickness / 2.0;
}

}  // namespace

OwnedImage DrawGrid(const GridTarget& t) {
  OwnedImage image(t.width, t.height, t.bits);
  const double cx = t.width / 2, cy = t.height / 2;
  const double c = std::cos(t.tiltDegrees * Pi / 180), s = std::sin(t.tiltDegrees * Pi / 180);
  const uint32_t scale = t.bits > 8 ? 257 : 1;
  image.Fill([&](int32_t col, int32_t row) {
    const double dx = col - cx, dy = row - cy;
    const double stretch = 1 + t.warp * (dx * dx + dy * dy);
    const double qx = dx * stretch, qy = dy * stretch;
    // Rotates by minus the tilt, the inverse of the rotation in GridPointInImage.
    const double gx = c * qx + s * qy, gy = -s * qx + c * qy;
    const bool line = OnLine(gx, t.spacingX, t.thickness, t.firstColumnLine, t.lastColumnLine) ||
                      OnLine(gy, t.spacingY, t.thickness, t.firstRowLine, t.lastRowLine);
    return uint32_t(line ? t.bright : t.dark) * scale;
  });
  return image;
}

void GridPointInImage(const GridTarget& t, int i, int j, double& x, double& y) {
  const double c = std::cos(t.tiltDegrees * Pi / 180), s = std::sin(t.tiltDegrees * Pi / 180);
  const double gx = double(i) * t.spacingX, gy = double(j) * t.spacingY;
  const double qx = c * gx - s * gy, qy = s * gx + c * gy;
  // Solve r (1 + warp r^2) = |q| for the image radius by Newton steps.
  const double target = std::sqrt(qx * qx + qy * qy);
  double r = target;
  // Starts from the unwarped radius, which is already the answer when warp is 0, so the loop is
  // skipped then.
  for (int k = 0; k < 50 && t.warp != 0; ++k) r -= (r + t.warp * r * r * r - target) / (1 + 3 * t.warp * r * r);
  // Scales along the unchanged direction; the grid origin has radius 0 and takes 1 to avoid 0 / 0.
  const double f = target > 0 ? r / target : 1;
  x = t.width / 2 + qx * f;
  y = t.height / 2 + qy * f;
}

}  // namespace test
}  // namespace km
