// The frame of the factory procedure panels: where its controls stand, the
// exposure arrows' rule, one lens dialog at a time and none after leaving,
// the plate indicator, the Filter label after the filter dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FactoryPanelTestSupport.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMUSBIOBoard.h"
#include "factory/KMPanelFactoryCamAlign.h"
#include "factory/KMPanelFactoryEMI.h"
#include "factory/KMPanelFactoryFocusTable.h"
#include "factory/KMPanelFactoryLDC.h"
#include "ui/KMDialogFilter.h"
#include "ui/KMDialogSetupLens.h"
#include "ui/KMPanelLive.h"

namespace km {
namespace {

using test::FactoryPanelTest;

TEST_F(FactoryPanelTest, ControlsStandWhereTheFramePutsThem) {
  struct Expected {
    int panel;
    const char* action;
  };
  g_iIris.store(3);
  g_iZoom.store(1);
  g_iFocus.store(2);
  g_iFilter.store(4);
  g_iExposureLevel.store(5);
  for (const Expected& e : {Expected{PANEL_FACTORY_CAMALIGN, nullptr}, Expected{PANEL_FACTORY_FOCUSTABLE, "Analyze"},
                            Expected{PANEL_FACTORY_LDC, "Analyze"}, Expected{PANEL_FACTORY_EMI, "Run"}}) {
    SCOPED_TRACE(e.panel);
    auto* panel = PanelAt<KMPanelFactoryFrame>(e.panel);
    ASSERT_NE(panel, nullptr);
    Show(e.panel);
    const std::vector<std::pair<wxButtonFix*, std::pair<wxRect, const char*>>> controls = {
        {panel->plateButton, {{939, 0, 85, 85}, "UV"}},
        {panel->irisButton, {{939, 85, 85, 85}, "Iris\n3"}},
        {panel->zoomButton, {{939, 170, 85, 85}, "Zoom\n1"}},
        {panel->focusButton, {{939, 255, 85, 85}, "Focus\n2"}},
        {panel->filterButton, {{939, 340, 85, 85}, "Filter\n4"}},
        {panel->exitButton, {{0, 610, 85, 90}, "Exit"}},
        {panel->exposureDownButton, {{84, 610, 85, 90}, "<"}},
        {panel->exposureLabel, {{169, 610, 120, 90}, "143ms"}},
        {panel->exposureUpButton, {{289, 610, 85, 90}, ">"}},
    };
    for (const auto& [button, where] : controls) {
      EXPECT_EQ(button->GetRect(), where.first) << where.second;
      EXPECT_EQ(button->GetLabel(), where.second);
    }
    EXPECT_EQ(panel->plateButton->buttonMode, BUTTON_MODE_TOGGLE);
    EXPECT_FALSE(panel->plateButton->IsEnabled());
    EXPECT_EQ(panel->zoomButton->buttonMode, BUTTON_MODE_RADIO);
    EXPECT_EQ(panel->filterButton->buttonMode, BUTTON_MODE_PUSH);
    EXPECT_EQ(panel->liveView->GetRect(), wxRect(35, 0, 869, 610));
    if (e.action) {
      ASSERT_NE(panel->actionButton, nullptr);
      EXPECT_EQ(panel->actionButton->GetRect(), wxRect(939, 615, 85, 85));
      EXPECT_EQ(panel->actionButton->GetLabel(), e.action);
    } else {
      EXPECT_EQ(panel->actionButton, nullptr);
    }
    EXPECT_TRUE(panel->IsLiveRunning());
    EXPECT_TRUE(panel->IsTimerRunning());
    Show(PANEL_FACTORY);
    EXPECT_FALSE(panel->IsLiveRunning());
    EXPECT_FALSE(panel->IsTimerRunning());
  }
  EXPECT_EQ(FactoryLiveViewRect(), wxRect(35, 0, 869, 610));
}

// Entering at level 0 leaves "<" disabled and at 23 ">"; one step the
// other way enables it again and the step reaches the wanted level.
TEST_F(FactoryPanelTest, ExposureArrowsFollowTheLevel) {
  auto* panel = PanelAt<KMPanelFactoryFocusTable>(PANEL_FACTORY_FOCUSTABLE);
  struct Case {
    int32_t level;
    bool down, up;
    wxButtonFix* tap;
    int32_t after;
    const char* label;
  };
  const Case cases[] = {
      {0, false, true, panel->exposureUpButton, 1, "5ms"},
      {23, true, false, panel->exposureDownButton, 22, "15sec"},
      {5, true, true, panel->exposureDownButton, 4, "70ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    g_iExposureLevel.store(c.level);
    Show(PANEL_FACTORY_FOCUSTABLE);
    EXPECT_EQ(panel->exposureLevel, c.level);
    EXPECT_EQ(panel->exposureLabel->GetLabel(), ExposureLabels[c.level]);
    EXPECT_EQ(panel->exposureDownButton->IsEnabled(), c.down);
    EXPECT_EQ(panel->exposureUpButton->IsEnabled(), c.up);
    TapButton(*c.tap);
    EXPECT_EQ(g_iExposureLevel.load(), c.after);
    EXPECT_EQ(panel->exposureLabel->GetLabel(), c.label);
    EXPECT_TRUE(panel->exposureDownButton->IsEnabled());
    EXPECT_TRUE(panel->exposureUpButton->IsEnabled());
    TapButton(*panel->exposureLabel);  // does nothing
    EXPECT_EQ(g_iExposureLevel.load(), c.after);
  }
  // Down to 0: "<" goes off at 0.
  g_iExposureLevel.store(1);
  Show(PANEL_FACTORY_FOCUSTABLE);
  TapButton(*panel->exposureDownButton);
  EXPECT_EQ(g_iExposureLevel.load(), 0);
  EXPECT_FALSE(panel->exposureDownButton->IsEnabled());
}

TEST_F(FactoryPanelTest, OneLensDialogAtATimeAndNoneAfterLeaving) {
  auto* panel = PanelAt<KMPanelFactoryCamAlign>(PANEL_FACTORY_CAMALIGN);
  Show(PANEL_FACTORY_CAMALIGN);
  TapButton(*panel->irisButton);
  ASSERT_NE(panel->irisDialog, nullptr);
  EXPECT_TRUE(panel->irisDialog->IsShown());
  EXPECT_TRUE(panel->irisButton->GetValue());
  // Zoom closes the iris dialog and releases Iris.
  TapButton(*panel->zoomButton);
  EXPECT_EQ(panel->irisDialog, nullptr);
  EXPECT_FALSE(panel->irisButton->GetValue());
  ASSERT_NE(panel->zoomDialog, nullptr);
  KMDialogSetupZoom* zoom = panel->zoomDialog;
  EXPECT_TRUE(zoom->IsShown());
  EXPECT_TRUE(panel->zoomButton->GetValue());
  // Zoom again while its dialog is shown: the same dialog.
  TapButton(*panel->zoomButton);
  EXPECT_EQ(panel->zoomDialog, zoom);
  EXPECT_TRUE(zoom->IsShown());
  // The dialog's "+" writes the bare number; closed with X it is hidden,
  // and Zoom makes a new one.
  TapButton(*zoom->plusButton);
  EXPECT_EQ(g_iZoom.load(), 1);
  EXPECT_EQ(panel->zoomButton->GetLabel(), "1");
  TapButton(*zoom->closeButton);
  EXPECT_FALSE(zoom->IsShown());
  EXPECT_FALSE(panel->zoomButton->GetValue());
  TapButton(*panel->zoomButton);
  ASSERT_NE(panel->zoomDialog, nullptr);
  EXPECT_TRUE(panel->zoomDialog->IsShown());
  TapButton(*panel->focusButton);
  EXPECT_EQ(panel->zoomDialog, nullptr);
  ASSERT_NE(panel->focusDialog, nullptr);
  // Leaving closes it and releases Focus; the next entry has none and the
  // two-line labels again.
  Show(PANEL_FACTORY);
  EXPECT_EQ(panel->focusDialog, nullptr);
  EXPECT_FALSE(panel->focusButton->GetValue());
  Show(PANEL_FACTORY_CAMALIGN);
  EXPECT_EQ(panel->irisDialog, nullptr);
  EXPECT_EQ(panel->zoomDialog, nullptr);
  EXPECT_EQ(panel->focusDialog, nullptr);
  EXPECT_EQ(panel->zoomButton->GetLabel(), "Zoom\n1");
  size_t lensDialogs = 0;
  for (wxWindow* window : wxTopLevelWindows) {
    if (dynamic_cast<KMDialogSetupLens*>(window) && window->IsShown()) ++lensDialogs;
  }
  EXPECT_EQ(lensDialogs, 0u);
}

TEST_F(FactoryPanelTest, PlateIndicatorNamesThePlate) {
  auto* panel = PanelAt<KMPanelFactoryLDC>(PANEL_FACTORY_LDC);
  Show(PANEL_FACTORY_LDC);
  const std::vector<std::pair<int32_t, const char*>> plates = {
      {LIGHT_TRANS_WHITE, "White"}, {LIGHT_TRANS_RGB, "RGB"}, {LIGHT_EPI_CYAN_RED, "CR"},
      {99, "CR"},  // an unknown plate leaves the last label
      {LIGHT_TRANS_UV, "UV"}, {LIGHT_EPI_BLUE, "UV"}};
  for (const auto& [plate, label] : plates) {
    SCOPED_TRACE(plate);
    UsePlate(plate);
    const std::string expected = label;
    // Within two ticks of the timer.
    EXPECT_TRUE(WaitFor([&] { return panel->plateButton->GetLabel() == expected; }, 1000));
    test::Settle(250);
    EXPECT_EQ(panel->plateButton->GetLabel(), expected);
  }
  EXPECT_EQ(FactoryPlateLabel(12), std::string("RGB"));
  EXPECT_EQ(FactoryPlateLabel(14), nullptr);
}

// The filter dialog runs; the slot chosen in it is on the Filter button at
// once.
TEST_F(FactoryPanelTest, FilterLabelFollowsTheDialog) {
  auto* panel = PanelAt<KMPanelFactoryEMI>(PANEL_FACTORY_EMI);
  Show(PANEL_FACTORY_EMI);
  g_iFilter.store(0);
  Dialogs().letRun = [](wxDialog& dialog) { return dynamic_cast<KMDialogFilter*>(&dialog) != nullptr; };
  Dialogs().onEnter = [](wxDialog& dialog) {
    auto* filter = dynamic_cast<KMDialogFilter*>(&dialog);
    if (!filter) return;
    filter->CallAfter([filter] { test::Tap(*filter->slotButtons[3], wxPoint(40, 40)); });
  };
  TapButton(*panel->filterButton);
  EXPECT_EQ(Dialogs().CountWith("KMDialogFilter"), 1u);
  EXPECT_EQ(g_iFilter.load(), 3);
  EXPECT_EQ(panel->filterButton->GetLabel(), "Filter\n3");
}

}  // namespace
}  // namespace km
