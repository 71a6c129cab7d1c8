// A small deterministic rasteriser for the control pictures: shapes are
// tests of a point, sampled 4 x 4 times per pixel, so edges are smooth
// inside a picture and hard against its transparent parts.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "image/image.h"

namespace km {
namespace pictures {

struct Rgb {
  uint8_t r, g, b;
};

// A point in picture coordinates: pixel (x, y) covers [x, x + 1) x [y, y + 1).
struct Pt {
  double x, y;
};

// A region: its bounding box and the test whether a point lies inside.
struct Shape {
  double x0, y0, x1, y1;
  std::function<bool(double, double)> inside;
};

Shape Rect(double x0, double y0, double x1, double y1);
Shape RoundRect(double x0, double y0, double x1, double y1, double radius);
Shape Disc(double cx, double cy, double r);
Shape Ring(double cx, double cy, double inner, double outer);
// Points at distance halfWidth or less from the segment.
Shape Segment(Pt a, Pt b, double halfWidth);
// Even-odd rule.
Shape Polygon(std::vector<Pt> points);
Shape Minus(Shape a, Shape b);
Shape Intersect(Shape a, Shape b);

// A vertical gradient from top (at y0) to bottom (at y1); flat when both
// are the same.
struct Paint {
  Paint(Rgb flat) : top(flat), bottom(flat) {}  // NOLINT: a colour is a flat paint
  Paint(Rgb t, Rgb b, double from, double to) : top(t), bottom(b), y0(from), y1(to) {}
  Rgb At(double y) const;

  Rgb top, bottom;
  double y0 = 0, y1 = 1;
};

class Canvas {
 public:
  // Every sample starts transparent.
  Canvas(int width, int height);

  int Width() const { return m_width; }
  int Height() const { return m_height; }

  void Fill(const Shape& shape, const Paint& paint);
  void FillAll(const Paint& paint);

  // The picture as a 3-channel 8-bit image: a pixel most of whose samples
  // are transparent takes the transparent colour; every other pixel is the
  // mean of its painted samples and never equals the transparent colour.
  wxImage Resolve(Rgb transparent) const;

 private:
  static constexpr int Sub = 4;
  int m_width, m_height;
  std::vector<Rgb> m_colour;
  std::vector<uint8_t> m_painted;
};

}  // namespace pictures
}  // namespace km
