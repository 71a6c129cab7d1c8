/*
 * Builds an on-screen keyboard and edits the text field from its keys. The constructor creates the
 * controls, puts the layout's three key groups into lists and applies the mode, which decides the
 * groups and single keys shown. A click reaches OnButton, which sends OK to OnOK and a key's code
 * to OnKey; both start from the field's current text, as no other copy is kept. maxLength is read
 * at each use, so a caller sets it before SetText.
 */
#include "ui/KMDialogVK.h"

#include <wx/defs.h>
#include <wx/valtext.h>

#include "data/KMLang.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMKeyboardLayout.h"
#include "widgets/KMWidgetKit.h"

namespace km {

namespace {

constexpr int KeyFontSize = 14;
const wxColour KeyFill(97, 128, 185);
const wxColour ShiftOnText(255, 255, 0);

// The OK key and the text field, in layout units.
constexpr int OkX = 1112, OkY = 54, OkWidth = 134, OkHeight = 106;
constexpr int TextWidth = 1076, TextHeight = 210;

bool IsLetterCode(int32_t code) { return code >= 'a' && code <= 'z'; }

// A code that names a character one can type (no surrogate half, nothing
// beyond Unicode).
bool IsCharacterCode(int32_t code) {
  return code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

wxPoint ScaledPoint(int x, int y) { return wxPoint(KeyboardScaleXOf(x), KeyboardScaleYOf(y)); }
wxSize ScaledSize(int w, int h) { return wxSize(KeyboardScaleXOf(w), KeyboardScaleYOf(h)); }

}  // namespace

KMKeyButton::KMKeyButton(wxWindow* parent, int32_t keyCode, const wxString& label,
                         const wxPoint& position, const wxSize& size)
    : wxButtonFix(parent, WindowIdFor(keyCode), label, position, size, KeyFontSize, "", ""),
      code(keyCode) {}

int KMKeyButton::WindowIdFor(int32_t code) {
  // The toolkit takes 0 to 32766 from the caller (its own ids are negative).
  return code >= 0 && code < 32767 ? int(code) : wxID_ANY;
}

KMDialogVK::KMDialogVK(wxWindow* parent, int32_t initialMode)
    : wxDialog(parent, wxID_ANY, "VK", wxPoint(0, 0), wxSize(1024, 700), 0, "dialog") {
  CentreOnParent();
  SetForegroundColour(*wxBLACK);
  SetBackgroundColour(*wxWHITE);
  lowerCase = true;

  wxFont font = MakeKitFont(KitFaceSans, 0);
  font.SetPointSize(20);

  okButton = new wxButtonFix(this, wxID_ANY, g_pCurrentLang ? g_pCurrentLang->GetBase_OK() : "",
                             ScaledPoint(OkX, OkY), ScaledSize(OkWidth, OkHeight), KeyFontSize,
                             "", "");
  okButton->SetBackgroundColour(KeyFill);
  okButton->SetForegroundColour(*wxWHITE);
  okButton->SetFont(font);

  KeyboardLayout layout;
  // Without a layout the three lists stay empty, and the dialog has just the text field and OK.
  if (LoadKeyboardLayout(wxString::Format(KeyboardLayoutFile, ControlImageFolder), layout)) {
    const auto build = [&](const std::vector<KeyboardKey>& keys, std::vector<KMKeyButton*>& into) {
      for (const KeyboardKey& key : keys) {
        auto* button = new KMKeyButton(this, key.code, key.label, wxPoint(key.x, key.y),
                                       wxSize(key.width, key.height));
        button->SetFont(font);
        // The lists only refer to the keys; as child windows they are deleted by the dialog.
        into.push_back(button);
      }
    };
    build(layout.other, otherKeys);
    build(layout.alphabet, alphabetKeys);
    build(layout.number, numberKeys);
  }

  // The keys keep 20 points, because wxFont copies its shared data before a change.
  font.SetPointSize(56);
  text = new wxTextCtrl(this, wxID_ANY, wxString(), wxPoint(0, 0),
                        ScaledSize(TextWidth, TextHeight), 0, wxDefaultValidator, "text");
  text->Enable(true);
  text->SetFont(font);
  text->SetForegroundColour(*wxBLACK);
  text->SetBackgroundColour(*wxWHITE);
  text->SetFocus();

  Bind(wxEVT_BUTTON, &KMDialogVK::OnButton, this);
  // The mode is applied last because it works on the key lists filled above.
  SetMode(initialMode);
}

void KMDialogVK::SetText(const wxString& value) {
  if (maxLength > 0 && value.length() > size_t(maxLength)) {
    text->SetValue(value.Left(size_t(maxLength)));
  } else {
    text->SetValue(value);
  }
}

void KMDialogVK::SetMode(int32_t newMode) {
  mode = newMode;
  // Either number mode shows the digit keys, but the decimal key needs its own bit: mode 1 shows
  // digits without it, mode 2 shows both.
  const bool numbers = (mode & (VK_MODE_DIGITS | VK_MODE_DECIMAL)) != 0;
  const bool decimal = (mode & VK_MODE_DECIMAL) != 0;
  const bool letters = (mode & VK_MODE_LETTERS) != 0;
  for (KMKeyButton* key : numberKeys) key->Show(numbers);
  for (KMKeyButton* key : otherKeys) {
    if (key->code == VK_KEY_DECIMAL) key->Show(decimal);
  }
  for (KMKeyButton* key : alphabetKeys) key->Show(letters);
  // Space, shift and minus go with the letters (minus too is shown again
  // with them, so that a second mode undoes what the first one hid).
  for (KMKeyButton* key : otherKeys) {
    const int32_t c = key->code;
    if (c == VK_KEY_SPACE || c == VK_KEY_SHIFT || c == VK_KEY_MINUS) key->Show(letters);
  }
}

wxString KMDialogVK::LimitMessage(int32_t limit) {
  return wxString::Format("The maximum number of characters is %d!", int(limit));
}

void KMDialogVK::TellLimit() { ShowMessageOK(this, LimitMessage(maxLength)); }

std::vector<KMKeyButton*> KMDialogVK::AllKeys() const {
  std::vector<KMKeyButton*> keys(otherKeys);
  keys.insert(keys.end(), alphabetKeys.begin(), alphabetKeys.end());
  keys.insert(keys.end(), numberKeys.begin(), numberKeys.end());
  return keys;
}

void KMDialogVK::OnButton(wxCommandEvent& event) {
  if (event.GetEventObject() == okButton) {
    OnOK();
    return;
  }
  // Keys are matched by pointer and not by window id, since a code such as 40000 has no id of its
  // own.
  for (KMKeyButton* key : AllKeys()) {
    if (event.GetEventObject() == key) {
      OnKey(key->code);
      return;
    }
  }
}

void KMDialogVK::OnOK() {
  const wxString value = text->GetValue();
  // The limit is checked again because the field also accepts typing that doesn't pass through
  // OnKey. A text exactly at the limit is accepted.
  if (maxLength > 0 && value.length() > size_t(maxLength)) {
    TellLimit();
    return;
  }
  // An empty field becomes 0 only in a purely numeric mode; with letters allowed, as in mode 7, it
  // stays empty.
  if (!(mode & VK_MODE_LETTERS) && (mode & (VK_MODE_DIGITS | VK_MODE_DECIMAL)) && value.empty()) {
    text->SetValue("0");
  }
  if (IsModal()) {
    EndModal(0);
  } else {
    SetReturnCode(0);
    Hide();
  }
}

void KMDialogVK::ToggleShift() {
  lowerCase = !lowerCase;
  for (KMKeyButton* key : alphabetKeys) {
    if (!IsLetterCode(key->code)) continue;
    // The code itself stays lower case and OnKey applies the shift again; 97 (a) less 32 is 65
    // (A).
    key->SetLabel(wxString(wxUniChar(lowerCase ? key->code : key->code - 32)));
  }
  for (KMKeyButton* key : AllKeys()) {
    if (key->code == VK_KEY_SHIFT) key->SetForegroundColour(lowerCase ? *wxWHITE : ShiftOnText);
  }
}

void KMDialogVK::OnKey(int32_t code) {
  wxString value = text->GetValue();
  switch (code) {
    case VK_KEY_CLEAR:
      text->SetValue(wxString());
      return;
    case VK_KEY_SHIFT:
      ToggleShift();
      return;
    case VK_KEY_BACKSPACE:
      if (!value.empty()) {
        value.RemoveLast();
        text->SetValue(value);
      }
      return;
    default:
      break;
  }
  // Checked after the editing keys, so clear, shift and backspace still work on a full text. With
  // a limit of 8, the eighth character is accepted and the ninth refused.
  if (maxLength > 0 && value.length() >= size_t(maxLength)) {
    TellLimit();
    return;
  }
  const int32_t typed = IsLetterCode(code) && !lowerCase ? code - 32 : code;
  if (!IsCharacterCode(typed)) return;
  // The character goes to the end of the text, wherever the insertion point is.
  value += wxUniChar(typed);
  text->SetValue(value);
}

}  // namespace km
