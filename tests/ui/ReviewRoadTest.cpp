// The main road through the program on the simulated devices and scene: a
// touch on Capture through the window system stores the capture with its
// reduced copy and record file and opens the review screen, which shows the
// reduced copy with the record's levels and writes its preview JPEG; after
// a restart the start-up scan finds the record and the screen shows it with
// the same levels.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KMGuiTestSupport.h"
#include "KMTestSupport.h"
#include "data/KMImageStore.h"
#include "data/KMState.h"
#include "sim/SimulatedScene.h"
#include "ui/AppTestSupport.h"
#include "ui/KMPanelCapture.h"
#include "ui/KMPanelImage.h"
#include "ui/KMShellValues.h"
#include "ui/ReviewTestSupport.h"

namespace km {
namespace {

using test::FileExists;
using test::HaveTool;
using test::RunCommand;

class ReviewRoadTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    KMImageStore::ClearForTesting();
    test::ResetReviewValues();
    ASSERT_EQ(RunCommand("mkdir -p res && ln -s " + std::string(KM_BINARY_DIR) + "/runtime/res/pie res/pie"), 0);
    scene = std::make_unique<SimulatedScene>(Camera(), Board());
    scene->SetFlatField(true);
    Camera().SetExposureTiming(false);
  }
  void TearDown() override {
    scene.reset();
    AppTest::TearDown();
    KMImageStore::ClearForTesting();
    test::ResetReviewValues();
  }

  // What the review screen shows against the reduced copy rendered with the
  // levels, inversion and saturation marks in force (within 1).
  static void ExpectShownWithItsLevels(const std::string& stem) {
    KMPanelImage& review = *gPanelImage;
    const wxContrastAdj& contrast = *review.contrastPanel->contrastAdj;
    wxImage reduced;
    ASSERT_TRUE(reduced.LoadFile(wxString::FromUTF8(stem + "c.tif"), wxBITMAP_TYPE_ANY));
    const wxImage expected = test::ExpectedDisplay(reduced, contrast.invert, g_bSaturation,
                                                   contrast.GetLower(), contrast.GetUpper());
    AutoMutex lock(review.renderMutex);
    EXPECT_EQ(test::FirstDifference(test::ViewerImage(*review.mainViewer), expected, 1), -1);
  }

  std::unique_ptr<SimulatedScene> scene;
};

TEST_F(ReviewRoadTest, CaptureTapToReviewAndBackAfterARestart) {
  ASSERT_TRUE(StartApp());
  KMPanelCapture& capture = *gPanelCapture;
  gMainFrame->Raise();
  ASSERT_TRUE(test::WaitUntil([&] { return capture.captureButton->IsShownOnScreen(); }));
  test::Settle(200);
  const wxSize size = capture.captureButton->GetSize();
  test::Tap(*capture.captureButton, wxPoint(size.x / 2, size.y / 2));
  ASSERT_TRUE(test::WaitUntil([] { return gMainFrame->GetPanel(PANEL_IMAGE)->IsShown(); }, 20000));

  std::string stem;
  {
    AutoMutex store(ImageStoreMutex());
    ASSERT_EQ(ImageList().size(), 1u);
    stem = std::string(ImageList().front()->GetStoredFileStem().utf8_str());
  }
  for (const char* suffix : {".tif", "c.tif", ".xml", ".jpg"}) {
    EXPECT_TRUE(FileExists(stem + suffix)) << suffix;
  }
  if (HaveTool("tiffinfo")) {
    std::string info;
    ASSERT_EQ(RunCommand("tiffinfo " + stem + "c.tif 2>&1", &info), 0);
    EXPECT_NE(info.find("Image Width: 712 Image Length: 500"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
    ASSERT_EQ(RunCommand("tiffinfo " + stem + ".tif 2>&1", &info), 0);
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
  }
  if (HaveTool("identify")) {
    std::string info;
    ASSERT_EQ(RunCommand("identify " + stem + ".jpg 2>&1", &info), 0);
    EXPECT_NE(info.find("JPEG 712x500"), std::string::npos) << info;
    EXPECT_NE(info.find("8-bit sRGB"), std::string::npos) << info;
  }
  if (HaveTool("xmllint")) {
    EXPECT_EQ(RunCommand("xmllint --noout " + stem + ".xml 2>&1"), 0);
  }

  ExpectShownWithItsLevels(stem);
  const wxContrastAdj& contrast = *gPanelImage->contrastPanel->contrastAdj;
  const float lower = contrast.GetLower(), upper = contrast.GetUpper();
  const bool invert = contrast.invert;
  KMCaptureRecord stored;
  {
    AutoMutex store(ImageStoreMutex());
    stored = *ImageList().front();
  }
  ASSERT_TRUE(stored.LoadXml());
  EXPECT_FLOAT_EQ(stored.ctmin, lower);
  EXPECT_FLOAT_EQ(stored.ctmax, upper);
  EXPECT_FALSE(stored.ctauto);
  EXPECT_EQ(bool(stored.invert), invert);

  // A restart: the start-up scan finds the record, the screen shows it with
  // the same levels.
  ExitApp();
  KMImageStore::ClearForTesting();
  ASSERT_TRUE(StartApp());
  {
    AutoMutex store(ImageStoreMutex());
    ASSERT_EQ(ImageList().size(), 1u);
    EXPECT_EQ(std::string(ImageList().front()->GetStoredFileStem().utf8_str()), stem);
  }
  gMainFrame->ShowPanel(PANEL_IMAGE);
  test::Settle(50);
  const wxContrastAdj& again = *gPanelImage->contrastPanel->contrastAdj;
  EXPECT_FLOAT_EQ(again.GetLower(), lower);
  EXPECT_FLOAT_EQ(again.GetUpper(), upper);
  EXPECT_EQ(again.invert, invert);
  ExpectShownWithItsLevels(stem);
}

}  // namespace
}  // namespace km
