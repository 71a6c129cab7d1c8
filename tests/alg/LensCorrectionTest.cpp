// The program's entry points: the engines' start and release, the in-place
// correction of frames, the display maps of mono images and the sharpness
// score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KMTestSupport.h"
#include "LdcTestSupport.h"
#include "alg/LensCorrection.h"

namespace km {
namespace {

using test::TempDirTest;

int Sample(const wxImage& image, int i) {
  const unsigned char* d = image.GetData();
  return image.GetBits() == 16 ? d[2 * i] | d[2 * i + 1] << 8 : d[i];
}

void SetSample(wxImage& image, int i, int v) {
  unsigned char* d = image.GetData();
  if (image.GetBits() == 16) {
    d[2 * i] = static_cast<unsigned char>(v);
    d[2 * i + 1] = static_cast<unsigned char>(v >> 8);
  } else {
    d[i] = static_cast<unsigned char>(v);
  }
}

class LensCorrectionTest : public TempDirTest {
 protected:
  void TearDown() override {
    ReleaseLensCorrection();
    TempDirTest::TearDown();
  }
};

TEST_F(LensCorrectionTest, FramesAreCorrectedInPlaceByZoomStep) {
  test::WriteTableFile("storage/ldc/CorrectionTable_8x6_zoom2.txt", 8, 6, [](int32_t x, int32_t y) {
    return x == 1 && y == 1 ? std::make_pair(237, 181) : test::IdentityEntry(x, y);
  });
  wxImage frame(8, 6, false, 1, 16);
  for (int i = 0; i < 48; ++i) SetSample(frame, i, 1000 * (i % 8) + 3000 * (i / 8) + 7);
  const wxImage before = frame.Copy();
  // Never started: the apply starts the correction engine itself.
  ASSERT_EQ(ApplyLensCorrection(frame, 2), 0);
  EXPECT_TRUE(LensCorrectionReady());
  EXPECT_EQ(Sample(frame, 9), 7807);
  EXPECT_EQ(Sample(frame, 10), Sample(before, 10));
  // No table for zoom 5: unchanged, 108.
  wxImage copy = before.Copy();
  EXPECT_EQ(ApplyLensCorrection(copy, 5), 108);
  EXPECT_EQ(memcmp(copy.GetData(), before.GetData(), size_t(before.GetDataSize())), 0);
  // Colour frames are refused and left as they are.
  wxImage colour(8, 6, false, 3, 8);
  for (int i = 0; i < colour.GetDataSize(); ++i) colour.GetData()[i] = static_cast<unsigned char>(i);
  const wxImage colourBefore = colour.Copy();
  EXPECT_EQ(ApplyLensCorrection(colour, 2), 1005);
  EXPECT_EQ(memcmp(colour.GetData(), colourBefore.GetData(), size_t(colour.GetDataSize())), 0);
  wxImage empty;
  EXPECT_EQ(ApplyLensCorrection(empty, 2), 1002);
}

TEST_F(LensCorrectionTest, EnginesStartOnceAndReleaseCompletely) {
  for (int round = 0; round < 2; ++round) {
    InitLensCorrection();
    InitLensCorrection();  // a second start is ignored
    EXPECT_TRUE(LensCorrectionReady());
    EXPECT_TRUE(LensCalibrationReady());
    ReleaseLensCorrection();
    EXPECT_FALSE(LensCorrectionReady());
    EXPECT_FALSE(LensCalibrationReady());
  }
  FactoryLdcCalibrationInit();
  FactoryLdcCalibrationRelease();
  // After the release a full frame still corrects (per-call buffers).
  wxImage frame(2736, 1920, true, 1, 16);
  EXPECT_EQ(FactoryLdcApply(frame, 0), 108);
}

TEST(MapMono, DisplayLevels) {
  wxImage grey(4, 1, false, 1, 8);
  const int samples[] = {0, 131, 200, 255};
  for (int i = 0; i < 4; ++i) SetSample(grey, i, samples[i]);
  struct Case {
    float lo, hi;
    bool invert;
    int expected[4];
  };
  const Case cases[] = {
      {0, 1, false, {0, 131, 200, 255}},
      {0, 1, true, {255, 124, 55, 0}},
      {0.5f, 0.51f, false, {0, 133, 255, 255}},   // range raised to 0.03: int(4 / 0.03)
      {0.98f, 0.98f, false, {0, 0, 0, 0}},         // a range of 0 stays 0
      {0.98f, 0.98f, true, {255, 255, 255, 255}},
      {0.2f, 0.6f, false, {0, 199, 255, 255}},     // 80 / (0.6f - 0.2f), a little above 0.4
      {0.985f, 0.99f, false, {0, 0, 0, 255}},      // a tiny range: limited, not overflowed
      {NAN, 0.5f, false, {0, 0, 0, 0}},            // levels from a damaged record
      {0.1f, NAN, true, {255, 255, 255, 255}},
      {-INFINITY, INFINITY, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    wxImage out;
    ASSERT_TRUE(MapMonoToGray(grey, out, c.invert, c.lo, c.hi));
    ASSERT_EQ(out.GetChannels(), 1);
    wxImage rgb;
    ASSERT_TRUE(MapMonoToRgb(grey, rgb, c.invert, false, c.lo, c.hi));
    ASSERT_EQ(rgb.GetChannels(), 3);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Sample(out, i), c.expected[i]) << c.lo << " " << c.hi << " sample " << i;
      EXPECT_EQ(rgb.GetData()[3 * i], c.expected[i]);
      EXPECT_EQ(rgb.GetData()[3 * i + 2], c.expected[i]);
    }
  }
  // Saturated samples turn yellow, also inverted, at either depth.
  wxImage marked;
  ASSERT_TRUE(MapMonoToRgb(grey, marked, true, true, 0, 1));
  EXPECT_EQ(marked.GetData()[9], 255);
  EXPECT_EQ(marked.GetData()[10], 255);
  EXPECT_EQ(marked.GetData()[11], 0);
  EXPECT_EQ(marked.GetData()[3], 124);
  wxImage wide(2, 1, false, 1, 16);
  SetSample(wide, 0, 65535);
  SetSample(wide, 1, 32768);
  ASSERT_TRUE(MapMonoToRgb(wide, marked, false, true, 0.5f, 1));
  EXPECT_EQ(marked.GetBits(), 16);
  EXPECT_EQ(Sample(marked, 0), 65535);
  EXPECT_EQ(Sample(marked, 2), 0);
  EXPECT_EQ(Sample(marked, 3), int((32768 - 32767) / 0.5f));
  ASSERT_TRUE(MapMonoToGray(wide, marked, false, 0.5f, 1));
  EXPECT_EQ(Sample(marked, 0), 65535);
  // Only one-channel sources map; the destination stays as it was.
  wxImage colour(2, 2, true, 3, 8), kept(1, 1, true, 1, 8);
  EXPECT_FALSE(MapMonoToGray(colour, kept, false, 0, 1));
  EXPECT_FALSE(MapMonoToRgb(colour, kept, false, true, 0, 1));
  EXPECT_EQ(kept.GetWidth(), 1);
  // The source itself as destination.
  ASSERT_TRUE(MapMonoToRgb(grey, grey, false, false, 0, 1));
  EXPECT_EQ(grey.GetChannels(), 3);
  EXPECT_EQ(grey.GetData()[3], 131);
}

// The one-pass display rendering equals the map into 16-bit colour followed
// by the 8-bit resample to the same size, for every 16-bit sample and levels
// that cover the map's special cases.
TEST(MapMono, HighBytesEqualTheMapThenTheResample) {
  wxImage ramp(256, 256, false, 1, 16);
  for (int v = 0; v < 65536; ++v) SetSample(ramp, v, v);
  struct Case {
    float lo, hi;
  };
  const Case cases[] = {{0, 1},          {0.2f, 0.6f}, {0.5f, 0.51f}, {0.98f, 0.98f},
                        {0.985f, 0.99f}, {0.6f, 0.2f}, {NAN, 0.5f},   {0.1f, NAN},
                        {-1, 2},         {0.0001f, 0.0002f}, {-INFINITY, INFINITY}};
  for (const Case& c : cases) {
    for (bool invert : {false, true}) {
      for (bool mark : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.lo << " " << c.hi << " invert " << invert
                                        << " mark " << mark);
        wxImage wide, expected, fused;
        ASSERT_TRUE(MapMonoToRgb(ramp, wide, invert, mark, c.lo, c.hi));
        ASSERT_TRUE(expected.ResampleBilinear(wide, 256, 256, 8));
        ASSERT_TRUE(MapMonoToRgbHighBytes(ramp, fused, invert, mark, c.lo, c.hi));
        ASSERT_EQ(fused.GetChannels(), 3);
        ASSERT_EQ(fused.GetBits(), 8);
        ASSERT_EQ(fused.GetDataSize(), expected.GetDataSize());
        const int differ = int(std::mismatch(fused.GetData(),
                                             fused.GetData() + fused.GetDataSize(),
                                             expected.GetData()).first -
                               fused.GetData());
        EXPECT_EQ(differ, fused.GetDataSize()) << "first difference at sample " << differ / 3;
      }
    }
  }
  // A pixel count that is no multiple of the blocks the map works in, with
  // saturated samples inside a block and in the rest.
  wxImage odd(5, 3, false, 1, 16);
  for (int v = 0; v < 15; ++v) SetSample(odd, v, v == 3 || v == 13 ? 65535 : v * 4000);
  for (bool invert : {false, true}) {
    SCOPED_TRACE(testing::Message() << "odd size, invert " << invert);
    wxImage wide, expected, fused;
    ASSERT_TRUE(MapMonoToRgb(odd, wide, invert, true, 0.1f, 0.8f));
    ASSERT_TRUE(expected.ResampleBilinear(wide, 5, 3, 8));
    ASSERT_TRUE(MapMonoToRgbHighBytes(odd, fused, invert, true, 0.1f, 0.8f));
    ASSERT_EQ(fused.GetDataSize(), expected.GetDataSize());
    EXPECT_TRUE(std::equal(fused.GetData(), fused.GetData() + fused.GetDataSize(), expected.GetData()));
    EXPECT_EQ(fused.GetData()[3 * 13 + 2], 0) << "the saturated sample in the rest is yellow";
  }

  // Only one-channel 16-bit sources; the destination stays as it was.
  wxImage narrow(2, 2, true, 1, 8), colour(2, 2, true, 3, 16), kept(1, 1, true, 1, 8);
  EXPECT_FALSE(MapMonoToRgbHighBytes(narrow, kept, false, false, 0, 1));
  EXPECT_FALSE(MapMonoToRgbHighBytes(colour, kept, false, false, 0, 1));
  EXPECT_FALSE(MapMonoToRgbHighBytes(wxImage(), kept, false, false, 0, 1));
  EXPECT_EQ(kept.GetWidth(), 1);
}

TEST(Sharpness, VerticalStepFlatAndOtherDepths) {
  wxImage step(40, 30, false, 1, 8);
  for (int i = 0; i < 40 * 30; ++i) SetSample(step, i, i % 40 < 20 ? 50 : 150);
  // 56 edge pixels with gradient 300 and largest difference 100; the 2 % of
  // 38 x 28 (21 pixels) score 100 x 100.
  EXPECT_EQ(SharpnessScore(step, 0, 0, 40, 30), 10000.0f);
  EXPECT_EQ(SharpnessScore(step, -10, -10, 1000, 1000), 10000.0f);  // clipped into the image
  EXPECT_EQ(SharpnessScore(step, 1, 1, 10, 28), 0.0f);               // no edge inside
  wxImage flat(40, 30, true, 1, 8);
  EXPECT_EQ(SharpnessScore(flat, 5, 5, 20, 20), 0.0f);
  wxImage bright(10, 10, false, 1, 8);
  memset(bright.GetData(), 254, 100);
  EXPECT_EQ(SharpnessScore(bright, 1, 1, 8, 8), 0.0f);
  wxImage tiny(1, 1, true, 1, 8);
  EXPECT_EQ(SharpnessScore(tiny, 0, 0, 1, 1), 0.0f);
  wxImage wide(40, 30, true, 1, 16);
  EXPECT_EQ(SharpnessScore(wide, 0, 0, 40, 30), -1.0f);
}

// Scores of noisy patterns over whole images and clipped rectangles, as the
// autofocus and the alignment regions have them; the values are those of
// the score's first, plain form, which a faster form must keep.
TEST(Sharpness, NoisyPatternsKeepTheirScores) {
  const auto pattern = [](int kind) {
    wxImage image(96, 72, false, 1, 8);
    uint32_t state = 12345u + uint32_t(kind);
    for (int y = 0; y < 72; ++y) {
      for (int x = 0; x < 96; ++x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const int noise = int(state % 9) - 4;
        int v = int(state % 256);                                         // noise alone
        if (kind == 0) v = ((x / 12 + y / 12) % 2 ? 190 : 40) + noise;  // checkerboard
        if (kind == 1) v = 20 + (x * 3 + y * 2) % 200 + noise;          // ramps
        image.GetData()[y * 96 + x] = static_cast<unsigned char>(std::max(0, std::min(255, v)));
      }
    }
    return image;
  };
  const float expected[3][3] = {{15195, 15262, 12359}, {848, 941, 900}, {15849, 14479, 15944}};
  for (int kind = 0; kind < 3; ++kind) {
    const wxImage image = pattern(kind);
    EXPECT_EQ(SharpnessScore(image, 0, 0, 96, 72), expected[kind][0]) << kind;
    EXPECT_EQ(SharpnessScore(image, 10, 8, 40, 30), expected[kind][1]) << kind;
    EXPECT_EQ(SharpnessScore(image, 50, 40, 60, 60), expected[kind][2]) << kind;  // clipped
  }
}

}  // namespace
}  // namespace km
