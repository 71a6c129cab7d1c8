/*
 * Builds and draws a button whose picture fills the control and whose label lies on top. The
 * public constructors end in one private constructor that also says whether pictures are
 * stretched; it loads them at the size asked for and only then settles the final size. Loading
 * prepares a released and a pressed bitmap for both the enabled and the disabled look, so drawing
 * merely selects by those two states and no fading is done while painting.
 */
#include "widgets/wxButtonFixPie.h"

#include <wx/brush.h>
#include <wx/pen.h>

#include "widgets/KMDisabledLook.h"

namespace km {

namespace {

// Black body; black released and white pressed text.
constexpr ButtonColourSet PieButtonColours{
    {{0, 0, 0}, {255, 255, 255}}, {{0, 0, 0}, {0, 0, 0}},       ButtonDisabledTextColours,
    ButtonDisabledFillColours,    ButtonBorderColours, ButtonDisabledBorderColours};

// The named picture, stretched to the size when asked; false, the image
// untouched, when the file is missing or unreadable.
bool LoadPiePicture(const wxString& name, bool stretch, const wxSize& size, wxImage& image) {
  // The failure return comes before the rescale, since an image that did not load has nothing to
  // stretch.
  if (!LoadControlPicture(ControlImagePath(name), image)) return false;
  if (stretch) image.Rescale(size.x, size.y, wxIMAGE_QUALITY_NORMAL);
  return true;
}

}  // namespace

wxButtonFixPie::wxButtonFixPie(wxWindow* parent, int id, const wxString& label,
                               const wxPoint& position, const wxSize& size, int fontSize,
                               const wxString& normalImageName, const wxString& downImageName,
                               const wxString& disableImageName)
    : wxButtonFixPie(parent, id, label, position, size, fontSize, normalImageName,
                     downImageName, disableImageName, true) {}

wxButtonFixPie::wxButtonFixPie(wxWindow* parent, int id, const wxString& label,
                               const wxPoint& position, const wxSize& size, int fontSize,
                               const wxString& normalImageName, const wxString& downImageName,
                               const wxString& disableImageName, bool stretch)
    : KitButton(parent, id, position, size, PieButtonColours) {
  SetFont(MakeKitFont(KitFaceKai, fontSize, true));
  SetLabel(label);
  // This must precede SetSize: the pictures are stretched to the client size as it is now, and the
  // automatic size in turn needs the released bitmap.
  LoadPieImages(normalImageName, downImageName, disableImageName, stretch);
  // The released bitmap alone counts for the size; a down picture of other dimensions does not
  // change it.
  SetSize(AutoButtonSize(size, 0, BitmapSize(bitmaps.released), !label.empty(), textSize));
}

wxButtonFixPie::wxButtonFixPie(wxWindow* parent, const wxString& normalImageName,
                               const wxString& downImageName, bool value,
                               const wxPoint& position, int mode)
    : wxButtonFixPie(parent, -1, wxString(), position, wxDefaultSize, 14, normalImageName,
                     downImageName, wxString(), false) {
  StartPictureOnly(value, mode);
}

wxButtonFixPie::wxButtonFixPie(wxWindow* parent, const wxString& normalImageName,
                               const wxString& downImageName, const wxPoint& position)
    : wxButtonFixPie(parent, -1, wxString(), position, wxDefaultSize, 14, normalImageName,
                     downImageName, wxString(), false) {
  FitToNormalBitmap();
}

wxButtonFixPie::wxButtonFixPie(wxWindow* parent, const wxString& imageName,
                               const wxPoint& position, const wxSize& size)
    : wxButtonFixPie(parent, -1, wxString(), position, size, 14, imageName, imageName,
                     wxString(), false) {}

void wxButtonFixPie::LoadPieImages(const wxString& normalImageName,
                                   const wxString& downImageName,
                                   const wxString& disableImageName, bool stretch) {
  // The size asked for at construction.
  const wxSize size = GetClientSize();
  // The three tables run in parallel, index 0 for released and 1 for pressed, so a new state would
  // need an entry in each.
  const wxString* names[2] = {&normalImageName, &downImageName};
  wxBitmap* shown[2] = {&bitmaps.released, &bitmaps.pressed};
  wxBitmap* faded[2] = {&disabledBitmaps.released, &disabledBitmaps.pressed};
  for (int state = 0; state < 2; ++state) {
    wxImage image;
    // A missing picture skips its own state only: without a down picture the released bitmap and
    // its faded copy are still made.
    if (!LoadPiePicture(*names[state], stretch, size, image)) continue;
    *shown[state] = ToBitmap(image);
    *faded[state] = ToBitmap(FadedGreyCopy(image, FadeRule::Plain));
  }
  // Runs after the loop so that the dedicated picture overwrites the faded copies. If it cannot be
  // loaded, those copies stay in use.
  wxImage disabled;
  if (LoadPiePicture(disableImageName, stretch, size, disabled)) {
    disabledBitmaps.released = disabledBitmaps.pressed = ToBitmap(disabled);
  }
}

void wxButtonFixPie::SetValue(bool value) {
  if (buttonMode == BUTTON_MODE_PUSH) return;
  // There is no comparison with the old value, so each call outside push mode costs a repaint.
  pressed = value;
  Repaint();
}

void wxButtonFixPie::Draw(wxDC& dc) {
  const bool enabled = IsEnabled();
  const wxColour& fill = (enabled ? fillColours : disabledFillColours).Get(pressed);
  const wxColour& text = (enabled ? textColours : disabledTextColours).Get(pressed);
  const wxSize size = GetClientSize();

  dc.SetBrush(wxBrush(fill));
  // The pen has the colour of the fill, which is why the rectangle shows no outline.
  dc.SetPen(wxPen(fill, 1));
  // The font is set before LineSizes is handed this dc further down; with another font selected,
  // the lines would be placed by the wrong measurements.
  dc.SetFont(GetFont());
  dc.SetTextForeground(text);
  dc.SetTextBackground(fill);
  dc.DrawRectangle(0, 0, size.x, size.y);

  const wxBitmap& bitmap = (enabled ? bitmaps : disabledBitmaps).Get(pressed);
  const ButtonPlacement placement = PlacePieContent(
      size, bitmaps.released.IsOk(), BitmapSize(bitmap), textSize, LineSizes(dc, lines));
  if (placement.drawBitmap) dc.DrawBitmap(bitmap, placement.bitmapAt, false);
  // Drawn last, or the picture would cover the label.
  DrawLines(dc, lines, placement.lineAt);
}

}  // namespace km
