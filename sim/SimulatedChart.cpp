#include "sim/SimulatedChart.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace km {
namespace chart {

namespace {

// Magnification of the chart at a zoom step.
double Magnification(int zoom) { return 1.0 + 0.08 * std::min(std::max(zoom, 0), ZoomSteps - 1); }

// Size of a checkerboard field and radius of the star, in view heights at
// zoom 0; the star's number of spokes.
constexpr double FieldSize = 0.06;
constexpr double StarRadius = 0.14;
constexpr int StarSpokes = 24;
constexpr double Pi = 3.14159265358979323846;

// One pass of a box filter over count samples spaced stride apart (edges
// repeat); line holds the count samples' copy.
void BlurLine(uint16_t* samples, int count, size_t stride, int radius, std::vector<uint32_t>& line) {
  line.resize(size_t(count));
  for (int i = 0; i < count; ++i) line[size_t(i)] = samples[size_t(i) * stride];
  const uint32_t window = uint32_t(2 * radius + 1);
  auto at = [&](int i) { return line[size_t(std::min(std::max(i, 0), count - 1))]; };
  uint32_t sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += at(i);
  for (int i = 0; i < count; ++i) {
    samples[size_t(i) * stride] = uint16_t((sum + window / 2) / window);
    sum += at(i + radius + 1);
    sum -= at(i - radius);
  }
}

}  // namespace

int BestFocus(int zoom) {
  const int z = std::min(std::max(zoom, 0), ZoomSteps - 1);
  return 5 + (z * 14 + 11) / 22;
}

int BlurRadius(int width, int zoom, int focus) {
  const int off = std::abs(focus - BestFocus(zoom));
  return int((int64_t(off) * width + BlurReferenceWidth / 2) / BlurReferenceWidth);
}

void RenderSharp(int width, int height, int zoom, std::vector<uint16_t>& out) {
  out.resize(size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
  if (width <= 0 || height <= 0) return;
  // Chart units: the view's height is 1 at zoom 0, the origin at its centre.
  const double scale = 1.0 / (double(height) * Magnification(zoom));
  for (int y = 0; y < height; ++y) {
    const double v = (y + 0.5 - height / 2.0) * scale;
    uint16_t* row = out.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      const double u = (x + 0.5 - width / 2.0) * scale;
      bool light;
      if (u * u + v * v < StarRadius * StarRadius) {
        const double turn = (std::atan2(v, u) + Pi) / (2 * Pi);
        light = (int(turn * StarSpokes) & 1) != 0;
      } else {
        light = ((int(std::floor(u / FieldSize)) + int(std::floor(v / FieldSize))) & 1) != 0;
      }
      row[x] = light ? LightField : DarkField;
    }
  }
}

void BoxBlur(std::vector<uint16_t>& samples, int width, int height, int radius) {
  if (radius <= 0 || width <= 0 || height <= 0) return;
  std::vector<uint32_t> line;
  for (int y = 0; y < height; ++y) {
    BlurLine(samples.data() + size_t(y) * size_t(width), width, 1, radius, line);
  }
  for (int x = 0; x < width; ++x) BlurLine(samples.data() + x, height, size_t(width), radius, line);
}

void Render(int width, int height, int zoom, int focus, std::vector<uint16_t>& out) {
  RenderSharp(width, height, zoom, out);
  BoxBlur(out, width, height, BlurRadius(width, zoom, focus));
}

}  // namespace chart
}  // namespace km
