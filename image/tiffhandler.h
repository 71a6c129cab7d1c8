// TIFF files through libtiff: images of 1 or 3 channels of 8 or 16 bits as
// raw, uncompressed scanlines, the samples exactly as the image holds them.
#pragma once

#include "image/imagehandler.h"

namespace km {

class wxTIFFHandler : public wxImageHandler {
 public:
  // Name "TIFF file", extension "tif", MIME type "image/tiff", bitmap type
  // 11. Installs the library's warning and error handlers for the whole
  // process: they log through the toolkit's log.
  wxTIFFHandler();

  // Reads the first image. Files the image cannot hold exactly (other than
  // 1 or 3 samples of 8 or 16 bits, tiled, planes stored apart, a scanline
  // size that does not match) and files whose rows cannot all be read give
  // false. The index is not used.
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose = true,
                int index = -1) override;
  // One uncompressed strip in the machine's byte order. Options: the
  // resolution ("ResolutionX" and "ResolutionY", else "Resolution", else
  // 300 dpi) and, for 1 channel, "InvertColor" 1 for white is zero. False
  // when any row, the directory or the closing of the stream fails.
  bool SaveFile(wxImage* image, wxOutputStream& stream, bool verbose = true) override;
  // Directories in the file; 0 when it cannot be opened as TIFF.
  int GetImageCount(wxInputStream& stream) override;

 protected:
  // "II" or "MM".
  bool DoCanRead(wxInputStream& stream) override;

  wxDECLARE_DYNAMIC_CLASS(wxTIFFHandler);
};

}  // namespace km
