// Stand-in of the shutdown dialog of the power button (count-down, saves,
// flush, power off): it ends at once.
#pragma once

#include "ui/KMStandIn.h"

namespace km {

class KMDialogShutdown : public KMStandInDialog {
 public:
  KMDialogShutdown(wxWindow* parent, int seconds)
      : KMStandInDialog(parent, "Shutdown.....", wxPoint(256, 280), wxSize(512, 140)),
        m_seconds(seconds) {}
  int Seconds() const { return m_seconds; }

 private:
  int m_seconds;
};

}  // namespace km
