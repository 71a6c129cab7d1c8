// Feeds fuzzer bytes to the TIFF reader as a stream: the image count, the
// load, and for an accepted image a lossless round trip.
#include <cstddef>
#include <cstdint>

#include "FuzzImageSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  km::fuzz::StartToolkit();
  km::wxImageHandler* tiff = km::wxImage::FindHandlerByType(wxBITMAP_TYPE_TIF);
  wxMemoryInputStream counted(data, size);
  (void)tiff->GetImageCount(counted);
  wxMemoryInputStream stream(data, size);
  km::wxImage image;
  if (image.LoadFile(stream, wxBITMAP_TYPE_TIF)) km::fuzz::CheckRoundTrip(image, wxBITMAP_TYPE_TIF, true);
  return 0;
}
