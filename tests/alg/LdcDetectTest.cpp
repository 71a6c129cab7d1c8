// Control-point detection on synthetic grid targets: the ideal corners of
// an undistorted grid, tilted grids, inverted images, the failure codes,
// and the plausibility check.
#include <gtest/gtest.h>

#include <cmath>

#include "GridTarget.h"
#include "LdcTestSupport.h"
#include "alg/LdcDetect.h"
#include "alg/LdcTable.h"

namespace km {
namespace {

using test::DrawGrid;
using test::GridTarget;
using test::OwnedImage;

// The outermost crossings of the preview grid (spacing 40 from the centre
// (342, 240), lines of 5 pixels): columns 22 and 662, rows 40 and 440.
const LdcPoint PreviewCorners[4] = {{22, 40}, {22, 440}, {662, 40}, {662, 440}};

TEST(LdcDetect, UndistortedGridGivesTheIdealCorners) {
  for (int bits : {8, 16}) {
    GridTarget target;
    target.bits = bits;
    OwnedImage image = DrawGrid(target);
    LdcPoint detected[4], ideal[4];
    ASSERT_EQ(FindControlPoints(image.View(), detected, ideal, 0), 0) << bits;
    EXPECT_EQ(LdcReferencePoint().x, 342);
    EXPECT_EQ(LdcReferencePoint().y, 240);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(detected[i].x, PreviewCorners[i].x) << bits << " corner " << i;
      EXPECT_EQ(detected[i].y, PreviewCorners[i].y) << bits << " corner " << i;
      EXPECT_EQ(ideal[i].x, PreviewCorners[i].x) << bits << " corner " << i;
      EXPECT_EQ(ideal[i].y, PreviewCorners[i].y) << bits << " corner " << i;
    }
  }
}

TEST(LdcDetect, GridFormReturnsCentreAndSpacings) {
  GridTarget target;
  target.spacingX = 48;
  target.spacingY = 36;
  OwnedImage image = DrawGrid(target);
  LdcReferencePoint() = LdcPoint(-7, -7);
  LdcPoint centre(0, 0), detected[4], ideal[4];
  int32_t a = 0, b = 0;
  ASSERT_EQ(FindControlPointsWithGrid(image.View(), &centre, &a, &b, detected, ideal, 0), 0);
  EXPECT_EQ(centre.x, 342);
  EXPECT_EQ(centre.y, 240);
  EXPECT_EQ(a, 48);
  EXPECT_EQ(b, 36);
  EXPECT_EQ(LdcReferencePoint().x, -7);  // left alone
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(detected[i].x, ideal[i].x) << i;
    EXPECT_EQ(detected[i].y, ideal[i].y) << i;
  }
}

TEST(LdcDetect, TiltedGrids) {
  // The slope is taken from whole-row means 40 columns apart: a tilt of 1
  // degree (0.7 rows) measures 0 and leaves the ideal corners unturned; 2
  // degrees (1.4 rows) measure atan(2 / 40), refine the centre and turn
  // the ideal corners. The detected corners follow the true crossings.
  struct Case {
    double tilt;
    float measured;
  };
  for (const Case& c : {Case{1.0, 0.0f}, Case{2.0, float(std::atan(2.0 / 40) * 180 / 3.1415926536)}}) {
    GridTarget target;
    target.tiltDegrees = c.tilt;
    OwnedImage image = DrawGrid(target);
    float degrees = -1;
    ASSERT_EQ(EdgeSlope(image.View(), 342, 240, 40, 40, &degrees, 1), 0);
    EXPECT_FLOAT_EQ(degrees, c.measured);
    LdcPoint detected[4], ideal[4];
    ASSERT_EQ(FindControlPoints(image.View(), detected, ideal, 0), 0) << c.tilt;
    for (int i = 0; i < 4; ++i) {
      double x, y;
      test::GridPointInImage(target, i < 2 ? -8 : 8, i % 2 ? 5 : -5, x, y);
      EXPECT_NEAR(detected[i].x, x, 1.5) << c.tilt << " corner " << i;
      EXPECT_NEAR(detected[i].y, y, 1.5) << c.tilt << " corner " << i;
      const bool unturned = ideal[i].x == PreviewCorners[i].x && ideal[i].y == PreviewCorners[i].y;
      EXPECT_EQ(unturned, c.tilt == 1.0) << c.tilt << " corner " << i;
    }
  }
}

TEST(LdcDetect, FailureCodes) {
  GridTarget target;
  LdcPoint detected[4], ideal[4], centre;
  int32_t a, b;
  // No image, no corner array, a colour image for the grid form.
  OwnedImage image = DrawGrid(target);
  LdcImage none = image.View();
  none.data = nullptr;
  EXPECT_EQ(FindControlPoints(none, detected, ideal, 0), 1002);
  EXPECT_EQ(FindControlPoints(image.View(), nullptr, ideal, 0), 1002);
  LdcImage colour = image.View();
  colour.format = 2;
  EXPECT_EQ(FindControlPointsWithGrid(colour, &centre, &a, &b, detected, ideal, 0), 1005);
  EXPECT_EQ(FindControlPointsWithGrid(none, &centre, &a, &b, detected, ideal, 0), 1002);

  // The centre column line is the first one found: 110, also in the grid
  // form, which would read before its list.
  GridTarget rightOnly;
  rightOnly.firstColumnLine = 0;
  OwnedImage right = DrawGrid(rightOnly);
  EXPECT_EQ(FindControlPoints(right.View(), detected, ideal, 0), 110);
  EXPECT_EQ(FindControlPointsWithGrid(right.View(), &centre, &a, &b, detected, ideal, 0), 110);

  // One horizontal line only.
  GridTarget oneRow;
  oneRow.firstRowLine = oneRow.lastRowLine = 0;
  OwnedImage single = DrawGrid(oneRow);
  EXPECT_EQ(FindControlPointsWithGrid(single.View(), &centre, &a, &b, detected, ideal, 0), 1004);

  // Exactly two lines in a direction: the spacing is their distance.
  GridTarget twoRows;
  twoRows.firstRowLine = -1;
  twoRows.lastRowLine = 0;
  OwnedImage two = DrawGrid(twoRows);
  FindControlPointsWithGrid(two.View(), &centre, &a, &b, detected, ideal, 0);
  EXPECT_EQ(b, 40);

  // An empty (flat) image finds no lines at all.
  OwnedImage flat(64, 48, 8);
  EXPECT_EQ(FindControlPoints(flat.View(), detected, ideal, 0), 110);
}

TEST(LdcDetect, InvertedTargetsCountSamplesBelowTheLevel) {
  // Dark lines on a bright ground: the bright samples outnumber the dark
  // ones, so the projections count samples below the level, which lies
  // above every sample: every column and row qualifies, no run ever ends,
  // and no line is found.
  GridTarget target;
  target.bright = 20;
  target.dark = 220;
  OwnedImage image = DrawGrid(target);
  LdcPoint detected[4], ideal[4];
  EXPECT_EQ(FindControlPoints(image.View(), detected, ideal, 0), 110);
}

TEST(LdcDetect, CornerPointAndPlausibility) {
  GridTarget target;
  OwnedImage image = DrawGrid(target);
  LdcPoint p(5, 5);
  // A rectangle around the crossing (342, 240).
  ASSERT_EQ(FindCornerPoint(image.View(), AlgRect{322, 220, 362, 260}, p, 0), 0);
  EXPECT_EQ(p.x, 342);
  EXPECT_EQ(p.y, 240);
  // Inside a cell there is no line: -1, the point untouched.
  p = LdcPoint(5, 5);
  EXPECT_EQ(FindCornerPoint(image.View(), AlgRect{345, 245, 375, 275}, p, 0), -1);
  EXPECT_EQ(p.x, 5);
  // Beyond 10 degrees every column qualifies: x is (W - 1) / 2.
  ASSERT_EQ(FindCornerPoint(image.View(), AlgRect{322, 220, 362, 260}, p, 12 * 3.1415926f / 180), 0);
  EXPECT_EQ(p.x, (684 - 1) / 2);
  // A flat rectangle of 16-bit samples has no mean above 0.
  OwnedImage flat(64, 48, 16);
  EXPECT_EQ(FindCornerPoint(flat.View(), AlgRect{2, 2, 40, 40}, p, 0), 1002);

  LdcPoint detected[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, ideal[4] = {{0, 0}, {0, 0}, {0, 0}, {20, 12}};
  EXPECT_TRUE(CheckCornerPoints(detected, ideal, 40));   // 32 is the limit
  ideal[3] = LdcPoint(20, 13);
  EXPECT_FALSE(CheckCornerPoints(detected, ideal, 40));

  // Corner searches on their own write only their corner; outside the
  // image counts as dark even next to the edges.
  LdcPoint only[4] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}, onlyIdeal[4];
  ASSERT_EQ(SearchLowerRightCorner(image.View(), 40, 40, 342, 240, only, onlyIdeal, 0, 0), 0);
  EXPECT_EQ(only[3].x, 662);
  EXPECT_EQ(only[3].y, 440);
  EXPECT_EQ(only[0].x, -1);
  EXPECT_EQ(LdcLineThickness(2), 3);
  EXPECT_EQ(LdcLineThickness(19), 2);
  EXPECT_EQ(LdcLineThickness(7), 4);
}

}  // namespace
}  // namespace km
