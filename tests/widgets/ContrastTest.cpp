// The histogram and contrast control and its panel: the histogram of a
// known image read back from the drawn control, automatic levels, scales,
// the compact layouts, dragging the level handles, the worker thread's
// life, and the panel's layouts, fields, buttons and poll.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ControlsTestSupport.h"
#include "widgets/KMHistogram.h"
#include "widgets/wxContrastAdj.h"
#include "widgets/wxContrastPanelAdv.h"

namespace km {
namespace test {
namespace {

constexpr Rgb TealPixel{58, 225, 203};
constexpr Rgb BlackPixel{0, 0, 0};
constexpr Rgb HandleBody{250, 90, 20};

// A 1-channel 16-bit image: 30 samples at 1000, 9000 at 10000, 10940 at
// 40000 and 30 at 60000 (20000 samples, so the tails lie on the peaks).
wxImage TwoPeaks() {
  std::vector<uint16_t> samples(30, 1000);
  samples.insert(samples.end(), 9000, 10000);
  samples.insert(samples.end(), 10940, 40000);
  samples.insert(samples.end(), 30, 60000);
  wxImage image(200, 100, false, 1, 16);
  for (size_t i = 0; i < samples.size(); ++i) {
    image.GetData()[2 * i] = uint8_t(samples[i]);
    image.GetData()[2 * i + 1] = uint8_t(samples[i] >> 8);
  }
  return image;
}

wxImage Flat(int width, int height, int bits, uint16_t value) {
  wxImage image(width, height, false, 1, bits);
  for (int64_t i = 0; i < int64_t(width) * height; ++i) {
    if (bits == 16) {
      image.GetData()[2 * i] = uint8_t(value);
      image.GetData()[2 * i + 1] = uint8_t(value >> 8);
    } else {
      image.GetData()[i] = uint8_t(value);
    }
  }
  return image;
}

// Handle pictures 22 x 33: an orange body on black, which is transparent.
wxImage HandleFile() {
  wxImage image = SolidImage(22, 33, 0, 0, 0);
  image.FillRect(wxRect(4, 4, 14, 25), HandleBody.r, HandleBody.g, HandleBody.b);
  return image;
}

class ContrastTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    WritePicture("op_l", HandleFile());
    WritePicture("op_r", HandleFile());
    WritePicture("CheckNormal", SolidImage(20, 20, 255, 255, 255));
    WritePicture("CheckDown", SolidImage(20, 20, 0, 0, 0));
  }
  // A control of 400 x 300 on the test panel: plot 334 x 267 at (33, 0),
  // ramp 334 x 33 below it. Its timer is stopped: the tests turn it.
  wxContrastAdj* Control(const wxSize& size = wxSize(400, 300)) {
    auto* adj = new wxContrastAdj(Panel(), wxPoint(0, 0), size);
    adj->repaintTimer.Stop();
    return adj;
  }
  // One pass begun now and finished, then the timer's turn.
  static void Pass(wxContrastAdj& adj) {
    const uint64_t ticket = adj.RequestPass();
    ASSERT_TRUE(WaitUntil([&] { return adj.PassDone(ticket); }));
    wxTimerEvent tick(adj.repaintTimer);
    adj.OnTimer(tick);
  }
};

TEST_F(ContrastTest, ConstructionMembersAndPictures) {
  wxContrastAdj* adj = Control();
  EXPECT_EQ(adj->GetName(), "panel");
  EXPECT_EQ(adj->GetFont().GetFaceName(), "Liberation Sans");
  EXPECT_EQ(adj->GetFont().GetPointSize(), 14);
  EXPECT_EQ(adj->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(adj->plotImage.GetWidth(), 334);
  EXPECT_EQ(adj->plotImage.GetHeight(), 267);
  EXPECT_EQ(BitmapSize(adj->plotBitmap), wxSize(334, 267));
  EXPECT_EQ(adj->rampImage.GetWidth(), 334);
  EXPECT_EQ(adj->rampImage.GetHeight(), 33);
  EXPECT_EQ(adj->columnImage.GetWidth(), 256);
  EXPECT_EQ(adj->columnImage.GetHeight(), 128);
  EXPECT_EQ(adj->histogram.size(), 65536u);
  EXPECT_EQ(adj->handleRects[0], wxRect(0, 267, 22, 33));
  EXPECT_EQ(adj->handleRects[1], wxRect(0, 267, 22, 33));
  EXPECT_EQ(adj->runState, RunRunning);
  EXPECT_TRUE(adj->autoLevel);
  EXPECT_FALSE(adj->active);
  EXPECT_EQ(adj->displayMode, CONTRAST_MODE_FULL);
  EXPECT_EQ(adj->GetLower(), 0.0f);
  EXPECT_EQ(adj->GetUpper(), 1.0f);
  EXPECT_EQ(adj->fullScale, 65535);
  // The worker idles while the screen is not live.
  adj->SetImage(TwoPeaks());
  Pass(*adj);
  EXPECT_EQ(adj->countMax, 0u);
  EXPECT_EQ(adj->GetUpper(), 1.0f);
}

TEST_F(ContrastTest, HistogramOfTwoPeaksReadBackFromTheControl) {
  wxContrastAdj* adj = Control();
  adj->SetImage(TwoPeaks());
  adj->active = true;
  Pass(*adj);
  // Automatic levels: the tails, on the two peaks.
  EXPECT_EQ(adj->GetLower(), 10000.0f / 65535.0f);
  EXPECT_EQ(adj->GetUpper(), 40000.0f / 65535.0f);
  EXPECT_EQ(ShownLevel(adj->GetLower()), 9999);
  EXPECT_EQ(ShownLevel(adj->GetUpper()), 39999);
  EXPECT_EQ(ShownLevel(adj->dataMin), 999);
  EXPECT_EQ(ShownLevel(adj->dataMax), 59999);
  EXPECT_EQ(adj->countMax, 10940u);
  EXPECT_EQ(adj->yScaleMax, 10940u);

  const ::wxImage drawn = RenderControl(*adj);
  // Bin i is column trunc(i / 65535 x 333), at x 33 + column. 40000 is
  // column 203 and fills the plot; 10000 is column 50, its bar
  // trunc(266 x 9000 / 10940) = 218 rows above the bottom row.
  EXPECT_EQ(PixelAt(drawn, 33 + 203, 40), TealPixel);
  EXPECT_EQ(PixelAt(drawn, 33 + 203, 266), TealPixel);
  EXPECT_EQ(PixelAt(drawn, 33 + 50, 47), BlackPixel);
  EXPECT_EQ(PixelAt(drawn, 33 + 50, 48), TealPixel);
  // An empty column keeps its bottom row.
  EXPECT_EQ(PixelAt(drawn, 33 + 120, 265), BlackPixel);
  EXPECT_EQ(PixelAt(drawn, 33 + 120, 266), TealPixel);
  // The margins are white.
  EXPECT_EQ(PixelAt(drawn, 10, 100), (Rgb{255, 255, 255}));
  EXPECT_EQ(PixelAt(drawn, 390, 100), (Rgb{255, 255, 255}));
  // Handles below the plot: the lower one at trunc(334 x ratio), the upper
  // one 33 further right.
  EXPECT_EQ(adj->handleRects[0].GetTopLeft(), wxPoint(50, 267));
  EXPECT_EQ(adj->handleRects[1].GetTopLeft(), wxPoint(203 + 33, 267));
  EXPECT_EQ(PixelAt(drawn, 50 + 10, 293), HandleBody);
  EXPECT_EQ(PixelAt(drawn, 236 + 10, 293), HandleBody);
  // The ramp between the levels: black below the lower level (ramp entry
  // 38), white from the upper one (entry 155).
  EXPECT_EQ(PixelAt(drawn, 33 + 5, 298), BlackPixel);
  EXPECT_EQ(PixelAt(drawn, 33 + 320, 298), (Rgb{255, 255, 255}));
  const Rgb middle = PixelAt(drawn, 33 + 150, 298);
  EXPECT_GT(middle.r, 0);
  EXPECT_LT(middle.r, 255);
}

TEST_F(ContrastTest, ScalesManualLogarithmicAndEightBit) {
  wxContrastAdj* adj = Control();
  adj->SetImage(TwoPeaks());
  adj->active = true;
  adj->autoLevel = false;
  adj->yScaleMax = 100;  // far below the counts
  Pass(*adj);
  // Manual: the scale only shrinks; tall columns fill the plot, none wraps.
  EXPECT_EQ(adj->yScaleMax, 100u);
  EXPECT_EQ(adj->GetUpper(), 1.0f);
  ::wxImage drawn = RenderControl(*adj);
  EXPECT_EQ(PixelAt(drawn, 33 + 50, 40), TealPixel);
  EXPECT_EQ(PixelAt(drawn, 33 + 203, 40), TealPixel);

  // Logarithmic counts: ln 10940 = 9.3.
  adj->logScale = true;
  adj->autoLevel = true;
  Pass(*adj);
  EXPECT_EQ(adj->countMax, 9u);
  // A scale of 0 written by an owner divides nothing by zero.
  adj->autoLevel = false;
  adj->yScaleMax = 0;
  Pass(*adj);
  EXPECT_EQ(adj->yScaleMax, 1u);

  // An 8-bit image after a 16-bit one: fractions of 255.
  adj->autoLevel = true;
  adj->logScale = false;
  adj->SetImage(Flat(10, 10, 8, 100));
  Pass(*adj);
  EXPECT_EQ(ShownLevel(adj->dataMin), 25700);
  EXPECT_EQ(ShownLevel(adj->dataMax), 25700);
  EXPECT_EQ(adj->countMax, 100u);
  // 256 bins make 256 columns, stretched over the 334 of the plot by the
  // container's nearest resampling: bin 100 is the only bar.
  wxImage marker(256, 1, true, 3, 8);
  marker.SetRGB(100, 0, 255, 255, 255);
  wxImage stretched;
  ASSERT_TRUE(stretched.ResampleNearest(marker, 334, 1, 8));
  drawn = RenderControl(*adj);
  for (int x = 0; x < 334; ++x) {
    const bool bar = stretched.GetRed(x, 0) == 255;
    EXPECT_EQ(PixelAt(drawn, 33 + x, 100) == TealPixel, bar) << x;
  }

  // Colour and invalid images are ignored: the previous one stays.
  adj->SetImage(wxImage(10, 10, true, 3, 8));
  adj->SetImage(wxImage());
  Pass(*adj);
  EXPECT_EQ(ShownLevel(adj->dataMin), 25700);
}

TEST_F(ContrastTest, AutomaticLevelsReachNewTailsBelowTheLowerLevelInTwoPasses) {
  wxContrastAdj* adj = Control();
  adj->active = true;
  adj->SetImage(Flat(100, 100, 16, 60000));
  Pass(*adj);
  const float old = adj->GetLower();
  EXPECT_EQ(old, 60000.0f / 65535.0f);
  adj->SetImage(TwoPeaks());
  Pass(*adj);
  // The upper level stops at the old lower level...
  EXPECT_EQ(adj->GetLower(), 10000.0f / 65535.0f);
  EXPECT_EQ(adj->GetUpper(), old);
  Pass(*adj);
  // ... and reaches its tail on the next pass.
  EXPECT_EQ(adj->GetUpper(), 40000.0f / 65535.0f);
}

TEST_F(ContrastTest, LevelsAsFractionsAndRatios) {
  wxContrastAdj* adj = Control();
  adj->autoLevel = false;
  adj->visibleStart = 0.25f;
  adj->visibleEnd = 0.75f;
  adj->SetUpper(0.5f);
  EXPECT_EQ(adj->upperRatio, 0.5f);
  EXPECT_EQ(adj->GetUpper(), 0.5f);
  adj->SetLower(0.9f);  // beyond the upper level
  EXPECT_EQ(adj->lowerRatio, 0.5f);
  adj->SetLower(-3.0f);
  EXPECT_EQ(adj->lowerRatio, 0.0f);
  EXPECT_EQ(adj->GetLower(), 0.25f);
  adj->SetUpper(7.0f);
  EXPECT_EQ(adj->upperRatio, 1.0f);
  // A visible range without width: the fraction itself is the ratio.
  adj->visibleStart = adj->visibleEnd = 0.5f;
  adj->SetUpper(0.3f);
  EXPECT_EQ(adj->upperRatio, 0.3f);
  EXPECT_FALSE(adj->autoLevel);
}

TEST_F(ContrastTest, CompactLayoutsAndAZeroWidthVisibleRange) {
  wxContrastAdj* adj = Control(wxSize(851, 60));
  adj->active = true;
  adj->SetImage(TwoPeaks());
  adj->displayMode = CONTRAST_MODE_COMPACT_RAMP;
  Pass(*adj);
  ::wxImage drawn = RenderControl(*adj);
  // Grey band from 28, black well from (33, 5) of height 60 - 43 = 17, the
  // teal bar between the tails: x 33 + trunc(0.1526 x 785) = 152, width
  // trunc(0.4578 x 785) = 359.
  EXPECT_EQ(PixelAt(drawn, 29, 10), (Rgb{128, 128, 128}));
  EXPECT_EQ(PixelAt(drawn, 140, 10), BlackPixel);
  EXPECT_EQ(PixelAt(drawn, 151, 10), BlackPixel);
  EXPECT_EQ(PixelAt(drawn, 152, 10), TealPixel);
  EXPECT_EQ(PixelAt(drawn, 152 + 358, 10), TealPixel);
  EXPECT_EQ(PixelAt(drawn, 152 + 359, 10), BlackPixel);
  EXPECT_EQ(PixelAt(drawn, 10, 10), (Rgb{255, 255, 255}));
  EXPECT_EQ(adj->handleRects[0].y, 27);

  // The compact bar alone: navy field, the well 5 from top and bottom.
  adj->displayMode = CONTRAST_MODE_COMPACT;
  drawn = RenderControl(*adj);
  EXPECT_EQ(PixelAt(drawn, 10, 10), (Rgb{0, 0, 128}));
  EXPECT_EQ(PixelAt(drawn, 152, 54), TealPixel);
  EXPECT_EQ(PixelAt(drawn, 152, 55), (Rgb{128, 128, 128}));
  // A press there does nothing.
  SendMouseAt(*adj, wxEVT_LEFT_DOWN, adj->handleRects[0].GetTopLeft() + wxPoint(5, 5));
  EXPECT_EQ(adj->dragHandle, -1);

  // A visible range without width draws the well without a bar.
  adj->visibleStart = adj->visibleEnd = 0.3f;
  for (int mode : {CONTRAST_MODE_COMPACT, CONTRAST_MODE_COMPACT_RAMP}) {
    adj->displayMode = mode;
    drawn = RenderControl(*adj);
    EXPECT_EQ(PixelAt(drawn, 152, 10), BlackPixel) << mode;
    EXPECT_EQ(PixelAt(drawn, 400, 10), BlackPixel) << mode;
  }
}

TEST_F(ContrastTest, DraggingTheHandlesMovesTheLevelsAndEndsAutomaticMode) {
  wxContrastAdj* adj = Control();
  const ::wxImage before = RenderControl(*adj);  // places the handles
  (void)before;
  ASSERT_EQ(adj->handleRects[0].GetTopLeft(), wxPoint(0, 267));
  ASSERT_EQ(adj->handleRects[1].GetTopLeft(), wxPoint(334 + 33, 267));
  // The lower handle, grabbed 5 pixels in, to x 100: ratio 100 / 333.
  SendMouseAt(*adj, wxEVT_LEFT_DOWN, wxPoint(5, 280));
  EXPECT_EQ(adj->dragHandle, 0);
  EXPECT_FALSE(adj->HasCapture());
  SendMouseAt(*adj, wxEVT_MOTION, wxPoint(105, 280));
  EXPECT_EQ(adj->lowerRatio, float(100.0 / 333));
  EXPECT_FALSE(adj->autoLevel);
  EXPECT_EQ(ShownLevel(adj->GetLower()), 19680);
  // Past the upper handle: the upper level comes along.
  SendMouseAt(*adj, wxEVT_MOTION, wxPoint(900, 280));
  EXPECT_EQ(adj->lowerRatio, 1.0f);
  EXPECT_EQ(adj->upperRatio, 1.0f);
  SendMouseAt(*adj, wxEVT_LEFT_UP, wxPoint(900, 280));
  EXPECT_EQ(adj->dragHandle, -1);

  // The upper handle counts from 22: at x 22 its ratio is 0 and it takes
  // the lower level down with it.
  RenderControl(*adj);
  const wxPoint upper = adj->handleRects[1].GetTopLeft();
  SendMouseAt(*adj, wxEVT_LEFT_DOWN, upper + wxPoint(3, 3));
  EXPECT_EQ(adj->dragHandle, 1);
  SendMouseAt(*adj, wxEVT_MOTION, wxPoint(-50, 280));
  EXPECT_EQ(adj->handleRects[1].x, 22);
  EXPECT_EQ(adj->upperRatio, 0.0f);
  EXPECT_EQ(adj->lowerRatio, 0.0f);
  // Leaving during the drag takes the pointer; a lost capture ends it.
  SendMouse(*adj, wxEVT_LEAVE_WINDOW);
  EXPECT_TRUE(adj->mouseCaptured);
  adj->ReleaseMouse();
  wxMouseCaptureLostEvent lost(adj->GetId());
  adj->GetEventHandler()->ProcessEvent(lost);
  EXPECT_FALSE(adj->mouseCaptured);
  EXPECT_EQ(adj->dragHandle, -1);
  // Motion without a drag changes nothing.
  SendMouseAt(*adj, wxEVT_MOTION, wxPoint(200, 280));
  EXPECT_EQ(adj->upperRatio, 0.0f);
}

TEST_F(ContrastTest, WorkerLivesThroughManyImagesAndStopsBeforeTheControlDies) {
  for (int round = 0; round < 3; ++round) {
    wxContrastAdj* adj = Control();
    adj->active = true;
    for (int i = 0; i < 100; ++i) {
      adj->SetImage(Flat(50 + i, 40 + (i % 7), i % 3 == 1 ? 8 : 16, uint16_t(i * 600)));
      if (i % 10 == 0) adj->RequestPass();
    }
    Pass(*adj);
    EXPECT_EQ(adj->dataMin, 99 * 600 / 65535.0f);
    // Destroyed while a pass over a full frame may be running: the
    // destructor waits for it.
    adj->SetImage(Flat(2736, 1920, 16, 1234));
    adj->RequestPass();
    delete adj;
  }
  // A control destroyed before its worker ever ran.
  delete Control();
}

// The panel of the image review screen, 939 x 60, and a large one.
class ContrastPanelTest : public ContrastTest {
 protected:
  wxContrastPanelAdv* PanelOf(const wxSize& size) {
    auto* panel = new wxContrastPanelAdv(Panel(), wxPoint(0, 0), size);
    panel->pollTimer.Stop();
    panel->contrastAdj->repaintTimer.Stop();
    return panel;
  }
  static void Poll(wxContrastPanelAdv& panel) {
    wxTimerEvent tick(panel.pollTimer);
    panel.OnPollTimer(tick);
  }
  static int Right(wxWindow* w) { return w->GetPosition().x + w->GetSize().x - 1; }
  static int Bottom(wxWindow* w) { return w->GetPosition().y + w->GetSize().y - 1; }
};

TEST_F(ContrastPanelTest, LayoutAtConstruction) {
  Frame()->SetSize(1100, 400);
  wxContrastPanelAdv* p = PanelOf(wxSize(1000, 300));
  EXPECT_EQ(p->GetBackgroundColour(), *wxWHITE);
  EXPECT_EQ(p->autoToggle->GetPosition(), wxPoint(0, 0));
  EXPECT_EQ(p->autoToggle->buttonMode, BUTTON_MODE_TOGGLE);
  EXPECT_TRUE(p->autoToggle->GetValue());
  EXPECT_TRUE(p->autoToggle->bitmaps.released.IsOk());
  EXPECT_EQ(p->resetButton->GetPosition(), wxPoint(0, Bottom(p->autoToggle) + 22));
  EXPECT_EQ(p->contrastAdj->GetRect(), wxRect(88, 11, 912, 110));
  EXPECT_EQ(p->yMaxLabel->GetPosition(), wxPoint(Right(p->contrastAdj) + 11, 11));
  EXPECT_EQ(p->yMaxLabel->label, "0");
  EXPECT_EQ(p->yScaleSlider->GetRect(),
            wxRect(p->yMaxLabel->GetPosition().x, Bottom(p->yMaxLabel), 60,
                   110 - p->yMaxLabel->GetSize().y));
  EXPECT_FALSE(p->yScaleSlider->IsHorizontal());
  EXPECT_EQ(p->yScaleSlider->thumbColour, wxColour(127, 205, 238));
  EXPECT_EQ(p->yScaleSlider->GetForegroundColour(), wxColour(172, 172, 172));
  EXPECT_EQ(p->xScaleLabel->GetPosition(), wxPoint(1, Bottom(p->contrastAdj)));
  EXPECT_EQ(p->fullButton->GetPosition(), wxPoint(Right(p->xScaleLabel) + 11, 120));
  EXPECT_EQ(p->xAutoButton->GetPosition(), wxPoint(Right(p->fullButton) + 11, 120));
  EXPECT_EQ(p->yScaleLabel->GetPosition(), wxPoint(Right(p->xAutoButton) + 28, 120));
  EXPECT_EQ(p->linearRadio->GetPosition(), wxPoint(Right(p->yScaleLabel) + 11, 110));
  EXPECT_EQ(p->logRadio->GetPosition(), wxPoint(Right(p->linearRadio) + 11, 110));
  EXPECT_TRUE(p->linearRadio->GetValue());
  EXPECT_FALSE(p->logRadio->GetValue());
  EXPECT_EQ(p->lowerLabel->GetPosition(), wxPoint(1, Bottom(p->xScaleLabel) + 14));
  EXPECT_EQ(p->lowerText->GetRect(),
            wxRect(Right(p->lowerLabel) + 11, p->lowerLabel->GetPosition().y, 140, 28));
  EXPECT_EQ(p->lowerText->GetValue(), "0");
  EXPECT_EQ(p->lowerText->inputKind, 1);
  EXPECT_EQ(p->lowerText->maximum, 65535);
  EXPECT_EQ(p->upperText->GetPosition(),
            wxPoint(Right(p->upperLabel) + 11, p->upperLabel->GetPosition().y));
  EXPECT_EQ(p->gammaLabel->GetPosition(),
            wxPoint(Right(p->upperText) + 14,
                    p->upperText->GetPosition().y + (28 - p->upperLabel->GetSize().y) / 2));
  EXPECT_EQ(p->gammaValueLabel->label, "1.0");
  EXPECT_EQ(p->gammaSlider->GetRect(),
            wxRect(Right(p->gammaValueLabel) + 14, p->gammaValueLabel->GetPosition().y - 13, 200,
                   60));
  EXPECT_TRUE(p->gammaSlider->IsHorizontal());
  EXPECT_EQ(p->gammaSlider->GetValue(), 10);
  EXPECT_EQ(p->gammaSlider->maxValue, 50);
  EXPECT_EQ(p->gammaSlider->minValue, 1);
  for (wxStaticTextFix* label : {p->lowerLabel, p->xScaleLabel, p->gammaLabel}) {
    EXPECT_FALSE(label->alignTopLeft);
    EXPECT_EQ(label->GetFont().GetPointSize(), 14);
  }
  EXPECT_EQ(p->lowerLabel->label, "Lower");
  EXPECT_EQ(p->upperLabel->label, "Upper");
  EXPECT_EQ(p->xScaleLabel->label, "X-Scale");
  EXPECT_EQ(p->yScaleLabel->label, "Y-Scale");
  EXPECT_EQ(p->fullButton->GetLabel(), "Full");
  EXPECT_EQ(p->resetButton->GetLabel(), "Reset");
}

TEST_F(ContrastPanelTest, ModesOfTheImageReviewScreensPanel) {
  Frame()->SetSize(1000, 400);
  wxContrastPanelAdv* p = PanelOf(wxSize(939, 60));
  p->SetMode(CONTRAST_MODE_COMPACT_RAMP);
  EXPECT_EQ(p->contrastAdj->displayMode, CONTRAST_MODE_COMPACT_RAMP);
  EXPECT_EQ(p->contrastAdj->GetRect(), wxRect(88, 0, 851, 60));
  EXPECT_TRUE(p->autoToggle->IsShown());
  EXPECT_EQ(p->autoToggle->GetPosition(), wxPoint(0, 0));
  for (wxWindow* hidden : {static_cast<wxWindow*>(p->resetButton), static_cast<wxWindow*>(p->lowerText),
                           static_cast<wxWindow*>(p->gammaSlider), static_cast<wxWindow*>(p->logRadio),
                           static_cast<wxWindow*>(p->yMaxLabel)}) {
    EXPECT_FALSE(hidden->IsShown());
  }
  // The hidden controls still take part in the poll.
  p->contrastAdj->autoLevel = false;
  p->contrastAdj->SetLower(0.5f);
  Poll(*p);
  EXPECT_EQ(p->lowerText->GetValue(), "32767");

  p->SetMode(CONTRAST_MODE_COMPACT);
  EXPECT_EQ(p->GetBackgroundColour(), wxColour(0, 0, 128));
  EXPECT_FALSE(p->autoToggle->IsShown());
  // The toggle comes back at the next poll: the handles are always shown.
  Poll(*p);
  EXPECT_TRUE(p->autoToggle->IsShown());

  p->SetMode(CONTRAST_MODE_FULL);
  EXPECT_EQ(p->contrastAdj->GetRect(), wxRect(88, 0, 939 - 176, 110));
  EXPECT_TRUE(p->gammaSlider->IsShown());
  EXPECT_EQ(p->GetBackgroundColour(), *wxWHITE);
  p->SetMode(7);
  EXPECT_EQ(p->contrastAdj->displayMode, 7);
  EXPECT_TRUE(p->gammaSlider->IsShown());
}

TEST_F(ContrastPanelTest, TypedLevelsAreReadBackTruncated) {
  wxContrastPanelAdv* p = PanelOf(wxSize(939, 200));
  // Automatic mode off first, through the toggle and the poll.
  p->autoToggle->SetValue(false);
  Poll(*p);
  ASSERT_FALSE(p->contrastAdj->autoLevel);
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {{"1000", "999"}, {"12", "11"}, {"1", "0"}, {"65535", "65535"},
               {"12abc", "11"}, {"abc", "0"}, {"99999999999999", "65535"}};
  for (const auto& c : cases) {
    p->lowerText->SetValue("0");
    p->upperText->SetValue(c.typed);  // the field sends its text event
    Poll(*p);
    EXPECT_EQ(p->upperText->GetValue(), c.shown) << c.typed;
    p->upperText->SetValue("65535");
    p->lowerText->SetValue(c.typed);
    Poll(*p);
    EXPECT_EQ(p->lowerText->GetValue(), c.shown) << c.typed;
  }
  // With automatic mode on, an entry is replaced by the reset at the next
  // poll.
  p->autoToggle->SetValue(true);
  Poll(*p);
  ASSERT_TRUE(p->contrastAdj->autoLevel);
  p->lowerText->SetValue("1000");
  EXPECT_FALSE(p->autoToggle->GetValue());
  Poll(*p);
  EXPECT_EQ(p->lowerText->GetValue(), "0");
  EXPECT_EQ(p->upperText->GetValue(), "65535");
  EXPECT_FALSE(p->contrastAdj->autoLevel);
}

TEST_F(ContrastPanelTest, XScaleButtonsResetAndGamma) {
  wxContrastPanelAdv* p = PanelOf(wxSize(939, 200));
  wxContrastAdj* adj = p->contrastAdj;
  adj->autoLevel = false;
  p->autoToggle->SetValue(false);
  Poll(*p);
  adj->SetLower(0.25f);
  adj->SetUpper(0.75f);
  auto press = [&](wxButtonFix* button) {
    SendMouse(*button, wxEVT_LEFT_DOWN);
    SendMouse(*button, wxEVT_LEFT_UP);
    FlushQueuedEvents();
  };
  // "Auto": the view narrows to the levels, the markers go to the ends.
  press(p->xAutoButton);
  EXPECT_EQ(adj->visibleStart, 0.25f);
  EXPECT_EQ(adj->visibleEnd, 0.75f);
  EXPECT_EQ(adj->lowerRatio, 0.0f);
  EXPECT_EQ(adj->upperRatio, 1.0f);
  EXPECT_EQ(adj->GetLower(), 0.25f);
  EXPECT_EQ(adj->GetUpper(), 0.75f);
  // "Full": the levels stay, the view widens.
  press(p->fullButton);
  EXPECT_EQ(adj->visibleStart, 0.0f);
  EXPECT_EQ(adj->visibleEnd, 1.0f);
  EXPECT_EQ(adj->GetLower(), 0.25f);
  EXPECT_EQ(adj->GetUpper(), 0.75f);
  // Equal levels give a visible range without width.
  adj->SetLower(0.75f);
  press(p->xAutoButton);
  EXPECT_EQ(adj->visibleStart, adj->visibleEnd);
  adj->displayMode = CONTRAST_MODE_COMPACT_RAMP;
  RenderControl(*adj);
  press(p->fullButton);
  EXPECT_EQ(adj->visibleEnd - adj->visibleStart, 1.0f);

  // Gamma: the slider's value / 10 shown, its reciprocal kept, in the C
  // locale whatever the process's.
  ScopedCommaLocale comma;
  ASSERT_TRUE(comma.Ok());
  p->gammaSlider->SetValue(25);
  Poll(*p);
  EXPECT_EQ(p->gammaValueLabel->label, "2.5");
  EXPECT_EQ(adj->gamma, 0.4f);
  // "Reset" shows 1.0 at once; the inner gamma follows at the next poll.
  press(p->resetButton);
  EXPECT_EQ(p->gammaValueLabel->label, "1.0");
  EXPECT_EQ(p->gammaSlider->GetValue(), 10);
  EXPECT_EQ(adj->gamma, 0.4f);
  EXPECT_EQ(adj->visibleStart, 0.0f);
  EXPECT_EQ(adj->GetLower(), 0.0f);
  EXPECT_EQ(adj->GetUpper(), 1.0f);
  Poll(*p);
  EXPECT_EQ(adj->gamma, 1.0f);
}

TEST_F(ContrastPanelTest, ScaleChoiceAndTheYSlider) {
  wxContrastPanelAdv* p = PanelOf(wxSize(939, 200));
  wxContrastAdj* adj = p->contrastAdj;
  // "Log" pressed: the panel's handler clears "Linear" and sets the scale.
  SendMouse(*p->logRadio, wxEVT_LEFT_DOWN);
  FlushQueuedEvents();
  EXPECT_TRUE(adj->logScale);
  EXPECT_FALSE(p->linearRadio->GetValue());
  // "Linear" set from elsewhere: the poll calls the handler.
  p->linearRadio->SetValue(true);
  Poll(*p);
  EXPECT_FALSE(adj->logScale);
  EXPECT_FALSE(p->logRadio->GetValue());

  // The Y slider follows the counts in automatic mode ...
  adj->active = true;
  adj->SetImage(TwoPeaks());
  Pass(*adj);
  Poll(*p);
  EXPECT_EQ(p->yScaleSlider->maxValue, 10940);
  EXPECT_EQ(p->yScaleSlider->minValue, 1);
  EXPECT_EQ(p->yScaleSlider->GetValue(), 1);  // 10940 - 10940, raised to 1
  EXPECT_EQ(p->yMaxLabel->label, "10940");
  // ... and moved by the user it ends automatic mode, and sets the scale.
  SendMouseAt(*p->yScaleSlider, wxEVT_LEFT_DOWN, p->yScaleSlider->thumbRect.GetTopLeft());
  SendMouseAt(*p->yScaleSlider, wxEVT_MOTION, wxPoint(30, 60));
  SendMouseAt(*p->yScaleSlider, wxEVT_LEFT_UP, wxPoint(30, 60));
  const int moved = p->yScaleSlider->GetValue();
  ASSERT_GT(moved, 1);
  Poll(*p);
  EXPECT_FALSE(adj->autoLevel);
  EXPECT_FALSE(p->yScaleSlider->posted);
  Poll(*p);
  EXPECT_EQ(adj->yScaleMax, uint32_t(10940 - p->yScaleSlider->GetValue()));
  EXPECT_EQ(p->yMaxLabel->label, wxString::Format("%d", 10940 - p->yScaleSlider->GetValue() + 1));
}

TEST_F(ContrastPanelTest, ADraggedMarkerInAutomaticModeResetsWithinTwoPolls) {
  wxContrastPanelAdv* p = PanelOf(wxSize(939, 200));
  wxContrastAdj* adj = p->contrastAdj;
  adj->SetLower(0.2f);
  adj->SetUpper(0.6f);
  // A drag clears automatic mode ...
  adj->autoLevel = false;
  Poll(*p);  // the toggle takes the cleared flag
  EXPECT_FALSE(p->autoToggle->GetValue());
  EXPECT_EQ(adj->GetLower(), 0.2f);
  Poll(*p);  // the poll after sees the toggle change: the reset
  EXPECT_EQ(adj->GetLower(), 0.0f);
  EXPECT_EQ(adj->GetUpper(), 1.0f);
  EXPECT_EQ(adj->visibleStart, 0.0f);
  // With the toggle already off, clearing the flag resets nothing.
  adj->SetLower(0.3f);
  Poll(*p);
  Poll(*p);
  EXPECT_EQ(adj->GetLower(), 0.3f);
}

}  // namespace
}  // namespace test
}  // namespace km
