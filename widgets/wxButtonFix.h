// The standard button of the touch screen: an owner-drawn rectangle with an
// outline, an optional picture from "./res/pie" and an optional multi-line
// label, in push, toggle or radio mode. A click is a button-click command
// event with the button's id and the button as its object.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/window.h>

#include "widgets/KMButtonCore.h"

namespace km {

class wxButtonFix : public KitButton<wxButtonBaseFix, OutlinedButtonCore> {
 public:
  // A size of -1 in either direction is chosen from picture and label.
  wxButtonFix(wxWindow* parent, int id, const wxString& label, const wxPoint& position,
              const wxSize& size, int fontSize, const wxString& normalImageName,
              const wxString& downImageName);
  // Picture-only buttons (id -1, no label, 14 points): with a value and a
  // mode, sized to the normal picture; sized to the normal picture; one
  // picture for both states at the given size.
  wxButtonFix(wxWindow* parent, const wxString& normalImageName, const wxString& downImageName,
              bool value, const wxPoint& position, int mode);
  wxButtonFix(wxWindow* parent, const wxString& normalImageName, const wxString& downImageName,
              const wxPoint& position);
  wxButtonFix(wxWindow* parent, const wxString& imageName, const wxPoint& position,
              const wxSize& size);

  // Push mode: ignored. Toggle and radio mode: an unchanged value does
  // nothing, otherwise the value is set and the button repaints. No event.
  void SetValue(bool value) override;
};

}  // namespace km
