// The second part's controls under the real pointer and on the screen:
// a slider dragged by the pointer, a level handle dragged, check boxes
// tapped, and annotation boxes where the taps put them. These run alone,
// since every display test shares the one pointer and screen.
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include "ControlsTestSupport.h"
#include "widgets/KMHistogram.h"
#include "widgets/wxCheckBoxFix.h"
#include "widgets/wxContrastPanelAdv.h"
#include "widgets/wxImageViewer.h"
#include "widgets/wxSliderFix.h"

namespace km {
namespace test {
namespace {

class ControlsPointerTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    wxImage handle = SolidImage(22, 33, 0, 0, 0);
    handle.FillRect(wxRect(3, 3, 16, 27), 250, 90, 20);
    WritePicture("op_l", handle);
    WritePicture("op_r", handle);
    WritePicture("CheckNormal", SolidImage(20, 20, 255, 255, 255));
    WritePicture("CheckDown", SolidImage(20, 20, 0, 0, 0));
  }
  void Show() {
    ASSERT_TRUE(WaitUntil([&] { return Frame()->IsShownOnScreen(); }));
    Settle(150);
  }
  void MoveTo(const wxPoint& at) {
    m_pointer.MouseMove(at);
    Settle(40);
  }
  void Down() {
    m_pointer.MouseDown();
    Settle(40);
  }
  void Up() {
    m_pointer.MouseUp();
    Settle(60);
  }
  wxUIActionSimulator m_pointer;
};

TEST_F(ControlsPointerTest, SliderDraggedByThePointer) {
  auto* slider = new wxSliderFix(Panel(), 12, 0, 0, 100, wxPoint(50, 50), wxSize(400, 40),
                                 SliderHorizontal);
  Show();
  ScrollRecorder<wxSliderFix> changes(*Frame(), wxEVT_SCROLL_CHANGED);
  const wxPoint thumb = slider->ClientToScreen(wxPoint(13, 20));
  MoveTo(thumb);
  Down();
  ASSERT_TRUE(slider->dragging);
  for (int dx : {50, 120, 200, 300}) MoveTo(thumb + wxPoint(dx, 0));
  // Far beyond the end and below the control: the drag goes on, clamped.
  MoveTo(thumb + wxPoint(600, 80));
  EXPECT_TRUE(slider->captured);
  Up();
  ASSERT_TRUE(WaitUntil([&] { return !slider->dragging; }));
  Settle(50);
  const std::vector<int> values = changes.Values();
  ASSERT_GE(values.size(), 6u);
  // The press first, with the value it found; then the steps, rising; the
  // release last, at the maximum.
  EXPECT_EQ(values.front(), 0);
  for (size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]) << i;
  EXPECT_EQ(values.back(), 100);
  EXPECT_EQ(slider->GetValue(), 100);
  EXPECT_EQ(slider->thumbRect.x, 372);
  EXPECT_FALSE(slider->captured);
  EXPECT_FALSE(slider->HasCapture());
  for (const auto& e : changes.Entries()) EXPECT_EQ(e.object, slider);
  // 50 pixels of 372 is value 13 (trunc(100 x 50 / 372)).
  EXPECT_NE(std::find(values.begin(), values.end(), 13), values.end());
}

TEST_F(ControlsPointerTest, DraggingALevelHandleChangesTheLevelAndItsNumber) {
  Frame()->SetSize(1000, 400);
  Panel()->SetSize(1000, 400);
  auto* panel = new wxContrastPanelAdv(Panel(), wxPoint(0, 0), wxSize(939, 300));
  panel->SetMode(CONTRAST_MODE_FULL);
  wxContrastAdj* adj = panel->contrastAdj;
  // The poll is turned by the test: on its own it would reset the levels
  // two polls after the drag ends automatic mode.
  panel->pollTimer.Stop();
  Show();
  adj->Refresh();
  adj->Update();
  Settle(100);
  const int plotWidth = adj->plotImage.GetWidth();
  const wxRect lower = adj->handleRects[0];
  ASSERT_EQ(lower.x, 0);
  ASSERT_GT(lower.width, 0);
  const wxPoint grab = adj->ClientToScreen(lower.GetTopLeft() + wxPoint(6, 10));
  MoveTo(grab);
  Down();
  ASSERT_EQ(adj->dragHandle, 0);
  MoveTo(grab + wxPoint(100, 0));
  MoveTo(grab + wxPoint(200, 5));
  Up();
  EXPECT_EQ(adj->dragHandle, -1);
  EXPECT_EQ(adj->lowerRatio, float(200.0 / (plotWidth - 1)));
  EXPECT_FALSE(adj->autoLevel);
  // The panel's field shows the new level at its next poll; the reset
  // that follows the end of automatic mode comes one poll later.
  wxTimerEvent tick(panel->pollTimer);
  panel->OnPollTimer(tick);
  EXPECT_EQ(panel->lowerText->GetValue(),
            wxString::Format("%d", ShownLevel(float(200.0 / (plotWidth - 1)))));
  panel->OnPollTimer(tick);
  EXPECT_EQ(panel->lowerText->GetValue(), "0");
}

TEST_F(ControlsPointerTest, CheckBoxesTappedAreToldApartByTheirObject) {
  auto* first = new wxCheckBoxFix(Panel(), 71, "First", wxPoint(40, 40), 18);
  auto* second = new wxCheckBoxFix(Panel(), 72, "Second", wxPoint(40, 100), 18);
  std::vector<std::pair<wxObject*, bool>> seen;
  Panel()->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent& event) {
    EXPECT_EQ(event.GetId(), 0);
    auto* box = dynamic_cast<wxCheckBoxFix*>(event.GetEventObject());
    seen.emplace_back(event.GetEventObject(), box && box->GetValue());
  });
  Show();
  for (wxCheckBoxFix* box : {first, second, first}) {
    MoveTo(box->ClientToScreen(wxPoint(9, box->GetSize().y / 2)));
    Down();
    Up();
    Settle(600);  // past the double-click time
  }
  ASSERT_TRUE(WaitUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen[0], std::make_pair(static_cast<wxObject*>(first), true));
  EXPECT_EQ(seen[1], std::make_pair(static_cast<wxObject*>(second), true));
  EXPECT_EQ(seen[2], std::make_pair(static_cast<wxObject*>(first), false));
}

TEST_F(ControlsPointerTest, AnnotationBoxesStandWhereTheTapsPutThem) {
  auto* viewer = new wxImageViewer(Panel(), wxPoint(20, 20), wxSize(400, 300));
  viewer->SetImage(SolidImage(400, 300, 200, 0, 0));
  viewer->SetAnnotationMode(true);
  Show();
  const wxPoint taps[] = {{60, 50}, {220, 180}};
  for (size_t k = 0; k < 2; ++k) {
    MoveTo(viewer->ClientToScreen(taps[k]));
    Down();
    Up();
    Settle(600);
    // Typed into, so that the next tap keeps the box.
    viewer->annotationBoxes[k]->ChangeValue("Band");
  }
  ASSERT_EQ(viewer->annotationCount, 2);
  viewer->Refresh();
  viewer->Update();
  Settle(200);
  const ::wxImage screen = Screenshot(*viewer);
  for (int k = 0; k < 2; ++k) {
    const wxRect box = viewer->annotationBoxes[size_t(k)]->GetRect();
    EXPECT_EQ(box.GetTopLeft(), taps[k]);
    // Inside the box the text field covers the picture; beside it the
    // picture shows.
    EXPECT_NE(PixelAt(screen, box.x + box.width / 2, box.y + box.height / 2), (Rgb{200, 0, 0})) << k;
    EXPECT_EQ(PixelAt(screen, box.x - 5, box.y + box.height / 2), (Rgb{200, 0, 0})) << k;
    EXPECT_EQ(PixelAt(screen, box.x + box.width / 2, box.y - 5), (Rgb{200, 0, 0})) << k;
  }
  // The frame around the picture.
  EXPECT_EQ(PixelAt(screen, 0, 150), (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace test
}  // namespace km
