// Stand-in of the factory menu (panel 5 of the panel switch): the full-screen
// panel shows its class name until the screen itself is built here.
#pragma once

#include "ui/KMStandIn.h"

namespace km {

class KMPanelFactory : public KMStandInPanel {
 public:
  explicit KMPanelFactory(wxWindow* parent) : KMStandInPanel(parent, "KMPanelFactory") {}
};

}  // namespace km
