/*
 * Lightens and greys an 8-bit RGB image pixel by pixel. FadedGreyCopy walks the input and a new
 * image of the same size in step and writes the one grey that FadedGrey returns into all three
 * channels.
 */
#include "widgets/KMDisabledLook.h"

namespace km {

uint8_t FadedGrey(uint8_t red, uint8_t green, uint8_t blue, FadeRule rule) {
  if (rule == FadeRule::WhiteTransparent) {
    // Without this test the mask colour 0, 64, 0 would fade to 153, 178, 153 and come out as grey
    // 167.
    if (red == KitMaskColour.red && green == KitMaskColour.green && blue == KitMaskColour.blue) {
      return 255;
    }
    if (red == 255 && green == 255 && blue == 255) return 255;
  }
  const double grey = double(0.299f) * FadeChannel(red) + double(0.587f) * FadeChannel(green) +
                      double(0.114f) * FadeChannel(blue);
  // The weights sum to a hair above 1: a grey pixel keeps its value and
  // the largest sum stays below 256.
  return uint8_t(grey);
}

wxImage FadedGreyCopy(const wxImage& image, FadeRule rule) {
  if (!image.IsOk() || image.GetChannels() != 3 || image.GetBits() != 8) return wxImage();
  wxImage copy(image.GetWidth(), image.GetHeight(), false, 3, 8);
  if (!copy.IsOk()) return wxImage();
  const unsigned char* in = image.GetData();
  unsigned char* out = copy.GetData();
  // Widened before the multiplication, so that the product is not formed in int.
  const int64_t pixels = int64_t(image.GetWidth()) * image.GetHeight();
  for (int64_t i = 0; i < pixels; ++i, in += 3, out += 3) {
    out[0] = out[1] = out[2] = FadedGrey(in[0], in[1], in[2], rule);
  }
  return copy;
}

}  // namespace km
