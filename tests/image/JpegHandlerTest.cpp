// The JPEG handler and the memory encoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/mstream.h>

#include "ImageFileSupport.h"
#include "image/jpeghandler.h"

namespace km {
namespace {

using test::ImageFileTest;
using test::PatternImage;
using test::ToolkitLogCapture;
using test::ToolOutput;

// The JFIF header's unit and densities, which follow the APP0 marker.
struct Jfif {
  // All three are -1 when no complete header was found, a value that bytes from a file cannot
  // produce.
  int unit, x, y;
};

// Offsets count from the J: five bytes of identifier with its zero, two of version, then the unit
// at 7 and two densities, high byte first. The last byte read is at 11, hence the check for 12.
// Bytes 0x01 0x2C give 300.
Jfif JfifOf(const std::string& bytes) {
  const size_t at = bytes.find("JFIF");
  if (at == std::string::npos || at + 12 > bytes.size()) return {-1, -1, -1};
  // Through uint8_t, because a plain char may be signed and 0x96 would then come out negative
  // instead of 150.
  const auto byte = [&](size_t i) { return int(uint8_t(bytes[at + i])); };
  return {byte(7), byte(8) << 8 | byte(9), byte(10) << 8 | byte(11)};
}

// A smooth image, so that the decoded samples stay close to the saved ones.
wxImage Gradient(int width, int height, int channels) {
  // Smoothness depends on the sums staying below 256. At 64 by 40 with three channels the largest
  // is 63 + 78 + 60 = 201; a larger image can wrap from 255 to 0, an edge that JPEG does not keep
  // closely.
  wxImage image(width, height, false, channels, 8);
  unsigned char* data = image.GetData();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        *data++ = static_cast<unsigned char>(x + y * 2 + c * 30);
      }
    }
  }
  return image;
}

// The loop runs over a's size alone, so b must hold at least as many bytes.
int MaxDifference(const wxImage& a, const wxImage& b) {
  int worst = 0;
  for (int i = 0; i < a.GetDataSize(); ++i) {
    worst = std::max(worst, std::abs(int(a.GetData()[i]) - int(b.GetData()[i])));
  }
  return worst;
}

TEST_F(ImageFileTest, JpegGreyStaysOneChannelAndColourThree) {
  for (int channels : {1, 3}) {
    SCOPED_TRACE(channels);
    const wxImage image = Gradient(64, 40, channels);
    ASSERT_TRUE(image.SaveFile("picture.jpg"));
    wxImage loaded;
    ASSERT_TRUE(loaded.LoadFile("picture.jpg"));
    EXPECT_EQ(loaded.GetWidth(), 64);
    EXPECT_EQ(loaded.GetHeight(), 40);
    EXPECT_EQ(loaded.GetChannels(), channels);
    EXPECT_EQ(loaded.GetBits(), 8);
    EXPECT_LE(MaxDifference(loaded, image), 12);
    // djpeg reads it as the same kind of picture.
    const std::string pnm = ToolOutput("djpeg -pnm picture.jpg | head -c 2");
    EXPECT_EQ(pnm, channels == 1 ? "P5" : "P6");
    EXPECT_TRUE(ToolOutput("identify picture.jpg").find("64x40") != std::string::npos);
  }
}

TEST_F(ImageFileTest, JpegProgressiveFileFromAnotherTool) {
  if (test::RunCommand("convert -size 40x24 gradient:red-blue -interlace Plane progressive.jpg") != 0) {
    GTEST_SKIP() << "ImageMagick missing";
  }
  wxImage loaded;
  ASSERT_TRUE(loaded.LoadFile("progressive.jpg"));
  EXPECT_EQ(loaded.GetWidth(), 40);
  EXPECT_EQ(loaded.GetChannels(), 3);
  // The gradient runs from top to bottom: red in row 0, blue in row 23.
  EXPECT_GT(loaded.GetRed(20, 0), 200);
  EXPECT_GT(loaded.GetBlue(20, 23), 200);
}

TEST_F(ImageFileTest, JpegSixteenBitKeepsTheHighByte) {
  wxImage image(32, 16, false, 1, 16);
  // Samples are stored low byte first, so each is 0x1234. Taking the wrong byte would give 0x34,
  // far outside the tolerance of 1 below.
  for (int i = 0; i < 32 * 16; ++i) {
    image.GetData()[2 * i] = 0x34;
    image.GetData()[2 * i + 1] = 0x12;
  }
  ASSERT_TRUE(image.SaveFile("deep.jpg"));
  wxImage loaded;
  ASSERT_TRUE(loaded.LoadFile("deep.jpg"));
  ASSERT_EQ(loaded.GetChannels(), 1);
  for (int i = 0; i < loaded.GetDataSize(); ++i) ASSERT_NEAR(loaded.GetData()[i], 0x12, 1);
  EXPECT_EQ(test::ProbePixel("deep.jpg", 3, 3), "gray(18)");
}

TEST_F(ImageFileTest, JpegDensitiesUnitsAndQuality) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> options;
    Jfif expected;
  };
  // A single Resolution serves both directions, while ResolutionX alone is ignored and leaves 300.
  // 65636 keeps its low 16 bits: 65636 - 65536 = 100. With a zero in the pair the 50 is dropped
  // too, and the file carries the 1 by 1 that libjpeg starts with.
  const Case cases[] = {
      {"no options", {}, {0, 300, 300}},
      {"per inch", {{"Resolution", "150"}, {"ResolutionUnit", "1"}}, {1, 150, 150}},
      {"pair per centimetre",
       {{"ResolutionX", "72"}, {"ResolutionY", "96"}, {"ResolutionUnit", "2"}}, {2, 72, 96}},
      {"half a pair", {{"ResolutionX", "72"}}, {0, 300, 300}},
      {"cut to 16 bits", {{"Resolution", "65636"}}, {0, 100, 100}},
      {"a zero density keeps the default", {{"ResolutionX", "0"}, {"ResolutionY", "50"}},
       {0, 1, 1}},
  };
  const wxImage base = Gradient(16, 16, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wxImage image = base.Copy();
    for (const auto& option : c.options) image.SetOption(option.first, option.second);
    ASSERT_TRUE(image.SaveFile("dense.jpg"));
    const Jfif jfif = JfifOf(test::ReadFile("dense.jpg"));
    EXPECT_EQ(jfif.unit, c.expected.unit);
    EXPECT_EQ(jfif.x, c.expected.x);
    EXPECT_EQ(jfif.y, c.expected.y);
  }
  wxImage inch = base.Copy();
  inch.SetOption("Resolution", 150);
  inch.SetOption("ResolutionUnit", 1);
  ASSERT_TRUE(inch.SaveFile("inch.jpg"));
  EXPECT_EQ(ToolOutput("identify -format '%x %y %U' inch.jpg"), "150 150 PixelsPerInch");

  // Quality: absent is the library's 75; 100 is larger.
  const wxImage detail = PatternImage(64, 64, 3, 8);
  ASSERT_TRUE(detail.SaveFile("default.jpg"));
  wxImage q75 = detail.Copy();
  q75.SetOption("quality", 75);
  ASSERT_TRUE(q75.SaveFile("q75.jpg"));
  wxImage q100 = detail.Copy();
  q100.SetOption("quality", 100);
  ASSERT_TRUE(q100.SaveFile("q100.jpg"));
  // Equal bytes, not just equal sizes, show that leaving the option out and setting 75 encode
  // alike.
  EXPECT_EQ(test::ReadFile("default.jpg"), test::ReadFile("q75.jpg"));
  EXPECT_GT(test::ReadFile("q100.jpg").size(), test::ReadFile("q75.jpg").size());
}

TEST_F(ImageFileTest, JpegSignature) {
  wxImageHandler* jpeg = wxImage::FindHandlerByType(wxBITMAP_TYPE_JPEG);
  wxMemoryInputStream start("\xFF\xD8", 2);
  EXPECT_TRUE(jpeg->CanRead(start));
  // A stream too short for the two-byte start marker is a plain no.
  wxMemoryInputStream one("\xFF", 1);
  EXPECT_FALSE(jpeg->CanRead(one));
  // FF D9 is the end-of-image marker, so checking the first byte alone would not be enough.
  wxMemoryInputStream other("\xFF\xD9", 2);
  EXPECT_FALSE(jpeg->CanRead(other));
}

TEST_F(ImageFileTest, JpegBadFilesAreRefused) {
  const wxImage image = Gradient(80, 64, 3);
  ASSERT_TRUE(image.SaveFile("good.jpg"));
  const std::string good = test::ReadFile("good.jpg");
  ASSERT_TRUE(test::WriteFile("cut.jpg", good.substr(0, good.size() / 2)));
  // 30 bytes hold the start marker and the 18-byte JFIF segment, then stop inside the next
  // segment.
  ASSERT_TRUE(test::WriteFile("header.jpg", good.substr(0, 30)));
  std::string scrambled = good;
  // Starting at 20 leaves the JFIF segment whole, so the damage is met only after a valid
  // beginning.
  for (size_t i = 20; i < 200 && i < scrambled.size(); ++i) scrambled[i] = char(0xFF);
  ASSERT_TRUE(test::WriteFile("scrambled.jpg", scrambled));
  // A frame header that claims more rows than the data holds: the data
  // ends at the end-of-image marker, long before the last row.
  std::string taller = good;
  const size_t frame = taller.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  // After the two marker bytes come two of length and one of precision, so offset 5 is the high
  // byte of the height: 0x0040 becomes 0x1040, 4160 rows instead of 64.
  taller[frame + 5] = char(0x10);
  ASSERT_TRUE(test::WriteFile("taller.jpg", taller));
  std::vector<std::string> files = {"cut.jpg", "header.jpg", "scrambled.jpg", "taller.jpg"};
  // This case joins the list only if the tool could make the file.
  if (test::RunCommand("convert -size 8x8 xc:red -colorspace CMYK cmyk.jpg") == 0) {
    files.push_back("cmyk.jpg");
  }
  for (const std::string& file : files) {
    test::ExpectLoadRefused(file, "JPEG: Couldn't load - file is probably corrupted.");
  }
}

TEST_F(ImageFileTest, JpegCutInsideALastRowGroupOfOneRowIsRefused) {
  // Grey files decode in groups of 8 rows and colour files (chroma halved
  // both ways) in groups of 16: 9 and 17 rows leave one row in the last
  // group, which the library decodes when that row is asked for. Detailed
  // samples make every group's data far longer than the cut.
  struct Case {
    int channels, height;
  };
  for (const Case c : {Case{1, 9}, Case{3, 17}}) {
    SCOPED_TRACE(c.channels);
    ASSERT_TRUE(PatternImage(256, c.height, c.channels, 8).SaveFile("whole.jpg"));
    const std::string whole = test::ReadFile("whole.jpg");
    // With the marker known to be last, cutting 40 bytes removes it and 38 bytes of the data
    // before it.
    ASSERT_EQ(whole.substr(whole.size() - 2), "\xFF\xD9");
    wxImage loaded;
    // The whole file has to load first, so that the refusal below can only come from the cut.
    ASSERT_TRUE(loaded.LoadFile("whole.jpg"));
    EXPECT_EQ(loaded.GetHeight(), c.height);
    // The end of the last group's data goes, with the end-of-image marker.
    ASSERT_TRUE(test::WriteFile("cut.jpg", whole.substr(0, whole.size() - 40)));
    test::ExpectLoadRefused("cut.jpg", "JPEG: Couldn't load - file is probably corrupted.");
  }
}

TEST_F(ImageFileTest, JpegLoadLeavesTheStreamAfterTheImage) {
  // Bytes read ahead but not used go back: a second image in the same
  // stream loads after the first.
  ASSERT_TRUE(Gradient(16, 8, 1).SaveFile("a.jpg"));
  ASSERT_TRUE(Gradient(24, 8, 3).SaveFile("b.jpg"));
  const std::string both = test::ReadFile("a.jpg") + test::ReadFile("b.jpg");
  wxMemoryInputStream stream(both.data(), both.size());
  wxImage first, second;
  ASSERT_TRUE(first.LoadFile(stream, wxBITMAP_TYPE_JPEG));
  // The decoder takes its input in blocks, so this exact position holds only if the surplus was
  // returned.
  EXPECT_EQ(stream.TellI(), wxFileOffset(test::ReadFile("a.jpg").size()));
  ASSERT_TRUE(second.LoadFile(stream, wxBITMAP_TYPE_JPEG));
  EXPECT_EQ(first.GetWidth(), 16);
  EXPECT_EQ(second.GetWidth(), 24);
  EXPECT_EQ(second.GetChannels(), 3);
}

// Decodes a memory JPEG through the handler.
wxImage Decode(const unsigned char* bytes, size_t length) {
  wxMemoryInputStream stream(bytes, length);
  wxImage image;
  image.LoadFile(stream, wxBITMAP_TYPE_JPEG);
  return image;
}

TEST_F(ImageFileTest, EncodeJpegToMemoryBlueGreenRedPixelsInOrder) {
  // Left half blue, right half red, given as blue, green, red bytes.
  const int width = 16, height = 8;
  std::vector<unsigned char> frame(size_t(width) * height * 3, 0);
  for (int y = 0; y < height; ++y) {
    // Offset 0 in a pixel is blue and 2 is red. Pixel (11, 3) has its red byte at (3 * 16 + 11) *
    // 3 + 2 = 179.
    for (int x = 0; x < width; ++x) frame[size_t(y * width + x) * 3 + (x < width / 2 ? 0 : 2)] = 255;
  }
  std::vector<unsigned char> output(4096);
  size_t length = 0;
  ASSERT_TRUE(EncodeJpegToMemory(width, height, frame.data(), 100, output.data(), output.size(), length));
  ASSERT_GT(length, 0u);
  const wxImage image = Decode(output.data(), length);
  ASSERT_TRUE(image.IsOk());
  ASSERT_EQ(image.GetChannels(), 3);
  // The columns tested keep clear of the edge between 7 and 8, where lossy coding blends the two
  // colours. Swapped channels would exchange the halves and fail both loops.
  for (int x : {1, 4}) {
    EXPECT_GT(image.GetBlue(x, 3), 200) << x;
    EXPECT_LT(image.GetRed(x, 3), 60) << x;
  }
  for (int x : {11, 14}) {
    EXPECT_GT(image.GetRed(x, 3), 200) << x;
    EXPECT_LT(image.GetBlue(x, 3), 60) << x;
  }
}

TEST_F(ImageFileTest, EncodeJpegToMemoryScreenFrameAndCapacity) {
  const int width = 1024, height = 700;
  std::vector<unsigned char> frame(size_t(width) * height * 3);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>((i * 7) / 13);
  std::vector<unsigned char> output(10507264);
  size_t length = 0;
  ASSERT_TRUE(EncodeJpegToMemory(width, height, frame.data(), 100, output.data(), output.size(), length));
  const wxImage image = Decode(output.data(), length);
  EXPECT_EQ(image.GetWidth(), width);
  EXPECT_EQ(image.GetHeight(), height);
  test::WriteFile("screen.jpg", std::string(output.begin(), output.begin() + long(length)));
  EXPECT_TRUE(ToolOutput("djpeg -pnm screen.jpg | head -c 2") == "P6");

  // Exactly enough room works; one byte less fails, leaves the length alone
  // and writes nothing past the capacity.
  std::vector<unsigned char> exact(length);
  size_t exactLength = 0;
  EXPECT_TRUE(EncodeJpegToMemory(width, height, frame.data(), 100, exact.data(), exact.size(), exactLength));
  EXPECT_EQ(exactLength, length);
  // The sizes run out at different stages: at the very end, in the middle of the data, and within
  // the headers.
  for (size_t capacity : {length - 1, length / 2, size_t(100), size_t(1)}) {
    SCOPED_TRACE(capacity);
    // The 64 bytes past the stated capacity are a guard that shows a write beyond it.
    std::vector<unsigned char> small(capacity + 64, 0xA5);
    size_t smallLength = 12345;
    EXPECT_FALSE(EncodeJpegToMemory(width, height, frame.data(), 100, small.data(), capacity, smallLength));
    EXPECT_EQ(smallLength, 12345u);
    for (size_t i = capacity; i < small.size(); ++i) ASSERT_EQ(small[i], 0xA5) << "byte " << i;
  }
  size_t unused = 7;
  // The output has ample room, so these refusals come from the zero width and the null frame.
  EXPECT_FALSE(EncodeJpegToMemory(0, height, frame.data(), 100, output.data(), output.size(), unused));
  EXPECT_FALSE(EncodeJpegToMemory(width, height, nullptr, 100, output.data(), output.size(), unused));
  EXPECT_EQ(unused, 7u);
}

}  // namespace
}  // namespace km
