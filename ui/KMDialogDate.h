// The two clock dialogs: KMDialogDate sets the date (year, month, day),
// KMDialogTime the time of day (hour, minute, second). Each shows three
// fields filled from the system clock; OK combines them with the other half
// of the board clock as it reads at that moment and writes board and system
// clock, but only a real date and time with a year from 2017 to 2099:
// anything else writes nothing and leaves the dialog open with its texts.
// Cancel writes nothing. Both end with wxID_OK.
#pragma once

#include <array>

#include <wx/dialog.h>
#include <wx/event.h>

#include "widgets/wxButtonFix1.h"
#include "widgets/wxTextCtrlFix.h"

namespace km {

// What the two dialogs share: the layout, the buttons and the clock write.
class KMDialogClockFields : public wxDialog {
 public:
  wxTextCtrlFix* firstField = nullptr;
  wxTextCtrlFix* secondField = nullptr;
  wxTextCtrlFix* thirdField = nullptr;
  wxButtonFix1* okButton = nullptr;
  wxButtonFix1* cancelButton = nullptr;

 protected:
  // One field's text format and limits (stored by the field only).
  struct FieldSpec {
    const char* format;
    int minimum;
    int maximum;
  };
  // dateHalf: the fields show and replace year, month and day; otherwise
  // hour, minute and second.
  KMDialogClockFields(wxWindow* parent, bool dateHalf, const std::array<FieldSpec, 3>& fields);

 private:
  void OnButton(wxCommandEvent& event);
  // The board clock with this dialog's half replaced by the fields, written
  // when it is a settable date and time; false when nothing was written.
  bool WriteClock();

  bool m_dateHalf;

  wxDECLARE_EVENT_TABLE();
};

class KMDialogDate : public KMDialogClockFields {
 public:
  explicit KMDialogDate(wxWindow* parent);
};

class KMDialogTime : public KMDialogClockFields {
 public:
  explicit KMDialogTime(wxWindow* parent);
};

}  // namespace km
