/*
 * Works out pixel rectangles for cutting frames and keeps nothing between calls. Model and light
 * choose a set of fractions, which Cut scales to the frame; stored captures take the same path as
 * the live view, so a changed fraction affects both. ZoomCutRect uses no fractions and clamps its
 * result to the image.
 */
#include "ui/KMCaptureGeometry.h"

#include <algorithm>

#include "KMFrameGeometry.h"
#include "KMUSBIOBoard.h"

namespace km {

namespace {

// A rectangle of fractions of the frame.
struct CropFractions {
  double x, y, width, height;
};

// For a 684 x 480 frame, x 0.1 and y 0.06 give 68.4 and 28.8, cut to 68 and 28.
wxRect Cut(int width, int height, const CropFractions& f) {
  return wxRect(int(f.x * width), int(f.y * height), int(f.width * width), int(f.height * height));
}

CropFractions ModelZeroCrop(int32_t light) {
  switch (light) {
    case LIGHT_TRANS_UV:
    case LIGHT_TRANS_WHITE:
      return {0.068, 0.09, 0.87, 0.85};
    case LIGHT_TRANS_BLUE:
      return {0.14, 0.06, 0.79, 0.85};
    default:
      return {0.1, 0.06, 0.87, 0.85};
  }
}

CropFractions ModelOneCrop(int32_t light) {
  if (light == LIGHT_EPI_CYAN) return {0.22, 0.0, 0.7, 1.0};
  return {0.16, 0.0, 0.77, 1.0};
}

}  // namespace

wxRect LiveCropRect(int width, int height, int32_t light, bool mtfOn, int model, bool camera) {
  const wxRect whole(0, 0, width, height);
  if (!camera) return whole;
  if (model == 1) {
    if (light == LIGHT_TRANS_WHITE && mtfOn) return whole;
    return Cut(width, height, ModelOneCrop(light));
  }
  if ((light == LIGHT_TRANS_UV || light == LIGHT_TRANS_WHITE) && mtfOn) return whole;
  return Cut(width, height, ModelZeroCrop(light));
}

wxRect CaptureCropRect(int width, int height, int32_t light, int model, bool camera) {
  return LiveCropRect(width, height, light, false, model, camera);
}

wxRect ZoomCutRect(int width, int height, float factor, int originX, int originY, float scale) {
  // Written as a negated comparison so that a NaN factor also returns the whole image.
  if (!(factor > 0.0f)) return wxRect(0, 0, width, height);
  int x = int(float(originX) / factor * scale);
  int y = int(float(originY) / factor * scale);
  int cutWidth = int(float(PreviewWidth) / factor * scale);
  int cutHeight = int(float(PreviewHeight) / factor * scale);
  // Size is limited before position, so width - cutWidth cannot go negative. With factor 2 and
  // scale 3 the cut is 1026 wide; in an image 1000 wide it shrinks to 1000 and x becomes 0.
  cutWidth = std::min(std::max(cutWidth, 1), width);
  cutHeight = std::min(std::max(cutHeight, 1), height);
  x = std::min(std::max(x, 0), width - cutWidth);
  y = std::min(std::max(y, 0), height - cutHeight);
  return wxRect(x, y, cutWidth, cutHeight);
}

}  // namespace km
