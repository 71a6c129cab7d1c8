// The kit's slider: a painted track with a circular thumb that the finger
// drags, horizontal or vertical, over an integer range. Every press, drag
// step, leaving or re-entering during a drag, and release posts a
// scroll-changed event; the receiver reads the value back. Painting goes
// through an off-screen bitmap and the background is never erased.
#pragma once

#include <cstdint>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>

namespace km {

// The slider's style value of a horizontal slider; any other is vertical.
constexpr int SliderHorizontal = 4;

// Where the thumb lies along a track.
struct SliderGeometry {
  int length = 0;      // the control along the track
  int cross = 0;       // the control across it
  int thumb = 0;       // the thumb's length: the cross size x 0.7f, truncated
  int freeLength = 0;  // length - thumb: the thumb's start runs 0 .. freeLength - 1

  SliderGeometry(const wxSize& client, bool horizontal);
  // The thumb's start for a value: freeLength x (value - min) / (max - min
  // + 1), the ratio held in single precision; 0 for an empty range.
  int StartOf(int value, int minValue, int maxValue) const;
  // A start clamped into 0 .. freeLength - 1 (0 when there is no room).
  int ClampStart(int start) const;
  // The value at a thumb start: min + (max - min) x start / (freeLength - 1),
  // the ratio held in single precision; min when the track has no room to
  // move the thumb.
  int ValueAt(int start, int minValue, int maxValue) const;
};

class wxSliderFix : public wxPanel {
 public:
  wxSliderFix(wxWindow* parent, int id, int value, int minValue, int maxValue,
              const wxPoint& position, const wxSize& size, int style);
  ~wxSliderFix() override;

  // The value limited into the range; the thumb follows; repaints. No event.
  virtual void SetValue(int value);
  virtual int GetValue() const { return value; }
  // Nothing when the range is the current one; otherwise the range is
  // stored, the value limited into it, the thumb placed and repainted.
  virtual void SetRange(int minValue, int maxValue);
  // The toolkit's enable or disable, then a repaint; the toolkit's result.
  bool Enable(bool enable = true) override;
  // Places the thumb from the value.
  void UpdateThumb();

  // Paints the whole control into the off-screen bitmap.
  void Draw(wxDC& dc);

  bool IsHorizontal() const { return style == SliderHorizontal; }

  int32_t value;
  int32_t maxValue;
  int32_t minValue;
  wxBitmap buffer;
  wxMemoryDC bufferDC;
  bool captured = false;
  // Set after every change event the slider posts; the owner clears it.
  bool posted = false;
  wxColour thumbColour{255, 255, 255};
  wxRect thumbRect;
  bool dragging = false;
  wxPoint grabOffset{0, 0};
  int32_t style;

 private:
  // Posts the scroll-changed event to the slider itself, from where it
  // travels to the parent.
  void PostChange();
  void ReleaseHeldCapture();
  // The off-screen bitmap at the control's size.
  void EnsureBuffer();

  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnEnter(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
};

}  // namespace km
