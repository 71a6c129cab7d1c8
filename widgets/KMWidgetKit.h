// What every owner-drawn control of the touch kit shares: the kit's colours,
// how its fonts are built, where its pictures live and how they become
// bitmaps, and how a control reports a user action.
#pragma once

#include <cstdint>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/string.h>
#include <wx/window.h>

#include "image/image.h"

namespace km {

// A colour as red, green, blue.
struct KitRgb {
  uint8_t red, green, blue;
};

// Two colours of a control: the released (normal) state first, the pressed
// state second.
struct KitColourPair {
  KitRgb released, pressed;
};

// The six button colour pairs. Only the button constructors read them; each
// button copies them into its own members.
constexpr KitColourPair ButtonBorderColours{{0, 0, 0}, {0, 0, 0}};
constexpr KitColourPair ButtonDisabledBorderColours{{0, 0, 0}, {0, 0, 0}};
constexpr KitColourPair ButtonTextColours{{0, 0, 0}, {255, 255, 255}};
constexpr KitColourPair ButtonFillColours{{242, 138, 37}, {220, 67, 9}};
constexpr KitColourPair ButtonDisabledTextColours{{64, 64, 64}, {64, 64, 64}};
constexpr KitColourPair ButtonDisabledFillColours{{128, 128, 128}, {128, 128, 128}};

// The kit's text colour (check box, radio button, slider, text field,
// group box) and the transparent colour of the control pictures.
constexpr KitRgb KitTextColour{21, 27, 78};
constexpr KitRgb KitMaskColour{0, 64, 0};

wxColour ToColour(const KitRgb& rgb);

// A pair of colours owned by one control.
struct ColourPair {
  ColourPair() = default;
  explicit ColourPair(const KitColourPair& pair);
  ColourPair(const wxColour& releasedColour, const wxColour& pressedColour);
  const wxColour& Get(bool isPressed) const { return isPressed ? pressed : released; }
  void Swap();

  wxColour released;
  wxColour pressed;
};

// A pair of bitmaps owned by one control: released state, pressed state.
struct BitmapPair {
  const wxBitmap& Get(bool isPressed) const { return isPressed ? pressed : released; }
  void Swap();

  wxBitmap released;
  wxBitmap pressed;
};

// The two typefaces of the kit.
extern const char* const KitFaceSans;  // "Liberation Sans"
extern const char* const KitFaceKai;   // "cwTeXKai"

// A control font: swiss family, normal style, not underlined, default
// encoding, created at 10 points (bold when boldAtCreation), then set to
// pointSize (a size of 0 or less keeps the 10 points) and, with boldAfter,
// to bold weight.
wxFont MakeKitFont(const char* face, int pointSize, bool boldAtCreation = false,
                   bool boldAfter = false);

// Folder of the control pictures.
extern const char* const ControlImageFolder;  // "./res/pie"

// The file of the control picture named name: the folder, "/", name, ".tif".
wxString ControlImagePath(const wxString& name);

// Loads the file as a 3-channel 8-bit image (grey or 16-bit files are
// converted). False, with the image untouched, when the file does not exist,
// cannot be read or has a layout the kit cannot show (logged).
bool LoadControlPicture(const wxString& path, wxImage& image);
// The same without the test that the file exists: the image container
// reports a missing file through the toolkit's log.
bool LoadPictureFile(const wxString& path, wxImage& image);

// The bitmap's size; (0, 0) for an empty bitmap.
wxSize BitmapSize(const wxBitmap& bitmap);

// A toolkit bitmap of a 3-channel 8-bit image, masked when the image has a
// mask colour; an empty bitmap for any other image.
wxBitmap ToBitmap(const wxImage& image);

// A value truncated toward zero and limited to the range of int (NaN gives
// 0): the kit's arithmetic never converts an out-of-range value.
int TruncateToInt(double value);

// A solid pen whose rectangles have square corners (mitred joins), so that a
// rectangle drawn with brush and pen of one colour covers its corners.
wxPen SquarePen(const wxColour& colour, int width);

// Reports a user action: an event of that type and id, with the control as
// its object, queued on the control itself. It is processed after the
// current handler has returned and, being a command event nobody in the
// control handles, travels up to the parent windows.
void PostControlEvent(wxWindow* control, wxEventType type, int id);

}  // namespace km
