// The gallery: every control of the touch kit in each of its states on one
// 1024 x 700 panel, for looking at the kit and for screenshots.
#pragma once

#include <string>
#include <vector>

#include <wx/window.h>

namespace km {

// One control of the gallery and the state it shows.
struct GalleryItem {
  std::string name;  // "fix label pressed", "pie std disabled", ...
  wxWindow* control;
};

// Size of the gallery panel: the cabinet's screen.
constexpr int GalleryWidth = 1024;
constexpr int GalleryHeight = 700;

// Builds the gallery on a new panel of the parent; the pictures come from
// "./res/pie". Returns the controls in the order they were placed.
std::vector<GalleryItem> BuildGallery(wxWindow* parent);

// The second page: check boxes, radio buttons, sliders, the histogram and
// contrast control with its panel, the image viewer with an annotation and
// the lists, each in its states, on a new panel of the parent. The
// histograms are computed before it returns.
std::vector<GalleryItem> BuildGalleryPageTwo(wxWindow* parent);

}  // namespace km
