// The correction records: the image record and its transfers to and from
// the image container, planes, the step set and the small helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "CorrectionTestSupport.h"
#include "imageprocess/AlgoImage.h"

namespace km {
namespace {

using test::MakeImage;
using test::MakeRecord;
using test::SamplesOf;

std::vector<uint16_t> Ramp(size_t n, uint16_t start, uint16_t step) {
  std::vector<uint16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint16_t(start + i * step);
  return v;
}

TEST(AlgoImageTest, LoadAndStoreKeepLayoutAndEveryByte) {
  const wxImage source = MakeImage(4, 2, 3, 16, Ramp(24, 1000, 2311));
  AlgoImage record;
  record.LoadFrom(source);
  EXPECT_EQ(record.Width(), 4);
  EXPECT_EQ(record.Height(), 2);
  EXPECT_EQ(record.Channels(), 3);
  EXPECT_EQ(record.Bits(), 16);
  EXPECT_EQ(record.ByteSize(), 48);
  EXPECT_EQ(memcmp(record.Data(), source.GetData(), 48), 0);

  wxImage out;
  ASSERT_TRUE(record.StoreTo(out));
  ASSERT_TRUE(out.IsOk());
  EXPECT_EQ(out.GetWidth(), 4);
  EXPECT_EQ(out.GetHeight(), 2);
  EXPECT_EQ(out.GetChannels(), 3);
  EXPECT_EQ(out.GetBits(), 16);
  EXPECT_EQ(memcmp(out.GetData(), source.GetData(), 48), 0);

  // An image without data gives an empty record, and an empty record an
  // image without data.
  record.LoadFrom(wxImage());
  EXPECT_TRUE(record.IsEmpty());
  EXPECT_EQ(record.Width() | record.Height() | record.Channels() | record.Bits(), 0);
  ASSERT_TRUE(record.StoreTo(out));
  EXPECT_FALSE(out.IsOk());
}

TEST(AlgoImageTest, CopyToKeepsTheTargetBufferOnlyForTheSameLayout) {
  const AlgoImage source = MakeRecord(3, 2, 1, 16, Ramp(6, 7, 1000));
  AlgoImage same(3, 2, 1, 16);
  const uint8_t* kept = same.Data();
  source.CopyTo(same);
  EXPECT_EQ(same.Data(), kept);
  EXPECT_EQ(SamplesOf(same), SamplesOf(source));

  AlgoImage other(5, 5, 3, 8);
  source.CopyTo(other);
  EXPECT_TRUE(other.SameLayout(source));
  EXPECT_EQ(SamplesOf(other), SamplesOf(source));

  // Copies are deep.
  AlgoImage copy(source);
  copy.Words()[0] = 1;
  EXPECT_EQ(source.Words()[0], 7);
}

TEST(AlgoImageTest, ASharedSourceIsNeverWritten) {
  const std::vector<uint16_t> samples = Ramp(12, 5, 3);
  const wxImage source = MakeImage(4, 3, 1, 16, samples);
  const unsigned char* bytes = source.GetData();

  // Reading does not copy; the first write does, into a buffer of its own.
  AlgoImage written;
  written.ShareFrom(source);
  EXPECT_TRUE(written.IsShared());
  EXPECT_EQ(static_cast<const AlgoImage&>(written).Data(), bytes);
  written.Words()[0] = 999;
  EXPECT_FALSE(written.IsShared());
  EXPECT_EQ(SamplesOf(source), samples);
  EXPECT_EQ(SamplesOf(written)[0], 999);

  // A pass reads the shared samples and writes a buffer of its own; a pass
  // that fails leaves the record sharing them.
  AlgoImage passed;
  passed.ShareFrom(source);
  EXPECT_FALSE(passed.Rewrite([](const uint8_t*, uint8_t* out) {
    out[0] = 1;
    return false;
  }));
  EXPECT_TRUE(passed.IsShared());
  EXPECT_TRUE(passed.Rewrite([](const uint8_t* in, uint8_t* out) {
    for (int i = 0; i < 24; ++i) out[i] = uint8_t(in[i] + 1);
  }));
  EXPECT_FALSE(passed.IsShared());
  EXPECT_EQ(SamplesOf(source), samples);
  EXPECT_EQ(SamplesOf(passed)[1], samples[1] + 0x0101);

  // Copies of a shared record are records of their own.
  AlgoImage shared;
  shared.ShareFrom(source);
  AlgoImage copy(shared);
  EXPECT_FALSE(copy.IsShared());
  EXPECT_EQ(SamplesOf(copy), samples);
}

TEST(AlgoImageTest, MoveToHandsOverTheBufferAndReuseTakesTheOutputs) {
  AlgoImage record = MakeRecord(5, 2, 1, 8, Ramp(10, 1, 1));
  const uint8_t* own = record.Data();
  wxImage output;
  ASSERT_TRUE(record.MoveTo(output));
  EXPECT_TRUE(record.IsEmpty());
  EXPECT_EQ(output.GetData(), own);
  EXPECT_EQ(SamplesOf(output), Ramp(10, 1, 1));

  // The next result of that layout goes into the output's buffer again.
  const wxImage source = MakeImage(5, 2, 1, 8, Ramp(10, 50, 2));
  AlgoImage next;
  next.ShareFrom(source);
  next.ReuseBufferOf(output);
  EXPECT_FALSE(output.IsOk());
  next.Rewrite([](const uint8_t* in, uint8_t* out) {
    for (int i = 0; i < 10; ++i) out[i] = uint8_t(in[i] * 2);
  });
  ASSERT_TRUE(next.MoveTo(output));
  EXPECT_EQ(output.GetData(), own);
  EXPECT_EQ(SamplesOf(output), Ramp(10, 100, 4));
  EXPECT_EQ(SamplesOf(source), Ramp(10, 50, 2));

  // A buffer the output shares with another image is left to that image.
  wxImage other = output;
  AlgoImage third;
  third.ShareFrom(source);
  third.ReuseBufferOf(output);
  third.Data()[0] = 7;
  ASSERT_TRUE(third.MoveTo(output));
  EXPECT_NE(output.GetData(), other.GetData());
  EXPECT_EQ(SamplesOf(other), Ramp(10, 100, 4));
  EXPECT_EQ(SamplesOf(output)[0], 7);

  // A shared record that nothing wrote still gives the output a copy.
  AlgoImage untouched;
  untouched.ShareFrom(source);
  ASSERT_TRUE(untouched.MoveTo(output));
  EXPECT_NE(output.GetData(), source.GetData());
  EXPECT_EQ(SamplesOf(output), Ramp(10, 50, 2));
}

TEST(AlgoImageTest, LayoutsThatAreNoImageGiveAnEmptyRecord) {
  for (const auto& layout : std::vector<std::vector<int32_t>>{
           {-1, 5, 1, 16}, {5, -1, 1, 8}, {65536, 65536, 3, 16}, {3, 3, -1, 8}}) {
    const AlgoImage record(layout[0], layout[1], layout[2], layout[3]);
    EXPECT_TRUE(record.IsEmpty()) << layout[0] << "x" << layout[1];
    EXPECT_EQ(record.Width(), 0);
  }
  AlgoImage record(4, 4, 1, 16);
  record.Reshape(-3, 4, 1, 16);
  EXPECT_TRUE(record.IsEmpty());
}

TEST(AlgoImageTest, SplitAndMergePlanes) {
  for (int bits : {8, 16}) {
    const std::vector<uint16_t> samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const AlgoImage image = MakeRecord(2, 2, 3, bits, samples);
    std::vector<AlgoImage> planes;
    SplitPlanes(image, planes);
    ASSERT_EQ(planes.size(), 3u);
    EXPECT_EQ(SamplesOf(planes[0]), (std::vector<uint16_t>{1, 4, 7, 10}));
    EXPECT_EQ(SamplesOf(planes[1]), (std::vector<uint16_t>{2, 5, 8, 11}));
    EXPECT_EQ(SamplesOf(planes[2]), (std::vector<uint16_t>{3, 6, 9, 12}));
    EXPECT_EQ(planes[2].Bits(), bits);

    // A list of three planes of the right layout keeps its planes.
    SplitPlanes(MakeRecord(2, 2, 3, bits, std::vector<uint16_t>(12, 9)), planes);
    ASSERT_EQ(planes.size(), 3u);
    EXPECT_EQ(SamplesOf(planes[1]), std::vector<uint16_t>(4, 9));

    AlgoImage merged;
    SplitPlanes(image, planes);
    MergePlanes(planes, merged);
    EXPECT_TRUE(merged.SameLayout(image));
    EXPECT_EQ(SamplesOf(merged), samples);
  }

  // Nothing for a one-channel record, nor for a list of two planes or of
  // unequal planes.
  std::vector<AlgoImage> planes;
  SplitPlanes(MakeRecord(2, 2, 1, 16, {1, 2, 3, 4}), planes);
  EXPECT_TRUE(planes.empty());
  AlgoImage untouched = MakeRecord(1, 1, 1, 8, {42});
  planes.assign(2, MakeRecord(2, 2, 1, 8, {1, 2, 3, 4}));
  MergePlanes(planes, untouched);
  EXPECT_EQ(SamplesOf(untouched), std::vector<uint16_t>{42});
  planes.push_back(MakeRecord(2, 1, 1, 8, {1, 2}));
  MergePlanes(planes, untouched);
  EXPECT_EQ(SamplesOf(untouched), std::vector<uint16_t>{42});
}

TEST(ProcessFlowModeTest, ExposureSelectorsFlipBelowTheirLimitAndSetFromIt) {
  struct Case {
    int32_t start;
    int32_t value;
    int32_t dark;   // after SelectDarkByExposure
    int32_t noise;  // after SelectNoiseByExposure
  } cases[] = {
      {0, 59, 0x01, 0x08}, {0x01, 59, 0x00, 0x09}, {0x09, 19, 0x08, 0x01},
      {0, 60, 0x01, 0x08}, {0x01, 60, 0x01, 0x09}, {0x08, 20, 0x09, 0x08},
  };
  for (const Case& c : cases) {
    ProcessFlowMode dark(c.start), noise(c.start);
    EXPECT_EQ(dark.SelectDarkByExposure(c.value).bits, c.dark) << c.start << " " << c.value;
    EXPECT_EQ(noise.SelectNoiseByExposure(c.value).bits, c.noise) << c.start << " " << c.value;
  }
  ProcessFlowMode mode;
  EXPECT_EQ(mode.bits, 0);
  EXPECT_EQ(mode.Add(0x11).Add(0x02).Toggle(0x12).bits, 0x01);
}

TEST(AlgoImageTest, ClampIntAndRectMax) {
  int32_t v = 300;
  EXPECT_EQ(ClampInt(v, 0, 255), 255);
  EXPECT_EQ(v, 255);
  v = -4;
  EXPECT_EQ(ClampInt(v, 0, 255), 0);
  v = 17;
  EXPECT_EQ(ClampInt(v, 0, 255), 17);

  // 4 x 3, one channel: row r, column c holds 10 r + c, with one peak.
  std::vector<uint16_t> samples;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) samples.push_back(uint16_t(10 * r + c));
  samples[1 * 4 + 1] = 60000;
  const AlgoImage image = MakeRecord(4, 3, 1, 16, samples);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    SampleRectF rect;
    int32_t max;
  } cases[] = {
      {{0, 0, 4, 3}, 60000},   {{2, 0, 2, 3}, 23},  // columns 2 and 3
      {{1.9, 0, 1.2, 1}, 2},                        // columns 1 and 2 after truncation, row 0
      {{2, 1, 50, 50}, 23},                         // clipped at the right and the bottom
      {{-5, -5, 7, 7}, 60000},                      // a negative origin is clipped
      {{9, 0, 3, 3}, 0},                            // origin past the image
      {{0, 0, 0, 3}, 0},                            // empty
      {{nan, 0, 2, 2}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AlgoImageRectMax(image, c.rect), c.max) << c.rect.x << "," << c.rect.y;
  EXPECT_EQ(AlgoImageRectMax(MakeRecord(2, 1, 3, 8, {9, 9, 9, 9, 9, 9}), {0, 0, 2, 1}), 0);
  EXPECT_EQ(AlgoImageRectMax(MakeRecord(2, 1, 1, 8, {9, 200}), {0, 0, 2, 1}), 200);
}

}  // namespace
}  // namespace km
