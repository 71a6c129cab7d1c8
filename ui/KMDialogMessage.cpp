/*
 * Builds and runs modal message boxes on one shared base class. Each show function creates its
 * dialog, sets the text and returns what ShowModal gives. The constructors add the text, then the
 * buttons, then bind a click handler. That handler gives EndForButton a list of button and code
 * pairs, so the result depends on which button object was pressed and not on its window id.
 */
#include "ui/KMDialogMessage.h"

#include "data/KMLang.h"

namespace km {

namespace {

// Text of a key in the chosen language; empty without a language table.
wxString LangText(wxString (KMLang::*getter)() const) {
  return g_pCurrentLang ? (g_pCurrentLang->*getter)() : wxString();
}

const wxColour MessageBackground(240, 240, 240);
const wxColour MessageButtonFill(97, 128, 185);

// Serves both button classes and returns its argument, so that creating and styling fit in one
// expression.
template <class Button>
Button* StyleButton(Button* button) {
  button->SetBackgroundColour(MessageButtonFill);
  button->SetForegroundColour(*wxWHITE);
  return button;
}

wxButtonFix* MessageButton(wxWindow* parent, int id, const wxString& label, int x, int y,
                           const wxSize& size) {
  return StyleButton(new wxButtonFix(parent, id, label, wxPoint(x, y), size, 14, "", ""));
}

wxButtonFix1* MessageTextButton(wxWindow* parent, int id, const wxString& label, int x, int y,
                                const wxSize& size) {
  return StyleButton(new wxButtonFix1(parent, id, label, wxPoint(x, y), size, "", ""));
}

}  // namespace

KMDialogMessageBase::KMDialogMessageBase(wxWindow* parent, const wxPoint& position,
                                         const wxSize& size)
    : wxDialog(parent, wxID_ANY, "Message", position, size, 0, "dialog") {
  SetBackgroundColour(MessageBackground);
  Centre(wxBOTH);
}

void KMDialogMessageBase::AddText() {
  // The width is taken from the dialog, whose size the base constructor has already set.
  text = new wxStaticTextFix(this, -1, wxString(), wxPoint(10, 10), wxSize(GetSize().x, 66));
}

void KMDialogMessageBase::EndWith(int code) {
  // wxWidgets allows EndModal only while ShowModal is running, hence the test.
  if (IsModal()) {
    EndModal(code);
  } else {
    SetReturnCode(code);
    Hide();
  }
}

void KMDialogMessageBase::EndForButton(
    wxCommandEvent& event, std::initializer_list<std::pair<const wxWindow*, int>> buttons) {
  for (const auto& [button, code] : buttons) {
    if (event.GetEventObject() == button) {
      EndWith(code);
      return;
    }
  }
  event.Skip();
}

// 33 is the button height: in a dialog 233 high the row starts at y 190 and its last pixel row is
// 222.
int KMDialogMessageBase::ButtonRow() const { return GetSize().y - 33 - 10; }

// Buttons stand W / 4 apart, so the 10 taken off here is the gap between neighbours: 500 wide
// gives 115.
wxSize KMDialogMessageBase::ButtonSize() const { return wxSize(GetSize().x / 4 - 10, 33); }

KMDialogMessageOK::KMDialogMessageOK(wxWindow* parent)
    : KMDialogMessageBase(parent, wxPoint(262, 233), wxSize(500, 233)) {
  AddText();
  const int w = GetSize().x;
  // The id is wxID_CANCEL, yet a press returns wxID_OK, because OnButton pairs the button itself
  // with that code.
  okButton = MessageButton(this, wxID_CANCEL, LangText(&KMLang::GetBase_OK), 3 * w / 4,
                           ButtonRow(), ButtonSize());
  Bind(wxEVT_BUTTON, &KMDialogMessageOK::OnButton, this);
}

void KMDialogMessageOK::OnButton(wxCommandEvent& event) {
  EndForButton(event, {{okButton, wxID_OK}});
}

KMDialogMessageOKCancel::KMDialogMessageOKCancel(wxWindow* parent)
    : KMDialogMessageBase(parent, wxPoint(306, 185), wxSize(612, 230)) {
  AddText();
  const int w = GetSize().x;
  // At 612 wide, OK stands at x 306 and Cancel at 459, each 143 wide.
  okButton = MessageTextButton(this, wxID_OK, LangText(&KMLang::GetBase_OK), 2 * w / 4,
                               ButtonRow(), ButtonSize());
  cancelButton = MessageTextButton(this, wxID_CANCEL, LangText(&KMLang::GetBase_Cancel),
                                   3 * w / 4, ButtonRow(), ButtonSize());
  Bind(wxEVT_BUTTON, &KMDialogMessageOKCancel::OnButton, this);
}

void KMDialogMessageOKCancel::OnButton(wxCommandEvent& event) {
  EndForButton(event, {{okButton, wxID_OK}, {cancelButton, wxID_CANCEL}});
}

KMDialogMessageYesNo::KMDialogMessageYesNo(wxWindow* parent, bool swapped)
    : KMDialogMessageBase(parent, wxPoint(256, 233), wxSize(512, 233)) {
  AddText();
  const int w = GetSize().x;
  const int first = 2 * w / 4, second = 3 * w / 4;
  // Place and id change together: at 512 wide, Yes stands at x 256, or at 384 when swapped, and No
  // takes the other place.
  yesButton = MessageButton(this, swapped ? wxID_NO : wxID_YES, LangText(&KMLang::GetBase_Yes),
                            swapped ? second : first, ButtonRow(), ButtonSize());
  noButton = MessageButton(this, swapped ? wxID_YES : wxID_NO, LangText(&KMLang::GetBase_No),
                           swapped ? first : second, ButtonRow(), ButtonSize());
  Bind(wxEVT_BUTTON, &KMDialogMessageYesNo::OnButton, this);
}

void KMDialogMessageYesNo::OnButton(wxCommandEvent& event) {
  EndForButton(event, {{yesButton, wxID_YES}, {noButton, wxID_NO}});
}

int ShowMessageOK(wxWindow* parent, const wxString& message) {
  KMDialogMessageOK dialog(parent);
  dialog.text->SetText(message, false);
  return dialog.ShowModal();
}

int ShowMessageOKCancel(wxWindow* parent, const wxString& message, bool relabel) {
  KMDialogMessageOKCancel dialog(parent);
  if (relabel) {
    // Only the labels change: the button reading Yes still returns wxID_OK and the one reading No
    // wxID_CANCEL, so callers must compare with those.
    dialog.okButton->SetLabel(LangText(&KMLang::GetBase_Yes));
    dialog.cancelButton->SetLabel(LangText(&KMLang::GetBase_No));
  }
  // True, unlike in the other two show functions, has the control resized to the message, which
  // may need more than the 66 pixels AddText gives it.
  dialog.text->SetText(message, true);
  return dialog.ShowModal();
}

int ShowMessageYesNo(wxWindow* parent, const wxString& message, bool swapped) {
  KMDialogMessageYesNo dialog(parent, swapped);
  dialog.text->SetText(message, false);
  return dialog.ShowModal();
}

}  // namespace km
