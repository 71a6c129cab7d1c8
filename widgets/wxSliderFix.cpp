#include "widgets/wxSliderFix.h"

#include <cmath>

#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/pen.h>

#include "widgets/KMWidgetKit.h"

namespace km {

namespace {

// Colour of a disabled slider.
const wxColour DisabledColour(196, 196, 196);

// The thumb is 0.7 of the cross size and the track's fill 0.8 of the
// foreground colour, each factor held in single precision and the product
// truncated.
constexpr float ThumbFactor = 0.7f;
constexpr float TrackFactor = 0.8f;

unsigned char Darker(unsigned char channel) {
  return static_cast<unsigned char>(double(TrackFactor) * channel);
}

}  // namespace

SliderGeometry::SliderGeometry(const wxSize& client, bool horizontal)
    : length(horizontal ? client.x : client.y),
      cross(horizontal ? client.y : client.x),
      thumb(TruncateToInt(double(ThumbFactor) * cross)),
      freeLength(length - thumb) {}

int SliderGeometry::StartOf(int value, int minValue, int maxValue) const {
  const double divisor = double(maxValue) - minValue + 1;
  if (divisor == 0) return 0;
  const float ratio = float((double(value) - minValue) / divisor);
  return TruncateToInt(double(freeLength) * ratio);
}

int SliderGeometry::ClampStart(int start) const {
  if (start >= freeLength) start = freeLength - 1;
  return start < 0 ? 0 : start;
}

int SliderGeometry::ValueAt(int start, int minValue, int maxValue) const {
  // A track that is not two pixels longer than its thumb has no room to
  // drag in: the value stays at the minimum.
  if (freeLength - 1 <= 0) return minValue;
  const float ratio = float(double(start) / (freeLength - 1));
  return TruncateToInt(minValue + std::trunc((double(maxValue) - minValue) * ratio));
}

wxSliderFix::wxSliderFix(wxWindow* parent, int id, int initial, int minimum, int maximum,
                         const wxPoint& position, const wxSize& size, int sliderStyle)
    : wxPanel(parent, id, position, size, 0, "panel"),
      value(initial),
      maxValue(maximum),
      minValue(minimum),
      style(sliderStyle) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetForegroundColour(*wxWHITE);
  SetBackgroundColour(ToColour(KitTextColour));
  SetFont(MakeKitFont(KitFaceSans, 14));
  if (size.x > 0 && size.y > 0) {
    buffer.Create(size.x, size.y);
    bufferDC.SelectObject(buffer);
  }
  UpdateThumb();
  Bind(wxEVT_PAINT, &wxSliderFix::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &wxSliderFix::OnEraseBackground, this);
  Bind(wxEVT_LEFT_DOWN, &wxSliderFix::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &wxSliderFix::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &wxSliderFix::OnLeftUp, this);
  Bind(wxEVT_MOTION, &wxSliderFix::OnMotion, this);
  Bind(wxEVT_ENTER_WINDOW, &wxSliderFix::OnEnter, this);
  Bind(wxEVT_LEAVE_WINDOW, &wxSliderFix::OnLeave, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &wxSliderFix::OnCaptureLost, this);
}

wxSliderFix::~wxSliderFix() {
  ReleaseHeldCapture();
  bufferDC.SelectObject(wxNullBitmap);
}

void wxSliderFix::SetValue(int newValue) {
  if (newValue < minValue) newValue = minValue;
  if (newValue > maxValue) newValue = maxValue;
  value = newValue;
  UpdateThumb();
  Refresh(true);
}

void wxSliderFix::SetRange(int minimum, int maximum) {
  if (minimum == minValue && maximum == maxValue) return;
  minValue = minimum;
  maxValue = maximum;
  SetValue(value);
}

bool wxSliderFix::Enable(bool enable) {
  const bool changed = wxPanel::Enable(enable);
  Refresh(true);
  return changed;
}

void wxSliderFix::UpdateThumb() {
  const wxSize client = GetClientSize();
  const SliderGeometry g(client, IsHorizontal());
  const int start = g.StartOf(value, minValue, maxValue);
  thumbRect = IsHorizontal() ? wxRect(start, 2, g.thumb, client.y - 4)
                             : wxRect(2, start, client.x - 4, g.thumb);
}

void wxSliderFix::Draw(wxDC& dc) {
  const wxSize size = GetClientSize();
  const int w = size.x, h = size.y;
  if (!IsEnabled()) {
    dc.SetBrush(wxBrush(DisabledColour));
    dc.SetPen(SquarePen(DisabledColour, 1));
    dc.DrawRectangle(0, 0, w, h);
    return;
  }
  const wxColour background = GetBackgroundColour();
  dc.SetBrush(wxBrush(background));
  dc.SetPen(SquarePen(background, 1));
  dc.DrawRectangle(0, 0, w, h);

  // The track: 4 pixels thick, centred across, half the cross size short
  // of each end.
  const wxColour foreground = GetForegroundColour();
  dc.SetBrush(wxBrush(
      wxColour(Darker(foreground.Red()), Darker(foreground.Green()), Darker(foreground.Blue()))));
  dc.SetPen(SquarePen(foreground, 1));
  const wxRect track = IsHorizontal() ? wxRect(h / 2, (h - 4) / 2, w - h, 4)
                                      : wxRect((w - 4) / 2, w / 2, 4, h - w);
  if (track.width > 0 && track.height > 0) dc.DrawRectangle(track);

  dc.SetBrush(wxBrush(thumbColour));
  dc.SetPen(wxPen(thumbColour, 2));
  const int radius = IsHorizontal() ? (h - 4) / 5 : (w - 4) / 5;
  dc.DrawCircle(thumbRect.x + thumbRect.width / 2, thumbRect.y + thumbRect.height / 2, radius);
}

void wxSliderFix::EnsureBuffer() {
  const wxSize size = GetClientSize();
  if (size.x <= 0 || size.y <= 0) return;
  if (buffer.IsOk() && buffer.GetWidth() == size.x && buffer.GetHeight() == size.y) return;
  // The slider was resized: the picture follows its size.
  bufferDC.SelectObject(wxNullBitmap);
  buffer.Create(size.x, size.y);
  bufferDC.SelectObject(buffer);
}

void wxSliderFix::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  EnsureBuffer();
  if (!buffer.IsOk()) return;
  Draw(bufferDC);
  dc.Blit(0, 0, buffer.GetWidth(), buffer.GetHeight(), &bufferDC, 0, 0, wxCOPY);
}

// The whole control is painted from the buffer: nothing to erase.
void wxSliderFix::OnEraseBackground(wxEraseEvent&) {}

void wxSliderFix::PostChange() {
  wxScrollEvent event(wxEVT_SCROLL_CHANGED, GetId(), value,
                      IsHorizontal() ? wxHORIZONTAL : wxVERTICAL);
  event.SetEventObject(this);
  GetEventHandler()->AddPendingEvent(event);
  posted = true;
}

void wxSliderFix::ReleaseHeldCapture() {
  if (!captured) return;
  if (HasCapture()) ReleaseMouse();
  captured = false;
}

// A press on the thumb starts a drag; any press is reported, and one beside
// the thumb changes nothing else. The window system sends a disabled window
// no presses; synthetic ones are ignored the same way.
void wxSliderFix::OnLeftDown(wxMouseEvent& event) {
  if (!IsEnabled()) return;
  const wxPoint at = event.GetPosition();
  if (thumbRect.Contains(at)) {
    dragging = true;
    grabOffset = at - thumbRect.GetTopLeft();
  }
  PostChange();
}

// The thumb follows the finger pixel by pixel, limited to the track; the
// value is derived from where it stands.
void wxSliderFix::OnMotion(wxMouseEvent& event) {
  if (!dragging) return;
  const SliderGeometry g(GetClientSize(), IsHorizontal());
  const wxPoint at = event.GetPosition();
  const int start =
      g.ClampStart(IsHorizontal() ? at.x - grabOffset.x : at.y - grabOffset.y);
  if (IsHorizontal()) {
    thumbRect.x = start;
  } else {
    thumbRect.y = start;
  }
  value = g.ValueAt(start, minValue, maxValue);
  PostChange();
  Refresh(true);
}

// Leaving during a drag takes the pointer, so the drag goes on outside.
void wxSliderFix::OnLeave(wxMouseEvent&) {
  if (!dragging) return;
  if (!captured) {
    CaptureMouse();
    captured = true;
  }
  PostChange();
}

void wxSliderFix::OnEnter(wxMouseEvent&) {
  if (!dragging) return;
  ReleaseHeldCapture();
  PostChange();
}

// The release ends the drag wherever it happens, and is always reported.
void wxSliderFix::OnLeftUp(wxMouseEvent&) {
  dragging = false;
  ReleaseHeldCapture();
  PostChange();
}

// Another window took the pointer: no release will come here, so the drag
// ends now, reported as a release would be.
void wxSliderFix::OnCaptureLost(wxMouseCaptureLostEvent&) {
  captured = false;
  if (!dragging) return;
  dragging = false;
  PostChange();
}

}  // namespace km
