// What the check box and the radio button share: a small picture of the
// box for each of the two values, its greyscale copies for the disabled
// look, a one-line label after it, and a press that changes the value and
// reports it.
#pragma once

#include <wx/dc.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>
#include <wx/string.h>

#include "widgets/KMWidgetKit.h"

namespace km {

class KMTwoStateControl : public wxPanel {
 public:
  // The toolkit's enable or disable, then a repaint; the toolkit's result.
  bool Enable(bool enable = true) override;

  // Paints the picture and the label; the background is the window's,
  // erased by the toolkit before.
  void Draw(wxDC& dc);

  wxString label;
  BitmapPair bitmaps;      // the picture for false, for true; masked
  BitmapPair greyBitmaps;  // greyscale copies, shown while disabled
  wxSize textSize{0, 0};   // the label measured as one line

 protected:
  // A plain panel named "panel", style 0, in the kit's text colour on the
  // parent's background colour.
  KMTwoStateControl(wxWindow* parent, int id, const wxPoint& position);

  // The value drawn.
  virtual bool ShownValue() const = 0;
  // Whether the picture is drawn.
  virtual bool BoxShown() const { return true; }
  // Pixels between the picture for false and the label.
  virtual int LabelGap() const = 0;
  // A press on the enabled control: the value changes and is reported.
  virtual void Press() = 0;

  // Loads the pictures for false and for true, in that order, into one
  // image object: masked with the transparent colour and, with resize,
  // resized to side x side. A picture that cannot be loaded leaves the
  // object as it was (a missing picture for true repeats the one for false;
  // a missing picture for false leaves that bitmap empty).
  void LoadPictures(const wxString& falsePath, const wxString& truePath, bool resize, int side);
  // Stores the label and measures it as one line with the window's font
  // (0 x 0 when empty).
  void MeasureLabel(const wxString& text);
  // Sizes the control: picture for false, gap and label side by side, the
  // taller of picture and label.
  void FitToContent();

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
};

}  // namespace km
