// Drawing images on a device context, read back from the drawn bitmap.
#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "ImageFileSupport.h"
#include "image/imagedraw.h"
#include "image/toolkitbridge.h"

namespace km {
namespace {

using test::PatternImage;

// A 24-bit canvas filled with one colour; Draw runs on its device context
// and the canvas comes back as a toolkit image.
class Canvas {
 public:
  Canvas() : m_bitmap(24, 16, 24) {
    wxMemoryDC dc(m_bitmap);
    // Clear paints with the background brush, so the brush has to be set first. The three parts of
    // the colour differ from each other and from zero, so neither black pixels nor swapped
    // channels pass for untouched canvas.
    dc.SetBackground(wxBrush(wxColour(1, 2, 3)));
    dc.Clear();
  }
  // Draw may be any callable that takes the device context. Drawings add up on the same bitmap, so
  // tests that compare two results use two canvases.
  template <typename Draw>
  ::wxImage DrawAndRead(Draw draw) {
    {
      // The inner block ends the device context before the bitmap is read. While it lives, the
      // bitmap is selected into it, and its pixels must not be converted yet.
      wxMemoryDC dc(m_bitmap);
      draw(dc);
    }
    return m_bitmap.ConvertToImage();
  }

 private:
  wxBitmap m_bitmap;
};

// The comparison is exact, which works because a 24-bit canvas keeps the colour 1, 2, 3 without
// rounding.
bool IsBackground(const ::wxImage& drawn, int x, int y) {
  return drawn.GetRed(x, y) == 1 && drawn.GetGreen(x, y) == 2 && drawn.GetBlue(x, y) == 3;
}

TEST(DrawImage, ColourImageLandsAtItsPosition) {
  const wxImage image = PatternImage(6, 4, 3, 8);
  Canvas canvas;
  // Inside this namespace wxImage is the program's own class, which can have 16-bit samples; the
  // leading colons name the toolkit's class, which comes back from the canvas.
  const ::wxImage drawn = canvas.DrawAndRead([&](wxDC& dc) { DrawImage(dc, image, 5, 7, false); });
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      ASSERT_EQ(drawn.GetRed(5 + x, 7 + y), image.GetRed(x, y)) << x << "," << y;
      ASSERT_EQ(drawn.GetGreen(5 + x, 7 + y), image.GetGreen(x, y));
      ASSERT_EQ(drawn.GetBlue(5 + x, 7 + y), image.GetBlue(x, y));
    }
  }
  // These pixels touch the 6 x 4 image from outside: column 4 on its left, column 5 + 6 = 11 on
  // its right and row 7 + 4 = 11 below it.
  EXPECT_TRUE(IsBackground(drawn, 4, 7));
  EXPECT_TRUE(IsBackground(drawn, 11, 7));
  EXPECT_TRUE(IsBackground(drawn, 5, 11));
}

TEST(DrawImage, SixteenBitColourDrawsItsHighBytes) {
  const wxImage deep = PatternImage(5, 3, 3, 16);
  wxImage high(5, 3, false, 3, 8);
  // Samples are little-endian, so the high byte of sample i is at 2 * i + 1. The 8-bit image built
  // this way is what the deep one should look like when drawn.
  for (int i = 0; i < high.GetDataSize(); ++i) high.GetData()[i] = deep.GetData()[2 * i + 1];
  Canvas a, b;
  const ::wxImage fromDeep = a.DrawAndRead([&](wxDC& dc) { DrawImage(dc, deep, 2, 2, false); });
  const ::wxImage fromHigh = b.DrawAndRead([&](wxDC& dc) { DrawImage(dc, high, 2, 2, false); });
  // The whole canvas of 24 * 16 pixels is compared, so a stray pixel outside the image counts as
  // well.
  EXPECT_EQ(memcmp(fromDeep.GetData(), fromHigh.GetData(), 24 * 16 * 3), 0);
  // Two canvases on which nothing was drawn would be equal too. Canvas pixel 3, 3 is image pixel
  // 1, 1 because the image was placed at 2, 2.
  EXPECT_EQ(fromDeep.GetRed(3, 3), high.GetRed(1, 1));
}

// One-channel images are skipped at both depths, and so is an image without data: the canvas must
// keep its background colour.
TEST(DrawImage, GreyImagesDrawNothing) {
  for (int bits : {8, 16}) {
    Canvas canvas;
    const wxImage grey = PatternImage(8, 8, 1, bits);
    const ::wxImage drawn = canvas.DrawAndRead([&](wxDC& dc) { DrawImage(dc, grey, 0, 0, false); });
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 24; ++x) ASSERT_TRUE(IsBackground(drawn, x, y)) << bits;
    }
  }
  Canvas canvas;
  const ::wxImage drawn = canvas.DrawAndRead([&](wxDC& dc) { DrawImage(dc, wxImage(), 0, 0, false); });
  EXPECT_TRUE(IsBackground(drawn, 0, 0));
}

TEST(DrawImage, MaskColourStaysTransparentWhenAsked) {
  wxImage image(4, 1, false, 3, 8);
  // Pixels 0 and 2 have the mask colour and the other two don't, so one row shows both cases.
  image.SetRGB(0, 0, 0, 64, 0);
  image.SetRGB(1, 0, 200, 100, 50);
  image.SetRGB(2, 0, 0, 64, 0);
  image.SetRGB(3, 0, 10, 20, 30);
  image.SetMaskColour(0, 64, 0);
  Canvas masked, plain;
  const ::wxImage withMask = masked.DrawAndRead([&](wxDC& dc) { DrawImage(dc, image, 0, 0, true); });
  const ::wxImage withoutMask = plain.DrawAndRead([&](wxDC& dc) { DrawImage(dc, image, 0, 0, false); });
  EXPECT_TRUE(IsBackground(withMask, 0, 0));
  EXPECT_TRUE(IsBackground(withMask, 2, 0));
  EXPECT_EQ(withMask.GetRed(1, 0), 200);
  EXPECT_EQ(withMask.GetBlue(3, 0), 30);
  // Without the request the mask colour is drawn like any other, so its green of 64 replaces the
  // background's 2.
  EXPECT_EQ(withoutMask.GetGreen(0, 0), 64);
}

// The bitmap's pixels read back as our image: in place for a plain 24-bit
// bitmap (the screen snapshot's), through the toolkit's conversion for one
// with alpha; the target's buffer is reused from one read to the next.
TEST(BitmapToImage, ReadsThePixelsOfPlainAndAlphaBitmaps) {
  const wxImage pattern = PatternImage(24, 16, 3, 8);
  ::wxImage toolkit;
  ASSERT_TRUE(ToToolkitImage(pattern, toolkit));
  wxBitmap plain(toolkit, 24);
  ::wxImage withAlpha = toolkit.Copy();
  // The image has no mask, so the new alpha plane is opaque and the colours should come back
  // unchanged. The plane is there to give the bitmap a depth of 32 and so lead the read down the
  // other path.
  withAlpha.InitAlpha();
  wxBitmap alpha(withAlpha, 32);
  for (wxBitmap* bitmap : {&plain, &alpha}) {
    wxImage read;
    ASSERT_TRUE(FromBitmap(*bitmap, read)) << bitmap->GetDepth();
    ASSERT_EQ(read.GetWidth(), 24);
    ASSERT_EQ(read.GetHeight(), 16);
    ASSERT_EQ(read.GetChannels(), 3);
    ASSERT_EQ(read.GetBits(), 8);
    EXPECT_EQ(memcmp(read.GetData(), pattern.GetData(), size_t(pattern.GetDataSize())), 0) << bitmap->GetDepth();
  }

  // The target is larger than the bitmap, 1800 bytes against 1152, so its buffer has room for the
  // read and need not be replaced.
  wxImage target(30, 20, true, 3, 8);
  const unsigned char* buffer = target.GetData();
  {
    // The block ends the device context, and with it the selection of the bitmap, before
    // FromBitmap reads the pixels. The point gives the bitmap a value that the pattern image was
    // not asked for.
    wxMemoryDC dc(plain);
    dc.SetPen(wxPen(wxColour(250, 5, 7)));
    dc.DrawPoint(3, 2);
  }
  ASSERT_TRUE(FromBitmap(plain, target));
  // The same address with the new width of 24 shows that the target was reshaped in place. A
  // pointer taken before the call stays usable only while the new image fits.
  EXPECT_EQ(target.GetData(), buffer);
  EXPECT_EQ(target.GetRed(3, 2), 250);
  EXPECT_EQ(target.GetBlue(3, 2), 7);
  EXPECT_EQ(target.GetWidth(), 24);

  wxBitmap none;
  // A failed read doesn't leave the old picture in the target: it ends up without data, so callers
  // have to check the result before using it.
  EXPECT_FALSE(FromBitmap(none, target));
  EXPECT_FALSE(target.IsOk());
}

}  // namespace
}  // namespace km
