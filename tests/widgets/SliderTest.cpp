// The slider: construction, value and range rules, the events of presses,
// drags and releases in their order, and what it paints.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "widgets/wxSliderFix.h"

namespace km {
namespace test {
namespace {

using SliderTest = KitTest;

TEST_F(SliderTest, ConstructionStoresTheValueUnclamped) {
  auto* slider = new wxSliderFix(Panel(), 9, 150, 0, 100, wxPoint(10, 10), wxSize(400, 40),
                                 SliderHorizontal);
  EXPECT_EQ(slider->GetName(), "panel");
  EXPECT_EQ(slider->GetValue(), 150);
  EXPECT_EQ(FromColour(slider->GetForegroundColour()), (Rgb{255, 255, 255}));
  EXPECT_EQ(FromColour(slider->GetBackgroundColour()), (Rgb{21, 27, 78}));
  EXPECT_EQ(slider->GetFont().GetPointSize(), 14);
  EXPECT_EQ(BitmapSize(slider->buffer), wxSize(400, 40));
  // Outside the track until the first SetValue.
  EXPECT_EQ(slider->thumbRect, wxRect(553, 2, 27, 36));
  slider->SetValue(150);
  EXPECT_EQ(slider->GetValue(), 100);
  EXPECT_EQ(slider->thumbRect, wxRect(369, 2, 27, 36));
  slider->SetValue(-4);
  EXPECT_EQ(slider->GetValue(), 0);
  EXPECT_EQ(slider->thumbRect.x, 0);

  auto* vertical = new wxSliderFix(Panel(), 9, 0, 0, 100, wxPoint(10, 60), wxSize(80, 240), 8);
  EXPECT_FALSE(vertical->IsHorizontal());
  vertical->SetValue(50);
  EXPECT_EQ(vertical->thumbRect, wxRect(2, 91, 76, 55));
}

TEST_F(SliderTest, RangeChangesOnlyWhenItDiffers) {
  auto* slider = new Counting<wxSliderFix>(Panel(), 9, 40, 0, 100, wxPoint(10, 10),
                                           wxSize(400, 40), SliderHorizontal);
  slider->refreshes = 0;
  slider->SetRange(0, 100);
  EXPECT_EQ(slider->refreshes, 0);
  slider->SetRange(50, 60);
  EXPECT_EQ(slider->GetValue(), 50);
  EXPECT_EQ(slider->refreshes, 1);
  slider->SetRange(0, 10);
  EXPECT_EQ(slider->GetValue(), 10);
  // An empty range (minimum above maximum) leaves the value at the maximum.
  slider->SetRange(1, 0);
  EXPECT_EQ(slider->GetValue(), 0);
  EXPECT_EQ(slider->thumbRect.x, 0);
}

// A drag of the thumb by synthetic events: press at its centre, motion
// steps, release.
TEST_F(SliderTest, PressDragAndReleaseEventsInOrder) {
  auto* slider = new wxSliderFix(Panel(), 21, 0, 0, 100, wxPoint(10, 10), wxSize(400, 40),
                                 SliderHorizontal);
  ScrollRecorder<wxSliderFix> changes(*Panel(), wxEVT_SCROLL_CHANGED);
  // A tap on the thumb: two events, the value unchanged.
  const wxPoint grab(13, 20);
  SendMouseAt(*slider, wxEVT_LEFT_DOWN, grab);
  EXPECT_TRUE(slider->dragging);
  EXPECT_EQ(slider->grabOffset, wxPoint(13, 18));
  SendMouseAt(*slider, wxEVT_LEFT_UP, grab);
  EXPECT_FALSE(slider->dragging);
  EXPECT_TRUE(slider->posted);
  FlushQueuedEvents();
  ASSERT_EQ(changes.Count(), 2u);
  for (const auto& e : changes.Entries()) {
    EXPECT_EQ(e.id, 21);
    EXPECT_EQ(e.object, slider);
    EXPECT_EQ(e.type, wxEVT_SCROLL_CHANGED);
    EXPECT_EQ(e.value, 0);
  }

  // Drag: each motion step moves the thumb under the finger and posts; the
  // receiver reads the value as each event comes.
  changes.Clear();
  SendMouseAt(*slider, wxEVT_LEFT_DOWN, grab);
  FlushQueuedEvents();
  for (int x : {113, 199, 384, 900}) {
    SendMouseAt(*slider, wxEVT_MOTION, wxPoint(x, 25));
    FlushQueuedEvents();
  }
  EXPECT_EQ(slider->thumbRect.x, 372);  // clamped at the end
  EXPECT_EQ(slider->thumbRect.y, 2);
  SendMouseAt(*slider, wxEVT_LEFT_UP, wxPoint(900, 25));
  FlushQueuedEvents();
  // Starts 100, 186, 371, 372: values 26, 50, 99, 100; the release reports
  // the last one.
  EXPECT_EQ(changes.Values(), (std::vector<int>{0, 26, 50, 99, 100, 100}));
  EXPECT_EQ(slider->GetValue(), 100);

  // Past the left end: 0, the thumb stops at 0.
  changes.Clear();
  SendMouseAt(*slider, wxEVT_LEFT_DOWN, wxPoint(380, 20));
  SendMouseAt(*slider, wxEVT_MOTION, wxPoint(-300, 20));
  EXPECT_EQ(slider->thumbRect.x, 0);
  EXPECT_EQ(slider->GetValue(), 0);
  SendMouseAt(*slider, wxEVT_LEFT_UP, wxPoint(-300, 20));
  FlushQueuedEvents();

  // A press beside the thumb is reported and moves nothing; motion without
  // a drag is ignored.
  changes.Clear();
  SendMouseAt(*slider, wxEVT_LEFT_DOWN, wxPoint(200, 20));
  EXPECT_FALSE(slider->dragging);
  SendMouseAt(*slider, wxEVT_MOTION, wxPoint(250, 20));
  SendMouseAt(*slider, wxEVT_LEFT_UP, wxPoint(250, 20));
  FlushQueuedEvents();
  EXPECT_EQ(changes.Values(), (std::vector<int>{0, 0}));
  EXPECT_EQ(slider->thumbRect.x, 0);

  // The owner clears the flag; any press sets it again.
  slider->posted = false;
  slider->Enable(false);
  SendMouseAt(*slider, wxEVT_LEFT_DOWN, wxPoint(5, 20));
  EXPECT_FALSE(slider->posted);
  slider->Enable(true);
  SendMouseAt(*slider, wxEVT_LEFT_DOWN, wxPoint(200, 20));
  EXPECT_TRUE(slider->posted);
  SendMouseAt(*slider, wxEVT_LEFT_UP, wxPoint(200, 20));
}

TEST_F(SliderTest, VerticalDragFollowsTheFingerDown) {
  auto* slider = new wxSliderFix(Panel(), 4, 0, 0, 100, wxPoint(10, 10), wxSize(80, 240), 8);
  SendMouseAt(*slider, wxEVT_LEFT_DOWN, wxPoint(40, 10));
  ASSERT_TRUE(slider->dragging);
  SendMouseAt(*slider, wxEVT_MOTION, wxPoint(40, 102));  // start 92 of 184
  EXPECT_EQ(slider->thumbRect.y, 92);
  EXPECT_EQ(slider->thumbRect.x, 2);
  EXPECT_EQ(slider->GetValue(), 50);
  SendMouseAt(*slider, wxEVT_LEFT_UP, wxPoint(40, 102));
}

TEST_F(SliderTest, LeavingDuringADragTakesThePointerAndLosingItEndsTheDrag) {
  auto* slider = new wxSliderFix(Panel(), 4, 0, 0, 100, wxPoint(10, 10), wxSize(400, 40),
                                 SliderHorizontal);
  ScrollRecorder<wxSliderFix> changes(*Panel(), wxEVT_SCROLL_CHANGED);
  // Leaving or entering without a drag does nothing.
  SendMouse(*slider, wxEVT_LEAVE_WINDOW);
  EXPECT_FALSE(slider->captured);
  SendMouseAt(*slider, wxEVT_LEFT_DOWN, wxPoint(10, 20));
  SendMouse(*slider, wxEVT_LEAVE_WINDOW);
  EXPECT_TRUE(slider->captured);
  EXPECT_TRUE(slider->HasCapture());
  SendMouse(*slider, wxEVT_ENTER_WINDOW);
  EXPECT_FALSE(slider->captured);
  EXPECT_FALSE(slider->HasCapture());
  SendMouse(*slider, wxEVT_LEAVE_WINDOW);
  ASSERT_TRUE(slider->captured);
  // Another window takes the pointer: the drag ends as at a release.
  slider->ReleaseMouse();
  wxMouseCaptureLostEvent lost(slider->GetId());
  slider->GetEventHandler()->ProcessEvent(lost);
  EXPECT_FALSE(slider->captured);
  EXPECT_FALSE(slider->dragging);
  FlushQueuedEvents();
  // Press, leave, enter, leave, lost.
  EXPECT_EQ(changes.Count(), 5u);
}

TEST_F(SliderTest, ATrackWithoutRoomNeverDividesByZero) {
  // 28 x 40: thumb 27, free length 1, no room to drag.
  auto* slider = new wxSliderFix(Panel(), 4, 3, 3, 9, wxPoint(10, 10), wxSize(28, 40),
                                 SliderHorizontal);
  SendMouseAt(*slider, wxEVT_LEFT_DOWN, wxPoint(5, 20));
  ASSERT_TRUE(slider->dragging);
  SendMouseAt(*slider, wxEVT_MOTION, wxPoint(20, 20));
  EXPECT_EQ(slider->GetValue(), 3);
  EXPECT_EQ(slider->thumbRect.x, 0);
  SendMouseAt(*slider, wxEVT_LEFT_UP, wxPoint(20, 20));
}

TEST_F(SliderTest, PaintsTrackAndThumbOrOneGreyField) {
  auto* slider = new wxSliderFix(Panel(), 4, 50, 0, 100, wxPoint(10, 10), wxSize(400, 40),
                                 SliderHorizontal);
  slider->SetForegroundColour(wxColour(172, 172, 172));
  slider->SetBackgroundColour(*wxWHITE);
  slider->thumbColour = wxColour(127, 205, 238);
  ::wxImage drawn = RenderControl(*slider);
  // Background, the track (4 high at y 18, from x 20 to 379) filled with
  // 0.8f of the foreground inside its 1-pixel outline, and the thumb
  // circle of radius 7 at the thumb's centre (184 + 13, 20).
  EXPECT_EQ(PixelAt(drawn, 5, 5), (Rgb{255, 255, 255}));
  EXPECT_EQ(PixelAt(drawn, 10, 20), (Rgb{255, 255, 255}));
  EXPECT_EQ(PixelAt(drawn, 100, 19), (Rgb{137, 137, 137}));
  EXPECT_EQ(PixelAt(drawn, 100, 18), (Rgb{172, 172, 172}));
  EXPECT_EQ(PixelAt(drawn, 100, 23), (Rgb{255, 255, 255}));
  EXPECT_EQ(PixelAt(drawn, 197, 20), (Rgb{127, 205, 238}));
  EXPECT_EQ(PixelAt(drawn, 197, 14), (Rgb{127, 205, 238}));
  EXPECT_EQ(PixelAt(drawn, 197, 10), (Rgb{255, 255, 255}));
  // The default colours: white track outline on the kit's blue.
  auto* plain = new wxSliderFix(Panel(), 4, 0, 0, 100, wxPoint(10, 60), wxSize(400, 40),
                                SliderHorizontal);
  drawn = RenderControl(*plain);
  EXPECT_EQ(PixelAt(drawn, 100, 5), (Rgb{21, 27, 78}));
  EXPECT_EQ(PixelAt(drawn, 100, 19), (Rgb{204, 204, 204}));

  slider->Enable(false);
  drawn = RenderControl(*slider);
  for (const wxPoint& p : {wxPoint(0, 0), wxPoint(197, 20), wxPoint(100, 19), wxPoint(399, 39)}) {
    EXPECT_EQ(PixelAt(drawn, p.x, p.y), (Rgb{196, 196, 196})) << p.x << "," << p.y;
  }
}

TEST_F(SliderTest, ThePaintGoesThroughTheBufferAndFollowsAResize) {
  auto* slider = new wxSliderFix(Panel(), 4, 50, 0, 100, wxPoint(10, 10), wxSize(400, 40),
                                 SliderHorizontal);
  slider->Refresh();
  slider->Update();
  slider->SetSize(200, 30);
  slider->Refresh();
  slider->Update();
  Settle(30);
  EXPECT_EQ(BitmapSize(slider->buffer), wxSize(200, 30));
}

}  // namespace
}  // namespace test
}  // namespace km
