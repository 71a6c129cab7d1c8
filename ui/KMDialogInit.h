// Stand-in of the start-up dialog, which holds the user interface while the
// image store is scanned: it ends at once.
#pragma once

#include "ui/KMStandIn.h"

namespace km {

class KMDialogInit : public KMStandInDialog {
 public:
  KMDialogInit(wxWindow* parent, const wxPoint& position, const wxSize& size)
      : KMStandInDialog(parent, "Capture", position, size) {}
};

}  // namespace km
