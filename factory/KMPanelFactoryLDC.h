// The lens-distortion table panel: "Analyze" moves the zoom through every
// step from 0 to its maximum; at each step the live view's autofocus first
// sweeps the focus range and stores the sharpest position (as on the focus
// table panel), then, with the sweep ended and the lens idle, the panel's
// worker captures one uncorrected full frame of the calibration target and
// hands it with the zoom step to the lens-distortion calibration, which
// writes the step's table and report into "./storage/ldc". The live view
// pauses for each capture. A step whose sweep or lens does not finish
// within its time limit ends the analysis with a message.
#pragma once

#include <atomic>
#include <cstdint>

#include "factory/KMPanelFactoryFrame.h"
#include "image/image.h"

namespace km {

class KMPanelFactoryLDC : public KMPanelFactoryWorkerFrame {
 public:
  explicit KMPanelFactoryLDC(wxWindow* parent);
  ~KMPanelFactoryLDC() override;

  // Live running, factory focus mode on, the exposure and arrows,
  // epi-white light, the labels, the timer.
  void OnPanelEnter() override;
  // The frame's leave steps; factory focus mode off and both focus tables
  // saved once the live view has stopped grabbing.
  void OnPanelLeave() override;

  // The worker loop: one capture and calibration per zoom step.
  void ThreadMain() override;

  bool IsAnalysing() const { return m_analysing.load(); }

 protected:
  void OnAction() override;
  void OnTick() override;

 private:
  // One zoom step's capture and calibration, then the next step or the
  // end; the pause before the next pass.
  uint32_t CalibrateStep();

  // The last full frame the worker captured, reused from step to step.
  wxImage m_capture;
  // Set by Analyze, cleared by the worker after the last step (or when a
  // step timed out).
  std::atomic<bool> m_analysing{false};
  // The zoom step the worker gave up on, -1 when none; the timer reports it.
  std::atomic<int32_t> m_timedOutStep{-1};
  ZoomStepWatch m_watch;
};

}  // namespace km
