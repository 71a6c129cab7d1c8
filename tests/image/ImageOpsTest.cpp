// Colour operations: pixels, fill, paste, canvas, scaling paths, colour
// counting and the conversions between mask and alpha.
#include <gtest/gtest.h>

#include <cstring>

#include "KMTestSupport.h"
#include "image/image.h"

namespace km {
namespace {

using test::ToolkitLogCapture;

// Every pixel a colour of its own: (x, y, x + y).
wxImage Numbered(int width, int height) {
  // The image is created without being cleared, which is fine because the loops set all its
  // pixels. The colours stay distinct while both sides are at most 256; blue may wrap, but red and
  // green alone already tell x and y.
  wxImage image(width, height, false, 3, 8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.SetRGB(x, y, static_cast<unsigned char>(x), static_cast<unsigned char>(y),
                   static_cast<unsigned char>(x + y));
  return image;
}

// Reads outside the image give 0, so a check for black also passes at a position that does not
// exist.
bool PixelIs(const wxImage& image, int x, int y, int r, int g, int b) {
  return image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b;
}

TEST(ImagePixels, OutOfRangeIsIgnoredAndReadsZero) {
  wxImage image(3, 2, true, 3, 8);
  image.SetRGB(2, 1, 10, 20, 30);
  // x equal to the width is the first column outside. Without a check of x, this write would land
  // on pixel (0, 1) of the next row, and the read of (3, 0) below would find it.
  image.SetRGB(3, 0, 1, 1, 1);
  image.SetRGB(-1, 0, 1, 1, 1);
  EXPECT_TRUE(PixelIs(image, 2, 1, 10, 20, 30));
  // Byte 15 is the red of pixel (2, 1): (1 * 3 + 2) * 3.
  EXPECT_EQ(image.GetData()[15], 10);
  EXPECT_EQ(image.GetRed(3, 0), 0);
  EXPECT_EQ(image.GetBlue(0, 2), 0);
  // Colour operations do not read other formats as if they were colour.
  wxImage grey(3, 2, true, 1, 8);
  // The grey buffer holds 6 bytes, while a colour write to (2, 1) would go to bytes 15 to 17, far
  // past its end.
  grey.SetRGB(2, 1, 9, 9, 9);
  EXPECT_EQ(grey.GetRed(2, 1), 0);
  EXPECT_FALSE(grey.Scale(6, 4).IsOk());
  EXPECT_EQ(grey.CountColours(), 0u);
}

TEST(ImageFill, RectangleRules) {
  struct Case {
    wxRect rect;
    int filled;  // pixels of the fill colour afterwards
  };
  // A rectangle that leaves the image on any side fills nothing instead of being clipped. {3, 0,
  // 2, 1} covers columns 3 and 4 and fits; {4, 0, 2, 1} would need column 5. An empty rectangle
  // stands for all 5 * 4 = 20 pixels.
  const Case cases[] = {
      {wxRect(0, 0, 0, 0), 20},  // the whole image
      {wxRect(1, 1, 2, 3), 6},   {wxRect(3, 0, 2, 1), 2},
      {wxRect(4, 0, 2, 1), 0},   // its right column equals the width
      {wxRect(-1, 0, 2, 2), 0},  {wxRect(0, 3, 1, 2), 0},
  };
  for (const Case& c : cases) {
    wxImage image(5, 4, true, 3, 8);
    image.FillRect(c.rect, 7, 8, 9);
    int filled = 0;
    // Counting over the whole image also catches pixels filled in the wrong place; the image
    // starts black, so the fill colour can come from FillRect alone.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) filled += PixelIs(image, x, y, 7, 8, 9);
    EXPECT_EQ(filled, c.filled) << c.rect.x << "," << c.rect.y << "," << c.rect.width << ","
                                << c.rect.height;
  }
}

TEST(ImageAlpha, TransparencyAndInitAlpha) {
  wxImage image = Numbered(3, 1);
  // (1, 0, 1) is the colour of pixel (1, 0), so exactly that pixel is masked.
  image.SetMaskColour(1, 0, 1);
  EXPECT_TRUE(image.IsTransparent(1, 0));
  EXPECT_FALSE(image.IsTransparent(0, 0));
  EXPECT_FALSE(image.IsTransparent(5, 0));
  // InitAlpha turns the mask into an alpha plane, 0 for masked pixels and 255 for the rest, and
  // drops the mask. Pixel (1, 0) is therefore still transparent below, but now because of its
  // alpha.
  image.InitAlpha();
  ASSERT_TRUE(image.HasAlpha());
  EXPECT_FALSE(image.HasMask());
  EXPECT_EQ(image.GetAlpha()[0], 255);
  EXPECT_EQ(image.GetAlpha()[1], 0);
  EXPECT_TRUE(image.IsTransparent(1, 0));
  image.GetAlpha()[2] = 127;
  // A pixel is transparent when its alpha is strictly below the threshold: 127 is below 128 but
  // not below 127.
  EXPECT_TRUE(image.IsTransparent(2, 0, 128));
  EXPECT_FALSE(image.IsTransparent(2, 0, 127));
  image.InitAlpha();  // a plane already there stays as it is
  EXPECT_EQ(image.GetAlpha()[2], 127);
  wxImage opaque(2, 2);
  opaque.InitAlpha();
  EXPECT_EQ(opaque.GetAlpha()[3], 255);
}

TEST(ImagePaste, ClipsAtTheTopLeft) {
  wxImage big = Numbered(10, 10);
  wxImage small(5, 5, true, 3, 8);
  // At a negative position the source loses its first 2 columns and 3 rows, so target pixel (x, y)
  // shows source pixel (x + 2, y + 3). The source is large enough to cover the whole target.
  small.Paste(big, -2, -3);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_TRUE(PixelIs(small, x, y, x + 2, y + 3, x + y + 5)) << x << "," << y;
}

TEST(ImagePaste, ClipsAtTheBottomRightAndMissesOutside) {
  wxImage target(6, 6, true, 3, 8);
  // Columns 4 and 5 and rows 3 to 5 of the target are hit, which leaves source columns 0 and 1 and
  // rows 0 to 2. Target (5, 5) is thus source (1, 2), coloured (1, 2, 3).
  target.Paste(Numbered(4, 4), 4, 3);
  EXPECT_TRUE(PixelIs(target, 5, 3, 1, 0, 1));
  EXPECT_TRUE(PixelIs(target, 5, 5, 1, 2, 3));
  EXPECT_TRUE(PixelIs(target, 3, 3, 0, 0, 0));
  wxImage untouched(6, 6, true, 3, 8);
  const unsigned char* buffer = untouched.GetData();
  // Both positions just miss: the first starts at the width, the second ends at column -4 + 3 =
  // -1.
  untouched.Paste(Numbered(4, 4), 6, 0);
  untouched.Paste(Numbered(4, 4), -4, 0);
  for (int i = 0; i < 6 * 6 * 3; ++i) ASSERT_EQ(buffer[i], 0);
}

TEST(ImagePaste, MaskedPixelsAreSkippedAndAlphaCarried) {
  wxImage overlay = Numbered(2, 2);
  overlay.SetMaskColour(1, 0, 1);  // pixel (1, 0)
  overlay.SetAlpha();
  // The plane has one byte per pixel, 2 * 2 = 4.
  memset(overlay.GetAlpha(), 50, 4);
  wxImage target(3, 3, false, 3, 8);
  target.FillRect(wxRect(0, 0, 0, 0), 200, 200, 200);
  target.Paste(overlay, 1, 1);
  EXPECT_TRUE(PixelIs(target, 1, 1, 0, 0, 0));
  EXPECT_TRUE(PixelIs(target, 2, 1, 200, 200, 200));  // masked: left alone
  EXPECT_TRUE(PixelIs(target, 2, 2, 1, 1, 2));
  ASSERT_TRUE(target.HasAlpha());
  // The target had no alpha, so Paste gives it a plane that is opaque outside the overlay. Index 4
  // is pixel (1, 1), which takes the overlay's 50.
  EXPECT_EQ(target.GetAlpha()[0], 255);
  EXPECT_EQ(target.GetAlpha()[4], 50);
  // Same mask colour on both sides: rows are copied whole.
  wxImage masked(3, 3, true, 3, 8);
  masked.SetMaskColour(1, 0, 1);
  wxImage sameMask = Numbered(2, 2);
  sameMask.SetMaskColour(1, 0, 1);
  masked.Paste(sameMask, 0, 0);
  // The target was black here, so finding the mask colour shows that the masked pixel was copied
  // and not skipped.
  EXPECT_TRUE(PixelIs(masked, 1, 0, 1, 0, 1));
}

TEST(ImageCanvas, PlacesThisImageAtThePosition) {
  const wxImage source = Numbered(10, 10);
  // Larger canvas, positive position: a border of the given colour.
  const wxImage larger = source.ResizeCanvas(wxSize(14, 13), wxPoint(2, 3), 9, 8, 7);
  ASSERT_TRUE(larger.IsOk());
  EXPECT_FALSE(larger.HasMask());
  EXPECT_TRUE(PixelIs(larger, 0, 0, 9, 8, 7));
  EXPECT_TRUE(PixelIs(larger, 2, 3, 0, 0, 0));
  // The source's last pixel (9, 9) lands at (2 + 9, 3 + 9); one column further right the border
  // begins.
  EXPECT_TRUE(PixelIs(larger, 11, 12, 9, 9, 18));
  EXPECT_TRUE(PixelIs(larger, 12, 12, 9, 8, 7));
  // Smaller canvas at a positive position: the image is cut at the far side.
  const wxImage cut = source.ResizeCanvas(wxSize(5, 5), wxPoint(2, 3), 9, 8, 7);
  EXPECT_TRUE(PixelIs(cut, 2, 3, 0, 0, 0));
  // Canvas (4, 4) is source (4 - 2, 4 - 3) = (2, 1).
  EXPECT_TRUE(PixelIs(cut, 4, 4, 2, 1, 3));
  // Negative position crops: every canvas pixel comes from the image.
  const wxImage cropped = source.ResizeCanvas(wxSize(5, 5), wxPoint(-2, -3), 9, 8, 7);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_TRUE(PixelIs(cropped, x, y, x + 2, y + 3, x + y + 5));
  EXPECT_FALSE(source.ResizeCanvas(wxSize(0, 5), wxPoint(0, 0)).IsOk());
}

TEST(ImageCanvas, WithoutAColourTheBorderIsTransparent) {
  const wxImage source = Numbered(2, 2);  // (1, 0, 0) is unused
  const wxImage canvas = source.ResizeCanvas(wxSize(3, 3), wxPoint(1, 1));
  ASSERT_TRUE(canvas.HasMask());
  // With neither a colour nor a mask to go by, ResizeCanvas takes an unused colour as the mask and
  // fills the border with it. Source pixel (0, 0), now at (1, 1), is black and stays visible.
  EXPECT_EQ(canvas.GetMaskRed(), 1);
  EXPECT_EQ(canvas.GetMaskGreen(), 0);
  EXPECT_TRUE(canvas.IsTransparent(0, 0));
  EXPECT_FALSE(canvas.IsTransparent(1, 1));
  wxImage masked = Numbered(2, 2);
  masked.SetMaskColour(0, 1, 1);
  // A mask already set is kept for the border: blue is 1 as in (0, 1, 1), where a newly found (1,
  // 0, 0) would give 0.
  EXPECT_EQ(masked.ResizeCanvas(wxSize(3, 3), wxPoint(1, 1)).GetMaskBlue(), 1);
}

TEST(ImageShrink, BlockAveragesMaskAndHotSpot) {
  // 5 / 2 truncates to 2 blocks per side, so the last row and column do not enter the result.
  wxImage image(5, 5, false, 3, 8);
  image.FillRect(wxRect(0, 0, 0, 0), 10, 20, 30);
  image.SetRGB(1, 0, 13, 23, 34);  // block (0, 0): 10 + 10 + 10 + 13 -> 10
  image.SetRGB(1, 1, 17, 25, 36);  // ... and 17: (10 + 13 + 10 + 17) / 4 = 12
  // This covers block (1, 1) completely with what becomes the mask colour.
  image.FillRect(wxRect(2, 2, 2, 2), 0, 64, 0);
  image.SetMaskColour(0, 64, 0);
  image.SetOption("HotSpotX", 5);
  image.SetOption("HotSpotY", 3);
  const wxImage small = image.ShrinkBy(2, 2);
  ASSERT_TRUE(small.IsOk());
  EXPECT_EQ(small.GetWidth(), 2);
  EXPECT_EQ(small.GetHeight(), 2);
  // Sums are truncated when divided: green (20 + 23 + 20 + 25) / 4 = 22, blue (30 + 34 + 30 + 36)
  // / 4 = 32.5, giving 32.
  EXPECT_TRUE(PixelIs(small, 0, 0, 12, 22, 32));
  EXPECT_TRUE(PixelIs(small, 1, 1, 0, 64, 0));  // every pixel masked
  EXPECT_TRUE(small.HasMask());
  // The hot spot is divided by the same factors, truncated: 5 / 2 = 2 and 3 / 2 = 1.
  EXPECT_EQ(small.GetOptionInt("HotSpotX"), 2);
  EXPECT_EQ(small.GetOptionInt("HotSpotY"), 1);
  EXPECT_TRUE(image.ShrinkBy(1, 1).IsSameAs(image));
  EXPECT_FALSE(image.ShrinkBy(0, 2).IsOk());
}

TEST(ImageShrink, AlphaWeightsTheColour) {
  wxImage image(2, 1, false, 3, 8);
  image.SetRGB(0, 0, 100, 100, 100);
  image.SetRGB(1, 0, 200, 200, 200);
  image.SetAlpha();
  image.GetAlpha()[0] = 0;  // counted, but its colour is not added
  image.GetAlpha()[1] = 255;
  const wxImage small = image.ShrinkBy(2, 1);
  // The transparent pixel adds no colour but still counts in the divisor: (0 + 200) / 2 = 100.
  // Alpha is the plain average, 255 / 2 = 127.
  EXPECT_TRUE(PixelIs(small, 0, 0, 100, 100, 100));
  ASSERT_TRUE(small.HasAlpha());
  EXPECT_EQ(small.GetAlpha()[0], 127);
}

TEST(ImageScale, PathSelection) {
  wxImage source = Numbered(100, 100);
  // Whole factors: block averages, which no single source pixel has.
  const wxImage blocks = source.Scale(50, 25);
  // Red 2.5 and green 5.5 are truncated, while blue averages to exactly 8, so blue is no longer
  // the sum of the other two.
  EXPECT_TRUE(PixelIs(blocks, 1, 1, 2, 5, 8));  // mean of x 2..3, y 4..7
  EXPECT_EQ(blocks.GetWidth(), 50);
  // Otherwise nearest neighbour with xDelta = 100 x 65536 / 30 = 218453.
  const wxImage nearest = source.Scale(30, 30);
  for (int j = 0; j < 30; ++j) {
    // Source positions are 16.16 fixed point and truncated: for j = 29, 29 * 218453 / 65536 =
    // 96.67, so column 96. Width and height are equal here, so the row follows the same formula.
    const int column = int((int64_t(j) * 218453) >> 16);
    ASSERT_TRUE(PixelIs(nearest, j, j, column, column, 2 * column)) << j;
  }
  EXPECT_EQ(nearest.GetRed(29, 0), 96);
  // High quality: box averaging when both sides shrink, else bicubic.
  const wxImage box = source.Scale(50, 50, wxIMAGE_QUALITY_HIGH);
  const wxImage boxExpected = source.ResampleBox(50, 50);
  EXPECT_EQ(memcmp(box.GetData(), boxExpected.GetData(), 50 * 50 * 3), 0);
  // The width shrinks but the height grows, so box averaging does not apply.
  const wxImage cubic = source.Scale(50, 120, wxIMAGE_QUALITY_HIGH);
  const wxImage cubicExpected = source.ResampleBicubic(50, 120);
  ASSERT_EQ(cubic.GetHeight(), 120);
  EXPECT_EQ(memcmp(cubic.GetData(), cubicExpected.GetData(), 50 * 120 * 3), 0);
  // Guards against high quality quietly giving the same pixels as the normal path.
  EXPECT_NE(memcmp(cubic.GetData(), source.Scale(50, 120).GetData(), 50 * 120 * 3), 0);
  // Same size shares; nonsense sizes give nothing.
  EXPECT_TRUE(source.Scale(100, 100).IsSameAs(source));
  EXPECT_FALSE(source.Scale(0, 10).IsOk());
  EXPECT_FALSE(source.Scale(10, -1).IsOk());
  EXPECT_FALSE(wxImage().Scale(10, 10).IsOk());
}

TEST(ImageScale, CarriesMaskAlphaAndHotSpot) {
  wxImage source = Numbered(10, 10);
  source.SetMaskColour(3, 3, 6);
  source.SetOption("HotSpotX", 9);
  source.SetOption("HotSpotY", 4);
  // 7 x 15 shrinks one side and enlarges the other, so the two qualities take the nearest and the
  // bicubic path; both have to carry the mask and the hot spot.
  for (int quality : {wxIMAGE_QUALITY_NORMAL, wxIMAGE_QUALITY_HIGH}) {
    const wxImage scaled = source.Scale(7, 15, quality);
    ASSERT_TRUE(scaled.IsOk());
    EXPECT_TRUE(scaled.HasMask());
    EXPECT_EQ(scaled.GetMaskBlue(), 6);
    EXPECT_EQ(scaled.GetOptionInt("HotSpotX"), 6);  // 7 x 9 / 10
    EXPECT_EQ(scaled.GetOptionInt("HotSpotY"), 6);  // 15 x 4 / 10
  }
  wxImage withAlpha = Numbered(4, 4);
  withAlpha.SetAlpha();
  for (int i = 0; i < 16; ++i) withAlpha.GetAlpha()[i] = static_cast<unsigned char>(i * 10);
  const wxImage nearest = withAlpha.Scale(3, 3);
  ASSERT_TRUE(nearest.HasAlpha());
  // Index 4 is the middle pixel of the 3 x 3 result. Its source position 1.33 truncates to 1 both
  // ways, which is alpha index 1 * 4 + 1 = 5, set to 5 * 10.
  EXPECT_EQ(nearest.GetAlpha()[4], 50);  // source pixel (1, 1)
}

TEST(ImageScale, RescaleReplacesTheImage) {
  wxImage image = Numbered(8, 6);
  wxImage& same = image.Rescale(4, 3);
  EXPECT_EQ(&same, &image);
  EXPECT_EQ(image.GetWidth(), 4);
  EXPECT_EQ(image.GetHeight(), 3);
  // A failed Rescale does not keep the old pixels: the image itself becomes invalid.
  EXPECT_FALSE(image.Rescale(0, 3).IsOk());
}

TEST(ImageBicubic, Weights) {
  struct Case {
    double x, weight;
  };
  // The weights are symmetric, reach 0 at distance 2 and add up to 1 over the neighbours: 1/6 +
  // 4/6 + 1/6 on a pixel, 2 * (23 + 1) / 48 halfway between two.
  for (const Case& c : {Case{0, 4.0 / 6}, Case{1, 1.0 / 6}, Case{-1, 1.0 / 6}, Case{2, 0},
                        Case{-2, 0}, Case{0.5, 23.0 / 48}, Case{-1.5, 1.0 / 48}}) {
    EXPECT_NEAR(BicubicWeight(c.x), c.weight, 1e-12) << c.x;
  }
}

TEST(ImageBicubic, ReproducesARamp) {
  wxImage ramp(4, 1, false, 3, 8);
  for (int x = 0; x < 4; ++x) ramp.SetRGB(x, 0, static_cast<unsigned char>(40 * x), 7, 0);
  // Doubling the width puts result column x at source position x / 2. At 1.0 red is (0 + 4 * 40 +
  // 80) / 6 = 40; at 1.5 it is (23 * 40 + 23 * 80 + 120) / 48 = 60.
  const wxImage wide = ramp.ResampleBicubic(8, 1);
  EXPECT_EQ(wide.GetRed(2, 0), 40);  // position 1.0
  EXPECT_EQ(wide.GetRed(3, 0), 60);  // position 1.5
  // Position 2.5 needs a column past the right edge, and a constant channel must still keep its
  // value there.
  EXPECT_EQ(wide.GetGreen(5, 0), 7);
  // At position 1.5 the last column weighs 1/48: 30 / 48 rounds to 1 for a
  // colour and truncates to 0 for alpha.
  ramp.SetRGB(3, 0, 120, 7, 30);
  ramp.SetAlpha();
  memset(ramp.GetAlpha(), 0, 4);
  ramp.GetAlpha()[3] = 30;
  const wxImage withAlpha = ramp.ResampleBicubic(8, 1);
  // Colour is not weighted by alpha here, unlike in ShrinkBy: if it were, the last column, the one
  // with any alpha, would give its full 30.
  EXPECT_EQ(withAlpha.GetBlue(3, 0), 1);
  EXPECT_EQ(withAlpha.GetAlpha()[3], 0);
}

TEST(ImageBox, AveragesTruncated) {
  wxImage image(4, 2, false, 3, 8);
  // Row by row: the left block holds 1, 2, 2, 2 and the right one 10, 10, 30, 31.
  const unsigned char reds[] = {1, 2, 10, 10, 2, 2, 30, 31};
  for (int i = 0; i < 8; ++i) image.SetRGB(i % 4, i / 4, reds[i], 0, 0);
  const wxImage box = image.ResampleBox(2, 1);
  EXPECT_EQ(box.GetRed(0, 0), 1);   // 7 / 4
  EXPECT_EQ(box.GetRed(1, 0), 20);  // 81 / 4
}

TEST(ImageColours, CountAndHistogram) {
  wxImage reds(2, 1, false, 3, 8);
  reds.FillRect(wxRect(0, 0, 0, 0), 255, 0, 0);
  wxImageHistogram histogram;
  EXPECT_EQ(reds.ComputeHistogram(histogram), 1u);
  const auto& red = histogram.at(wxImageHistogram::MakeKey(255, 0, 0));
  // index is the order in which a colour first appears, value its number of pixels.
  EXPECT_EQ(red.index, 0u);
  EXPECT_EQ(red.value, 2u);

  const wxImage numbered = Numbered(4, 2);
  // The histogram still holds red from before; a count of 8 and not 9 shows that it is emptied
  // first.
  EXPECT_EQ(numbered.ComputeHistogram(histogram), 8u);
  EXPECT_EQ(histogram.at(wxImageHistogram::MakeKey(1, 1, 2)).index, 5u);
  EXPECT_EQ(numbered.CountColours(), 8u);
  // Counting stops as soon as the limit is exceeded, so a limit of 2 gives 3, meaning more than 2.
  EXPECT_EQ(numbered.CountColours(2), 3u);
  EXPECT_EQ(wxImage().ComputeHistogram(histogram), 0u);
  EXPECT_TRUE(histogram.empty());
}

TEST(ImageColours, FirstUnusedColour) {
  wxImageHistogram histogram;
  // Access by key creates the entry, and its presence is enough to mark the colour as used.
  histogram[wxImageHistogram::MakeKey(254, 0, 0)];
  unsigned char r = 9, g = 9, b = 9;
  // The search starts at the given colour and raises red first. 254 is the last value tried, so
  // after (254, 0, 0) red returns to 0 and green goes up to 1.
  ASSERT_TRUE(histogram.FindFirstUnusedColour(&r, &g, &b, 254, 0, 0));
  EXPECT_EQ(r, 0);  // red never reaches 255
  EXPECT_EQ(g, 1);
  EXPECT_EQ(b, 0);
  // Components the caller does not want may be null.
  EXPECT_TRUE(histogram.FindFirstUnusedColour(nullptr, nullptr, &b, 254, 0, 0));
  // From the last colour every component wraps: nothing is left.
  histogram[wxImageHistogram::MakeKey(253, 254, 254)];
  histogram[wxImageHistogram::MakeKey(254, 254, 254)];
  ToolkitLogCapture log;
  EXPECT_FALSE(histogram.FindFirstUnusedColour(&r, &g, &b, 253, 254, 254));
  EXPECT_TRUE(log.Contains("No unused colour in image."));

  const wxImage numbered = Numbered(3, 1);  // (0,0,0) (1,0,1) (2,0,2)
  // Black is taken, so the search moves on to (1, 0, 0), which is free because pixel (1, 0) has
  // blue 1.
  ASSERT_TRUE(numbered.FindFirstUnusedColour(&r, &g, &b, 0, 0, 0));
  EXPECT_EQ(r, 1);
  ASSERT_TRUE(numbered.FindFirstUnusedColour(&r, &g, &b));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(b, 0);
}

TEST(ImageColours, MaskColourFoundOrGiven) {
  wxImage image = Numbered(2, 1);
  unsigned char r = 0, g = 0, b = 0;
  // The result tells whether the image has a mask. Without one it is false, yet the components are
  // still filled with an unused colour.
  EXPECT_FALSE(image.GetOrFindMaskColour(&r, &g, &b));
  EXPECT_EQ(r, 1);
  // Now (1, 0, 0) is in use, which pushes the search on to red 2.
  image.SetRGB(0, 0, 1, 0, 0);
  EXPECT_FALSE(image.GetOrFindMaskColour(&r, &g, &b));
  EXPECT_EQ(r, 2);
  image.SetMaskColour(4, 5, 6);
  EXPECT_TRUE(image.GetOrFindMaskColour(&r, &g, &b));
  EXPECT_EQ(g, 5);
}

TEST(ImageMask, FromAMaskImage) {
  wxImage image = Numbered(3, 1);
  wxImage mask(3, 1, true, 3, 8);
  mask.SetRGB(1, 0, 255, 255, 255);
  // Where the mask image has the given colour, the pixel is repainted with an unused colour that
  // becomes the mask; its old colour (1, 0, 1) is lost.
  ASSERT_TRUE(image.SetMaskFromImage(mask, 255, 255, 255));
  ASSERT_TRUE(image.HasMask());
  EXPECT_EQ(image.GetMaskRed(), 1);  // the first unused colour, (1, 0, 0)
  EXPECT_TRUE(image.IsTransparent(1, 0));
  EXPECT_FALSE(image.IsTransparent(0, 0));
  ToolkitLogCapture log;
  EXPECT_FALSE(image.SetMaskFromImage(wxImage(3, 2), 0, 0, 0));
  EXPECT_TRUE(log.Contains("Image and mask have different sizes."));
}

TEST(ImageMask, FromAlpha) {
  wxImage image(2, 1, false, 3, 8);
  image.SetRGB(0, 0, 10, 10, 10);
  image.SetRGB(1, 0, 20, 20, 20);
  EXPECT_TRUE(image.ConvertAlphaToMask());  // nothing to convert
  EXPECT_FALSE(image.HasMask());
  image.SetAlpha();
  image.GetAlpha()[0] = 0;
  image.GetAlpha()[1] = 200;
  // Alpha 0 is below 128, so pixel 0 takes the mask colour, the unused (1, 0, 0); alpha 200 leaves
  // pixel 1 as it was. The alpha plane is dropped afterwards.
  ASSERT_TRUE(image.ConvertAlphaToMask(128));
  EXPECT_FALSE(image.HasAlpha());
  ASSERT_TRUE(image.HasMask());
  EXPECT_TRUE(PixelIs(image, 0, 0, image.GetMaskRed(), image.GetMaskGreen(), image.GetMaskBlue()));
  EXPECT_TRUE(PixelIs(image, 1, 0, 20, 20, 20));
  EXPECT_EQ(image.GetMaskRed(), 1);
}

}  // namespace
}  // namespace km
