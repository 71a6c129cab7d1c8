// The picture button of the screens and of the lens, filter and light
// dialogs: its pictures are stretched over the whole control, its label is
// drawn centred on top in bold "cwTeXKai", it has no outline, and it may
// have a picture of its own for the disabled state.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/window.h>

#include "widgets/KMButtonCore.h"

namespace km {

class wxButtonFixPie : public KitButton<wxButtonBaseFix, ButtonCore> {
 public:
  // The pictures are stretched to the size given (the screens give one).
  wxButtonFixPie(wxWindow* parent, int id, const wxString& label, const wxPoint& position,
                 const wxSize& size, int fontSize, const wxString& normalImageName,
                 const wxString& downImageName, const wxString& disableImageName);
  // Picture-only buttons, pictures at their own size (see wxButtonFix).
  wxButtonFixPie(wxWindow* parent, const wxString& normalImageName,
                 const wxString& downImageName, bool value, const wxPoint& position, int mode);
  wxButtonFixPie(wxWindow* parent, const wxString& normalImageName,
                 const wxString& downImageName, const wxPoint& position);
  wxButtonFixPie(wxWindow* parent, const wxString& imageName, const wxPoint& position,
                 const wxSize& size);

  // Push mode: ignored. Toggle and radio mode: the value is set and the
  // button repaints, also when it is unchanged. No event.
  void SetValue(bool value) override;
  void Draw(wxDC& dc) override;

 private:
  wxButtonFixPie(wxWindow* parent, int id, const wxString& label, const wxPoint& position,
                 const wxSize& size, int fontSize, const wxString& normalImageName,
                 const wxString& downImageName, const wxString& disableImageName, bool stretch);
  // Normal and down picture with their faded copies (every pixel faded,
  // no mask), then the dedicated disabled picture, which replaces both
  // disabled bitmaps when it exists.
  void LoadPieImages(const wxString& normalImageName, const wxString& downImageName,
                     const wxString& disableImageName, bool stretch);
};

}  // namespace km
