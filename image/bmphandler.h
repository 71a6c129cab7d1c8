// BMP files: reading through the toolkit's BMP reader, writing by SaveDib,
// which makes its default 24-bit output from images of 1 or 3 channels of
// 8 or 16 bits.
#pragma once

#include "image/toolkithandlers.h"

namespace km {

// Values of the option "wxBMP_FORMAT"; any other value, or none, writes 24
// bits per pixel.
enum : int {
  wxBMP_24BPP = 24,
  wxBMP_1BPP = 1,          // 2 colours chosen by the toolkit's quantizer
  wxBMP_1BPP_BW = 2,       // black and white by the red sample
  wxBMP_4BPP = 4,          // 16 quantized colours
  wxBMP_8BPP = 8,          // at most 236 quantized colours
  wxBMP_8BPP_GREY = 9,     // 0.299 R + 0.587 G + 0.114 B on a grey ramp
  wxBMP_8BPP_RED = 10,     // the red sample on a grey ramp
  wxBMP_8BPP_PALETTE = 11  // nearest colour of the image's own palette
};

class wxBMPHandler : public wxToolkitImageHandler {
 public:
  // Name "Windows bitmap file", extension "bmp", MIME type "image/x-bmp",
  // bitmap type 1.
  wxBMPHandler();

  // Run-length coded files are decoded here and handed to the toolkit's
  // reader as plain 8-bit bitmaps of the same palette.
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose = true, int index = -1) override;
  bool SaveFile(wxImage* image, wxOutputStream& stream, bool verbose = true) override;

  // Writes the image as a device-independent bitmap. Without the file header
  // the first 14 bytes are left out and the height field holds twice the
  // height (the icon form); a mask pass writes the pixel rows only.
  bool SaveDib(wxImage* image, wxOutputStream& stream, bool verbose, bool withFileHeader,
               bool maskPass);

  wxDECLARE_DYNAMIC_CLASS(wxBMPHandler);
};

}  // namespace km
