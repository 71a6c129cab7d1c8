// The print dialog: hands the composed print image (KMHwIF::ComposePrintImage,
// done by the caller first) to the printer while its gauge shows that the
// job runs. Saves "print.tif", then prints; always ends with wxID_OK.
#pragma once

#include <wx/gdicmn.h>
#include <wx/window.h>

#include "ui/KMProgressDialog.h"

namespace km {

// Caption "Printer", centred on the screen; the gauge scales by 100, every
// tick counts as activity, the run ends at the first tick after the job.
// The capture screen passes (0, 250) and 800 x 100, the image review screen
// 800 x 50.
class KMDialogPrinter : public KMProgressDialog {
 public:
  KMDialogPrinter(wxWindow* parent, const wxPoint& position, const wxSize& size);
  ~KMDialogPrinter() override;

  static ProgressDialogParams Params();

 private:
  void Work() override;
};

}  // namespace km
