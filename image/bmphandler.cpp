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
#include <wx/mstream.h>
#include <wx/palette.h>
#include <wx/quantize.h>

#include "image/toolkitbridge.h"

// The run-time class entry creates handlers by name, which requires the default constructor to
// stay available.
wxIMPLEMENT_DYNAMIC_CLASS(km::wxBMPHandler, km::wxImageHandler);

namespace km {

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;

void PutU16(unsigned char* at, uint32_t value) {
  // The low byte goes first whatever the machine's byte order: 0x4D42 is stored as 0x42, 0x4D, the
  // letters "BM".
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

void PutU32(unsigned char* at, uint32_t value) {
  PutU16(at, value);
  PutU16(at + 2, value >> 16);
}

// One colour map entry: blue, green, red, 0.
struct MapEntry {
  // Four single-byte members leave no padding, so SaveDib can write the whole map as raw bytes.
  // The size must stay 4, as the data offset counts on it.
  unsigned char blue = 0, green = 0, red = 0, zero = 0;
};

// What a format writes: bits per pixel and colour map entries.
struct BmpLayout {
  int format;
  int bitsPerPixel;
  int entries;
};

BmpLayout LayoutOf(const wxImage& image) {
  // A missing or unknown option ends up as 24 bits per pixel with no map, and the format is
  // normalised too, so later code can compare it directly.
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
  // Surplus palette colours are dropped; map entries beyond a short palette stay black.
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
  // Image rows follow each other without padding: row 2 of a 100-pixel, 3-channel, 16-bit image
  // starts at byte 2 * 100 * 3 * 2 = 1200.
  const unsigned char* in = image.GetData() + size_t(y) * size_t(width) * size_t(channels) * size_t(bits / 8);
  if (channels == 3 && bits == 8) {
    for (int x = 0; x < width; ++x, in += 3, row += 3) {
      row[0] = in[2];
      row[1] = in[1];
      row[2] = in[0];
    }
  } else if (channels == 3 && bits == 16) {
    for (int x = 0; x < width; ++x, in += 6, row += 3) {
      // Only the second byte of each 16-bit sample is kept, the high one, while red, green, blue
      // turns into blue, green, red.
      row[0] = in[5];
      row[1] = in[3];
      row[2] = in[1];
    }
  } else if (channels == 1 && (bits == 8 || bits == 16)) {
    const int step = bits / 8;
    // The offset of a sample's top byte: 0 for 8-bit and 1 for 16-bit grey.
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
    // With 4 bits the shifts are 4, 0; with 1 bit they run from 7 down to 0. The results are ORed
    // in, so the caller must clear the row first, and indices must fit the pixel size.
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
        // The weighted sum is truncated, not rounded: pure red gives 0.299 * 255 = 76.2, stored as
        // 76.
        indices[x] = static_cast<unsigned char>(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]);
        break;
      case wxBMP_8BPP_RED:
        indices[x] = rgb[0];
        break;
      case wxBMP_8BPP_PALETTE:
        // The palette's answer is forced into a byte's range, so a negative "not found" becomes
        // index 0.
        indices[x] = static_cast<unsigned char>(
            std::max(0, std::min(255, palette.GetPixel(rgb[0], rgb[1], rgb[2]))));
        break;
      default:
        // Reached only by the three quantized formats, for which SaveDib has filled the index
        // array; the others pass null.
        indices[x] = quantized[x];
        break;
    }
  }
}

uint32_t GetU16(const std::string& bytes, size_t at) {
  // Plain char may be signed, so each byte is made unsigned before widening; otherwise 0xFF would
  // spread ones over the upper bits. The caller guarantees that both bytes exist.
  return uint32_t(static_cast<unsigned char>(bytes[at])) |
         uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

uint32_t GetU32(const std::string& bytes, size_t at) { return GetU16(bytes, at) | GetU16(bytes, at + 2) << 16; }

// Plain leaves the stream rewound for the toolkit, Decoded means the rebuilt bitmap is in `plain`,
// and Refused comes with a reason in `refusal`.
enum class Coding { Plain, Decoded, Refused };

// A run-length coded bitmap (8-bit or 4-bit indices) becomes the plain 8-bit
// bitmap of the same palette in `plain`: the toolkit's own decoder follows
// the codes out of its image. Pixels the codes place outside the image are
// dropped, pixels they never place keep index 0. The file has passed its
// check, which refuses codes that lead out of the image, so this decoder
// only ever sees codes inside it.
Coding DecodeRunLengths(wxInputStream& stream, std::string& plain, const char*& refusal) {
  ToolkitFileView file(stream);
  const std::string head = file.Read(0, FileHeaderSize + InfoHeaderSize);
  // A file too short for both headers counts as not run-length coded, so the ordinary loader deals
  // with it.
  const uint32_t compression = head.size() == size_t(FileHeaderSize + InfoHeaderSize) ? GetU32(head, 30) : 0;
  if (compression != 1 && compression != 2) {
    file.Rewind();
    return Coding::Plain;
  }
  refusal = CheckBmpFile(file);
  if (refusal) {
    file.Rewind();
    return Coding::Refused;
  }
  // The check leaves only a 40 to 124-byte header with 8-bit (1) or 4-bit
  // (2) indices, at most 256 palette entries right before the pixels, rows
  // stored bottom up and a size within the toolkit's limit.
  const uint32_t headerSize = GetU32(head, 14);
  const uint64_t width = GetU32(head, 18);
  const uint64_t height = GetU32(head, 22);
  const uint32_t bits = compression == 1 ? 8 : 4;
  // A stored count of 0 stands for the full palette: 256 entries with 8 bits, 16 with 4.
  const uint32_t colours = GetU32(head, 46) ? GetU32(head, 46) : 1u << bits;
  const uint64_t pixels = GetU32(head, 10);
  const std::string palette = file.Read(FileHeaderSize + headerSize, size_t(colours) * 4);
  // The height was read as unsigned, so the cast reveals a negative one. Both tests come before
  // the sizes are used for the allocation and the copy.
  if (int32_t(GetU32(head, 22)) <= 0 || palette.size() != size_t(colours) * 4) {
    refusal = "BMP: image format unsupported.";
    file.Rewind();
    return Coding::Refused;
  }
  // Rows are padded to a multiple of four bytes, so a width of 5 takes 8.
  const uint64_t stride = (width + 3) / 4 * 4;
  const size_t start = size_t(FileHeaderSize + InfoHeaderSize) + palette.size();
  // The zero fill does double duty: unplaced pixels get index 0, and header fields not written
  // below, the compression among them, read as 0, meaning uncompressed.
  plain.assign(start + size_t(stride * height), '\0');
  unsigned char* out = reinterpret_cast<unsigned char*>(&plain[0]);
  PutU16(out, 0x4D42);
  PutU32(out + 2, uint32_t(plain.size()));
  PutU32(out + 10, uint32_t(start));
  PutU32(out + 14, InfoHeaderSize);
  PutU32(out + 18, uint32_t(width));
  PutU32(out + 22, uint32_t(height));
  PutU16(out + 26, 1);
  PutU16(out + 28, 8);
  PutU32(out + 46, colours);
  memcpy(out + FileHeaderSize + InfoHeaderSize, palette.data(), palette.size());
  unsigned char* rows = out + start;

  // Row 0 is the first stored row, the bottom of the picture. The rebuilt bitmap is stored bottom
  // up as well, so no flip is needed.
  uint64_t x = 0, y = 0, at = pixels;
  const auto put = [&](uint32_t index) {
    if (x < width && y < height) rows[y * stride + x] = static_cast<unsigned char>(index);
    // The position advances even for a dropped pixel, so an overlong run does not wrap into the
    // next row.
    ++x;
  };
  const auto putByte = [&](uint32_t byte, uint64_t& left) {
    if (bits == 8) {
      put(byte);
      --left;
      return;
    }
    // A 4-bit byte carries two pixels, the high half first. putByte lowers `left` itself: a run of
    // 5 with value 0x12 places 1, 2, 1, 2, 1 in three calls.
    put(byte >> 4);
    if (--left > 0) {
      put(byte & 15);
      --left;
    }
  };
  // Ends at the last row even when no end code follows.
  while (y < height) {
    const std::string code = file.Read(at, 2);
    if (code.size() < 2) break;
    at += 2;
    const uint32_t count = static_cast<unsigned char>(code[0]), value = static_cast<unsigned char>(code[1]);
    if (count > 0) {
      for (uint64_t left = count; left > 0 && x <= width;) putByte(value, left);
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      const std::string jump = file.Read(at, 2);
      if (jump.size() < 2) break;
      at += 2;
      // A jump is relative and unsigned, so it can only move right and towards later stored rows.
      x += static_cast<unsigned char>(jump[0]);
      y += static_cast<unsigned char>(jump[1]);
    } else {
      const uint64_t bytes = bits == 8 ? value : (value + 1) / 2;
      const std::string indices = file.Read(at, size_t(bytes));
      // Literal pixels are padded to an even byte count: 5 pixels of 4 bits take 3 bytes, and the
      // position moves on by 4.
      at += bytes + bytes % 2;
      uint64_t left = value;
      for (char byte : indices) {
        if (left == 0) break;
        putByte(static_cast<unsigned char>(byte), left);
      }
    }
  }
  return Coding::Decoded;
}

}  // namespace

bool wxBMPHandler::LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) {
  std::string plain;
  const char* refusal = nullptr;
  switch (DecodeRunLengths(stream, plain, refusal)) {
    case Coding::Plain:
      return wxToolkitImageHandler::LoadFile(image, stream, verbose, index);
    case Coding::Refused:
      if (verbose) wxLogError("%s", wxGetTranslation(refusal));
      return false;
    case Coding::Decoded:
      break;
  }
  // The stream reads straight from `plain` without copying it, so the string has to outlive the
  // load.
  wxMemoryInputStream decoded(plain.data(), plain.size());
  return wxToolkitImageHandler::LoadFile(image, decoded, verbose, index);
}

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
  // Tested before anything is written, so this refusal leaves the output stream untouched.
  if (layout.format == wxBMP_8BPP_PALETTE && !image->HasPalette()) {
    if (verbose) wxLogError(_("BMP: wxImage doesn't have own wxPalette."));
    return false;
  }
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  const uint64_t rowBytes = (uint64_t(width) * uint64_t(layout.bitsPerPixel) + 7) / 8;
  // Five pixels of 24 bits give 15 bytes, padded to 16; five of 1 bit give 1 byte, padded to 4.
  // The 64-bit sums let the header steps detect sizes that do not fit their 32-bit fields.
  const uint64_t rowSize = (rowBytes + 3) & ~uint64_t(3);
  const uint64_t imageSize = rowSize * uint64_t(height);
  const uint64_t dataOffset = FileHeaderSize + InfoHeaderSize + 4 * uint64_t(layout.entries);
  const uint64_t fileSize = dataOffset + imageSize;

  if (withFileHeader) {
    unsigned char header[FileHeaderSize] = {'B', 'M'};
    PutU32(header + 2, uint32_t(fileSize));
    PutU32(header + 10, uint32_t(dataOffset));
    // The size is tested first, so an oversized file fails before a truncated number reaches the
    // stream.
    if (fileSize > UINT32_MAX || !WriteAll(stream, header, sizeof header)) {
      if (verbose) wxLogError(_("BMP: Couldn't write the file (Bitmap) header."));
      return false;
    }
  }
  if (!maskPass) {
    unsigned char info[InfoHeaderSize] = {};
    PutU32(info + 0, InfoHeaderSize);
    PutU32(info + 4, uint32_t(width));
    // Without a file header the bitmap is an icon or cursor image, whose height counts the picture
    // and its mask together. The mask pass then writes rows only, with neither header nor map.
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
      // At most 236 colours are asked for, yet the 8-bit map still goes out with 256 entries as
      // the header states; the unused ones stay black.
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
      // Entry 0 is already black, so index 1, given to red values of 128 and above, shows white.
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

  // Starts zeroed, and the 24-bit path fills only the pixels, so the padding bytes stay 0 in every
  // row.
  std::vector<unsigned char> row(static_cast<size_t>(rowSize));
  std::vector<unsigned char> indices(layout.format == wxBMP_24BPP ? 0 : size_t(width));
  // A positive height in the header means bottom-up storage, so the last image row is written
  // first.
  for (int y = height - 1; y >= 0; --y) {
    if (layout.format == wxBMP_24BPP) {
      FillRow24(*image, y, row.data());
    } else {
      std::fill(row.begin(), row.end(), 0);
      // Counted in pixels: the colour bytes need it times 3, the quantized indices use it as it
      // is.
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
