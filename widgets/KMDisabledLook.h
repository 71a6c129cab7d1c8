// The faded grey look of the image buttons while they are disabled.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "widgets/KMWidgetKit.h"

namespace km {

enum class FadeRule {
  // Every pixel is faded and greyed (the picture button).
  Plain,
  // Pixels of the transparent colour become white and white pixels stay
  // white; the rest is faded and greyed (the outlined buttons).
  WhiteTransparent,
};

// One channel faded toward white: 153 + floor(2c / 5), that is
// 0.4 c + 0.6 x 255 truncated.
inline uint8_t FadeChannel(uint8_t c) { return uint8_t(153 + (2 * c) / 5); }

// The grey of a faded pixel: the single-precision weights 0.299, 0.587,
// 0.114 summed in double precision and truncated.
uint8_t FadedGrey(uint8_t red, uint8_t green, uint8_t blue, FadeRule rule);

// A faded grey copy of a 3-channel 8-bit image: same size, 8 bits, three
// channels, no mask. An image without data for any other image.
wxImage FadedGreyCopy(const wxImage& image, FadeRule rule);

}  // namespace km
