// The focus table panel: "Analyze" moves the zoom through every step from 0
// to its maximum and, at each step, lets the live view's autofocus sweep
// the whole focus range and store the sharpest position for the step and
// the installed plate. While the panel is shown the system is in factory
// focus mode, so the positions go into the factory table as well as the
// operator table; both files are written when the panel is left. The
// analysis runs while Analyze is disabled. A step whose sweep or lens does
// not finish within its time limit ends the analysis with a message.
#pragma once

#include "factory/KMPanelFactoryFrame.h"

namespace km {

class KMPanelFactoryFocusTable : public KMPanelFactoryFrame {
 public:
  explicit KMPanelFactoryFocusTable(wxWindow* parent);

  // Live running, factory focus mode on, then the frame's entry steps.
  void OnPanelEnter() override;
  // The frame's leave steps; factory focus mode off and both focus tables
  // saved once the live view has stopped grabbing.
  void OnPanelLeave() override;

  bool IsAnalysing() const { return !actionButton->IsEnabled(); }

 protected:
  void OnAction() override;
  void OnTick() override;

 private:
  // The next zoom step: its zoom, its sweep, its time.
  void StartZoomStep(int32_t zoom);
  ZoomStepWatch m_watch;
};

}  // namespace km
