#include "factory/KMPanelFactoryEMI.h"

#include "KMCameraIF.h"
#include "KMHwIF.h"
#include "factory/KMFactoryEmi.h"
#include "KMHwState.h"
#include "KMUSBIOBoard.h"

namespace km {

namespace {

constexpr uint32_t IdlePauseMs = 1000;
constexpr uint32_t CyclePauseMs = 33;

}  // namespace

KMPanelFactoryEMI::KMPanelFactoryEMI(wxWindow* parent) : KMPanelFactoryWorkerFrame(parent, "Run") {
  StartWorker();
}

KMPanelFactoryEMI::~KMPanelFactoryEMI() {
  // The worker uses the capture image: it ends before the members go.
  StopWorkers();
}

void KMPanelFactoryEMI::OnPanelEnter() {
  EnterFrame(true, false);
}

void KMPanelFactoryEMI::OnPanelLeave() {
  LeaveFrame(true);
}

void KMPanelFactoryEMI::OnAction() {
  const bool stopping = actionButton->GetLabel() == "Stop";
  if (stopping) {
    actionButton->SetLabel("Run");
  } else {
    actionButton->SetLabel("Stop");
    CloseLensDialogs();
  }
  const bool enable = stopping;
  for (wxButtonFix* button : {irisButton, zoomButton, focusButton, filterButton}) button->Enable(enable);
  if (enable) {
    ApplyArrowRule();
  } else {
    exposureDownButton->Enable(false);
    exposureUpButton->Enable(false);
  }
  g_iZoom.store(0);
  g_iFocus.store(0);
  g_iIris.store(0);
  // Only the zoom moves now; focus and iris follow at the next cycle.
  KMCameraIF::SetZoom(0);
  g_iLight.store(LIGHT_EPI_WHITE);
  g_iFilter.store(0);
  // Last: from here on the worker sees the new state.
  exitButton->Enable(enable);
  m_running.store(!enable);
}

void KMPanelFactoryEMI::OnTick() {
  if (actionButton->GetLabel() != "Stop") return;
  zoomButton->SetLabel(wxString::Format("Zoom\n%d", int(g_iZoom.load())));
  focusButton->SetLabel(wxString::Format("Focus\n%d", int(g_iFocus.load())));
  irisButton->SetLabel(wxString::Format("Iris\n%d", int(g_iIris.load())));
}

void KMPanelFactoryEMI::ThreadMain() {
  while (KeepRunning()) {
    if (!m_running.load()) {
      Pause(IdlePauseMs);
      continue;
    }
    if (KMCameraIF::IsLensReady()) {
      // Previews and the cycle's capture take turns.
      RunWithLivePaused([this] { KMHwIF::Capture(0, m_capture, true, false); });
      // A capture cut short by the program's end ends the loop.
      if (!KeepRunning()) break;
      AdvanceEmiCycle();
      SaveEmiImage(m_capture);
      m_cycles.fetch_add(1);
    }
    Pause(CyclePauseMs);
  }
  WorkerEnded();
}

}  // namespace km
