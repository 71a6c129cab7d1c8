// Who the cabinet is: model, software version, the board's serial number and
// the identity and version values start-up read from the camera and the IO
// board, in sixteen lines read once when the dialog is built. Its second
// button is the factory reset: after a confirmation the settings return to
// their defaults (the language and the export folder stay), the operator
// focus table becomes the factory one, the network thread is asked to apply
// the default network and the settings screen behind shows the new values;
// the dialog stays open until OK.
#pragma once

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/string.h>

#include "widgets/wxButtonFix1.h"

namespace km {

class KMDialogAbout : public wxDialog {
 public:
  // Caption "Preset" (never shown), 640 x 560, centred on the parent.
  explicit KMDialogAbout(wxWindow* parent);

  // The sixteen lines as the dialog shows them, in order.
  static wxArrayString IdentityLines();

  wxButtonFix1* okButton;
  wxButtonFix1* resetButton;

 private:
  void OnButton(wxCommandEvent& event);
  void OnLeftDown(wxMouseEvent&) {}
  void FactoryReset();

  wxDECLARE_EVENT_TABLE();
};

}  // namespace km
