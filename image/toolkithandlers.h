// Handlers over the toolkit's own file formats (PNG, GIF, PNM, PCX, ICO,
// CUR, ANI, TGA, XPM and the reading side of BMP): each wraps one of the
// toolkit's handlers and carries images across through the toolkit's image,
// which holds 3 channels of 8 bits.
#pragma once

#include <memory>

#include <wx/image.h>

#include "image/imagehandler.h"

namespace km {

class wxToolkitImageHandler : public wxImageHandler {
 public:
  // Takes the toolkit's handler and its name, extension, MIME type and
  // bitmap type.
  explicit wxToolkitImageHandler(::wxImageHandler* toolkitHandler);
  ~wxToolkitImageHandler() override;

  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose = true,
                int index = -1) override;
  // 1-channel and 16-bit images are written as their 3-channel 8-bit form.
  bool SaveFile(wxImage* image, wxOutputStream& stream, bool verbose = true) override;
  int GetImageCount(wxInputStream& stream) override;

 protected:
  bool DoCanRead(wxInputStream& stream) override;

 private:
  std::unique_ptr<::wxImageHandler> m_toolkit;
};

// The toolkit's PNM reader divides by the header's maximum value as it
// parses it: a header it would not parse as meant (or with a maximum of 0)
// is refused before the toolkit reads it.
class wxPNMToolkitHandler : public wxToolkitImageHandler {
 public:
  wxPNMToolkitHandler();

  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose = true,
                int index = -1) override;
};

// The 3-channel 8-bit form of an image: the image itself when it has that
// format, else its conversion in scratch (grey repeated, 16-bit samples cut
// to their high byte, mask colour, palette and options kept). Null for an image that is not
// IsOk or cannot be converted.
const wxImage* ColourBytesOf(const wxImage& image, wxImage& scratch);

}  // namespace km
