// The BMP writer.
#include "image/bmphandler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <wx/imagbmp.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/palette.h>
#include <wx/quantize.h>

#include "image/toolkitbridge.h"

wxIMPLEMENT_DYNAMIC_CLASS(km::wxBMPHandler, km::wxImageHandler);

namespace km {

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;

void PutU16(unsigned char* at, uint32_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

void PutU32(unsigned char* at, uint32_t value) {
  PutU16(at, value);
  PutU16(at + 2, value >> 16);
}

// One colour map entry: blue, green, red, 0.
struct MapEntry {
  unsigned char blue = 0, green = 0, red = 0, zero = 0;
};

// What a format writes: bits per pixel and colour map entries.
struct BmpLayout {
  int format;
  int bitsPerPixel;
  int entries;
};

BmpLayout LayoutOf(const wxImage& image) {
  const int format =
      image.HasOption("wxBMP_FORMAT") ? image.GetOptionInt("wxBMP_FORMAT") : wxBMP_24BPP;
  switch (format) {
    case wxBMP_1BPP:
    case wxBMP_1BPP_BW:
      return {format, 1, 2};
    case wxBMP_4BPP:
      return {format, 4, 16};
    case wxBMP_8BPP:
    case wxBMP_8BPP_GREY:
    case wxBMP_8BPP_RED:
    case wxBMP_8BPP_PALETTE:
      return {format, 8, 256};
    default:
      return {wxBMP_24BPP, 24, 0};
  }
}

void MapFromPalette(const wxPalette& palette, std::vector<MapEntry>& map) {
  const int count = std::min(palette.GetColoursCount(), int(map.size()));
  for (int i = 0; i < count; ++i) {
    palette.GetRGB(i, &map[size_t(i)].red, &map[size_t(i)].green, &map[size_t(i)].blue);
  }
}

// A 24-bit row from the image's own samples.
void FillRow24(const wxImage& image, int y, unsigned char* row) {
  const int width = image.GetWidth();
  const int channels = image.GetChannels();
  const int bits = image.GetBits();
  const unsigned char* in = image.GetData() + size_t(y) * size_t(width) * size_t(channels) * size_t(bits / 8);
  if (channels == 3 && bits == 8) {
    for (int x = 0; x < width; ++x, in += 3, row += 3) {
      row[0] = in[2];
      row[1] = in[1];
      row[2] = in[0];
    }
  } else if (channels == 3 && bits == 16) {
    for (int x = 0; x < width; ++x, in += 6, row += 3) {
      row[0] = in[5];
      row[1] = in[3];
      row[2] = in[1];
    }
  } else if (channels == 1 && (bits == 8 || bits == 16)) {
    const int step = bits / 8;
    const int high = step - 1;
    for (int x = 0; x < width; ++x, in += step, row += 3) row[0] = row[1] = row[2] = in[high];
  }
}

// Packs one colour-mapped row: eight or two pixels per byte, the leftmost in
// the highest bits, or one byte per pixel.
void PackRow(const unsigned char* indices, int width, int bitsPerPixel, unsigned char* row) {
  if (bitsPerPixel == 8) {
    memcpy(row, indices, size_t(width));
    return;
  }
  const int perByte = 8 / bitsPerPixel;
  for (int x = 0; x < width; ++x) {
    const int shift = 8 - bitsPerPixel * (x % perByte + 1);
    row[x / perByte] |= static_cast<unsigned char>(indices[x] << shift);
  }
}

// Colour-map indices of the pixels of one 3-channel 8-bit row.
void IndexRow(const BmpLayout& layout, const unsigned char* rgb, const unsigned char* quantized,
              const wxPalette& palette, int width, unsigned char* indices) {
  for (int x = 0; x < width; ++x, rgb += 3) {
    switch (layout.format) {
      case wxBMP_1BPP_BW:
        indices[x] = rgb[0] >= 128 ? 1 : 0;
        break;
      case wxBMP_8BPP_GREY:
        indices[x] = static_cast<unsigned char>(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]);
        break;
      case wxBMP_8BPP_RED:
        indices[x] = rgb[0];
        break;
      case wxBMP_8BPP_PALETTE:
        indices[x] = static_cast<unsigned char>(
            std::max(0, std::min(255, palette.GetPixel(rgb[0], rgb[1], rgb[2]))));
        break;
      default:
        indices[x] = quantized[x];
        break;
    }
  }
}

}  // namespace

wxBMPHandler::wxBMPHandler() : wxToolkitImageHandler(new ::wxBMPHandler, CheckBmpFile) {
  m_name = "Windows bitmap file";
  m_extension = "bmp";
  m_mime = "image/x-bmp";
  m_type = wxBITMAP_TYPE_BMP;
}

bool wxBMPHandler::SaveFile(wxImage* image, wxOutputStream& stream, bool verbose) {
  return SaveDib(image, stream, verbose, true, false);
}

bool wxBMPHandler::SaveDib(wxImage* image, wxOutputStream& stream, bool verbose,
                           bool withFileHeader, bool maskPass) {
  if (!image || !image->IsOk()) {
    if (verbose) wxLogError(_("BMP: Couldn't save invalid image."));
    return false;
  }
  const BmpLayout layout = LayoutOf(*image);
  if (layout.format == wxBMP_8BPP_PALETTE && !image->HasPalette()) {
    if (verbose) wxLogError(_("BMP: wxImage doesn't have own wxPalette."));
    return false;
  }
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  const uint64_t rowBytes = (uint64_t(width) * uint64_t(layout.bitsPerPixel) + 7) / 8;
  const uint64_t rowSize = (rowBytes + 3) & ~uint64_t(3);
  const uint64_t imageSize = rowSize * uint64_t(height);
  const uint64_t dataOffset = FileHeaderSize + InfoHeaderSize + 4 * uint64_t(layout.entries);
  const uint64_t fileSize = dataOffset + imageSize;

  if (withFileHeader) {
    unsigned char header[FileHeaderSize] = {'B', 'M'};
    PutU32(header + 2, uint32_t(fileSize));
    PutU32(header + 10, uint32_t(dataOffset));
    if (fileSize > UINT32_MAX || !WriteAll(stream, header, sizeof header)) {
      if (verbose) wxLogError(_("BMP: Couldn't write the file (Bitmap) header."));
      return false;
    }
  }
  if (!maskPass) {
    unsigned char info[InfoHeaderSize] = {};
    PutU32(info + 0, InfoHeaderSize);
    PutU32(info + 4, uint32_t(width));
    PutU32(info + 8, uint32_t(withFileHeader ? height : 2 * int64_t(height)));
    PutU16(info + 12, 1);
    PutU16(info + 14, uint32_t(layout.bitsPerPixel));
    PutU32(info + 20, uint32_t(imageSize));
    PutU32(info + 24, 72);
    PutU32(info + 28, 72);
    PutU32(info + 32, uint32_t(layout.entries));
    if (imageSize > UINT32_MAX || !WriteAll(stream, info, sizeof info)) {
      if (verbose) wxLogError(_("BMP: Couldn't write the file (BitmapInfo) header."));
      return false;
    }
  }

  // The colour-mapped formats read the image as red, green, blue bytes.
  wxImage scratch;
  const wxImage* rgb = nullptr;
  ::wxImage quantizedImage;
  unsigned char* quantized = nullptr;
  std::vector<MapEntry> map(size_t(layout.entries));
  if (layout.format != wxBMP_24BPP) {
    rgb = ColourBytesOf(*image, scratch);
    if (!rgb) {
      if (verbose) wxLogError(_("BMP: Couldn't save invalid image."));
      return false;
    }
  }
  switch (layout.format) {
    case wxBMP_1BPP:
    case wxBMP_4BPP:
    case wxBMP_8BPP: {
      ::wxImage source;
      wxPalette* palette = nullptr;
      if (!ToToolkitImage(*rgb, source) ||
          !wxQuantize::Quantize(source, quantizedImage, &palette, std::min(layout.entries, 236),
                                &quantized,
                                wxQUANTIZE_FILL_DESTINATION_IMAGE | wxQUANTIZE_RETURN_8BIT_DATA)) {
        delete palette;
        if (verbose) wxLogError(_("BMP: Couldn't save invalid image."));
        return false;
      }
      MapFromPalette(*palette, map);
      delete palette;
      break;
    }
    case wxBMP_8BPP_PALETTE:
      MapFromPalette(image->GetPalette(), map);
      break;
    case wxBMP_1BPP_BW:
      map[1] = {255, 255, 255, 0};
      break;
    case wxBMP_8BPP_GREY:
    case wxBMP_8BPP_RED:
      for (int i = 0; i < 256; ++i) {
        const unsigned char v = static_cast<unsigned char>(i);
        map[size_t(i)] = {v, v, v, 0};
      }
      break;
    default:
      break;
  }
  // The quantizer's indices are ours to free.
  std::unique_ptr<unsigned char[]> quantizedOwner(quantized);
  if (!maskPass && !map.empty() && !WriteAll(stream, map.data(), map.size() * sizeof(MapEntry))) {
    if (verbose) wxLogError(_("BMP: Couldn't write RGB color map."));
    return false;
  }

  std::vector<unsigned char> row(static_cast<size_t>(rowSize));
  std::vector<unsigned char> indices(layout.format == wxBMP_24BPP ? 0 : size_t(width));
  for (int y = height - 1; y >= 0; --y) {
    if (layout.format == wxBMP_24BPP) {
      FillRow24(*image, y, row.data());
    } else {
      std::fill(row.begin(), row.end(), 0);
      const size_t offset = size_t(y) * size_t(width);
      IndexRow(layout, rgb->GetData() + offset * 3, quantized ? quantized + offset : nullptr,
               rgb->GetPalette(), width, indices.data());
      PackRow(indices.data(), width, layout.bitsPerPixel, row.data());
    }
    if (!WriteAll(stream, row.data(), row.size())) {
      if (verbose) wxLogError(_("BMP: Couldn't write data."));
      return false;
    }
  }
  return true;
}

}  // namespace km
