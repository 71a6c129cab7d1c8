// Handlers over the toolkit's own file formats (PNG, GIF, PNM, PCX, ICO,
// CUR, ANI, TGA, XPM and the reading side of BMP): each wraps one of the
// toolkit's handlers and carries images across through the toolkit's image,
// which holds 3 channels of 8 bits.
#pragma once

#include <memory>

#include <wx/image.h>

#include "image/imagehandler.h"
#include "image/toolkitchecks.h"

namespace km {

class wxToolkitImageHandler : public wxImageHandler {
 public:
  // Takes the toolkit's handler and its name, extension, MIME type and
  // bitmap type. A file check (image/toolkitchecks.h) sees each file before
  // the toolkit's reader does; a file it refuses fails to load with its
  // message.
  explicit wxToolkitImageHandler(::wxImageHandler* toolkitHandler, ToolkitFileCheck check = nullptr);
  ~wxToolkitImageHandler() override;

  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose = true,
                int index = -1) override;
  // 1-channel and 16-bit images are written as their 3-channel 8-bit form.
  bool SaveFile(wxImage* image, wxOutputStream& stream, bool verbose = true) override;
  int GetImageCount(wxInputStream& stream) override;

 protected:
  bool DoCanRead(wxInputStream& stream) override;

 private:
  // Nothing, or the message that refuses the file at the stream's
  // position. The stream is back at that position afterwards.
  const char* CheckFile(wxInputStream& stream) const;

  std::unique_ptr<::wxImageHandler> m_toolkit;
  ToolkitFileCheck m_check;
};

// The toolkit's PNM reader divides by the header's maximum value as it
// parses it and reads missing pixels as zeros: headers it would not parse
// as meant, and files shorter than their pixels, are refused.
class wxPNMToolkitHandler : public wxToolkitImageHandler {
 public:
  wxPNMToolkitHandler();
};

// The toolkit's TGA reader looks colour-mapped pixels up in a palette that
// the header may not announce, takes pixel depths it cannot decode and
// reads missing pixels as zeros: such files are refused.
class wxTGAToolkitHandler : public wxToolkitImageHandler {
 public:
  wxTGAToolkitHandler();
};

// The toolkit's PCX reader decodes each row into a buffer of the header's
// bytes per line and then reads a whole image width from it: headers whose
// lines are shorter than the image is wide, or whose layout it does not
// decode, and files too short for their rows are refused.
class wxPCXToolkitHandler : public wxToolkitImageHandler {
 public:
  wxPCXToolkitHandler();
};

// The 3-channel 8-bit form of an image: the image itself when it has that
// format, else its conversion in scratch (grey repeated, 16-bit samples cut
// to their high byte, mask colour, palette and options kept). Null for an image that is not
// IsOk or cannot be converted.
const wxImage* ColourBytesOf(const wxImage& image, wxImage& scratch);

}  // namespace km
