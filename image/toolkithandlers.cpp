// The bridge between our handler list and the toolkit's format handlers.
#include "image/toolkithandlers.h"

#include "image/toolkitbridge.h"

namespace km {

wxToolkitImageHandler::wxToolkitImageHandler(::wxImageHandler* toolkitHandler)
    : m_toolkit(toolkitHandler) {
  m_name = m_toolkit->GetName();
  m_extension = m_toolkit->GetExtension();
  m_mime = m_toolkit->GetMimeType();
  m_type = m_toolkit->GetType();
}

wxToolkitImageHandler::~wxToolkitImageHandler() = default;

bool wxToolkitImageHandler::LoadFile(wxImage* image, wxInputStream& stream, bool verbose,
                                     int index) {
  ::wxImage loaded;
  if (!m_toolkit->LoadFile(&loaded, stream, verbose, index) || !loaded.IsOk()) return false;
  return FromToolkitImage(loaded, *image);
}

bool wxToolkitImageHandler::SaveFile(wxImage* image, wxOutputStream& stream, bool verbose) {
  wxImage scratch;
  const wxImage* colour = ColourBytesOf(*image, scratch);
  ::wxImage target;
  if (!colour || !ToToolkitImage(*colour, target)) return false;
  // Some of the toolkit's writers do not check their writes: the stream
  // remembers a failed one.
  return m_toolkit->SaveFile(&target, stream, verbose) &&
         stream.GetLastError() != wxSTREAM_WRITE_ERROR;
}

int wxToolkitImageHandler::GetImageCount(wxInputStream& stream) {
  return m_toolkit->GetImageCount(stream);
}

bool wxToolkitImageHandler::DoCanRead(wxInputStream& stream) { return m_toolkit->CanRead(stream); }

const wxImage* ColourBytesOf(const wxImage& image, wxImage& scratch) {
  if (!image.IsOk()) return nullptr;
  if (image.GetChannels() == 3 && image.GetBits() == 8) return &image;
  wxImage eightBit;
  const wxImage* source = &image;
  if (image.GetBits() != 8) {
    if (!eightBit.ResampleNearest(image, image.GetWidth(), image.GetHeight(), 8)) return nullptr;
    source = &eightBit;
  }
  if (source->GetChannels() == 3) {
    scratch = *source;
  } else {
    source->ConvertToRGB(scratch);
    if (!scratch.IsOk()) return nullptr;
  }
  // The mask colour and the options the writers read go with the copy.
  if (image.HasMask()) {
    scratch.SetMaskColour(image.GetMaskRed(), image.GetMaskGreen(), image.GetMaskBlue());
  }
  if (image.HasPalette()) scratch.SetPalette(image.GetPalette());
  const wxArrayString& names = image.GetOptionNames();
  const wxArrayString& values = image.GetOptionValues();
  for (size_t i = 0; i < names.size(); ++i) scratch.SetOption(names[i], values[i]);
  return &scratch;
}

}  // namespace km
