// The factory menu, the entry screen of factory mode: the four procedure
// panels (camera alignment, focus table, lens-distortion table, EMI test),
// the software update dialog, the display reset hook, and the way back to
// the settings screen. Built with the procedure panels on the first request
// for it and kept until the main frame goes.
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

#include "widgets/KMPanelBase.h"
#include "widgets/wxButtonFix.h"

namespace km {

class KMPanelFactory : public KMPanelBase {
 public:
  explicit KMPanelFactory(wxWindow* parent);
  ~KMPanelFactory() override;

  // Starts the timer (500 ms, repeating); leaving stops it.
  void OnPanelEnter() override;
  void OnPanelLeave() override;

  void OnButton(wxCommandEvent& event);
  // The menu's timer has nothing to do.
  void OnTimer(wxTimerEvent& event);

  bool IsTimerRunning() const { return m_timer.IsRunning(); }

  wxButtonFix* baseButton;
  wxButtonFix* camAlignButton;
  wxButtonFix* focusTableButton;
  wxButtonFix* irisButton;
  wxButtonFix* ldcButton;
  wxButtonFix* emiButton;
  wxButtonFix* lcdResetButton;
  wxButtonFix* updateButton;
  wxButtonFix* exitButton;

 private:
  wxTimer m_timer;

  wxDECLARE_EVENT_TABLE();
};

// The menu's timer period.
constexpr int FactoryMenuTimerMs = 500;

}  // namespace km
