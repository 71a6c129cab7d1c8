/*
 * Asks for a name in a small dialog laid out around its label. The constructor measures the label,
 * derives the field and both buttons from it, and OnButton decides how the run ends. The edited
 * text stays in nameField, so a caller has to read it there while the dialog object still exists.
 */
#include "ui/KMDialogSaveReagentName.h"

#include "data/KMLang.h"
#include "ui/KMDialogMessage.h"
#include "widgets/wxStaticTextFix.h"

namespace km {

namespace {

constexpr int FontSize = 14;
constexpr int DialogWidth = 400;
constexpr int RowHeight = 44;  // H
const wxColour ButtonFill(97, 128, 185);

wxButtonFix1* TextButton(wxWindow* parent, const wxString& label, const wxPoint& at) {
  auto* button =
      new wxButtonFix1(parent, wxID_ANY, label, at, wxSize(2 * RowHeight, RowHeight), "", "");
  button->SetBackgroundColour(ButtonFill);
  button->SetForegroundColour(*wxWHITE);
  return button;
}

wxString LangText(wxString (KMLang::*getter)() const) {
  return g_pCurrentLang ? (g_pCurrentLang->*getter)() : wxString();
}

}  // namespace

KMDialogSaveReagentName::KMDialogSaveReagentName(wxWindow* parent, const wxString& name)
    : wxDialog(parent, wxID_ANY, "SaveReagentName", wxPoint(0, 0), wxSize(DialogWidth, 210), 0,
               "dialog") {
  CentreOnParent();
  SetBackgroundColour(wxColour(220, 220, 220));
  // Everything else is placed from the label's extent, so a longer label
  // (another language) moves the field and the buttons to the right.
  auto* label = new wxStaticTextFix(this, LangText(&KMLang::GetKMImage_FileName),
                                    wxPoint(11, RowHeight), wxDefaultSize, FontSize);
  const wxRect at = label->GetRect();
  // Inclusive edges: a label 90 wide at x 11 gives right = 100, so the field starts at 122 and is
  // 400 - 100 - 90 = 210 wide.
  const int right = at.x + at.width - 1;
  const int bottom = at.y + at.height - 1;
  nameField = new wxTextCtrlFix(this, wxID_ANY, name, wxPoint(right + 22, at.y - 11),
                                wxSize(DialogWidth - 100 - at.width, RowHeight), 0, 7, FontSize, 0,
                                65535);
  okButton = TextButton(this, LangText(&KMLang::GetBase_OK),
                        wxPoint(right + 2 * RowHeight, bottom + RowHeight + 22));
  const wxRect ok = okButton->GetRect();
  // Measured from OK, so the two move together: OK at x 188 and 88 wide puts Cancel at 188 + 88 -
  // 1 + 22 = 297.
  cancelButton =
      TextButton(this, LangText(&KMLang::GetBase_Cancel), wxPoint(ok.x + ok.width - 1 + 22, ok.y));
  Bind(wxEVT_BUTTON, &KMDialogSaveReagentName::OnButton, this);
}

void KMDialogSaveReagentName::OnButton(wxCommandEvent& event) {
  int code;
  if (event.GetEventObject() == okButton) {
    if (nameField->GetValue().empty()) {
      ShowMessageOK(this, "Please input name!");
      // Leaves before the ending below, so the field can be filled and OK pressed again.
      return;
    }
    code = wxID_OK;
  } else if (event.GetEventObject() == cancelButton) {
    code = wxID_CANCEL;
  } else {
    // Any other sender is ignored, which also means that code is set whenever the lines below read
    // it.
    return;
  }
  SetReturnCode(code);
  EndDialog(code);
}

}  // namespace km
