/*
 * Paints a progress gauge from two numbers, value and range. The setters store a number and force
 * a repaint, and Draw turns the pair into a bar width and a percentage through two static
 * functions that keep no state. Both work in double and share one conversion that cannot overflow.
 */
#include "widgets/wxGaugeFix.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>

#include "widgets/KMWidgetKit.h"

namespace km {

namespace {

// The inset of the bar on every side.
constexpr int BarInset = 2;

// Converting a double outside the range of int is undefined, so the ends are returned instead. The
// negated comparison also catches NaN, which gives INT_MIN.
int TruncatedToInt(double v) {
  if (!(v > double(INT_MIN))) return INT_MIN;
  if (!(v < double(INT_MAX))) return INT_MAX;
  return int(v);
}

}  // namespace

wxGaugeFix::wxGaugeFix(wxWindow* parent, int id, int range, const wxPoint& position,
                       const wxSize& size)
    : wxPanel(parent, id, position, wxDefaultSize, 0, "panel"), range(range) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetFont(MakeKitFont(KitFaceSans, 14));
  // The roles are reversed from the usual: Draw fills the field with the foreground colour and the
  // bar with the background colour.
  SetForegroundColour(*wxWHITE);
  SetBackgroundColour(ToColour(KitTextColour));
  wxSize measured(0, 0);
  {
    // Text can be measured only through a device context; nothing is drawn, and the bitmap's size
    // does not limit the result.
    wxBitmap bitmap(100, 100);
    wxMemoryDC dc(bitmap);
    dc.SetFont(GetFont());
    dc.GetTextExtent("0 %%", &measured.x, &measured.y);
  }
  SetSize(size.x == -1 ? measured.x : size.x, size.y == -1 ? measured.y : size.y);
  Bind(wxEVT_PAINT, &wxGaugeFix::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &wxGaugeFix::OnEraseBackground, this);
}

void wxGaugeFix::SetValue(int newValue) {
  value = newValue;
  Refresh(true);
  // Refresh only marks the area. Without Update a caller busy in a long loop would show no
  // progress until it returned to the event loop.
  Update();
}

void wxGaugeFix::SetRange(int newRange) {
  range = newRange;
  Refresh(true);
  Update();
}

int wxGaugeFix::BarWidth(int value, int range, int width) {
  const int room = std::max(0, width - 2 * BarInset);
  if (range <= 0) return 0;
  // In a control 204 wide the room is 200, so 1 of 3 gives 66. A value above the range fills the
  // room, a negative one gives 0.
  const int bar = TruncatedToInt(double(value) / range * room);
  return std::clamp(bar, 0, room);
}

int wxGaugeFix::Percent(int value, int range) {
  if (range <= 0) return 0;
  // Not limited to 100: 150 of 100 reads 150 % while the bar stops at full width.
  return TruncatedToInt(double(value) / range * 100);
}

void wxGaugeFix::Draw(wxDC& dc) {
  const wxSize size = GetClientSize();
  // One black pixel of outline with square corners.
  wxPen pen(*wxBLACK, 1);
  pen.SetJoin(wxJOIN_MITER);
  dc.SetPen(pen);
  dc.SetBrush(wxBrush(GetForegroundColour()));
  dc.DrawRectangle(0, 0, size.x, size.y);
  const int bar = BarWidth(value, range, size.x);
  if (bar > 0 && size.y > 2 * BarInset) {
    // The outline pen is still selected, so the bar gets a black edge too.
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.DrawRectangle(BarInset, BarInset, bar, size.y - 2 * BarInset);
  }
  const wxString text = wxString::Format("%d %%", Percent(value, range));
  wxCoord w = 0, h = 0;
  dc.SetFont(GetFont());
  dc.GetTextExtent(text, &w, &h);
  dc.SetTextForeground(wxColour(255, 0, 0));
  dc.DrawText(text, (size.x - w) / 2, (size.y - h) / 2);
}

void wxGaugeFix::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  Draw(dc);
}

// The two rectangles cover the whole control: nothing to erase.
void wxGaugeFix::OnEraseBackground(wxEraseEvent&) {}

}  // namespace km
