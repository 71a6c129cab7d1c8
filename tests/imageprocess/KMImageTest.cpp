// The raw image class: crops, packed luma/chroma conversions, grey,
// threshold and the region measures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "imageprocess/KMImage.h"

namespace km {
namespace {

KMImage Make(int32_t w, int32_t h, int32_t bits, int32_t channels,
             const std::vector<int32_t>& samples) {
  KMImage image;
  EXPECT_TRUE(image.Create(w, h, bits, channels));
  for (size_t i = 0; i < samples.size(); ++i) {
    if (bits == 8)
      image.Data()[i] = uint8_t(samples[i]);
    else
      reinterpret_cast<uint16_t*>(image.Data())[i] = uint16_t(samples[i]);
  }
  return image;
}

std::vector<int32_t> Samples(const KMImage& image) {
  std::vector<int32_t> out;
  const int64_t n = int64_t(image.Width()) * image.Height() * image.Channels();
  for (int64_t i = 0; i < n; ++i)
    out.push_back(image.Bits() == 8 ? image.Data()[i]
                                    : reinterpret_cast<const uint16_t*>(image.Data())[i]);
  return out;
}

TEST(KMImageTest, CreateCopyAndCrop) {
  KMImage image = Make(4, 2, 8, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  image.value1 = 7;
  image.flag = 1;
  image.value2 = -3;
  strcpy(image.text1, "label");
  const KMImage copy(image);
  EXPECT_EQ(Samples(copy), Samples(image));
  EXPECT_EQ(copy.value1, 7);
  EXPECT_EQ(copy.flag, 1);
  EXPECT_EQ(copy.value2, -3);
  EXPECT_STREQ(copy.text1, "");

  struct Case {
    int32_t l, t, r, b;
    bool ok;
    int32_t w, h;
    std::vector<int32_t> samples;
  } cases[] = {
      {0, 0, 3, 1, true, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
      {1, 0, 2, 1, true, 2, 2, {2, 3, 6, 7}},
      {3, 1, 3, 1, true, 1, 1, {8}},
      {-1, 0, 2, 1, false, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
      {0, 0, 4, 1, false, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
      {2, 0, 1, 1, false, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
      {0, 1, 3, 2, false, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    KMImage cropped(image);
    EXPECT_EQ(cropped.Crop(c.l, c.t, c.r, c.b), c.ok) << c.l << "," << c.t << "," << c.r;
    EXPECT_EQ(cropped.Width(), c.w);
    EXPECT_EQ(cropped.Height(), c.h);
    EXPECT_EQ(Samples(cropped), c.samples);
  }

  // 16-bit RGB keeps whole pixels; fractions truncate toward zero.
  KMImage colour =
      Make(3, 2, 16, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
  EXPECT_TRUE(colour.CropRelative(0.4f, 0.5f, 0.99f, 0.99f));  // (1, 1, 2, 1)
  EXPECT_EQ(Samples(colour), (std::vector<int32_t>{13, 14, 15, 16, 17, 18}));
  KMImage other(image);
  EXPECT_FALSE(other.CropRelative(std::numeric_limits<float>::quiet_NaN(), 0, 1, 1));
  EXPECT_FALSE(other.CropRelative(0, 0, 1.0f, 0.5f));  // right edge 4 is outside
  EXPECT_FALSE(other.CropRelative(-1e30f, 0, 0.5f, 0.5f));
  EXPECT_EQ(Samples(other), Samples(image));

  KMImage bad;
  EXPECT_FALSE(bad.Create(-1, 2, 8, 1));
  EXPECT_FALSE(bad.Create(2, 2, 12, 1));
  EXPECT_FALSE(bad.Create(100000, 100000, 16, 3));
  EXPECT_EQ(bad.Data(), nullptr);
}

TEST(KMImageTest, PackedLumaChromaConversions) {
  // A grey row (chroma 128) gives grey pixels of its luma; Cr 0 under a
  // luma of 10 gives a red below 0, held at 0.
  struct Case {
    int32_t w, h;
    std::vector<uint8_t> packed;
    std::vector<int32_t> rgb;
  } cases[] = {
      {2, 1, {128, 50, 128, 200}, {50, 50, 50, 200, 200, 200}},
      {2, 1, {128, 10, 0, 10}, {0, 101, 10, 0, 101, 10}},
      // An odd last pixel takes the Cb of its own pair; an even one at the
      // end of the input has no Cr after it and takes it as neutral.
      {1, 1, {100, 80}, {80, 89, 30}},
      {2, 1, {60, 100, 128, 100}, {100, 123, 0, 100, 123, 0}},
      {3, 1, {128, 90, 128, 90, 200, 90}, {90, 90, 90, 90, 65, 217, 90, 65, 217}},
  };
  for (const Case& c : cases) {
    // Exactly the bytes of the input, so that a read past them is caught.
    std::vector<uint8_t> input(c.packed);
    KMImage image;
    ASSERT_TRUE(image.FromUYVY(c.w, c.h, input.data()));
    EXPECT_EQ(image.Channels(), 3);
    EXPECT_EQ(Samples(image), c.rgb) << c.w;
  }

  // White packs to Y 255 (262 held) and neutral chroma; a one-channel
  // sample of 250 to Y 255.
  KMImage white = Make(2, 1, 8, 3, {255, 255, 255, 255, 255, 255});
  white.ToUYVY();
  EXPECT_EQ(white.Channels(), 2);
  EXPECT_EQ(std::vector<int32_t>(white.Data(), white.Data() + 4),
            (std::vector<int32_t>{128, 255, 128, 255}));
  KMImage mono = Make(3, 1, 8, 1, {250, 100, 0});
  mono.ToUYVY();
  EXPECT_EQ(std::vector<int32_t>(mono.Data(), mono.Data() + 6),
            (std::vector<int32_t>{128, 255, 128, 103, 128, 0}));
  KMImage colour = Make(2, 1, 8, 3, {200, 40, 30, 10, 20, 240});
  colour.ToUYVY();
  // Y = (299 R + 587 G + 144 B) / 1000; Cb of the even pixel, Cr of the odd.
  EXPECT_EQ(std::vector<int32_t>(colour.Data(), colour.Data() + 4),
            (std::vector<int32_t>{128 - (169 * 200 + 331 * 40 - 499 * 30) / 1000,
                                  (299 * 200 + 587 * 40 + 144 * 30) / 1000,
                                  128 - (-499 * 10 + 418 * 20 + 81 * 240) / 1000,
                                  (299 * 10 + 587 * 20 + 144 * 240) / 1000}));
  KMImage deep = Make(1, 1, 16, 1, {4000});
  deep.ToUYVY();
  EXPECT_EQ(deep.Channels(), 1);  // 16-bit images stay
}

TEST(KMImageTest, GreyValuesAndDepth) {
  const KMImage colour = Make(2, 1, 8, 3, {10, 20, 30, 100, 100, 100});
  struct Case {
    const KMImage* image;
    int32_t x, y, grey;
  };
  const KMImage mono = Make(2, 1, 8, 1, {7, 9});
  const KMImage packed = Make(2, 1, 8, 2, {128, 60, 128, 61});
  const KMImage deep = Make(2, 1, 16, 1, {7, 9});
  const KMImage white = Make(1, 1, 8, 3, {255, 255, 255});
  const Case cases[] = {
      {&colour, 1, 0, 103},  // 1030 x 100 / 1000
      {&white, 0, 0, 255},   // 262 held
      {&mono, 1, 0, 9},     {&packed, 1, 0, 61}, {&colour, 2, 0, -1},
      {&colour, 0, -1, -1}, {&deep, 0, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.image->GrayAt(c.x, c.y), c.grey) << c.x;

  // Grey conversion gives a compact one-channel image.
  KMImage grey = colour;
  grey.ToGray();
  EXPECT_EQ(grey.Channels(), 1);
  EXPECT_EQ(Samples(grey), (std::vector<int32_t>{(299 * 10 + 587 * 20 + 144 * 30) / 1000, 103}));
  KMImage grey16 = Make(2, 1, 16, 3, {65535, 65535, 65535, 1000, 2000, 3000});
  grey16.ToGray();
  EXPECT_EQ(Samples(grey16),
            (std::vector<int32_t>{65535, (299 * 1000 + 587 * 2000 + 144 * 3000) / 1000}));
  KMImage luma = packed;
  luma.ToGray();
  EXPECT_EQ(Samples(luma), (std::vector<int32_t>{60, 61}));

  // To 8 bits: the high byte of every sample, three channels included.
  KMImage narrow = Make(2, 1, 16, 3, {0x1234, 0xFF00, 0x00FF, 0xABCD, 0x8000, 0x7FFF});
  narrow.To8Bit();
  EXPECT_EQ(narrow.Bits(), 8);
  EXPECT_EQ(Samples(narrow), (std::vector<int32_t>{0x12, 0xFF, 0x00, 0xAB, 0x80, 0x7F}));
}

TEST(KMImageTest, Threshold) {
  struct Case {
    int32_t bits, channels;
    std::vector<int32_t> in, out;
  } cases[] = {
      {8, 1, {100, 101, 0}, {0, 255, 0}},
      {8, 3, {90, 100, 120, 100, 100, 100}, {255, 255, 255, 0, 0, 0}},  // means 103 and 100
      {16, 1, {100, 101, 65535}, {0, 65535, 65535}},
      {16, 3, {90, 100, 120, 101, 0, 500}, {0, 0, 65535, 65535, 0, 65535}},
  };
  for (const Case& c : cases) {
    KMImage image = Make(int32_t(c.in.size()) / c.channels, 1, c.bits, c.channels, c.in);
    image.Threshold(100);
    EXPECT_EQ(Samples(image), c.out) << c.bits << " " << c.channels;
  }
}

TEST(KMImageTest, MeanStdDevAndSharpness) {
  const KMImage values = Make(4, 2, 8, 1, {2, 4, 4, 4, 5, 5, 7, 9});
  struct Case {
    int32_t x, y, w, h, deviation, mean;
  } cases[] = {
      {0, 0, 4, 2, 2, 5},    // 32 / 7 = 4, root 2
      {0, 0, 1, 1, 0, 2},    // one pixel
      {-3, -3, 5, 4, 1, 3},  // clipped to row 0, columns 0..1: 2, 4, 5, 5
      {2, 1, 10, 10, 1, 8},  // clipped to 7, 9
      {4, 0, 2, 2, 0, 0},    // nothing left
      {0, 0, 0, 2, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t mean = -1;
    EXPECT_EQ(values.MeanStdDev(c.x, c.y, c.w, c.h, &mean), c.deviation) << c.x << "," << c.y;
    EXPECT_EQ(mean, c.mean) << c.x << "," << c.y;
  }
  const KMImage constant = Make(6, 6, 8, 1, std::vector<int32_t>(36, 77));
  int32_t mean = 0;
  EXPECT_EQ(constant.MeanStdDev(0, 0, 6, 6, &mean), 0);
  EXPECT_EQ(mean, 77);
  EXPECT_EQ(Make(2, 2, 16, 1, {1, 2, 3, 4}).MeanStdDev(0, 0, 2, 2), 0);

  // Flat and 16-bit images score 0; an edge scores; rectangles that reach
  // the border are measured inside it.
  EXPECT_EQ(constant.Sharpness(1, 1, 4, 4), 0.0);
  EXPECT_EQ(Make(8, 8, 16, 1, std::vector<int32_t>(64, 300)).Sharpness(1, 1, 6, 6), 0.0);
  std::vector<int32_t> edge(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) edge[size_t(y * 64 + x)] = x + y < 64 ? 40 : 200;
  const KMImage sharp = Make(64, 64, 8, 1, edge);
  const double inside = sharp.Sharpness(1, 1, 62, 62);
  EXPECT_GT(inside, 0.0);
  EXPECT_EQ(sharp.Sharpness(-20, -20, 200, 200), inside);
  std::vector<int32_t> soft(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      soft[size_t(y * 64 + x)] = 40 + std::max(0, std::min(160, (x + y - 48) * 5));
  EXPECT_GT(inside, Make(64, 64, 8, 1, soft).Sharpness(1, 1, 62, 62));
}

}  // namespace
}  // namespace km
