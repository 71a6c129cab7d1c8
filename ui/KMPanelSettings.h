// Stand-in of the settings screen (panel 2 of the panel switch): the full-screen
// panel shows its class name until the screen itself is built here.
#pragma once

#include "ui/KMStandIn.h"

namespace km {

class KMPanelSettings : public KMStandInPanel {
 public:
  explicit KMPanelSettings(wxWindow* parent) : KMStandInPanel(parent, "KMPanelSettings") {}
};

}  // namespace km
