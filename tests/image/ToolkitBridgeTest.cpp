// Conversion between our images and the toolkit's.
#include "image/toolkitbridge.h"

#include <gtest/gtest.h>

#include <cstring>

namespace km {
namespace {

TEST(ToolkitBridge, RoundTripKeepsPixelsMaskAlphaPaletteAndOptions) {
  // Inside namespace km the plain name wxImage is our class, and ::wxImage is the toolkit's.
  wxImage ours(5, 3, false, 3, 8);
  // 5 * 3 * 3 = 45 bytes, and the largest value is 44 * 5 = 220, so no two bytes are equal.
  for (int i = 0; i < ours.GetDataSize(); ++i) ours.GetData()[i] = static_cast<unsigned char>(i * 5);
  ours.SetMaskColour(0, 64, 0);
  ours.SetAlpha();
  for (int i = 0; i < 15; ++i) ours.GetAlpha()[i] = static_cast<unsigned char>(255 - i);
  const unsigned char r[2] = {1, 2}, g[2] = {3, 4}, b[2] = {5, 6};
  ours.SetPalette(wxPalette(2, r, g, b));
  ours.SetOption("HotSpotX", 4);
  ours.SetOption("quality", "85");

  ::wxImage theirs;
  ASSERT_TRUE(ToToolkitImage(ours, theirs));
  ASSERT_TRUE(theirs.IsOk());
  EXPECT_EQ(theirs.GetWidth(), 5);
  EXPECT_EQ(theirs.GetHeight(), 3);
  EXPECT_EQ(memcmp(theirs.GetData(), ours.GetData(), 45), 0);
  ASSERT_TRUE(theirs.HasMask());
  EXPECT_EQ(theirs.GetMaskGreen(), 64);
  ASSERT_TRUE(theirs.HasAlpha());
  // Pixel (4, 2) has index 2 * 5 + 4 = 14, hence the alpha value 255 - 14.
  EXPECT_EQ(theirs.GetAlpha(4, 2), 255 - 14);
  EXPECT_TRUE(theirs.HasPalette());
  EXPECT_EQ(theirs.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_X), 4);
  EXPECT_EQ(theirs.GetOption(wxIMAGE_OPTION_QUALITY), "85");

  // Changes made on the toolkit's side show that the way back reads this image and not something
  // kept from ours.
  theirs.SetRGB(1, 1, 9, 8, 7);
  theirs.SetOption(wxIMAGE_OPTION_RESOLUTIONX, 300);
  // The target starts with another size and an option of its own; the conversion must replace
  // both.
  wxImage back(2, 2);
  back.SetOption("stale", 1);
  ASSERT_TRUE(FromToolkitImage(theirs, back));
  EXPECT_EQ(back.GetChannels(), 3);
  EXPECT_EQ(back.GetBits(), 8);
  EXPECT_EQ(back.GetGreen(1, 1), 8);
  EXPECT_EQ(back.GetRed(4, 2), ours.GetRed(4, 2));
  EXPECT_EQ(back.GetMaskGreen(), 64);
  ASSERT_TRUE(back.HasAlpha());
  EXPECT_EQ(back.GetAlpha()[14], 255 - 14);
  EXPECT_TRUE(back.HasPalette());
  EXPECT_EQ(back.GetOptionInt("HotSpotX"), 4);
  EXPECT_EQ(back.GetOptionInt("ResolutionX"), 300);
  EXPECT_FALSE(back.HasOption("stale"));
}

TEST(ToolkitBridge, OnlyColourBytesCross) {
  ::wxImage theirs(2, 2);
  EXPECT_FALSE(ToToolkitImage(wxImage(2, 2, true, 1, 8), theirs));
  // A refused conversion also clears the target, which was a valid 2 x 2 image before. From here
  // on it is already empty, so the next two calls test only the return value.
  EXPECT_FALSE(theirs.IsOk());
  EXPECT_FALSE(ToToolkitImage(wxImage(2, 2, true, 3, 16), theirs));
  EXPECT_FALSE(ToToolkitImage(wxImage(), theirs));
  wxImage ours(2, 2);
  // The same holds the other way: an invalid source empties our 2 x 2 image.
  EXPECT_FALSE(FromToolkitImage(::wxImage(), ours));
  EXPECT_FALSE(ours.IsOk());
  // Images without mask or alpha come across without them.
  ASSERT_TRUE(FromToolkitImage(::wxImage(3, 1), ours));
  EXPECT_FALSE(ours.HasMask());
  EXPECT_FALSE(ours.HasAlpha());
}

}  // namespace
}  // namespace km
