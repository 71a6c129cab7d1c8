// The lens set-up dialogs: layout, "+" and "-" with their limits, the
// inverted slider, focus following zoom through the focus tables, the
// automatic focus search watched by the focus dialog, and "X" in a modal
// and a modeless run.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "DialogTestSupport.h"
#include "KMCameraIF.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "ui/KMDialogSetupLens.h"

namespace km {
namespace test {
namespace {

class LensDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    std::filesystem::create_directories("storage/sd/data");
    std::filesystem::create_directories("storage/app");
    m_saved = {g_iFocus.load(), g_iIris.load(), g_iZoom.load(), g_iFocusMax.load(),
               g_iIrisMax.load(), g_iZoomMax.load(), g_iPlateLight.load()};
    g_iFocusMax = 24;
    g_iIrisMax = 19;
    g_iZoomMax = 22;
    g_iFocus = 10;
    g_iIris = 5;
    g_iZoom = 3;
    g_iPlateLight = 8;  // the "white" row of the focus tables
    g_bFocusFactory = false;
    g_bAutoFocus = false;
    g_iFocusOrg.Clear();
    g_iFocusOp.Clear();
    for (int i = 0; i < 3; ++i) {
      buttons[i] = new wxButtonFixPie(Frame(), wxID_ANY, "label", wxPoint(904, 100 + 85 * i),
                                      wxSize(85, 85), 24, "btn_std_normal", "btn_std_down",
                                      "btn_std_disable");
      buttons[i]->SetButtonMode(BUTTON_MODE_RADIO);
      buttons[i]->SetValue(true);
    }
  }
  void TearDown() override {
    g_iFocus = m_saved[0];
    g_iIris = m_saved[1];
    g_iZoom = m_saved[2];
    g_iFocusMax = m_saved[3];
    g_iIrisMax = m_saved[4];
    g_iZoomMax = m_saved[5];
    g_iPlateLight = m_saved[6];
    g_bFocusFactory = false;
    g_bAutoFocus = false;
    g_iFocusOrg.Clear();
    g_iFocusOp.Clear();
    DialogTest::TearDown();
  }
  wxButtonFixPie* IrisButton() { return buttons[0]; }
  wxButtonFixPie* ZoomButton() { return buttons[1]; }
  wxButtonFixPie* FocusButton() { return buttons[2]; }

  wxButtonFixPie* buttons[3] = {};

 private:
  std::vector<int32_t> m_saved;
};

TEST_F(LensDialogTest, LayoutOfTheThreeStrips) {
  KMDialogSetupFocus focus(Frame(), FocusButton());
  KMDialogSetupIris iris(Frame(), IrisButton());
  KMDialogSetupZoom zoom(Frame(), ZoomButton(), FocusButton());
  const struct {
    KMDialogSetupLens* dialog;
    const char* caption;
    int sliderHeight, minusY, maximum, value;
  } dialogs[] = {{&focus, "Focus", 240, 349, 24, 10},
                 {&iris, "Iris", 300, 409, 19, 5},
                 {&zoom, "Zoom", 300, 409, 22, 3}};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.caption);
    // Not centred: a strip at the right edge.
    EXPECT_EQ(d.dialog->GetRect(), wxRect(824, 11, 80, 460));
    EXPECT_EQ(d.dialog->GetTitle(), d.caption);
    EXPECT_EQ(d.dialog->GetName(), "dialog");
    EXPECT_EQ(d.dialog->GetWindowStyleFlag() & (wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU), 0);
    EXPECT_EQ(d.dialog->GetBackgroundColour(), *wxBLACK);
    EXPECT_EQ(d.dialog->closeButton->GetRect(), wxRect(15, 11, 50, 50));
    EXPECT_EQ(d.dialog->plusButton->GetRect(), wxRect(20, 71, 40, 40));
    EXPECT_EQ(d.dialog->slider->GetRect(), wxRect(0, 110, 80, d.sliderHeight));
    EXPECT_EQ(d.dialog->minusButton->GetRect(), wxRect(20, d.minusY, 40, 40));
    for (wxButtonFixPie* b : {d.dialog->closeButton, d.dialog->plusButton, d.dialog->minusButton}) {
      EXPECT_EQ(b->GetId(), wxID_CANCEL);
      EXPECT_EQ(b->GetFont().GetPointSize(), 14);
    }
    EXPECT_EQ(d.dialog->closeButton->GetLabel(), "X");
    EXPECT_FALSE(d.dialog->slider->IsHorizontal());
    EXPECT_EQ(d.dialog->slider->minValue, 0);
    EXPECT_EQ(d.dialog->slider->maxValue, d.maximum);
    // Inverted: the largest value at the top.
    EXPECT_EQ(d.dialog->slider->GetValue(), d.maximum - d.value);
  }
  EXPECT_EQ(focus.autoButton->GetRect(), wxRect(15, 399, 50, 50));
  EXPECT_EQ(focus.autoButton->GetLabel(), "Auto");
  // Building a dialog writes no label.
  for (wxButtonFixPie* b : buttons) EXPECT_EQ(b->GetLabel(), "label");
}

TEST_F(LensDialogTest, StepsAndTheSliderSetTheWantedValue) {
  KMDialogSetupIris iris(Frame(), IrisButton());
  Press(*iris.plusButton);
  EXPECT_EQ(g_iIris, 6);
  EXPECT_EQ(iris.slider->GetValue(), 13);
  EXPECT_EQ(IrisButton()->GetLabel(), "6");
  Press(*iris.minusButton);
  Press(*iris.minusButton);
  EXPECT_EQ(g_iIris, 4);
  EXPECT_EQ(IrisButton()->GetLabel(), "4");
  iris.slider->SetValue(19);  // the bottom
  SendSliderChange(*iris.slider);
  EXPECT_EQ(g_iIris, 0);
  EXPECT_EQ(IrisButton()->GetLabel(), "0");
  EXPECT_TRUE(IrisButton()->GetValue());  // still open: the button stays pressed

  // At the limits nothing changes, not even the label.
  const struct {
    const char* name;
    std::function<KMDialogSetupLens*()> make;
    std::atomic<int32_t>& value;
    int32_t limit;
    bool plus;
  } limits[] = {
      {"iris max", [&] { return new KMDialogSetupIris(Frame(), IrisButton()); }, g_iIris, 19, true},
      {"iris 0", [&] { return new KMDialogSetupIris(Frame(), IrisButton()); }, g_iIris, 0, false},
      {"zoom max", [&] { return new KMDialogSetupZoom(Frame(), ZoomButton(), FocusButton()); },
       g_iZoom, 22, true},
      {"zoom 0", [&] { return new KMDialogSetupZoom(Frame(), ZoomButton(), FocusButton()); },
       g_iZoom, 0, false},
      {"focus max", [&] { return new KMDialogSetupFocus(Frame(), FocusButton()); }, g_iFocus, 24,
       true},
      {"focus 0", [&] { return new KMDialogSetupFocus(Frame(), FocusButton()); }, g_iFocus, 0,
       false},
  };
  for (const auto& c : limits) {
    SCOPED_TRACE(c.name);
    c.value = c.limit;
    for (wxButtonFixPie* b : buttons) b->SetLabel("label");
    std::unique_ptr<KMDialogSetupLens> dialog(c.make());
    Press(c.plus ? *dialog->plusButton : *dialog->minusButton);
    EXPECT_EQ(c.value, c.limit);
    for (wxButtonFixPie* b : buttons) EXPECT_EQ(b->GetLabel(), "label");
    EXPECT_EQ(g_iFocusOp.Get(1, g_iZoom), FocusTable::Unset);
  }
}

TEST_F(LensDialogTest, FocusFollowsZoomThroughTheTables) {
  // Zoom step 4: an operator entry; 5: only a factory entry; 6: none; 7: a
  // factory entry beyond the focus maximum.
  g_iFocusOp.Set(1, 4, 12);
  g_iFocusOrg.Set(1, 4, 99);
  g_iFocusOrg.Set(1, 5, 17);
  g_iFocusOrg.Set(1, 7, 30);
  KMDialogSetupZoom zoom(Frame(), ZoomButton(), FocusButton());
  const struct {
    int32_t zoomStep, focus;
  } steps[] = {{4, 12}, {5, 17}, {6, 17}, {7, 24}};
  for (const auto& s : steps) {
    Press(*zoom.plusButton);
    SCOPED_TRACE(s.zoomStep);
    EXPECT_EQ(g_iZoom, s.zoomStep);
    EXPECT_EQ(g_iFocus, s.focus);
    EXPECT_EQ(ZoomButton()->GetLabel(), wxString::Format("%d", s.zoomStep));
    // The focus label is written even when the value stays.
    EXPECT_EQ(FocusButton()->GetLabel(), wxString::Format("%d", s.focus));
    EXPECT_EQ(zoom.slider->GetValue(), 22 - s.zoomStep);
  }
  // The slider is a zoom change too; another plate reads another row.
  g_iPlateLight = 5;  // "uv"
  g_iFocusOp.Set(0, 2, 3);
  zoom.slider->SetValue(20);
  SendSliderChange(*zoom.slider);
  EXPECT_EQ(g_iZoom, 2);
  EXPECT_EQ(g_iFocus, 3);
  EXPECT_EQ(FocusButton()->GetLabel(), "3");

  // A focus set by hand is stored at the plate's row and the zoom step:
  // the operator table, the factory one only in factory focus mode.
  KMDialogSetupFocus focus(Frame(), FocusButton());
  Press(*focus.plusButton);
  EXPECT_EQ(g_iFocus, 4);
  EXPECT_EQ(g_iFocusOp.Get(0, 2), 4);
  EXPECT_EQ(g_iFocusOrg.Get(0, 2), FocusTable::Unset);
  g_bFocusFactory = true;
  focus.slider->SetValue(24 - 9);
  SendSliderChange(*focus.slider);
  EXPECT_EQ(g_iFocus, 9);
  EXPECT_EQ(FocusButton()->GetLabel(), "9");
  EXPECT_EQ(g_iFocusOp.Get(0, 2), 9);
  EXPECT_EQ(g_iFocusOrg.Get(0, 2), 9);
}

TEST_F(LensDialogTest, AutoStartsTheSearchAndWatchesItToItsEnd) {
  g_iFocusOrg.Set(1, 3, 20);  // the window: 15 to 24
  KMDialogSetupFocus focus(Frame(), FocusButton());
  Press(*focus.autoButton);
  EXPECT_TRUE(g_bAutoFocus);
  EXPECT_EQ(g_iFocusLow, 15);
  EXPECT_EQ(g_iFocusHigh, 24);
  EXPECT_EQ(g_iFocus, 15);
  for (wxButtonFixPie* b : {focus.closeButton, focus.autoButton, focus.plusButton, focus.minusButton})
    EXPECT_FALSE(b->IsEnabled());
  EXPECT_TRUE(focus.timer.IsRunning());
  EXPECT_EQ(focus.timer.GetInterval(), 500);

  // The slider is ignored while the search runs.
  focus.slider->SetValue(0);
  SendSliderChange(*focus.slider);
  EXPECT_EQ(g_iFocus, 15);
  // The live view steps the focus; the dialog shows it at its next tick.
  g_iFocus = 18;
  ASSERT_TRUE(WaitUntil([&] { return FocusButton()->GetLabel() == "18"; }, 3000));
  EXPECT_EQ(focus.slider->GetValue(), 6);
  EXPECT_FALSE(focus.closeButton->IsEnabled());
  // The search ends with its best position.
  g_iFocus = 21;
  g_bAutoFocus = false;
  ASSERT_TRUE(WaitUntil([&] { return !focus.timer.IsRunning(); }, 3000));
  EXPECT_EQ(FocusButton()->GetLabel(), "21");
  EXPECT_EQ(focus.slider->GetValue(), 3);
  for (wxButtonFixPie* b : {focus.closeButton, focus.autoButton, focus.plusButton, focus.minusButton})
    EXPECT_TRUE(b->IsEnabled());
  // Without a factory entry (or in factory mode) the whole range.
  g_iZoom = 9;
  Press(*focus.autoButton);
  EXPECT_EQ(g_iFocusLow, 0);
  EXPECT_EQ(g_iFocusHigh, 24);
  g_bAutoFocus = false;
}

TEST_F(LensDialogTest, CloseEndsAModalRunOrHidesAndSaves) {
  // Modal, as the capture screen runs it: the run ends, the opener's button
  // is released, the settings are written, the focus tables are not.
  {
    KMDialogSetupFocus focus(Frame(), FocusButton());
    EXPECT_EQ(RunModal(focus, [&] { Press(*focus.closeButton); }), wxID_CANCEL);
    EXPECT_FALSE(FocusButton()->GetValue());
    EXPECT_TRUE(FileExists("storage/sd/data/state.xml"));
    EXPECT_FALSE(FileExists("storage/app/focus_org.xml"));
    EXPECT_FALSE(FileExists("storage/sd/data/focus_op.xml"));
  }
  // In factory focus mode the focus dialog writes both tables as well.
  {
    g_bFocusFactory = true;
    g_iFocusOrg.Set(1, 3, 11);
    KMDialogSetupFocus focus(Frame(), FocusButton());
    EXPECT_EQ(RunModal(focus, [&] { Press(*focus.closeButton); }), wxID_CANCEL);
    EXPECT_TRUE(FileExists("storage/app/focus_org.xml"));
    EXPECT_TRUE(FileExists("storage/sd/data/focus_op.xml"));
    g_bFocusFactory = false;
  }
  // Modeless, as the factory panels show it: hidden, and shown again later.
  ASSERT_EQ(remove("storage/sd/data/state.xml"), 0);
  KMDialogSetupZoom zoom(Frame(), ZoomButton(), FocusButton());
  zoom.Show();
  Settle(20);
  Press(*zoom.closeButton);
  EXPECT_FALSE(zoom.IsShown());
  EXPECT_FALSE(ZoomButton()->GetValue());
  EXPECT_TRUE(FileExists("storage/sd/data/state.xml"));
  zoom.Show();
  Press(*zoom.plusButton);
  EXPECT_EQ(g_iZoom, 4);
}

}  // namespace
}  // namespace test
}  // namespace km
