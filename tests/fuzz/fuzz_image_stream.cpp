// The load dispatch on a stream of fuzzer bytes: the probing of every
// handler in list order and the load of the one that recognises the bytes.
//
// The toolkit's own readers allocate whatever size their header announces
// before they look at the data. Bytes whose header claims more than a few
// million pixels are therefore only probed, not loaded, when a toolkit
// reader would take them; so are GIF, icon, cursor and XPM files, whose
// sizes sit deeper in the file. Our own readers (TIFF, JPEG, CCD) get every
// input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzImageSupport.h"

namespace {

constexpr uint64_t MaxToolkitPixels = 1u << 22;

uint32_t LE16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t LE32(const uint8_t* p) { return LE16(p) | LE16(p + 2) << 16; }
uint32_t BE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The pixels a toolkit reader's header announces; UINT64_MAX when they are
// not known.
uint64_t ClaimedPixels(int type, const uint8_t* data, size_t size) {
  switch (type) {
    case wxBITMAP_TYPE_BMP: {
      if (size < 26) return 0;
      if (LE32(data + 14) == 12) return uint64_t(LE16(data + 18)) * LE16(data + 20);
      // Rows may be stored top down, with a negative height.
      const int64_t height = int32_t(LE32(data + 22));
      return uint64_t(LE32(data + 18)) * uint64_t(height < 0 ? -height : height);
    }
    case wxBITMAP_TYPE_PNG:
      return size < 24 ? 0 : uint64_t(BE32(data + 16)) * BE32(data + 20);
    case wxBITMAP_TYPE_PCX:
      return size < 12 ? 0
                       : uint64_t(LE16(data + 8) - LE16(data + 4) + 1) * (LE16(data + 10) - LE16(data + 6) + 1);
    case wxBITMAP_TYPE_TGA:
      return size < 16 ? 0 : uint64_t(LE16(data + 12)) * LE16(data + 14);
    case wxBITMAP_TYPE_PNM: {
      // The magic's line, comment lines, then width and height.
      const std::string text(reinterpret_cast<const char*>(data), size < 512 ? size : 512);
      size_t i = text.find('\n');
      if (i == std::string::npos) return UINT64_MAX;
      ++i;
      while (i < text.size() && text[i] == '#') {
        const size_t end = text.find('\n', i);
        i = end == std::string::npos ? text.size() : end + 1;
      }
      uint64_t numbers[2] = {0, 0};
      for (uint64_t& value : numbers) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < UINT32_MAX) {
          value = value * 10 + uint64_t(text[i++] - '0');
        }
      }
      return numbers[0] * numbers[1];
    }
    default:
      return UINT64_MAX;
  }
}

bool OwnReader(int type) {
  return type == wxBITMAP_TYPE_TIF || type == wxBITMAP_TYPE_JPEG || type == km::wxBITMAP_TYPE_CCD;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  km::fuzz::StartToolkit();
  wxMemoryInputStream stream(data, size);
  km::wxImageHandler* reader = nullptr;
  for (km::wxImageHandler* handler : km::wxImage::GetHandlers()) {
    const wxFileOffset before = stream.TellI();
    const bool recognised = handler->CanRead(stream);
    if (stream.TellI() != before) abort();
    if (recognised && !reader) reader = handler;
  }
  if (!reader) {
    km::wxImage image;
    if (image.LoadFile(stream, wxBITMAP_TYPE_ANY)) abort();
    return 0;
  }
  if (!OwnReader(reader->GetType()) && ClaimedPixels(reader->GetType(), data, size) > MaxToolkitPixels) {
    return 0;
  }
  km::wxImage image;
  if (image.LoadFile(stream, wxBITMAP_TYPE_ANY) && !image.IsOk()) abort();
  return 0;
}
