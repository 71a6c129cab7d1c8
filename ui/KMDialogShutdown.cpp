#include "ui/KMDialogShutdown.h"

#include "KMCommand.h"
#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMUSBIOBoard.h"
#include "data/KMStateFile.h"
#include "ui/KMDialogKit.h"

namespace km {

wxBEGIN_EVENT_TABLE(KMDialogShutdown, wxDialog)
  EVT_BUTTON(wxID_ANY, KMDialogShutdown::OnButton)
  EVT_TIMER(wxID_ANY, KMDialogShutdown::OnTimer)
wxEND_EVENT_TABLE()

KMDialogShutdown::KMDialogShutdown(wxWindow* parent, int seconds)
    : wxDialog(parent, wxID_ANY, "Shutdown.....", wxPoint(256, 280), wxSize(512, 140), 0,
               "dialog"),
      countdownTimer(this, wxID_ANY) {
  Centre(wxBOTH);
  SetBackgroundColour(DialogGrey);
  remaining = total = seconds < 0 ? 0 : seconds;
  messageText = new wxStaticTextFix(this, -1, CountdownText(), wxPoint(10, 10),
                                    wxSize(GetSize().x, 66));
  countdownTimer.Start(TickMs);
}

KMDialogShutdown::~KMDialogShutdown() { countdownTimer.Stop(); }

wxString KMDialogShutdown::CountdownText() const {
  return wxString::FromUTF8(FormatCLocale(
      "System Shutting Down (%d/%d),\nDo Not Push POWER Button", int(remaining), int(total)));
}

void KMDialogShutdown::OnTimer(wxTimerEvent&) {
  // A tick queued before the end changes nothing.
  if (remaining < 0) return;
  messageText->SetText(CountdownText(), true);
  if (remaining == total) {
    KMHwIF::SaveFocusTables();
    KMState::Save();
  }
  if (remaining == 0) {
    countdownTimer.Stop();
    RunCommand("sync");
    KMUSBIOBoard::PowerOff();
    EndRun(*this, wxID_OK);
  }
  --remaining;
}

}  // namespace km
