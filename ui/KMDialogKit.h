// What the settings screen and the system dialogs (list, date and time,
// about, shutdown) share: their colours, language texts that may be
// missing, edges of laid-out controls and the end of a dialog's run.
#pragma once

#include <wx/colour.h>
#include <wx/dialog.h>
#include <wx/string.h>
#include <wx/window.h>

#include "data/KMLang.h"

namespace km {

// A dialog's light grey background.
extern const wxColour DialogGrey;
// Fill of a button that is off or not selected, and of the plain buttons.
extern const wxColour ButtonOffFill;
// Fill of a toggle that is on or of the selected choice.
extern const wxColour ButtonOnFill;

// The text of a key in the chosen language; "" without a language table.
wxString LangText(wxString (KMLang::*getter)() const);

// Right and bottom edge of a control, inclusive (x + width - 1,
// y + height - 1).
int RightEdge(const wxWindow* window);
int BottomEdge(const wxWindow* window);

// Ends a modal run with the code; a dialog that is not running modally
// keeps the code and hides.
void EndRun(wxDialog& dialog, int code);

// A button in the plain off fill with white text.
template <class Button>
Button* StyleDialogButton(Button* button) {
  button->SetBackgroundColour(ButtonOffFill);
  button->SetForegroundColour(*wxWHITE);
  return button;
}

}  // namespace km
