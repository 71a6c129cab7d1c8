/*
 * Starts the program on the simulated camera and board for the factory panel tests, and offers
 * taps and waits to drive it. SetUp() prepares the clock, the lens maxima, the scene and the
 * settings file, and starts the program after them, since it takes them up while starting.
 * TearDown() goes the other way round. The waits poll values published by other threads and handle
 * toolkit events meanwhile.
 */
#include "FactoryPanelTestSupport.h"

#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMHwIFTestSupport.h"
#include "KMHwState.h"
#include "KMUSBIOBoard.h"
#include "factory/KMFactoryCrop.h"
#include "ui/KMPanelLive.h"

namespace km {
namespace test {

void FactoryPanelTest::SetUp() {
  AppTest::SetUp();
  ResetHardwareInterface();
  // The focus tables belong to the process, so entries left by an earlier test are cleared before
  // the program starts.
  g_iFocusOrg.Clear();
  g_iFocusOp.Clear();
  m_useDeviceClock = std::make_unique<ScopedClock>(m_deviceClock);
  // The order is focus first and zoom last, unlike the order in which the fixture declares the two
  // members.
  Board().SetMotorMaxima(focusMax, 19, zoomMax);
  scene = std::make_unique<SimulatedScene>(Camera(), Board());
  if (!factorySetting.empty()) {
    ASSERT_TRUE(MakeFolderPath(FactorySettingFolder, 0777));
    ASSERT_TRUE(WriteFile(std::string(FactorySettingPath().utf8_str()), factorySetting));
  }
  ASSERT_TRUE(StartApp());
  // The camera takes no maximum of 0 from the board's record: a lens
  // without zoom steps is set here.
  if (zoomMax == 0) g_iZoomMax.store(0);
  ASSERT_EQ(g_iZoomMax.load(), zoomMax);
  ASSERT_EQ(g_iFocusMax.load(), focusMax);
  gMainFrame->ShowPanel(PANEL_SETTINGS);
  gMainFrame->ShowPanel(PANEL_FACTORY);
  Settle();
  Dialogs().Clear();  // those of start-up
}

void FactoryPanelTest::TearDown() {
  // The program ends on the device clock: the grabs it may wait for end.
  ExitApp();
  // The scene was built on the simulated camera and board, so it goes after the program has ended
  // and before the base class cleans up.
  scene.reset();
  m_useDeviceClock.reset();
  AppTest::TearDown();
}

void FactoryPanelTest::Show(int index) {
  gMainFrame->ShowPanel(index);
  Settle();
}

// Slots without a panel are skipped, and the lowest shown index is returned.
int FactoryPanelTest::Shown() const {
  for (int i = 0; i < PanelCount; ++i) {
    if (gMainFrame->GetPanel(i) && gMainFrame->GetPanel(i)->IsShown()) return i;
  }
  return -1;
}

void FactoryPanelTest::TapButton(wxWindow& button) {
  Tap(button, wxPoint(button.GetSize().x / 2, button.GetSize().y / 2));
}

// The limit counts real time: the default 20000 ms is 500000 ms on the device clock at its scale
// of 25.
bool FactoryPanelTest::WaitFor(const std::function<bool()>& done, int timeoutMs) {
  return WaitUntil(done, timeoutMs);
}

// Counts from the moment of the call: at 40 frames, asking for 3 waits until the counter reaches
// 43.
bool FactoryPanelTest::WaitForFrames(KMPanelFactoryFrame& panel, int frames) {
  const int32_t start = panel.liveView->frameCount.load();
  return WaitFor([&] { return panel.liveView->frameCount.load() >= start + frames; });
}

void FactoryPanelTest::UsePlate(int32_t plate) {
  KMUSBIOBoard::SetPlateLight(plate);
  ASSERT_TRUE(WaitFor([&] { return g_iPlateLight.load() == plate; }));
}

// A missing button gives '-', so positions stay fixed: with no zoom button and the rest enabled,
// the result is "1-111111". The casts give the list one common pointer type.
std::string FactoryPanelTest::EnabledStates(const KMPanelFactoryFrame& panel) const {
  std::string states;
  for (const wxWindow* w : {static_cast<const wxWindow*>(panel.irisButton), static_cast<const wxWindow*>(panel.zoomButton),
                            static_cast<const wxWindow*>(panel.focusButton), static_cast<const wxWindow*>(panel.filterButton),
                            static_cast<const wxWindow*>(panel.exposureDownButton),
                            static_cast<const wxWindow*>(panel.exposureUpButton),
                            static_cast<const wxWindow*>(panel.exitButton),
                            static_cast<const wxWindow*>(panel.actionButton)}) {
    states += !w ? '-' : w->IsEnabled() ? '1' : '0';
  }
  return states;
}

}  // namespace test
}  // namespace km
