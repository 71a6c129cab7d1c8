// The power button's last screen: a countdown of the given seconds with a
// warning. After its first second it saves the focus tables and then the
// settings; at 0 it flushes the file system ("sync", through the command
// layer), asks the IO board to cut the power and ends with wxID_OK. It has
// no buttons: nothing the user does ends it early.
//
// A progress dialog without a visible gauge: its worker counts the seconds
// on the system's clock, hands each new text to the main thread and does
// the saves, the flush and the power request itself.
#pragma once

#include <atomic>
#include <cstdint>

#include <wx/event.h>
#include <wx/string.h>

#include "ui/KMProgressDialog.h"
#include "widgets/wxStaticTextFix.h"

namespace km {

class KMDialogShutdown : public KMProgressDialog {
 public:
  // One step of the countdown.
  static constexpr uint32_t TickMs = 1000;

  // Caption "Shutdown....." (never shown), 512 x 140, centred on the
  // parent; the countdown starts at once. A count below 0 counts as 0.
  KMDialogShutdown(wxWindow* parent, int seconds);
  ~KMDialogShutdown() override;

  // "System Shutting Down (shown/total),\nDo Not Push POWER Button"
  wxString CountdownText(int32_t shown) const;
  // The count given.
  int Seconds() const { return total; }

  wxStaticTextFix* messageText;
  // Seconds still to count; the worker writes it.
  std::atomic<int32_t> remaining;
  const int32_t total;

 private:
  void Work() override;
  // The share of the count done.
  float Progress() const override;
  void OnButton(wxCommandEvent&) {}

  wxDECLARE_EVENT_TABLE();
};

}  // namespace km
