// Stand-in of the image review screen (panel 1 of the panel switch): the full-screen
// panel shows its class name until the screen itself is built here.
#pragma once

#include "ui/KMStandIn.h"

namespace km {

class KMPanelImage : public KMStandInPanel {
 public:
  explicit KMPanelImage(wxWindow* parent) : KMStandInPanel(parent, "KMPanelImage") {}
};

}  // namespace km
