// The image review screen on a frame of its own: its layout, the entry with
// the record's levels, the preview JPEG and the record file, the steps
// through the library, the render thread, the digital zoom, the annotation
// boxes through the zoom, the levels of manual records, a missing reduced
// copy, the print texts.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "KMCameraIF.h"
#include "KMFrameGeometry.h"
#include "KMGlobals.h"
#include "KMHwIF.h"
#include "KMWeb.h"
#include "data/KMImageStore.h"
#include "data/KMState.h"
#include "ui/KMShellValues.h"
#include "ui/ReviewTestSupport.h"

namespace km {
namespace {

using test::ReviewCapture;
using test::ReviewTest;
using test::ViewerImage;

// ---- Layout -----------------------------------------------------------------

TEST_F(ReviewTest, LayoutOfTheScreen) {
  test::WriteLibrary({{}});
  BuildScreen();
  KMPanelImage& s = *screen;
  EXPECT_EQ(gPanelImage, screen);
  struct Placed {
    const char* name;
    wxWindow* control;
    wxRect rect;
  };
  const Placed placed[] = {
      {"mainViewer", s.mainViewer, {113, 0, 712, 500}},
      {"closeButton", s.closeButton, {672, 0, 40, 40}},
      {"olderButton", s.olderButton, {904, 20, 80, 60}},
      {"previewViewer", s.previewViewer, {904, 101, 85, 85}},
      {"newerButton", s.newerButton, {904, 207, 80, 60}},
      {"saveButton", s.saveButton, {904, 288, 80, 60}},
      {"printButton", s.printButton, {904, 369, 80, 60}},
      {"exportButton", s.exportButton, {904, 369, 80, 60}},
      {"deleteButton", s.deleteButton, {904, 450, 80, 60}},
      {"annotateButton", s.annotateButton, {340, 620, 80, 60}},
      {"zoomOutButton", s.zoomOutButton, {441, 620, 80, 60}},
      {"zoomInButton", s.zoomInButton, {542, 620, 80, 60}},
      {"renameButton", s.renameButton, {643, 620, 100, 60}},
      {"invertButton", s.invertButton, {764, 620, 100, 60}},
      {"deleteAllButton", s.deleteAllButton, {885, 620, 100, 60}},
      {"contrastPanel", s.contrastPanel, {0, 535, 939, 60}},
      {"hScrollBar", s.hScrollBar, {113, 504, 712, 20}},
      {"vScrollBar", s.vScrollBar, {829, 0, 20, 500}},
  };
  for (const Placed& p : placed) EXPECT_EQ(p.control->GetRect(), p.rect) << p.name;
  EXPECT_EQ(s.closeButton->GetParent(), s.mainViewer);
  EXPECT_EQ(s.previewLabel->GetParent(), s.previewViewer);
  EXPECT_EQ(s.previewLabel->GetPosition(), wxPoint(5, 2));
  EXPECT_EQ(s.previewLabel->label, "No Image");
  EXPECT_EQ(s.captionLabel->GetPosition(), wxPoint(11, 774));
  EXPECT_FALSE(s.printButton->IsShown());
  EXPECT_FALSE(s.printButton->IsEnabled());
  EXPECT_FALSE(s.zoomOutButton->IsEnabled());
  EXPECT_TRUE(s.zoomInButton->IsEnabled());
  EXPECT_FALSE(s.hScrollBar->IsEnabled());
  EXPECT_FALSE(s.vScrollBar->IsEnabled());
  EXPECT_EQ(s.invertButton->buttonMode, BUTTON_MODE_TOGGLE);
  EXPECT_EQ(s.contrastPanel->contrastAdj->displayMode.load(), CONTRAST_MODE_COMPACT_RAMP);
  EXPECT_EQ(s.contrastPanel->contrastAdj->GetRect(), wxRect(88, 0, 851, 60));
  EXPECT_EQ(s.GetBackgroundColour(), *wxBLACK);
  EXPECT_EQ(s.olderButton->fillColours.released, wxColour(97, 128, 185));
  EXPECT_FALSE(s.contrastPanel->contrastAdj->active);
}

// ---- Entry ------------------------------------------------------------------

// Entry loads the current (newest) record with its levels and inversion,
// shows the rendering of its reduced copy, writes the preview JPEG and the
// record file, and empties the annotations.
TEST_F(ReviewTest, EntryShowsTheRecordAndWritesItsPreview) {
  ReviewCapture newest;
  newest.number = 2;
  newest.ctmin = 0.25f;
  newest.ctmax = 0.75f;
  newest.invert = true;
  newest.exptime = 12;
  newest.seed = 3;
  newest.name = "50%s %n";  // a name, never a format
  test::WriteLibrary({{}, newest});
  BuildScreen();
  AnnotationTexts()[4] = "left from before";
  Enter();

  KMPanelImage& s = *screen;
  const wxContrastAdj& contrast = *s.contrastPanel->contrastAdj;
  EXPECT_EQ(CurrentImageName(), "20240506002c");
  EXPECT_EQ(s.previewLabel->label, "50%s %n");
  EXPECT_EQ(s.captionLabel->label, "50%s %n\nExposure Time: 2sec\n2024/5/6 07:08:09");
  EXPECT_TRUE(s.invertButton->GetValue());
  EXPECT_TRUE(contrast.invert);
  EXPECT_TRUE(contrast.active);
  EXPECT_FALSE(contrast.autoLevel);
  EXPECT_FLOAT_EQ(contrast.GetLower(), 0.25f);
  EXPECT_FLOAT_EQ(contrast.GetUpper(), 0.75f);
  EXPECT_FALSE(s.newerButton->IsEnabled());
  EXPECT_TRUE(s.olderButton->IsEnabled());
  EXPECT_TRUE(AnnotationTexts()[4].empty());

  const wxImage expected = test::ExpectedDisplay(test::ReducedCopy(3), true, false,
                                                 contrast.GetLower(), contrast.GetUpper());
  EXPECT_EQ(test::FirstDifference(ViewerImage(*s.mainViewer), expected), -1);
  wxImage preview;
  ASSERT_TRUE(preview.ResampleBilinear(expected, 76, 64, 8));
  EXPECT_EQ(test::FirstDifference(ViewerImage(*s.previewViewer), preview), -1);

  wxImage jpeg;
  ASSERT_TRUE(jpeg.LoadFile(test::StemOf(2) + ".jpg", wxBITMAP_TYPE_ANY));
  EXPECT_EQ(jpeg.GetWidth(), 712);
  EXPECT_EQ(jpeg.GetHeight(), 500);
  EXPECT_EQ(jpeg.GetChannels(), 3);
  EXPECT_LT(test::MeanDifference(jpeg, expected), 3.0) << "the JPEG holds the display";
  const KMCaptureRecord stored = test::ReadRecord(2);
  EXPECT_FLOAT_EQ(stored.ctmin, 0.25f);
  EXPECT_FLOAT_EQ(stored.ctmax, 0.75f);
  EXPECT_FALSE(stored.ctauto);
  EXPECT_TRUE(stored.invert);
  EXPECT_EQ(stored.name, "50%s %n");
}

// Stepping: the newer button is off on the newest record, the older one on
// the oldest; each step saves the record left and loads the next one.
TEST_F(ReviewTest, OlderAndNewerFollowThePosition) {
  struct Case {
    int records;
    int start;  // position in the library, 0 the newest
    bool newer, older;
  };
  const Case cases[] = {{1, 0, false, false}, {3, 0, false, true}, {3, 1, true, true},
                        {3, 2, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.records << " records, position " << c.start);
    KMImageStore::ClearForTesting();
    std::vector<ReviewCapture> captures;
    for (int n = 1; n <= c.records; ++n) {
      ReviewCapture capture;
      capture.number = uint16_t(n);
      captures.push_back(capture);
    }
    test::WriteLibrary(captures);
    {
      AutoMutex store(ImageStoreMutex());
      g_itCurrentImage() = std::next(ImageList().begin(), c.start);
    }
    if (!screen) BuildScreen();
    Enter();
    EXPECT_EQ(screen->newerButton->IsEnabled(), c.newer);
    EXPECT_EQ(screen->olderButton->IsEnabled(), c.older);
    Leave();
  }

  // Three records: down to the oldest and back, one step a click.
  Enter();
  EXPECT_EQ(CurrentImageName(), "20240506001c");
  Click(screen->newerButton);
  EXPECT_EQ(CurrentImageName(), "20240506002c");
  EXPECT_TRUE(screen->newerButton->IsEnabled());
  EXPECT_TRUE(screen->olderButton->IsEnabled());
  Click(screen->newerButton);
  EXPECT_EQ(CurrentImageName(), "20240506003c");
  EXPECT_FALSE(screen->newerButton->IsEnabled());
  EXPECT_TRUE(test::FileExists(test::StemOf(2) + ".jpg")) << "the record left is saved";
  Click(screen->olderButton);
  EXPECT_EQ(CurrentImageName(), "20240506002c");
}

// ---- Render thread ----------------------------------------------------------

// The render thread renders anew only when an input changed (levels,
// inversion, saturation marks), and not at all while the screen is left.
TEST_F(ReviewTest, RenderThreadRendersOnlyChangedInputs) {
  test::WriteLibrary({{}});
  BuildScreen();
  Enter();
  KMPanelImage& s = *screen;
  wxContrastAdj& contrast = *s.contrastPanel->contrastAdj;
  const wxImage reduced = test::ReducedCopy(0);

  const uint64_t afterEntry = s.RenderedPasses();
  test::Settle(600);
  EXPECT_EQ(s.RenderedPasses(), afterEntry) << "an idle screen renders nothing";

  contrast.SetUpper(0.5f);
  ASSERT_TRUE(WaitForPass());
  EXPECT_EQ(test::FirstDifference(ViewerImage(*s.mainViewer),
                                  test::ExpectedDisplay(reduced, false, false, 0, contrast.GetUpper())),
            -1);

  s.invertButton->SetValue(true);
  Click(s.invertButton);
  EXPECT_TRUE(contrast.invert);
  ASSERT_TRUE(WaitForPass());
  g_bSaturation = true;
  ASSERT_TRUE(WaitForPass());
  const wxImage shown = ViewerImage(*s.mainViewer);
  EXPECT_EQ(test::FirstDifference(shown, test::ExpectedDisplay(reduced, true, true, 0,
                                                               contrast.GetUpper())),
            -1);
  ASSERT_TRUE(shown.IsOk());
  EXPECT_EQ(shown.GetData()[0], 255) << "full scale marked yellow, also inverted";
  EXPECT_EQ(shown.GetData()[1], 255);
  EXPECT_EQ(shown.GetData()[2], 0);

  Leave();
  EXPECT_FALSE(contrast.active);
  const uint64_t afterLeave = s.RenderedPasses();
  contrast.SetUpper(0.3f);
  test::Settle(400);
  EXPECT_EQ(s.RenderedPasses(), afterLeave) << "the render thread idles while left";
}

// ---- Zoom -------------------------------------------------------------------

// The cut of each level, and an origin from another frame size limited
// into the image (and stored back for the scroll bars and the boxes).
TEST_F(ReviewTest, DigitalZoomCutsInsideTheImage) {
  test::WriteLibrary({{}});
  BuildScreen();
  const wxImage source = test::ExpectedDisplay(test::ReducedCopy(1), false, false, 0, 1);
  struct Case {
    int level;
    wxPoint origin;
    wxSize crop;
    wxPoint limited;
  };
  const Case cases[] = {
      {1, {82, 58}, {547, 384}, {82, 58}},
      {6, {10, 20}, {254, 178}, {10, 20}},
      {1, {316, 222}, {547, 384}, {165, 116}},  // centred for a capture frame
      {6, {-40, 900}, {254, 178}, {0, 322}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " origin " << c.origin.x << ","
                                    << c.origin.y);
    g_iZoomOriginX = c.origin.x;
    g_iZoomOriginY = c.origin.y;
    wxImage image = source.Copy();
    screen->ApplyDigitalZoom(image, 712, 500, c.level);
    EXPECT_FLOAT_EQ(g_fDigitalZoomFactor, 1.0f + 0.3f * c.level);
    EXPECT_EQ(wxSize(g_iZoomCropWidth, g_iZoomCropHeight), c.crop);
    EXPECT_EQ(wxPoint(g_iZoomOriginX, g_iZoomOriginY), c.limited);
    wxImage expected;
    ASSERT_TRUE(expected.ResampleNearest(
        source.GetSubImage(wxRect(c.limited, c.crop)), 712, 500, 8));
    EXPECT_EQ(test::FirstDifference(image, expected), -1);
  }
}

// Zoom in six times and out again: the hand-off from the button through
// the render thread to the timer, the scroll bars, the buttons' states.
TEST_F(ReviewTest, ZoomStepsAndTheirHandOff) {
  test::WriteLibrary({{}});
  BuildScreen();
  g_iFrameWidth = SensorWidth;  // the last grab was a capture
  g_iFrameHeight = SensorHeight;
  Enter();
  KMPanelImage& s = *screen;
  ASSERT_TRUE(test::WaitUntil([] { return g_iFrameWidth == ViewWidth; }));
  EXPECT_EQ(g_iFrameHeight, ViewHeight);
  const wxImage display = test::ExpectedDisplay(test::ReducedCopy(0), false, false, 0, 1);

  Click(s.zoomInButton);
  EXPECT_EQ(g_iDigitalZoom, 1);
  EXPECT_EQ(wxPoint(g_iZoomOriginX, g_iZoomOriginY), wxPoint(82, 58));
  EXPECT_TRUE(s.zoomOutButton->IsEnabled());
  ASSERT_TRUE(test::WaitUntil([] { return g_iDigitalZoomState == 2; }));
  Tick();
  EXPECT_EQ(g_iDigitalZoomState, 0);
  EXPECT_TRUE(s.hScrollBar->IsEnabled());
  EXPECT_TRUE(s.vScrollBar->IsEnabled());
  EXPECT_EQ(s.hScrollBar->GetRange(), 712 - 547);
  EXPECT_EQ(s.vScrollBar->GetRange(), 500 - 384);
  EXPECT_EQ(s.hScrollBar->GetThumbPosition(), 82);
  wxImage zoomed;
  ASSERT_TRUE(zoomed.ResampleNearest(display.GetSubImage(wxRect(82, 58, 547, 384)), 712, 500, 8));
  {
    AutoMutex lock(s.renderMutex);
    EXPECT_EQ(test::FirstDifference(ViewerImage(*s.mainViewer), zoomed), -1);
  }

  for (int i = 2; i <= 6; ++i) {
    Click(s.zoomInButton);
    EXPECT_EQ(g_iDigitalZoom, i);
    EXPECT_EQ(s.zoomInButton->IsEnabled(), i < 6);
  }
  ASSERT_TRUE(test::WaitUntil([] { return g_iDigitalZoomState == 2; }));
  EXPECT_FLOAT_EQ(g_fDigitalZoomFactor, 2.8f);
  Tick();

  for (int i = 5; i >= 0; --i) {
    Click(s.zoomOutButton);
    EXPECT_EQ(g_iDigitalZoom, i);
    EXPECT_TRUE(s.zoomInButton->IsEnabled());
  }
  EXPECT_FALSE(s.zoomOutButton->IsEnabled());
  EXPECT_FLOAT_EQ(g_fDigitalZoomFactor, 0.0f);
  EXPECT_EQ(wxPoint(g_iZoomOriginX, g_iZoomOriginY), wxPoint(0, 0));
  EXPECT_FALSE(s.hScrollBar->IsEnabled());
  EXPECT_FALSE(s.vScrollBar->IsEnabled());
  EXPECT_EQ(s.hScrollBar->GetThumbPosition(), 0);
  ASSERT_TRUE(WaitForPass());
  EXPECT_EQ(test::FirstDifference(ViewerImage(*s.mainViewer), display), -1);

  // Leaving while zoomed resets the zoom for the next entry.
  Click(s.zoomInButton);
  Leave();
  EXPECT_EQ(g_iDigitalZoom, 0);
  EXPECT_FALSE(s.zoomOutButton->IsEnabled());
}

// ---- Annotations ------------------------------------------------------------

// A tap in annotation mode records its point through the zoom; placement
// puts the box back at the tap; an empty box is given up at the next
// placement.
TEST_F(ReviewTest, AnnotationsFollowTheZoom) {
  test::WriteLibrary({{}});
  BuildScreen();
  Enter();
  KMPanelImage& s = *screen;
  Click(s.annotateButton);
  EXPECT_TRUE(g_bAnnotationMode);
  EXPECT_EQ(s.annotateButton->fillColours.released, wxColour(0, 0, 128));

  g_iDigitalZoom = 2;
  g_fDigitalZoomFactor = 1.6f;
  g_iZoomOriginX = 100;
  g_iZoomOriginY = 50;
  auto tap = [&](const wxPoint& at) {
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(at);
    down.SetEventObject(s.mainViewer);
    s.mainViewer->ProcessWindowEvent(down);
  };
  tap(wxPoint(130, 65));
  ASSERT_EQ(s.mainViewer->annotationCount, 1);
  EXPECT_EQ(s.mainViewer->annotations[0].position, wxPoint(181, 90));
  s.mainViewer->annotationBoxes[0]->ChangeValue("band");
  tap(wxPoint(300, 200));  // commits the first box, opens a second one
  ASSERT_EQ(s.mainViewer->annotationCount, 2);
  ASSERT_TRUE(s.mainViewer->annotationBoxes[1]->IsShown());

  s.PlaceAnnotationBoxes();
  EXPECT_EQ(s.mainViewer->annotationBoxes[0]->GetPosition(), wxPoint(129, 64));
  EXPECT_TRUE(s.mainViewer->annotationBoxes[0]->IsShown());
  EXPECT_FALSE(s.mainViewer->annotationBoxes[1]->IsShown()) << "the empty box goes";
  EXPECT_EQ(s.mainViewer->annotationCount, 1);

  s.PublishAnnotations();
  EXPECT_EQ(AnnotationTexts()[0], "band");
  EXPECT_EQ(AnnotationPositions()[0], wxPoint(181, 90));
  EXPECT_TRUE(AnnotationTexts()[1].empty());

  // Annotation mode stays on across a step; the boxes are cleared.
  g_iDigitalZoom = 0;
  Click(s.annotateButton);
  Click(s.annotateButton);
  EXPECT_TRUE(s.mainViewer->annotationMode);
  Leave();
  EXPECT_FALSE(g_bAnnotationMode);
  EXPECT_EQ(s.annotateButton->fillColours.released, wxColour(97, 128, 185));
  EXPECT_EQ(s.mainViewer->annotationCount, 0);
  EXPECT_FALSE(s.mainViewer->annotationBoxes[0]->IsShown());
}

// ---- Levels -----------------------------------------------------------------

// A record stored with manual levels keeps them, on screen and in its file,
// when it is shown after one with automatic levels (whose Auto toggle is on).
TEST_F(ReviewTest, ManualLevelsSurviveAfterAnAutomaticRecord) {
  ReviewCapture manual, automatic, first;
  manual.number = 1;
  manual.ctmin = 0.25f;
  manual.ctmax = 0.5f;
  automatic.number = 2;
  automatic.ctauto = true;
  first.number = 3;
  test::WriteLibrary({manual, automatic, first});
  BuildScreen();
  Enter();
  wxContrastPanelAdv& panel = *screen->contrastPanel;
  Click(screen->olderButton);  // to the automatic record
  ASSERT_TRUE(test::WaitUntil([&] { return panel.shownAuto && panel.autoToggle->GetValue(); }));
  Click(screen->olderButton);  // to the manual record
  EXPECT_FALSE(panel.contrastAdj->autoLevel);
  test::Settle(300);  // several polls of the panel
  EXPECT_FLOAT_EQ(panel.contrastAdj->GetLower(), 0.25f);
  EXPECT_FLOAT_EQ(panel.contrastAdj->GetUpper(), 0.5f);
  Leave();
  const KMCaptureRecord stored = test::ReadRecord(1);
  EXPECT_FLOAT_EQ(stored.ctmin, 0.25f);
  EXPECT_FLOAT_EQ(stored.ctmax, 0.5f);
  EXPECT_FALSE(stored.ctauto);
}

// Levels below the previous record's lower level, and above its upper one,
// are set whole.
TEST_F(ReviewTest, ManualLevelsAreSetWhateverTheLevelsBefore) {
  ReviewCapture low, high;
  low.number = 1;
  low.ctmin = 0.05f;
  low.ctmax = 0.1f;
  high.number = 2;
  high.ctmin = 0.8f;
  high.ctmax = 0.9f;
  test::WriteLibrary({low, high});
  BuildScreen();
  Enter();
  const wxContrastAdj& contrast = *screen->contrastPanel->contrastAdj;
  EXPECT_FLOAT_EQ(contrast.GetLower(), 0.8f);
  EXPECT_FLOAT_EQ(contrast.GetUpper(), 0.9f);
  Click(screen->olderButton);
  EXPECT_FLOAT_EQ(contrast.GetLower(), 0.05f);
  EXPECT_FLOAT_EQ(contrast.GetUpper(), 0.1f);
  Click(screen->newerButton);
  EXPECT_FLOAT_EQ(contrast.GetLower(), 0.8f);
  EXPECT_FLOAT_EQ(contrast.GetUpper(), 0.9f);
}

// ---- Timer ------------------------------------------------------------------

// While a web client views the screen, Save is offered only when a download
// can be staged for it.
TEST_F(ReviewTest, SaveFollowsTheWebClientsDownload) {
  test::WriteLibrary({{}});
  BuildScreen();
  Enter();
  struct Case {
    bool viewing, staged, enabled;
  };
  const Case cases[] = {{false, false, true}, {true, true, false}, {true, false, true},
                        {false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "viewing " << c.viewing << ", staged " << c.staged);
    KMWeb::remoteViewActive = c.viewing;
    KMWeb::downloadStaged = c.staged;
    Tick();
    EXPECT_EQ(screen->saveButton->IsEnabled(), c.enabled);
  }
  KMWeb::remoteViewActive = false;
  KMWeb::downloadStaged = false;
}

// ---- Failures ---------------------------------------------------------------

// A reduced copy that cannot be read shows nothing and leaves the record's
// preview JPEG as it was, instead of another record's picture.
TEST_F(ReviewTest, AMissingReducedCopyKeepsThePreview) {
  ReviewCapture missing;
  missing.number = 1;
  missing.reducedCopy = false;
  ReviewCapture other;
  other.number = 2;
  test::WriteLibrary({missing, other});
  const std::string jpeg = test::StemOf(1) + ".jpg";
  ASSERT_TRUE(test::WriteFile(jpeg, "an earlier preview"));
  BuildScreen();
  Enter();
  Click(screen->olderButton);
  ASSERT_TRUE(WaitForPass());
  EXPECT_EQ(CurrentImageName(), "20240506001c");
  EXPECT_FALSE(ViewerImage(*screen->mainViewer).IsOk());
  EXPECT_FALSE(ViewerImage(*screen->previewViewer).IsOk());
  test::Settle(300);
  Leave();
  EXPECT_EQ(test::ReadFile(jpeg), "an earlier preview");
  EXPECT_EQ(test::ReadRecord(1).name, "20240506001H");
}

// ---- Print texts ------------------------------------------------------------

TEST(ReviewPrintTexts, ExposureDateAndName) {
  KMCaptureRecord record = test::TestRecord(1);
  record.name = "gel %s";
  struct Case {
    int level;
    const char* exposure;
  };
  const Case cases[] = {{0, "Exposure : 3 ms"},       {11, "Exposure : 1000 ms"},
                        {12, "Exposure : 2.000 s"},    {20, "Exposure : 10.000 s"},
                        {21, "Exposure : 12.000 s"},   {22, "Exposure : 15.000 s"},
                        {23, "Exposure : 20.000 s"},   {24, "Exposure : 0 ms"},
                        {-1, "Exposure : 0 ms"}};
  for (const Case& c : cases) {
    record.exptime = c.level;
    const PrintTexts texts = MakePrintTexts(record, true);
    EXPECT_EQ(texts.exposure, c.exposure) << c.level;
    EXPECT_EQ(texts.date, "2024/05/06 07:08:09");
    EXPECT_EQ(texts.name, "gel %s");
  }
  const PrintTexts none = MakePrintTexts(record, false);
  EXPECT_TRUE(none.exposure.empty() && none.date.empty() && none.name.empty());
}

}  // namespace
}  // namespace km
