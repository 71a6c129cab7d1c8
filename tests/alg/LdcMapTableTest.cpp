// The map-table variant: the in-memory calibration and its file, the
// applications from a table loaded per call or preloaded by size, the
// segment engine's stored headers, and the releases, after which the
// streamed correction of the program still works.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "GridTarget.h"
#include "KMTestSupport.h"
#include "LdcTestSupport.h"
#include "alg/LdcCorrect.h"
#include "alg/LdcEngine.h"
#include "alg/LdcFit.h"
#include "alg/LdcMapTable.h"
#include "alg/LensCorrection.h"

namespace km {
namespace {

using test::DrawGrid;
using test::GridTarget;
using test::IdentityEntry;
using test::OwnedImage;
using test::TempDirTest;
using test::WriteTableFile;

class LdcMapTableTest : public TempDirTest {
 protected:
  void TearDown() override {
    MapTablePairRelease();
    SegmentTableRelease();
    ReleaseLensCorrection();
    LdcCalibrationReleaseWithTables();
    TempDirTest::TearDown();
  }
};

GridTarget Warped() {
  GridTarget target;
  target.warp = 9e-8;
  return target;
}

TEST_F(LdcMapTableTest, InMemoryCalibrationWritesTheSameTable) {
  GridTarget wide = Warped();
  wide.bits = 16;
  OwnedImage image = DrawGrid(wide);
  LdcImage view = image.View();
  for (bool withTables : {false, true}) {
    if (withTables) LdcCalibrationInitWithTables(684, 480, 8, 0);
    ASSERT_EQ(LdcCreateMapTable(view, "./", 3), 0);
    // The caller's image is now 8-bit, from the high bytes.
    EXPECT_EQ(view.bits, 8);
    EXPECT_EQ(image.bytes[0], 20);
    const std::string bytes = test::ReadFile("CorrectionTable_684x480_zoom3.txt");
    ASSERT_EQ(bytes.size(), 48u + 684 * 480 * 8);
    // The streamed builder's table of the same image is the same file.
    float distortion;
    ASSERT_EQ(LdcCreateTable(view, "./", &distortion, 50, 4, 1), 0);
    EXPECT_EQ(test::ReadFile("CorrectionTable_684x480_zoom4.txt"), bytes);
  }
  EXPECT_EQ(LdcCreateMapTable(view, "./missing/", 3), 112);
  OwnedImage flat(64, 48, 8);
  LdcImage flatView = flat.View();
  EXPECT_EQ(LdcCreateMapTable(flatView, "./", 3), 1003);
  flatView.data = nullptr;
  EXPECT_EQ(LdcCreateMapTable(flatView, "./", 3), 102);
}

// 16 x 10: (12.5, 7) at pixel (1, 1), (12, 7) at pixel (2, 1).
std::pair<int32_t, int32_t> Sampled(int32_t x, int32_t y) {
  if (x == 1 && y == 1) return {1250, 700};
  if (x == 2 && y == 1) return {1200, 700};
  if (x == 3 && y == 1) return {-900, 99999};  // clamped to (0, 9)
  return IdentityEntry(x, y);
}

TEST_F(LdcMapTableTest, ApplyLoadsItsTableForEveryCall) {
  WriteTableFile("t/CorrectionTable_16x10.txt", 16, 10, Sampled);
  OwnedImage src(16, 10, 16), dst(16, 10, 16);
  src.Fill([](int x, int y) { return uint32_t(1000 * x + 3 * y); });
  EXPECT_EQ(MapTableApply(src.View(), dst.View(), "t/", 0), 1002);  // not started: no table
  MapTableInit();
  ASSERT_EQ(MapTableApply(src.View(), dst.View(), "t/", 0), 0);
  EXPECT_EQ(dst.At(1, 1), 12500u + 21);  // fx = 50 between (12, 7) and (13, 7)
  EXPECT_EQ(dst.At(2, 1), src.At(12, 7));
  EXPECT_EQ(dst.At(3, 1), src.At(0, 9));
  EXPECT_EQ(dst.At(15, 9), src.At(15, 9));
  EXPECT_FALSE(CorrectionState().loadedTable.Present());  // released after the call
  // The second entry behaves the same; a missing table is 108.
  OwnedImage again(16, 10, 16);
  ASSERT_EQ(MapTableApplyFile(src.View(), again.View(), "t/", 0), 0);
  EXPECT_EQ(again.bytes, dst.bytes);
  EXPECT_EQ(MapTableApply(src.View(), dst.View(), "none/", 0), 108);

  // Two-sample images: only the luma is written.
  OwnedImage luma(16, 10, 8, 1), lumaOut(16, 10, 8, 1);
  luma.Fill([](int x, int y) { return uint32_t(10 * x + y); });
  lumaOut.Fill([](int, int) { return 200u; });
  ASSERT_EQ(MapTableApply(luma.View(), lumaOut.View(), "t/", 0), 0);
  EXPECT_EQ(lumaOut.Get((1 * 16 + 1) * 2 + 1), uint32_t(125 + 7 + 1));
  for (int i = 0; i < 160; ++i) EXPECT_EQ(lumaOut.Get(2 * i), 200u);
}

TEST_F(LdcMapTableTest, PreloadedTablesAreChosenBySize) {
  // The full-frame table is the identity; the preview table shifts by one
  // column.
  WriteTableFile("a/CorrectionTable_2736x1920.txt", 2736, 1920, IdentityEntry);
  WriteTableFile("b/CorrectionTable_684x480.txt", 684, 480, [](int32_t x, int32_t y) {
    return std::make_pair(std::min(x + 1, 683) * 100, y * 100 + 1);
  });
  ASSERT_EQ(MapTableInitPair("a/", 2736, 1920, "b/", 684, 480), 0);
  EXPECT_TRUE(CorrectionState().cutOut.Holds(size_t(2736) * 1920 * 2));
  OwnedImage preview(684, 480, 8), out(684, 480, 8);
  preview.Fill([](int x, int y) { return uint32_t((x + 3 * y) % 256); });
  MapTableApplyPreloaded(preview.View(), out.View(), 1);
  EXPECT_EQ(out.At(10, 10), preview.At(11, 10));
  OwnedImage frame(2736, 1920, 16), frameOut(2736, 1920, 16);
  frame.Fill([](int x, int y) { return uint32_t(x + y); });
  MapTableApplyPreloaded(frame.View(), frameOut.View(), 1);
  EXPECT_EQ(frameOut.bytes, frame.bytes);
  // Another size is copied unchanged, not cut.
  OwnedImage other(8, 6, 8), otherOut(8, 6, 8);
  other.Fill([](int x, int y) { return uint32_t(x * y); });
  MapTableApplyPreloaded(other.View(), otherOut.View(), 1);
  EXPECT_EQ(otherOut.bytes, other.bytes);
  MapTablePairRelease();
  // Without its tables the preloaded apply passes the image through.
  OwnedImage passed(684, 480, 8);
  MapTableApplyPreloaded(preview.View(), passed.View(), 1);
  EXPECT_EQ(passed.bytes, preview.bytes);
  EXPECT_EQ(MapTableInitPair("a/", 2736, 1920, "c/", 684, 480), 108);
}

TEST_F(LdcMapTableTest, SegmentEngineKeepsBothHeaders) {
  WriteTableFile("s/CorrectionTable_16x10.txt", 16, 10, IdentityEntry, 3);
  WriteTableFile("s/CorrectionTable_8x6.txt", 8, 6, IdentityEntry, 1);
  ASSERT_EQ(SegmentTableInit(16, 10, 8, 6, "s/"), 0);
  CorrectionTableHeader first, second;
  ASSERT_EQ(GetCorrectionHeader(&first, 1), 0);
  ASSERT_EQ(GetCorrectionHeader(&second, 0), 0);
  EXPECT_EQ(first.width, 16);
  EXPECT_EQ(first.largest, 3);
  EXPECT_EQ(second.width, 8);
  EXPECT_EQ(second.largest, 1);
  // Its buffers hold one segment of width 16; a live engine started
  // afterwards gets full-size ones.
  EXPECT_EQ(CorrectionState().mapTable.Size(), 16u * 50 * 8);
  LdcCorrectionInit(64, 48);
  EXPECT_TRUE(LdcCorrectionHolds(64, 48));
  // A missing or damaged file leaves its stored header as it was.
  ASSERT_TRUE(test::WriteFile("s/CorrectionTable_8x6.txt", "short"));
  ASSERT_EQ(SegmentTableInit(16, 10, 8, 6, "s/"), 0);
  ASSERT_EQ(GetCorrectionHeader(&second, 0), 0);
  EXPECT_EQ(second.largest, 1);
  // The segment entry corrects like the streamed correction.
  WriteTableFile("s/CorrectionTable_16x10_zoom2.txt", 16, 10, Sampled);
  OwnedImage src(16, 10, 8), a(16, 10, 8), b(16, 10, 8);
  src.Fill([](int x, int y) { return uint32_t(10 * x + y); });
  ASSERT_EQ(SegmentTableApply("s/", src.View(), a.View(), 1, true, 2), 0);
  ASSERT_EQ(iMapTable_Bilinear_SegmentTable("s/", src.View(), b.View(), 1, true, 2), 0);
  EXPECT_EQ(a.bytes, b.bytes);
}

TEST_F(LdcMapTableTest, ReleasesLeaveTheStreamedCorrectionWorking) {
  // A preview table with a cut-out, as the program corrects frames.
  WriteTableFile("storage/ldc/CorrectionTable_684x480_zoom1.txt", 684, 480, IdentityEntry, 2);
  WriteTableFile("p/CorrectionTable_684x480.txt", 684, 480, IdentityEntry, 2);
  wxImage frame(684, 480, false, 1, 16);
  for (int i = 0; i < 684 * 480; ++i) {
    frame.GetData()[2 * i] = static_cast<unsigned char>(i);
    frame.GetData()[2 * i + 1] = static_cast<unsigned char>(i >> 11);
  }
  wxImage expected = frame.Copy();
  InitLensCorrection();
  ASSERT_EQ(ApplyLensCorrection(expected, 1), 0);

  using Episode = void (*)();
  const Episode episodes[] = {
      [] { MapTableInit(); MapTableRelease(); },
      [] { MapTableInitPair("p/", 684, 480, "p/", 684, 480); MapTablePairRelease(); },
      [] { SegmentTableInit(684, 480, 8, 6, "p/"); SegmentTableRelease(); },
      [] { MapTableRelease(); SegmentTableRelease(); MapTablePairRelease(); },
  };
  for (Episode episode : episodes) {
    episode();
    wxImage corrected = frame.Copy();
    ASSERT_EQ(ApplyLensCorrection(corrected, 1), 0);
    EXPECT_EQ(memcmp(corrected.GetData(), expected.GetData(), size_t(expected.GetDataSize())), 0);
    EXPECT_TRUE(LdcCorrectionHolds(2736, 1920));
  }
}

}  // namespace
}  // namespace km
