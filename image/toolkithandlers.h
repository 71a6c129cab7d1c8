// Handlers over the toolkit's own file formats (PNG, GIF, PNM, PCX, ICO,
// CUR, ANI, TGA, XPM and the reading side of BMP): each wraps one of the
// toolkit's handlers and carries images across through the toolkit's image,
// which holds 3 channels of 8 bits.
#pragma once

#include <memory>
#include <string>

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
  // Some of the toolkit's readers trust their headers too far. A format
  // whose reader does gets the first bytes of the file here (at most
  // HeaderCheckBytes) before the toolkit reads it, and a false refuses the
  // file with the message below.
  static constexpr size_t HeaderCheckBytes = 512;
  virtual bool AcceptHeader(const std::string& /*head*/) const { return true; }
  virtual bool ChecksHeader() const { return false; }
  virtual const char* RefusalMessage() const { return ""; }

 private:
  std::unique_ptr<::wxImageHandler> m_toolkit;
};

// The toolkit's PNM reader divides by the header's maximum value as it
// parses it: a header it would not parse as meant (or with a maximum of 0)
// is refused before the toolkit reads it.
class wxPNMToolkitHandler : public wxToolkitImageHandler {
 public:
  wxPNMToolkitHandler();

 protected:
  bool AcceptHeader(const std::string& head) const override;
  bool ChecksHeader() const override { return true; }
  const char* RefusalMessage() const override;
};

// The toolkit's TGA reader looks colour-mapped pixels up in a palette that
// the header may not announce, and takes pixel depths it cannot decode:
// such headers are refused before the toolkit reads them.
class wxTGAToolkitHandler : public wxToolkitImageHandler {
 public:
  wxTGAToolkitHandler();

 protected:
  bool AcceptHeader(const std::string& head) const override;
  bool ChecksHeader() const override { return true; }
  const char* RefusalMessage() const override;
};

// The toolkit's PCX reader decodes each row into a buffer of the header's
// bytes per line and then reads a whole image width from it: headers whose
// lines are shorter than the image is wide, or whose layout it does not
// decode, are refused before the toolkit reads them.
class wxPCXToolkitHandler : public wxToolkitImageHandler {
 public:
  wxPCXToolkitHandler();

 protected:
  bool AcceptHeader(const std::string& head) const override;
  bool ChecksHeader() const override { return true; }
  const char* RefusalMessage() const override;
};

// The 3-channel 8-bit form of an image: the image itself when it has that
// format, else its conversion in scratch (grey repeated, 16-bit samples cut
// to their high byte, mask colour, palette and options kept). Null for an image that is not
// IsOk or cannot be converted.
const wxImage* ColourBytesOf(const wxImage& image, wxImage& scratch);

}  // namespace km
