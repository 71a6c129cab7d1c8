// The light choices of the two plates that carry more than one light: the
// RGB transilluminator plate (red, green or blue) and the cyan-red plate
// (epi cyan or epi red). Each choice is one process-wide light code, set by
// a small modal dialog of picture buttons that ends as soon as one is
// pressed.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "widgets/wxButtonFixPie.h"

namespace km {

// The light chosen for the RGB plate: 11 trans red, 10 trans green, 9 trans
// blue; 14 (off) until a choice is made. Not stored in the settings file.
extern std::atomic<int32_t> g_iRGBLight;
// The light chosen for the cyan-red plate: 6 epi cyan, 4 epi red; 14 until
// set.
extern std::atomic<int32_t> g_iCyanRedLight;

// What both dialogs share: no title bar (style 0), caption "RGB", window
// name "dialog", white, centred on the parent, and one 85 x 85 picture
// button in radio mode per light, pressed when it is the current choice. A
// press stores its light in the choice and ends the dialog with wxID_OK.
class KMDialogLightChoice : public wxDialog {
 public:
  // The choice buttons, left to right.
  std::vector<wxButtonFixPie*> buttons;

 protected:
  struct Light {
    const char* label;
    int x;
    int32_t code;
  };
  KMDialogLightChoice(wxWindow* parent, const wxPoint& position, const wxSize& size,
                      std::atomic<int32_t>& choice, std::initializer_list<Light> lights);

 private:
  void OnButton(wxCommandEvent& event);

  std::atomic<int32_t>& m_choice;
  std::vector<int32_t> m_codes;  // the light of each button
};

// "R", "G", "B" for the RGB plate.
class KMDialogRGB : public KMDialogLightChoice {
 public:
  explicit KMDialogRGB(wxWindow* parent);
};

// "Cyan", "Red" for the cyan-red plate.
class KMDialogCyanRed : public KMDialogLightChoice {
 public:
  explicit KMDialogCyanRed(wxWindow* parent);
};

}  // namespace km
