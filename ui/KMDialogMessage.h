// The three message dialogs: a notice with one button, a confirmation with
// OK and Cancel, a question with Yes and No. Screens do not build them:
// each has a show function that builds it, puts the text in, runs it
// modally and returns its result. The button labels come from the
// language table; the text is the caller's, broken into lines by line feeds.
#pragma once

#include <initializer_list>
#include <utility>

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "widgets/wxButtonFix.h"
#include "widgets/wxButtonFix1.h"
#include "widgets/wxStaticTextFix.h"

namespace km {

// What the three dialogs share: no title bar or close box (window style 0),
// caption "Message", window name "dialog", a light grey background, centred
// on the parent, and the text at (10, 10), W x 66, drawn from its top-left
// corner.
class KMDialogMessageBase : public wxDialog {
 public:
  wxStaticTextFix* text = nullptr;

 protected:
  KMDialogMessageBase(wxWindow* parent, const wxPoint& position, const wxSize& size);
  // The text control. It is made before the buttons, so that they stand
  // above it: a text grown to its lines runs behind them, never over them.
  void AddText();
  // Ends a modal run with the code; a dialog not running modally keeps the
  // code and hides.
  void EndWith(int code);
  // Ends with the code of the button that sent the click, told apart by the
  // event's object; a click of anything else goes on to other handlers.
  void EndForButton(wxCommandEvent& event,
                    std::initializer_list<std::pair<const wxWindow*, int>> buttons);
  // The buttons' y: 10 pixels above the bottom edge.
  int ButtonRow() const;
  // W / 4 - 10 wide, 33 high.
  wxSize ButtonSize() const;
};

class KMDialogMessageOK : public KMDialogMessageBase {
 public:
  explicit KMDialogMessageOK(wxWindow* parent);
  wxButtonFix* okButton;

 private:
  void OnButton(wxCommandEvent& event);
};

class KMDialogMessageOKCancel : public KMDialogMessageBase {
 public:
  explicit KMDialogMessageOKCancel(wxWindow* parent);
  wxButtonFix1* okButton;
  wxButtonFix1* cancelButton;

 private:
  void OnButton(wxCommandEvent& event);
};

class KMDialogMessageYesNo : public KMDialogMessageBase {
 public:
  // swapped: the No button stands first and carries id wxID_YES, the Yes
  // button second with wxID_NO; the results follow the labels.
  KMDialogMessageYesNo(wxWindow* parent, bool swapped);
  wxButtonFix* yesButton;
  wxButtonFix* noButton;

 private:
  void OnButton(wxCommandEvent& event);
};

// Shows the notice until its button is pressed; returns wxID_OK.
int ShowMessageOK(wxWindow* parent, const wxString& text);
// Shows the confirmation, the text control grown to the text; with relabel
// the buttons read Yes and No. Returns wxID_OK or wxID_CANCEL.
int ShowMessageOKCancel(wxWindow* parent, const wxString& text, bool relabel);
// Shows the question; returns wxID_YES or wxID_NO.
int ShowMessageYesNo(wxWindow* parent, const wxString& text, bool swapped);

}  // namespace km
