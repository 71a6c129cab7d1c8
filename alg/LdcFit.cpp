/*
 * Turns one picture of the grid target into six lens coefficients and, when the distortion is
 * worth correcting, a table file. LdcCalibrateSource makes the gray image, has the corners located
 * and fits the coefficients to them; LdcCreateTable then measures the distortion and decides
 * whether to write. The measurement uses the reference point that FindControlPoints leaves in
 * program-wide state, so no other detection may run between the two.
 */
#include "alg/LdcFit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "alg/AlgStats.h"
#include "alg/LdcDetect.h"
#include "alg/LdcEngine.h"
#include "alg/LdcTable.h"

namespace km {

int LdcToGray8(const LdcImage& src, const LdcImage& dst) {
  if (!src.data || !dst.data || src.width <= 0 || src.height <= 0) return AlgNoData;
  const int64_t n = int64_t(src.width) * src.height;
  const LdcWord* words = LdcWords(src.data);
  switch (src.format) {
    case 0:
      if (src.bits < 8) return AlgShallowSamples;
      if (src.bits == 8) {
        memcpy(dst.data, src.data, size_t(n));
      } else {
        // Keeps the top eight bits of the declared depth: with 10 bits the shift is 2 and 1023
        // becomes 255. Depths above 16 are treated as 16.
        const int shift = std::min(src.bits, 16) - 8;
        for (int64_t i = 0; i < n; ++i) dst.data[i] = static_cast<unsigned char>(words[i] >> shift);
      }
      return AlgOk;
    case 1:
      for (int64_t i = 0; i < n; ++i)
        dst.data[i] = src.bits > 8 ? static_cast<unsigned char>(words[2 * i + 1] >> 8)
                                   : src.data[2 * i + 1];
      return AlgOk;
    case 2:
      if (src.bits < 8) return AlgOk;
      for (int64_t i = 0; i < n; ++i) {
        const int first = src.bits > 8 ? words[3 * i] >> 8 : src.data[3 * i];
        const int second = src.bits > 8 ? words[3 * i + 1] >> 8 : src.data[3 * i + 1];
        const int third = src.bits > 8 ? words[3 * i + 2] >> 8 : src.data[3 * i + 2];
        dst.data[i] = static_cast<unsigned char>(int(0.299 * third + 0.587 * second + 0.114 * first));
      }
      return AlgOk;
    default:
      return AlgOk;
  }
}

// Each corner gives two rows, x first and then y, with the columns in the order of the
// coefficients. A corner at (10, 20) from the centre has r2 = 500, so its x row is 5000, 0, 700,
// 400, 500, 0 and its y row 0, 10000, 400, 1300, 0, 500. The centre is halved in whole numbers:
// width 641 gives 320.
void BuildDistortionEquations(int32_t height, int32_t width, const LdcPoint* detected,
                              const LdcPoint* ideal, double* matrix, double* vector) {
  for (int i = 0; i < 4; ++i) {
    const double x = detected[i].x - width / 2, y = detected[i].y - height / 2;
    const double r2 = x * x + y * y;
    vector[2 * i] = ideal[i].x - detected[i].x;
    vector[2 * i + 1] = ideal[i].y - detected[i].y;
    double* rx = matrix + 12 * i;
    double* ry = rx + 6;
    const double xRow[6] = {x * r2, 0, 3 * x * x + y * y, 2 * x * y, r2, 0};
    const double yRow[6] = {0, y * r2, 2 * x * y, x * x + 3 * y * y, 0, r2};
    memcpy(rx, xRow, sizeof xRow);
    memcpy(ry, yRow, sizeof yRow);
  }
}

// Solves eight equations for six unknowns as inverse(AtA) x At x b. When the inverse reports an
// error, coefficients is left unwritten.
int LdcFitCoefficients(int32_t height, int32_t width, const LdcPoint* detected,
                       const LdcPoint* ideal, double* coefficients) {
  double a[48], b[8], at[48], ata[36], inverse[36], pseudo[48];
  BuildDistortionEquations(height, width, detected, ideal, a, b);
  MatrixTranspose(a, at, 8, 6);
  MatrixMultiply(at, a, ata, 6, 8, 6);
  const int code = MatrixInverse(ata, inverse, 6);
  if (code != AlgOk) return code;
  MatrixMultiply(inverse, at, pseudo, 6, 6, 8);
  MatrixMultiply(pseudo, b, coefficients, 6, 8, 1);
  return AlgOk;
}

int LdcCalibrateSource(const LdcImage& src, LdcGrayRule rule, int zoom,
                       std::vector<unsigned char>& own, LdcImage& gray, LdcPoint* detected,
                       LdcPoint* ideal, double* coefficients) {
  const size_t pixels = size_t(src.width) * size_t(src.height);
  LdcCalibrationState& s = CalibrationState();
  unsigned char* buffer = s.gray.Data();
  // gray borrows whichever buffer is chosen here, so own must outlive it and must not be resized
  // while gray is in use.
  if (!s.started || !s.gray.Holds(pixels)) {
    own.resize(pixels);
    buffer = own.data();
  }
  gray = LdcImage{src.width, src.height, 8, 0, buffer};
  const bool convert = rule == LdcGrayRule::Table ? src.bits > 8 || src.format != 0 : src.format != 0;
  if (convert) {
    const int code = rule == LdcGrayRule::Table ? LdcToGray8(src, gray) : ToGray8(src, gray);
    gray.bits = 8;
    if (code != AlgOk) return code;
  } else {
    memcpy(buffer, src.data, pixels);
  }
  for (int i = 0; i < 4; ++i) detected[i] = ideal[i] = LdcPoint(0, 0);
  // Whatever error code the detection returns, the caller sees AlgDetectionFailed.
  if (FindControlPoints(gray, detected, ideal, zoom) != AlgOk) {
    printf("Control Point Find Error %d\n", AlgDetectionFailed);
    return AlgDetectionFailed;
  }
  return LdcFitCoefficients(gray.height, gray.width, detected, ideal, coefficients);
}

// The sum is signed and not averaged: four detected corners at 98 from the reference with ideals
// at 100 give 4 x -2 = -8, while corners shifted in opposite senses cancel out. An ideal corner
// lying on the reference divides by zero; the infinite or NaN total is then refused by
// LdcDistortionToCorrect.
double LdcMeasureDistortion(const LdcPoint* detected, const LdcPoint* ideal, LdcPoint reference) {
  double total = 0;
  for (int i = 0; i < 4; ++i) {
    const double dx = detected[i].x - reference.x, dy = detected[i].y - reference.y;
    const double ex = ideal[i].x - reference.x, ey = ideal[i].y - reference.y;
    const double d = std::sqrt(dx * dx + dy * dy), e = std::sqrt(ex * ex + ey * ey);
    total += (d - e) / e * 100;
  }
  return total;
}

bool LdcDistortionToCorrect(double distortion) {
  return std::isfinite(distortion) && std::fabs(distortion) >= 0.5;
}

int LdcCreateTable(const LdcImage& src, IPString folder, float* distortion, int, int zoom,
                   int writeTable) {
  if (!src.data || src.width <= 0 || src.height <= 0) return AlgNoData;
  std::vector<unsigned char> own;
  LdcImage gray{};
  LdcPoint detected[4], ideal[4];
  double coefficients[LdcCoefficientCount];
  const int fit = LdcCalibrateSource(src, LdcGrayRule::Table, zoom, own, gray, detected, ideal,
                                     coefficients);
  if (fit != AlgOk) return fit;
  const double total = LdcMeasureDistortion(detected, ideal, LdcReferencePoint());
  if (distortion) *distortion = float(total);
  if (!LdcDistortionToCorrect(total)) return AlgSmallDistortion;
  if (writeTable) {
    const int written = LdcWriteTable(gray, folder, coefficients, zoom);
    if (written != AlgOk) return written;
  }
  return AlgOk;
}

}  // namespace km
