// Stand-in of the EMI stress test panel (panel 9 of the panel switch): the full-screen
// panel shows its class name until the screen itself is built here.
#pragma once

#include "ui/KMStandIn.h"

namespace km {

class KMPanelFactoryEMI : public KMStandInPanel {
 public:
  explicit KMPanelFactoryEMI(wxWindow* parent) : KMStandInPanel(parent, "KMPanelFactoryEMI") {}
};

}  // namespace km
