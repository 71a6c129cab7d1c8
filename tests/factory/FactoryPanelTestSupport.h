// What the tests of the factory panels share: the running program on the
// simulated camera, board and scene with small lens maxima, on a device
// clock that runs 25 times faster than real time (the live view, the
// workers and the service threads keep their pace beside the screen's
// real-time timers), the factory panels built, taps through the window
// system, and waits on the toolkit.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "KMClock.h"
#include "alg/FactoryRig.h"
#include "factory/KMPanelFactoryFrame.h"
#include "sim/SimulatedScene.h"
#include "ui/AppTestSupport.h"

namespace km {
namespace test {

class FactoryPanelTest : public AppTest {
 protected:
  // Device time per real time.
  static constexpr uint32_t Scale = 25;

  void SetUp() override;
  void TearDown() override;

  // The panel of that slot as its class.
  template <class Panel>
  Panel* PanelAt(int index) {
    return dynamic_cast<Panel*>(gMainFrame->GetPanel(index));
  }
  // Shows the panel (ShowPanel) and lets the toolkit lay it out.
  void Show(int index);
  // The panel shown now; -1 when none.
  int Shown() const;
  // A tap at the middle of the control.
  void TapButton(wxWindow& button);
  // Waits, handling the toolkit's events, until done holds; real time.
  bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);
  // Waits until the live view of the panel has handed that many more
  // frames to the display.
  bool WaitForFrames(KMPanelFactoryFrame& panel, int frames);
  // The plate the board reports from now on, once the IO-board thread has
  // published it.
  void UsePlate(int32_t plate);
  // Each button's enabled state, in the frame's order: Iris, Zoom, Focus,
  // Filter, down, up, Exit, action.
  std::string EnabledStates(const KMPanelFactoryFrame& panel) const;

  // Set by a derived fixture before SetUp: the lens maxima the board
  // reports, and a factory settings file written before the panels are
  // built (none when empty).
  int32_t zoomMax = 2;
  int32_t focusMax = 4;
  std::string factorySetting;

  std::unique_ptr<SimulatedScene> scene;

 private:
  ScaledClock m_deviceClock{Scale};
  std::unique_ptr<ScopedClock> m_useDeviceClock;
};

}  // namespace test
}  // namespace km
