// Stand-in of the capture screen (panel 0 of the panel switch): the full-screen
// panel shows its class name until the screen itself is built here.
#pragma once

#include "ui/KMStandIn.h"

namespace km {

class KMPanelCapture : public KMStandInPanel {
 public:
  explicit KMPanelCapture(wxWindow* parent) : KMStandInPanel(parent, "KMPanelCapture") {}
  // The main frame's sleep releases the Light and the UV toggle buttons
  // (the stand-in has none).
  void ReleaseLightButtons() {}
};

}  // namespace km
