/*
 * Blacks out the screen and stores LIGHT_OFF in g_iLight on entry; leaving clears only the
 * indicator, so the stored light state stays off. A press asks the main frame for the capture
 * screen.
 */
#include "ui/KMPanelSleep.h"

#include "KMHwState.h"
#include "KMUSBIOBoard.h"
#include "ui/MORAY/KMMain.h"

namespace km {

wxBEGIN_EVENT_TABLE(KMPanelSleep, KMPanelBase)
  EVT_LEFT_DOWN(KMPanelSleep::OnLeftDown)
wxEND_EVENT_TABLE()

KMPanelSleep::KMPanelSleep(wxWindow* parent) : KMPanelBase(parent) {
  SetForegroundColour(*wxBLACK);
  SetBackgroundColour(*wxBLACK);
}

void KMPanelSleep::OnPanelEnter() {
  g_iLight.store(LIGHT_OFF);
  KMUSBIOBoard::SetIndicator(true);
}

void KMPanelSleep::OnPanelLeave() { KMUSBIOBoard::SetIndicator(false); }

void KMPanelSleep::OnLeftDown(wxMouseEvent& event) {
  event.Skip();
  if (gMainFrame) gMainFrame->ShowPanel(PANEL_CAPTURE);
}

}  // namespace km
