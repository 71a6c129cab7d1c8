#include "tools/gallery/ScreenGrab.h"

#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace km {

namespace {

unsigned char Channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!(mask & 1)) mask >>= 1, ++shift;
  return static_cast<unsigned char>(((pixel >> shift) & mask) * 255 / mask);
}

}  // namespace

::wxImage GrabScreen(const wxRect& area) {
  // The toolkit's own connection: the read is answered after everything it
  // has sent. (A screen drawing context of the toolkit keeps the first
  // picture it read on GTK 3.)
  Display* display = static_cast<Display*>(wxGetDisplay());
  if (!display || area.width <= 0 || area.height <= 0) return ::wxImage();
  XImage* x = XGetImage(display, DefaultRootWindow(display), area.x, area.y, area.width,
                        area.height, AllPlanes, ZPixmap);
  if (!x) return ::wxImage();
  ::wxImage image(area.width, area.height, false);
  for (int y = 0; y < area.height; ++y) {
    for (int px = 0; px < area.width; ++px) {
      const unsigned long pixel = XGetPixel(x, px, y);
      image.SetRGB(px, y, Channel(pixel, x->red_mask), Channel(pixel, x->green_mask),
                   Channel(pixel, x->blue_mask));
    }
  }
  XDestroyImage(x);
  return image;
}

}  // namespace km
