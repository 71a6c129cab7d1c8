// The BMP writer and the CCD file: header and row bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/mstream.h>
#include <wx/palette.h>

#include "ImageFileSupport.h"
#include "image/bmphandler.h"
#include "image/ccdhandler.h"

namespace km {
namespace {

using test::ImageFileTest;
using test::LE16;
using test::LE32;
using test::PatternImage;
using test::ToolkitLogCapture;
using test::ToolOutput;

// The limit of SIZE_MAX leaves the stream room for the whole file. EXPECT_TRUE doesn't stop the
// test, so after a failed save the caller gets whatever bytes were written, and its own size and
// byte checks fail as well.
std::string SaveToMemory(const wxImage& image, int type) {
  test::FillingOutputStream stream(SIZE_MAX);
  EXPECT_TRUE(image.SaveFile(stream, type));
  return stream.Bytes();
}

// The list holds int so that values above 127, such as 0xAB, can stand in braces without a
// narrowing error; the cast then cuts them to one byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(char(v));
  return bytes;
}

// The words of a text, one space apart.
std::string Words(const std::string& text) {
  std::string words;
  for (char c : text) {
    // A run of blanks gives one space, and leading blanks give none because words is still empty.
    // The last space is removed after the loop, so "   16     0\n" becomes "16 0".
    if (c == ' ' || c == '\n' || c == '\t') {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words += c;
    }
  }
  if (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

TEST_F(ImageFileTest, BmpTwentyFourBitRowsFromEveryImageFormat) {
  // 1 channel of 16 bits: the high bytes three times, padded to 12 bytes.
  wxImage grey(3, 1, false, 1, 16);
  // The samples are little-endian pairs: 0x1299, 0xAB01 and 0x00FF. Their high bytes 0x12, 0xAB
  // and 0x00 are what the file must show; the low bytes are picked to differ from them, so a
  // swapped order would be noticed.
  const unsigned char greySamples[6] = {0x99, 0x12, 0x01, 0xAB, 0xFF, 0x00};
  memcpy(grey.GetData(), greySamples, 6);
  std::string bmp = SaveToMemory(grey, wxBITMAP_TYPE_BMP);
  // 54 is the 14-byte file header plus the 40-byte info header. Three pixels of 3 bytes make 9,
  // and rows are filled up to a multiple of 4, hence 12.
  ASSERT_EQ(bmp.size(), 54u + 12u);
  EXPECT_EQ(bmp.substr(54), Bytes({0x12, 0x12, 0x12, 0xAB, 0xAB, 0xAB, 0, 0, 0, 0, 0, 0}));

  // 3 channels of 8 bits: blue, green, red.
  wxImage colour(1, 1, false, 3, 8);
  colour.SetRGB(0, 0, 10, 20, 30);
  bmp = SaveToMemory(colour, wxBITMAP_TYPE_BMP);
  EXPECT_EQ(bmp.substr(54), Bytes({30, 20, 10, 0}));

  // 3 channels of 16 bits by their high bytes; 1 channel of 8 bits.
  wxImage deep(1, 1, false, 3, 16);
  // Red is the pair 1, 10, green 2, 20 and blue 3, 30, low byte first. The high bytes are 10, 20,
  // 30, so the pixel must come out the same as the 8-bit one above.
  const unsigned char deepSamples[6] = {1, 10, 2, 20, 3, 30};
  memcpy(deep.GetData(), deepSamples, 6);
  EXPECT_EQ(SaveToMemory(deep, wxBITMAP_TYPE_BMP).substr(54), Bytes({30, 20, 10, 0}));
  wxImage plain(2, 1, false, 1, 8);
  plain.GetData()[0] = 7;
  plain.GetData()[1] = 200;
  // Two pixels take 6 bytes, so two zero bytes complete the row.
  EXPECT_EQ(SaveToMemory(plain, wxBITMAP_TYPE_BMP).substr(54), Bytes({7, 7, 7, 200, 200, 200, 0, 0}));
}

TEST_F(ImageFileTest, BmpHeaderAndBottomUpRows) {
  // A width of 5 gives 15 bytes of pixels per row and so one padding byte, which makes the 16-byte
  // row stride used in the offsets below.
  const wxImage image = PatternImage(5, 3, 3, 8);
  ASSERT_TRUE(image.SaveFile("five.bmp"));
  const std::string bmp = test::ReadFile("five.bmp");
  ASSERT_EQ(bmp.size(), 54u + 16u * 3u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(LE32(bmp, 2), 54u + 48u);
  EXPECT_EQ(LE32(bmp, 6), 0u);
  EXPECT_EQ(LE32(bmp, 10), 54u);
  EXPECT_EQ(LE32(bmp, 14), 40u);
  EXPECT_EQ(LE32(bmp, 18), 5u);
  // The height is positive, which in this format means that rows are stored from the bottom up. A
  // reader would turn the image upside down if the sign and the row order below did not agree.
  EXPECT_EQ(LE32(bmp, 22), 3u);
  EXPECT_EQ(LE16(bmp, 26), 1u);
  EXPECT_EQ(LE16(bmp, 28), 24u);
  EXPECT_EQ(LE32(bmp, 30), 0u);
  EXPECT_EQ(LE32(bmp, 34), 48u);
  EXPECT_EQ(LE32(bmp, 38), 72u);
  EXPECT_EQ(LE32(bmp, 42), 72u);
  EXPECT_EQ(LE32(bmp, 46), 0u);
  EXPECT_EQ(LE32(bmp, 50), 0u);
  // The first row in the file is the image's last.
  EXPECT_EQ(uint8_t(bmp[54]), image.GetBlue(0, 2));
  EXPECT_EQ(uint8_t(bmp[54 + 2]), image.GetRed(0, 2));
  // One stride further on lies row y = 1, and 3 bytes into it pixel x = 1. Blue comes first in the
  // file's pixels.
  EXPECT_EQ(uint8_t(bmp[54 + 16 + 3]), image.GetBlue(1, 1));
  // Byte 15 of the first row is its padding, which must be zero and not a leftover of the row
  // buffer.
  EXPECT_EQ(bmp.substr(54 + 15, 1), Bytes({0}));

  // An outside program reads the file too, so a mistake shared by this writer and the toolkit's
  // reader can't hide.
  EXPECT_EQ(ToolOutput("identify -format '%w %h' five.bmp"), "5 3");
  EXPECT_EQ(test::ProbePixel("five.bmp", 4, 1),
            "srgb(" + std::to_string(image.GetRed(4, 1)) + "," +
                std::to_string(image.GetGreen(4, 1)) + "," + std::to_string(image.GetBlue(4, 1)) +
                ")");
  // The toolkit's reader gives the pixels back.
  wxImage loaded;
  ASSERT_TRUE(loaded.LoadFile("five.bmp"));
  EXPECT_TRUE(test::SameSamples(loaded, image));
}

TEST_F(ImageFileTest, BmpGreyRedAndBlackAndWhiteFormats) {
  // 33 is one more than a multiple of 8 and of 4: a 1-bit row needs a fifth byte for its last
  // pixel, and an 8-bit row needs 3 bytes of padding.
  wxImage image(33, 2, false, 3, 8);
  for (int x = 0; x < 33; ++x) {
    // The largest red is 32 * 7 = 224, so the product fits in a byte.
    image.SetRGB(x, 0, static_cast<unsigned char>(x * 7), 100, 50);
    image.SetRGB(x, 1, x % 3 ? 200 : 20, 0, 0);
  }
  // Grey ramp: 0.299 R + 0.587 G + 0.114 B, cut.
  image.SetOption("wxBMP_FORMAT", wxBMP_8BPP_GREY);
  std::string bmp = SaveToMemory(image, wxBITMAP_TYPE_BMP);
  // The ramp has 256 entries of 4 bytes, 1024 in all, and lies between the headers and the rows.
  // The 33 pixels take one byte each, padded to 36.
  ASSERT_EQ(bmp.size(), 54u + 1024u + 36u * 2u);
  EXPECT_EQ(LE16(bmp, 28), 8u);
  EXPECT_EQ(LE32(bmp, 46), 256u);
  EXPECT_EQ(LE32(bmp, 10), 54u + 1024u);
  // Entry n of the ramp is the grey n, so a pixel's index is its grey value as well; entry 77
  // stands for all of them here.
  EXPECT_EQ(bmp.substr(54 + 4 * 77, 4), Bytes({77, 77, 77, 0}));
  // With two rows stored bottom up, image row 0 is the second one in the file, one 36-byte stride
  // after the colour table.
  const size_t topRow = 54 + 1024 + 36;
  for (int x = 0; x < 33; ++x) {
    // The cast cuts the fraction: x = 0 gives 58.7 + 5.7 = 64.4, so 64, and x = 32 gives 131.376,
    // so 131. A writer that rounds would fail at some of the columns.
    const int expected = int(0.299 * (x * 7) + 0.587 * 100 + 0.114 * 50);
    ASSERT_EQ(uint8_t(bmp[topRow + x]), expected) << x;
  }
  // The red sample on the same ramp.
  image.SetOption("wxBMP_FORMAT", wxBMP_8BPP_RED);
  bmp = SaveToMemory(image, wxBITMAP_TYPE_BMP);
  // Column 5 of the top row has red 5 * 7 = 35, which is stored as it is, without green and blue.
  EXPECT_EQ(uint8_t(bmp[topRow + 5]), 35);
  // Black and white: 8 pixels per byte, leftmost highest; 5 bytes of a
  // 33-pixel row, padded to 8.
  image.SetOption("wxBMP_FORMAT", wxBMP_1BPP_BW);
  bmp = SaveToMemory(image, wxBITMAP_TYPE_BMP);
  ASSERT_EQ(bmp.size(), 54u + 8u + 8u * 2u);
  EXPECT_EQ(LE16(bmp, 28), 1u);
  // Entry 0 is black and entry 1 white, so a set bit is a white pixel.
  EXPECT_EQ(bmp.substr(54, 8), Bytes({0, 0, 0, 0, 255, 255, 255, 0}));
  // Bottom row first: red 20 at x = 0, 3, 6... is black.
  EXPECT_EQ(bmp.substr(62, 8), Bytes({0x6D, 0xB6, 0xDB, 0x6D, 0x80, 0, 0, 0}));
  wxImage loaded;
  ASSERT_TRUE(test::WriteFile("bw.bmp", bmp));
  EXPECT_EQ(ToolOutput("identify -format '%w %h' bw.bmp"), "33 2");
}

TEST_F(ImageFileTest, BmpQuantizedAndPaletteFormats) {
  // Three colours survive any quantization exactly.
  wxImage image(9, 3, false, 3, 8);
  const unsigned char colours[3][3] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 9; ++x) {
      // The sum x + y shifts the colours by one from row to row, so a mix-up of rows or columns
      // changes the picture.
      const unsigned char* c = colours[(x + y) % 3];
      image.SetRGB(x, y, c[0], c[1], c[2]);
    }
  }
  for (int format : {wxBMP_1BPP, wxBMP_4BPP, wxBMP_8BPP}) {
    SCOPED_TRACE(format);
    // The option is set on a copy, so the source image keeps no format from an earlier round and
    // can be compared with the result.
    wxImage copy = image.Copy();
    copy.SetOption("wxBMP_FORMAT", format);
    const std::string bmp = SaveToMemory(copy, wxBITMAP_TYPE_BMP);
    const uint32_t entries = format == wxBMP_1BPP ? 2 : format == wxBMP_4BPP ? 16 : 256;
    // The format constants for these three depths equal their bits per pixel, which is why format
    // can be compared with the header field directly.
    EXPECT_EQ(LE16(bmp, 28), uint32_t(format));
    EXPECT_EQ(LE32(bmp, 46), entries);
    EXPECT_EQ(LE32(bmp, 10), 54u + 4u * entries);
    ASSERT_TRUE(test::WriteFile("quantized.bmp", bmp));
    wxImage loaded;
    ASSERT_TRUE(loaded.LoadFile("quantized.bmp"));
    // The quantizer works on a coarser grid: its colours come close.
    ASSERT_EQ(loaded.GetDataSize(), image.GetDataSize());
    // Two palette entries can't hold three colours, so for one bit per pixel the test stops at the
    // size. The deeper formats must come within 8 of each sample.
    for (int i = 0; format != wxBMP_1BPP && i < image.GetDataSize(); ++i) {
      ASSERT_NEAR(loaded.GetData()[i], image.GetData()[i], 8) << "sample " << i;
    }
  }
  // The image's own palette: each pixel takes its nearest entry.
  const unsigned char r[4] = {0, 255, 0, 0}, g[4] = {0, 0, 255, 0}, b[4] = {0, 0, 0, 255};
  wxImage paletted = image.Copy();
  paletted.SetOption("wxBMP_FORMAT", wxBMP_8BPP_PALETTE);
  ToolkitLogCapture log;
  // The palette format needs a palette on the image itself. Without one the save is refused with
  // this message, and none is computed in its place.
  EXPECT_FALSE(paletted.SaveFile("palette.bmp"));
  EXPECT_TRUE(log.Contains("BMP: wxImage doesn't have own wxPalette."));
  paletted.SetPalette(wxPalette(4, r, g, b));
  const std::string bmp = SaveToMemory(paletted, wxBITMAP_TYPE_BMP);
  // Entries are stored as blue, green, red and a zero, so red, entry 1, reads 0, 0, 255, 0.
  EXPECT_EQ(bmp.substr(54, 16), Bytes({0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}));
  // The palette has four colours, but the table in the file still has 256 entries; the first
  // unused one is zero. The pixel rows therefore start at 54 + 1024.
  EXPECT_EQ(bmp.substr(54 + 4 * 4, 4), Bytes({0, 0, 0, 0}));
  // Bottom row (y = 2) starts with colour (2 + 0) % 3 = blue, entry 3.
  const size_t rows = 54 + 1024;
  EXPECT_EQ(bmp.substr(rows, 3), Bytes({3, 1, 2}));
}

TEST_F(ImageFileTest, BmpIconFormsAndFailures) {
  // The cast is needed to reach SaveDib, because the lookup returns the general handler type.
  auto* bmp = static_cast<wxBMPHandler*>(wxImage::FindHandlerByType(wxBITMAP_TYPE_BMP));
  wxImage image = PatternImage(4, 2, 3, 8);
  test::FillingOutputStream dib(SIZE_MAX);
  // With the fourth argument false the 14-byte file header is left out and the output starts at
  // the info header.
  ASSERT_TRUE(bmp->SaveDib(&image, dib, true, false, false));
  ASSERT_EQ(dib.Bytes().size(), 40u + 12u * 2u);
  EXPECT_EQ(LE32(dib.Bytes(), 0), 40u);
  // The height field holds 4 for an image 2 rows high. The icon form counts the colour rows and
  // the mask rows together, though this call writes just the 24 bytes of colour rows.
  EXPECT_EQ(LE32(dib.Bytes(), 8), 4u);
  test::FillingOutputStream mask(SIZE_MAX);
  // With the last argument true, no header is written and the bare rows remain, so they must equal
  // the first output from byte 40 on.
  ASSERT_TRUE(bmp->SaveDib(&image, mask, true, false, true));
  EXPECT_EQ(mask.Bytes(), dib.Bytes().substr(40));

  ToolkitLogCapture log;
  wxImage invalid;
  test::FillingOutputStream none(SIZE_MAX);
  EXPECT_FALSE(bmp->SaveDib(&invalid, none, true, true, false));
  EXPECT_TRUE(log.Contains("BMP: Couldn't save invalid image."));
  struct Failure {
    size_t limit;
    const char* message;
  };
  // Each limit ends the stream inside another part: 5 in the file header (bytes 0 to 13), 30 in
  // the info header (14 to 53) and 60 in the first pixel row.
  for (const Failure& f : {Failure{5, "BMP: Couldn't write the file (Bitmap) header."},
                           Failure{30, "BMP: Couldn't write the file (BitmapInfo) header."},
                           Failure{60, "BMP: Couldn't write data."}}) {
    SCOPED_TRACE(f.message);
    test::FillingOutputStream stream(f.limit);
    // Without this a message logged in an earlier round could satisfy the check below.
    log.Clear();
    EXPECT_FALSE(bmp->SaveFile(&image, stream, true));
    EXPECT_TRUE(log.Contains(f.message));
  }
  image.SetOption("wxBMP_FORMAT", wxBMP_8BPP_GREY);
  // 100 lies between 54 and 1078, inside the colour table that the grey format writes before its
  // rows.
  test::FillingOutputStream stream(100);
  EXPECT_FALSE(bmp->SaveFile(&image, stream, true));
  EXPECT_TRUE(log.Contains("BMP: Couldn't write RGB color map."));
}

TEST_F(ImageFileTest, CcdFullFrameHeader) {
  const wxImage frame = PatternImage(2736, 1920, 1, 16);
  ASSERT_TRUE(frame.SaveFile("frame.ccd"));
  const std::string ccd = test::ReadFile("frame.ccd");
  // 2736 * 1920 samples of 2 bytes are 10506240 bytes, after a header of 160.
  ASSERT_EQ(ccd.size(), 160u + 10506240u);
  // The length is given because the 16th byte is the closing zero, which belongs to the signature;
  // a plain literal would lose it.
  EXPECT_EQ(ccd.substr(0, 16), std::string("OKRA Photon-CCD\0", 16));
  // The text has 27 characters, and five zeros fill its 32-byte field.
  EXPECT_EQ(ccd.substr(32, 32), std::string("DM Profiler 2.0 - Vane Copr") + std::string(5, '\0'));
  EXPECT_EQ(memcmp(ccd.data() + 160, frame.GetData(), 10506240), 0);
  // The outside view of the numbers: data size, header size, width, height,
  // then bits, minimum, maximum.
  EXPECT_EQ(Words(ToolOutput("od -A n -t u4 -j 16 -N 16 frame.ccd")), "10506240 160 2736 1920");
  EXPECT_EQ(Words(ToolOutput("od -A n -t u2 -j 64 -N 6 frame.ccd")), "16 0 0");
}

TEST_F(ImageFileTest, CcdOptionsAndColourData) {
  wxImage image = PatternImage(4, 2, 3, 8);
  std::string ccd = SaveToMemory(image, wxBITMAP_TYPE_CCD);
  ASSERT_EQ(ccd.size(), 160u + 24u);
  EXPECT_EQ(LE32(ccd, 16), 24u);
  EXPECT_EQ(LE32(ccd, 24), 4u);
  EXPECT_EQ(LE32(ccd, 28), 2u);
  EXPECT_EQ(LE16(ccd, 64), 8u);
  // Without options everything behind the bits field, from byte 66 to the end of the header at
  // 160, stays zero.
  EXPECT_EQ(ccd.substr(66, 94), std::string(94, '\0'));
  EXPECT_EQ(memcmp(ccd.data() + 160, image.GetData(), 24), 0);

  image.SetOption("InvertColor", 1);
  // 70000 doesn't fit the 16-bit field, which keeps the low 16 bits: 70000 - 65536 = 4464.
  image.SetOption("MinValue", 70000);
  image.SetOption("MaxValue", 4095);
  ccd = SaveToMemory(image, wxBITMAP_TYPE_CCD);
  EXPECT_EQ(LE16(ccd, 66), 70000u & 0xFFFF);
  EXPECT_EQ(LE16(ccd, 68), 4095u);
  EXPECT_EQ(uint8_t(ccd[72]), 1);
  EXPECT_EQ(ccd.substr(73, 87), std::string(87, '\0'));
  // Bytes 70 and 71 lie between the maximum and the invert flag and must stay zero even when all
  // three options are set.
  EXPECT_EQ(ccd.substr(70, 2), std::string(2, '\0'));
}

TEST_F(ImageFileTest, CcdIsRecognisedButNotRead) {
  ASSERT_TRUE(PatternImage(3, 3, 1, 16).SaveFile("shot.ccd"));
  wxImageHandler* ccd = wxImage::FindHandlerByType(wxBITMAP_TYPE_CCD);
  std::string bytes = test::ReadFile("shot.ccd");
  wxMemoryInputStream written(bytes.data(), bytes.size());
  EXPECT_TRUE(ccd->CanRead(written));
  std::string noZero = bytes;
  // Byte 15 is the zero that ends the signature. Recognition covers it, so the same text followed
  // by a space is refused.
  noZero[15] = ' ';
  wxMemoryInputStream unterminated(noZero.data(), noZero.size());
  EXPECT_FALSE(ccd->CanRead(unterminated));
  // One byte less than the 16-byte signature: a stream that ends too early is refused too.
  wxMemoryInputStream shortMagic(bytes.data(), 15);
  EXPECT_FALSE(ccd->CanRead(shortMagic));

  // Probing finds the CCD handler, which cannot read: the load fails.
  wxImage image = PatternImage(2, 2, 1, 8);
  ToolkitLogCapture log;
  EXPECT_FALSE(image.LoadFile("shot.ccd"));
  EXPECT_FALSE(image.IsOk());
  EXPECT_TRUE(log.Contains("CCD: Couldn't load image"));
}

TEST_F(ImageFileTest, CcdShortWriteFails) {
  const wxImage image = PatternImage(10, 10, 1, 16);
  // The limits stop at once, inside the header, one byte before its end, and one byte before the
  // end of the 10 * 10 * 2 = 200 sample bytes. A single missing byte must already fail the save.
  for (size_t limit : {size_t(0), size_t(20), size_t(159), size_t(160 + 199)}) {
    SCOPED_TRACE(limit);
    test::FillingOutputStream stream(limit);
    ToolkitLogCapture log;
    EXPECT_FALSE(image.SaveFile(stream, wxBITMAP_TYPE_CCD));
    EXPECT_TRUE(log.Contains("CCD: Couldn't save image."));
  }
}

}  // namespace
}  // namespace km
