// Drawing through a temporary bitmap of the screen's depth.
#include "image/imagedraw.h"

#include <wx/bitmap.h>

#include "image/toolkitbridge.h"

namespace km {

// Works through up to two copies: samples that are not 8-bit are first reduced at unchanged size,
// then the 8-bit image becomes a toolkit image and a bitmap. A step that fails ends the call with
// nothing drawn.
void DrawImage(wxDC& dc, const wxImage& image, int x, int y, bool useMask) {
  if (!image.IsOk() || image.GetChannels() != 3) return;
  wxImage reduced;
  const wxImage* eightBit = &image;
  if (image.GetBits() != 8) {
    if (!reduced.ResampleNearest(image, image.GetWidth(), image.GetHeight(), 8)) return;
    if (image.HasMask()) {
      reduced.SetMaskColour(image.GetMaskRed(), image.GetMaskGreen(), image.GetMaskBlue());
    }
    eightBit = &reduced;
  }
  ::wxImage toolkitImage;
  if (!ToToolkitImage(*eightBit, toolkitImage)) return;
  const wxBitmap bitmap(toolkitImage);
  if (bitmap.IsOk()) dc.DrawBitmap(bitmap, x, y, useMask);
}

}  // namespace km
