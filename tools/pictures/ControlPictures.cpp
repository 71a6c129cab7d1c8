// The pictures in a plain style that reads on the touch screen: the button
// sets are tiles (dark blue released, amber pressed, grey disabled) with an
// icon that says what the button does. Sets whose buttons carry a label get
// the icon tone on tone behind the label; sets without a label get it in
// full contrast. The transparent colour (0, 64, 0) appears only where a
// picture is transparent: the check box and radio button pictures. The
// histogram handles are transparent in black, as the contrast control
// reads them.
#include "ControlPictures.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "PictureCanvas.h"

namespace km {
namespace pictures {

namespace {

constexpr Rgb MaskGreen{0, 64, 0};
constexpr Rgb MaskBlack{0, 0, 0};
constexpr Rgb KitText{21, 27, 78};
constexpr Rgb White{255, 255, 255};
constexpr double Pi = 3.14159265358979323846;

// Colours of one state of a tile.
struct Look {
  Rgb frame, top, bottom;
  Rgb mark;    // icon behind a label
  Rgb strong;  // icon of a button without a label
  Rgb accent;  // the picked part of an icon (the filter slot, a lamp)
};

constexpr Look Released{{14, 28, 66}, {58, 100, 178}, {26, 50, 108},
                        {92, 136, 212}, {240, 245, 255}, {255, 214, 90}};
constexpr Look Pressed{{96, 44, 4}, {238, 156, 58}, {196, 98, 18},
                       {250, 196, 126}, {255, 255, 255}, {255, 250, 220}};
// Pressed look of the lens buttons, whose pressed label is black.
constexpr Look PressedLight{{150, 100, 20}, {255, 226, 140}, {244, 182, 72},
                            {226, 164, 70}, {90, 50, 0}, {140, 70, 0}};
constexpr Look Disabled{{88, 88, 88}, {156, 156, 156}, {124, 124, 124},
                        {170, 170, 170}, {204, 204, 204}, {188, 188, 188}};

// A square in which an icon is drawn in unit coordinates (0 to 1).
struct Box {
  double x, y, s;

  Pt P(double u, double v) const { return {x + u * s, y + v * s}; }
  Shape R(double u0, double v0, double u1, double v1) const {
    return Rect(x + u0 * s, y + v0 * s, x + u1 * s, y + v1 * s);
  }
  Shape RR(double u0, double v0, double u1, double v1, double r) const {
    return RoundRect(x + u0 * s, y + v0 * s, x + u1 * s, y + v1 * s, r * s);
  }
  Shape D(double u, double v, double r) const { return Disc(x + u * s, y + v * s, r * s); }
  Shape O(double u, double v, double inner, double outer) const {
    return Ring(x + u * s, y + v * s, inner * s, outer * s);
  }
  Shape L(double u0, double v0, double u1, double v1, double halfWidth) const {
    return Segment(P(u0, v0), P(u1, v1), halfWidth * s);
  }
  Shape Poly(std::initializer_list<std::pair<double, double>> uv) const {
    std::vector<Pt> points;
    for (const auto& [u, v] : uv) points.push_back(P(u, v));
    return Polygon(std::move(points));
  }
};

Shape Cut(Shape shape, std::initializer_list<Shape> holes) {
  for (const Shape& hole : holes) shape = Minus(std::move(shape), hole);
  return shape;
}

// Draws an icon in the box: ink for the icon, accent for its picked part.
using Icon = std::function<void(Canvas&, const Box&, Rgb ink, Rgb accent)>;

void NoIcon(Canvas&, const Box&, Rgb, Rgb) {}

Icon FilterWheel(int slot) {
  return [slot](Canvas& c, const Box& b, Rgb ink, Rgb accent) {
    Shape wheel = Minus(b.D(0.5, 0.5, 0.45), b.D(0.5, 0.5, 0.07));
    for (int k = 0; k < 6; ++k) {
      const double a = -Pi / 2 + k * Pi / 3;
      wheel = Minus(std::move(wheel), b.D(0.5 + 0.28 * std::cos(a), 0.5 + 0.28 * std::sin(a), 0.1));
    }
    c.Fill(wheel, ink);
    const double a = -Pi / 2 + slot * Pi / 3;
    c.Fill(b.D(0.5 + 0.28 * std::cos(a), 0.5 + 0.28 * std::sin(a), 0.1), accent);
  };
}

void Focus(Canvas& c, const Box& b, Rgb ink, Rgb) {
  c.Fill(b.O(0.5, 0.5, 0.30, 0.38), ink);
  c.Fill(b.L(0.5, 0.04, 0.5, 0.24, 0.035), ink);
  c.Fill(b.L(0.5, 0.76, 0.5, 0.96, 0.035), ink);
  c.Fill(b.L(0.04, 0.5, 0.24, 0.5, 0.035), ink);
  c.Fill(b.L(0.76, 0.5, 0.96, 0.5, 0.035), ink);
  c.Fill(b.D(0.5, 0.5, 0.06), ink);
}

void Iris(Canvas& c, const Box& b, Rgb ink, Rgb) {
  std::vector<Pt> hexagon;
  for (int k = 0; k < 6; ++k) {
    const double a = Pi / 12 + k * Pi / 3;
    hexagon.push_back(b.P(0.5 + 0.2 * std::cos(a), 0.5 + 0.2 * std::sin(a)));
  }
  Shape blades = Minus(b.D(0.5, 0.5, 0.44), Polygon(hexagon));
  for (int k = 0; k < 6; ++k) {
    // Each seam runs on from a corner of the opening along its edge.
    const Pt from = hexagon[k], prev = hexagon[(k + 5) % 6];
    const double dx = from.x - prev.x, dy = from.y - prev.y;
    const double n = std::hypot(dx, dy);
    const Pt to{from.x + dx / n * 0.3 * b.s, from.y + dy / n * 0.3 * b.s};
    blades = Minus(std::move(blades), Segment(from, to, 0.018 * b.s));
  }
  c.Fill(blades, ink);
}

void Zoom(Canvas& c, const Box& b, Rgb ink, Rgb) {
  c.Fill(b.O(0.42, 0.42, 0.22, 0.31), ink);
  c.Fill(b.L(0.64, 0.64, 0.88, 0.88, 0.07), ink);
  c.Fill(b.L(0.30, 0.42, 0.54, 0.42, 0.035), ink);
  c.Fill(b.L(0.42, 0.30, 0.42, 0.54, 0.035), ink);
}

// A lamp above a plate, shining down on it.
void EpiLight(Canvas& c, const Box& b, Rgb ink, Rgb) {
  c.Fill(b.Poly({{0.28, 0.08}, {0.72, 0.08}, {0.82, 0.28}, {0.18, 0.28}}), ink);
  c.Fill(b.L(0.34, 0.38, 0.24, 0.62, 0.035), ink);
  c.Fill(b.L(0.5, 0.38, 0.5, 0.64, 0.035), ink);
  c.Fill(b.L(0.66, 0.38, 0.76, 0.62, 0.035), ink);
  c.Fill(b.RR(0.1, 0.74, 0.9, 0.86, 0.03), ink);
}

// A glowing bulb: the light of the plate.
void Bulb(Canvas& c, const Box& b, Rgb ink, Rgb) {
  c.Fill(b.D(0.5, 0.4, 0.22), ink);
  c.Fill(b.Poly({{0.38, 0.54}, {0.62, 0.54}, {0.59, 0.70}, {0.41, 0.70}}), ink);
  c.Fill(b.R(0.40, 0.73, 0.60, 0.78), ink);
  c.Fill(b.R(0.43, 0.81, 0.57, 0.86), ink);
  for (int k = 0; k < 5; ++k) {
    const double a = -Pi + (k + 1) * Pi / 6;
    c.Fill(b.L(0.5 + 0.29 * std::cos(a), 0.4 + 0.29 * std::sin(a), 0.5 + 0.4 * std::cos(a),
               0.4 + 0.4 * std::sin(a), 0.03),
           ink);
  }
}

// Half dark, half light: the inverted picture.
void Negative(Canvas& c, const Box& b, Rgb ink, Rgb) {
  c.Fill(b.O(0.5, 0.5, 0.34, 0.44), ink);
  c.Fill(Intersect(b.D(0.5, 0.5, 0.34), b.R(0, 0, 0.5, 1)), ink);
}

void Network(Canvas& c, const Box& b, Rgb ink, Rgb) {
  c.Fill(b.RR(0.36, 0.08, 0.64, 0.30, 0.03), ink);
  c.Fill(b.RR(0.06, 0.70, 0.34, 0.92, 0.03), ink);
  c.Fill(b.RR(0.66, 0.70, 0.94, 0.92, 0.03), ink);
  c.Fill(b.L(0.5, 0.30, 0.5, 0.5, 0.03), ink);
  c.Fill(b.L(0.2, 0.5, 0.8, 0.5, 0.03), ink);
  c.Fill(b.L(0.2, 0.5, 0.2, 0.70, 0.03), ink);
  c.Fill(b.L(0.8, 0.5, 0.8, 0.70, 0.03), ink);
}

// A sheet with a folded corner and the format's sign inside.
Icon Document(std::function<void(Canvas&, const Box&, Rgb)> sign) {
  return [sign](Canvas& c, const Box& b, Rgb ink, Rgb) {
    const Shape outer = b.Poly({{0.2, 0.04}, {0.62, 0.04}, {0.82, 0.24}, {0.82, 0.96}, {0.2, 0.96}});
    const Shape inner = b.Poly({{0.26, 0.10}, {0.60, 0.10}, {0.76, 0.26}, {0.76, 0.90}, {0.26, 0.90}});
    c.Fill(Minus(outer, inner), ink);
    c.Fill(b.Poly({{0.6, 0.04}, {0.6, 0.26}, {0.82, 0.26}}), ink);
    sign(c, b, ink);
  };
}

void LayersSign(Canvas& c, const Box& b, Rgb ink) {
  c.Fill(Minus(b.R(0.32, 0.36, 0.62, 0.66), b.R(0.36, 0.40, 0.58, 0.62)), ink);
  c.Fill(b.R(0.40, 0.44, 0.70, 0.74), ink);
}

void PhotoSign(Canvas& c, const Box& b, Rgb ink) {
  c.Fill(b.Poly({{0.30, 0.80}, {0.44, 0.54}, {0.54, 0.68}, {0.61, 0.60}, {0.72, 0.80}}), ink);
  c.Fill(b.D(0.60, 0.42, 0.06), ink);
}

void PixelSign(Canvas& c, const Box& b, Rgb ink) {
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      if ((i + j) % 2) continue;
      const double u = 0.34 + 0.11 * i, v = 0.44 + 0.11 * j;
      c.Fill(b.R(u, v, u + 0.11, v + 0.11), ink);
    }
  }
}

// A grey ramp of that many steps along the bottom of the tile, under the
// label.
Icon Ramp(int steps) {
  return [steps](Canvas& c, const Box&, Rgb ink, Rgb) {
    const double x0 = c.Width() * 0.14, x1 = c.Width() * 0.86;
    const double y0 = c.Height() * 0.72, y1 = c.Height() * 0.88;
    c.Fill(Rect(x0 - 1, y0 - 1, x1 + 1, y1 + 1), ink);
    for (int k = 0; k < steps; ++k) {
      const uint8_t v = uint8_t(std::lround(255.0 * k / (steps - 1)));
      c.Fill(Rect(x0 + (x1 - x0) * k / steps, y0, x0 + (x1 - x0) * (k + 1) / steps, y1), Rgb{v, v, v});
    }
  };
}

void Trash(Canvas& c, const Box& b, Rgb ink, Rgb) {
  c.Fill(b.R(0.16, 0.18, 0.84, 0.26), ink);
  c.Fill(Minus(b.R(0.38, 0.08, 0.62, 0.20), b.R(0.44, 0.13, 0.56, 0.20)), ink);
  c.Fill(Cut(b.Poly({{0.22, 0.30}, {0.78, 0.30}, {0.72, 0.94}, {0.28, 0.94}}),
             {b.RR(0.355, 0.40, 0.405, 0.84, 0.02), b.RR(0.475, 0.40, 0.525, 0.84, 0.02),
              b.RR(0.595, 0.40, 0.645, 0.84, 0.02)}),
         ink);
}

// A diskette.
void Floppy(Canvas& c, const Box& b, Rgb ink, Rgb) {
  c.Fill(Cut(b.Poly({{0.1, 0.1}, {0.78, 0.1}, {0.9, 0.22}, {0.9, 0.9}, {0.1, 0.9}}),
             {b.R(0.28, 0.1, 0.70, 0.36), b.R(0.22, 0.52, 0.78, 0.9)}),
         ink);
  c.Fill(b.R(0.56, 0.15, 0.64, 0.31), ink);
  c.Fill(b.R(0.30, 0.62, 0.70, 0.66), ink);
  c.Fill(b.R(0.30, 0.72, 0.70, 0.76), ink);
}

void Printer(Canvas& c, const Box& b, Rgb ink, Rgb accent) {
  c.Fill(b.R(0.26, 0.08, 0.74, 0.32), ink);
  c.Fill(Minus(b.RR(0.08, 0.34, 0.92, 0.72, 0.06), b.R(0.23, 0.59, 0.77, 0.72)), ink);
  c.Fill(Cut(b.R(0.26, 0.62, 0.74, 0.92), {b.R(0.33, 0.72, 0.67, 0.75), b.R(0.33, 0.80, 0.60, 0.83)}),
         ink);
  c.Fill(b.D(0.80, 0.44, 0.035), accent);
}

void Calendar(Canvas& c, const Box& b, Rgb ink, Rgb accent) {
  c.Fill(Minus(b.RR(0.1, 0.16, 0.9, 0.9, 0.05), b.R(0.16, 0.38, 0.84, 0.84)), ink);
  c.Fill(b.L(0.32, 0.07, 0.32, 0.24, 0.04), accent);
  c.Fill(b.L(0.68, 0.07, 0.68, 0.24, 0.04), accent);
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      const double u = 0.23 + 0.2 * i, v = 0.44 + 0.13 * j;
      c.Fill(b.R(u, v, u + 0.14, v + 0.09), ink);
    }
  }
}

void Clock(Canvas& c, const Box& b, Rgb ink, Rgb accent) {
  c.Fill(b.O(0.5, 0.5, 0.36, 0.44), ink);
  for (int k = 0; k < 4; ++k) {
    const double a = k * Pi / 2;
    c.Fill(b.L(0.5 + 0.27 * std::cos(a), 0.5 + 0.27 * std::sin(a), 0.5 + 0.33 * std::cos(a),
               0.5 + 0.33 * std::sin(a), 0.025),
           ink);
  }
  c.Fill(b.L(0.5, 0.5, 0.5, 0.22, 0.04), ink);
  c.Fill(b.L(0.5, 0.5, 0.70, 0.5, 0.04), ink);
  c.Fill(b.D(0.5, 0.5, 0.06), accent);
}

enum class IconStyle { BehindLabel, Alone };

wxImage Tile(int width, int height, const Look& look, const Icon& icon, IconStyle style) {
  Canvas c(width, height);
  c.FillAll(look.frame);
  const double radius = std::min(width, height) * 0.12;
  c.Fill(RoundRect(1, 1, width - 1, height - 1, radius), Paint(look.top, look.bottom, 1, height - 1));
  const double side = std::min(width, height) * (style == IconStyle::Alone ? 0.72 : 0.84);
  const Box box{(width - side) / 2, (height - side) / 2, side};
  icon(c, box, style == IconStyle::Alone ? look.strong : look.mark, style == IconStyle::Alone ? look.accent : look.strong);
  return c.Resolve(MaskGreen);
}

// One "btn_" set: its pictures "_normal", "_down" and, where a screen names
// it, "_disable", drawn at the size its buttons mostly have (the picture
// button stretches them to its own size).
struct ButtonSet {
  std::string name;
  int width, height;
  Icon icon;
  IconStyle style;
  bool withDisable;
  const Look* down;
};

std::vector<ButtonSet> ButtonSets() {
  std::vector<ButtonSet> sets = {
      {"std", 85, 85, NoIcon, IconStyle::BehindLabel, true, &Pressed},
      {"focus", 85, 85, Focus, IconStyle::BehindLabel, false, &PressedLight},
      {"iris", 85, 85, Iris, IconStyle::BehindLabel, false, &PressedLight},
      {"zoom", 85, 85, Zoom, IconStyle::BehindLabel, false, &PressedLight},
      {"light_epiw", 90, 60, EpiLight, IconStyle::BehindLabel, true, &Pressed},
      {"light_sel", 80, 60, Bulb, IconStyle::BehindLabel, true, &Pressed},
      {"neg", 100, 60, Negative, IconStyle::BehindLabel, true, &Pressed},
      {"net", 120, 90, Network, IconStyle::Alone, false, &Pressed},
      {"8bit", 80, 60, Ramp(4), IconStyle::BehindLabel, false, &Pressed},
      {"16bit", 80, 60, Ramp(16), IconStyle::BehindLabel, false, &Pressed},
      {"tif", 80, 60, Document(LayersSign), IconStyle::BehindLabel, true, &Pressed},
      {"jpg", 80, 60, Document(PhotoSign), IconStyle::BehindLabel, true, &Pressed},
      {"bmp", 80, 60, Document(PixelSign), IconStyle::BehindLabel, true, &Pressed},
      {"del", 85, 85, Trash, IconStyle::Alone, false, &Pressed},
      {"save", 85, 85, Floppy, IconStyle::Alone, false, &Pressed},
      {"printer", 85, 90, Printer, IconStyle::Alone, true, &Pressed},
  };
  for (int slot = 0; slot < 6; ++slot) {
    sets.push_back({"f" + std::to_string(slot), 85, 85, FilterWheel(slot), IconStyle::BehindLabel,
                    false, &Pressed});
  }
  return sets;
}

// The check box's box, 32 x 32 (the box scales it to its font size).
wxImage CheckPicture(bool checked) {
  Canvas c(32, 32);
  c.Fill(RoundRect(2, 2, 30, 30, 4), KitText);
  c.Fill(Rect(5, 5, 27, 27), White);
  if (checked) {
    c.Fill(Segment({8.5, 16.5}, {13.5, 22}, 2.4), KitText);
    c.Fill(Segment({13.5, 22}, {23.5, 9.5}, 2.4), KitText);
  }
  return c.Resolve(MaskGreen);
}

// The radio button's circle, 24 x 24.
wxImage RadioPicture(bool selected) {
  Canvas c(24, 24);
  c.Fill(Disc(12, 12, 11), KitText);
  c.Fill(Disc(12, 12, 8.5), White);
  if (selected) c.Fill(Disc(12, 12, 5), KitText);
  return c.Resolve(MaskGreen);
}

// A histogram handle, 22 x 33: a marker pointing up at the level, with a
// bar on the side the handle bounds.
wxImage HandlePicture(Rgb colour, bool lower) {
  Canvas c(22, 33);
  const Shape outline = Polygon({{11, 0.5}, {21.5, 13}, {21.5, 32.5}, {0.5, 32.5}, {0.5, 13}});
  const Shape body = Polygon({{11, 3}, {19.5, 13.5}, {19.5, 30.5}, {2.5, 30.5}, {2.5, 13.5}});
  c.Fill(outline, White);
  c.Fill(body, colour);
  c.Fill(lower ? Rect(5, 15, 8, 28) : Rect(14, 15, 17, 28), White);
  return c.Resolve(MaskBlack);
}

// The live view's blinking waiting sign, 48 x 48, opaque: an hourglass.
wxImage WaitingPicture() {
  Canvas c(48, 48);
  c.FillAll(Rgb{24, 24, 32});
  const Rgb sand{250, 180, 40};
  c.Fill(RoundRect(9, 5, 39, 9, 1.5), sand);
  c.Fill(RoundRect(9, 39, 39, 43, 1.5), sand);
  c.Fill(Minus(Polygon({{12, 9}, {36, 9}, {25.5, 24}, {36, 39}, {12, 39}, {22.5, 24}}),
               Polygon({{15, 11.5}, {33, 11.5}, {24, 22}})),
         sand);
  c.Fill(Polygon({{24, 13}, {31, 13}, {24, 21}}), sand);
  return c.Resolve(MaskGreen);
}

}  // namespace

std::vector<ControlPicture> DrawControlPictures() {
  std::vector<ControlPicture> pictures;
  for (const ButtonSet& set : ButtonSets()) {
    const std::string stem = "btn_" + set.name;
    pictures.push_back({stem + "_normal", Tile(set.width, set.height, Released, set.icon, set.style)});
    pictures.push_back({stem + "_down", Tile(set.width, set.height, *set.down, set.icon, set.style)});
    if (set.withDisable) {
      pictures.push_back({stem + "_disable", Tile(set.width, set.height, Disabled, set.icon, set.style)});
    }
  }
  // The settings screen's date and time icons: one picture for both states.
  pictures.push_back({"icon_date", Tile(60, 90, Released, Calendar, IconStyle::Alone)});
  pictures.push_back({"icon_time", Tile(60, 90, Released, Clock, IconStyle::Alone)});
  pictures.push_back({"CheckNormal", CheckPicture(false)});
  pictures.push_back({"CheckDown", CheckPicture(true)});
  pictures.push_back({"RadioNormal", RadioPicture(false)});
  pictures.push_back({"RadioDown", RadioPicture(true)});
  pictures.push_back({"op_l", HandlePicture(Rgb{40, 110, 220}, true)});
  pictures.push_back({"op_r", HandlePicture(Rgb{220, 60, 40}, false)});
  pictures.push_back({"waiting", WaitingPicture()});
  return pictures;
}

}  // namespace pictures
}  // namespace km
