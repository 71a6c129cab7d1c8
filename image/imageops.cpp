// Operations on 3-channel 8-bit images: pixel access, filling, pasting,
// canvas changes, scaling, colour counting and the conversions between a
// mask colour and an alpha plane.
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include <wx/intl.h>
#include <wx/log.h>

#include "image/image.h"

namespace km {

namespace {

// Pixel operations in two groups: some write into the image's own samples, others build a new
// image and leave the source as it was. The writers call Exclusive before they take a pointer for
// writing, because images can share one data block. Scale chooses between ShrinkBy, ResampleBox,
// ResampleBicubic and its own nearest-neighbour loop, and the result also receives the mask and
// the scaled hot spot. Where a new mask colour is needed, a histogram of the image yields one that
// no pixel has, so that no visible pixel turns transparent by accident.
const char* const HotSpotX = "HotSpotX";
const char* const HotSpotY = "HotSpotY";

inline bool SameColour(const unsigned char* p, unsigned char r, unsigned char g,
                       unsigned char b) {
  return p[0] == r && p[1] == g && p[2] == b;
}

// The translated text is passed as an argument to "%s", so a percent sign in it is printed and not
// read as a format.
void LogImageError(const char* message) { wxLogError("%s", wxGetTranslation(message)); }

}  // namespace

// Cubic B-spline weight for a sample at distance x: 4/6 at 0, 1/6 at 1 and -1, and 0 at 2 and -2.
// The sum has no term for x - 2, so x must not exceed 2; ResampleBicubic stays within that range.
double BicubicWeight(double x) {
  auto p = [](double t) { return t > 0.0 ? t * t * t : 0.0; };
  return (p(x + 2) - 4 * p(x + 1) + 6 * p(x) - 4 * p(x - 1)) / 6;
}

void wxImage::SetRGB(int x, int y, unsigned char red, unsigned char green, unsigned char blue) {
  // PixelIndex answers -1 for a position outside the image. Testing first means that a call that
  // writes nothing does not reach Exclusive.
  if (!IsRGB8() || PixelIndex(x, y) == -1) return;
  Exclusive();
  // Taken after Exclusive, which may give this image a new data block; an earlier pointer could
  // still lead into the shared one.
  unsigned char* p = Pixel(x, y);
  p[0] = red;
  p[1] = green;
  p[2] = blue;
}

// A position outside the image or an unsuitable format reads as 0, which the caller cannot tell
// from a real sample of 0.
unsigned char wxImage::GetRed(int x, int y) const {
  return IsRGB8() && PixelIndex(x, y) != -1 ? Pixel(x, y)[0] : 0;
}

unsigned char wxImage::GetGreen(int x, int y) const {
  return IsRGB8() && PixelIndex(x, y) != -1 ? Pixel(x, y)[1] : 0;
}

unsigned char wxImage::GetBlue(int x, int y) const {
  return IsRGB8() && PixelIndex(x, y) != -1 ? Pixel(x, y)[2] : 0;
}

void wxImage::FillRect(const wxRect& rectangle, unsigned char red, unsigned char green,
                       unsigned char blue) {
  if (!IsRGB8()) return;
  wxRect rect = rectangle;
  // Four zeros stand for the whole image. Another rectangle that is not entirely inside is
  // refused, not clipped.
  if (rect == wxRect(0, 0, 0, 0)) {
    rect = wxRect(0, 0, GetWidth(), GetHeight());
  } else {
    // Both the top-left and the bottom-right pixel must lie inside.
    const int64_t right = int64_t(rect.x) + rect.width - 1;
    // Computed in 64 bits because y plus height can exceed an int. For y 2 and height 4 the last
    // row is 5, so the image needs at least 6 rows.
    const int64_t bottom = int64_t(rect.y) + rect.height - 1;
    if (PixelIndex(rect.x, rect.y) == -1 || right < 0 || right >= GetWidth() || bottom < 0 ||
        bottom >= GetHeight())
      return;
  }
  Exclusive();
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    unsigned char* p = Pixel(rect.x, y);
    for (int x = 0; x < rect.width; ++x, p += 3) {
      p[0] = red;
      p[1] = green;
      p[2] = blue;
    }
  }
}

// The mask is tested first and ignores the threshold. Alpha counts as transparent only below the
// threshold: with 128, an alpha of 127 is transparent and 128 is not.
bool wxImage::IsTransparent(int x, int y, unsigned char threshold) const {
  if (!IsRGB8() || PixelIndex(x, y) == -1) return false;
  const wxImageRefData* data = Data();
  if (data->m_hasMask &&
      SameColour(Pixel(x, y), data->m_maskRed, data->m_maskGreen, data->m_maskBlue))
    return true;
  return data->m_alpha && data->m_alpha[PixelIndex(x, y)] < threshold;
}

// Turns a mask into alpha, 0 for masked pixels and 255 for the others, or makes every pixel opaque
// when there is no mask. An image that already has alpha is left alone.
void wxImage::InitAlpha() {
  if (!IsRGB8() || GetAlpha()) return;
  wxImageRefData* data = Exclusive();
  const size_t pixels = size_t(data->PixelCount());
  unsigned char* alpha = static_cast<unsigned char*>(malloc(pixels));
  // The mask is cleared only further down, so a failed allocation leaves the image's transparency
  // as it was.
  if (!alpha) return;
  if (data->m_hasMask) {
    const unsigned char* p = data->m_data;
    for (size_t i = 0; i < pixels; ++i, p += 3) {
      alpha[i] = SameColour(p, data->m_maskRed, data->m_maskGreen, data->m_maskBlue) ? 0 : 255;
    }
    // The alpha plane now carries this information, so the mask is switched off; the pixels keep
    // their colour.
    data->m_hasMask = false;
  } else {
    memset(alpha, 255, pixels);
  }
  data->m_alpha = alpha;
  // Marks the plane as the image's own, not as memory borrowed from a caller.
  data->m_staticAlpha = false;
}

// Clips the source rectangle to this image, then copies in up to three passes: whole colour rows,
// the alpha rows, and single pixels where masked ones must be skipped.
void wxImage::Paste(const wxImage& imageIn, int x, int y) {
  const wxImage image(imageIn);  // keeps the samples should the image be this one
  if (!IsRGB8() || !image.IsRGB8()) return;
  int xx = 0;
  int yy = 0;
  int width = image.GetWidth();
  int height = image.GetHeight();
  // A negative position cuts off the source's left part: with x -3 and width 10, copying starts at
  // source column 3, covers 7 columns and lands at column 0.
  if (x < 0) {
    xx = -x;
    width += x;
  }
  if (y < 0) {
    yy = -y;
    height += y;
  }
  // Cuts what passes the right edge: 10 columns placed at 95 in an image 100 wide become 5. A
  // source wholly outside ends with a width below 1 and returns before Exclusive.
  if (int64_t(x) + xx + width > GetWidth()) width = int(GetWidth() - (int64_t(x) + xx));
  if (int64_t(y) + yy + height > GetHeight()) height = int(GetHeight() - (int64_t(y) + yy));
  if (width < 1 || height < 1) return;
  Exclusive();
  const int destX = x + xx;
  const int destY = y + yy;

  // Read before InitAlpha below, which clears this image's mask. The last pass depends on whether
  // there was a mask on entry.
  const bool mask = HasMask();
  const bool otherMask = image.HasMask();
  const bool sameMask = mask && otherMask && GetMaskRed() == image.GetMaskRed() &&
                        GetMaskGreen() == image.GetMaskGreen() &&
                        GetMaskBlue() == image.GetMaskBlue();
  // Whole rows may be copied when the source has no masked pixels, or when its mask colour is this
  // image's mask colour too and so stays transparent here.
  if (!otherMask || sameMask) {
    for (int row = 0; row < height; ++row) {
      memcpy(Pixel(destX, destY + row), image.Pixel(xx, yy + row), size_t(width) * 3);
    }
  }
  if (const unsigned char* alpha = image.GetAlpha()) {
    // Gives the whole image an alpha plane if it has none, so pixels outside the pasted area keep
    // their look; the pasted area is then overwritten. If no plane could be made, only the colours
    // are pasted.
    InitAlpha();
    unsigned char* target = GetAlpha();
    if (target) {
      for (int row = 0; row < height; ++row) {
        memcpy(target + size_t(destY + row) * size_t(GetWidth()) + size_t(destX),
               alpha + size_t(yy + row) * size_t(image.GetWidth()) + size_t(xx), size_t(width));
      }
    }
  }
  if (!mask && otherMask) {
    const unsigned char r = image.GetMaskRed();
    const unsigned char g = image.GetMaskGreen();
    const unsigned char b = image.GetMaskBlue();
    for (int row = 0; row < height; ++row) {
      const unsigned char* s = image.Pixel(xx, yy + row);
      unsigned char* d = Pixel(destX, destY + row);
      for (int col = 0; col < width; ++col, s += 3, d += 3) {
        // Skipping the source's masked pixels lets this image's own pixels show through.
        if (SameColour(s, r, g, b)) continue;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
    }
  }
}

// Builds a canvas of one colour and pastes this image on it. A size that is not positive or an
// unsuitable format returns an image without data.
wxImage wxImage::ResizeCanvas(const wxSize& size, const wxPoint& pos, int red, int green,
                              int blue) const {
  wxImage image;
  if (!IsRGB8() || size.GetWidth() <= 0 || size.GetHeight() <= 0) return image;
  if (!image.Create(size.GetWidth(), size.GetHeight(), false, 3, 8)) return image;
  // Minus one for all three asks for a transparent border: the canvas is filled with this image's
  // mask colour, or with an unused colour, and gets that as its mask.
  if (red == -1 && green == -1 && blue == -1) {
    unsigned char r = 0;
    unsigned char g = 0;
    unsigned char b = 0;
    // If no unused colour exists the outputs are not written, and the zeros set above remain in
    // use.
    GetOrFindMaskColour(&r, &g, &b);
    red = r;
    green = g;
    blue = b;
    // Set before Paste, so that a masked source finds the same mask on the canvas and its rows are
    // copied whole, masked pixels included.
    image.SetMaskColour(r, g, b);
  }
  image.FillRect(wxRect(0, 0, 0, 0), static_cast<unsigned char>(red),
                 static_cast<unsigned char>(green), static_cast<unsigned char>(blue));
  // This image's pixel (0, 0) lands on the canvas at the position; Paste
  // clips whatever falls outside.
  image.Paste(*this, pos.x, pos.y);
  return image;
}

// Makes each target pixel from the average of a block of xFactor by yFactor source pixels.
wxImage wxImage::ShrinkBy(int xFactor, int yFactor) const {
  if (xFactor == 1 && yFactor == 1) return *this;
  wxImage image;
  if (!IsRGB8() || xFactor <= 0 || yFactor <= 0) return image;
  const int oldWidth = GetWidth();
  // Columns and rows that do not fill a block are dropped: 7 columns by a factor of 2 give 3. A
  // factor larger than the image gives 0, for which NewColourImage returns no data.
  const int width = oldWidth / xFactor;
  const int height = GetHeight() / yFactor;
  const bool mask = HasMask();
  const unsigned char mr = GetMaskRed();
  const unsigned char mg = GetMaskGreen();
  const unsigned char mb = GetMaskBlue();
  const unsigned char* alpha = GetAlpha();
  // A mask takes precedence: the result of a masked image carries the mask and gets no alpha
  // plane.
  image = NewColourImage(width, height, !mask && alpha);
  if (!image.IsOk()) return image;
  if (mask) image.SetMaskColour(mr, mg, mb);
  unsigned char* targetAlpha = image.GetAlpha();
  const unsigned char* source = GetData();
  unsigned char* d = image.GetData();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, d += 3) {
      uint64_t red = 0;
      uint64_t green = 0;
      uint64_t blue = 0;
      uint64_t alphaSum = 0;
      uint64_t count = 0;
      for (int by = 0; by < yFactor; ++by) {
        const int64_t row = int64_t(y) * yFactor + by;
        for (int bx = 0; bx < xFactor; ++bx) {
          const int64_t index = row * oldWidth + int64_t(x) * xFactor + bx;
          const unsigned char* p = source + index * 3;
          // Masked pixels enter neither the sums nor the count, so the mask colour does not bleed
          // into visible ones. A block of 4 with one masked pixel is averaged over 3.
          if (mask && SameColour(p, mr, mg, mb)) continue;
          const unsigned a = alpha ? alpha[index] : 255;
          alphaSum += a;
          if (a > 0) {
            red += p[0];
            green += p[1];
            blue += p[2];
          }
          ++count;
        }
      }
      // The whole block was masked, so the target pixel gets the mask colour and stays
      // transparent; this also avoids a division by zero.
      if (count == 0) {
        d[0] = mr;
        d[1] = mg;
        d[2] = mb;
      } else {
        d[0] = static_cast<unsigned char>(red / count);
        d[1] = static_cast<unsigned char>(green / count);
        d[2] = static_cast<unsigned char>(blue / count);
        if (targetAlpha) {
          targetAlpha[int64_t(y) * width + x] = static_cast<unsigned char>(alphaSum / count);
        }
      }
    }
  }
  ScaleHotSpot(image, 1, xFactor, 1, yFactor);
  return image;
}

// Multiplies before dividing, in 64 bits, so the fraction is lost only once. A hot spot at 9
// shrunk by 4 moves to 2. A missing option is not created in the result.
void wxImage::ScaleHotSpot(wxImage& result, int numX, int denX, int numY, int denY) const {
  if (HasOption(HotSpotX)) {
    result.SetOption(HotSpotX, int(int64_t(numX) * GetOptionInt(HotSpotX) / denX));
  }
  if (HasOption(HotSpotY)) {
    result.SetOption(HotSpotY, int(int64_t(numY) * GetOptionInt(HotSpotY) / denY));
  }
}

// High quality averages when both sides shrink and interpolates otherwise. Other qualities average
// blocks when both old sides are multiples of the new ones, else pick the nearest pixel. An
// unchanged size returns this image as it is.
wxImage wxImage::Scale(int width, int height, int quality) const {
  wxImage image;
  if (!IsRGB8() || width <= 0 || height <= 0) return image;
  const int oldWidth = GetWidth();
  const int oldHeight = GetHeight();
  if (oldWidth == width && oldHeight == height) return *this;

  if (quality == wxIMAGE_QUALITY_HIGH) {
    image = width < oldWidth && height < oldHeight ? ResampleBox(width, height)
                                                   : ResampleBicubic(width, height);
  } else {
    if (oldWidth % width == 0 && oldHeight % height == 0) {
      // Returns directly because ShrinkBy sets the mask and hot spot itself. Going from 100 by 60
      // to 50 by 20 gives the factors 2 and 3.
      return ShrinkBy(oldWidth / width, oldHeight / height);
    }
    const unsigned char* alpha = HasMask() ? nullptr : GetAlpha();
    image = NewColourImage(width, height, alpha != nullptr);
    if (!image.IsOk()) return image;
    unsigned char* targetAlpha = image.GetAlpha();
    // Nearest neighbour in 16.16 fixed point.
    const int64_t xDelta = (int64_t(oldWidth) << 16) / width;
    // The step is rounded down, so the last position stays below the old size and no index passes
    // the edge.
    const int64_t yDelta = (int64_t(oldHeight) << 16) / height;
    std::vector<size_t> columns(static_cast<size_t>(width));
    int64_t xPos = 0;
    // The source columns are the same for every row and are worked out once. From 5 columns to 3
    // the step is 109226, and the positions 0, 109226 and 218452 select columns 0, 1 and 3.
    for (int x = 0; x < width; ++x, xPos += xDelta) columns[size_t(x)] = size_t(xPos >> 16);
    unsigned char* d = image.GetData();
    int64_t yPos = 0;
    for (int y = 0; y < height; ++y, yPos += yDelta) {
      // Counted in pixels, so the same offset serves the alpha plane directly and the colour
      // samples after multiplying by 3.
      const size_t sourceRow = size_t(yPos >> 16) * size_t(oldWidth);
      const unsigned char* s = GetData() + sourceRow * 3;
      for (int x = 0; x < width; ++x, d += 3) {
        const unsigned char* p = s + columns[size_t(x)] * 3;
        d[0] = p[0];
        d[1] = p[1];
        d[2] = p[2];
      }
      if (targetAlpha) {
        unsigned char* a = targetAlpha + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) a[x] = alpha[sourceRow + columns[size_t(x)]];
      }
    }
  }
  if (!image.IsOk()) return image;
  if (HasMask()) image.SetMaskColour(GetMaskRed(), GetMaskGreen(), GetMaskBlue());
  ScaleHotSpot(image, width, oldWidth, height, oldHeight);
  return image;
}

// A refused size or format leaves this image without data, since the empty result of Scale is
// assigned to it.
wxImage& wxImage::Rescale(int width, int height, int quality) {
  *this = Scale(width, height, quality);
  return *this;
}

// Common start of the scaling methods, which rely on its format check. Callers test IsOk for the
// image and GetAlpha for the plane, as either may be missing.
wxImage wxImage::NewColourImage(int width, int height, bool withAlpha) const {
  wxImage image;
  if (!IsRGB8() || width <= 0 || height <= 0) return image;
  if (image.Create(width, height, false, 3, 8) && withAlpha) image.SetAlpha();
  return image;
}

// Averages a window of source pixels around each target pixel's position. Scale calls it only when
// both sides shrink, so the window always holds at least its centre.
wxImage wxImage::ResampleBox(int width, int height) const {
  const unsigned char* alpha = GetAlpha();
  wxImage image = NewColourImage(width, height, alpha != nullptr);
  if (!image.IsOk()) return image;
  unsigned char* targetAlpha = image.GetAlpha();
  const int oldWidth = GetWidth();
  const int oldHeight = GetHeight();
  const double scaleX = double(oldWidth) / width;
  const double scaleY = double(oldHeight) / height;
  const int halfX = int(scaleX / 2);
  const int halfY = int(scaleY / 2);
  const unsigned char* source = GetData();
  unsigned char* d = image.GetData();
  for (int y = 0; y < height; ++y) {
    const int cy = int(y * scaleY);
    // The window is about scaleY rows high. From 10 rows to 4 the scale is 2.5 and halfY is 1;
    // target row 1 has its centre at 2 and covers rows 1 to 3.
    const int top = int(cy - scaleY / 2 + 1);
    const int bottom = cy + halfY;
    for (int x = 0; x < width; ++x, d += 3) {
      const int cx = int(x * scaleX);
      const int left = int(cx - scaleX / 2 + 1);
      const int right = cx + halfX;
      double red = 0;
      double green = 0;
      double blue = 0;
      double alphaSum = 0;
      int count = 0;
      for (int j = top; j <= bottom; ++j) {
        // Rows outside the image are left out and not counted, so pixels at the border are
        // averages of fewer samples and do not darken.
        if (j < 0 || j >= oldHeight) continue;
        for (int i = left; i <= right; ++i) {
          if (i < 0 || i >= oldWidth) continue;
          const size_t index = size_t(j) * size_t(oldWidth) + size_t(i);
          const unsigned char* p = source + index * 3;
          red += p[0];
          green += p[1];
          blue += p[2];
          if (alpha) alphaSum += alpha[index];
          ++count;
        }
      }
      if (count == 0) count = 1;  // cannot happen: the centre pixel is always inside
      d[0] = static_cast<unsigned char>(red / count);
      d[1] = static_cast<unsigned char>(green / count);
      d[2] = static_cast<unsigned char>(blue / count);
      if (targetAlpha) {
        targetAlpha[size_t(y) * size_t(width) + size_t(x)] =
            static_cast<unsigned char>(alphaSum / count);
      }
    }
  }
  return image;
}

// Blends the 4 by 4 source pixels around each target position with B-spline weights. The curve
// does not pass through the samples, so the result is slightly smoothed.
wxImage wxImage::ResampleBicubic(int width, int height) const {
  const unsigned char* alpha = GetAlpha();
  wxImage image = NewColourImage(width, height, alpha != nullptr);
  if (!image.IsOk()) return image;
  unsigned char* targetAlpha = image.GetAlpha();
  const int oldWidth = GetWidth();
  const int oldHeight = GetHeight();
  const unsigned char* source = GetData();
  unsigned char* d = image.GetData();
  for (int y = 0; y < height; ++y) {
    // The product is formed in 64 bits, as row times height can exceed an int. From 4 rows to 8,
    // row 3 maps to 1.5, so dy is 0.5.
    const double sy = double(int64_t(y) * oldHeight) / height;
    const double dy = sy - int(sy);
    for (int x = 0; x < width; ++x, d += 3) {
      const double sx = double(int64_t(x) * oldWidth) / width;
      const double dx = sx - int(sx);
      double red = 0;
      double green = 0;
      double blue = 0;
      double alphaSum = 0;
      for (int k = -1; k <= 2; ++k) {
        // Neighbours beyond the border repeat the edge row, which keeps 16 samples in each sum.
        const int row = sy + k < 0 ? 0 : (sy + k >= oldHeight ? oldHeight - 1 : int(sy + k));
        for (int i = -1; i <= 2; ++i) {
          const int col = sx + i < 0 ? 0 : (sx + i >= oldWidth ? oldWidth - 1 : int(sx + i));
          // The four weights along each axis add up to 1, so no division follows. For dx 0.5 they
          // are 1/48, 23/48, 23/48 and 1/48.
          const double weight = BicubicWeight(i - dx) * BicubicWeight(k - dy);
          const size_t index = size_t(row) * size_t(oldWidth) + size_t(col);
          const unsigned char* p = source + index * 3;
          red += p[0] * weight;
          green += p[1] * weight;
          blue += p[2] * weight;
          if (alpha) alphaSum += alpha[index] * weight;
        }
      }
      // Adding a half makes the cast round to the nearest value.
      d[0] = static_cast<unsigned char>(red + 0.5);
      d[1] = static_cast<unsigned char>(green + 0.5);
      d[2] = static_cast<unsigned char>(blue + 0.5);
      if (targetAlpha) {
        targetAlpha[size_t(y) * size_t(width) + size_t(x)] = static_cast<unsigned char>(alphaSum);
      }
    }
  }
  return image;
}

// Stops as soon as the limit is passed: with stopAfter 256 the result is at most 257, which means
// more than 256 colours and not an exact count.
uint32_t wxImage::CountColours(uint32_t stopAfter) const {
  if (!IsRGB8()) return 0;
  std::unordered_set<uint32_t> seen;
  uint32_t count = 0;
  const size_t pixels = size_t(GetWidth()) * size_t(GetHeight());
  const unsigned char* p = GetData();
  for (size_t i = 0; i < pixels && count <= stopAfter; ++i, p += 3) {
    if (seen.insert(wxImageHistogram::MakeKey(p[0], p[1], p[2])).second) ++count;
  }
  return count;
}

// Maps each colour to its number of pixels and to an index in order of first appearance. Earlier
// contents of the histogram are discarded, even for an unsuitable image.
uint32_t wxImage::ComputeHistogram(wxImageHistogram& histogram) const {
  histogram.clear();
  if (!IsRGB8()) return 0;
  const size_t pixels = size_t(GetWidth()) * size_t(GetHeight());
  const unsigned char* p = GetData();
  for (size_t i = 0; i < pixels; ++i, p += 3) {
    const auto found = histogram.try_emplace(wxImageHistogram::MakeKey(p[0], p[1], p[2]));
    // The new entry is already included in the size, hence the minus one: the first colour gets
    // index 0.
    if (found.second) found.first->second.index = uint32_t(histogram.size() - 1);
    ++found.first->second.value;
  }
  return uint32_t(histogram.size());
}

// Tries colours from the start colour onwards, red changing fastest, then green, then blue. On
// failure the outputs are not written, and a null output is skipped.
bool wxImageHistogram::FindFirstUnusedColour(unsigned char* red, unsigned char* green,
                                             unsigned char* blue, unsigned char startRed,
                                             unsigned char startGreen,
                                             unsigned char startBlue) const {
  int r = startRed;
  int g = startGreen;
  int b = startBlue;
  while (find(MakeKey(r, g, b)) != end()) {
    if (++r >= 255) {
      r = 0;
      if (++g >= 255) {
        g = 0;
        if (++b >= 255) {
          LogImageError("No unused colour in image.");
          return false;
        }
      }
    }
  }
  if (red) *red = static_cast<unsigned char>(r);
  if (green) *green = static_cast<unsigned char>(g);
  if (blue) *blue = static_cast<unsigned char>(b);
  return true;
}

// Builds a full histogram on each call, so the cost grows with the image. An unsuitable image
// gives an empty histogram, and the start colour is then returned as unused.
bool wxImage::FindFirstUnusedColour(unsigned char* red, unsigned char* green,
                                    unsigned char* blue, unsigned char startRed,
                                    unsigned char startGreen, unsigned char startBlue) const {
  wxImageHistogram histogram;
  ComputeHistogram(histogram);
  return histogram.FindFirstUnusedColour(red, green, blue, startRed, startGreen, startBlue);
}

// The result tells whether a mask was already set, not whether a colour was found: an unused
// colour also comes with false. The image is not changed.
bool wxImage::GetOrFindMaskColour(unsigned char* red, unsigned char* green,
                                  unsigned char* blue) const {
  if (HasMask()) {
    if (red) *red = GetMaskRed();
    if (green) *green = GetMaskGreen();
    if (blue) *blue = GetMaskBlue();
    return true;
  }
  FindFirstUnusedColour(red, green, blue);
  return false;
}

// Pixels that have the given colour in the mask image are painted with an unused colour, which
// becomes this image's mask colour.
bool wxImage::SetMaskFromImage(const wxImage& maskIn, unsigned char red, unsigned char green,
                               unsigned char blue) {
  // Holds on to the mask's samples, so an image can serve as its own mask: Exclusive then
  // separates the pixels being written from those being read.
  const wxImage mask(maskIn);
  if (mask.GetWidth() != GetWidth() || mask.GetHeight() != GetHeight()) {
    LogImageError("Image and mask have different sizes.");
    return false;
  }
  if (!IsRGB8() || !mask.IsRGB8()) return false;
  unsigned char r = 0;
  unsigned char g = 0;
  unsigned char b = 0;
  // Searched before any pixel is written, so a failure leaves the image unchanged.
  if (!FindFirstUnusedColour(&r, &g, &b)) {
    LogImageError("No unused colour in image being masked.");
    return false;
  }
  wxImageRefData* data = Exclusive();
  const size_t pixels = size_t(data->PixelCount());
  unsigned char* p = data->m_data;
  const unsigned char* m = mask.GetData();
  for (size_t i = 0; i < pixels; ++i, p += 3, m += 3) {
    if (SameColour(m, red, green, blue)) {
      p[0] = r;
      p[1] = g;
      p[2] = b;
    }
  }
  data->m_maskRed = r;
  data->m_maskGreen = g;
  data->m_maskBlue = b;
  data->m_hasMask = true;
  return true;
}

// Replaces the alpha plane by a mask and reports success at once when there is no alpha. Partial
// transparency is lost: a pixel becomes either masked or opaque.
bool wxImage::ConvertAlphaToMask(unsigned char threshold) {
  if (!GetAlpha()) return true;
  if (!IsRGB8()) return false;
  unsigned char r = 0;
  unsigned char g = 0;
  unsigned char b = 0;
  if (!FindFirstUnusedColour(&r, &g, &b)) {
    LogImageError("No unused colour in image being masked.");
    return false;
  }
  wxImageRefData* data = Exclusive();
  data->m_hasMask = true;
  data->m_maskRed = r;
  data->m_maskGreen = g;
  data->m_maskBlue = b;
  const size_t pixels = size_t(data->PixelCount());
  unsigned char* p = data->m_data;
  for (size_t i = 0; i < pixels; ++i, p += 3) {
    // With a threshold of 128, alpha 127 is masked and 128 stays visible; a threshold of 0 masks
    // nothing.
    if (data->m_alpha[i] < threshold) {
      p[0] = r;
      p[1] = g;
      p[2] = b;
    }
  }
  // Freed only after the loop, which still reads the plane.
  data->FreeAlpha();
  return true;
}

}  // namespace km
