// The EMI stress test panel: while the test runs, its worker captures
// full-size lens-corrected frames, steps the zoom, focus and iris motors and
// the filter wheel one position per cycle, switches the epi-white light on
// and off, and writes each frame as "emi.tif" into the data folder and onto
// the removable drives, while the live view keeps grabbing previews. "Run"
// starts the test and turns into "Stop", which ends it; Exit and the lens,
// filter and exposure controls are disabled meanwhile.
#pragma once

#include <atomic>

#include "factory/KMPanelFactoryFrame.h"
#include "image/image.h"

namespace km {

class KMPanelFactoryEMI : public KMPanelFactoryWorkerFrame {
 public:
  explicit KMPanelFactoryEMI(wxWindow* parent);
  ~KMPanelFactoryEMI() override;

  // Live running, factory focus mode on, then the frame's entry steps; the
  // light is left as it is.
  void OnPanelEnter() override;
  // The frame's leave steps; factory focus mode off and both focus tables
  // saved once the live view has stopped grabbing.
  void OnPanelLeave() override;

  // The worker loop: one cycle about every 33 ms while the test runs and
  // the lens is ready, a look once a second while idle.
  void ThreadMain() override;

  // Whether the test runs (the worker's view of it).
  bool IsTestRunning() const { return m_running.load(); }
  // Cycles completed since the panel was built.
  uint32_t CycleCount() const { return m_cycles.load(); }

 protected:
  void OnAction() override;
  void OnTick() override;

 private:
  // The last frame the worker captured, reused from cycle to cycle.
  wxImage m_capture;
  // Set last by Run and cleared last by Stop, where Exit changes; the
  // worker reads it on every pass.
  std::atomic<bool> m_running{false};
  std::atomic<uint32_t> m_cycles{0};
};

}  // namespace km
