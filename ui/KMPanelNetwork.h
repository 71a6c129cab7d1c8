// Stand-in of the network screen (panel 4 of the panel switch): the full-screen
// panel shows its class name until the screen itself is built here.
#pragma once

#include "ui/KMStandIn.h"

namespace km {

class KMPanelNetwork : public KMStandInPanel {
 public:
  explicit KMPanelNetwork(wxWindow* parent) : KMStandInPanel(parent, "KMPanelNetwork") {}
};

}  // namespace km
