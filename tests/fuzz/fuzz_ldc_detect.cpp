// The control-point detector on small grey images made from fuzzer bytes:
// the whole detection in both forms, the calibration without a table file,
// and the edge slope, crossing search and corner searches with positions,
// spacings and rectangles from the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "alg/LdcDetect.h"
#include "alg/LdcFit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  const int width = 8 + data[0] % 57, height = 8 + data[1] % 57;
  const bool wide = data[2] & 1;
  const uint8_t* p = data + 12;
  const size_t n = size - 12;
  const size_t samples = size_t(width) * height;
  std::vector<unsigned char> bytes(samples * (wide ? 2 : 1));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = n ? p[i % n] : 0;
  const km::LdcImage image{width, height, wide ? 16 : 8, 0, bytes.data()};

  km::LdcPoint detected[4], ideal[4], centre;
  int32_t a = 0, b = 0;
  km::FindControlPoints(image, detected, ideal, data[3] % 24);
  km::FindControlPointsWithGrid(image, &centre, &a, &b, detected, ideal, data[3] % 24);
  float distortion = 0;
  km::LdcCreateTable(image, "./", &distortion, 50, data[3] % 24, 0);

  const int32_t x = int32_t(data[4] % (width + 20)) - 10, y = int32_t(data[5] % (height + 20)) - 10;
  const int32_t sa = int32_t(data[6] % 104) - 4, sb = int32_t(data[7] % 104) - 4;
  const float tilt = (int(data[8]) - 128) / 256.0f;
  float angle = 0;
  km::EdgeSlope(image, x, y, sa, sb, &angle, data[2] & 2 ? 1 : 0);
  const km::AlgRect rect{int32_t(data[9] % 80) - 8, int32_t(data[10] % 80) - 8,
                         int32_t(data[11] % 80) - 8, int32_t(data[8] % 80) - 8};
  km::LdcPoint point(x, y);
  km::FindCornerPoint(image, rect, point, tilt);
  km::SearchUpperLeftCorner(image, sa, sb, x, y, detected, ideal, tilt, data[3] % 24);
  km::SearchLowerLeftCorner(image, sa, sb, x, y, detected, ideal, tilt, data[3] % 24);
  km::SearchUpperRightCorner(image, sa, sb, x, y, detected, ideal, tilt, data[3] % 24);
  km::SearchLowerRightCorner(image, sa, sb, x, y, detected, ideal, tilt, data[3] % 24);
  return 0;
}
