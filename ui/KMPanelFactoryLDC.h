// Stand-in of the lens-distortion table panel (panel 8 of the panel switch): the full-screen
// panel shows its class name until the screen itself is built here.
#pragma once

#include "ui/KMStandIn.h"

namespace km {

class KMPanelFactoryLDC : public KMStandInPanel {
 public:
  explicit KMPanelFactoryLDC(wxWindow* parent) : KMStandInPanel(parent, "KMPanelFactoryLDC") {}
};

}  // namespace km
