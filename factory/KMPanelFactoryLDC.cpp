#include "factory/KMPanelFactoryLDC.h"

#include "KMCameraIF.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "KMUSBIOBoard.h"
#include "alg/FactoryProcessTest.h"
#include "ui/KMDialogMessage.h"

namespace km {

namespace {

// The worker's pause while idle or waiting, and after starting a step.
constexpr uint32_t IdlePauseMs = 1000;
constexpr uint32_t StepPauseMs = 33;
// After the last step, before the analysis counts as ended.
constexpr uint32_t EndPauseMs = 1000;

}  // namespace

KMPanelFactoryLDC::KMPanelFactoryLDC(wxWindow* parent) : KMPanelFactoryWorkerFrame(parent, "Analyze") {
  m_analysing.store(false);
  StartWorker();
}

KMPanelFactoryLDC::~KMPanelFactoryLDC() {
  // The worker uses the capture image: it ends before the members go.
  StopWorkers();
}

void KMPanelFactoryLDC::OnPanelEnter() {
  EnterFrame(true, true);
}

void KMPanelFactoryLDC::OnPanelLeave() {
  LeaveFrame(true);
}

void KMPanelFactoryLDC::OnAction() {
  LockForAnalysis();
  g_iZoom.store(0);
  KMCameraIF::SetZoom(0);
  KMHwIF::StartAutoFocus();
  m_watch.Start();
  m_timedOutStep.store(-1);
  actionButton->Enable(false);
  m_analysing.store(true);
}

uint32_t KMPanelFactoryLDC::CalibrateStep() {
  // The preview pauses on its last frame while the full frame is taken and
  // calibrated.
  RunWithLivePaused([this] {
    KMHwIF::Capture(0, m_capture, false, false);
    // A capture cut short by the program's end is not calibrated.
    if (KeepRunning()) CalibrateLensCorrection(m_capture, g_iZoom.load());
  });
  if (!KeepRunning()) return 0;
  if (g_iZoom.load() >= g_iZoomMax.load()) {
    Pause(EndPauseMs);
    m_analysing.store(false);
    return 0;
  }
  const int32_t zoom = g_iZoom.load() + 1;
  g_iZoom.store(zoom);
  KMCameraIF::SetZoom(zoom);
  KMHwIF::StartAutoFocus();
  m_watch.Start();
  return StepPauseMs;
}

void KMPanelFactoryLDC::ThreadMain() {
  while (KeepRunning()) {
    uint32_t pause = IdlePauseMs;
    if (m_analysing.load()) {
      const bool sweeping = g_bAutoFocus.load();
      if (!sweeping && KMCameraIF::IsLensReady()) {
        pause = CalibrateStep();
      } else if (m_watch.Expired()) {
        // The step is given up: no sweep runs on; the tables and the files
        // keep what the finished steps wrote.
        const int32_t zoom = g_iZoom.load();
        g_bAutoFocus.store(false);
        WriteLog(LOG_ERROR, FactoryLogSource, __LINE__,
                 "lens-distortion table: zoom step %d not finished within %u ms (%s); analysis ended", int(zoom),
                 unsigned(m_watch.LimitMs()), sweeping ? "focus sweep" : "lens not ready");
        m_analysing.store(false);
        m_timedOutStep.store(zoom);
      }
    }
    if (pause > 0) Pause(pause);
  }
  WorkerEnded();
}

void KMPanelFactoryLDC::OnTick() {
  g_iLight.store(LIGHT_EPI_WHITE);
  if (actionButton->IsEnabled() && !m_analysing.load()) return;
  WriteZoomAndFocusLabels();
  const int32_t timedOut = m_timedOutStep.exchange(-1);
  if (timedOut >= 0 && !m_analysing.load()) {
    UnlockAfterAnalysis();
    ShowMessageOK(this, wxString::Format(
                            "Lens-distortion table: zoom step %d did not finish.\nThe analysis has ended.",
                            int(timedOut)));
    return;
  }
  if (g_bAutoFocus.load() || !IsLensReadyNow()) return;
  if (g_iZoom.load() < g_iZoomMax.load() || m_analysing.load()) return;
  UnlockAfterAnalysis();
}

}  // namespace km
