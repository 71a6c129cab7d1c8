/*
 * Loads the two pictures, measures the label and fits the button to its content, then tracks the
 * selected flag. SetValue changes it silently, while Press also posts the event.
 */
#include "widgets/wxRadioButtonFix.h"

#include <wx/event.h>

namespace km {

wxRadioButtonFix::wxRadioButtonFix(wxWindow* parent, int id, const wxString& text,
                                   const wxPoint& position)
    : KMTwoStateControl(parent, id, position) {
  SetFont(MakeKitFont(KitFaceSans, 14, false, true));
  // The doubled separator names the same file.
  LoadPictures(wxString::Format("%s/RadioNormal.tif", ControlImageFolder),
               wxString::Format("%s//RadioDown.tif", ControlImageFolder), false, 0);
  MeasureLabel(text);
  FitToContent();
}

void wxRadioButtonFix::SetValue(bool value) {
  selected = value;
  Refresh(true);
}

// A press never clears the button, and one already selected posts again.
void wxRadioButtonFix::Press() {
  selected = true;
  Refresh(true);
  PostControlEvent(this, wxEVT_COMMAND_RADIOBUTTON_SELECTED, GetId());
}

}  // namespace km
