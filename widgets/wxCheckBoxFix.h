// The kit's check box: a box picture ("CheckNormal.tif", "CheckDown.tif")
// as large as the label's point size, followed by a one-line bold label.
// Each press while enabled flips the value and posts a check-box event with
// id 0, so receivers tell boxes apart by the event's object.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "widgets/KMTwoState.h"

namespace km {

class KMDayGroup;

class wxCheckBoxFix : public KMTwoStateControl {
 public:
  wxCheckBoxFix(wxWindow* parent, int id, const wxString& label, const wxPoint& position,
                int fontSize);

  // An unchanged value does nothing; otherwise the value is set and the box
  // repaints. No event.
  virtual void SetValue(bool value);
  virtual bool GetValue() const { return checked; }
  // New label and point size: the font, the box pictures at that size, the
  // label measured, the control resized (no repaint).
  virtual void SetLabelAndFontSize(const wxString& text, int size);

  bool checked = false;
  int fontSize;
  // Kept for the thumbnail screen, not used by the box itself: whether the
  // box stands for a day group, which one, and where the screen puts it.
  bool assigned = false;
  KMDayGroup* dayGroup = nullptr;
  wxPoint homePos;
  // The picture is drawn only while set; the label keeps its place.
  bool showBox = true;

 protected:
  bool ShownValue() const override { return checked; }
  bool BoxShown() const override { return showBox; }
  int LabelGap() const override { return fontSize / 2; }
  void Press() override;
};

}  // namespace km
