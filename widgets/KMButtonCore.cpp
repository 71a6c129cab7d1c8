/*
 * Turns mouse events on a window into button presses and paints the result. The ButtonCore
 * constructor attaches the handlers, which change pressed and captured and ask for a repaint;
 * OnPaint then calls the subclass's Draw, which reads that state. The free functions only compute
 * positions and sizes and touch no window. Label lines and textSize are stored, so a new label or
 * font has to pass through Remeasure before it is painted.
 */
#include "widgets/KMButtonCore.h"

#include <algorithm>

#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/pen.h>

#include "widgets/KMDisabledLook.h"

namespace km {

wxButtonBaseFix::wxButtonBaseFix(wxWindow* parent, int id, const wxPoint& position,
                                 const wxSize& size, long style)
    : wxPanel(parent, id, position, size, style, "panel") {}

// An image with a label puts the bitmap at the left border and the text after it: border 3 and a
// bitmap 40 wide give bitmap x 3 and text x 2 * 3 + 40 = 46. If the drawn state has no bitmap, its
// width counts as 0 and the text starts at 6. leftAlignText matters only without an image.
ButtonPlacement PlaceOutlinedContent(const wxSize& control, int borderWidth, bool hasImage,
                                     const wxSize& stateBitmap, bool hasLabel,
                                     const wxSize& textSize,
                                     const std::vector<wxSize>& lineSizes,
                                     LineAlign labelOnlyAlign, bool leftAlignText) {
  ButtonPlacement placement;
  const bool stateHasBitmap = stateBitmap.x > 0 && stateBitmap.y > 0;
  const int firstY = CentreStart(control.y, textSize.y);
  if (hasImage && hasLabel) {
    placement.drawBitmap = stateHasBitmap;
    placement.bitmapAt = wxPoint(borderWidth, CentreStart(control.y, stateBitmap.y));
    placement.lineAt = PlaceLines(lineSizes, control.x, firstY, LineAlign::Fixed,
                                  2 * borderWidth + stateBitmap.x);
  } else if (hasImage) {
    placement.drawBitmap = stateHasBitmap;
    placement.bitmapAt =
        wxPoint(CentreStart(control.x, stateBitmap.x), CentreStart(control.y, stateBitmap.y));
  } else if (leftAlignText) {
    placement.lineAt = PlaceLines(lineSizes, control.x, firstY, LineAlign::Fixed, ButtonLeftTextX);
  } else {
    placement.lineAt = PlaceLines(lineSizes, control.x, firstY, labelOnlyAlign);
  }
  return placement;
}

ButtonPlacement PlacePieContent(const wxSize& control, bool hasImage, const wxSize& stateBitmap,
                                const wxSize& textSize, const std::vector<wxSize>& lineSizes) {
  ButtonPlacement placement;
  placement.drawBitmap = hasImage && stateBitmap.x > 0 && stateBitmap.y > 0;
  placement.bitmapAt =
      wxPoint(CentreStart(control.x, stateBitmap.x), CentreStart(control.y, stateBitmap.y));
  placement.lineAt = PlaceLines(lineSizes, control.x, CentreStart(control.y, textSize.y),
                                LineAlign::CentreEachLine);
  return placement;
}

// With border 3, a 40 x 40 image and 100 x 20 text, -1 gives a width of 6 + 140 = 146 and a height
// of 6 + 60 = 66. Text of 50 x 20 alone gives 56, raised to 84, by 26; the height has no minimum.
wxSize AutoButtonSize(const wxSize& given, int borderWidth, const wxSize& image, bool hasLabel,
                      const wxSize& textSize) {
  const bool hasImage = image.x > 0 && image.y > 0;
  const wxSize text = hasLabel ? textSize : wxSize(0, 0);
  const wxSize content = hasImage ? image + text : text;
  wxSize size = given;
  if (size.x == -1) size.x = std::max(ButtonMinAutoWidth, 2 * borderWidth + content.x);
  if (size.y == -1) size.y = 2 * borderWidth + content.y;
  return size;
}

ButtonCore::ButtonCore(wxWindow* window, const ButtonColourSet& colours)
    : textColours(colours.text),
      fillColours(colours.fill),
      disabledTextColours(colours.disabledText),
      disabledFillColours(colours.disabledFill),
      m_window(window) {
  // The button paints every pixel of its area itself.
  window->SetBackgroundStyle(wxBG_STYLE_PAINT);
  window->Bind(wxEVT_PAINT, &ButtonCore::OnPaint, this);
  window->Bind(wxEVT_LEFT_DOWN, &ButtonCore::OnLeftDown, this);
  // The window system reports the second of two quick presses as a double
  // click instead of a press; on a touch screen it is a press like any other.
  window->Bind(wxEVT_LEFT_DCLICK, &ButtonCore::OnLeftDown, this);
  window->Bind(wxEVT_LEFT_UP, &ButtonCore::OnLeftUp, this);
  window->Bind(wxEVT_ENTER_WINDOW, &ButtonCore::OnEnter, this);
  window->Bind(wxEVT_LEAVE_WINDOW, &ButtonCore::OnLeave, this);
  // wxWidgets requires a window that captures the mouse to handle this event.
  window->Bind(wxEVT_MOUSE_CAPTURE_LOST, &ButtonCore::OnCaptureLost, this);
}

// KitButton lists the window base before the core, so the core is destroyed first and the window
// still exists to release its capture.
ButtonCore::~ButtonCore() { ReleaseHeldCapture(); }

void ButtonCore::SetButtonMode(int mode) {
  // Done before the mode changes: on an enabled toggle or radio button OnLeftUp does not release a
  // capture.
  ReleaseHeldCapture();
  buttonMode = mode;
  Repaint();
}

void ButtonCore::ChangeLabel(const wxString& text) {
  if (text == label) return;
  label = text;
  Remeasure();
  Repaint();
}

// Draw centres the text block by the stored textSize but measures the single lines afresh, so a
// stale textSize would shift the block vertically.
void ButtonCore::Remeasure() {
  lines = SplitLabel(label);
  textSize = MeasureLines(m_window->GetFont(), lines);
}

void ButtonCore::FitToNormalBitmap() {
  if (bitmaps.released.IsOk()) m_window->SetSize(BitmapSize(bitmaps.released));
}

void ButtonCore::StartPictureOnly(bool value, int mode) {
  pressed = value;
  buttonMode = mode;
  FitToNormalBitmap();
}

void ButtonCore::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(m_window);
  Draw(dc);
}

// The window system sends a disabled window no presses, but synthetic
// events reach it all the same: a disabled button ignores the mouse. A
// release still gives up a capture it holds and ends a push-mode press, so
// that a button disabled while held never keeps the pointer.
void ButtonCore::OnLeftDown(wxMouseEvent&) {
  if (!m_window->IsEnabled()) return;
  switch (buttonMode) {
    case BUTTON_MODE_PUSH:
      if (pressed) return;
      pressed = true;
      break;
    case BUTTON_MODE_TOGGLE:
      pressed = !pressed;
      Click();
      break;
    // Any mode other than push and toggle acts as radio: pressing a button that is already set
    // clicks again and leaves it set.
    default:
      Click();
      pressed = true;
      break;
  }
  Repaint();
}

void ButtonCore::OnLeftUp(wxMouseEvent&) {
  if (!m_window->IsEnabled()) {
    // For a toggle or radio button pressed is its value, not a press under way, so it does not
    // count as held and survives the release.
    const bool held = captured || (buttonMode == BUTTON_MODE_PUSH && pressed);
    if (!held) return;
    ReleaseHeldCapture();
    if (buttonMode == BUTTON_MODE_PUSH) pressed = false;
    Repaint();
    return;
  }
  if (buttonMode == BUTTON_MODE_PUSH) {
    // OnLeave takes the capture and OnEnter gives it back, so holding it here means the pointer is
    // off the button: the press ends without a click.
    if (captured) {
      ReleaseHeldCapture();
    } else if (pressed) {
      // The hook runs while pressed is still true.
      BeforePushClick();
      Click();
    }
    pressed = false;
  }
  Repaint();
}

void ButtonCore::OnLeave(wxMouseEvent&) {
  if (!m_window->IsEnabled() || buttonMode != BUTTON_MODE_PUSH || !pressed) return;
  if (!captured) {
    // Without the capture a release outside the button would not arrive here, and the button would
    // stay pressed.
    m_window->CaptureMouse();
    captured = true;
  }
  Repaint();
}

void ButtonCore::OnEnter(wxMouseEvent&) {
  if (!m_window->IsEnabled() || buttonMode != BUTTON_MODE_PUSH || !pressed) return;
  // Clearing captured makes the press count again: press, leave, return, release clicks; press,
  // leave, release does not.
  ReleaseHeldCapture();
  Repaint();
}

// Another window took the pointer while the finger was off the button: the
// release will not come here, so the press ends now, without a click.
void ButtonCore::OnCaptureLost(wxMouseCaptureLostEvent&) {
  if (!captured) return;
  // Only the flag is cleared, because the window has already lost the capture and ReleaseMouse
  // must not be called for it.
  captured = false;
  if (buttonMode == BUTTON_MODE_PUSH) pressed = false;
  Repaint();
}

void ButtonCore::Click() {
  PostControlEvent(m_window, wxEVT_COMMAND_BUTTON_CLICKED, m_window->GetId());
}

void ButtonCore::ReleaseHeldCapture() {
  if (!captured) return;
  // The toolkit may have dropped the capture already, and ReleaseMouse is an error without one.
  if (m_window->HasCapture()) m_window->ReleaseMouse();
  captured = false;
}

OutlinedButtonCore::OutlinedButtonCore(wxWindow* window, const ButtonColourSet& colours,
                                       LineAlign labelOnlyAlign)
    : ButtonCore(window, colours),
      borderColours(colours.border),
      disabledBorderColours(colours.disabledBorder),
      m_labelOnlyAlign(labelOnlyAlign) {}

void OutlinedButtonCore::LoadButtonImages(const wxString& normalImageName,
                                          const wxString& downImageName) {
  const wxString* names[2] = {&normalImageName, &downImageName};
  wxBitmap* shown[2] = {&bitmaps.released, &bitmaps.pressed};
  wxBitmap* faded[2] = {&disabledBitmaps.released, &disabledBitmaps.pressed};
  for (int state = 0; state < 2; ++state) {
    wxImage image;
    if (!LoadControlPicture(ControlImagePath(*names[state]), image)) continue;
    // The mask is set before either bitmap is made, so the normal and the faded one both start
    // from the masked image.
    image.SetMaskColour(KitMaskColour.red, KitMaskColour.green, KitMaskColour.blue);
    *shown[state] = ToBitmap(image);
    *faded[state] = ToBitmap(FadedGreyCopy(image, FadeRule::WhiteTransparent));
  }
}

// Call it after the pictures are loaded and the label measured, since it uses the stored results
// of both. Only the normal bitmap counts, not the down one.
void OutlinedButtonCore::ApplyAutoSize(const wxSize& given) {
  Window()->SetSize(
      AutoButtonSize(given, borderWidth, BitmapSize(bitmaps.released), !label.empty(), textSize));
}

void OutlinedButtonCore::Draw(wxDC& dc) {
  const bool enabled = Window()->IsEnabled();
  const wxColour& fill = (enabled ? fillColours : disabledFillColours).Get(pressed);
  const wxColour& border = (enabled ? borderColours : disabledBorderColours).Get(pressed);
  const wxColour& text = (enabled ? textColours : disabledTextColours).Get(pressed);
  const wxSize size = Window()->GetClientSize();

  dc.SetBrush(wxBrush(fill));
  // Without a border the outline takes the fill colour, so it does not show.
  dc.SetPen(borderWidth > 0 ? wxPen(border, borderWidth) : wxPen(fill, 1));
  dc.SetFont(Window()->GetFont());
  dc.SetTextForeground(text);
  dc.SetTextBackground(fill);
  dc.DrawRectangle(0, 0, size.x, size.y);

  // The layout follows the normal enabled bitmap, while the picture drawn is that of the current
  // state. A button with no down picture thus keeps its image layout when pressed and draws only
  // fill, border and label.
  const wxBitmap& stateBitmap = (enabled ? bitmaps : disabledBitmaps).Get(pressed);
  const ButtonPlacement placement = PlaceOutlinedContent(
      size, borderWidth, bitmaps.released.IsOk(), BitmapSize(stateBitmap), !label.empty(),
      textSize, LineSizes(dc, lines), m_labelOnlyAlign, leftAlignText);
  if (placement.drawBitmap) dc.DrawBitmap(stateBitmap, placement.bitmapAt, true);
  DrawLines(dc, lines, placement.lineAt);
}

// A second call restores the first look. pressed itself does not change, and a later
// SetForegroundColour or SetBackgroundColour writes the entry that is now the released one.
void OutlinedButtonCore::SwapPressedLook() {
  textColours.Swap();
  fillColours.Swap();
  disabledTextColours.Swap();
  disabledFillColours.Swap();
  borderColours.Swap();
  disabledBorderColours.Swap();
  bitmaps.Swap();
  disabledBitmaps.Swap();
  Repaint();
}

}  // namespace km
