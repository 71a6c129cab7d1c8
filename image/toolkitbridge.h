// Where our images meet the toolkit's (::wxImage): bitmaps, drawing and the
// toolkit's own file format handlers work on the toolkit's image, which is
// always 3 channels of 8 bits.
#pragma once

#include <wx/image.h>

#include "image/image.h"

namespace km {

// Copies a 3-channel 8-bit image into a toolkit image, with its mask colour,
// alpha plane, palette and options. False, with the target left without
// data, for any other image or when the toolkit image cannot be allocated.
bool ToToolkitImage(const wxImage& image, ::wxImage& target);

// Copies a toolkit image into a 3-channel 8-bit image of ours, with its
// mask colour, alpha plane, palette and the options the toolkit's handlers
// and cursors use. False, with the target left without data, when the
// toolkit image is not valid or the image cannot be allocated.
bool FromToolkitImage(const ::wxImage& image, wxImage& target);

}  // namespace km
