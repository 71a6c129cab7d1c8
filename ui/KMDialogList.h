// A short list of texts to pick one from with two arrow buttons: the shown
// item stands large on the left, "▲" and "▼" step through the list (round
// at both ends), OK closes the dialog. The opener fills the items, selects
// one, runs the dialog modally and reads the selection afterwards (the
// settings screen's sleep time).
#pragma once

#include <vector>

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/string.h>

#include "widgets/wxButtonFix.h"
#include "widgets/wxStaticTextFix.h"

namespace km {

class KMDialogList : public wxDialog {
 public:
  static constexpr int Width = 500;
  static constexpr int Height = 233;
  // Every button carries this id; the handler tells them apart by object.
  static constexpr int ButtonId = 5101;

  // Caption "List" (never shown), at (262, 233), 500 x 233, centred on the
  // parent; the title drawn at the top left; no items.
  KMDialogList(wxWindow* parent, const wxString& title);

  // Shows the item at the index: an index past the end takes the last item,
  // one below 0 the first; with no items the selection is -1 and the value
  // empty. The value is sized to its text and centred left of the buttons,
  // below the title.
  void Select(int index);
  // The item at the position counted from 0; "" where the list has none.
  wxString GetItem(int index) const;

  wxButtonFix* okButton;
  wxButtonFix* upButton;    // "▲": the previous item, from the first the last
  wxButtonFix* downButton;  // "▼": the next item, from the last the first
  wxStaticTextFix* titleText;
  wxStaticTextFix* valueText;
  // Filled by the opener in display order.
  std::vector<wxString> items;
  // Index of the item shown; -1 before the first Select.
  int selection = -1;

 private:
  void OnButton(wxCommandEvent& event);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace km
