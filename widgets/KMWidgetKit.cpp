/*
 * Holds the helpers the controls build on: colours, fonts, pictures, number truncation and event
 * posting. A picture goes from its path through LoadPictureFile, which brings it to three 8-bit
 * channels, and then through ToBitmap, which makes a toolkit bitmap of it.
 */
#include "widgets/KMWidgetKit.h"

#include <climits>
#include <utility>

#include <wx/filefn.h>
#include <wx/image.h>

#include "KMLog.h"
#include "image/toolkitbridge.h"

namespace km {

const char* const KitFaceSans = "Liberation Sans";
const char* const KitFaceKai = "cwTeXKai";
const char* const ControlImageFolder = "./res/pie";

wxColour ToColour(const KitRgb& rgb) { return wxColour(rgb.red, rgb.green, rgb.blue); }

ColourPair::ColourPair(const KitColourPair& pair)
    : released(ToColour(pair.released)), pressed(ToColour(pair.pressed)) {}

ColourPair::ColourPair(const wxColour& releasedColour, const wxColour& pressedColour)
    : released(releasedColour), pressed(pressedColour) {}

void ColourPair::Swap() { std::swap(released, pressed); }

void BitmapPair::Swap() { std::swap(released, pressed); }

wxFont MakeKitFont(const char* face, int pointSize, bool boldAtCreation, bool boldAfter) {
  wxFont font(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
              boldAtCreation ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL, false,
              wxString::FromUTF8(face), wxFONTENCODING_DEFAULT);
  if (pointSize > 0) font.SetPointSize(pointSize);
  if (boldAfter) font.SetWeight(wxFONTWEIGHT_BOLD);
  return font;
}

wxString ControlImagePath(const wxString& name) {
  return wxString::Format("%s/", ControlImageFolder) + name + ".tif";
}

bool LoadControlPicture(const wxString& path, wxImage& image) {
  return wxFileExists(path) && LoadPictureFile(path, image);
}

bool LoadPictureFile(const wxString& path, wxImage& image) {
  // Work is done on a local image, so a failure at any step leaves the caller's image as it was.
  wxImage loaded;
  if (!loaded.LoadFile(path, wxBITMAP_TYPE_ANY)) return false;
  // Channels come before depth, since the depth step below takes three-channel images only.
  if (loaded.GetChannels() == 1) {
    wxImage rgb;
    loaded.ConvertToRGB(rgb);
    loaded = rgb;
  }
  if (loaded.IsOk() && loaded.GetChannels() == 3 && loaded.GetBits() != 8) {
    wxImage eight;
    // Resampling at the same size changes only the bit depth. If it fails, loaded keeps its depth
    // and the check below rejects it.
    if (eight.ResampleNearest(loaded, loaded.GetWidth(), loaded.GetHeight(), 8)) loaded = eight;
  }
  if (!loaded.IsOk() || loaded.GetChannels() != 3 || loaded.GetBits() != 8) {
    KM_LOG(LOG_ERROR, "control picture %s has a layout that cannot be shown",
           static_cast<const char*>(path.utf8_str()));
    return false;
  }
  image = loaded;
  return true;
}

wxSize BitmapSize(const wxBitmap& bitmap) {
  // The toolkit asserts when an invalid bitmap is asked for its size, hence the test first.
  return bitmap.IsOk() ? wxSize(bitmap.GetWidth(), bitmap.GetHeight()) : wxSize(0, 0);
}

// Plain wxImage is here the container with channels and bits; ::wxImage is the toolkit's own
// class, which wxBitmap is built from.
wxBitmap ToBitmap(const wxImage& image) {
  ::wxImage toolkitImage;
  if (!ToToolkitImage(image, toolkitImage)) return wxBitmap();
  return wxBitmap(toolkitImage);
}

int TruncateToInt(double value) {
  // Only NaN differs from itself. It has to be caught first, because it would fail both limit
  // tests and reach the int conversion, which is undefined for it.
  if (!(value == value)) return 0;
  // Both limits are exact in double: 3e9 gives INT_MAX, and -2.7 passes through to become -2.
  if (value <= double(INT_MIN)) return INT_MIN;
  if (value >= double(INT_MAX)) return INT_MAX;
  return int(value);
}

wxPen SquarePen(const wxColour& colour, int width) {
  wxPen pen(colour, width);
  pen.SetJoin(wxJOIN_MITER);
  return pen;
}

void PostControlEvent(wxWindow* control, wxEventType type, int id) {
  wxCommandEvent event(type, id);
  event.SetEventObject(control);
  // AddPendingEvent queues a copy, so the local event may go out of scope.
  control->GetEventHandler()->AddPendingEvent(event);
}

}  // namespace km
