/*
 * Runs the shutdown countdown on a worker thread that the constructor starts last. Each pass
 * sleeps one tick, hands the text to the main thread and then saves, powers off or just counts
 * down. The atomic remaining carries the count from the worker to Progress.
 */
#include "ui/KMDialogShutdown.h"

#include "KMClock.h"
#include "KMCommand.h"
#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMUSBIOBoard.h"
#include "data/KMStateFile.h"

namespace km {

namespace {

ProgressDialogParams ShutdownParams() {
  ProgressDialogParams params;
  params.gaugeScale = 100;
  return params;
}

}  // namespace

wxBEGIN_EVENT_TABLE(KMDialogShutdown, KMProgressDialog)
  EVT_BUTTON(wxID_ANY, KMDialogShutdown::OnButton)
wxEND_EVENT_TABLE()

KMDialogShutdown::KMDialogShutdown(wxWindow* parent, int seconds)
    : KMProgressDialog(parent, "Shutdown.....", wxPoint(256, 280), wxSize(512, 140), ShutdownParams()),
      remaining(seconds < 0 ? 0 : seconds),
      total(seconds < 0 ? 0 : seconds) {
  Gauge()->Hide();
  messageText = new wxStaticTextFix(this, -1, CountdownText(total), wxPoint(10, 10), wxSize(GetSize().x, 66));
  StartWorker();
}

// Waits while the label and the counters still exist, since Work uses them until it returns.
KMDialogShutdown::~KMDialogShutdown() { WaitForWorker(); }

wxString KMDialogShutdown::CountdownText(int32_t shown) const {
  return wxString::FromUTF8(
      FormatCLocale("System Shutting Down (%d/%d),\nDo Not Push POWER Button", int(shown), int(total)));
}

float KMDialogShutdown::Progress() const {
  // With a total of 5, remaining 2 gives 0.6 and the final -1 gives 1.2; the separate case for 0
  // avoids dividing by zero.
  return total == 0 ? 1.0f : float(total - remaining.load()) / float(total);
}

// Once a second: the text, after the first second the saves, at 0 the
// flush and the power request; then the count goes down.
void KMDialogShutdown::Work() {
  for (;;) {
    SleepMs(TickMs);
    const int32_t shown = remaining.load();
    RunOnMainThread([this, shown] { messageText->SetText(CountdownText(shown), true); });
    if (shown == total) {
      KMHwIF::SaveFocusTables();
      KMState::Save();
    }
    if (shown == 0) {
      RunCommand("sync");
      KMUSBIOBoard::PowerOff();
      remaining.store(-1);
      return;
    }
    remaining.store(shown - 1);
  }
}

}  // namespace km
