// The preset dialog of the capture screen's "Memory": applies, stores and
// renames the ten capture presets (lens, filter and exposure level).
#pragma once

#include <array>
#include <cstdint>

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/string.h>

#include "data/KMState.h"
#include "widgets/wxButtonFix.h"

namespace km {

// Caption "Preset", at (60, 20), 600 x 450, centred on the parent, white.
// Ten preset buttons in two columns (window id = the preset's index), and
// Apply, Set, Rename and Close in a column at the right. Preset 0 is
// selected at every opening. Apply puts the selected preset into the wanted
// values and shows them on the capture screen; Set stores the wanted values
// into it when the summary is confirmed; Rename takes a new name (at most
// 10 characters) on the keyboard and keeps the dialog open. Apply, Set and
// Close write the settings file and end with wxID_OK.
class KMDialogPreset : public wxDialog {
 public:
  explicit KMDialogPreset(wxWindow* parent);

  std::array<wxButtonFix*, PresetCount> presetButtons{};
  wxButtonFix* applyButton = nullptr;
  wxButtonFix* setButton = nullptr;
  wxButtonFix* renameButton = nullptr;
  wxButtonFix* closeButton = nullptr;
  int32_t selected = 0;

  // The longest preset name the keyboard takes.
  static constexpr int NameLength = 10;
  // The question of Set, filled with the wanted values.
  static wxString SetSummary();

 private:
  void OnButton(wxCommandEvent& event);
  void Select(int32_t index);
  void Apply();
  void Store();
  void Rename();
  void SaveAndEnd();
};

}  // namespace km
