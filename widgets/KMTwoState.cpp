/*
 * Paints a picture with a one-line label beside it and turns left presses into calls of Press,
 * which the derived class supplies along with the value and the gap. LoadPictures and MeasureLabel
 * fill the bitmaps and textSize that FitToContent and Draw read, so both belong before
 * FitToContent.
 */
#include "widgets/KMTwoState.h"

#include <algorithm>

#include <wx/arrstr.h>
#include <wx/dcclient.h>

#include "widgets/KMLabelLines.h"

namespace km {

KMTwoStateControl::KMTwoStateControl(wxWindow* parent, int id, const wxPoint& position)
    : wxPanel(parent, id, position, wxDefaultSize, 0, "panel") {
  SetForegroundColour(ToColour(KitTextColour));
  // Taken once: a later change of the parent's colour is not followed here.
  SetBackgroundColour(parent->GetBackgroundColour());
  Bind(wxEVT_PAINT, &KMTwoStateControl::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &KMTwoStateControl::OnLeftDown, this);
  // The second of two quick taps arrives as a double click: a press all
  // the same.
  Bind(wxEVT_LEFT_DCLICK, &KMTwoStateControl::OnLeftDown, this);
}

bool KMTwoStateControl::Enable(bool enable) {
  const bool changed = wxPanel::Enable(enable);
  // Draw picks the normal or the grey pictures by the enabled state, so the window must be painted
  // again.
  Refresh(true);
  return changed;
}

void KMTwoStateControl::LoadPictures(const wxString& falsePath, const wxString& truePath,
                                     bool resize, int side) {
  const wxString* paths[2] = {&falsePath, &truePath};
  wxBitmap* shown[2] = {&bitmaps.released, &bitmaps.pressed};
  wxBitmap* grey[2] = {&greyBitmaps.released, &greyBitmaps.pressed};
  wxImage image;
  for (int state = 0; state < 2; ++state) {
    LoadPictureFile(*paths[state], image);
    // Set in each pass, because a successful load replaces the whole image object.
    image.SetMaskColour(KitMaskColour.red, KitMaskColour.green, KitMaskColour.blue);
    // A side of 0 or less leaves no picture.
    if (resize) image.Rescale(side, side, wxIMAGE_QUALITY_NORMAL);
    *shown[state] = ToBitmap(image);
    *grey[state] = ToBitmap(image.ConvertToGreyscale(0.299, 0.587, 0.114));
  }
}

void KMTwoStateControl::MeasureLabel(const wxString& text) {
  label = text;
  wxArrayString line;
  if (!text.empty()) line.push_back(text);
  // The size holds for the current font only; after a font change the label must be measured again
  // and the control fitted again.
  textSize = MeasureLines(GetFont(), line);
}

void KMTwoStateControl::FitToContent() {
  const wxSize box = BitmapSize(bitmaps.released);
  SetSize(box.x + textSize.x + LabelGap(), std::max(box.y, textSize.y));
}

void KMTwoStateControl::Draw(wxDC& dc) {
  const int height = GetClientSize().y;
  if (BoxShown()) {
    const wxBitmap& box = (IsEnabled() ? bitmaps : greyBitmaps).Get(ShownValue());
    if (box.IsOk()) dc.DrawBitmap(box, 0, CentreStart(height, box.GetHeight()), true);
  }
  if (!label.empty()) {
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    dc.SetTextBackground(GetBackgroundColour());
    // The offset uses the picture for false whatever is shown, even with no box drawn, so the
    // label stays put when the value changes. A picture 20 wide and a gap of 5 put it at 25.
    dc.DrawText(label, BitmapSize(bitmaps.released).x + LabelGap(),
                CentreStart(height, textSize.y));
  }
}

void KMTwoStateControl::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  Draw(dc);
}

// The window system sends a disabled window no presses; synthetic ones are
// ignored the same way.
void KMTwoStateControl::OnLeftDown(wxMouseEvent&) {
  if (IsEnabled()) Press();
}

}  // namespace km
