/*
 * Runs the focus analysis as a state machine on the main thread's timer: the action button starts
 * zoom step 0, and each later tick waits, gives up on an expired step, or starts the next zoom
 * until g_iZoomMax is reached. The disabled action button is itself the record that an analysis
 * runs.
 */
#include "factory/KMPanelFactoryFocusTable.h"

#include "KMCameraIF.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMLog.h"
#include "KMUSBIOBoard.h"
#include "ui/KMDialogMessage.h"

namespace km {

KMPanelFactoryFocusTable::KMPanelFactoryFocusTable(wxWindow* parent) : KMPanelFactoryFrame(parent, "Analyze") {}

void KMPanelFactoryFocusTable::OnPanelEnter() {
  EnterFrame(true, false);
}

void KMPanelFactoryFocusTable::OnPanelLeave() {
  LeaveFrame(true);
}

void KMPanelFactoryFocusTable::StartZoomStep(int32_t zoom) {
  g_iZoom.store(zoom);
  KMCameraIF::SetZoom(zoom);
  KMHwIF::StartAutoFocus();
  m_watch.Start();
}

void KMPanelFactoryFocusTable::OnAction() {
  actionButton->Enable(false);
  LockForAnalysis();
  StartZoomStep(0);
}

void KMPanelFactoryFocusTable::OnTick() {
  // Stored on each tick, analysing or not; the entry call passes false for epi-white, so the first
  // tick sets it.
  g_iLight.store(LIGHT_EPI_WHITE);
  if (!IsAnalysing()) return;
  WriteZoomAndFocusLabels();
  const bool sweeping = g_bAutoFocus.load();
  if (sweeping || !IsLensReadyNow()) {
    if (!m_watch.Expired()) return;
    // The step is given up: no sweep runs on, the tables keep what the
    // finished steps stored.
    const int32_t zoom = g_iZoom.load();
    g_bAutoFocus.store(false);
    WriteLog(LOG_ERROR, FactoryLogSource, __LINE__,
             "focus table: zoom step %d not finished within %u ms (%s); analysis ended", int(zoom),
             unsigned(m_watch.LimitMs()), sweeping ? "focus sweep" : "lens not ready");
    UnlockAfterAnalysis();
    ShowMessageOK(this, wxString::Format("Focus table: zoom step %d did not finish.\nThe analysis has ended.",
                                         int(zoom)));
    return;
  }
  // With a maximum of 0, step 0 is still swept before this ends the analysis.
  if (g_iZoom.load() >= g_iZoomMax.load()) {
    UnlockAfterAnalysis();
    return;
  }
  StartZoomStep(g_iZoom.load() + 1);
}

}  // namespace km
