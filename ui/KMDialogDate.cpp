/*
 * Lets the user edit one half of the clock, date or time of day, in three text fields. The shared
 * base class builds the fields from the specifications its two subclasses pass in and fills them
 * from the system clock. OK runs WriteClock(), which merges the fields with the other half of the
 * board clock and closes the dialog only if the result was written.
 */
#include "ui/KMDialogDate.h"

#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMLog.h"
#include "KMOs.h"
#include "ui/KMDialogKit.h"

namespace km {

wxBEGIN_EVENT_TABLE(KMDialogClockFields, wxDialog)
  EVT_BUTTON(wxID_ANY, KMDialogClockFields::OnButton)
wxEND_EVENT_TABLE()

KMDialogClockFields::KMDialogClockFields(wxWindow* parent, bool dateHalf,
                                         const std::array<FieldSpec, 3>& fields)
    : wxDialog(parent, wxID_ANY, "Date", wxPoint(312, 260), wxSize(400, 180), 0, "dialog"),
      m_dateHalf(dateHalf) {
  Centre(wxBOTH);
  SetForegroundColour(*wxWHITE);
  SetBackgroundColour(wxColour(21, 27, 78));
  cancelButton = StyleDialogButton(new wxButtonFix1(
      this, wxID_ANY, LangText(&KMLang::GetBase_Cancel), wxPoint(220, 98), wxSize(90, 60), "", ""));
  okButton = StyleDialogButton(new wxButtonFix1(this, wxID_ANY, LangText(&KMLang::GetBase_OK),
                                                wxPoint(90, cancelButton->GetPosition().y),
                                                wxSize(90, 60), "", ""));

  OsDateTime now;
  OsGetLocalTime(now);
  const int32_t values[3] = {dateHalf ? now.year : now.hour, dateHalf ? now.month : now.minute,
                             dateHalf ? now.day : now.second};
  // Values, targets and field specifications are matched by index, so all three must keep the same
  // order.
  wxTextCtrlFix** targets[3] = {&firstField, &secondField, &thirdField};
  int x = 22;
  for (int i = 0; i < 3; ++i) {
    *targets[i] = new wxTextCtrlFix(this, wxID_ANY, FormatCLocale(fields[i].format, values[i]),
                                    wxPoint(x, 22), wxSize(100, -1), 0, 1, 16, fields[i].minimum,
                                    fields[i].maximum);
    x = RightEdge(*targets[i]) + 28;
  }
}

bool KMDialogClockFields::WriteClock() {
  int32_t clock[6];
  // Read at the press of OK, not when the dialog opened, so the half not shown stays current: a
  // date confirmed 45 s after opening does not set the time back by 45 s.
  KMHwIF::GetRTC(clock[0], clock[1], clock[2], clock[3], clock[4], clock[5]);
  int32_t* half = m_dateHalf ? clock : clock + 3;
  half[0] = wxTextCtrlFix::LeadingNumber(firstField->GetValue());
  half[1] = wxTextCtrlFix::LeadingNumber(secondField->GetValue());
  half[2] = wxTextCtrlFix::LeadingNumber(thirdField->GetValue());
  // The combined value is checked, as single fields cannot show every error: day 30 is within 1 to
  // 31 but is refused for February.
  if (!OsIsSettableDateTime(clock[0], clock[1], clock[2], clock[3], clock[4], clock[5])) {
    WriteLog(LOG_WARNING, __FILE__, __LINE__, "clock not set: %d/%d/%d %d:%d:%d is no date and time to set",
             clock[0], clock[1], clock[2], clock[3], clock[4], clock[5]);
    return false;
  }
  KMHwIF::SetRTC(clock[0], clock[1], clock[2], clock[3], clock[4], clock[5]);
  return true;
}

void KMDialogClockFields::OnButton(wxCommandEvent& event) {
  if (event.GetEventObject() == okButton) {
    if (WriteClock()) EndRun(*this, wxID_OK);
  } else if (event.GetEventObject() == cancelButton) {
    // Cancel gives the same code as OK, so the opener cannot tell from it whether the clock was
    // set.
    EndRun(*this, wxID_OK);
  }
}

KMDialogDate::KMDialogDate(wxWindow* parent)
    : KMDialogClockFields(parent, true, {{{"%04d", 2017, 9999}, {"%02d", 1, 12}, {"%02d", 1, 31}}}) {}

KMDialogTime::KMDialogTime(wxWindow* parent)
    : KMDialogClockFields(parent, false, {{{"%02d", 0, 23}, {"%02d", 0, 59}, {"%02d", 0, 59}}}) {}

}  // namespace km
