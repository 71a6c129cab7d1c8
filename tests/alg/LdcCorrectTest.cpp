// The streamed correction on crafted small tables: sampling and threshold,
// the zoom fallback, segment boundaries, the cut-out, the guards against
// damaged tables; and the nearest-sample variants and the crop ratio.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "KMTestSupport.h"
#include "LdcTestSupport.h"
#include "alg/LdcCorrect.h"
#include "alg/LdcEngine.h"

namespace km {
namespace {

using test::IdentityEntry;
using test::OwnedImage;
using test::TempDirTest;
using test::WriteTableFile;

class LdcCorrectTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    LdcCorrectionInit(64, 48);
  }
  void TearDown() override {
    LdcCorrectionRelease();
    TempDirTest::TearDown();
  }
};

// 8 x 6 with three crafted entries, identity elsewhere.
std::pair<int32_t, int32_t> Crafted(int32_t x, int32_t y) {
  if (x == 1 && y == 1) return {237, 181};  // fx 37, fy 81 from (2, 1)
  if (x == 2 && y == 1) return {201, 100};  // fx 1: within threshold 1
  if (x == 3 && y == 1) return {202, 100};  // fx 2: interpolated
  return IdentityEntry(x, y);
}

TEST_F(LdcCorrectTest, FixedPointSamplingAndThreshold) {
  WriteTableFile("ldc/CorrectionTable_8x6_zoom7.txt", 8, 6, Crafted);
  OwnedImage grey(8, 6, 8), wide(8, 6, 16);
  grey.Fill([](int x, int y) { return uint32_t(10 * x + 30 * y); });
  wide.Fill([](int x, int y) { return uint32_t(1000 * x + 3000 * y + 7); });
  OwnedImage greyOut(8, 6, 8), wideOut(8, 6, 16);
  ASSERT_EQ(iMapTable_Bilinear_SegmentTable("ldc/", grey.View(), greyOut.View(), 1, false, 7), 0);
  ASSERT_EQ(iMapTable_Bilinear_SegmentTable("ldc/", wide.View(), wideOut.View(), 1, false, 7), 0);
  // ((3000 * 81 + 50) / 100 + 5370 + 50) / 100
  EXPECT_EQ(greyOut.At(1, 1), 78u);
  EXPECT_EQ(wideOut.At(1, 1), 7807u);
  EXPECT_EQ(wideOut.At(2, 1), 5007u);  // copied
  EXPECT_EQ(wideOut.At(3, 1), 5027u);  // (502700 + 50) / 100
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      if (y != 1 || x < 1 || x > 3) {
        EXPECT_EQ(greyOut.At(x, y), grey.At(x, y));
        EXPECT_EQ(wideOut.At(x, y), wide.At(x, y));
      }
  EXPECT_STREQ(LdcAlgorithmVersionText(), "1.0.5    ");
  EXPECT_STREQ(LdcSoftVersionText(), "1.0.1    ");
}

TEST_F(LdcCorrectTest, ZoomStepsZeroToTwoFallBackToTheZeroTable) {
  WriteTableFile("ldc/CorrectionTable_8x6_zoom0.txt", 8, 6, Crafted);
  OwnedImage src(8, 6, 16);
  src.Fill([](int x, int y) { return uint32_t(1000 * x + 3000 * y + 7); });
  for (int zoom : {0, 1, 2}) {
    OwnedImage out(8, 6, 16);
    EXPECT_EQ(iMapTable_Bilinear_SegmentTable("ldc/", src.View(), out.View(), 1, false, zoom), 0);
    EXPECT_EQ(out.At(1, 1), 7807u) << zoom;
  }
  OwnedImage out(8, 6, 16);
  EXPECT_EQ(iMapTable_Bilinear_SegmentTable("ldc/", src.View(), out.View(), 1, false, 3), 108);
  EXPECT_EQ(out.bytes, src.bytes);
  CorrectionTableHeader header;
  ASSERT_EQ(GetCorrectionHeader(&header, 0), 0);
  EXPECT_EQ(LastTableHeader().largest, 0);
  EXPECT_EQ(LastTableHeader().width, 8);
  EXPECT_EQ(LastTableHeader().height, 6);
  // A table whose size is not 48 + W x H x 8 is no table.
  const std::string good = test::ReadFile("ldc/CorrectionTable_8x6_zoom0.txt");
  ASSERT_TRUE(test::WriteFile("ldc/CorrectionTable_8x6_zoom0.txt", good.substr(0, good.size() - 8)));
  OwnedImage again(8, 6, 16);
  EXPECT_EQ(iMapTable_Bilinear_SegmentTable("ldc/", src.View(), again.View(), 1, false, 0), 108);
  EXPECT_EQ(again.bytes, src.bytes);
}

TEST_F(LdcCorrectTest, SegmentBoundaries) {
  // A vertical flip: every row must come from its own segment's entries.
  for (int height : {100, 101, 50, 1}) {
    for (bool started : {true, false}) {
      if (!started) LdcCorrectionRelease();
      const std::string name = "ldc/CorrectionTable_8x" + std::to_string(height) + "_zoom9.txt";
      WriteTableFile(name, 8, height, [height](int32_t x, int32_t y) {
        return std::make_pair(x * 100, (height - 1 - y) * 100);
      });
      OwnedImage src(8, height, 16), out(8, height, 16);
      src.Fill([](int x, int y) { return uint32_t(100 * y + x); });
      ASSERT_EQ(iMapTable_Bilinear_SegmentTable("ldc/", src.View(), out.View(), 1, false, 9), 0);
      for (int y = 0; y < height; ++y)
        ASSERT_EQ(out.At(5, y), src.At(5, height - 1 - y)) << height << " row " << y;
      LdcCorrectionInit(64, 48);
    }
  }
}

TEST_F(LdcCorrectTest, DamagedEntriesStayInsideTheImage) {
  // Entries far outside, and the interpolation whose lower right neighbour
  // lies one past the last sample (last column of the second-last row).
  WriteTableFile("ldc/CorrectionTable_8x6_zoom4.txt", 8, 6, [](int32_t x, int32_t y) {
    if (x == 0 && y == 0) return std::make_pair(-5000, 99999);
    if (x == 1 && y == 0) return std::make_pair(INT32_MAX, INT32_MIN);
    if (x == 2 && y == 0) return std::make_pair(700, 450);
    return IdentityEntry(x, y);
  });
  OwnedImage src(8, 6, 16), out(8, 6, 16);
  src.Fill([](int x, int y) { return uint32_t(1000 * x + 3000 * y); });
  ASSERT_EQ(iMapTable_Bilinear_SegmentTable("ldc/", src.View(), out.View(), 1, false, 4), 0);
  EXPECT_EQ(out.At(0, 0), src.At(0, 5));
  EXPECT_EQ(out.At(1, 0), src.At(7, 0));
  EXPECT_EQ(out.At(2, 0), (src.At(7, 4) + src.At(7, 5)) / 2);
  // A destination that does not match the source is refused.
  OwnedImage other(8, 5, 16);
  EXPECT_EQ(iMapTable_Bilinear_SegmentTable("ldc/", src.View(), other.View(), 1, false, 4), 1005);
}

TEST_F(LdcCorrectTest, LumaOfTwoSampleImagesOnly) {
  WriteTableFile("ldc/CorrectionTable_8x6_zoom7.txt", 8, 6, Crafted);
  OwnedImage src(8, 6, 8, 1), out(8, 6, 8, 1);
  src.Fill([](int x, int y) { return uint32_t(10 * x + 30 * y); });  // luma one above
  out.Fill([](int, int) { return 200u; });
  ASSERT_EQ(iMapTable_Bilinear_SegmentTable("ldc/", src.View(), out.View(), 1, false, 7), 0);
  // a = int(0.37 * 10 + 51) = 54, b = int(0.37 * 10 + 81) = 84, int(0.81 * 30 + 54) = 78
  EXPECT_EQ(out.Get((1 * 8 + 1) * 2 + 1), 78u);
  EXPECT_EQ(out.Get((4 * 8 + 5) * 2 + 1), src.Get((4 * 8 + 5) * 2 + 1));
  for (int i = 0; i < 48; ++i) EXPECT_EQ(out.Get(2 * i), 200u);
}

TEST_F(LdcCorrectTest, CutOutOfAPreviewFrameWithMarginOne) {
  OwnedImage image(684, 480, 16);
  image.Fill([](int x, int y) { return uint32_t(50 * x + 7 * y); });
  const OwnedImage before = image;
  ASSERT_EQ(CropAndRescale(image.View(), 1), 0);
  // 478 rows, ratio 99, 677 columns from column 3: (0, 0) is cut-out (0, 0).
  EXPECT_EQ(image.At(0, 0), before.At(3, 1));
  EXPECT_EQ(image.At(100, 100), before.At(3 + 99, 1 + 99));
  EXPECT_EQ(image.At(101, 101), 5856u);  // weights 1 and 99 of (102..103, 100..101)
  for (int x = 0; x < 684; ++x) EXPECT_EQ(image.At(x, 479), before.At(x, 479));
  for (int y = 0; y < 480; ++y) EXPECT_EQ(image.At(683, y), before.At(683, y));
  // Column 682 reads cut-out column 675; every row up to 478 has a pair.
  EXPECT_NE(image.At(682, 478), before.At(682, 478));

  // Margins that leave nothing to cut, or no image, change nothing.
  for (int margin : {-3, 0, 240, 500}) {
    OwnedImage same = before;
    ASSERT_EQ(CropAndRescale(same.View(), margin), 0);
    EXPECT_EQ(same.bytes, before.bytes) << margin;
  }
  // A cut narrower than one pixel leaves the image as it is.
  OwnedImage narrow(1, 8, 8);
  narrow.Fill([](int, int y) { return uint32_t(y); });
  const OwnedImage narrowBefore = narrow;
  ASSERT_EQ(CropAndRescale(narrow.View(), 3), 0);
  EXPECT_EQ(narrow.bytes, narrowBefore.bytes);
  // Through the correction with a table whose largest margin is 1.
  WriteTableFile("ldc/CorrectionTable_684x480_zoom5.txt", 684, 480, IdentityEntry, 1);
  OwnedImage out(684, 480, 16);
  OwnedImage src = before;
  ASSERT_EQ(iMapTable_Bilinear_SegmentTable("ldc/", src.View(), out.View(), 1, true, 5), 0);
  EXPECT_EQ(out.bytes, image.bytes);
  // The engine started for a smaller frame serves a larger one.
  LdcCorrectionRelease();
  LdcCorrectionInit(8, 6);
  OwnedImage small(684, 480, 16);
  ASSERT_EQ(iMapTable_Bilinear_SegmentTable("ldc/", src.View(), small.View(), 1, true, 5), 0);
  EXPECT_EQ(small.bytes, image.bytes);
}

TEST_F(LdcCorrectTest, BilinearFetchWeights) {
  OwnedImage cut(2, 2, 8);
  cut.bytes = {10, 20, 30, 40};
  const LdcPoint tl(0, 0), tr(100, 0), bl(0, 100), br(100, 100);
  EXPECT_EQ(BilinearFetch(cut.View(), 0, 0, tl, tr, bl, br, 100), 10);
  EXPECT_EQ(BilinearFetch(cut.View(), 50, 50, tl, tr, bl, br, 100), 25);
  EXPECT_EQ(BilinearFetch(cut.View(), 99, 0, tl, tr, bl, br, 100), (10 * 1 * 100 + 20 * 99 * 100) / 10000);
}

TEST_F(LdcCorrectTest, CropRatioOfAZoomPosition) {
  struct Case {
    int position, table;
  };
  const Case cases[] = {{-1, 0}, {0, 5}, {1, 6}, {2, 0}, {4, 1}, {5, 2}, {18, 3}, {19, 4}, {100, 7}};
  for (const Case& c : cases) {
    const std::string name = "t/CorrectionTable_40x30_zoom" + std::to_string(c.table) + ".txt";
    WriteTableFile(name, 40, 30, IdentityEntry, 4 + c.table);
    float ratio = -1;
    ASSERT_EQ(TableCropRatio("t", LdcSize{40, 30}, c.position, &ratio), 0) << c.position;
    EXPECT_FLOAT_EQ(ratio, (4 + c.table) / 40.0f) << c.position;
    std::filesystem::remove(name);
    EXPECT_EQ(TableCropRatio("t", LdcSize{40, 30}, c.position, &ratio), 114);
  }
  WriteTableFile("t/CorrectionTable_4000x30_zoom5.txt", 4000, 30, IdentityEntry, 3);
  float ratio = -1;
  ASSERT_EQ(TableCropRatio("t", LdcSize{4000, 30}, 0, &ratio), 0);
  EXPECT_EQ(ratio, 0.0f);  // below 0.001
  ASSERT_TRUE(test::WriteFile("t/CorrectionTable_40x30_zoom5.txt", std::string(60, 'x')));
  EXPECT_EQ(TableCropRatio("t", LdcSize{40, 30}, 0, &ratio), 114);
}

TEST(LdcNearest, CropResizeReduceAndPixelMaps) {
  OwnedImage src(8, 6, 16), dst(4, 2, 16);
  src.Fill([](int x, int y) { return uint32_t(100 * y + x); });
  // Margin 1: cut width int(8 * 4 / 6) = 5, from column 1, scale 1.25.
  ASSERT_TRUE(CropResizeNearest(8, 6, src.bytes.data(), 4, 2, dst.bytes.data(), 1, 16));
  EXPECT_EQ(dst.At(0, 0), 101u);
  EXPECT_EQ(dst.At(3, 1), 100u * 2 + 1 + 3);
  EXPECT_FALSE(CropResizeNearest(8, 6, src.bytes.data(), 4, 2, dst.bytes.data(), 1, 12));
  // Rows beyond the source are limited to its last row.
  OwnedImage tall(2, 40, 16);
  ASSERT_TRUE(CropResizeNearest(8, 6, src.bytes.data(), 2, 40, tall.bytes.data(), 0, 16));
  EXPECT_EQ(tall.At(1, 39), 504u);

  OwnedImage wide(3, 2, 12);
  wide.Fill([](int x, int y) { return uint32_t(1024 * x + 16 * y + 15); });
  LdcImage view = wide.View();
  Reduce16To8InPlace(view);
  EXPECT_EQ(view.bits, 8);
  EXPECT_EQ(wide.bytes[0], 0);
  EXPECT_EQ(wide.bytes[2], (2048 + 15) >> 4);
  EXPECT_EQ(wide.bytes[4], (1024 + 16 + 15) >> 4);

  OwnedImage colour(3, 1, 8, 2), colourOut(3, 1, 8, 2);
  colour.bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<int32_t> map = {2, 0, 0, 0, 99, -4};  // the last clamped to (2, 0)
  CorrectionTableRecord record;
  record.table = map.data();
  record.tableEntries = 3;
  ASSERT_EQ(ApplyPixelMap(colour.View(), colourOut.View(), record), 0);
  EXPECT_EQ(colourOut.bytes, (std::vector<unsigned char>{7, 8, 9, 1, 2, 3, 7, 8, 9}));
  OwnedImage luma(3, 1, 8, 1), lumaOut(3, 1, 8, 1);
  luma.bytes = {1, 2, 3, 4, 5, 6};
  lumaOut.bytes.assign(6, 0);
  ASSERT_EQ(ApplyPixelMap(luma.View(), lumaOut.View(), record), 0);
  EXPECT_EQ(lumaOut.bytes, (std::vector<unsigned char>{0, 6, 0, 2, 0, 6}));
  EXPECT_EQ(ApplyPixelMap(luma.View(), colourOut.View(), record), 1005);
  record.tableEntries = 2;
  EXPECT_EQ(ApplyPixelMap(colour.View(), colourOut.View(), record), 1002);
}

TEST(LdcNearest, SeamRepair) {
  // Kind 3: the mean of the four neighbours.
  OwnedImage image(7, 7, 8);
  image.Fill([](int x, int y) { return uint32_t(100 + 4 * x + 8 * y); });
  image.Set(3 * 7 + 3, 0);
  RepairSeamRun(image.View(), 3, 0, 0, 3, 3);
  EXPECT_EQ(image.At(3, 3), uint32_t((132 + 140 + 128 + 144) >> 2));
  // A map without jumps repairs nothing, whatever the samples do.
  OwnedImage steps(12, 12, 8);
  steps.Fill([](int x, int) { return x < 6 ? 40u : 200u; });
  const OwnedImage before = steps;
  std::vector<int32_t> identity(12 * 12 * 2);
  for (int i = 0; i < 144; ++i) {
    identity[2 * i] = i % 12;
    identity[2 * i + 1] = i / 12;
  }
  CorrectionTableRecord map;
  map.table = identity.data();
  map.tableEntries = 144;
  RepairMapSeams(steps.View(), map, 10);
  EXPECT_EQ(steps.bytes, before.bytes);
  // Where the map jumps a row at the step, the dark side is ramped from its
  // left neighbour towards the far end of the run.
  for (int y = 0; y < 12; ++y) identity[(y * 12 + 6) * 2 + 1] = y + 1;
  OwnedImage dark(12, 12, 8);
  dark.Fill([](int x, int) { return x < 6 ? 200u : 40u; });
  RepairMapSeams(dark.View(), map, 10);
  EXPECT_GT(dark.At(6, 5), 40u);
  EXPECT_LT(dark.At(6, 5), 200u);
}

}  // namespace
}  // namespace km
