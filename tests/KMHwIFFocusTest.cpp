// The focus tables: their files (checked with xmllint), the row of each
// plate, the focus that follows the zoom, the autofocus range, the lens
// wait, and autofocus on the emulation pictures of the build.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "KMCameraIF.h"
#include "KMHwIF.h"
#include "KMHwIFTestSupport.h"
#include "KMHwState.h"
#include "image/imageinit.h"
#include "sim/SimulatedChart.h"

namespace km {
namespace {

constexpr const char* FactoryPath = "storage/app/focus_org.xml";
constexpr const char* OperatorPath = "storage/sd/data/focus_op.xml";

class FocusTest : public test::HwTest {
 protected:
  // The value of one entry as xmllint reads it from the file ("" when
  // missing); the test fails when the file is not well-formed.
  static std::string XmlEntry(const std::string& path, const std::string& row, int zoom) {
    std::string out;
    const std::string query = "string(/root/" + row + "/z" + std::to_string(zoom) + "/@value)";
    EXPECT_EQ(test::RunCommand("xmllint --xpath '" + query + "' " + path, &out), 0) << path;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
};

TEST_F(FocusTest, TablesRoundTripWithEveryEntryBehindAGap) {
  ASSERT_TRUE(test::HaveTool("xmllint"));
  for (int z = 0; z <= 4; ++z) g_iFocusOrg.Set(1, z, 10 + z);
  g_iFocusOrg.Set(1, 6, 16);  // behind the unset entry 5
  g_iFocusOrg.Set(3, 99, 24);
  g_iFocusOp.Set(0, 0, 3);
  g_iFocusOp.Set(2, 50, 0);
  ASSERT_TRUE(KMHwIF::SaveFocusTables());
  ASSERT_EQ(test::RunCommand(std::string("xmllint --noout ") + FactoryPath + " " + OperatorPath), 0);
  EXPECT_EQ(XmlEntry(FactoryPath, "white", 4), "14");
  EXPECT_EQ(XmlEntry(FactoryPath, "white", 5), "");
  EXPECT_EQ(XmlEntry(FactoryPath, "white", 6), "16");
  EXPECT_EQ(XmlEntry(FactoryPath, "cr", 99), "24");
  EXPECT_EQ(XmlEntry(OperatorPath, "rgb", 50), "0");
  // Every row is written, also an empty one.
  std::string rows;
  test::RunCommand(std::string("xmllint --xpath 'count(/root/*)' ") + OperatorPath, &rows);
  EXPECT_EQ(rows, "4\n");

  g_iFocusOrg.Clear();
  g_iFocusOp.Clear();
  ASSERT_TRUE(KMHwIF::LoadFocusTables());
  for (int z = 0; z < FocusTable::ZoomSteps; ++z) {
    const int32_t white = z <= 4 ? 10 + z : z == 6 ? 16 : -1;
    EXPECT_EQ(g_iFocusOrg.Get(1, z), white) << z;
    EXPECT_EQ(g_iFocusOrg.Get(0, z), -1);
  }
  EXPECT_EQ(g_iFocusOrg.Get(3, 99), 24);
  EXPECT_EQ(g_iFocusOp.Get(0, 0), 3);
  EXPECT_EQ(g_iFocusOp.Get(2, 50), 0);
  EXPECT_EQ(g_iFocusOp.Get(1, 0), -1);
}

TEST_F(FocusTest, MissingOrDamagedFilesAndTheReset) {
  // No files: all unset.
  g_iFocusOp.Set(0, 0, 9);
  EXPECT_FALSE(KMHwIF::LoadFocusTables());
  EXPECT_EQ(g_iFocusOp.Get(0, 0), -1);

  // A missing operator file takes the factory table.
  g_iFocusOrg.Set(2, 7, 11);
  ASSERT_TRUE(KMHwIF::SaveFocusTables());
  ASSERT_EQ(remove(OperatorPath), 0);
  g_iFocusOrg.Clear();
  ASSERT_TRUE(KMHwIF::LoadFocusTables());
  EXPECT_EQ(g_iFocusOp.Get(2, 7), 11);

  // Garbage reads as missing; negative positions as unset.
  ASSERT_TRUE(test::WriteFile(OperatorPath, "<root><uv><z0 value="));
  ASSERT_TRUE(test::WriteFile(FactoryPath,
                              "<?xml version=\"1.0\" ?><root><uv><z0 value=\"-7\"/><z1 value=\"4\"/></uv></root>"));
  ASSERT_TRUE(KMHwIF::LoadFocusTables());
  EXPECT_EQ(g_iFocusOrg.Get(0, 0), -1);
  EXPECT_EQ(g_iFocusOrg.Get(0, 1), 4);
  EXPECT_EQ(g_iFocusOp.Get(0, 1), 4);

  // The reset: the operator file holds the factory entries.
  g_iFocusOp.Set(3, 3, 3);
  ASSERT_TRUE(KMHwIF::ResetFocusTables());
  EXPECT_EQ(test::ReadFile(OperatorPath), test::ReadFile(FactoryPath));
  EXPECT_EQ(g_iFocusOp.Get(3, 3), -1);

  // A file that cannot be written is reported; the other is still written.
  ASSERT_EQ(remove(FactoryPath), 0);
  ASSERT_EQ(mkdir(FactoryPath, 0777), 0);
  EXPECT_FALSE(KMHwIF::SaveFocusTables());
  EXPECT_TRUE(log.Contains("focus table ./storage/app/focus_org.xml not written"));
}

TEST_F(FocusTest, PlateSelectsTheRow) {
  const std::pair<int, int> plates[] = {{8, 1}, {7, 3}, {12, 2}, {5, 0}, {14, 0}, {0, 0}};
  for (const auto& p : plates) {
    g_iPlateLight = p.first;
    EXPECT_EQ(KMHwIF::FocusTableIndex(), p.second) << "plate " << p.first;
  }
  // The focus stored for the cyan-red plate lands in row "cr".
  g_iPlateLight = 7;
  g_iZoom = 5;
  g_iFocus = 13;
  KMHwIF::StoreFocusForZoom();
  EXPECT_EQ(g_iFocusOp.Get(3, 5), 13);
  EXPECT_EQ(g_iFocusOrg.Get(3, 5), -1);  // outside factory mode
  g_bFocusFactory = true;
  g_iFocus = 14;
  KMHwIF::StoreFocusForZoom();
  EXPECT_EQ(g_iFocusOrg.Get(3, 5), 14);
  EXPECT_EQ(g_iFocusOp.Get(3, 5), 14);
}

struct FollowCase {
  int32_t op, org, zoom;
  int32_t want;  // g_iFocus afterwards (it starts at 2)
};

TEST_F(FocusTest, FocusFollowsTheZoomFromTheTables) {
  const FollowCase cases[] = {
      {-1, 10, 4, 10},   // the factory entry when the operator has none
      {30, 10, 4, 24},   // held at the maximum
      {6, 10, 4, 6},     // the operator's first
      {-1, -1, 4, 2},    // nothing: unchanged
      {7, 7, 150, 2},    // a zoom step from a damaged settings file
      {7, 7, -1, 2},
  };
  for (const FollowCase& c : cases) {
    g_iFocusOp.Clear();
    g_iFocusOrg.Clear();
    const int column = c.zoom >= 0 && c.zoom < 100 ? c.zoom : 4;
    g_iFocusOp.Set(0, column, c.op);
    g_iFocusOrg.Set(0, column, c.org);
    g_iZoom = c.zoom;
    g_iFocus = 2;
    KMHwIF::LoadFocusForZoom();
    EXPECT_EQ(g_iFocus.load(), c.want) << c.op << " " << c.org << " zoom " << c.zoom;
    KMHwIF::StoreFocusForZoom();  // never outside the table
  }
}

struct RangeCase {
  int32_t factory;
  bool factoryMode;
  int32_t low, high;
};

TEST_F(FocusTest, AutofocusRangeAroundTheFactoryFocus) {
  const RangeCase cases[] = {
      {3, false, 0, 8}, {22, false, 17, 24}, {12, false, 7, 17}, {10, true, 0, 24}, {-1, false, 0, 24},
  };
  g_iZoom = 9;
  for (const RangeCase& c : cases) {
    g_iFocusOrg.Set(0, 9, c.factory);
    g_iFocusOp.Set(0, 9, 1);  // the operator's entry plays no part
    g_bFocusFactory = c.factoryMode;
    g_bAutoFocus = false;
    KMHwIF::StartAutoFocus();
    EXPECT_EQ(g_iFocusLow.load(), c.low) << c.factory;
    EXPECT_EQ(g_iFocusHigh.load(), c.high) << c.factory;
    EXPECT_EQ(g_iFocus.load(), c.low);
    EXPECT_TRUE(g_bAutoFocus.load());
  }
}

TEST_F(FocusTest, MoveFocusWaitsForTheLensWithinItsBound) {
  OpenCamera();
  board.SetMotorMovePolls(5);
  g_iFocus = 9;
  uint32_t start = clock.NowMs();
  EXPECT_TRUE(KMHwIF::MoveFocus());
  EXPECT_EQ(board.MotorPosition(0), 9);
  EXPECT_GE(clock.NowMs() - start, 500u);

  board.SetMotorMovePolls(1000000);
  g_iFocus = 10;
  start = clock.NowMs();
  EXPECT_FALSE(KMHwIF::MoveFocus());
  EXPECT_GE(clock.NowMs() - start, KMHwIF::LensMoveLimitMs);
  EXPECT_LT(clock.NowMs() - start, KMHwIF::LensMoveLimitMs + 1000);
}

TEST_F(FocusTest, AutofocusFindsEachZoomStepsBestFocusInTheEmulationPictures) {
  InitAllImageHandlers();
  UseRuntimePictures();
  KMCameraIF::SetIris(5);
  for (int zoom : {0, 11, 22}) {
    g_iZoom = zoom;
    KMCameraIF::SetZoom(zoom);
    KMHwIF::StartAutoFocus();  // no table: the whole range
    EXPECT_EQ(test::SharpestFocus(g_iFocusLow, g_iFocusHigh), chart::BestFocus(zoom)) << "zoom " << zoom;
  }
}

}  // namespace
}  // namespace km
