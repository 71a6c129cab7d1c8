/*
 * Turns shapes and paints into pictures by supersampling. A shape is a closure that tests one
 * point, plus a box that must enclose its region, because Fill tests no samples beyond that box
 * apart from a narrow margin. Fill overwrites colour and painted flag wherever the test holds, so
 * the order of fills decides what lies on top. Resolve then reduces each block of samples to one
 * pixel. Shapes and paints use pixel coordinates; only the canvas converts to samples.
 */
#include "PictureCanvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace km {
namespace pictures {

// Half-open on both axes, so rectangles that share an edge never claim the same sample twice.
Shape Rect(double x0, double y0, double x1, double y1) {
  return {x0, y0, x1, y1, [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }};
}

Shape RoundRect(double x0, double y0, double x1, double y1, double radius) {
  return {x0, y0, x1, y1, [=](double x, double y) {
            if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
            // Clamping finds the nearest point of the rectangle shrunk by radius, so only corners
            // are rounded. The radius may be at most half of either side, as std::clamp needs low
            // <= high. With (0, 0, 10, 10) and radius 3, point (1, 1) clamps to (3, 3): 8 <= 9,
            // inside; (0.5, 0.5) gives 12.5, outside.
            const double cx = std::clamp(x, x0 + radius, x1 - radius);
            const double cy = std::clamp(y, y0 + radius, y1 - radius);
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
          }};
}

Shape Disc(double cx, double cy, double r) {
  return {cx - r, cy - r, cx + r, cy + r,
          [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }};
}

Shape Ring(double cx, double cy, double inner, double outer) {
  return {cx - outer, cy - outer, cx + outer, cy + outer, [=](double x, double y) {
            const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            return d <= outer * outer && d >= inner * inner;
          }};
}

Shape Segment(Pt a, Pt b, double halfWidth) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  return {std::min(a.x, b.x) - halfWidth, std::min(a.y, b.y) - halfWidth,
          std::max(a.x, b.x) + halfWidth, std::max(a.y, b.y) + halfWidth,
          [=](double x, double y) {
            // Projects the point onto the line; the clamp then rounds the ends. A zero-length
            // segment takes t = 0 and becomes a disc about a.
            double t = length2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / length2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double px = a.x + t * dx - x, py = a.y + t * dy - y;
            return px * px + py * py <= halfWidth * halfWidth;
          }};
}

Shape Polygon(std::vector<Pt> points) {
  // Needs at least one point. The outline closes itself, since the test pairs the first point with
  // the last.
  double x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
  for (const Pt& p : points) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1, y1, [points = std::move(points)](double x, double y) {
            bool inside = false;
            for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
              const Pt& a = points[i];
              const Pt& b = points[j];
              // An edge counts when its ends lie on different sides of y, which also skips
              // horizontal edges and so keeps the divisor from being zero.
              if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
                inside = !inside;
              }
            }
            return inside;
          }};
}

Shape Minus(Shape a, Shape b) {
  return {a.x0, a.y0, a.x1, a.y1,
          [a, b](double x, double y) { return a.inside(x, y) && !b.inside(x, y); }};
}

Shape Intersect(Shape a, Shape b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
          std::min(a.y1, b.y1),
          [a, b](double x, double y) { return a.inside(x, y) && b.inside(x, y); }};
}

Rgb Paint::At(double y) const {
  // When y1 <= y0 the top colour is used, with no division.
  const double t = y1 > y0 ? std::clamp((y - y0) / (y1 - y0), 0.0, 1.0) : 0.0;
  auto mix = [t](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (b - a) * t)); };
  return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)};
}

Canvas::Canvas(int width, int height)
    : m_width(width),
      m_height(height),
      m_colour(size_t(width) * height * Sub * Sub, Rgb{0, 0, 0}),
      m_painted(size_t(width) * height * Sub * Sub, 0) {}

void Canvas::Fill(const Shape& shape, const Paint& paint) {
  const int w = m_width * Sub, h = m_height * Sub;
  const int sx0 = std::max(0, int(std::floor(shape.x0 * Sub)));
  const int sy0 = std::max(0, int(std::floor(shape.y0 * Sub)));
  const int sx1 = std::min(w, int(std::ceil(shape.x1 * Sub)) + 1);
  const int sy1 = std::min(h, int(std::ceil(shape.y1 * Sub)) + 1);
  for (int sy = sy0; sy < sy1; ++sy) {
    // Samples are tested at their centres: the first lies at 0.125 of a pixel.
    const double y = (sy + 0.5) / Sub;
    const Rgb colour = paint.At(y);
    for (int sx = sx0; sx < sx1; ++sx) {
      const double x = (sx + 0.5) / Sub;
      if (!shape.inside(x, y)) continue;
      const size_t i = size_t(sy) * w + sx;
      m_colour[i] = colour;
      m_painted[i] = 1;
    }
  }
}

void Canvas::FillAll(const Paint& paint) { Fill(Rect(0, 0, m_width, m_height), paint); }

wxImage Canvas::Resolve(Rgb transparent) const {
  wxImage image(m_width, m_height, true, 3, 8);
  const int w = m_width * Sub;
  for (int y = 0; y < m_height; ++y) {
    for (int x = 0; x < m_width; ++x) {
      int painted = 0, r = 0, g = 0, b = 0;
      for (int j = 0; j < Sub; ++j) {
        for (int i = 0; i < Sub; ++i) {
          const size_t s = size_t(y * Sub + j) * w + x * Sub + i;
          if (!m_painted[s]) continue;
          ++painted;
          r += m_colour[s].r, g += m_colour[s].g, b += m_colour[s].b;
        }
      }
      Rgb out = transparent;
      // A tie counts as painted: 8 of 16 samples suffice. Passing this test also means painted is
      // not zero below.
      if (2 * painted >= Sub * Sub) {
        out = {uint8_t((r + painted / 2) / painted), uint8_t((g + painted / 2) / painted),
               uint8_t((b + painted / 2) / painted)};
        // Only transparent pixels carry the transparent colour.
        if (out.r == transparent.r && out.g == transparent.g && out.b == transparent.b) {
          // Green moves by one step, downwards at 255 so that it cannot wrap to 0.
          out.g = uint8_t(out.g == 255 ? 254 : out.g + 1);
        }
      }
      image.SetRGB(x, y, out.r, out.g, out.b);
    }
  }
  return image;
}

}  // namespace pictures
}  // namespace km
