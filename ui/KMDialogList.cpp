/*
 * Lets the user step through a list of texts, one shown at a time. Clicks reach OnButton through
 * the event table, which either ends the run or passes a new index to Select. Select alone changes
 * the selection and redraws the value, so the items have to be filled before it is called.
 */
#include "ui/KMDialogList.h"

#include "ui/KMDialogKit.h"

namespace km {

wxBEGIN_EVENT_TABLE(KMDialogList, wxDialog)
  EVT_BUTTON(wxID_ANY, KMDialogList::OnButton)
wxEND_EVENT_TABLE()

KMDialogList::KMDialogList(wxWindow* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, "List", wxPoint(262, 233), wxSize(Width, Height), 0, "dialog") {
  Centre(wxBOTH);
  SetBackgroundColour(DialogGrey);
  // The title and the value first, so that the buttons stand above them.
  titleText = new wxStaticTextFix(this, -1, title, wxPoint(10, 0), wxSize(Width, -1));
  valueText = new wxStaticTextFix(this, wxString(), wxPoint(10, 0), wxSize(Width, -1), 44);

  // Each control starts on the last pixel row of the one above it.
  const int titleBottom = BottomEdge(titleText);
  // Three buttons share the height under the title: a title 44 high gives (233 - 44) / 3 = 63.
  const int buttonHeight = (Height - titleText->GetSize().y) / 3;
  // The right quarter: x 375 and width 115 leave 10 pixels free at the edge.
  const int buttonX = 3 * Width / 4;
  const wxSize buttonSize(Width / 4 - 10, buttonHeight);
  const int upY = titleBottom;
  const int downY = upY + buttonHeight - 1;
  const int okY = downY + buttonHeight - 1;
  okButton = new wxButtonFix(this, ButtonId, LangText(&KMLang::GetBase_OK), wxPoint(buttonX, okY),
                             buttonSize, 14, "", "");
  StyleDialogButton(okButton);
  upButton = new wxButtonFix(this, ButtonId, wxString::FromUTF8("\u25B2"), wxPoint(buttonX, upY),
                             buttonSize, 20, "", "");
  downButton = new wxButtonFix(this, ButtonId, wxString::FromUTF8("\u25BC"),
                               wxPoint(buttonX, downY), buttonSize, 20, "", "");
}

void KMDialogList::Select(int index) {
  if (items.empty()) {
    selection = -1;
    valueText->SetText(wxString(), true);
    return;
  }
  const int last = static_cast<int>(items.size()) - 1;
  selection = index > last ? last : (index < 0 ? 0 : index);
  valueText->SetText(items[selection], true);
  // Read after SetText, which fits the control to the new text; an earlier size would centre by
  // the old item.
  const wxSize value = valueText->GetSize();
  const int titleHeight = titleText->GetSize().y;
  // Centred in the 375 pixels left of the buttons: a value 75 wide goes to x 150.
  valueText->Move((3 * Width / 4 - value.x) / 2,
                  BottomEdge(titleText) + (Height - titleHeight - value.y) / 2);
}

wxString KMDialogList::GetItem(int index) const {
  if (index < 0 || index >= static_cast<int>(items.size())) return wxString();
  return items[index];
}

void KMDialogList::OnButton(wxCommandEvent& event) {
  const wxObject* source = event.GetEventObject();
  const int last = static_cast<int>(items.size()) - 1;
  if (source == okButton) {
    EndRun(*this, wxID_OK);
  } else if (source == upButton) {
    // From 0 or -1 this wraps to the last item. With no items, Select settles on -1 whatever index
    // it gets.
    Select(selection <= 0 ? last : selection - 1);
  } else if (source == downButton) {
    Select(selection >= last ? 0 : selection + 1);
  }
}

}  // namespace km
