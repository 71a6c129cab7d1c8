// The CCD format: recognition and loading of fuzzer bytes, and the writer on
// an image whose size, format and header options come from the bytes.
#include <cstddef>
#include <cstdint>

#include "FuzzImageSupport.h"
#include "image/ccdhandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  km::fuzz::StartToolkit();
  km::wxImageHandler* ccd = km::wxImage::FindHandlerByType(km::wxBITMAP_TYPE_CCD);
  wxMemoryInputStream probed(data, size);
  const bool recognised = ccd->CanRead(probed);
  wxMemoryInputStream stream(data, size);
  km::wxImage loaded;
  // Reading is not supported: nothing ever loads.
  if (loaded.LoadFile(stream, km::wxBITMAP_TYPE_CCD) || loaded.IsOk()) abort();
  (void)recognised;

  if (size < 8) return 0;
  const int width = 1 + data[0] % 40, height = 1 + data[1] % 40;
  const int channels = data[2] & 1 ? 3 : 1, bits = data[2] & 2 ? 16 : 8;
  km::wxImage image(width, height, false, channels, bits);
  for (int i = 0; i < image.GetDataSize(); ++i) image.GetData()[i] = data[i % size];
  image.SetOption("MinValue", int(int32_t(uint32_t(data[3]) << 24 | uint32_t(data[4]) << 8)));
  image.SetOption("MaxValue", int(data[5]) * 300);
  image.SetOption("InvertColor", int(data[6]) - 128);
  wxMemoryOutputStream out;
  if (!image.SaveFile(out, km::wxBITMAP_TYPE_CCD)) abort();
  if (out.GetLength() != km::CcdHeaderSize + image.GetDataSize()) abort();
  return 0;
}
