/*
 * Creates the toolkit's group box without style flags, then gives it the kit's bold font at the
 * caller's size, text colour and white background.
 */
#include "widgets/wxStaticBoxFix.h"

#include "widgets/KMWidgetKit.h"

namespace km {

wxStaticBoxFix::wxStaticBoxFix(wxWindow* parent, int id, const wxString& label,
                               const wxPoint& position, const wxSize& size, int fontSize)
    : wxStaticBox(parent, id, label, position, size, 0, "groupBox") {
  SetFont(MakeKitFont(KitFaceSans, fontSize, false, true));
  SetForegroundColour(ToColour(KitTextColour));
  SetBackgroundColour(*wxWHITE);
}

}  // namespace km
