// Checks of files in the toolkit's formats before its readers see them.
#include "image/toolkitchecks.h"

#include <cctype>
#include <cstring>

namespace km {

ToolkitFileView::ToolkitFileView(wxInputStream& stream) : m_stream(stream), m_start(stream.TellI()) {
  const wxFileOffset length = stream.GetLength();
  if (m_start != wxInvalidOffset && length != wxInvalidOffset && length >= m_start) {
    m_size = length - m_start;
  }
}

bool ToolkitFileView::Seek(uint64_t at) {
  if (!IsOk() || at > uint64_t(INT64_MAX - m_start)) return false;
  // A read that hit the end leaves the stream failed until it is reset.
  if (m_stream.GetLastError() == wxSTREAM_EOF) m_stream.Reset();
  return m_stream.SeekI(m_start + wxFileOffset(at)) != wxInvalidOffset;
}

bool ToolkitFileView::Rewind() { return Seek(0); }

std::string ToolkitFileView::Read(uint64_t at, size_t count) {
  if ((m_size >= 0 && at >= uint64_t(m_size)) || !Seek(at)) return std::string();
  std::string bytes(count, '\0');
  bytes.resize(m_stream.Read(&bytes[0], count).LastRead());
  return bytes;
}

namespace {

const char* const PnmUnsupported = "PNM: File format is not recognized.";
const char* const PnmTruncated = "PNM: File seems truncated.";
const char* const TgaUnsupported = "TGA: image format unsupported.";
const char* const TgaTruncated = "TGA: couldn't read image data.";
const char* const PcxUnsupported = "PCX: image format unsupported";
const char* const PcxTruncated = "PCX: file seems truncated.";
const char* const GifUnsupported = "GIF: error in GIF image format.";
const char* const PngUnsupported = "PNG: image format unsupported.";
const char* const BmpUnsupported = "BMP: image format unsupported.";
const char* const BmpTruncated = "BMP: file seems truncated.";
const char* const IcoUnsupported = "ICO: image format unsupported.";
const char* const IcoTruncated = "ICO: file seems truncated.";
const char* const AniUnsupported = "ANI: image format unsupported.";
const char* const XpmUnsupported = "XPM: incorrect header format!";
const char* const XpmTruncated = "XPM: file seems truncated.";

// Headers are read in one piece of this size at most.
constexpr size_t HeadBytes = 512;

uint32_t Byte(const std::string& bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }
uint32_t LE16(const std::string& bytes, size_t at) { return Byte(bytes, at) | Byte(bytes, at + 1) << 8; }
uint32_t LE32(const std::string& bytes, size_t at) { return LE16(bytes, at) | LE16(bytes, at + 2) << 16; }
uint32_t BE32(const std::string& bytes, size_t at) {
  return Byte(bytes, at) << 24 | Byte(bytes, at + 1) << 16 | Byte(bytes, at + 2) << 8 | Byte(bytes, at + 3);
}

bool FitsPixels(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= MaxToolkitPixels && width * height <= MaxToolkitPixels;
}

uint64_t CeilDiv(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit; }

// What a PNM header announces: the kind ('1' to '6'), the size, the
// maximum value and where the pixels start.
struct PnmHeader {
  char kind = 0;
  unsigned long width = 0, height = 0, maximum = 1;
  size_t data = 0;
};

// True when the text starts with a PNM header that the toolkit's reader
// takes as it is meant: the magic "P1" to "P6" ending its line, comment
// lines, the width and height, and (except for bitmaps) after them, or
// after comment lines that start right after the height's separator, a
// maximum value from 1 to 65535. Only spaces and line ends separate the
// numbers.
bool ParsePnmHeader(const std::string& text, PnmHeader& header) {
  if (text.size() < 3 || text[0] != 'P' || text[1] < '1' || text[1] > '6') return false;
  header.kind = text[1];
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
  skipComments();
  if (!number(header.width) || !number(header.height)) return false;
  skipComments();
  if (!bitmap && !number(header.maximum)) return false;
  header.data = i;
  return plainLines && header.maximum >= 1 && header.maximum <= 65535;
}

// The byte and little-endian word fields of a header.
struct Fields {
  const std::string& bytes;
  uint32_t byte(size_t at) const { return Byte(bytes, at); }
  uint32_t word(size_t at) const { return LE16(bytes, at); }
};

const char* CheckPngAt(ToolkitFileView& file, uint64_t at) {
  // The signature, then the first chunk, which must be the header.
  const std::string head = file.Read(at, 24);
  if (head.size() < 24 || head.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0 ||
      head.compare(12, 4, "IHDR") != 0 || !FitsPixels(BE32(head, 16), BE32(head, 20))) {
    return PngUnsupported;
  }
  return nullptr;
}

// A device-independent bitmap at `at`: the image of a BMP file after its
// file header, or one image of an icon, whose height counts the mask rows
// too. The toolkit's reader allocates the image and a colour map of the
// header's colour count before it reads any pixel, and asserts when either
// allocation fails or the image is empty.
// The toolkit's reader looks every pixel of a palette image up in its
// palette without a bound: a palette shorter than the pixels' bits reach
// must hold every index the rows use (the bits of a pixel are stored from
// the byte's high end on).
bool IndicesInPalette(ToolkitFileView& file, uint64_t pixels, uint64_t width, uint64_t rows,
                      uint32_t bits, uint32_t colours, uint64_t stride) {
  const uint64_t rowBytes = CeilDiv(width * bits, 8);
  for (uint64_t row = 0; row < rows; ++row) {
    const std::string bytes = file.Read(pixels + row * stride, size_t(rowBytes));
    if (bytes.size() < rowBytes) return false;
    for (uint64_t x = 0; x < width; ++x) {
      const uint64_t bit = x * bits;
      const uint32_t index = (Byte(bytes, size_t(bit / 8)) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      if (index >= colours) return false;
    }
  }
  return true;
}

// The toolkit's run-length decoder follows the codes' jumps and runs
// without a bound and writes where they lead (it cuts repeated runs at the
// row's end only while a row's pixels stay near it), and looks the indices
// up in the palette unchecked: every pixel the codes place must fall in a
// row of the image, an absolute run inside its row, repeated ones inside the
// row's stored width with its padding (other tools write those into the
// padding), each with an index below `colours`. Runs of 8-bit (`bits` 8) or
// 4-bit indices; the codes end at the end of the image or of the file.
bool RunsInsideImage(ToolkitFileView& file, uint64_t at, uint64_t width, uint64_t rows, uint32_t bits,
                     uint32_t colours) {
  uint64_t column = 0, row = 0;
  const uint64_t padded = CeilDiv(width * bits, 32) * 32 / bits;
  // The decoder counts the pixels of a row on past its end: the row's
  // runs together must stay inside it.
  const auto place = [&](uint64_t count, bool cut) {
    const uint64_t end = cut ? padded : width;
    if (row >= rows || column > end || count > end - column) return false;
    column += count;
    return true;
  };
  // Both indices of a byte of 4-bit pixels count, as a run repeats both.
  const auto indexed = [&](uint32_t byte) {
    return bits == 8 ? byte < colours : (byte >> 4) < colours && (byte & 15) < colours;
  };
  for (;;) {
    const std::string code = file.Read(at, 2);
    if (code.size() < 2) return true;
    at += 2;
    const uint32_t count = Byte(code, 0), value = Byte(code, 1);
    if (count > 0) {
      if (!place(count, true) || !indexed(value)) return false;
    } else if (value == 0) {
      column = 0;
      ++row;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      const std::string jump = file.Read(at, 2);
      if (jump.size() < 2) return true;
      at += 2;
      column += Byte(jump, 0);
      row += Byte(jump, 1);
      if (column > width || row > rows) return false;
    } else {
      if (!place(value, false)) return false;
      const uint64_t bytes = bits == 8 ? value : CeilDiv(value, 2);
      const std::string indices = file.Read(at, size_t(bytes));
      for (char byte : indices) {
        if (!indexed(static_cast<unsigned char>(byte))) return false;
      }
      at += bytes + bytes % 2;
    }
  }
}

const char* CheckDibAt(ToolkitFileView& file, uint64_t at, bool icon, const char* unsupported,
                       const char* truncated, uint64_t declaredPixels = 0) {
  const std::string head = file.Read(at, 40);
  if (head.size() < 12) return truncated;
  const uint32_t headerSize = LE32(head, 0);
  int64_t width, height;
  uint32_t bits, compression = 0, colours = 0;
  uint64_t entryBytes = 4;
  if (headerSize == 12) {
    width = LE16(head, 4);
    height = int16_t(LE16(head, 6));
    bits = LE16(head, 10);
    entryBytes = 3;
  } else if (headerSize >= 40 && headerSize <= 124) {
    if (head.size() < 40) return truncated;
    width = int32_t(LE32(head, 4));
    height = int32_t(LE32(head, 8));
    bits = LE16(head, 14);
    compression = LE32(head, 16);
    colours = LE32(head, 32);
  } else {
    return unsupported;
  }
  // Rows may be stored top down, with a negative height.
  uint64_t rows = uint64_t(height < 0 ? -height : height);
  if (icon) rows /= 2;
  if (width <= 0 || !FitsPixels(uint64_t(width), rows) || colours > 256) return unsupported;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return unsupported;
  // 0 plain, 1 and 2 run-length coded, 3 plain with bit fields.
  if (compression > 3) return unsupported;
  const bool shortPalette = bits <= 8 && colours != 0 && colours < (1u << bits);
  const bool coded = compression == 1 || compression == 2;
  // Icons are not run-length coded; the toolkit's decoder of such codes
  // cannot be trusted (bitmaps are decoded by our own handler instead).
  if (icon && coded) return unsupported;
  const uint64_t entries = colours ? colours : bits <= 8 ? uint64_t(1) << bits : 0;
  const uint64_t pixels = at + headerSize + entries * entryBytes;
  // The pixels looked through must be the ones the toolkit reads: a file
  // that places them elsewhere than right after the palette is refused.
  if ((shortPalette || coded) && declaredPixels != 0 && declaredPixels != pixels) return unsupported;
  if (!coded) {
    const uint64_t stride = CeilDiv(uint64_t(width) * bits, 32) * 4;
    if (!file.Holds(pixels + stride * rows)) return truncated;
    if (shortPalette && !IndicesInPalette(file, pixels, uint64_t(width), rows, bits, colours, stride)) {
      return unsupported;
    }
    return nullptr;
  }
  // Run-length codes of 8-bit (1) or 4-bit (2) indices.
  if (bits != (compression == 1 ? 8u : 4u) ||
      !RunsInsideImage(file, pixels, uint64_t(width), rows, bits, uint32_t(entries))) {
    return unsupported;
  }
  return nullptr;
}

// An icon directory at `at` and every image it lists, at offsets from `at`.
const char* CheckIcoAt(ToolkitFileView& file, uint64_t at) {
  const std::string head = file.Read(at, 6);
  if (head.size() < 6) return IcoTruncated;
  const uint32_t count = LE16(head, 4);
  if (LE16(head, 0) != 0 || (LE16(head, 2) != 1 && LE16(head, 2) != 2) || count == 0) {
    return IcoUnsupported;
  }
  const std::string entries = file.Read(at + 6, size_t(count) * 16);
  if (entries.size() < size_t(count) * 16) return IcoTruncated;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t offset = at + LE32(entries, i * 16 + 12);
    const std::string signature = file.Read(offset, 4);
    if (signature.size() < 4) return IcoTruncated;
    const char* refusal = signature == "\x89PNG" ? CheckPngAt(file, offset)
                                                 : CheckDibAt(file, offset, true, IcoUnsupported, IcoTruncated);
    if (refusal) return refusal;
  }
  return nullptr;
}

}  // namespace

const char* CheckPnmFile(ToolkitFileView& file) {
  PnmHeader header;
  if (!ParsePnmHeader(file.Read(0, HeadBytes), header) || !FitsPixels(header.width, header.height)) {
    return PnmUnsupported;
  }
  // The least the pixels take: binary samples of one or two bytes; text
  // samples of at least a digit and a separator; bits of a bitmap.
  const uint64_t pixels = uint64_t(header.width) * header.height;
  const uint64_t sampleBytes = header.maximum > 255 ? 2 : 1;
  uint64_t data = 0;
  switch (header.kind) {
    case '1': data = pixels; break;
    case '2': data = 2 * pixels - 1; break;
    case '3': data = 6 * pixels - 1; break;
    case '4': data = CeilDiv(header.width, 8) * header.height; break;
    case '5': data = pixels * sampleBytes; break;
    default: data = 3 * pixels * sampleBytes; break;
  }
  return file.Holds(header.data + data) ? nullptr : PnmTruncated;
}

// The 18-byte TGA header must describe an image the toolkit's reader
// decodes: colour-mapped 8-bit pixels with a full palette of 256 entries
// from entry 0, true colour without a map of 16, 24 or 32 bits, or grey of
// 8 or 16 bits (each plain or run-length coded).
const char* CheckTgaFile(ToolkitFileView& file) {
  const std::string head = file.Read(0, 18);
  if (head.size() < 18) return TgaUnsupported;
  const Fields f{head};
  const uint32_t mapType = f.byte(1), imageType = f.byte(2), mapFirst = f.word(3), mapLength = f.word(5),
                 mapBits = f.byte(7), width = f.word(12), height = f.word(14), depth = f.byte(16);
  if (mapType > 1 || !FitsPixels(width, height)) return TgaUnsupported;
  // The toolkit reads a colour map whenever one is announced and stores it
  // from its first entry on: a map that does not start at 0 or has more
  // entries than 8-bit indices reach would be written past its palette.
  const bool goodMap = mapFirst == 0 && mapLength > 0 && mapLength <= 256 &&
                       (mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32);
  if (mapType == 1 && !goodMap) return TgaUnsupported;
  bool known;
  switch (imageType) {
    case 1:
    case 9:  // colour-mapped: a full map, so that every 8-bit index is in it
      known = mapType == 1 && mapLength == 256 && depth == 8;
      break;
    case 2:
    case 10:  // true colour; the toolkit fails on one that carries a map too
      known = mapType == 0 && (depth == 16 || depth == 24 || depth == 32);
      break;
    case 3:
    case 11:  // grey
      known = mapType == 0 && (depth == 8 || depth == 16);
      break;
    default:
      known = false;
  }
  if (!known) return TgaUnsupported;
  // The pixels follow the image id and the map; coded ones take at least a
  // packet byte and a pixel for every 128 pixels.
  const uint64_t pixelBytes = CeilDiv(depth, 8);
  const uint64_t start = 18 + f.byte(0) + (mapType ? mapLength * CeilDiv(mapBits, 8) : 0);
  const uint64_t pixels = uint64_t(width) * height;
  const uint64_t data = imageType >= 9 ? CeilDiv(pixels, 128) * (1 + pixelBytes) : pixels * pixelBytes;
  return file.Holds(start + data) ? nullptr : TgaTruncated;
}

// The 128-byte PCX header must describe an image the toolkit's reader
// decodes within its line buffer: run-length coded, 8 bits per pixel in one
// plane (with a palette) or three planes, every line at least as long as
// the image is wide and not much longer.
const char* CheckPcxFile(ToolkitFileView& file) {
  // Lines are padded by a few bytes at most: far longer ones only make the
  // reader decode bytes that no pixel uses.
  constexpr uint32_t MaxLinePadding = 64;
  // The 256-colour palette of a one-plane image ends the file: a marker
  // byte and 256 red, green, blue triples.
  constexpr uint64_t PaletteBytes = 769;
  const std::string head = file.Read(0, 128);
  if (head.size() < 128) return PcxUnsupported;
  const Fields f{head};
  if (f.byte(0) != 0x0A || f.byte(2) != 1 || f.byte(3) != 8) return PcxUnsupported;
  const uint32_t planes = f.byte(65);
  if (planes != 1 && planes != 3) return PcxUnsupported;
  const uint32_t xmin = f.word(4), ymin = f.word(6), xmax = f.word(8), ymax = f.word(10);
  if (xmax < xmin || ymax < ymin) return PcxUnsupported;
  const uint64_t width = xmax - xmin + 1, height = ymax - ymin + 1;
  const uint32_t bytesPerLine = f.word(66);
  if (bytesPerLine < width || bytesPerLine > width + MaxLinePadding || !FitsPixels(width, height)) {
    return PcxUnsupported;
  }
  // A pair of bytes codes a run of at most 63.
  const uint64_t decoded = height * planes * bytesPerLine;
  const uint64_t data = 2 * CeilDiv(decoded, 63) - 1 + (planes == 1 ? PaletteBytes : 0);
  return file.Holds(128 + data) ? nullptr : PcxTruncated;
}

// The toolkit's GIF reader decodes every image of the file. It takes the
// first image's size from that image's descriptor and asserts on an empty
// one; later images must fit the screen, which it checks itself. Its
// decoder trusts each image's code size (the GIF format's are 2 to 8).
const char* CheckGifFile(ToolkitFileView& file) {
  const std::string head = file.Read(0, 13);
  if (head.size() < 13 || head.compare(0, 4, "GIF8") != 0) return GifUnsupported;
  const Fields f{head};
  if (f.word(6) * uint64_t(f.word(8)) > MaxToolkitPixels) return GifUnsupported;
  uint64_t at = 13;
  if (f.byte(10) & 0x80) at += 3u << ((f.byte(10) & 7) + 1);
  // Sub-blocks up to an empty one; false when the file ends first.
  const auto skipBlocks = [&] {
    for (;;) {
      const std::string size = file.Read(at, 1);
      if (size.empty()) return false;
      at += 1 + Byte(size, 0);
      if (Byte(size, 0) == 0) return true;
    }
  };
  bool first = true;
  for (;;) {
    const std::string block = file.Read(at, 10);
    // The end of the file or the trailer: done once there was an image.
    if (block.empty() || Byte(block, 0) == 0x3B) return first ? GifUnsupported : nullptr;
    if (Byte(block, 0) == 0x21) {
      at += 2;  // an extension: its label, then sub-blocks
    } else if (Byte(block, 0) == 0x2C && block.size() == 10) {
      if (first && !FitsPixels(LE16(block, 5), LE16(block, 7))) return GifUnsupported;
      first = false;
      at += 10;
      if (Byte(block, 9) & 0x80) at += 3u << ((Byte(block, 9) & 7) + 1);
      const std::string codeSize = file.Read(at, 1);
      if (codeSize.empty()) return nullptr;
      if (Byte(codeSize, 0) < 2 || Byte(codeSize, 0) > 8) return GifUnsupported;
      ++at;
    } else {
      return GifUnsupported;
    }
    if (!skipBlocks()) return first ? GifUnsupported : nullptr;
  }
}

const char* CheckPngFile(ToolkitFileView& file) { return CheckPngAt(file, 0); }

const char* CheckBmpFile(ToolkitFileView& file) {
  constexpr uint64_t FileHeaderBytes = 14;
  const std::string head = file.Read(0, FileHeaderBytes);
  if (head.size() < FileHeaderBytes) return BmpTruncated;
  return CheckDibAt(file, FileHeaderBytes, false, BmpUnsupported, BmpTruncated, LE32(head, 10));
}

const char* CheckIcoFile(ToolkitFileView& file) { return CheckIcoAt(file, 0); }

// An animated cursor is a RIFF file whose "icon" chunks each hold an icon
// file; the toolkit's reader walks the chunks in order, into lists.
const char* CheckAniFile(ToolkitFileView& file) {
  const std::string head = file.Read(0, 12);
  if (head.size() < 12 || head.compare(0, 4, "RIFF") != 0) return AniUnsupported;
  for (uint64_t at = 12;;) {
    const std::string chunk = file.Read(at, 12);
    if (chunk.size() < 8) return nullptr;
    const uint64_t size = LE32(chunk, 4);
    if (chunk.compare(0, 4, "LIST") == 0) {
      at += 12;
      continue;
    }
    if (chunk.compare(0, 4, "icon") == 0) {
      if (const char* refusal = CheckIcoAt(file, at + 8)) return refusal;
    }
    // Chunks are padded to an even size.
    at += 8 + size + (size & 1);
  }
}

// The toolkit's XPM reader takes the first string of the file as the
// values "width height colours characters-per-pixel" and asserts on 64 or
// more characters per pixel. Every pixel is that many characters of the
// file.
const char* CheckXpmFile(ToolkitFileView& file) {
  constexpr size_t XpmHeadBytes = 4096;
  const std::string head = file.Read(0, XpmHeadBytes);
  // The first string outside comments.
  size_t i = 0;
  for (;;) {
    const size_t quote = head.find('"', i);
    const size_t comment = head.find("/*", i);
    if (quote == std::string::npos) return XpmUnsupported;
    if (comment < quote) {
      const size_t end = head.find("*/", comment + 2);
      if (end == std::string::npos) return XpmUnsupported;
      i = end + 2;
      continue;
    }
    i = quote + 1;
    break;
  }
  const size_t close = head.find('"', i);
  if (close == std::string::npos) return XpmUnsupported;
  unsigned long values[4] = {};
  const char* text = head.c_str() + i;
  for (unsigned long& value : values) {
    while (*text == ' ' || *text == '\t') ++text;
    if (!isdigit(static_cast<unsigned char>(*text))) return XpmUnsupported;
    value = 0;
    while (isdigit(static_cast<unsigned char>(*text))) {
      value = value * 10 + unsigned(*text++ - '0');
      if (value > 0xFFFFFFFFul) return XpmUnsupported;
    }
  }
  const unsigned long width = values[0], height = values[1], perPixel = values[3];
  if (!FitsPixels(width, height) || perPixel == 0 || perPixel >= 64) return XpmUnsupported;
  return file.Holds(close + uint64_t(width) * height * perPixel) ? nullptr : XpmTruncated;
}

}  // namespace km
