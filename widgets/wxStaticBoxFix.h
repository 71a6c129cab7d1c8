// The toolkit's group box in the kit's bold font and colours.
#pragma once

#include <wx/gdicmn.h>
#include <wx/statbox.h>
#include <wx/string.h>

namespace km {

class wxStaticBoxFix : public wxStaticBox {
 public:
  wxStaticBoxFix(wxWindow* parent, int id, const wxString& label, const wxPoint& position,
                 const wxSize& size, int fontSize);
};

}  // namespace km
