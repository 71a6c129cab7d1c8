// Files in the toolkit's formats are checked before its readers see them:
// claimed sizes beyond any image of ours, files shorter than the pixels
// they claim, and the fields on which the readers assert are refused; the
// files other tools write still load.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <wx/mstream.h>

#include "ImageFileSupport.h"
#include "image/imagehandler.h"

namespace km {
namespace {

using test::ImageFileTest;
using test::ToolkitLogCapture;

std::string U16(uint32_t value) { return {char(value & 0xFF), char((value >> 8) & 0xFF)}; }
std::string U32(uint32_t value) { return U16(value) + U16(value >> 16); }
std::string BE32(uint32_t value) {
  return {char(value >> 24), char((value >> 16) & 0xFF), char((value >> 8) & 0xFF), char(value & 0xFF)};
}

// A true-colour TGA header of that size, run-length coded or not.
std::string TgaHeader(uint32_t width, uint32_t height, bool coded = false) {
  return std::string("\0\0", 2) + char(coded ? 10 : 2) + std::string(9, '\0') + U16(width) +
         U16(height) + std::string("\x18\0", 2);
}

// A PCX header of three 8-bit planes.
std::string PcxHeader(uint32_t width, uint32_t height) {
  std::string header(128, '\0');
  header.replace(0, 4, "\x0a\x05\x01\x08", 4);
  header.replace(8, 4, U16(width - 1) + U16(height - 1));
  header[65] = 3;
  header.replace(66, 2, U16(width));
  return header;
}

// A GIF with one image of that size on a screen of that size and two bytes
// of coded pixels.
std::string Gif(uint32_t screenWidth, uint32_t screenHeight, uint32_t width, uint32_t height) {
  return "GIF89a" + U16(screenWidth) + U16(screenHeight) + std::string(3, '\0') + "," +
         std::string(4, '\0') + U16(width) + U16(height) + std::string("\0\x02\x02\x4c\x01\0;", 7);
}

// A BMP file header and a 40-byte image header, the pixels after a palette
// of that many bytes.
std::string BmpHeader(int32_t width, int32_t height, uint32_t bits, uint32_t compression,
                      uint32_t colours, uint32_t paletteBytes = 0) {
  return "BM" + U32(54) + U32(0) + U32(54 + paletteBytes) + U32(40) + U32(uint32_t(width)) + U32(uint32_t(height)) +
         U16(1) + U16(bits) + U32(compression) + U32(0) + U32(0) + U32(0) + U32(colours) + U32(0);
}

// An icon file with one image (its 40-byte header and the bytes after it).
std::string Icon(const std::string& image) {
  return U16(0) + U16(1) + U16(1) + std::string(8, '\0') + U32(uint32_t(image.size())) + U32(22) + image;
}

std::string Png(uint32_t width, uint32_t height) {
  // The header chunk's checksum is not looked at before the size is.
  return std::string("\x89PNG\r\n\x1a\n", 8) + BE32(13) + "IHDR" + BE32(width) + BE32(height) +
         std::string("\x08\x02\0\0\0", 5) + BE32(0);
}

TEST_F(ImageFileTest, ToolkitFilesClaimingTooMuchAreRefusedBeforeTheToolkitReadsThem) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t size;  // the file's length, as the case describes it
    const char* message;
  };
  const std::string rle8 = BmpHeader(30000, 20000, 8, 1, 0).substr(14);
  const Case cases[] = {
      // Tiny files claiming 30000 x 20000 pixels (1.8 GB for the toolkit's
      // image): each loaded, at several gigabytes of memory.
      {"claim.pnm", "P6\n30000 20000\n255\n" + std::string(16, 'x'), 35, "PNM: File format is not recognized."},
      {"claim.tga", TgaHeader(30000, 20000) + std::string(30, 'x'), 48, "TGA: image format unsupported."},
      {"claim.gif", Gif(30000, 20000, 30000, 20000), 29, "GIF: error in GIF image format."},
      {"claim.pcx", PcxHeader(30000, 20000) + std::string(10, '\x01'), 138, "PCX: image format unsupported"},
      {"claim.png", Png(30000, 20000), 33, "PNG: image format unsupported."},
      {"claim rle.bmp", BmpHeader(30000, 20000, 8, 1, 0) + std::string(1024, '\0') + std::string("\0\x01", 2),
       1080, "BMP: image format unsupported."},
      {"claim.ico", Icon(rle8 + std::string(1024, '\0')), 1086, "ICO: image format unsupported."},
      // 100 x 100 pixels in 10 bytes: each loaded as a success.
      {"short.pnm", "P6\n100 100\n255\n" + std::string(10, 'x'), 25, "PNM: File seems truncated."},
      {"short 16 bits.pnm", "P5\n2 1\n65535\n\x12\x34", 15, "PNM: File seems truncated."},
      {"short.tga", TgaHeader(100, 100) + std::string(10, 'x'), 28, "TGA: couldn't read image data."},
      {"short.pcx", PcxHeader(100, 100) + std::string(10, '\x01'), 138, "PCX: file seems truncated."},
      {"short.bmp", BmpHeader(100, 100, 24, 0, 0) + std::string(10, 'x'), 64, "BMP: file seems truncated."},
      // The toolkit asserted on these: an empty first image, a colour map
      // it could not allocate, an empty icon, 64 characters per pixel.
      {"empty image.gif", Gif(10, 10, 0, 0), 29, "GIF: error in GIF image format."},
      // A code size of 71: the toolkit's decoder wrote out of bounds.
      {"code size.gif", Gif(10, 10, 10, 10).replace(23, 1, "\x47"), 29, "GIF: error in GIF image format."},
      {"colours.bmp", BmpHeader(100, 100, 24, 0, 0x7FFFFFFF), 54, "BMP: image format unsupported."},
      {"empty.ico", Icon(BmpHeader(0, 0, 24, 0, 0).substr(14) + std::string(20, 'x')), 82,
       "ICO: image format unsupported."},
      // Palettes shorter than the pixels' bits reach, with a pixel beyond
      // them: the toolkit looked it up past the palette's end.
      {"short palette.bmp", BmpHeader(4, 1, 8, 0, 2, 8) + std::string(8, '\x7f') + std::string("\0\x01\xc8\0", 4),
       66, "BMP: image format unsupported."},
      {"short palette 4 bits.bmp", BmpHeader(3, 1, 4, 0, 3, 12) + std::string(12, '\x7f') + std::string("\x12\x30\0\0", 4),
       70, "BMP: image format unsupported."},
      {"short palette.ico",
       Icon(BmpHeader(4, 2, 8, 0, 2).substr(14) + std::string(8, '\x7f') + std::string("\0\x01\xc8\0", 4) +
            std::string(4, '\0')),
       78, "ICO: image format unsupported."},
      {"short palette rle.bmp", BmpHeader(4, 1, 8, 1, 2, 8) + std::string(8, '\x7f') + std::string("\x04\xc8\0\x01", 4),
       66, "BMP: image format unsupported."},
      // Run-length codes that lead the toolkit's decoder out of the image:
      // a jump below the last row and a run there; a run after the last row.
      {"rle jump.bmp",
       BmpHeader(4, 2, 8, 1, 0, 1024) + std::string(1024, '\0') + std::string("\0\x02\0\x05\x01\x01", 6), 1084,
       "BMP: image format unsupported."},
      {"rle absolute.bmp",
       BmpHeader(3, 2, 8, 1, 0, 1024) + std::string(1024, '\0') + std::string("\0\x05\x01\x02\x03\x04\x05\0", 8), 1086,
       "BMP: image format unsupported."},
      {"rle beyond padding.bmp",
       BmpHeader(3, 2, 8, 1, 0, 1024) + std::string(1024, '\0') + std::string("\x05\x01\0\x01", 4), 1082,
       "BMP: image format unsupported."},
      {"rle past rows.bmp",
       BmpHeader(4, 1, 8, 1, 0, 1024) + std::string(1024, '\0') + std::string("\x04\x01\0\0\x01\x01", 6), 1084,
       "BMP: image format unsupported."},
      {"wide.xpm", "/* XPM */\nstatic char *x[] = {\n\"2 2 1 64\",\n\"a c #000000\",\n\"aa\",\n\"aa\"};\n", 71,
       "XPM: incorrect header format!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.bytes.size(), c.size);
    ASSERT_TRUE(test::WriteFile(c.name, c.bytes));
    // The harness fails the test on any toolkit assertion.
    test::ExpectLoadRefused(c.name, c.message);
  }
}

TEST_F(ImageFileTest, ToolkitFilesHoldingTheirPixelsLoad) {
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
  };
  const Case cases[] = {
      {"exact.pnm", "P6\n100 100\n255\n" + std::string(30000, 'x'), 100, 100},
      {"text.pnm", "P3\n2 1\n255\n1 2 3 4 5 6\n", 2, 1},
      {"exact.tga", TgaHeader(100, 100) + std::string(30000, 'x'), 100, 100},
      // One run packet of 128 pixels per 4 bytes.
      {"coded.tga", TgaHeader(128, 2, true) + std::string("\xff\x01\x02\x03\xff\x01\x02\x03", 8), 128, 2},
      {"exact.bmp", BmpHeader(100, 100, 24, 0, 0) + std::string(30000, 'x'), 100, 100},
      // Runs, a line end, a jump and an absolute run inside a 4 x 2 image.
      {"rle inside.bmp",
       BmpHeader(4, 2, 8, 1, 0, 1024) + std::string(1024, '\0') +
           std::string("\x02\x01\0\x02\x02\0\0\0\0\x03\x01\x02\x03\0\x01\x03\0\x01", 18),
       4, 2},
      // A run into the row's padding, as other tools write them: cut at the
      // row's end.
      {"rle padding.bmp", BmpHeader(3, 1, 8, 1, 0, 1024) + std::string(1024, '\0') + std::string("\x04\x01\0\x01", 4),
       3, 1},
      // Short palettes that hold every pixel's index.
      {"small palette.bmp", BmpHeader(4, 1, 8, 0, 2, 8) + std::string(8, '\x7f') + std::string("\0\x01\x01\0", 4), 4, 1},
      {"small palette 4 bits.bmp", BmpHeader(3, 1, 4, 0, 3, 12) + std::string(12, '\x7f') + std::string("\x12\0\0\0", 4),
       3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::WriteFile(c.name, c.bytes));
    wxImage image;
    EXPECT_TRUE(image.LoadFile(c.name));
    EXPECT_EQ(image.GetWidth(), c.width);
    EXPECT_EQ(image.GetHeight(), c.height);
  }
  // The check reads the stream but leaves it where the image starts.
  const std::string both = "xxxx" + std::string("P5\n2 1\n255\n\x10\xF0");
  wxMemoryInputStream stream(both.data(), both.size());
  stream.SeekI(4);
  wxImage image;
  ASSERT_TRUE(image.LoadFile(stream, wxBITMAP_TYPE_PNM));
  EXPECT_EQ(image.GetRed(1, 0), 0xF0);
}

// Run-length coded bitmaps are decoded by our handler: runs, a line end, a
// jump, absolute runs of 8-bit and 4-bit indices, pixels left at index 0.
TEST_F(ImageFileTest, RunLengthBitmapsDecodeToTheirPixels) {
  std::string palette;
  for (int i = 0; i < 16; ++i) palette += std::string(1, '\0') + std::string(1, '\0') + char(i * 16) + '\0';
  struct Case {
    const char* name;
    uint32_t compression;
    std::string codes;
    std::vector<int> reds;  // row by row from the top, 4 x 2 pixels
  };
  const Case cases[] = {
      {"rle8", 1, std::string("\x02\x03\0\x02\x01\0\x01\x05\0\0\0\x03\x01\x02\x04\0\0\x01", 18),
       {16, 32, 64, 0, 48, 48, 0, 80}},
      {"rle4", 2, std::string("\x03\x12\0\0\0\x04\x34\x56\0\x01", 10), {48, 64, 80, 96, 16, 32, 16, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = BmpHeader(4, 2, c.compression == 1 ? 8 : 4, c.compression, 16, 64) + palette + c.codes;
    ASSERT_TRUE(test::WriteFile("coded.bmp", bytes));
    wxImage image;
    ASSERT_TRUE(image.LoadFile("coded.bmp"));
    ASSERT_EQ(image.GetWidth(), 4);
    ASSERT_EQ(image.GetHeight(), 2);
    std::vector<int> reds;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) reds.push_back(image.GetRed(x, y));
    }
    EXPECT_EQ(reds, c.reds);
  }
}

TEST_F(ImageFileTest, ToolkitFilesOfAnotherToolLoad) {
  // Layouts the checks must not take for short or oversized: extensions
  // before a GIF's image, icons of several sizes, coded and version 5 BMP
  // files, palette PCX files, 16-bit and text PNM files, coded and grey TGA
  // files.
  const std::vector<std::string> commands = {
      "-size 40x30 gradient:red-blue -set comment " + std::string(2000, 'c') + " comment.gif",
      "-delay 10 -size 20x20 xc:red xc:blue -loop 0 frames.gif",
      "-size 64x64 gradient:red-blue -define icon:auto-resize=64,32,16 sizes.ico",
      "-size 33x21 gradient:red-blue -colors 16 -compress RLE bmp3:coded.bmp",
      "-size 33x21 gradient:red-blue -type TrueColorAlpha bmp:version5.bmp",
      "-size 33x21 gradient:red-blue -colors 16 palette.pcx",
      "-size 33x21 gradient:red-blue -type TrueColor planes.pcx",
      "-size 33x21 gradient: -depth 16 deep.pgm",
      "-size 33x21 gradient:red-blue -compress none text.ppm",
      "-size 33x21 gradient:red-blue -compress RLE coded.tga",
      "-size 33x21 gradient: -colorspace Gray -depth 8 grey.tga",
      "-size 33x21 gradient:red-blue -colors 8 picture.xpm",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    if (test::RunCommand("convert " + command) != 0) GTEST_SKIP() << "ImageMagick missing";
    const std::string name = command.substr(command.rfind(' ') + 1);
    wxImage image;
    ToolkitLogCapture log;
    EXPECT_TRUE(image.LoadFile(name.substr(name.find(':') + 1))) << testing::PrintToString(log.Messages());
    EXPECT_GT(image.GetWidth(), 0);
  }
}

}  // namespace
}  // namespace km
