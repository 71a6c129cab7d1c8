// The bridge between our handler list and the toolkit's format handlers.
#include "image/toolkithandlers.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <string>

#include <wx/imagpcx.h>
#include <wx/imagpnm.h>
#include <wx/imagtga.h>
#include <wx/intl.h>
#include <wx/log.h>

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
  if (ChecksHeader()) {
    const wxFileOffset position = stream.TellI();
    char head[HeaderCheckBytes];
    const size_t got = stream.Read(head, sizeof head).LastRead();
    if (stream.GetLastError() == wxSTREAM_EOF) stream.Reset();
    if (position == wxInvalidOffset || stream.SeekI(position) == wxInvalidOffset ||
        !AcceptHeader(std::string(head, got))) {
      if (verbose) wxLogError("%s", wxGetTranslation(RefusalMessage()));
      return false;
    }
  }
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

namespace {

// True when the text starts with a PNM header that the toolkit's reader
// takes as it is meant: the magic "P1" to "P6" ending its line, comment
// lines, the width and height, and (except for bitmaps) after them, or
// after comment lines that start right after the height's separator, a
// maximum value from 1 to 65535. Only spaces and line ends separate the
// numbers, and the image must fit ours.
bool ValidPnmHeader(const std::string& text) {
  if (text.size() < 3 || text[0] != 'P' || text[1] < '1' || text[1] > '6') return false;
  const bool bitmap = text[1] == '1' || text[1] == '4';
  // The toolkit reads the rest of the magic's line and comment lines as
  // text: a byte that is not printable ASCII could end such a line elsewhere
  // than here, so those refuse the file.
  bool plainLines = true;
  const auto plain = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[k]);
      if ((c < 0x20 && c != '\t') || c > 0x7E) plainLines = false;
    }
  };
  size_t i = text.find('\n', 2);
  if (i == std::string::npos) return false;
  plain(2, i);
  ++i;
  const auto skipComments = [&] {
    while (i < text.size() && text[i] == '#') {
      const size_t end = text.find('\n', i);
      plain(i, end == std::string::npos ? text.size() : end);
      i = end == std::string::npos ? text.size() : end + 1;
    }
  };
  const auto number = [&](unsigned long& value) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
    if (i >= text.size() || !isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = 0;
    while (i < text.size() && isdigit(static_cast<unsigned char>(text[i]))) {
      value = value * 10 + unsigned(text[i++] - '0');
      if (value > 0xFFFFFFFFul) return false;
    }
    // The toolkit takes one separator after a number; a comment counts only
    // when its "#" comes right after that separator.
    if (i >= text.size() || (text[i] != ' ' && text[i] != '\n')) return false;
    ++i;
    return true;
  };
  unsigned long width = 0, height = 0, maximum = 1;
  skipComments();
  if (!number(width) || !number(height)) return false;
  skipComments();
  if (!bitmap && !number(maximum)) return false;
  // Our image takes at most INT_MAX sample bytes.
  return plainLines && width > 0 && height > 0 &&
         uint64_t(width) * height * 3 <= uint64_t(INT_MAX) && maximum >= 1 && maximum <= 65535;
}

// True when the 18-byte TGA header describes an image the toolkit's reader
// decodes: colour-mapped 8-bit pixels with a full palette of 256 entries
// from entry 0, true colour without a map
// of 16, 24 or 32 bits, or grey of 8 or 16 bits (each plain or run-length
// coded), of a size that fits our image.
bool ValidTgaHeader(const std::string& text) {
  if (text.size() < 18) return false;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto word = [&](size_t i) { return unsigned(byte(i)) | (unsigned(byte(i + 1)) << 8); };
  const unsigned mapType = byte(1);
  const unsigned imageType = byte(2);
  const unsigned mapFirst = word(3);
  const unsigned mapLength = word(5);
  const unsigned mapBits = byte(7);
  const unsigned width = word(12);
  const unsigned height = word(14);
  const unsigned depth = byte(16);
  if (mapType > 1 || width == 0 || height == 0) return false;
  if (uint64_t(width) * height * 3 > uint64_t(INT_MAX)) return false;
  // The toolkit reads a colour map whenever one is announced and stores it
  // from its first entry on: a map that does not start at 0 or has more
  // entries than 8-bit indices reach would be written past its palette.
  const bool goodMap = mapFirst == 0 && mapLength > 0 && mapLength <= 256 &&
                       (mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32);
  if (mapType == 1 && !goodMap) return false;
  switch (imageType) {
    case 1:
    case 9:  // colour-mapped: a full map, so that every 8-bit index is in it
      return mapType == 1 && mapLength == 256 && depth == 8;
    case 2:
    case 10:  // true colour; the toolkit fails on one that carries a map too
      return mapType == 0 && (depth == 16 || depth == 24 || depth == 32);
    case 3:
    case 11:  // grey
      return mapType == 0 && (depth == 8 || depth == 16);
    default:
      return false;
  }
}

// True when the 128-byte PCX header describes an image the toolkit's reader
// decodes within its line buffer: run-length coded, 8 bits per pixel in one
// plane (with a palette) or three planes, every line at least as long as
// the image is wide and not much longer, of a size that fits our image.
constexpr unsigned MaxPcxLinePadding = 64;

bool ValidPcxHeader(const std::string& text) {
  if (text.size() < 128) return false;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto word = [&](size_t i) { return unsigned(byte(i)) | (unsigned(byte(i + 1)) << 8); };
  if (byte(0) != 0x0A || byte(2) != 1 || byte(3) != 8) return false;
  const unsigned planes = byte(65);
  if (planes != 1 && planes != 3) return false;
  const unsigned xmin = word(4), ymin = word(6), xmax = word(8), ymax = word(10);
  if (xmax < xmin || ymax < ymin) return false;
  const unsigned width = xmax - xmin + 1;
  const unsigned height = ymax - ymin + 1;
  const unsigned bytesPerLine = word(66);
  // Lines are padded by a few bytes at most: far longer ones only make the
  // reader decode bytes that no pixel uses.
  return bytesPerLine >= width && bytesPerLine <= width + MaxPcxLinePadding &&
         uint64_t(width) * height * 3 <= uint64_t(INT_MAX);
}

}  // namespace

wxPNMToolkitHandler::wxPNMToolkitHandler() : wxToolkitImageHandler(new ::wxPNMHandler) {}

bool wxPNMToolkitHandler::AcceptHeader(const std::string& head) const { return ValidPnmHeader(head); }

const char* wxPNMToolkitHandler::RefusalMessage() const { return "PNM: File format is not recognized."; }

wxTGAToolkitHandler::wxTGAToolkitHandler() : wxToolkitImageHandler(new ::wxTGAHandler) {}

bool wxTGAToolkitHandler::AcceptHeader(const std::string& head) const { return ValidTgaHeader(head); }

const char* wxTGAToolkitHandler::RefusalMessage() const { return "TGA: image format unsupported."; }

wxPCXToolkitHandler::wxPCXToolkitHandler() : wxToolkitImageHandler(new ::wxPCXHandler) {}

bool wxPCXToolkitHandler::AcceptHeader(const std::string& head) const { return ValidPcxHeader(head); }

const char* wxPCXToolkitHandler::RefusalMessage() const { return "PCX: image format unsupported"; }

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
