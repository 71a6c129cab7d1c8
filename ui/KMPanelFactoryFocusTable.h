// Stand-in of the focus table panel (panel 7 of the panel switch): the full-screen
// panel shows its class name until the screen itself is built here.
#pragma once

#include "ui/KMStandIn.h"

namespace km {

class KMPanelFactoryFocusTable : public KMStandInPanel {
 public:
  explicit KMPanelFactoryFocusTable(wxWindow* parent) : KMStandInPanel(parent, "KMPanelFactoryFocusTable") {}
};

}  // namespace km
