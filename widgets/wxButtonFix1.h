// The text button of the dialogs and screens: a dark blue label on white
// that turns white on dark blue while pressed, in bold "cwTeXKai" 14. It
// takes pictures only when it has no label. It is a plain panel, not a
// wxButtonBaseFix.
#pragma once

#include <wx/gdicmn.h>
#include <wx/panel.h>
#include <wx/string.h>
#include <wx/window.h>

#include "widgets/KMButtonCore.h"

namespace km {

class wxButtonFix1 : public KitButton<wxPanel, OutlinedButtonCore> {
 public:
  wxButtonFix1(wxWindow* parent, int id, const wxString& label, const wxPoint& position,
               const wxSize& size, const wxString& normalImageName,
               const wxString& downImageName);
  // Picture-only buttons (see wxButtonFix).
  wxButtonFix1(wxWindow* parent, const wxString& normalImageName, const wxString& downImageName,
               bool value, const wxPoint& position, int mode);
  wxButtonFix1(wxWindow* parent, const wxString& normalImageName, const wxString& downImageName,
               const wxPoint& position);
  wxButtonFix1(wxWindow* parent, const wxString& imageName, const wxPoint& position,
               const wxSize& size);

  // Push mode: the value is stored without a repaint (it shows at the next
  // repaint). Toggle and radio mode: the value is set and the button
  // repaints. No event.
  void SetValue(bool value);

  wxString normalImageName;  // as given, whether or not pictures were loaded
  wxString downImageName;

 private:
  // The thumbnail screen's add and remove buttons disable themselves on
  // each push-mode click.
  void BeforePushClick() override;
};

}  // namespace km
