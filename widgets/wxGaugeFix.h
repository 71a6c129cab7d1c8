// A painted progress bar with its percentage: a white field, a dark blue
// bar inset by 2 pixels and the percentage in red, centred.
#pragma once

#include <cstdint>

#include <wx/dc.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>

namespace km {

class wxGaugeFix : public wxPanel {
 public:
  // A width or height of -1 becomes that of the text "0 %%" in the
  // gauge's font.
  wxGaugeFix(wxWindow* parent, int id, int range, const wxPoint& position, const wxSize& size);

  // Each stores the number and repaints at once, before the caller goes on.
  void SetValue(int value);
  void SetRange(int range);

  // Paints the whole control.
  void Draw(wxDC& dc);

  // The bar's width in a control of that width: trunc(value / range x
  // (width - 4)), within 0 and width - 4; 0 when the range is not positive.
  static int BarWidth(int value, int range, int width);
  // trunc(value / range x 100); 0 when the range is not positive.
  static int Percent(int value, int range);

  int32_t range;  // the value that means 100 %
  int32_t value = 0;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent& event);
};

}  // namespace km
