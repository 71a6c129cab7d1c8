// The image viewer: its copy of the picture, where it draws it, the
// disabled look, taps and the annotation boxes with their records.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <wx/textctrl.h>

#include "ControlsTestSupport.h"
#include "KMCameraIF.h"
#include "data/KMState.h"
#include "ui/KMShellValues.h"
#include "widgets/wxImageViewer.h"

namespace km {
namespace test {
namespace {

const wxColour Field(10, 200, 10);
constexpr Rgb Red{200, 0, 0};
constexpr Rgb Blue{0, 0, 200};
constexpr Rgb FieldPixel{10, 200, 10};

// Left half red, right half blue.
wxImage Halves(int width, int height) {
  wxImage image = SolidImage(width, height, Red.r, Red.g, Red.b);
  image.FillRect(wxRect(width / 2, 0, width - width / 2, height), Blue.r, Blue.g, Blue.b);
  return image;
}

class ImageViewerTest : public KitTest {
 protected:
  wxImageViewer* Viewer() {
    return new wxImageViewer(Panel(), wxPoint(10, 10), wxSize(200, 150));
  }
  // A tap at the point: the press the viewer handles, then the queued click.
  static void Tap(wxImageViewer& viewer, const wxPoint& at) {
    SendMouseAt(viewer, wxEVT_LEFT_DOWN, at);
    FlushQueuedEvents();
  }
  static wxTextCtrl& Box(wxImageViewer& viewer, int k) { return *viewer.annotationBoxes[size_t(k)]; }
};

TEST_F(ImageViewerTest, ConstructionEmptiesTheProgramWideAnnotations) {
  AnnotationTexts()[3] = "left from before";
  wxImageViewer* viewer = Viewer();
  EXPECT_EQ(viewer->GetName(), "panel");
  EXPECT_EQ(AnnotationTexts()[3], "");
  EXPECT_EQ(viewer->frameWidth, 3);
  EXPECT_EQ(viewer->annotationCount, 0);
  EXPECT_FALSE(viewer->annotationMode);
  EXPECT_FALSE(viewer->image.IsOk());
  for (wxTextCtrl* box : viewer->annotationBoxes) {
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetName(), "text");
    EXPECT_FALSE(box->IsShown());
    EXPECT_EQ(box->GetParent(), viewer);
    EXPECT_TRUE(box->GetValue().empty());
  }
  // The forms from a picture or a file take its size and have no boxes.
  auto* fromImage = new wxImageViewer(Panel(), Halves(60, 40), wxPoint(0, 0));
  EXPECT_EQ(fromImage->GetSize(), wxSize(60, 40));
  EXPECT_TRUE(fromImage->image.IsOk());
  EXPECT_EQ(fromImage->annotationBoxes[0], nullptr);
  WritePicture("viewer", Halves(70, 30));
  auto* fromFile = new wxImageViewer(Panel(), "res/pie/viewer.tif", wxPoint(0, 0));
  EXPECT_EQ(fromFile->GetSize(), wxSize(70, 30));
  EXPECT_EQ(fromFile->image.GetWidth(), 70);
  // A tap on a viewer without boxes still clicks.
  EventRecorder clicks(*Panel(), wxEVT_BUTTON);
  fromImage->SetAnnotationMode(true);
  Tap(*fromImage, wxPoint(5, 5));
  EXPECT_EQ(clicks.Count(), 1u);
  EXPECT_EQ(fromImage->annotationCount, 0);
}

TEST_F(ImageViewerTest, PicturesAreDrawnCentredUnscaledInsideTheFrame) {
  wxImageViewer* viewer = Viewer();
  // Smaller: centred at (50, 50); what lies around it is not painted.
  viewer->SetImage(Halves(100, 50));
  ::wxImage drawn = RenderOver(*viewer, Field);
  EXPECT_EQ(PixelAt(drawn, 50, 50), Red);
  EXPECT_EQ(PixelAt(drawn, 99, 99), Red);
  EXPECT_EQ(PixelAt(drawn, 100, 60), Blue);
  EXPECT_EQ(PixelAt(drawn, 149, 99), Blue);
  EXPECT_EQ(PixelAt(drawn, 49, 60), FieldPixel);
  EXPECT_EQ(PixelAt(drawn, 100, 100), FieldPixel);
  EXPECT_EQ(PixelAt(drawn, 100, 49), FieldPixel);
  // The black frame, 3 pixels wide over the edge.
  for (const wxPoint& p : {wxPoint(0, 75), wxPoint(1, 75), wxPoint(199, 75), wxPoint(100, 0),
                           wxPoint(100, 149), wxPoint(0, 0), wxPoint(199, 149)}) {
    EXPECT_EQ(PixelAt(drawn, p.x, p.y), (Rgb{0, 0, 0})) << p.x << "," << p.y;
  }
  EXPECT_EQ(PixelAt(drawn, 4, 75), FieldPixel);

  // Larger: centred at (-50, -25) and clipped on every side.
  viewer->SetImage(Halves(300, 200));
  drawn = RenderOver(*viewer, Field);
  EXPECT_EQ(PixelAt(drawn, 99, 75), Red);
  EXPECT_EQ(PixelAt(drawn, 100, 75), Blue);
  EXPECT_EQ(PixelAt(drawn, 5, 5), Red);
  EXPECT_EQ(PixelAt(drawn, 194, 144), Blue);

  // The viewer keeps its own copy.
  wxImage picture = Halves(20, 20);
  viewer->SetImage(picture);
  picture.FillRect(wxRect(0, 0, 0, 0), 1, 2, 3);
  EXPECT_EQ(viewer->image.GetRed(0, 0), Red.r);

  // Disabled: the greyscale copy (0.299 x 200 + 0.5 = 60).
  viewer->SetImage(Halves(100, 50));
  viewer->Enable(false);
  drawn = RenderOver(*viewer, Field);
  EXPECT_EQ(PixelAt(drawn, 60, 60), (Rgb{60, 60, 60}));
  EXPECT_EQ(PixelAt(drawn, 140, 60), (Rgb{23, 23, 23}));
  viewer->Enable(true);

  // A 1-channel picture is stored but not drawn, and has no grey copy; an
  // invalid one empties the viewer. Both draw the frame alone.
  viewer->SetImage(wxImage(100, 50, true, 1, 16));
  EXPECT_TRUE(viewer->image.IsOk());
  EXPECT_EQ(viewer->image.GetChannels(), 1);
  EXPECT_FALSE(viewer->greyImage.IsOk());
  drawn = RenderOver(*viewer, Field);
  EXPECT_EQ(PixelAt(drawn, 100, 75), FieldPixel);
  viewer->SetImage(wxImage());
  EXPECT_FALSE(viewer->image.IsOk());
  EXPECT_FALSE(viewer->greyImage.IsOk());
  drawn = RenderOver(*viewer, Field);
  EXPECT_EQ(PixelAt(drawn, 100, 75), FieldPixel);
  EXPECT_EQ(PixelAt(drawn, 0, 75), (Rgb{0, 0, 0}));
}

TEST_F(ImageViewerTest, PicturesFromAWorkerWhileTheViewerPaints) {
  wxImageViewer* viewer = Viewer();
  std::atomic<bool> done{false};
  std::thread render([&] {
    for (int i = 0; i < 300; ++i) viewer->SetImage(Halves(40 + i % 50, 30 + i % 20));
    done = true;
  });
  while (!done) RenderOver(*viewer, Field);
  render.join();
  EXPECT_EQ(viewer->image.GetWidth(), 40 + 299 % 50);
}

TEST_F(ImageViewerTest, ATapClicksCommitsAndInAnnotationModeOpensABox) {
  wxImageViewer* viewer = Viewer();
  EventRecorder clicks(*Panel(), wxEVT_BUTTON);
  // Not in annotation mode: the click and the commit, nothing else.
  Tap(*viewer, wxPoint(30, 40));
  ASSERT_EQ(clicks.Count(), 1u);
  EXPECT_EQ(clicks.Entries()[0].object, viewer);
  EXPECT_EQ(clicks.Entries()[0].id, viewer->GetId());
  EXPECT_EQ(viewer->annotationCount, 0);
  EXPECT_FALSE(Box(*viewer, 0).IsShown());

  viewer->SetAnnotationMode(true);
  Tap(*viewer, wxPoint(30, 40));
  EXPECT_EQ(viewer->annotationCount, 1);
  EXPECT_TRUE(Box(*viewer, 0).IsShown());
  EXPECT_EQ(Box(*viewer, 0).GetRect(), wxRect(30, 40, 100, 18));
  EXPECT_EQ(viewer->annotations[0].position, wxPoint(30, 40));
  Box(*viewer, 0).ChangeValue("Actin");
  // The next tap commits the text and shrinks the box to it.
  Tap(*viewer, wxPoint(60, 90));
  EXPECT_EQ(viewer->annotationCount, 2);
  EXPECT_EQ(viewer->annotations[0].text, "Actin");
  EXPECT_TRUE(viewer->annotations[0].shown);
  wxArrayString line;
  line.push_back("Actin");
  const int textWidth = MeasureLines(viewer->GetFont(), line).x;
  EXPECT_EQ(Box(*viewer, 0).GetSize(), wxSize(textWidth + viewer->GetFont().GetPointSize(), 18));
  EXPECT_EQ(Box(*viewer, 1).GetPosition(), wxPoint(60, 90));
  EXPECT_EQ(clicks.Count(), 3u);
}

TEST_F(ImageViewerTest, AnEmptiedBoxIsGivenUpAndItsSlotReused) {
  wxImageViewer* viewer = Viewer();
  viewer->SetAnnotationMode(true);
  const char* texts[] = {"one", "two", "three"};
  for (int k = 0; k < 3; ++k) {
    Tap(*viewer, wxPoint(10 + 20 * k, 20 + 30 * k));
    Box(*viewer, k).ChangeValue(texts[k]);
  }
  viewer->CommitAnnotations();
  ASSERT_EQ(viewer->annotationCount, 3);
  const wxPoint third = Box(*viewer, 2).GetPosition();
  // The middle one emptied: the next tap hides it (count 2) and opens a
  // new box in the freed slot.
  Box(*viewer, 1).ChangeValue("");
  Tap(*viewer, wxPoint(150, 100));
  EXPECT_EQ(viewer->annotationCount, 3);
  EXPECT_TRUE(Box(*viewer, 1).IsShown());
  EXPECT_EQ(Box(*viewer, 1).GetPosition(), wxPoint(150, 100));
  EXPECT_EQ(viewer->annotations[1].position, wxPoint(150, 100));
  EXPECT_EQ(viewer->annotations[1].text, "");
  EXPECT_EQ(viewer->annotations[2].text, "three");
  EXPECT_EQ(Box(*viewer, 2).GetPosition(), third);

  // Only one box left, emptied, then the screen commits before it saves:
  // its record holds no text.
  viewer->ClearAnnotations();
  viewer->SetAnnotationMode(true);
  Tap(*viewer, wxPoint(5, 5));
  viewer->CommitAnnotations();
  EXPECT_EQ(viewer->annotationCount, 0);
  EXPECT_FALSE(Box(*viewer, 0).IsShown());
  EXPECT_EQ(viewer->annotations[0].text, "");
  EXPECT_FALSE(viewer->annotations[0].shown);
}

TEST_F(ImageViewerTest, ThirtyBoxesAtMostThenPacking) {
  wxImageViewer* viewer = Viewer();
  EventRecorder clicks(*Panel(), wxEVT_BUTTON);
  viewer->SetAnnotationMode(true);
  for (int k = 0; k < ViewerAnnotationCount; ++k) {
    Tap(*viewer, wxPoint(k, k));
    Box(*viewer, k).ChangeValue(wxString::Format("t%d", k));
  }
  ASSERT_EQ(viewer->annotationCount, 30);
  // Full: the tap clicks and commits, nothing opens.
  clicks.Clear();
  Tap(*viewer, wxPoint(199, 149));
  EXPECT_EQ(clicks.Count(), 1u);
  EXPECT_EQ(viewer->annotationCount, 30);
  EXPECT_EQ(viewer->annotations[29].text, "t29");
  EXPECT_EQ(viewer->annotations[29].position, wxPoint(29, 29));

  // Packing a full list: the records with text (and their boxes) to the
  // front in their order; the empty ones are given up.
  for (int k = 0; k < ViewerAnnotationCount; ++k) {
    viewer->annotations[size_t(k)].text = k % 2 ? wxString::Format("p%d", k) : wxString();
  }
  viewer->annotationCount = 29;
  viewer->PackAnnotations();  // not full: nothing moves
  EXPECT_EQ(viewer->annotations[1].text, "p1");
  viewer->annotationCount = 30;
  wxTextCtrl* carrying = viewer->annotationBoxes[3];
  viewer->PackAnnotations();
  EXPECT_EQ(viewer->annotationCount, 15);
  EXPECT_EQ(viewer->annotations[0].text, "p1");
  EXPECT_EQ(viewer->annotations[1].text, "p3");
  EXPECT_EQ(viewer->annotations[14].text, "p29");
  EXPECT_EQ(viewer->annotations[1].position, wxPoint(3, 3));
  EXPECT_EQ(viewer->annotationBoxes[1], carrying);
  EXPECT_FALSE(viewer->annotationBoxes[20]->IsShown());
  EXPECT_FALSE(viewer->annotations[20].shown);
  // The next tap opens the first box given up.
  Tap(*viewer, wxPoint(7, 8));
  EXPECT_EQ(viewer->annotationCount, 16);
  EXPECT_EQ(viewer->annotationBoxes[15]->GetPosition(), wxPoint(7, 8));
}

TEST_F(ImageViewerTest, TapsThroughTheDigitalZoom) {
  wxImageViewer* viewer = Viewer();
  viewer->SetAnnotationMode(true);
  g_iDigitalZoom = 2;
  g_fDigitalZoomFactor = 1.6f;
  g_iZoomOriginX = 100;
  g_iZoomOriginY = 50;
  Tap(*viewer, wxPoint(130, 65));
  EXPECT_EQ(viewer->annotations[0].position, wxPoint(181, 90));
  // The box itself stands at the tap.
  EXPECT_EQ(Box(*viewer, 0).GetPosition(), wxPoint(130, 65));
  // A zoom whose factor is not yet set divides by nothing.
  Box(*viewer, 0).ChangeValue("kept");
  g_fDigitalZoomFactor = 0.0f;
  Tap(*viewer, wxPoint(130, 65));
  EXPECT_EQ(viewer->annotations[1].position, wxPoint(130, 65));
  g_iDigitalZoom = 0;
  g_iZoomOriginX = 0;
  g_iZoomOriginY = 0;
}

TEST_F(ImageViewerTest, ClearingEmptiesBoxesRecordsAndTheProgramWideTexts) {
  wxImageViewer* viewer = Viewer();
  viewer->SetAnnotationMode(true);
  Tap(*viewer, wxPoint(20, 20));
  Box(*viewer, 0).ChangeValue("Band");
  viewer->CommitAnnotations();
  AnnotationTexts()[0] = "Band";
  int textEvents = 0;
  Panel()->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { ++textEvents; });
  viewer->ClearAnnotations();
  EXPECT_FALSE(viewer->annotationMode);
  EXPECT_EQ(viewer->annotationCount, 0);
  EXPECT_EQ(AnnotationTexts()[0], "");
  EXPECT_EQ(viewer->annotations[0].text, "");
  EXPECT_FALSE(viewer->annotations[0].shown);
  EXPECT_EQ(viewer->annotations[0].position, wxPoint(20, 20));  // the position stays
  EXPECT_FALSE(Box(*viewer, 0).IsShown());
  EXPECT_TRUE(Box(*viewer, 0).GetValue().empty());
  EXPECT_EQ(textEvents, ViewerAnnotationCount);
}

}  // namespace
}  // namespace test
}  // namespace km
