/*
 * Paints a label of one or more lines on a panel that can measure itself. Both constructors set
 * the font and then call Build, which splits and measures the text; SetLabel splits new text
 * again. Draw works from the stored textLines, so label and textLines must be replaced together.
 */
#include "widgets/wxStaticTextFix.h"

#include <wx/brush.h>
#include <wx/dcclient.h>

#include "widgets/KMLabelLines.h"
#include "widgets/KMWidgetKit.h"

namespace km {

wxStaticTextFix::wxStaticTextFix(wxWindow* parent, int, const wxString& text,
                                 const wxPoint& position, const wxSize& size)
    : wxPanel(parent, -1, position, wxDefaultSize, 0, "panel"), alignTopLeft(true) {
  SetFont(MakeKitFont(KitFaceSans, 14, false, true));
  Build(parent, text, size);
}

wxStaticTextFix::wxStaticTextFix(wxWindow* parent, const wxString& text, const wxPoint& position,
                                 const wxSize& size, int fontSize)
    : wxPanel(parent, -1, position, wxDefaultSize, 0, "panel"), alignTopLeft(false) {
  SetFont(MakeKitFont(KitFaceSans, fontSize, false, true));
  Build(parent, text, size);
}

// The font must be set beforehand, because the lines are measured with GetFont().
void wxStaticTextFix::Build(wxWindow* parent, const wxString& text, const wxSize& size) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetForegroundColour(parent->GetForegroundColour());
  SetBackgroundColour(parent->GetBackgroundColour());
  label = text;
  textLines = SplitLabel(label);
  const wxSize measured = MeasureLines(GetFont(), textLines);
  // Each dimension is decided alone: a size of (200, -1) keeps the width 200 and takes the height
  // from the lines.
  SetSize(size.x == -1 ? measured.x : size.x, size.y == -1 ? measured.y : size.y);
  Bind(wxEVT_PAINT, &wxStaticTextFix::OnPaint, this);
}

void wxStaticTextFix::SetLabel(const wxString& text, bool fit) {
  // This return comes before the fit, so repeating the current text never resizes the control.
  if (text == label) return;
  label = text;
  textLines = SplitLabel(label);
  if (fit) SetSize(MeasureLines(GetFont(), textLines));
  Refresh(true);
}

void wxStaticTextFix::SetText(const wxString& text, bool fit) { SetLabel(text, fit); }

void wxStaticTextFix::Draw(wxDC& dc) {
  // With wxBG_STYLE_PAINT the toolkit erases nothing beforehand, so the whole background is filled
  // here, also for an empty label.
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  if (label.empty()) return;
  dc.SetFont(GetFont());
  dc.SetTextForeground(GetForegroundColour());
  dc.SetTextBackground(GetBackgroundColour());
  const std::vector<wxSize> sizes = LineSizes(dc, textLines);
  wxPoint start(0, 0);
  if (!alignTopLeft) {
    const wxSize block = BlockSize(sizes);
    const wxSize control = GetClientSize();
    start = wxPoint(CentreStart(control.x, block.x), CentreStart(control.y, block.y));
  }
  DrawLines(dc, textLines, PlaceLines(sizes, 0, start.y, LineAlign::Fixed, start.x));
}

void wxStaticTextFix::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  Draw(dc);
}

}  // namespace km
