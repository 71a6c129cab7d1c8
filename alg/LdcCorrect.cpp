/*
 * Straightens images by a table that holds, for each output pixel, the source position in
 * hundredths of a pixel. The main function opens the table for the image's size and zoom, takes
 * over its header, then reads the entries segment by segment and corrects those rows; on request
 * it finally cuts a margin off and stretches the rest to full size. Work buffers, version texts
 * and the last header live in the shared CorrectionState(). ApplyPixelMap and RepairMapSeams work
 * instead from a table in memory, and ApplyPixelMap takes its entries as whole pixels.
 */
#include "alg/LdcCorrect.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alg/IPFile.h"
#include "alg/LdcEngine.h"

namespace km {
namespace {

// Entries clamped into the image, in hundredths.
struct EntryLimits {
  int32_t maxX, maxY;
  // A width of 640 gives maxX 63900, which is column 639 with fraction 0. A clamped position thus
  // never asks for a real share of a column or row outside the image.
  EntryLimits(int32_t width, int32_t height) : maxX((width - 1) * 100), maxY((height - 1) * 100) {}
  uint32_t X(int32_t v) const { return uint32_t(v < 0 ? 0 : v > maxX ? maxX : v); }
  uint32_t Y(int32_t v) const { return uint32_t(v < 0 ? 0 : v > maxY ? maxY : v); }
};

// Where the neighbours below a source position are read: the next row, or
// row H - 2 in the same column when that lies past the image.
struct BelowRow {
  int64_t total, fallback;
  BelowRow(int32_t width, int32_t height)
      : total(int64_t(width) * height), fallback(int64_t(std::max(height - 2, 0)) * width) {}
  int64_t operator()(int64_t next, int64_t column) const {
    // In a 4 x 3 image, total is 12 and fallback 4: below row 2, column 1, next is 13 and becomes
    // 5, the sample in row 1. Clamping leaves a fraction of 0 in the last row, so this sample is
    // read but has no weight.
    return next >= total ? fallback + column : next;
  }
};

// Corrects rows [row0, row0 + rows) of a one-sample-per-pixel image.
template <typename T>
void CorrectSegment(const T* src, T* dst, const int32_t* entries, int32_t width, int32_t height,
                    int32_t row0, int32_t rows, int32_t threshold) {
  // Source samples are fetched from anywhere in the image while rows of dst are written, so the
  // two must not share their data: later rows would read samples already corrected.
  const EntryLimits limits(width, height);
  const BelowRow below(width, height);
  for (int32_t r = 0; r < rows; ++r) {
    T* out = dst + int64_t(row0 + r) * width;
    const int32_t* e = entries + int64_t(r) * width * 2;
    for (int32_t c = 0; c < width; ++c) {
      // Each pixel has two entries, x then y. An x of 1234 means column 12 and 34 hundredths of
      // the way to column 13.
      const uint32_t tx = limits.X(e[2 * c]), ty = limits.Y(e[2 * c + 1]);
      const uint32_t ix = tx / 100, iy = ty / 100;
      const int32_t fx = int32_t(tx - 100 * ix), fy = int32_t(ty - 100 * iy);
      const int64_t i00 = int64_t(iy) * width + ix;
      // When both fractions are within the threshold, the sample at the truncated position is
      // taken unmixed: with a threshold of 5, an x of 1204 counts as column 12.
      if (fx > threshold || fy > threshold) {
        // In the last column s10 is the first sample of the next row, which does no harm because
        // fx is 0 there.
        const int32_t s00 = src[i00], s10 = src[i00 + 1];
        const int32_t s01 = src[below(i00 + width, ix)];
        const int32_t s11 = src[below(i00 + width + 1, ix + 1)];
        const int32_t top = (s10 - s00) * fx + 100 * s00;
        const int32_t bottom = (s11 - s01) * fx + 100 * s01;
        // top and bottom are 100 times the mixed values, and each division adds 50 to round. With
        // 100 and 200 above, 200 and 200 below, fx 25 and fy 50, top is 12500, bottom 20000 and
        // the result 163 for an exact 162.5. For 16-bit samples the product stays below 649
        // million, so int32_t suffices.
        out[c] = T((((bottom - top) * fy + 50) / 100 + top + 50) / 100);
      } else {
        out[c] = src[i00];
      }
    }
  }
}

// Format 1: only the luma (second) samples, weights in floating point,
// results truncated; the first samples of dst are not written.
template <typename T>
void CorrectLumaSegment(const T* src, T* dst, const int32_t* entries, int32_t width,
                        int32_t height, int32_t row0, int32_t rows, int32_t threshold) {
  const EntryLimits limits(width, height);
  const BelowRow below(width, height);
  for (int32_t r = 0; r < rows; ++r) {
    const int64_t rowStart = int64_t(row0 + r) * width;
    const int32_t* e = entries + int64_t(r) * width * 2;
    for (int32_t c = 0; c < width; ++c) {
      const uint32_t tx = limits.X(e[2 * c]), ty = limits.Y(e[2 * c + 1]);
      const uint32_t ix = tx / 100, iy = ty / 100;
      const int32_t fx = int32_t(tx - 100 * ix), fy = int32_t(ty - 100 * iy);
      const int64_t i00 = int64_t(iy) * width + ix;
      T value;
      if (fx > threshold || fy > threshold) {
        const float s00 = src[2 * i00 + 1], s10 = src[2 * (i00 + 1) + 1];
        const float s01 = src[2 * below(i00 + width, ix) + 1];
        const float s11 = src[2 * below(i00 + width + 1, ix + 1) + 1];
        // Both horizontal mixes are cut to whole numbers before the vertical one, and that is cut
        // again: 10 and 11 at fx 50 give 10. Keeping the fractions until the end would change
        // results.
        const float a = float(int(float(fx) / 100 * (s10 - s00) + s00));
        const float b = float(int(float(fx) / 100 * (s11 - s01) + s01));
        value = T(int(float(fy) / 100 * (b - a) + a));
      } else {
        value = src[2 * i00 + 1];
      }
      dst[2 * (rowStart + c) + 1] = value;
    }
  }
}

void CopyImage(const LdcImage& src, const LdcImage& dst) {
  if (!src.data || !dst.data || src.width <= 0 || src.height <= 0) return;
  const size_t bytes = size_t(src.width) * size_t(src.height) * LdcSamplesPerPixel(src.format) *
                       LdcBytesPerSample(src.bits);
  // memcpy must not be given overlapping blocks, and an image corrected in place already holds its
  // samples.
  if (src.data != dst.data) memcpy(dst.data, src.data, bytes);
}

template <typename T>
void Rescale(T* samples, const T* cut, int32_t width, int32_t height, int32_t newWidth,
             int32_t newHeight, int32_t ratio) {
  // Columns j < lastColumn interpolate; their cut-out column and left weight.
  std::vector<int32_t> column(static_cast<size_t>(width)), weight(static_cast<size_t>(width));
  int32_t lastColumn = 0;
  for (int32_t j = 0; j < width - 1; ++j) {
    const int32_t sx = j * ratio;
    // Output column j reads the cut-out at j * ratio hundredths: ratio 90 and j = 15 give 1350,
    // column 13 with a left weight of 50. The loop ends where column + 1 would leave the cut-out;
    // output columns from there on keep what the image held.
    if (sx / 100 >= newWidth - 1) break;
    column[j] = sx / 100;
    weight[j] = 100 - (sx - 100 * (sx / 100));
    lastColumn = j + 1;
  }
  // Horizontal mixes of the cut-out rows a pair of output rows reads,
  // reused while consecutive rows read the same pair.
  std::vector<int32_t> upper(static_cast<size_t>(width)), lower(static_cast<size_t>(width));
  auto mix = [&](int32_t cutRow, std::vector<int32_t>& out) {
    const T* rowSamples = cut + int64_t(cutRow) * newWidth;
    for (int32_t j = 0; j < lastColumn; ++j) {
      const int32_t b = weight[j];
      out[j] = int32_t(rowSamples[column[j]]) * b + int32_t(rowSamples[column[j] + 1]) * (100 - b);
    }
  };
  int32_t mixedRow = -1;
  for (int32_t i = 0; i < height - 1; ++i) {
    const int32_t sy = i * ratio;
    const int32_t cy = sy / 100;
    if (cy >= newHeight - 1) break;
    if (cy != mixedRow) {
      // Moving down by one cut-out row makes the old lower mix the new upper one, so just one row
      // is mixed anew. The test for mixedRow >= 0 matters at the start, where row 0 follows -1 but
      // lower has not been filled yet.
      if (cy == mixedRow + 1 && mixedRow >= 0) {
        upper.swap(lower);
        mix(cy + 1, lower);
      } else {
        mix(cy, upper);
        mix(cy + 1, lower);
      }
      mixedRow = cy;
    }
    // The two row weights sum to 100, as do the two column weights inside u and l, hence the
    // division by 10000. A 16-bit sample times 10000 is about 655 million and fits in int32_t.
    const int32_t a = 100 - (sy - 100 * cy);
    const int32_t na = 100 - a;
    T* out = samples + int64_t(i) * width;
    const int32_t* u = upper.data();
    const int32_t* l = lower.data();
    for (int32_t j = 0; j < lastColumn; ++j)
      out[j] = T(uint32_t(u[j] * a + l[j] * na) / 10000u);
  }
}

template <typename T>
void CutOut(const T* samples, T* cut, int32_t width, int32_t margin, int32_t x0, int32_t newWidth,
            int32_t newHeight) {
  for (int32_t r = 0; r < newHeight; ++r)
    memcpy(cut + int64_t(r) * newWidth, samples + int64_t(margin + r) * width + x0,
           size_t(newWidth) * sizeof(T));
}

int32_t SampleAt(const LdcImage& image, int32_t x, int32_t y) {
  // Positions outside the image repeat the edge sample, so Activity and the seam repair can look
  // past the border. SetSampleAt does not clamp; its callers must pass a position inside.
  x = std::min(std::max(x, 0), image.width - 1);
  y = std::min(std::max(y, 0), image.height - 1);
  const int64_t i = int64_t(y) * image.width + x;
  return image.bits > 8 ? LdcWords(image.data)[i] : image.data[i];
}

void SetSampleAt(const LdcImage& image, int32_t x, int32_t y, int32_t v) {
  const int64_t i = int64_t(y) * image.width + x;
  if (image.bits > 8)
    LdcWords(image.data)[i] = LdcWord(v);
  else
    image.data[i] = static_cast<unsigned char>(v);
}

int32_t FullScale(int32_t bits) { return bits > 8 ? 65535 : 255; }

// Activity of the sample at (x, y) along a direction (dx, dy): its
// differences to both neighbours and theirs to the next ones.
int32_t Activity(const LdcImage& image, int32_t x, int32_t y, int32_t dx, int32_t dy) {
  // A flat line gives 0 and a single step of 40 between p and b gives 40. Comparing the value
  // along a row with that along a column tells in which direction the image varies less.
  const int32_t p = SampleAt(image, x, y);
  const int32_t a = SampleAt(image, x - dx, y - dy), a2 = SampleAt(image, x - 2 * dx, y - 2 * dy);
  const int32_t b = SampleAt(image, x + dx, y + dy), b2 = SampleAt(image, x + 2 * dx, y + 2 * dy);
  return std::abs(p - a) + std::abs(p - b) + std::abs(a - a2) + std::abs(b - b2);
}

}  // namespace

int LdcCorrectionInit(int32_t width, int32_t height) {
  LdcCorrectionState& s = CorrectionState();
  const size_t pixels = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  // Two bytes per pixel hold one 16-bit sample; the eight bytes below hold a pixel's two 32-bit
  // entries. A negative width or height counts as 0.
  s.cutOut.AtLeast(pixels * 2);
  s.headerRead.AtLeast(LdcHeaderFileBytes);
  s.mapTable.AtLeast(pixels * 8);
  // An existing header block is left alone, so repeating the call for another size does not reset
  // it; a newly allocated one is followed by setting the last header again.
  if (!s.headerBlock.Holds(LdcHeaderBlockBytes)) {
    s.headerBlock.Allocate(LdcHeaderBlockBytes, true);
    SetLastTableHeader(s.lastHeader);
  }
  s.fileRead.AtLeast(pixels * 8);
  s.started = true;
  return 0;
}

int LdcCorrectionRelease() {
  LdcCorrectionState& s = CorrectionState();
  s.started = false;
  s.cutOut.Release();
  s.headerRead.Release();
  s.mapTable.Release();
  s.headerBlock.Release();
  s.fileRead.Release();
  return 0;
}

bool LdcCorrectionStarted() { return CorrectionState().started; }

// The sizes tested here must follow those LdcCorrectionInit requests, or a finished start would be
// reported as insufficient.
bool LdcCorrectionHolds(int32_t width, int32_t height) {
  const LdcCorrectionState& s = CorrectionState();
  const size_t pixels = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  return s.started && s.cutOut.Holds(pixels * 2) && s.headerRead.Holds(LdcHeaderFileBytes) &&
         s.mapTable.Holds(pixels * 8) && s.headerBlock.Holds(LdcHeaderBlockBytes) &&
         s.fileRead.Holds(pixels * 8);
}
const char* LdcAlgorithmVersionText() { return CorrectionState().algorithmVersion; }
const char* LdcSoftVersionText() { return CorrectionState().softVersion; }

int iMapTable_Bilinear_SegmentTable(IPString folder, const LdcImage& src, const LdcImage& dst,
                                    int threshold, bool crop, int zoom) {
  printf("iMapTable_Bilinear_SegmentTable start\n");
  const int32_t width = src.width, height = src.height;
  // The layouts are compared only when both images have data. A call without image data still
  // loads the table's header and version texts and then ends with AlgOk.
  if (src.data && dst.data &&
      (dst.width != width || dst.height != height || dst.bits != src.bits ||
       dst.format != src.format))
    return AlgFormatMismatch;
  IPFile file;
  bool open = OpenTableFile(file, CorrectionTablePath(folder, width, height, zoom), width, height);
  // For zoom 0 to 2, the table of zoom 0 stands in when the wanted one cannot be opened; other
  // zooms have no substitute.
  if (!open && zoom >= 0 && zoom <= 2)
    open = OpenTableFile(file, CorrectionTablePath(folder, width, height, 0), width, height);
  if (!open) {
    SetMissingTableHeader(width, height);
    // Without a table the caller still gets a usable picture, the uncorrected one, along with
    // AlgNoTable.
    CopyImage(src, dst);
    return AlgNoTable;
  }
  LdcCorrectionState& s = CorrectionState();
  // The head holds two version texts of LdcVersionBytes each, followed by the header structure. It
  // starts zeroed so that bytes a short file does not supply read as 0.
  unsigned char head[LdcHeaderFileBytes] = {};
  file.Read(head, sizeof head);
  if (s.headerRead.Holds(sizeof head)) memcpy(s.headerRead.Data(), head, sizeof head);
  memcpy(s.algorithmVersion, head, LdcVersionBytes);
  memcpy(s.softVersion, head + LdcVersionBytes, LdcVersionBytes);
  CorrectionTableHeader header;
  memcpy(&header, head + 2 * LdcVersionBytes, sizeof header);
  SetLastTableHeader(header);
  // The version bytes are copied without adding a terminator, so the precision in %.*s bounds what
  // is printed.
  printf("charAlgorithmVersion = %.*s \n", LdcVersionBytes, s.algorithmVersion);
  printf("charSoftVersion = %.*s \n", LdcVersionBytes, s.softVersion);
  printf("Start!\n");
  if (!src.data || !dst.data) return AlgOk;
  const bool wide = src.bits > 8;
  if (src.bits < 8 || src.format < 0 || src.format > 2) return AlgOk;
  if (wide && src.format != 1) printf("16bit int RGB & GRay funciton \n");

  // One segment of entries: the engine's map table when it holds one.
  const size_t segmentBytes = size_t(width) * LdcSegmentRows * 8;
  std::vector<int32_t> own;
  int32_t* entries = reinterpret_cast<int32_t*>(s.mapTable.Data());
  if (!s.mapTable.Holds(segmentBytes)) {
    own.resize(segmentBytes / 4);
    entries = own.data();
  }
  const int32_t limit = threshold;
  for (int32_t row0 = 0; row0 < height; row0 += LdcSegmentRows) {
    const int32_t rows = std::min(LdcSegmentRows, height - row0);
    const size_t bytes = size_t(width) * rows * 8;
    if (!file.Read(entries, bytes)) {
      // A table cut short: the rows it no longer covers stay where they are.
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < width; ++c) {
          // A position of c * 100 has fraction 0 and so selects the pixel itself. The whole
          // segment is refilled, including rows that were partly read, because Read reports only
          // whether the full block arrived.
          entries[(int64_t(r) * width + c) * 2] = c * 100;
          entries[(int64_t(r) * width + c) * 2 + 1] = (row0 + r) * 100;
        }
    }
    if (src.format == 1) {
      if (wide)
        CorrectLumaSegment(LdcWords(src.data), LdcWords(dst.data), entries, width, height, row0,
                           rows, limit);
      else
        CorrectLumaSegment(src.data, dst.data, entries, width, height, row0, rows, limit);
    } else if (wide) {
      CorrectSegment(LdcWords(src.data), LdcWords(dst.data), entries, width, height, row0, rows,
                     limit);
    } else {
      CorrectSegment(src.data, dst.data, entries, width, height, row0, rows, limit);
    }
  }
  // Cropping needs all the corrected rows, so it comes last; it works on dst in place with the
  // header's largest value as the margin in rows.
  if (crop) CropAndRescale(dst, header.largest);
  return AlgOk;
}

int CropAndRescale(const LdcImage& image, int32_t margin) {
  const int32_t width = image.width, height = image.height;
  if (!image.data || width <= 0 || height <= 0) return AlgOk;
  // Comparing with height - margin avoids doubling the margin, which could overflow for a very
  // large one.
  if (margin <= 0 || margin >= height - margin) return AlgOk;  // nothing to cut, or no image left
  if (image.bits != 8 && image.bits != 16) return AlgOk;
  const int32_t newHeight = height - 2 * margin;
  // The width is cut by the same whole percentage as the height. For 1000 x 800 and margin 40,
  // newHeight is 720, ratio 90, newWidth 900 and x0 50.
  const int32_t ratio = newHeight * 100 / height;
  const int32_t newWidth = width * ratio / 100;
  const int32_t x0 = (width - newWidth) / 2;
  if (newWidth < 1) return AlgOk;  // a cut narrower than a pixel
  const size_t bytes = size_t(newWidth) * newHeight * (image.bits / 8);
  LdcCorrectionState& s = CorrectionState();
  std::vector<unsigned char> own;
  unsigned char* cut = s.cutOut.Data();
  if (!s.cutOut.Holds(bytes)) {
    own.resize(bytes);
    cut = own.data();
  }
  if (image.bits == 16) {
    // Rescale overwrites the image from its top, so the part to be stretched must first be copied
    // out.
    CutOut(LdcWords(image.data), LdcWords(cut), width, margin, x0, newWidth, newHeight);
    Rescale(LdcWords(image.data), LdcWords(cut), width, height, newWidth, newHeight, ratio);
  } else {
    CutOut(image.data, cut, width, margin, x0, newWidth, newHeight);
    Rescale(image.data, cut, width, height, newWidth, newHeight, ratio);
  }
  return AlgOk;
}

int32_t BilinearFetch(const LdcImage& cutOut, int32_t sx, int32_t sy, LdcPoint topLeft,
                      LdcPoint topRight, LdcPoint bottomLeft, LdcPoint bottomRight,
                      int32_t scale) {
  if (!cutOut.data || cutOut.width <= 0 || cutOut.height <= 0 || scale <= 0) return 0;
  auto at = [&](LdcPoint p) { return SampleAt(cutOut, p.x / scale, p.y / scale); };
  const double y0 = topLeft.y, y1 = bottomLeft.y, x0 = topLeft.x, x1 = topRight.x;
  // The weight of the top row in percent, truncated: rows 100 and 200 with sy 125 give 75. Corners
  // on the same row or column would divide by zero, so the top or left one then gets the full 100.
  const int32_t a = y1 != y0 ? int32_t(100.0 * (y1 - sy) / (y1 - y0)) : 100;
  const int32_t b = x1 != x0 ? int32_t(100.0 * (x1 - sx) / (x1 - x0)) : 100;
  return (at(topLeft) * b * a + at(topRight) * (100 - b) * a + at(bottomLeft) * b * (100 - a) +
          at(bottomRight) * (100 - b) * (100 - a)) /
         10000;
}

bool CropResizeNearest(int32_t sourceWidth, int32_t sourceHeight, const unsigned char* source,
                       int32_t destinationWidth, int32_t destinationHeight,
                       unsigned char* destination, int32_t margin, int32_t bits) {
  if (bits != 8 && bits != 16) return false;
  // Missing data or an empty size counts as success with nothing written; only an unsupported
  // sample width returns false.
  if (!source || !destination || sourceWidth <= 0 || sourceHeight <= 0 ||
      destinationWidth <= 0 || destinationHeight <= 0)
    return true;
  if (margin < 0 || 2 * margin >= sourceHeight) margin = 0;
  const int32_t cutWidth =
      int32_t(double(sourceWidth) * (sourceHeight - 2 * margin) / sourceHeight);
  const int32_t x0 = (sourceWidth - cutWidth) / 2;
  // One scale, taken from the widths, serves rows and columns. For a 1000 x 800 source, margin 40
  // and destination width 450, cutWidth is 900, x0 50 and scale 2, so column 100 reads column 250.
  // The limits on sx and sy hold the reading inside the source when the destination is
  // proportionally taller.
  const float scale = float(cutWidth) / float(destinationWidth);
  for (int32_t i = 0; i < destinationHeight; ++i) {
    const int32_t sy = std::min(margin + int32_t(float(i) * scale), sourceHeight - 1);
    for (int32_t j = 0; j < destinationWidth; ++j) {
      const int32_t sx = std::min(x0 + int32_t(float(j) * scale), sourceWidth - 1);
      const int64_t from = int64_t(sy) * sourceWidth + sx, to = int64_t(i) * destinationWidth + j;
      if (bits == 16)
        LdcWords(destination)[to] = LdcWords(source)[from];
      else
        destination[to] = source[from];
    }
  }
  return true;
}

void Reduce16To8InPlace(LdcImage& image) {
  if (!image.data || image.bits <= 8 || image.width <= 0 || image.height <= 0) return;
  const int shift = std::min(image.bits, 16) - 8;
  const int64_t n = int64_t(image.width) * image.height * LdcSamplesPerPixel(image.format);
  const LdcWord* in = LdcWords(image.data);
  // Going upwards is what makes this work in place: byte i lies at or before word i, so words not
  // yet read are not overwritten. The shift keeps the top 8 bits; for 12-bit samples it is 4, and
  // 4095 becomes 255.
  for (int64_t i = 0; i < n; ++i) {
    const unsigned char v = static_cast<unsigned char>(in[i] >> shift);
    image.data[i] = v;
  }
  image.bits = 8;
}

int ApplyPixelMap(const LdcImage& src, const LdcImage& dst, const CorrectionTableRecord& map) {
  // Only the formats are compared. The caller must supply a dst of the same size and sample width
  // as src, since positions in both are computed from src.
  if (src.format != dst.format) return AlgFormatMismatch;
  const size_t pixels = size_t(std::max(src.width, 0)) * size_t(std::max(src.height, 0));
  if (!map.table || map.tableEntries < pixels || !src.data || !dst.data || !pixels)
    return AlgMissing;
  if (src.format < 0 || src.format > 2) return AlgFormatMismatch;
  const int spp = LdcSamplesPerPixel(src.format);
  // In format 1 the first sample of each pixel is skipped, so dst keeps what it had there.
  const int first = src.format == 1 ? 1 : 0;
  for (int32_t y = 0; y < src.height; ++y)
    for (int32_t x = 0; x < src.width; ++x) {
      const int64_t p = int64_t(y) * src.width + x;
      const int32_t mx = std::min(std::max(map.table[2 * p], 0), src.width - 1);
      const int32_t my = std::min(std::max(map.table[2 * p + 1], 0), src.height - 1);
      const int64_t from = (int64_t(my) * src.width + mx) * spp, to = p * spp;
      for (int k = first; k < spp; ++k) {
        if (src.bits > 8)
          LdcWords(dst.data)[to + k] = LdcWords(src.data)[from + k];
        else
          dst.data[to + k] = src.data[from + k];
      }
    }
  return AlgOk;
}

void RepairMapSeams(const LdcImage& image, const CorrectionTableRecord& map, int threshold) {
  if (!image.data || image.format != 0 || image.bits < 8) return;
  const int32_t width = image.width, height = image.height;
  if (width <= 0 || height <= 0 || !map.table || map.tableEntries < size_t(width) * height) return;
  // 8-bit tests read the image as it was before any repair.
  std::vector<unsigned char> before;
  LdcImage tested = image;
  if (image.bits == 8) {
    // Deeper images are tested directly, so there a repair influences the tests of the pixels
    // after it.
    before.assign(image.data, image.data + size_t(width) * height);
    tested.data = before.data();
  }
  const int32_t border = image.bits == 8 ? 2 : 3;
  auto entry = [&](int32_t x, int32_t y, int k) { return map.table[(int64_t(y) * width + x) * 2 + k]; };
  for (int32_t y = border; y < height - border; ++y)
    for (int32_t x = border; x < width - border; ++x) {
      const int32_t p = SampleAt(tested, x, y);
      const int32_t dl = std::abs(p - SampleAt(tested, x - 1, y));
      const int32_t du = std::abs(p - SampleAt(tested, x, y - 1));
      // Seams are looked for only where the sample differs from its left or upper neighbour by
      // more than the threshold.
      if (dl <= threshold && du <= threshold) continue;
      const int32_t e = Activity(tested, x, y, 1, 0), l = Activity(tested, x, y, 0, 1);
      // Neighbours normally come from one source row and one source column. Where the map jumps,
      // say from row 7 at the left to row 8 here, the step may stem from the map; where it does
      // not jump, the step belongs to the picture and kind stays 0. The repair follows the calmer
      // direction, or averages if the suitable one is not calmer.
      const bool sameRowAsLeft = entry(x, y, 1) == entry(x - 1, y, 1);
      const bool sameColumnAsUpper = entry(x, y, 0) == entry(x, y - 1, 0);
      int kind;
      if (sameRowAsLeft && sameColumnAsUpper)
        kind = 0;
      else if (sameRowAsLeft)
        kind = l < e ? 2 : 3;
      else
        kind = e < l ? 1 : 3;
      if (kind) RepairSeamRun(image, kind, dl, du, y, x);
    }
}

void RepairSeamRun(const LdcImage& image, int kind, int horizontalDifference,
                   int verticalDifference, int row, int column) {
  if (!image.data || image.format != 0 || image.bits < 8 || row < 0 || column < 0 ||
      row >= image.height || column >= image.width)
    return;
  const int32_t full = FullScale(image.bits);
  const int32_t p = SampleAt(image, column, row);
  if (kind == 3) {
    const int32_t sum = SampleAt(image, column - 1, row) + SampleAt(image, column + 1, row) +
                        SampleAt(image, column, row - 1) + SampleAt(image, column, row + 1);
    SetSampleAt(image, column, row, sum >> 2);
    return;
  }
  if (kind != 1 && kind != 2) return;
  // Along the row (kind 1) or the column (kind 2).
  const int32_t dx = kind == 1 ? 1 : 0, dy = kind == 1 ? 0 : 1;
  const int32_t difference = kind == 1 ? horizontalDifference : verticalDifference;
  const int32_t unit = std::max(int32_t(0.02 * full), 1);
  // The run grows with the step, one sample per 2 % of full scale, but has at least 10 samples in
  // dark areas and 5 elsewhere. In 8 bits the unit is 5: a step of 60 gives 12 samples, while a
  // step of 20 at a sample of 50 gives 10.
  int32_t n = std::max(difference / unit, p < int32_t(0.4 * full) ? 10 : 5);
  const int32_t before = SampleAt(image, column - dx, row - dy);
  // A darker seam sample runs forwards from its neighbour, a brighter one
  // backwards from itself.
  const int32_t direction = p < before ? 1 : -1;
  const int32_t startX = direction > 0 ? column - dx : column;
  const int32_t startY = direction > 0 ? row - dy : row;
  const int32_t start = direction > 0 ? before : p;
  const int32_t along = kind == 1 ? startX : startY;
  const int32_t extent = kind == 1 ? image.width : image.height;
  // Shortened so that the far end lies inside the image; a run starting at the edge it heads for
  // has length 0 and changes nothing.
  n = std::min(n, direction > 0 ? extent - 1 - along : along);
  if (n <= 0) return;
  const int32_t far = SampleAt(image, startX + direction * dx * n, startY + direction * dy * n);
  // The ramp joins the start to the far sample: from 110 to 50 over 12 samples the step is 5,
  // giving 105 first and 50 last. Division truncates, so an uneven difference leaves a small
  // remainder at the far end.
  const int32_t step = (start - far) / n;
  int32_t trend = 0, sameTrend = 0;
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t x = startX + direction * dx * k, y = startY + direction * dy * k;
    const int32_t runActivity = Activity(image, x, y, dx, dy);
    const int32_t otherActivity = Activity(image, x, y, dy, dx);
    // Where the image varies less across the run than along it, the sample is kept as picture
    // detail. Three kept samples in a row that all rise or all fall end the run, so that the ramp
    // does not cross a real edge.
    if (otherActivity < runActivity) {
      const int32_t previous = SampleAt(image, x - direction * dx, y - direction * dy);
      const int32_t here = SampleAt(image, x, y);
      const int32_t t = here > previous ? 1 : here < previous ? -1 : 0;
      sameTrend = t != 0 && t == trend ? sameTrend + 1 : 1;
      trend = t;
      if (t != 0 && sameTrend >= 3) break;
      continue;
    }
    trend = 0;
    sameTrend = 0;
    // The value depends on k, not on how many samples were written, so kept samples do not shift
    // the rest of the ramp.
    SetSampleAt(image, x, y, std::min(std::max(start - step * k, 0), full));
  }
}

int TableCropRatio(IPString folder, LdcSize size, int zoomPosition, float* ratio) {
  // The comparisons run upwards, so each branch covers what the earlier ones left: position 2
  // selects table 0, 3 selects 1, 12 selects 3 and 100 selects 7.
  int table;
  if (zoomPosition < 0)
    table = 0;
  else if (zoomPosition == 0)
    table = 5;
  else if (zoomPosition == 1)
    table = 6;
  else if (zoomPosition == 2)
    table = 0;
  else if (zoomPosition <= 4)
    table = 1;
  else if (zoomPosition <= 8)
    table = 2;
  else if (zoomPosition <= 18)
    table = 3;
  else if (zoomPosition <= 99)
    table = 4;
  else
    table = 7;
  IPString path;
  IPString::Format(path, "%s/CorrectionTable_%dx%d_zoom%d.txt", folder.Text(), size.width,
                   size.height, table);
  IPFile file;
  unsigned char head[LdcHeaderFileBytes];
  // Read is tried only after a successful open. On either failure the ratio and the stored version
  // texts remain as they were.
  if (!OpenTableFile(file, path, size.width, size.height) || !file.Read(head, sizeof head))
    return AlgNoCropTable;
  LdcCorrectionState& s = CorrectionState();
  memcpy(s.algorithmVersion, head, LdcVersionBytes);
  memcpy(s.softVersion, head + LdcVersionBytes, LdcVersionBytes);
  CorrectionTableHeader header;
  memcpy(&header, head + 2 * LdcVersionBytes, sizeof header);
  printf("Automatic Change Crop Ratio \n");
  // The header's largest value as a share of the width: 40 at width 1000 gives 0.04. Shares below
  // a thousandth are reported as 0, meaning no crop. The last table header is not replaced here,
  // unlike in the correction itself.
  const float r = float(header.largest) / float(size.width);
  if (ratio) *ratio = r < 0.001f ? 0.0f : r;
  return AlgOk;
}

}  // namespace km
