// The TIFF handler: round trips, the written tags as outside tools read
// them, the options, byte order, directories, and files it must refuse.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <string>
#include <vector>

#include <wx/mstream.h>

#include "ImageFileSupport.h"
#include "image/imagehandler.h"

namespace km {
namespace {

using test::ImageFileTest;
using test::PatternImage;
using test::ToolkitLogCapture;
using test::ToolOutput;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Writes a strip file with libtiff itself, in layouts our writer never makes.
void WriteTiffFixture(const std::string& path, uint32_t width, uint32_t height, uint16_t samples,
                      uint16_t bits, uint16_t photometric) {
  // A failed ASSERT leaves only this helper, so the calling test runs on, marked as failed.
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The whole image goes into one strip, so the rows below are written in order from 0 to height -
  // 1.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  // The scanline size comes from the tags set above, so they have to be set first. For a width of
  // 16, one 12-bit sample gives 24 bytes, one 1-bit sample 2 bytes and four 8-bit samples 64.
  std::vector<unsigned char> row(size_t(TIFFScanlineSize(tif)), 0x5A);
  for (uint32_t y = 0; y < height; ++y) ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
  // Closing writes the directory; until then the file on disk cannot be read as a TIFF.
  TIFFClose(tif);
}

TEST_F(ImageFileTest, TiffFullFrameRoundTripAndItsTags) {
  const wxImage frame = PatternImage(2736, 1920, 1, 16);
  ASSERT_TRUE(frame.SaveFile("frame.tif"));
  wxImage loaded;
  ASSERT_TRUE(loaded.LoadFile("frame.tif"));
  EXPECT_TRUE(test::SameSamples(loaded, frame));
  // The file carries the default 300 pixels per inch, but loading must not turn that into a
  // "Resolution" option.
  EXPECT_FALSE(loaded.HasOption("Resolution"));

  const std::string bytes = test::ReadFile("frame.tif");
  // The length is given because the literal holds a zero byte, at which a plain conversion to a
  // string would stop. The expected bytes are the little-endian mark and the number 42, low byte
  // first.
  EXPECT_EQ(bytes.substr(0, 4), std::string("II*\0", 4));

  const std::string info = ToolOutput("tiffinfo frame.tif");
  ASSERT_FALSE(info.empty());
  EXPECT_TRUE(Contains(info, "Image Width: 2736 Image Length: 1920")) << info;
  EXPECT_TRUE(Contains(info, "Bits/Sample: 16"));
  EXPECT_TRUE(Contains(info, "Samples/Pixel: 1"));
  EXPECT_TRUE(Contains(info, "Rows/Strip: 1920"));
  EXPECT_TRUE(Contains(info, "Compression Scheme: None"));
  EXPECT_TRUE(Contains(info, "Resolution: 300, 300 pixels/inch"));
  EXPECT_TRUE(Contains(info, "Photometric Interpretation: min-is-black"));
  EXPECT_TRUE(Contains(info, "Orientation: row 0 top, col 0 lhs"));
  const std::string dump = ToolOutput("tiffdump frame.tif");
  // One strip holds all samples: 2736 * 1920 * 2 bytes = 10506240.
  EXPECT_TRUE(Contains(dump, "StripByteCounts (279) LONG (4) 1<10506240>")) << dump;

  // ImageMagick reads the same sample at a probed pixel.
  const int x = 1000, y = 700;
  // One channel of two bytes per sample: pixel (1000, 700) is sample 700 * 2736 + 1000 = 1916200,
  // so its bytes start at 3832400, low byte first.
  const unsigned char* at = frame.GetData() + 2 * (size_t(y) * 2736 + x);
  const unsigned sample = at[0] | unsigned(at[1]) << 8;
  // The fx value runs from 0 to 1. Scaling by 65535 and adding 0.5 before the cut to an integer
  // gives back the exact stored sample, which is then compared as text.
  const std::string probe = ToolOutput("convert frame.tif -format '%[fx:int(p{1000,700}.r*65535+0.5)]' info:");
  EXPECT_EQ(probe, std::to_string(sample));
}

TEST_F(ImageFileTest, TiffColourEightBit) {
  // A row is 37 * 3 = 111 bytes, an odd length, so padding at the row ends would shift the samples
  // that the outside probe reads in row 3.
  const wxImage image = PatternImage(37, 11, 3, 8);
  ASSERT_TRUE(image.SaveFile("colour.tif"));
  wxImage loaded;
  ASSERT_TRUE(loaded.LoadFile("colour.tif"));
  EXPECT_TRUE(test::SameSamples(loaded, image));
  const std::string info = ToolOutput("tiffinfo colour.tif");
  EXPECT_TRUE(Contains(info, "Photometric Interpretation: RGB color")) << info;
  EXPECT_TRUE(Contains(info, "Samples/Pixel: 3"));
  EXPECT_TRUE(Contains(info, "Bits/Sample: 8"));
  EXPECT_EQ(test::ProbePixel("colour.tif", 5, 3),
            "srgb(" + std::to_string(image.GetRed(5, 3)) + "," +
                std::to_string(image.GetGreen(5, 3)) + "," + std::to_string(image.GetBlue(5, 3)) +
                ")");
}

TEST_F(ImageFileTest, TiffPhotometricAndResolutionOptions) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> options;
    const char* photometric;
    const char* resolution;
  };
  // Only the value "1" inverts. The X and Y resolutions count only as a pair; otherwise
  // "Resolution" serves both axes, and without it the default of 300 does. So X = 72 with a common
  // 150 gives 150, 150, and Y = 72 alone gives 300, 300.
  const Case cases[] = {
      {"no options", {}, "min-is-black", "300, 300"},
      {"inverted", {{"InvertColor", "1"}}, "min-is-white", "300, 300"},
      {"invert flag other than 1", {{"InvertColor", "2"}}, "min-is-black", "300, 300"},
      {"both resolutions", {{"ResolutionX", "72"}, {"ResolutionY", "96"}}, "min-is-black", "72, 96"},
      {"one resolution and the common one",
       {{"ResolutionX", "72"}, {"Resolution", "150"}}, "min-is-black", "150, 150"},
      {"one resolution alone", {{"ResolutionY", "72"}}, "min-is-black", "300, 300"},
  };
  const wxImage base = PatternImage(9, 4, 1, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so options set by an earlier case do not carry over.
    wxImage image = base.Copy();
    for (const auto& option : c.options) image.SetOption(option.first, option.second);
    ASSERT_TRUE(image.SaveFile("options.tif"));
    const std::string info = ToolOutput("tiffinfo options.tif");
    EXPECT_TRUE(Contains(info, std::string("Photometric Interpretation: ") + c.photometric)) << info;
    EXPECT_TRUE(Contains(info, std::string("Resolution: ") + c.resolution + " pixels/inch")) << info;
    // The samples are stored as held, whatever the photometric value says.
    wxImage loaded;
    ASSERT_TRUE(loaded.LoadFile("options.tif"));
    EXPECT_TRUE(test::SameSamples(loaded, base));
  }
}

TEST_F(ImageFileTest, TiffBigEndianTwinLoadsTheSameSamples) {
  if (!test::HaveTool("tiffcp")) GTEST_SKIP() << "tiffcp missing";
  // With 16-bit samples the loader has to swap the sample bytes as well as the directory's
  // numbers; 8-bit samples would not show a missing swap.
  const wxImage image = PatternImage(31, 17, 3, 16);
  ASSERT_TRUE(image.SaveFile("little.tif"));
  ASSERT_EQ(test::RunCommand("tiffcp -B little.tif big.tif"), 0);
  // Makes sure the twin really is big-endian, since otherwise the load below would only repeat the
  // little-endian path.
  ASSERT_EQ(test::ReadFile("big.tif").substr(0, 2), "MM");
  wxImage loaded;
  ASSERT_TRUE(loaded.LoadFile("big.tif"));
  EXPECT_TRUE(test::SameSamples(loaded, image));
}

TEST_F(ImageFileTest, TiffImageCountCountsDirectories) {
  if (!test::HaveTool("tiffcp")) GTEST_SKIP() << "tiffcp missing";
  for (int i = 0; i < 3; ++i) {
    // The widths 8, 9 and 10 tell the pages apart; the last check relies on this to recognise page
    // 0.
    ASSERT_TRUE(PatternImage(8 + i, 8, 1, 8, unsigned(i)).SaveFile("page" + std::to_string(i) + ".tif"));
  }
  ASSERT_EQ(test::RunCommand("tiffcp page0.tif page1.tif page2.tif pages.tif"), 0);
  wxImageHandler* tiff = wxImage::FindHandlerByType(wxBITMAP_TYPE_TIF);
  const std::string pages = test::ReadFile("pages.tif");
  // The stream reads straight from the string's buffer, so the string has to outlive it.
  wxMemoryInputStream three(pages.data(), pages.size());
  EXPECT_EQ(tiff->GetImageCount(three), 3);
  const std::string single = test::ReadFile("page1.tif");
  wxMemoryInputStream one(single.data(), single.size());
  EXPECT_EQ(tiff->GetImageCount(one), 1);
  // The byte-order mark alone satisfies CanRead, as TiffSignature shows, but counting has to read
  // further and finds no directory here.
  wxMemoryInputStream none("IIxx", 4);
  EXPECT_EQ(tiff->GetImageCount(none), 0);
  // The first directory is the one that loads.
  wxImage loaded;
  ASSERT_TRUE(loaded.LoadFile("pages.tif"));
  EXPECT_EQ(loaded.GetWidth(), 8);
}

TEST_F(ImageFileTest, TiffIntoAMemoryStream) {
  // A memory stream cannot seek past its end, where the writer puts the
  // resolution values before the directory.
  const wxImage image = PatternImage(8, 4, 3, 16);
  wxMemoryOutputStream out;
  ASSERT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_TIF));
  std::string bytes(size_t(out.GetLength()), '\0');
  out.CopyTo(&bytes[0], bytes.size());
  wxMemoryInputStream in(bytes.data(), bytes.size());
  wxImage loaded;
  ASSERT_TRUE(loaded.LoadFile(in, wxBITMAP_TYPE_TIF));
  EXPECT_TRUE(test::SameSamples(loaded, image));
  // The load above does not look at the resolution, so an outside tool confirms that those values
  // arrived where the directory points.
  ASSERT_TRUE(test::WriteFile("memory.tif", bytes));
  EXPECT_NE(ToolOutput("tiffinfo memory.tif").find("Resolution: 300, 300 pixels/inch"), std::string::npos);
}

TEST_F(ImageFileTest, TiffSignature) {
  wxImageHandler* tiff = wxImage::FindHandlerByType(wxBITMAP_TYPE_TIF);
  // Two equal marks are enough to be recognised, even with nothing after them. A mixed pair is
  // refused, and so is a stream that ends after one byte.
  for (const auto& c : {std::make_pair("II", true), std::make_pair("MM", true),
                        std::make_pair("IM", false), std::make_pair("I", false)}) {
    SCOPED_TRACE(c.first);
    wxMemoryInputStream stream(c.first, strlen(c.first));
    EXPECT_EQ(tiff->CanRead(stream), c.second);
  }
}

TEST_F(ImageFileTest, TiffFilesTheImageCannotHoldAreRefused) {
  ASSERT_TRUE(PatternImage(40, 30, 3, 8).SaveFile("valid.tif"));
  // These fixtures are sound TIFF files, each with a sample depth or a sample count that the image
  // cannot hold.
  WriteTiffFixture("bits12.tif", 16, 8, 1, 12, PHOTOMETRIC_MINISBLACK);
  WriteTiffFixture("bits1.tif", 16, 8, 1, 1, PHOTOMETRIC_MINISBLACK);
  WriteTiffFixture("samples4.tif", 16, 8, 4, 8, PHOTOMETRIC_SEPARATED);
  WriteTiffFixture("samples2.tif", 16, 8, 2, 8, PHOTOMETRIC_MINISBLACK);
  std::vector<std::string> files = {"bits12.tif", "bits1.tif", "samples4.tif", "samples2.tif"};
  // Without tiffcp only the tiled and the separate-plane files are left out; the other refusals
  // are still tested.
  if (test::HaveTool("tiffcp")) {
    ASSERT_EQ(test::RunCommand("tiffcp -t -w 16 -l 16 valid.tif tiled.tif"), 0);
    ASSERT_EQ(test::RunCommand("tiffcp -p separate valid.tif planes.tif"), 0);
    files.push_back("tiled.tif");
    files.push_back("planes.tif");
  }
  // Cut in the strip, and cut in the header.
  const std::string valid = test::ReadFile("valid.tif");
  // The directory follows the samples, so this cut loses it along with part of the 40 * 30 * 3 =
  // 3600 sample bytes. The six-byte file below ends halfway through the header's directory offset.
  ASSERT_TRUE(test::WriteFile("short.tif", valid.substr(0, valid.size() * 2 / 3)));
  ASSERT_TRUE(test::WriteFile("header.tif", valid.substr(0, 6)));
  files.push_back("short.tif");
  files.push_back("header.tif");
  for (const std::string& file : files) test::ExpectLoadRefused(file, "TIFF: Error loading image.");
}

TEST_F(ImageFileTest, TiffRowThatCannotBeReadFailsTheLoad) {
  // The file is long enough for its rows, but the strip's offset points so
  // far in that the rows run past the end.
  ASSERT_TRUE(PatternImage(20, 10, 1, 8).SaveFile("rows.tif"));
  std::string bytes = test::ReadFile("rows.tif");
  const std::string dump = ToolOutput("tiffdump rows.tif");
  // The patch below relies on this form: a single strip whose offset is stored in the directory
  // entry itself, not in a list elsewhere.
  ASSERT_TRUE(Contains(dump, "StripOffsets (273) LONG (4) 1<8>")) << dump;
  // Only 50 bytes remain from here to the end of the file. Rows of 20 bytes fit twice, and the
  // third runs out after 10, so the failure comes in the middle of the load.
  const uint32_t offset = uint32_t(bytes.size() - 50);
  const size_t directory = test::LE32(bytes, 4);
  const uint32_t entries = test::LE16(bytes, directory);
  bool patched = false;
  for (uint32_t i = 0; i < entries; ++i) {
    // A directory is a two-byte entry count followed by entries of 12 bytes: tag, type, count, and
    // the value at byte 8.
    const size_t entry = directory + 2 + 12 * i;
    if (test::LE16(bytes, entry) == 273) {
      // Written low byte first, to match the file's "II" order.
      for (int b = 0; b < 4; ++b) bytes[entry + 8 + b] = char(offset >> (8 * b));
      patched = true;
    }
  }
  ASSERT_TRUE(patched);
  ASSERT_TRUE(test::WriteFile("rows.tif", bytes));
  test::ExpectLoadRefused("rows.tif", "TIFF: Error loading image.");
}

TEST_F(ImageFileTest, TiffSaveReportsAFailingStream) {
  const wxImage image = PatternImage(100, 50, 1, 16);
  // A stream with no practical limit records a complete save, whose length sets the second limit
  // below.
  test::FillingOutputStream room(SIZE_MAX);
  ASSERT_TRUE(image.SaveFile(room, wxBITMAP_TYPE_TIF));
  // The header fits, the rows do not; then the rows fit, the directory not.
  for (size_t limit : {size_t(16), room.Bytes().size() - 20}) {
    test::FillingOutputStream stream(limit);
    // A new capture for each limit, so the first failure's message cannot pass for the second's.
    ToolkitLogCapture log;
    EXPECT_FALSE(image.SaveFile(stream, wxBITMAP_TYPE_TIF)) << limit;
    EXPECT_TRUE(log.Contains("TIFF: Error saving image."));
  }
}

}  // namespace
}  // namespace km
