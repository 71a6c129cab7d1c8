// Feeds fuzzer bytes to the JPEG reader as a stream; an accepted image is
// written again by the handler and by the memory encoder (with a buffer that
// may be too small).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzImageSupport.h"
#include "image/jpeghandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  km::fuzz::StartToolkit();
  wxMemoryInputStream stream(data, size);
  km::wxImage image;
  if (!image.LoadFile(stream, wxBITMAP_TYPE_JPEG)) return 0;
  km::fuzz::CheckRoundTrip(image, wxBITMAP_TYPE_JPEG, false);
  if (image.GetChannels() == 3) {
    const size_t capacity = size % 2 ? size : size_t(image.GetDataSize()) + 4096;
    std::vector<unsigned char> output(capacity + 16, 0xA5);
    size_t length = 0;
    const bool encoded = km::EncodeJpegToMemory(image.GetWidth(), image.GetHeight(), image.GetData(), 90,
                                                output.data(), capacity, length);
    if (encoded && length > capacity) abort();
    for (size_t i = capacity; i < output.size(); ++i) {
      if (output[i] != 0xA5) abort();
    }
  }
  return 0;
}
