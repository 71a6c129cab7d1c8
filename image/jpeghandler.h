// JPEG files through libjpeg, and the memory encoder of screen snapshots.
#pragma once

#include <cstddef>

#include "image/imagehandler.h"

namespace km {

class wxJPEGHandler : public wxImageHandler {
 public:
  // Name "JPEG file", extension "jpg", MIME type "image/jpeg", bitmap type
  // 17.
  wxJPEGHandler();

  // Grey files load as 1 channel, colour files as 3, both 8 bits. Files of
  // other component counts (CMYK), corrupt files and files whose data ends
  // before the last row give false. The index is not used.
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose = true,
                int index = -1) override;
  // 1 channel as grey, 3 as colour; 16-bit samples are written by their high
  // byte. Options: "quality" (0 to 100, else the library's 75), the density
  // ("ResolutionX" and "ResolutionY", else "Resolution", else 300) and
  // "ResolutionUnit" (0 none, 1 per inch, 2 per centimetre, else 0).
  bool SaveFile(wxImage* image, wxOutputStream& stream, bool verbose = true) override;

 protected:
  // The start-of-image marker 0xFF 0xD8.
  bool DoCanRead(wxInputStream& stream) override;

  wxDECLARE_DYNAMIC_CLASS(wxJPEGHandler);
};

// Compresses height rows of width pixels of three bytes, blue, green, red,
// without padding, at quality 0 to 100 (baseline tables) into the output
// buffer. True with the length set when the whole file fits the capacity;
// false, with the length untouched and nothing written past the capacity,
// when it does not or the encoder fails.
bool EncodeJpegToMemory(int width, int height, const unsigned char* pixels, int quality,
                        unsigned char* output, size_t capacity, size_t& length);

}  // namespace km
