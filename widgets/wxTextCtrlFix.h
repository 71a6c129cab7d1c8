// The toolkit's text field in the kit's bold font and colours, 44 pixels
// high unless told otherwise. It keeps the input kind, limits and longest
// length its owner gives; none of its own operations uses them.
#pragma once

#include <cstdint>

#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/textctrl.h>

namespace km {

// Height of a text field created with a height of -1.
constexpr int TextFieldHeight = 44;

class wxTextCtrlFix : public wxTextCtrl {
 public:
  wxTextCtrlFix(wxWindow* parent, int id, const wxString& value, const wxPoint& position,
                const wxSize& size, long style, int inputKind, int fontSize, int minimum,
                int maximum);

  // The leading decimal number of a text (an optional sign after leading
  // blanks, then digits; none gives 0), limited to the 32-bit range.
  static int32_t LeadingNumber(const wxString& text);

  int32_t textStyle;    // the window style given
  int32_t inputKind;    // the input kind given by the owner
  int32_t numberValue;  // the initial value read as a decimal number
  int32_t minimum;
  int32_t maximum;
  int32_t maxLength = 0;  // the longest text the owner allows; 0 unset
};

}  // namespace km
