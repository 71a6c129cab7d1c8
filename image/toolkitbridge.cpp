// Conversion between our images and the toolkit's.
#include "image/toolkitbridge.h"

#include <cstdlib>
#include <cstring>

#include <wx/rawbmp.h>

namespace km {

namespace {

// The toolkit image offers no list of its options: these are the ones its
// handlers and cursor code read and write.
const wxString* ToolkitOptionNames(size_t& count) {
  // Built on the first call and kept until the program ends, so the returned pointer stays valid.
  // FromToolkitImage asks for exactly these names: an option set under another name does not
  // cross.
  static const wxString names[] = {
      wxIMAGE_OPTION_FILENAME,
      wxIMAGE_OPTION_QUALITY,
      wxIMAGE_OPTION_RESOLUTION,
      wxIMAGE_OPTION_RESOLUTIONX,
      wxIMAGE_OPTION_RESOLUTIONY,
      wxIMAGE_OPTION_RESOLUTIONUNIT,
      wxIMAGE_OPTION_MAX_WIDTH,
      wxIMAGE_OPTION_MAX_HEIGHT,
      wxIMAGE_OPTION_ORIGINAL_WIDTH,
      wxIMAGE_OPTION_ORIGINAL_HEIGHT,
      wxIMAGE_OPTION_BMP_FORMAT,
      wxIMAGE_OPTION_CUR_HOTSPOT_X,
      wxIMAGE_OPTION_CUR_HOTSPOT_Y,
      wxIMAGE_OPTION_GIF_COMMENT,
      wxIMAGE_OPTION_GIF_TRANSPARENCY,
      wxIMAGE_OPTION_PNG_FORMAT,
      wxIMAGE_OPTION_PNG_BITDEPTH,
      wxIMAGE_OPTION_PNG_FILTER,
      wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL,
      wxIMAGE_OPTION_PNG_COMPRESSION_MEM_LEVEL,
      wxIMAGE_OPTION_PNG_COMPRESSION_STRATEGY,
      wxIMAGE_OPTION_PNG_COMPRESSION_BUFFER_SIZE,
      wxIMAGE_OPTION_TIFF_BITSPERSAMPLE,
      wxIMAGE_OPTION_TIFF_SAMPLESPERPIXEL,
      wxIMAGE_OPTION_TIFF_COMPRESSION,
      wxIMAGE_OPTION_TIFF_PHOTOMETRIC,
      wxIMAGE_OPTION_TIFF_IMAGEDESCRIPTOR,
  };
  count = sizeof(names) / sizeof(names[0]);
  return names;
}

}  // namespace

// The target is emptied before the source is examined, so an early refusal cannot leave an older
// picture in it. Pixels come first, because the mask, alpha, palette and options attach to an
// image that already exists.
bool ToToolkitImage(const wxImage& image, ::wxImage& target) {
  target.Destroy();
  if (!image.IsOk() || image.GetChannels() != 3 || image.GetBits() != 8) return false;
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  // The false skips clearing the new buffer, since the copy below overwrites it.
  if (!target.Create(width, height, false)) return false;
  memcpy(target.GetData(), image.GetData(), size_t(image.GetDataSize()));
  if (image.HasMask()) {
    target.SetMaskColour(image.GetMaskRed(), image.GetMaskGreen(), image.GetMaskBlue());
  }
  if (const unsigned char* alpha = image.GetAlpha()) {
    const size_t planeSize = size_t(width) * size_t(height);
    // The toolkit's SetAlpha takes ownership of the plane and releases it with free(), so it must
    // come from malloc, not new[]. It holds one byte per pixel: 8 bytes for 4 x 2 pixels, against
    // 24 for the colours.
    unsigned char* plane = static_cast<unsigned char*>(malloc(planeSize));
    if (!plane) {
      // The pixels are already in place here, so they are dropped to keep false meaning an empty
      // target.
      target.Destroy();
      return false;
    }
    memcpy(plane, alpha, planeSize);
    target.SetAlpha(plane);
  }
  if (image.HasPalette()) target.SetPalette(image.GetPalette());
  const wxArrayString& names = image.GetOptionNames();
  const wxArrayString& values = image.GetOptionValues();
  // The two arrays run in parallel: the value at i belongs to the name at i.
  for (size_t i = 0; i < names.size(); ++i) target.SetOption(names[i], values[i]);
  return true;
}

bool FromToolkitImage(const ::wxImage& image, wxImage& target) {
  if (!image.IsOk()) {
    target.Destroy();
    return false;
  }
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  // A fresh record: nothing of the target's earlier mask or options stays.
  target.Destroy();
  if (!target.Create(width, height, false, 3, 8)) return false;
  memcpy(target.GetData(), image.GetData(), size_t(target.GetDataSize()));
  if (image.HasMask()) {
    target.SetMaskColour(image.GetMaskRed(), image.GetMaskGreen(), image.GetMaskBlue());
  }
  if (const unsigned char* alpha = image.GetAlpha()) {
    // Called without a plane, SetAlpha leaves the target to provide its own; a null GetAlpha
    // afterwards is the only sign that this failed.
    target.SetAlpha();
    if (!target.GetAlpha()) {
      target.Destroy();
      return false;
    }
    memcpy(target.GetAlpha(), alpha, size_t(width) * size_t(height));
  }
  if (image.HasPalette()) target.SetPalette(image.GetPalette());
  size_t count = 0;
  const wxString* names = ToolkitOptionNames(count);
  for (size_t i = 0; i < count; ++i) {
    // Without the HasOption test, each absent option would be stored in the target as an empty
    // string.
    if (image.HasOption(names[i])) target.SetOption(names[i], image.GetOption(names[i]));
  }
  return true;
}

bool FromBitmap(wxBitmap& bitmap, wxImage& target) {
  if (!bitmap.IsOk()) {
    target.Destroy();
    return false;
  }
  const int width = bitmap.GetWidth();
  const int height = bitmap.GetHeight();
  if (bitmap.GetDepth() <= 24 && !bitmap.HasAlpha()) {
    wxNativePixelData pixels(bitmap);
    // A bitmap that refuses raw access is no failure here: control falls through to the conversion
    // below.
    if (pixels) {
      if (!target.Create(width, height, false, 3, 8)) return false;
      unsigned char* out = target.GetData();
      wxNativePixelData::Iterator row(pixels);
      for (int y = 0; y < height; ++y) {
        // The copy walks along the row while row stays at its start, so OffsetY can step to the
        // next line whatever the bitmap's padding or row direction. The out pointer is never
        // reset, as the target's rows follow one another without gaps.
        wxNativePixelData::Iterator p = row;
        for (int x = 0; x < width; ++x, ++p, out += 3) {
          out[0] = p.Red();
          out[1] = p.Green();
          out[2] = p.Blue();
        }
        row.OffsetY(pixels, 1);
      }
      return true;
    }
  }
  // Pixels the raw access cannot reach: the toolkit converts them.
  ::wxImage converted = bitmap.ConvertToImage();
  if (!converted.IsOk()) {
    target.Destroy();
    return false;
  }
  if (!target.Create(width, height, false, 3, 8)) return false;
  // The count comes from the target, so this relies on the converted image having the bitmap's
  // width and height.
  memcpy(target.GetData(), converted.GetData(), size_t(target.GetDataSize()));
  return true;
}

}  // namespace km
