// Stand-in of the thumbnail screen (panel 3 of the panel switch): the full-screen
// panel shows its class name until the screen itself is built here.
#pragma once

#include "ui/KMStandIn.h"

namespace km {

class KMPanelThumbnail : public KMStandInPanel {
 public:
  explicit KMPanelThumbnail(wxWindow* parent) : KMStandInPanel(parent, "KMPanelThumbnail") {}
};

}  // namespace km
