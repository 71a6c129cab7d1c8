// The name dialog: edits the name of the image on display in a text field
// of its own (the image review screen's Rename).
#pragma once

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/string.h>

#include "widgets/wxButtonFix1.h"
#include "widgets/wxTextCtrlFix.h"

namespace km {

// Caption "SaveReagentName", at (0, 0), 400 x 210, centred on the parent,
// light grey: the label "KMImage_FileName", the name field and OK and
// Cancel, placed from the label's extent. OK with an empty name shows
// "Please input name!" and keeps the dialog open; otherwise wxID_OK.
// Cancel gives wxID_CANCEL.
class KMDialogSaveReagentName : public wxDialog {
 public:
  KMDialogSaveReagentName(wxWindow* parent, const wxString& name);

  wxTextCtrlFix* nameField = nullptr;
  wxButtonFix1* okButton = nullptr;
  wxButtonFix1* cancelButton = nullptr;

 private:
  void OnButton(wxCommandEvent& event);
};

}  // namespace km
