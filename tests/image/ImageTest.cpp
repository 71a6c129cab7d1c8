// The image container: creation and buffer reuse, sharing and copy before
// write, options, mask, alpha, palette and the accessors.
#include "image/image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace km {
namespace {

// The ramp starts at the seed, steps by 7 and wraps at 256: seed 3 gives 3, 10, 17. It writes
// straight through GetData, which images sharing a record have in common, so fill an image before
// copying it.
void FillBytes(wxImage& image, unsigned char seed) {
  unsigned char* data = image.GetData();
  for (int i = 0; i < image.GetDataSize(); ++i) data[i] = static_cast<unsigned char>(seed + i * 7);
}

TEST(ImageCreate, PreviewFrameOnAnEmptyImage) {
  wxImage image;
  EXPECT_FALSE(image.IsOk());
  ASSERT_TRUE(image.Create(684, 480, false, 1, 8));
  EXPECT_TRUE(image.IsOk());
  // 684 * 480 pixels, one channel, one byte per sample.
  EXPECT_EQ(image.GetDataSize(), 328320);
  EXPECT_EQ(image.GetWidth(), 684);
  EXPECT_EQ(image.GetHeight(), 480);
  EXPECT_EQ(image.GetChannels(), 1);
  EXPECT_EQ(image.GetBits(), 8);
}

TEST(ImageCreate, SmallerFrameReusesTheBufferAndClearsOnlyItsSamples) {
  wxImage image;
  ASSERT_TRUE(image.Create(2736, 1920, false, 1, 16));
  EXPECT_EQ(image.GetDataSize(), 10506240);
  unsigned char* const buffer = image.GetData();
  // The marker value tells bytes that the next Create clears from bytes it leaves alone.
  memset(buffer, 0xAB, size_t(image.GetDataSize()));

  ASSERT_TRUE(image.Create(684, 480, true, 1, 8));
  EXPECT_EQ(image.GetData(), buffer);
  EXPECT_EQ(image.GetWidth(), 684);
  EXPECT_EQ(image.GetBits(), 8);
  for (int i = 0; i < 328320; ++i) ASSERT_EQ(buffer[i], 0) << i;
  EXPECT_EQ(buffer[328320], 0xAB);  // beyond the new samples nothing is touched

  // The capacity did not shrink: the full frame fits again.
  ASSERT_TRUE(image.Create(2736, 1920, false, 1, 16));
  EXPECT_EQ(image.GetData(), buffer);
  // A larger request takes a new buffer.
  ASSERT_TRUE(image.Create(2736, 1920, false, 3, 16));
  // Only the size is compared, since an allocator may hand out a freed address again.
  EXPECT_EQ(image.GetDataSize(), 3 * 10506240);
}

TEST(ImageCreate, SharedRecordKeepsTheOtherImagesSamples) {
  wxImage a(16, 8, false, 3, 8);
  FillBytes(a, 3);
  wxImage b = a;
  ASSERT_TRUE(a.IsSameAs(b));
  // 16 bytes would fit the old 384, but clearing them in place would wipe samples that b still
  // shows, so a must take a record of its own.
  ASSERT_TRUE(a.Create(4, 4, true, 1, 8));  // fits, but the record is shared
  EXPECT_FALSE(a.IsSameAs(b));
  EXPECT_NE(a.GetData(), b.GetData());
  EXPECT_EQ(b.GetWidth(), 16);
  EXPECT_EQ(b.GetHeight(), 8);
  EXPECT_EQ(b.GetChannels(), 3);
  for (int i = 0; i < b.GetDataSize(); ++i) {
    ASSERT_EQ(b.GetData()[i], static_cast<unsigned char>(3 + i * 7));
  }
}

TEST(ImageCreate, MaskAndOptionsStayWhenTheSizeFitsAndGoWhenItDoesNot) {
  struct Case {
    int width, height;
    bool kept;
  };
  // The first image holds 10 * 10 * 3 = 300 bytes. 5 by 20 needs the same 300 and keeps the
  // record's extras; 11 by 10 needs 330, so a new record starts without mask or options.
  for (const Case& c : {Case{10, 10, true}, Case{5, 20, true}, Case{11, 10, false}}) {
    SCOPED_TRACE(c.width);
    wxImage image(10, 10, true, 3, 8);
    image.SetMaskColour(1, 2, 3);
    image.SetOption("quality", 80);
    ASSERT_TRUE(image.Create(c.width, c.height, false, 3, 8));
    EXPECT_EQ(image.HasMask(), c.kept);
    EXPECT_EQ(image.GetMaskBlue(), c.kept ? 3 : 0);
    EXPECT_EQ(image.HasOption("quality"), c.kept);
  }
}

TEST(ImageCreate, AlphaPlaneOnlyStaysForTheSamePixelCount) {
  wxImage image(10, 20, true, 3, 8);
  image.SetAlpha();
  ASSERT_TRUE(image.HasAlpha());
  // The plane holds one byte per pixel: 200 before and after this call, but only 100 are wanted by
  // the next one.
  ASSERT_TRUE(image.Create(20, 10, false, 3, 8));  // same pixels, other shape
  EXPECT_TRUE(image.HasAlpha());
  ASSERT_TRUE(image.Create(10, 10, false, 3, 8));  // fewer pixels, same buffer
  EXPECT_FALSE(image.HasAlpha());
}

TEST(ImageCreate, ZeroWidthIsCreatedButNotOk) {
  wxImage image;
  // Success here does not mean that there are pixels: callers still have to ask IsOk before they
  // use the data.
  EXPECT_TRUE(image.Create(0, 10, true, 3, 8));
  EXPECT_FALSE(image.IsOk());
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetData(), nullptr);
}

TEST(ImageCreate, RefusesNegativeAndOversizedRequests) {
  struct Case {
    int width, height, channels, bits;
  };
  const Case cases[] = {
      {-1, 10, 3, 8},
      {10, -1, 1, 8},
      {10, 10, -3, 8},
      // Negative channels and depth whose product is positive.
      {10, 10, -3, -8},
      {10, 10, -1, -16},
      {10, 10, 3, -8},
      {46341, 46341, 1, 8},   // 2,147,488,281 bytes: just past INT_MAX
      {32768, 32768, 1, 16},  // 2^31
      {65536, 65536, 1, 8},   // 2^32: zero in 32-bit arithmetic
      {65536, 65536, 4, 16},  // 2^35: zero in 32-bit arithmetic
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels << "x" << c.bits);
    // Starting from a valid image shows that a refused request also drops the old record instead
    // of leaving the former picture in place.
    wxImage image(4, 4, true, 3, 8);
    EXPECT_FALSE(image.Create(c.width, c.height, false, c.channels, c.bits));
    EXPECT_FALSE(image.IsOk());
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_EQ(image.GetRefData(), nullptr);
  }
}

TEST(ImageSharing, SettingAnOptionOnACopyLeavesTheFirstImageAlone) {
  wxImage a(8, 8, true, 1, 16);
  a.SetOption("FileName", "a.tif");
  wxImage b(a);
  EXPECT_TRUE(a.IsSameAs(b));
  EXPECT_EQ(a.GetData(), b.GetData());
  // The write splits the shared record first, so b gets its own samples as well as its own
  // options.
  b.SetOption("FileName", "b.tif");
  EXPECT_FALSE(a.IsSameAs(b));
  EXPECT_EQ(a.GetOption("FileName"), "a.tif");
  EXPECT_EQ(b.GetOption("FileName"), "b.tif");
  EXPECT_NE(a.GetData(), b.GetData());
  // Assignment shares as well; the sanitizer build checks that each buffer
  // is freed exactly once as the images go.
  wxImage c;
  c = b;
  EXPECT_TRUE(c.IsSameAs(b));
  // Destroy gives up b's hold on the record only; c keeps it alive, options included.
  b.Destroy();
  EXPECT_FALSE(b.IsOk());
  EXPECT_EQ(c.GetOption("FileName"), "b.tif");
}

TEST(ImageSharing, EverySetterCopiesBeforeWriting) {
  wxImage a(4, 4, true, 3, 8);
  a.SetMaskColour(9, 9, 9);
  using Setter = void (*)(wxImage&);
  // The empty rectangle changes no pixel, yet FillRect must still unshare: the copy is made before
  // the setter looks at what there is to write.
  const Setter setters[] = {
      [](wxImage& i) { i.SetMaskColour(1, 2, 3); },
      [](wxImage& i) { i.SetMask(false); },
      [](wxImage& i) { i.SetAlpha(); },
      [](wxImage& i) { i.SetOption("x", 1); },
      [](wxImage& i) { i.SetRGB(0, 0, 7, 7, 7); },
      [](wxImage& i) { i.FillRect(wxRect(0, 0, 0, 0), 5, 5, 5); },
      [](wxImage& i) { i.InitAlpha(); },
  };
  for (const Setter& set : setters) {
    // A new sharing copy for each setter, so that each one starts from a record with two owners.
    wxImage b = a;
    set(b);
    EXPECT_FALSE(a.IsSameAs(b));
    EXPECT_TRUE(a.HasMask());
    EXPECT_EQ(a.GetMaskRed(), 9);
    EXPECT_FALSE(a.HasAlpha());
    EXPECT_FALSE(a.HasOption("x"));
    EXPECT_EQ(a.GetRed(0, 0), 0);
  }
}

TEST(ImageSharing, CopyOfA16BitColourImageIsUnsharedAndReusable) {
  wxImage a(33, 17, false, 3, 16);
  FillBytes(a, 11);
  a.SetAlpha();
  memset(a.GetAlpha(), 77, 33 * 17);
  a.SetOption("ResolutionX", 300);
  wxImage b = a.Copy();
  ASSERT_TRUE(b.IsOk());
  EXPECT_FALSE(a.IsSameAs(b));
  EXPECT_NE(a.GetData(), b.GetData());
  EXPECT_EQ(b.GetChannels(), 3);
  EXPECT_EQ(b.GetBits(), 16);
  EXPECT_EQ(memcmp(a.GetData(), b.GetData(), size_t(a.GetDataSize())), 0);
  ASSERT_NE(b.GetAlpha(), nullptr);
  EXPECT_NE(b.GetAlpha(), a.GetAlpha());
  // The last of the 561 alpha bytes shows that the plane was copied to its end.
  EXPECT_EQ(b.GetAlpha()[33 * 17 - 1], 77);
  EXPECT_EQ(b.GetOptionInt("ResolutionX"), 300);
  unsigned char* buffer = b.GetData();
  // The same size keeps the buffer only if the copy is the sole owner of its record and knows its
  // capacity.
  ASSERT_TRUE(b.Create(33, 17, false, 3, 16));
  EXPECT_EQ(b.GetData(), buffer);
  EXPECT_FALSE(wxImage().Copy().IsOk());
}

TEST(ImageOptions, NamesIgnoreLetterCase) {
  wxImage image(2, 2);
  image.SetOption("Quality", "75");
  // The second call replaces both the value and the stored spelling of the name, so one entry
  // remains.
  image.SetOption("QUALITY", "90");
  ASSERT_EQ(image.GetOptionNames().size(), 1u);
  EXPECT_EQ(image.GetOptionNames()[0], "QUALITY");
  EXPECT_EQ(image.GetOption("quality"), "90");
  EXPECT_TRUE(image.HasOption("qUaLiTy"));
  EXPECT_FALSE(image.HasOption("Qualit"));
  EXPECT_EQ(image.GetOption("none"), "");
  wxImage empty;
  empty.SetOption("Quality", "1");
  EXPECT_FALSE(empty.HasOption("Quality"));
}

TEST(ImageOptions, IntegerValues) {
  struct Case {
    const char* value;
    int expected;
  };
  // Leading blanks and one sign are accepted, and reading stops at the first character that is no
  // digit: "12ab" gives 12. Text without leading digits gives 0, and values out of range stop at
  // the limits of int.
  const Case cases[] = {{"12ab", 12}, {"  -7", -7}, {"+5x", 5}, {"x1", 0}, {"", 0},
                        {"-", 0},     {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}};
  wxImage image(2, 2);
  for (const Case& c : cases) {
    image.SetOption("v", c.value);
    EXPECT_EQ(image.GetOptionInt("v"), c.expected) << c.value;
  }
  // An absent option reads like a stored 0; HasOption tells them apart.
  EXPECT_EQ(image.GetOptionInt("absent"), 0);
  image.SetOption("n", -42);
  EXPECT_EQ(image.GetOption("n"), "-42");
}

TEST(ImageAccess, PixelIndexBounds) {
  wxImage image(7, 5, true, 1, 8);
  struct Case {
    int x, y, expected;
  };
  // The index is y * width + x, so (6, 4) gives 4 * 7 + 6 = 34, the last pixel. Column 7 needs its
  // own check: (7, 0) would give 7, a valid index that belongs to (0, 1).
  for (const Case& c : {Case{7, 0, -1}, Case{0, -1, -1}, Case{-1, 0, -1}, Case{0, 5, -1},
                        Case{6, 4, 34}, Case{3, 2, 17}, Case{0, 0, 0}}) {
    EXPECT_EQ(image.PixelIndex(c.x, c.y), c.expected) << c.x << "," << c.y;
  }
  EXPECT_EQ(wxImage().PixelIndex(0, 0), -1);
}

TEST(ImageAccess, AnImageWithoutDataAnswersZeroAndIgnoresSetters) {
  wxImage image;
  image.SetMaskColour(1, 2, 3);
  image.SetAlpha();
  image.SetPalette(wxPalette());
  // The setters above must not create a record just to hold their values.
  EXPECT_EQ(image.GetRefData(), nullptr);
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetHeight(), 0);
  EXPECT_EQ(image.GetChannels(), 0);
  EXPECT_EQ(image.GetBits(), 0);
  EXPECT_EQ(image.GetData(), nullptr);
  EXPECT_EQ(image.GetAlpha(), nullptr);
  EXPECT_FALSE(image.HasMask());
  EXPECT_EQ(image.GetMaskRed(), 0);
  EXPECT_FALSE(image.HasPalette());
  EXPECT_FALSE(image.GetPalette().IsOk());
}

TEST(ImageAccess, StaticAlphaStaysWithItsGiver) {
  unsigned char plane[6] = {1, 2, 3, 4, 5, 6};
  {
    // The inner block ends both images before the array is read again below.
    wxImage image(3, 2);
    image.SetAlpha(plane, true);
    EXPECT_EQ(image.GetAlpha(), plane);
    wxImage copy = image.Copy();  // an owned copy of the plane
    EXPECT_NE(copy.GetAlpha(), plane);
    EXPECT_EQ(copy.GetAlpha()[5], 6);
    image.SetAlpha();  // the static plane is replaced, not freed
    EXPECT_NE(image.GetAlpha(), plane);
  }
  EXPECT_EQ(plane[5], 6);  // the sanitizer build fails on a free of the array
}

TEST(ImageAccess, Palette) {
  const unsigned char red[2] = {0, 255};
  const unsigned char green[2] = {0, 128};
  const unsigned char blue[2] = {0, 64};
  wxPalette palette(2, red, green, blue);
  wxImage image(2, 2);
  EXPECT_FALSE(image.HasPalette());
  image.SetPalette(palette);
  ASSERT_TRUE(image.HasPalette());
  unsigned char r = 0, g = 0, b = 0;
  ASSERT_TRUE(image.GetPalette().GetRGB(1, &r, &g, &b));
  EXPECT_EQ(g, 128);
  EXPECT_TRUE(image.Copy().HasPalette());
}

TEST(ImageClass, RegisteredUnderItsOwnName) {
  // Class names share one runtime table with the toolkit's, so this class registers with its
  // namespace to stay distinct from the toolkit's wxImage.
  const wxClassInfo* ours = wxClassInfo::FindClass("km::wxImage");
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(wxImage().GetClassInfo(), ours);
  EXPECT_TRUE(ours->IsKindOf(CLASSINFO(wxObject)));
  const wxClassInfo* toolkit = wxClassInfo::FindClass("wxImage");
  ASSERT_NE(toolkit, nullptr);
  EXPECT_NE(toolkit, ours);
  // The caller owns the object, which is deleted below through wxObject's virtual destructor.
  wxObject* made = ours->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(static_cast<wxImage*>(made)->IsOk());
  delete made;
}

TEST(ImageClass, FromXpmText) {
  // The header gives width 3, height 2, three colours and one character per pixel. Row 0 is red,
  // blue, transparent and row 1 transparent, red, blue; the None colour has to come out as the
  // mask.
  static const char* const xpm[] = {
      "3 2 3 1", ". c #FF0000", "# c #0000FF", "  c None", ".# ", " .#",
  };
  wxImage image(xpm);
  ASSERT_TRUE(image.IsOk());
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(image.GetHeight(), 2);
  EXPECT_EQ(image.GetChannels(), 3);
  EXPECT_EQ(image.GetRed(0, 0), 255);
  EXPECT_EQ(image.GetBlue(1, 0), 255);
  ASSERT_TRUE(image.HasMask());
  EXPECT_TRUE(image.IsTransparent(2, 0));
  EXPECT_FALSE(image.IsTransparent(1, 1));
}

}  // namespace
}  // namespace km
