/*
 * Dresses the toolkit's list box in the kit's look, and runs a paged list built from one
 * radio-style button per item. An item's window id equals its index in items, which is how a press
 * is turned into a selection. Appending and resizing run CountPages and then Layout, which shows
 * the rows of the current page and hides the rest. The selection is kept apart from the page, so
 * paging leaves it alone.
 */
#include "widgets/wxListBoxFix.h"

#include <algorithm>

#include "widgets/KMWidgetKit.h"

namespace km {

wxListBoxFix::wxListBoxFix(wxWindow* parent, int id, const wxPoint& position, const wxSize& size)
    : wxListBox(parent, id, position, size, 0, nullptr, 0, wxDefaultValidator, "listBox") {
  SetFont(MakeKitFont(KitFaceSans, 18, false, true));
  SetForegroundColour(ToColour(KitTextColour));
  SetBackgroundColour(*wxWHITE);
}

wxListBox2Fix::wxListBox2Fix(wxWindow* parent, int id, const wxPoint& position,
                             const wxSize& size)
    : wxPanel(parent, id, position, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
  SetFont(MakeKitFont(KitFaceSans, 18, false, true));
  SetForegroundColour(ToColour(KitTextColour));
  SetBackgroundColour(*wxWHITE);
  const wxSize client = GetClientSize();
  pageUpButton = new wxButtonFix(this, -1, "Page Up", wxPoint(0, 0),
                                 wxSize(client.x, ListRowHeight), 14, "", "");
  pageDownButton = new wxButtonFix(this, -1, "Page Down", wxPoint(0, client.y - ListRowHeight),
                                   wxSize(client.x, ListRowHeight), 14, "", "");
  pageUpButton->Enable(false);
  pageDownButton->Enable(false);
  CountPages();
  Bind(wxEVT_SIZE, &wxListBox2Fix::OnSize, this);
  Bind(wxEVT_BUTTON, &wxListBox2Fix::OnButton, this);
}

void wxListBox2Fix::CountPages() {
  // A list lower than three rows has no room for an item between the page
  // buttons; it still shows one item a page (over the buttons) rather than
  // none.
  perPage = std::max(1, (GetClientSize().y - 2 * ListRowHeight) / ListRowHeight);
  // Rounds up, so a part-filled page counts: 17 items at 8 a page give (17 + 7) / 8 = 3. An empty
  // list still has one page, which keeps the clamp in Layout valid.
  const int count = int(items.size());
  pageCount = std::max(1, (count + perPage - 1) / perPage);
}

void wxListBox2Fix::Append(const wxString& label) {
  // The id is taken before push_back, so it equals the index the item is about to get; OnButton
  // relies on that.
  auto* item = new wxButtonFix(this, int(items.size()), label, wxPoint(0, 0),
                               wxSize(GetClientSize().x, ListRowHeight), 14, "", "");
  item->Hide();
  item->leftAlignText = true;
  item->SetButtonMode(BUTTON_MODE_RADIO);
  items.push_back(item);
  CountPages();
  Layout();
}

void wxListBox2Fix::Clear() {
  pageIndex = 0;
  selectionIndex = -1;
  pageCount = 1;
  for (wxButtonFix* item : items) item->Destroy();
  items.clear();
  Layout();
}

void wxListBox2Fix::ShowChoice(int index) {
  for (size_t k = 0; k < items.size(); ++k) {
    const bool chosen = int(k) == index;
    if (items[k]->GetValue() != chosen) items[k]->SetValue(chosen);
  }
}

void wxListBox2Fix::SetSelection(int index) {
  const int count = int(items.size());
  // On an empty list this gives -1, no selection; passing -1 to a filled list selects the last
  // item rather than clearing the choice.
  if (index >= count || index < 0) index = count - 1;
  selectionIndex = index;
  ShowChoice(index);
}

void wxListBox2Fix::OnButton(wxCommandEvent& event) {
  const wxObject* from = event.GetEventObject();
  if (from == pageUpButton || from == pageDownButton) {
    // No range check is needed here because Layout clamps pageIndex.
    pageIndex += from == pageUpButton ? -1 : 1;
    Layout();
    return;
  }
  for (wxButtonFix* item : items) {
    if (from != item) continue;
    selectionIndex = item->GetId();
    ShowChoice(selectionIndex);
    return;
  }
}

void wxListBox2Fix::OnSize(wxSizeEvent&) {
  CountPages();
  Layout();
}

bool wxListBox2Fix::Layout() {
  if (!pageUpButton || !pageDownButton) return false;  // still being built
  // A page beyond the items (after a Clear or a smaller list) is the last.
  pageIndex = std::clamp(pageIndex, 0, pageCount - 1);
  const int height = GetClientSize().y;
  // The height left over by whole rows is split above and below the page: 450 pixels hold 8 items,
  // so top is (450 - 420) / 2 + 42 = 57.
  const int top = (height - (perPage + 2) * ListRowHeight) / 2 + ListRowHeight;
  const bool canGoUp = pageIndex > 0, canGoDown = pageIndex + 1 < pageCount;
  if (pageUpButton->IsEnabled() != canGoUp) pageUpButton->Enable(canGoUp);
  if (pageDownButton->IsEnabled() != canGoDown) pageDownButton->Enable(canGoDown);
  const int first = pageIndex * perPage;
  for (size_t k = 0; k < items.size(); ++k) {
    const int index = int(k);
    if (index >= first && index < first + perPage) {
      items[k]->Move(0, (index - first) * ListRowHeight + top);
      items[k]->Show();
    } else {
      items[k]->Hide();
    }
  }
  return true;
}

}  // namespace km
