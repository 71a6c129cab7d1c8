/*
 * Creates a text field in the kit's look and stores the owner's settings beside it. LeadingNumber
 * parses the initial value into numberValue during construction; nothing here updates it after
 * later edits.
 */
#include "widgets/wxTextCtrlFix.h"

#include <cstdint>

#include <wx/valtext.h>

#include "widgets/KMWidgetKit.h"

namespace km {

wxTextCtrlFix::wxTextCtrlFix(wxWindow* parent, int id, const wxString& value,
                             const wxPoint& position, const wxSize& size, long style,
                             int inputKind, int fontSize, int minimum, int maximum)
    : wxTextCtrl(parent, id, value, position, size, style, wxDefaultValidator, "text"),
      textStyle(int32_t(style)),
      inputKind(inputKind),
      numberValue(LeadingNumber(value)),
      minimum(minimum),
      maximum(maximum) {
  SetFont(MakeKitFont(KitFaceSans, fontSize, false, true));
  SetForegroundColour(ToColour(KitTextColour));
  SetBackgroundColour(*wxWHITE);
  if (size.y == -1) SetSize(wxSize(size.x, TextFieldHeight));
}

int32_t wxTextCtrlFix::LeadingNumber(const wxString& text) {
  const wxScopedCharBuffer narrow = text.utf8_str();
  const char* p = narrow.data();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Digits stop being added once the number passes 2147483648, so 64 bits cannot overflow and
    // the limits below still apply: 99999999999 stops at 9999999999 and gives INT32_MAX.
    if (number <= int64_t(INT32_MAX) + 1) number = number * 10 + (*p - '0');
  }
  if (negative) number = -number;
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return int32_t(number);
}

}  // namespace km
