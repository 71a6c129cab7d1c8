// Where the capture screen cuts its frames: the display crop of the live
// preview, the crop of a stored capture, both by the light last applied to
// the board and the board's model, and the digital zoom's cut of a capture.
// Every product of a fraction and a frame size is truncated.
#pragma once

#include <cstdint>

#include <wx/gdicmn.h>

namespace km {

// The live view's crop of a W x H preview. Without a camera (emulation
// frames) and, on board model 0, for lights 5 and 8 with the MTF
// measurement on (on model 1 for light 8), the whole frame. Model 0:
// lights 5 and 8 x 0.068 W, y 0.09 H, 0.87 W x 0.85 H; light 9 x 0.14 W,
// y 0.06 H, 0.79 W x 0.85 H; any other x 0.1 W, y 0.06 H, 0.87 W x 0.85 H.
// Model 1: light 6 x 0.22 W, y 0, 0.7 W x H; any other x 0.16 W, y 0,
// 0.77 W x H. A model other than 1 cuts as model 0.
wxRect LiveCropRect(int width, int height, int32_t light, bool mtfOn, int model, bool camera);

// The crop of a stored capture: as the live view's with the MTF
// measurement off.
wxRect CaptureCropRect(int width, int height, int32_t light, int model, bool camera);

// The digital zoom's cut of a capture of width x height (already cropped
// by the light): origin / factor x scale for x and y, preview size / factor
// x scale for the size (684 x 480 the preview), each truncated; then the
// size is limited to the image and the cut shifted inside it, so that it
// never reaches past an edge. The whole image when the factor is not above
// 0.
wxRect ZoomCutRect(int width, int height, float factor, int originX, int originY, float scale);

}  // namespace km
