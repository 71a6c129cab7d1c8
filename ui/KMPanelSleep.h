// A black screen meant for the cabinet's sleep: entering it switches the
// light off and the board's indicator on, leaving it switches the indicator
// off, and a press on it shows the capture screen. No screen builds it and
// the main frame has no slot for it.
#pragma once

#include <wx/event.h>

#include "widgets/KMPanelBase.h"

namespace km {

class KMPanelSleep : public KMPanelBase {
 public:
  explicit KMPanelSleep(wxWindow* parent);

  void OnPanelEnter() override;
  void OnPanelLeave() override;

 private:
  void OnLeftDown(wxMouseEvent& event);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace km
