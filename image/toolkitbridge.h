// Where our images meet the toolkit's (::wxImage): bitmaps, drawing and the
// toolkit's own file format handlers work on the toolkit's image, which is
// always 3 channels of 8 bits.
#pragma once

#include <wx/bitmap.h>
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

// The pixels of a bitmap (main thread only, as every bitmap) as a 3-channel
// 8-bit image of the bitmap's size, read in place where the bitmap's pixels
// can be reached directly, else through the toolkit's image. The target's
// buffer is reused while it holds the pixels (the screen snapshot reads the
// same bitmap over and over); nothing else of the bitmap (mask, alpha)
// crosses. False, with the target left without data, for an invalid bitmap
// or when the image cannot be allocated.
bool FromBitmap(wxBitmap& bitmap, wxImage& target);

}  // namespace km
