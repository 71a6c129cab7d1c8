// Drawing an image on any device context of the toolkit (GUI thread only).
#pragma once

#include <wx/dc.h>

#include "image/image.h"

namespace km {

// Draws a 3-channel image with its top-left corner at (x, y); 16-bit images
// are drawn by the high byte of each sample. With useMask the image's mask
// colour stays transparent. Images of another channel count draw nothing.
void DrawImage(wxDC& dc, const wxImage& image, int x, int y, bool useMask = false);

}  // namespace km
