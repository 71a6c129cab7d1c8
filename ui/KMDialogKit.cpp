/*
 * Small helpers that measure laid-out controls, fetch labels and end a dialog whether or not it
 * runs modally.
 */
#include "ui/KMDialogKit.h"

namespace km {

const wxColour DialogGrey(240, 240, 240);
const wxColour ButtonOffFill(97, 128, 185);
const wxColour ButtonOnFill(0, 0, 128);

wxString LangText(wxString (KMLang::*getter)() const) {
  return g_pCurrentLang ? (g_pCurrentLang->*getter)() : wxString();
}

int RightEdge(const wxWindow* window) {
  const wxRect rect = window->GetRect();
  // The last pixel inside: x 10 and width 5 give 14.
  return rect.x + rect.width - 1;
}

int BottomEdge(const wxWindow* window) {
  const wxRect rect = window->GetRect();
  return rect.y + rect.height - 1;
}

void EndRun(wxDialog& dialog, int code) {
  if (dialog.IsModal()) {
    dialog.EndModal(code);
  } else {
    dialog.SetReturnCode(code);
    dialog.Hide();
  }
}

}  // namespace km
