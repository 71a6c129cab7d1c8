/*
 * Delegates the picture-only constructors to the full one, so that font, label, pictures and size
 * are set up in one order and whatever a delegating constructor adds runs on a button whose
 * pictures are already loaded.
 */
#include "widgets/wxButtonFix.h"

namespace km {

wxButtonFix::wxButtonFix(wxWindow* parent, int id, const wxString& label, const wxPoint& position,
                         const wxSize& size, int fontSize, const wxString& normalImageName,
                         const wxString& downImageName)
    : KitButton(parent, id, position, size, StandardButtonColours, LineAlign::CentreEachLine) {
  SetFont(MakeKitFont(KitFaceSans, fontSize));
  SetLabel(label);
  LoadButtonImages(normalImageName, downImageName);
  // The label and the pictures have to be in place by now, because a direction given as -1 takes
  // its size from them.
  ApplyAutoSize(size);
}

wxButtonFix::wxButtonFix(wxWindow* parent, const wxString& normalImageName,
                         const wxString& downImageName, bool value, const wxPoint& position,
                         int mode)
    : wxButtonFix(parent, -1, wxString(), position, wxDefaultSize, 14, normalImageName,
                  downImageName) {
  StartPictureOnly(value, mode);
}

wxButtonFix::wxButtonFix(wxWindow* parent, const wxString& normalImageName,
                         const wxString& downImageName, const wxPoint& position)
    : wxButtonFix(parent, -1, wxString(), position, wxDefaultSize, 14, normalImageName,
                  downImageName) {
  FitToNormalBitmap();
}

wxButtonFix::wxButtonFix(wxWindow* parent, const wxString& imageName, const wxPoint& position,
                         const wxSize& size)
    : wxButtonFix(parent, -1, wxString(), position, size, 14, imageName, imageName) {}

void wxButtonFix::SetValue(bool value) {
  // An equal value returns before the repaint, so setting true on a button that is already pressed
  // costs no redraw.
  if (buttonMode == BUTTON_MODE_PUSH || value == pressed) return;
  pressed = value;
  Repaint();
}

}  // namespace km
