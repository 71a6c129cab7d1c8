// The power button's last screen: a countdown of the given seconds with a
// warning. Its first tick saves the focus tables and then the settings; at
// 0 it flushes the file system ("sync", through the command layer), asks
// the IO board to cut the power and ends with wxID_OK. It has no buttons:
// nothing the user does ends it early.
#pragma once

#include <cstdint>

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/timer.h>

#include "widgets/wxStaticTextFix.h"

namespace km {

class KMDialogShutdown : public wxDialog {
 public:
  static constexpr int TickMs = 1000;

  // Caption "Shutdown....." (never shown), 512 x 140, centred on the
  // parent; the countdown starts at once. A count below 0 counts as 0.
  KMDialogShutdown(wxWindow* parent, int seconds);
  ~KMDialogShutdown() override;

  // "System Shutting Down (remaining/total),\nDo Not Push POWER Button"
  wxString CountdownText() const;
  // The count given.
  int Seconds() const { return total; }

  wxStaticTextFix* messageText;
  wxTimer countdownTimer;
  int32_t remaining;
  int32_t total;

 private:
  void OnTimer(wxTimerEvent& event);
  void OnButton(wxCommandEvent&) {}

  wxDECLARE_EVENT_TABLE();
};

}  // namespace km
