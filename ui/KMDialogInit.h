// The start-up dialog: it holds the user interface while the image store is
// rebuilt from the image folder. The main frame runs it modally after
// building its panels and before showing the first screen; its worker scans
// the folder into the image records. It ends on the first tick that finds
// the scan done (no wait for a full gauge).
#pragma once

#include <wx/gdicmn.h>

#include "ui/KMProgressDialog.h"

namespace km {

class KMDialogInit : public KMProgressDialog {
 public:
  // The main frame builds it at (0, 0) with no size, so that neither the
  // dialog (1 x 1 at least) nor its gauge shows.
  KMDialogInit(wxWindow* parent, const wxPoint& position, const wxSize& size);
  ~KMDialogInit() override;

 private:
  void Work() override;
};

}  // namespace km
