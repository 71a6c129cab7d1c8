// The crops of the capture screen: the live view's and the stored
// capture's by light, MTF measurement, board model and camera, and the
// digital zoom's cut of a capture, kept inside the image.
#include <gtest/gtest.h>

#include "ui/KMCaptureGeometry.h"

namespace km {
namespace {

struct CropCase {
  bool live;
  int width, height;
  int32_t light;
  bool mtf;
  int model;
  bool camera;
  wxRect expected;
};

TEST(CaptureGeometryTest, CropsByLightMtfModelAndCamera) {
  const CropCase cases[] = {
      // A stored capture of the full frame, model 0.
      {false, 2736, 1920, 8, false, 0, true, wxRect(186, 172, 2380, 1632)},
      {false, 2736, 1920, 5, false, 0, true, wxRect(186, 172, 2380, 1632)},
      {false, 2736, 1920, 9, false, 0, true, wxRect(383, 115, 2161, 1632)},
      {false, 2736, 1920, 0, false, 0, true, wxRect(273, 115, 2380, 1632)},
      {false, 2736, 1920, 14, false, 0, true, wxRect(273, 115, 2380, 1632)},
      // The capture crop knows no MTF measurement.
      {false, 2736, 1920, 8, true, 0, true, wxRect(186, 172, 2380, 1632)},
      // Model 1.
      {false, 2736, 1920, 6, false, 1, true, wxRect(601, 0, 1915, 1920)},
      {false, 2736, 1920, 8, false, 1, true, wxRect(437, 0, 2106, 1920)},
      {false, 2736, 1920, 5, true, 1, true, wxRect(437, 0, 2106, 1920)},
      // Without a camera nothing is cut.
      {false, 2736, 1920, 8, false, 0, false, wxRect(0, 0, 2736, 1920)},
      {false, 2736, 1920, 6, false, 1, false, wxRect(0, 0, 2736, 1920)},
      // The live view's crop of a preview.
      {true, 684, 480, 8, false, 0, true, wxRect(46, 43, 595, 408)},
      {true, 684, 480, 5, true, 0, true, wxRect(0, 0, 684, 480)},
      {true, 684, 480, 8, true, 0, true, wxRect(0, 0, 684, 480)},
      {true, 684, 480, 9, true, 0, true, wxRect(95, 28, 540, 408)},
      {true, 684, 480, 2, false, 0, true, wxRect(68, 28, 595, 408)},
      {true, 684, 480, 8, true, 1, true, wxRect(0, 0, 684, 480)},
      {true, 684, 480, 5, true, 1, true, wxRect(109, 0, 526, 480)},
      {true, 684, 480, 6, false, 1, true, wxRect(150, 0, 478, 480)},
      {true, 684, 480, 11, false, 1, true, wxRect(109, 0, 526, 480)},
      // A model the cabinet does not know cuts as model 0.
      {true, 684, 480, 8, false, 7, true, wxRect(46, 43, 595, 408)},
      {true, 684, 480, 8, false, 0, false, wxRect(0, 0, 684, 480)},
  };
  for (const CropCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.live ? "live" : "capture") << " light " << c.light
                                    << " mtf " << c.mtf << " model " << c.model << " camera "
                                    << c.camera);
    const wxRect got = c.live ? LiveCropRect(c.width, c.height, c.light, c.mtf, c.model, c.camera)
                              : CaptureCropRect(c.width, c.height, c.light, c.model, c.camera);
    EXPECT_EQ(got, c.expected);
    EXPECT_LE(got.GetRight(), c.width - 1);
    EXPECT_LE(got.GetBottom(), c.height - 1);
  }
}

// The zoom cut of a light-8 capture (2380 x 1632) at level 1, origin
// centred on the preview (79, 55): y 169 + 1476 would pass the bottom; the
// cut moves up inside. Cuts of any origin stay inside; without zoom the
// whole image.
TEST(CaptureGeometryTest, ZoomCutStaysInsideTheImage) {
  const wxRect level1 = ZoomCutRect(2380, 1632, 1.3f, 79, 55, 4.0f);
  EXPECT_EQ(level1.x, 243);
  EXPECT_EQ(level1.width, 2104);
  EXPECT_EQ(level1.height, 1476);
  EXPECT_EQ(level1.y, 1632 - 1476);
  const struct {
    int width, height;
    float factor;
    int x, y;
  } cases[] = {{2380, 1632, 1.3f, 0, 0},       {2380, 1632, 2.8f, 684, 480},
               {2380, 1632, 2.8f, -50, -20},   {2736, 1920, 1.6f, 600, 400},
               {500, 300, 1.3f, 90, 55},       {2161, 1632, 2.2f, 200, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " factor " << c.factor
                                    << " origin " << c.x << "," << c.y);
    const wxRect cut = ZoomCutRect(c.width, c.height, c.factor, c.x, c.y, 4.0f);
    EXPECT_GE(cut.x, 0);
    EXPECT_GE(cut.y, 0);
    EXPECT_GE(cut.width, 1);
    EXPECT_GE(cut.height, 1);
    EXPECT_LE(cut.GetRight(), c.width - 1);
    EXPECT_LE(cut.GetBottom(), c.height - 1);
  }
  EXPECT_EQ(ZoomCutRect(2380, 1632, 0.0f, 90, 55, 4.0f), wxRect(0, 0, 2380, 1632));
  // Inside already: as computed, not moved.
  EXPECT_EQ(ZoomCutRect(2736, 1920, 2.8f, 200, 100, 4.0f), wxRect(285, 142, 977, 685));
}

}  // namespace
}  // namespace km
