// The filter dialog: chooses the filter-wheel slot and renames slots on the
// on-screen keyboard.
#pragma once

#include <array>

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/string.h>

#include "data/KMState.h"
#include "widgets/wxButtonFixPie.h"

namespace km {

// Caption "Filter", at (60, 190), 630 x 145, centred on the parent, black.
// A slot button sets g_iFilter and ends the dialog (the IO-board thread
// turns the wheel; nothing is saved); "X" saves the settings and ends it;
// "Re\nname" renames the current slot (at most 7 characters) and keeps the
// dialog open. Every end gives wxID_OK.
class KMDialogFilter : public wxDialog {
 public:
  explicit KMDialogFilter(wxWindow* parent);

  wxButtonFixPie* closeButton = nullptr;
  wxButtonFixPie* renameButton = nullptr;
  std::array<wxButtonFixPie*, FilterSlotCount> slotButtons{};

  // The longest slot name the keyboard takes.
  static constexpr int NameLength = 7;

 private:
  void OnButton(wxCommandEvent& event);
  void Rename();
};

}  // namespace km
