// Stand-in of the camera alignment panel (panel 6 of the panel switch): the full-screen
// panel shows its class name until the screen itself is built here.
#pragma once

#include "ui/KMStandIn.h"

namespace km {

class KMPanelFactoryCamAlign : public KMStandInPanel {
 public:
  explicit KMPanelFactoryCamAlign(wxWindow* parent) : KMStandInPanel(parent, "KMPanelFactoryCamAlign") {}
};

}  // namespace km
