// Conversions and resampling: grey and colour, bilinear and nearest with a
// change of depth, sub-images, inversion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/image.h"

namespace km {
namespace {

// Sample access by value, whatever the depth; 16-bit samples little-endian.
unsigned Sample(const wxImage& image, size_t index) {
  // The index counts samples, not pixels or bytes: channel k of the pixel at x, y is (y * width +
  // x) * channels + k. It isn't checked against the image's size.
  const unsigned char* d = image.GetData();
  if (image.GetBits() == 16) return d[2 * index] | (d[2 * index + 1] << 8);
  return d[index];
}

void SetSample(wxImage& image, size_t index, unsigned value) {
  unsigned char* d = image.GetData();
  if (image.GetBits() == 16) {
    // The low byte goes first, the reverse of Sample. Bits above the image's depth are cut off
    // without notice.
    d[2 * index] = static_cast<unsigned char>(value);
    d[2 * index + 1] = static_cast<unsigned char>(value >> 8);
  } else {
    d[index] = static_cast<unsigned char>(value);
  }
}

// Values are listed row by row with a pixel's channels side by side. There must not be more of
// them than the image has samples; with fewer, the remaining samples are not set here.
wxImage MakeImage(int width, int height, int channels, int bits, const std::vector<unsigned>& values) {
  wxImage image(width, height, false, channels, bits);
  for (size_t i = 0; i < values.size(); ++i) SetSample(image, i, values[i]);
  return image;
}

// A deterministic pattern over the whole depth.
wxImage Pattern(int width, int height, int channels, int bits) {
  wxImage image(width, height, false, channels, bits);
  const size_t count = size_t(width) * height * channels;
  // The fixed seed makes each run see the same samples, so a failure can be repeated. The
  // multiplication is meant to wrap at 32 bits.
  uint32_t x = 12345;
  for (size_t i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    // The low bits of such a sequence repeat after a few steps, so the sample is taken from bit 8
    // upwards.
    SetSample(image, i, (x >> 8) & (bits == 16 ? 0xFFFF : 0xFF));
  }
  return image;
}

// The bilinear formula written out per sample, in 64-bit arithmetic.
std::vector<unsigned> BilinearReference(const wxImage& src, int width, int height, int bits) {
  const int64_t sw = src.GetWidth(), sh = src.GetHeight(), ch = src.GetChannels();
  // Positions are whole hundredths of a source pixel, and the step is cut, not rounded: 2736
  // columns to 712 give 384.27, so 384. The code under test must cut in the same way, or the
  // columns drift apart.
  const int64_t xStep = int64_t(double(sw) / width * 100), yStep = int64_t(double(sh) / height * 100);
  const int64_t xMax = 100 * (sw - 1), yMax = 100 * (sh - 1);
  // Splits a position into the two neighbouring source indices and the weight f of the second, in
  // hundredths. Position 250 gives indices 2 and 3 with f = 50. On the last row or column there is
  // no next neighbour, so both indices are the same and f has no effect.
  auto split = [](int64_t pos, int64_t max, int64_t& i0, int64_t& i1, int64_t& f) {
    int64_t p0 = 100 * (pos / 100);
    int64_t p1 = p0 == max ? p0 : p0 + 100;
    f = pos - p0;
    i0 = std::min(std::max<int64_t>(p0, 0), max) / 100;
    i1 = std::min(std::max<int64_t>(p1, 0), max) / 100;
  };
  std::vector<unsigned> out;
  for (int64_t i = 0; i < height; ++i) {
    int64_t r0, r1, fy;
    split(i * yStep, yMax, r0, r1, fy);
    for (int64_t j = 0; j < width; ++j) {
      int64_t c0, c1, fx;
      split(j * xStep, xMax, c0, c1, fx);
      for (int64_t k = 0; k < ch; ++k) {
        auto s = [&](int64_t r, int64_t c) { return int64_t(Sample(src, size_t((r * sw + c) * ch + k))); };
        // The weights add up to 100 in each direction, so the sum is divided by 10000 once, at the
        // end. Dividing after each direction would cut twice and could give a result that is one
        // lower.
        int64_t v = ((s(r0, c0) * (100 - fx) + s(r0, c1) * fx) * (100 - fy) +
                     (s(r1, c0) * (100 - fx) + s(r1, c1) * fx) * fy) / 10000;
        // The depth changes after the interpolation. Cutting the samples to 8 bits first would
        // lose the low bytes that can still carry into the high byte.
        if (src.GetBits() == 16 && bits == 8) v >>= 8;
        if (src.GetBits() == 8 && bits == 16) v <<= 8;
        out.push_back(unsigned(v));
      }
    }
  }
  return out;
}

std::vector<unsigned> Samples(const wxImage& image) {
  std::vector<unsigned> out;
  const size_t count = size_t(image.GetWidth()) * image.GetHeight() * image.GetChannels();
  for (size_t i = 0; i < count; ++i) out.push_back(Sample(image, i));
  return out;
}

TEST(ImageConvert, GreyValues) {
  struct Case {
    int bits;
    unsigned r, g, b, grey;
  };
  // Results are cut: 100 * 0.299 is 29.9 and gives 29, and 10, 20, 30 gives 18.15 and so 18. White
  // stays white because the three weights as stored add up to slightly more than 1.
  const Case cases[] = {
      {8, 255, 255, 255, 255}, {8, 100, 0, 0, 29},        {8, 0, 0, 10, 1},
      {16, 65535, 65535, 65535, 65535},
      // 1000 x 0.299f is 298.99999..., with 0.299 in double it would be 299.
      {16, 1000, 0, 0, 298},   {8, 10, 20, 30, 18},
  };
  for (const Case& c : cases) {
    wxImage rgb = MakeImage(1, 1, 3, c.bits, {c.r, c.g, c.b});
    wxImage grey;
    rgb.ConvertToGrey(grey);
    ASSERT_TRUE(grey.IsOk());
    EXPECT_EQ(grey.GetChannels(), 1);
    EXPECT_EQ(grey.GetBits(), c.bits);
    EXPECT_EQ(Sample(grey, 0), c.grey) << c.r << "," << c.g << "," << c.b;
  }
  // A grey source is copied unchanged.
  wxImage mono = Pattern(5, 3, 1, 16), copy;
  mono.ConvertToGrey(copy);
  EXPECT_EQ(Samples(copy), Samples(mono));
}

unsigned GreyFormula(unsigned r, unsigned g, unsigned b) {
  // The red and green weights are rounded to float and then widened, while the blue one is a
  // double. The mix matters: it decides on which side of a whole number a sum falls before the
  // cast cuts it.
  return unsigned(double(r) * double(0.299f) + double(g) * double(0.587f) + double(b) * 0.114);
}

TEST(ImageConvert, GreyEqualsTheDoubleFormulaForEveryEightBitColour) {
  // 4096 * 4096 is 2 to the power of 24, one pixel for each 8-bit colour. Pixel i has the colour
  // whose red, green and blue are the three bytes of i, so the check below can rebuild it from the
  // index.
  wxImage colours(4096, 4096, false, 3, 8);
  unsigned char* p = colours.GetData();
  for (uint32_t i = 0; i < (1u << 24); ++i, p += 3) {
    p[0] = static_cast<unsigned char>(i >> 16);
    p[1] = static_cast<unsigned char>(i >> 8);
    p[2] = static_cast<unsigned char>(i);
  }
  wxImage grey;
  colours.ConvertToGrey(grey);
  ASSERT_TRUE(grey.IsOk());
  const unsigned char* g = grey.GetData();
  for (uint32_t i = 0; i < (1u << 24); ++i) {
    // ASSERT stops at the first difference, which avoids millions of messages; the printed index
    // is the colour itself.
    ASSERT_EQ(g[i], GreyFormula(i >> 16, (i >> 8) & 255, i & 255)) << i;
  }
}

TEST(ImageConvert, GreyEqualsTheDoubleFormulaForSixteenBitSamples) {
  // Every blue sample, with red and green from a pseudo-random sequence.
  wxImage colours(256, 256, false, 3, 16);
  uint32_t x = 7;
  for (size_t i = 0; i < 65536; ++i) {
    x = x * 1103515245u + 12345u;
    SetSample(colours, 3 * i, x >> 16);
    x = x * 1103515245u + 12345u;
    // A full green in every third pixel pushes the sums towards the upper end of the range, where
    // an overflow in integer arithmetic would show.
    SetSample(colours, 3 * i + 1, i % 3 == 0 ? 65535 : x >> 16);
    SetSample(colours, 3 * i + 2, unsigned(i));
  }
  wxImage grey;
  colours.ConvertToGrey(grey);
  for (size_t i = 0; i < 65536; ++i) {
    ASSERT_EQ(Sample(grey, i),
              GreyFormula(Sample(colours, 3 * i), Sample(colours, 3 * i + 1), Sample(colours, 3 * i + 2)))
        << i;
  }
}

TEST(ImageConvert, RgbRepeatsGreySamples) {
  // 0x1234 has two different bytes, so repeating bytes instead of whole samples would give a wrong
  // result.
  wxImage mono = MakeImage(2, 1, 1, 16, {0x1234, 0xFFFF});
  wxImage rgb;
  mono.ConvertToRGB(rgb);
  ASSERT_TRUE(rgb.IsOk());
  EXPECT_EQ(rgb.GetChannels(), 3);
  EXPECT_EQ(rgb.GetBits(), 16);
  EXPECT_EQ(Samples(rgb), (std::vector<unsigned>{0x1234, 0x1234, 0x1234, 0xFFFF, 0xFFFF, 0xFFFF}));
  const unsigned char* bytes = rgb.GetData();
  EXPECT_EQ(bytes[0], 0x34);  // little-endian
  EXPECT_EQ(bytes[1], 0x12);
  // Rows long enough for the vector path, with a tail.
  for (int bits : {8, 16}) {
    const wxImage wide = Pattern(37, 3, 1, bits);
    wide.ConvertToRGB(rgb);
    ASSERT_EQ(rgb.GetBits(), bits);
    for (size_t i = 0; i < 37 * 3; ++i)
      for (size_t k = 0; k < 3; ++k) ASSERT_EQ(Sample(rgb, 3 * i + k), Sample(wide, i)) << i;
  }
  wxImage colour = Pattern(4, 4, 3, 8), same;
  colour.ConvertToRGB(same);
  EXPECT_EQ(Samples(same), Samples(colour));
  // Nothing to convert: the destination is left without data.
  wxImage none;
  // The destination still holds the colour image from above, so this shows that old pixels are
  // dropped and not left to look like a result.
  wxImage().ConvertToRGB(same);
  EXPECT_FALSE(same.IsOk());
}

TEST(ImageConvert, SixteenBitSamplesAreLittleEndian) {
  // Bytes 0x34 0x12 hold 0x1234: the 8-bit copy keeps the high byte 0x12.
  wxImage wide(1, 1, false, 1, 16);
  wide.GetData()[0] = 0x34;
  wide.GetData()[1] = 0x12;
  wxImage narrow;
  ASSERT_TRUE(narrow.ResampleBilinear(wide, 1, 1, 8));
  EXPECT_EQ(narrow.GetData()[0], 0x12);
  // And 0x12 widened is 0x1200: bytes 0x00 0x12.
  ASSERT_TRUE(wide.ResampleNearest(narrow, 1, 1, 16));
  EXPECT_EQ(wide.GetData()[0], 0x00);
  EXPECT_EQ(wide.GetData()[1], 0x12);
}

TEST(ImageConvert, InvertSamples) {
  wxImage wide = MakeImage(2, 1, 1, 16, {0, 0x1234});
  wide.InvertSamples();
  // Inverting subtracts from the largest value of the depth, 65535 here and 255 below, so 0x0F
  // becomes 0xF0. An image without data is left as it is.
  EXPECT_EQ(Samples(wide), (std::vector<unsigned>{65535, 65535 - 0x1234}));
  wxImage narrow = MakeImage(3, 1, 1, 8, {0x0F, 0, 255});
  narrow.InvertSamples();
  EXPECT_EQ(Samples(narrow), (std::vector<unsigned>{0xF0, 255, 0}));
  wxImage none;
  none.InvertSamples();
  EXPECT_FALSE(none.IsOk());
}

TEST(ImageResample, BilinearTwoToFourColumns) {
  wxImage source = MakeImage(2, 1, 1, 8, {0, 200});
  wxImage dest;
  ASSERT_TRUE(dest.ResampleBilinear(source, 4, 1, 8));
  // The step is 2 / 4 * 100 = 50, so the columns read positions 0, 50, 100 and 150. Position 50 is
  // halfway between 0 and 200; 150 lies past the last source column, which is repeated.
  EXPECT_EQ(Samples(dest), (std::vector<unsigned>{0, 100, 200, 200}));
  ASSERT_TRUE(dest.ResampleBilinearWide(source, 4, 1, 8));
  EXPECT_EQ(Samples(dest), (std::vector<unsigned>{0, 100, 200, 200}));
}

TEST(ImageResample, BilinearSixteenToEightKeepsTheHighByte) {
  // Column 1 interpolates to (0x1200 + 0x13FE) / 2 = 0x12FF.
  wxImage source = MakeImage(2, 1, 1, 16, {0x1200, 0x13FE});
  wxImage dest;
  ASSERT_TRUE(dest.ResampleBilinear(source, 4, 1, 8));
  // 0x12FF is cut to 0x12 although it is nearly 0x1300. Rounding would give 0x13 in column 1.
  EXPECT_EQ(Samples(dest), (std::vector<unsigned>{0x12, 0x12, 0x13, 0x13}));
}

TEST(ImageResample, BilinearMatchesTheFormulaOnEveryPath) {
  struct Case {
    int sw, sh, ch, sbits, dw, dh, bits;
  };
  // The sizes are chosen by the steps they give. Halving 64 gives a step of 200, so positions fall
  // on whole pixels, while 40 to 97 gives 41 and needs weights almost everywhere.
  const Case cases[] = {
      {2736, 40, 1, 16, 712, 10, 8},  // the display copy: steps 384
      {40, 30, 3, 8, 97, 71, 8},      // upscaling, colour
      {40, 30, 3, 16, 40, 30, 8},     // same size: depth change only
      {50, 31, 1, 16, 50, 17, 16},    // column identity with row weights
      {31, 50, 1, 8, 17, 50, 16},     // 8 to 16 bits
      {64, 64, 1, 8, 32, 32, 8},      // exact halving: no weights at all
      {9, 7, 4, 16, 5, 11, 16},       // four channels
      {1, 1, 1, 16, 3, 2, 8},         // single source pixel
      {684, 48, 1, 8, 747, 52, 8},    // the live view's enlargement
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "x" << c.ch << "@" << c.sbits << " -> "
                                    << c.dw << "x" << c.dh << "@" << c.bits);
    wxImage source = Pattern(c.sw, c.sh, c.ch, c.sbits);
    wxImage narrow, wide;
    // Both bilinear methods are held to the same reference, so they have to agree with each other
    // to the last bit and callers may exchange them.
    ASSERT_TRUE(narrow.ResampleBilinear(source, c.dw, c.dh, c.bits));
    ASSERT_TRUE(wide.ResampleBilinearWide(source, c.dw, c.dh, c.bits));
    EXPECT_EQ(narrow.GetChannels(), c.ch);
    EXPECT_EQ(narrow.GetBits(), c.bits);
    const std::vector<unsigned> expected = BilinearReference(source, c.dw, c.dh, c.bits);
    EXPECT_EQ(Samples(narrow), expected);
    EXPECT_EQ(Samples(wide), expected);
  }
}

TEST(ImageResample, LastDisplayColumnSamplesJustLeftOfTheLastSourceColumn) {
  // Samples hold their column: the last of 712 columns reads 2730.24.
  wxImage source(2736, 1, false, 1, 16);
  // The factor 16 leaves room to see fractions of a column, and the largest sample, 2735 * 16 =
  // 43760, still fits in 16 bits.
  for (int x = 0; x < 2736; ++x) SetSample(source, size_t(x), unsigned(x) * 16);
  wxImage dest;
  ASSERT_TRUE(dest.ResampleBilinear(source, 712, 1, 16));
  // Column 711 is at 711 * 384 = 273024 hundredths: source column 2730 with weight 76 and 2731
  // with weight 24. The result is cut to 43683.
  EXPECT_EQ(Sample(dest, 711), (2730u * 16 * 76 + 2731u * 16 * 24) / 100);
}

TEST(ImageResample, NearestDepthChanges) {
  wxImage wide = MakeImage(2, 1, 1, 16, {0x12FF, 0xAB01});
  wxImage dest;
  ASSERT_TRUE(dest.ResampleNearest(wide, 2, 1, 8));
  // Going to 8 bits keeps the high byte without rounding, so 0x12FF gives 0x12.
  EXPECT_EQ(Samples(dest), (std::vector<unsigned>{0x12, 0xAB}));
  wxImage narrow = MakeImage(2, 1, 1, 8, {0x12, 0xFF});
  ASSERT_TRUE(dest.ResampleNearest(narrow, 2, 1, 16));
  // Widening shifts by 8 bits and fills with zeros: white, 0xFF, becomes 0xFF00 and not 0xFFFF.
  EXPECT_EQ(Samples(dest), (std::vector<unsigned>{0x1200, 0xFF00}));
  ASSERT_TRUE(dest.ResampleNearestFine(wide, 2, 1, 16));
  EXPECT_EQ(Samples(dest), (std::vector<unsigned>{0x12FF, 0xAB01}));
}

TEST(ImageResample, NearestAgainstFineAtTheDisplayWidth) {
  wxImage source(2736, 2, false, 1, 16);
  // Both rows hold their own column numbers, so a result sample tells directly which source column
  // it was read from.
  for (int x = 0; x < 2 * 2736; ++x) SetSample(source, size_t(x), unsigned(x % 2736));
  wxImage coarse, fine;
  ASSERT_TRUE(coarse.ResampleNearest(source, 712, 2, 16));
  ASSERT_TRUE(fine.ResampleNearestFine(source, 712, 2, 16));
  for (int j = 0; j < 712; ++j) {
    // The coarse method steps in hundredths (384) and the fine one in thousandths (3842). The cut
    // fractions add up along the row: at column 711 the two are at 2730 and 2731.
    ASSERT_EQ(Sample(coarse, size_t(j)), unsigned(j * 384 / 100)) << j;
    // The offset of 712 reads the second row of the fine result, so a row start that is off would
    // show here.
    ASSERT_EQ(Sample(fine, size_t(712 + j)), unsigned(j * 3842 / 1000)) << j;
  }
  EXPECT_EQ(Sample(coarse, 711), 2730u);
  EXPECT_EQ(Sample(fine, 711), 2731u);
}

TEST(ImageResample, NearestColourRowsAndColumns) {
  // 3 x 2 colour image to 2 x 3: steps 150 and 66.
  wxImage source = Pattern(3, 2, 3, 8);
  wxImage dest;
  ASSERT_TRUE(dest.ResampleNearest(source, 2, 3, 8));
  // Rows are read at 0, 66 and 132 hundredths, so 0, 0, 1, and columns at 0 and 150, so 0 and 1.
  // The position is cut: 66 stays on row 0 although row 1 is nearer.
  const int rows[] = {0, 0, 1}, cols[] = {0, 1};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Sample(dest, size_t((i * 2 + j) * 3 + k)),
                  Sample(source, size_t((rows[i] * 3 + cols[j]) * 3 + k)));
}

TEST(ImageResample, RefusesTwoChannelAndInvalidSources) {
  using Op = bool (wxImage::*)(const wxImage&, int, int, int);
  const Op ops[] = {&wxImage::ResampleBilinear, &wxImage::ResampleBilinearWide,
                    &wxImage::ResampleNearest, &wxImage::ResampleNearestFine};
  const wxImage twoChannels = Pattern(4, 4, 2, 8);
  for (Op op : ops) {
    // The destination starts with known pixels to show that a refused call leaves size and samples
    // alone. Two channels, a source without data, a depth of 12 and a negative width are refused.
    wxImage dest = Pattern(3, 3, 1, 8);
    const std::vector<unsigned> before = Samples(dest);
    EXPECT_FALSE((dest.*op)(twoChannels, 2, 2, 8));
    EXPECT_FALSE((dest.*op)(wxImage(), 2, 2, 8));
    EXPECT_FALSE((dest.*op)(Pattern(4, 4, 1, 8), 2, 2, 12));
    EXPECT_FALSE((dest.*op)(Pattern(4, 4, 1, 8), -2, 2, 8));
    EXPECT_EQ(dest.GetWidth(), 3);
    EXPECT_EQ(Samples(dest), before);
    // A zero-sized destination has nothing to compute.
    EXPECT_TRUE((dest.*op)(Pattern(4, 4, 1, 8), 0, 2, 8));
    EXPECT_FALSE(dest.IsOk());
  }
}

TEST(ImageResample, RefillsTheDestinationInPlace) {
  wxImage frame = Pattern(684, 480, 1, 8);
  wxImage view;
  ASSERT_TRUE(view.ResampleBilinear(frame, 640, 480, 8));
  unsigned char* buffer = view.GetData();
  ASSERT_TRUE(view.ResampleNearest(frame, 320, 240, 8));
  EXPECT_EQ(view.GetData(), buffer);
  ASSERT_TRUE(view.ResampleBilinearWide(frame, 640, 480, 8));
  // The size goes from 640 x 480 to a quarter of that and back. The address stays the same even on
  // the way up, so the smaller image must have kept the larger buffer.
  EXPECT_EQ(view.GetData(), buffer);
}

TEST(ImageResample, SourceMayBeTheDestinationItself) {
  wxImage image = Pattern(8, 8, 1, 16);
  // The source is overwritten by the call, so the expected values have to come from a copy taken
  // before it.
  const wxImage original = image.Copy();
  // Source and destination are one object here, so the method must not reshape or overwrite the
  // buffer before it has read what it needs. 8 to 4 is a step of 200: every second row and column.
  ASSERT_TRUE(image.ResampleNearest(image, 4, 4, 8));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(Sample(image, size_t(i * 4 + j)), Sample(original, size_t(i * 2 * 8 + j * 2)) >> 8);
  wxImage grey = Pattern(3, 3, 3, 8);
  const wxImage colour = grey.Copy();
  grey.ConvertToGrey(grey);
  wxImage expected;
  colour.ConvertToGrey(expected);
  EXPECT_EQ(Samples(grey), Samples(expected));
}

TEST(ImageSubImage, Bounds) {
  struct Case {
    int x, y, w, h;
    bool ok;
  };
  // The rectangle has to lie inside the 10 x 6 source, and touching the edge is allowed: 2 + 8 =
  // 10 passes and 2 + 9 = 11 doesn't. There is no clipping; a rectangle that sticks out gives an
  // empty image.
  const Case cases[] = {
      {2, 1, 8, 4, true},   // x + width equals the source width
      {2, 1, 9, 4, false},  // one column past it
      {-1, 0, 2, 2, false}, {0, -1, 2, 2, false}, {0, 2, 10, 4, true}, {0, 2, 10, 5, false},
      {0, 0, 10, 6, true},  {3, 3, 0, 2, false},  // empty: created without pixels
  };
  const wxImage source = Pattern(10, 6, 1, 8);
  for (const Case& c : cases) {
    EXPECT_EQ(source.GetSubImage(wxRect(c.x, c.y, c.w, c.h)).IsOk(), c.ok)
        << c.x << "," << c.y << "," << c.w << "," << c.h;
  }
  EXPECT_FALSE(wxImage().GetSubImage(wxRect(0, 0, 1, 1)).IsOk());
}

TEST(ImageSubImage, KeepsFormatSamplesAlphaAndMask) {
  wxImage source = Pattern(9, 7, 3, 16);
  source.SetAlpha();
  // Each alpha value is the index of its pixel, from 0 to 62, so the values in the sub-image tell
  // where they were copied from.
  for (int i = 0; i < 63; ++i) source.GetAlpha()[i] = static_cast<unsigned char>(i);
  // The mask colour is set after the alpha plane on purpose: SetAlpha on an image that already has
  // a mask uses the mask up, and HasMask would be false below.
  source.SetMaskColour(1, 2, 3);
  const wxImage sub = source.GetSubImage(wxRect(4, 2, 3, 5));
  ASSERT_TRUE(sub.IsOk());
  EXPECT_EQ(sub.GetChannels(), 3);
  EXPECT_EQ(sub.GetBits(), 16);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 3; ++x) {
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(Sample(sub, size_t((y * 3 + x) * 3 + k)),
                  Sample(source, size_t(((y + 2) * 9 + x + 4) * 3 + k)));
      ASSERT_EQ(sub.GetAlpha()[y * 3 + x], (y + 2) * 9 + x + 4);
    }
  EXPECT_TRUE(sub.HasMask());
  EXPECT_EQ(sub.GetMaskBlue(), 3);
}

TEST(ImageGreyscale, WeightsMaskAndAlpha) {
  wxImage source = MakeImage(3, 1, 3, 8, {255, 0, 0, 0, 64, 0, 10, 20, 30});
  source.SetMaskColour(0, 64, 0);
  const wxImage grey = source.ConvertToGreyscale(0.299, 0.587, 0.114);
  ASSERT_TRUE(grey.IsOk());
  // Red gives 255 * 0.299 = 76.245, so 76, and the last pixel gives 18. The middle one has the
  // mask colour and is kept as it is; as grey 37 it would no longer match the mask and would turn
  // visible.
  EXPECT_EQ(Samples(grey), (std::vector<unsigned>{76, 76, 76, 0, 64, 0, 18, 18, 18}));
  EXPECT_TRUE(grey.HasMask());
  EXPECT_EQ(grey.GetMaskGreen(), 64);

  source.SetAlpha();
  // All three values are cleared first, then the last is set, so the checks can tell a copied
  // plane from a newly made opaque one.
  memset(source.GetAlpha(), 0, 3);
  source.GetAlpha()[2] = 200;
  const wxImage withAlpha = source.ConvertToGreyscale();
  ASSERT_NE(withAlpha.GetAlpha(), nullptr);
  EXPECT_EQ(withAlpha.GetAlpha()[2], 200);
  EXPECT_EQ(withAlpha.GetAlpha()[1], 0);
  EXPECT_FALSE(withAlpha.HasMask());  // the plane was made from the mask
  // An image without data and a one-channel image are refused, and the result is then an empty
  // image.
  EXPECT_FALSE(wxImage().ConvertToGreyscale().IsOk());
  EXPECT_FALSE(Pattern(2, 2, 1, 8).ConvertToGreyscale().IsOk());
}

TEST(ImageMono, ColourBecomesWhite) {
  // The second pixel differs from the chosen colour by one in blue alone and still turns black:
  // the match is exact, with no tolerance.
  wxImage source = MakeImage(3, 1, 3, 8, {1, 2, 3, 1, 2, 4, 0, 0, 0});
  source.SetMaskColour(1, 2, 3);
  const wxImage mono = source.ConvertToMono(1, 2, 3);
  EXPECT_EQ(Samples(mono), (std::vector<unsigned>{255, 255, 255, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(mono.HasMask());
  EXPECT_EQ(mono.GetMaskRed(), 255);
  // The mask colour is converted like a pixel. Here 1, 2, 3 is not the chosen colour, so the mask
  // becomes black; above it was, and the mask became white.
  EXPECT_EQ(source.ConvertToMono(0, 0, 0).GetMaskRed(), 0);
}

}  // namespace
}  // namespace km
