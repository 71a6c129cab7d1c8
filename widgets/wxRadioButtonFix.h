// The kit's radio button: a picture ("RadioNormal.tif", "RadioDown.tif") at
// its own size followed by a one-line label in bold 14-point type. Each
// press while enabled selects it and posts a radio-button event with the
// button's id; the owner clears the other buttons of its group.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "widgets/KMTwoState.h"

namespace km {

class wxRadioButtonFix : public KMTwoStateControl {
 public:
  wxRadioButtonFix(wxWindow* parent, int id, const wxString& label, const wxPoint& position);

  // Sets the value and repaints, also when it is unchanged. No event.
  virtual void SetValue(bool value);
  virtual bool GetValue() const { return selected; }

  bool selected = false;

 protected:
  bool ShownValue() const override { return selected; }
  int LabelGap() const override { return 7; }
  void Press() override;
};

}  // namespace km
