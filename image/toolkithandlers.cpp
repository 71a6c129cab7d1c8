// The bridge between our handler list and the toolkit's format handlers.
#include "image/toolkithandlers.h"

#include <wx/imagpcx.h>
#include <wx/imagpnm.h>
#include <wx/imagtga.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "image/toolkitbridge.h"

namespace km {

// The unique_ptr member takes ownership, so the handler must come from new and must not be null:
// the body dereferences it at once.
wxToolkitImageHandler::wxToolkitImageHandler(::wxImageHandler* toolkitHandler, ToolkitFileCheck check)
    : m_toolkit(toolkitHandler), m_check(check) {
  m_name = m_toolkit->GetName();
  m_extension = m_toolkit->GetExtension();
  m_mime = m_toolkit->GetMimeType();
  m_type = m_toolkit->GetType();
}

wxToolkitImageHandler::~wxToolkitImageHandler() = default;

// Runs the check on a view that remembers where the stream stood, then rewinds, because the check
// moves the stream and the toolkit's reader must start at the file's first byte. A stream that
// cannot be rewound is refused even when the check passed.
const char* wxToolkitImageHandler::CheckFile(wxInputStream& stream) const {
  if (!m_check) return nullptr;
  ToolkitFileView file(stream);
  const char* refusal = file.IsOk() ? m_check(file) : nullptr;
  if (!file.Rewind()) return "Image file cannot be checked: its stream cannot seek.";
  return refusal;
}

bool wxToolkitImageHandler::LoadFile(wxImage* image, wxInputStream& stream, bool verbose,
                                     int index) {
  if (const char* refusal = CheckFile(stream)) {
    if (verbose) wxLogError("%s", wxGetTranslation(refusal));
    return false;
  }
  ::wxImage loaded;
  if (!m_toolkit->LoadFile(&loaded, stream, verbose, index) || !loaded.IsOk()) return false;
  return FromToolkitImage(loaded, *image);
}

bool wxToolkitImageHandler::SaveFile(wxImage* image, wxOutputStream& stream, bool verbose) {
  // The colour pointer may refer to scratch, so scratch has to live until ToToolkitImage has run.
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
  // Counting decodes the file in some of the toolkit's readers.
  if (CheckFile(stream)) return 0;
  return m_toolkit->GetImageCount(stream);
}

// No file check runs here: a file the check would refuse can still be recognised, and LoadFile
// then refuses it with a message.
bool wxToolkitImageHandler::DoCanRead(wxInputStream& stream) { return m_toolkit->CanRead(stream); }

wxPNMToolkitHandler::wxPNMToolkitHandler() : wxToolkitImageHandler(new ::wxPNMHandler, CheckPnmFile) {}

wxTGAToolkitHandler::wxTGAToolkitHandler() : wxToolkitImageHandler(new ::wxTGAHandler, CheckTgaFile) {}

wxPCXToolkitHandler::wxPCXToolkitHandler() : wxToolkitImageHandler(new ::wxPCXHandler, CheckPcxFile) {}

// Brings the depth to 8 bits first and the channels to 3 after, so a 16-bit grey image takes both
// steps. The result points to image or to scratch, and both must outlive its use.
const wxImage* ColourBytesOf(const wxImage& image, wxImage& scratch) {
  if (!image.IsOk()) return nullptr;
  if (image.GetChannels() == 3 && image.GetBits() == 8) return &image;
  wxImage eightBit;
  const wxImage* source = &image;
  if (image.GetBits() != 8) {
    // The size stays the same, so only the depth changes: a sample of 0xABCD becomes 0xAB.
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
  // Read from image, not from source, so it does not depend on what the conversions carry along.
  if (image.HasPalette()) scratch.SetPalette(image.GetPalette());
  const wxArrayString& names = image.GetOptionNames();
  const wxArrayString& values = image.GetOptionValues();
  for (size_t i = 0; i < names.size(); ++i) scratch.SetOption(names[i], values[i]);
  return &scratch;
}

}  // namespace km
