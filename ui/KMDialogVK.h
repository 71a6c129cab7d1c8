// The on-screen keyboard: a full-screen modal dialog with a large text field
// across the top, an OK key and the keys of the layout file "vk.xml" in
// "./res/pie" (KMKeyboardLayout.h). A caller builds it with a mode, may set
// maxLength, puts the initial text in, runs it modally and reads the typed
// text from `text`.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/string.h>
#include <wx/textctrl.h>

#include "widgets/wxButtonFix.h"

namespace km {

// Which key groups the keyboard shows.
enum VKMode : int32_t {
  VK_MODE_DIGITS = 1,
  VK_MODE_DECIMAL = 2,
  VK_MODE_LETTERS = 4,
};
constexpr int32_t VK_MODE_ALL = VK_MODE_DIGITS | VK_MODE_DECIMAL | VK_MODE_LETTERS;

// Key codes with a meaning of their own.
constexpr int32_t VK_KEY_CLEAR = 0;
constexpr int32_t VK_KEY_BACKSPACE = 8;
constexpr int32_t VK_KEY_SHIFT = 311;
constexpr int32_t VK_KEY_SPACE = 32;
constexpr int32_t VK_KEY_MINUS = 45;
constexpr int32_t VK_KEY_DECIMAL = 46;

// One key: the kit's button that keeps its code. The window id is the code
// while the code is a window id the toolkit accepts (0 to 32766); any other
// code (40000, a negative one) leaves the id to the toolkit.
class KMKeyButton : public wxButtonFix {
 public:
  KMKeyButton(wxWindow* parent, int32_t code, const wxString& label, const wxPoint& position,
              const wxSize& size);
  static int WindowIdFor(int32_t code);
  const int32_t code;
};

class KMDialogVK : public wxDialog {
 public:
  KMDialogVK(wxWindow* parent, int32_t mode);

  // The initial text, cut to maxLength characters when a limit is set.
  void SetText(const wxString& value);
  // Stores the mode and shows or hides the key groups.
  void SetMode(int32_t mode);

  wxTextCtrl* text = nullptr;
  wxButtonFix* okButton = nullptr;
  int32_t mode = 0;
  std::vector<KMKeyButton*> alphabetKeys;
  std::vector<KMKeyButton*> numberKeys;
  std::vector<KMKeyButton*> otherKeys;
  bool lowerCase = true;
  // Longest text allowed, 0 no limit; callers set it directly.
  int32_t maxLength = 0;

  // The message shown when the limit is reached.
  static wxString LimitMessage(int32_t maxLength);

 private:
  void OnButton(wxCommandEvent& event);
  void OnOK();
  void OnKey(int32_t code);
  void ToggleShift();
  // "The maximum number of characters is %d!".
  void TellLimit();
  // Every key of the three groups.
  std::vector<KMKeyButton*> AllKeys() const;
};

}  // namespace km
