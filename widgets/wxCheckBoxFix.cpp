/*
 * Keeps a check box's picture, font and size in step with its label and point size, and separates
 * the silent change by program from the press, which also posts an event.
 */
#include "widgets/wxCheckBoxFix.h"

#include <wx/event.h>

namespace km {

wxCheckBoxFix::wxCheckBoxFix(wxWindow* parent, int id, const wxString& text,
                             const wxPoint& position, int size)
    : KMTwoStateControl(parent, id, position), fontSize(size) {
  SetLabelAndFontSize(text, size);
}

void wxCheckBoxFix::SetValue(bool value) {
  if (value == checked) return;
  checked = value;
  Refresh(true);
}

void wxCheckBoxFix::SetLabelAndFontSize(const wxString& text, int size) {
  fontSize = size;
  SetFont(MakeKitFont(KitFaceSans, fontSize, false, true));
  LoadPictures(wxString::Format("%s/CheckNormal.tif", ControlImageFolder),
               wxString::Format("%s/CheckDown.tif", ControlImageFolder), true, fontSize);
  // Measured after SetFont and before FitToContent, which needs the new extent.
  MeasureLabel(text);
  FitToContent();
}

void wxCheckBoxFix::Press() {
  // Flipped before posting, so a receiver that asks GetValue gets the new state.
  checked = !checked;
  Refresh(true);
  PostControlEvent(this, wxEVT_COMMAND_CHECKBOX_CLICKED, 0);
}

}  // namespace km
