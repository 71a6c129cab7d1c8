// The kit's two lists: the toolkit's list box in the kit's font and
// colours, and a touch list of large buttons, one per item, shown a page at
// a time between a "Page Up" and a "Page Down" button.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/string.h>

#include "widgets/wxButtonFix.h"

namespace km {

// Height of every row of the touch list, page buttons included.
constexpr int ListRowHeight = 42;

class wxListBoxFix : public wxListBox {
 public:
  wxListBoxFix(wxWindow* parent, int id, const wxPoint& position, const wxSize& size);
};

class wxListBox2Fix : public wxPanel {
 public:
  wxListBox2Fix(wxWindow* parent, int id, const wxPoint& position, const wxSize& size);

  // A new item button (id = its index), hidden until its page is shown.
  void Append(const wxString& label);
  // Every item destroyed; first page, no selection.
  void Clear();
  // An index outside the items chooses the last one. The page stays.
  void SetSelection(int index);
  int GetSelection() const { return selectionIndex; }

  // The page shown: the page buttons enabled where there is a page to go
  // to, the items of the page placed in rows between them, every other item
  // hidden. This is the toolkit's layout operation, with the list's meaning.
  bool Layout() override;

  void OnSize(wxSizeEvent& event);
  void OnButton(wxCommandEvent& event);

  std::vector<wxButtonFix*> items;
  wxButtonFix* pageUpButton = nullptr;
  wxButtonFix* pageDownButton = nullptr;
  int32_t selectionIndex = -1;
  int32_t pageIndex = 0;
  int32_t perPage = 1;
  int32_t pageCount = 1;

 private:
  // perPage from the height (at least 1) and pageCount from the items.
  void CountPages();
  void ShowChoice(int index);
};

}  // namespace km
