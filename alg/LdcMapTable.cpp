/*
 * Builds full-size correction tables and applies them in three ways: loaded for each call, loaded
 * as a pair at start-up and picked by image size, or handed on to the segment-wise engine. In the
 * first two, each output pixel is fetched through its table entry, then the result is cropped and
 * rescaled by the margin in the table's header. The variants share one CorrectionState with a
 * single started flag, so an init or release of one also affects the others. The matching init
 * must come before the applies it serves.
 */
#include "alg/LdcMapTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "alg/AlgStats.h"
#include "alg/IPFile.h"
#include "alg/LdcCorrect.h"
#include "alg/LdcDetect.h"
#include "alg/LdcEngine.h"
#include "alg/LdcFit.h"
#include "alg/LdcTable.h"

namespace km {
namespace {

// Interpolates every handled sample of dst from the table (entries clamped
// into the image), weights in floating point, results truncated.
template <typename T>
void SampleTable(const T* src, T* dst, const int32_t* table, int32_t width, int32_t height,
                 int32_t format, int32_t threshold) {
  const int spp = LdcSamplesPerPixel(format);
  // In format 1 the first sample of each pair is skipped, so dst keeps whatever it held there.
  const int first = format == 1 ? 1 : 0;
  // Entries are hundredths of a pixel: 1050 means column 10 and 50 hundredths of the way to column
  // 11. The clamp lets the last column and row occur only with fraction 0, which is why their
  // missing neighbours carry no weight.
  const int32_t maxX = (width - 1) * 100, maxY = (height - 1) * 100;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int64_t p = int64_t(y) * width + x;
      const int32_t tx = std::min(std::max(table[2 * p], 0), maxX);
      const int32_t ty = std::min(std::max(table[2 * p + 1], 0), maxY);
      const int32_t ix = tx / 100, iy = ty / 100, fx = tx - 100 * ix, fy = ty - 100 * iy;
      // One fraction above the threshold is enough to blend on both axes; otherwise the upper-left
      // sample is copied as it is. Fractions end at 99, so a threshold of 99 or more never blends.
      const bool mix = fx > threshold || fy > threshold;
      // Neighbours past the last column or row have weight 0: not read.
      const int64_t i00 = (int64_t(iy) * width + ix) * spp;
      const int64_t right = ix + 1 < width ? spp : 0;
      const int64_t below = iy + 1 < height ? int64_t(width) * spp : 0;
      for (int k = first; k < spp; ++k) {
        const float s00 = src[i00 + k];
        if (!mix) {
          dst[p * spp + k] = T(s00);
          continue;
        }
        const float s10 = src[i00 + right + k], s01 = src[i00 + below + k];
        const float s11 = src[i00 + below + right + k];
        // With s00 = 100, s10 = 201 and fx = 50 the upper row gives 150.5, cut to 150. With 120 in
        // both lower samples and fy = 25 the result is 0.25 * (120 - 150) + 150 = 142.5, stored as
        // 142. Cutting only once at the end could change output values.
        const float a = float(int(float(fx) / 100 * (s10 - s00) + s00));
        const float b = float(int(float(fx) / 100 * (s11 - s01) + s01));
        dst[p * spp + k] = T(int(float(fy) / 100 * (b - a) + a));
      }
    }
}

void Sample(const LdcImage& src, const LdcImage& dst, const int32_t* table, int threshold) {
  // Other formats and shallower samples leave dst as it was.
  if (src.format < 0 || src.format > 2 || src.bits < 8) return;
  if (src.bits > 8)
    SampleTable(LdcWords(src.data), LdcWords(dst.data), table, src.width, src.height, src.format,
                threshold);
  else
    SampleTable(src.data, dst.data, table, src.width, src.height, src.format, threshold);
}

bool SameLayout(const LdcImage& a, const LdcImage& b) {
  return a.width == b.width && a.height == b.height && a.bits == b.bits && a.format == b.format;
}

void ReleaseLoadedTable() {
  CorrectionState().loadedHeader.Release();
  CorrectionState().loadedTable.Release();
}

size_t ImageBytes(const LdcImage& image) {
  return size_t(std::max(image.width, 0)) * size_t(std::max(image.height, 0)) *
         LdcSamplesPerPixel(image.format) * LdcBytesPerSample(image.bits);
}

// A preloaded table that serves an image of this size.
const LdcPreloadedTable* Serving(const LdcPreloadedTable& t, int32_t width, int32_t height) {
  const CorrectionTableRecord& r = t.record;
  // tableEntries counts pairs, not single integers, so it compares directly with the pixel count.
  if (!r.header || !r.table || r.header->width != width || r.header->height != height ||
      r.tableEntries < size_t(width) * size_t(height))
    return nullptr;
  // A table whose first pair is not positive in both values is refused even when its size fits.
  return r.table[0] > 0 && r.table[1] > 0 ? &t : nullptr;
}

}  // namespace

int LdcCreateMapTable(LdcImage& src, IPString folder, int zoom) {
  if (!src.data || src.width <= 0 || src.height <= 0) return AlgNoData;
  const int32_t width = src.width, height = src.height;
  const size_t pixels = size_t(width) * size_t(height);
  // Changes the caller's image. It has to come before the calibration, which under the MapTable
  // rule copies one byte per pixel from a format-0 source.
  if (src.bits > 8) Reduce16To8InPlace(src);
  std::vector<unsigned char> ownGray;
  LdcImage gray{};
  LdcPoint detected[4], ideal[4];
  double coefficients[LdcCoefficientCount];
  const int fit = LdcCalibrateSource(src, LdcGrayRule::MapTable, zoom, ownGray, gray, detected,
                                     ideal, coefficients);
  if (fit != AlgOk) return fit;
  LdcCalibrationState& s = CalibrationState();
  // The record's blocks: the engine's when it was started with tables
  // large enough, else the call's own.
  CorrectionTableRecord record;
  CorrectionTableHeader ownHeader{};
  std::vector<int32_t> ownTable;
  // Both engine blocks must be large enough, or neither is used. A pixel takes two 32-bit
  // integers, so 100 x 50 needs 40000 bytes. The record only points at the blocks, so the local
  // ones must live until the save is done.
  if (s.header.Holds(LdcHeaderBlockBytes) && s.table.Holds(pixels * 8)) {
    record.header = reinterpret_cast<CorrectionTableHeader*>(s.header.Data());
    record.table = reinterpret_cast<int32_t*>(s.table.Data());
  } else {
    ownTable.resize(pixels * 2);
    record.header = &ownHeader;
    record.table = ownTable.data();
  }
  record.tableEntries = pixels;
  const int built = BuildCorrectionMap(height, width, coefficients, &record);
  if (built != AlgOk) return built;
  return SaveCorrectionTable(width, height, folder, &record, zoom);
}

int MapTableApply(const LdcImage& src, const LdcImage& dst, IPString folder, int threshold) {
  LdcCorrectionState& s = CorrectionState();
  // Other codes are not acted on here: what counts is whether the blocks tested below are present
  // and large enough.
  if (s.started && LoadCorrectionTableFile(src.width, src.height, folder) == AlgNoTable)
    return AlgNoTable;
  const size_t bytes = TableBytes(src.width, src.height);
  if (!bytes || !s.loadedTable.Holds(bytes) || !s.loadedHeader.Holds(sizeof(CorrectionTableHeader)) ||
      !src.data || !dst.data || !SameLayout(src, dst)) {
    ReleaseLoadedTable();
    return AlgMissing;
  }
  CorrectionTableHeader header;
  memcpy(&header, s.loadedHeader.Data(), sizeof header);
  Sample(src, dst, reinterpret_cast<const int32_t*>(s.loadedTable.Data()), threshold);
  CropAndRescale(dst, header.largest);
  // The blocks go after one use, so an apply without the started flag finds none and returns
  // AlgMissing.
  ReleaseLoadedTable();
  return AlgOk;
}

int MapTableApplyFile(const LdcImage& src, const LdcImage& dst, IPString folder, int threshold) {
  return MapTableApply(src, dst, folder, threshold);
}

void MapTableApplyPreloaded(const LdcImage& src, const LdcImage& dst, int threshold) {
  LdcCorrectionState& s = CorrectionState();
  // The first table wins when both fit the size.
  const LdcPreloadedTable* chosen = Serving(s.preloaded[0], src.width, src.height);
  if (!chosen) chosen = Serving(s.preloaded[1], src.width, src.height);
  if (!src.data || !dst.data) return;
  if (!chosen || !SameLayout(src, dst)) {
    // With no fitting table the image passes through uncorrected if the layouts agree; otherwise
    // dst stays untouched. Equal pointers skip the copy, because memcpy does not allow overlapping
    // memory.
    if (src.data != dst.data && SameLayout(src, dst)) memcpy(dst.data, src.data, ImageBytes(src));
    return;
  }
  Sample(src, dst, chosen->record.table, threshold);
  CropAndRescale(dst, chosen->record.header->largest);
}

int SegmentTableApply(IPString folder, const LdcImage& src, const LdcImage& dst, int threshold,
                      bool crop, int zoom) {
  return iMapTable_Bilinear_SegmentTable(folder, src, dst, threshold, crop, zoom);
}

void MapTableInit() {
  CorrectionState().started = true;
  ReleaseLoadedTable();
}

int MapTableInitPair(IPString folder1, int32_t width1, int32_t height1, IPString folder2,
                     int32_t width2, int32_t height2) {
  LdcCorrectionState& s = CorrectionState();
  s.started = true;
  const IPString folders[2] = {folder1, folder2};
  const int32_t widths[2] = {width1, width2}, heights[2] = {height1, height2};
  ReleaseLoadedTable();
  int result = AlgOk;
  for (int i = 0; i < 2; ++i) {
    LdcPreloadedTable& t = s.preloaded[i];
    t.header.Allocate(LdcHeaderBlockBytes, true);
    t.table.Allocate(TableBytes(widths[i], heights[i]));
    t.headerValue = CorrectionTableHeader{};
    t.record = CorrectionTableRecord{};
    // The record points into its own LdcPreloadedTable, so moving that struct elsewhere would
    // leave this pointer at the old place.
    t.record.header = &t.headerValue;
    t.record.table = t.table.Size() ? reinterpret_cast<int32_t*>(t.table.Data()) : nullptr;
    t.record.tableEntries = t.table.Size() / 8;
  }
  for (int i = 0; i < 2; ++i) {
    LdcPreloadedTable& t = s.preloaded[i];
    LoadCorrectionTable(widths[i], heights[i], folders[i], &t.record);
    // A null table pointer, not the return code, marks a failed load; it also covers an empty
    // size. AlgNoTable is returned if either table is missing, yet the other stays usable.
    if (!t.record.table) result = AlgNoTable;
    memcpy(t.header.Data(), &t.headerValue, sizeof t.headerValue);
  }
  const size_t largest = std::max(size_t(std::max(width1, 0)) * size_t(std::max(height1, 0)),
                                  size_t(std::max(width2, 0)) * size_t(std::max(height2, 0)));
  // Room for the larger image: 100 x 50 and 80 x 60 give max(5000, 4800) * 2 = 10000 bytes. A
  // buffer that is already larger is kept.
  s.cutOut.AtLeast(largest * 2);
  return result;
}

int SegmentTableInit(int32_t width1, int32_t height1, int32_t width2, int32_t height2,
                     IPString folder) {
  LdcCorrectionState& s = CorrectionState();
  s.started = true;
  // The buffers are sized from the first size alone; the second serves just to find its stored
  // header.
  const size_t w1 = size_t(std::max(width1, 0)), h1 = size_t(std::max(height1, 0));
  // Each only if absent: a live engine keeps its full-size buffers.
  if (!s.cutOut.Present()) s.cutOut.Allocate(w1 * h1 * 2);
  if (!s.headerRead.Present()) s.headerRead.Allocate(LdcHeaderFileBytes);
  if (!s.headerBlock.Present()) {
    s.headerBlock.Allocate(LdcHeaderBlockBytes, true);
    // The new block is all zero; recording the last header again brings both copies back into
    // agreement.
    SetLastTableHeader(s.lastHeader);
  }
  if (!s.mapTable.Present()) s.mapTable.Allocate(w1 * LdcSegmentRows * 8);
  if (!s.fileRead.Present()) s.fileRead.Allocate(w1 * LdcSegmentRows * 8);
  const int32_t widths[2] = {width1, width2}, heights[2] = {height1, height2};
  // A file that cannot be opened, has the wrong length or cannot be read is passed over: its
  // stored header keeps the earlier value and the function still returns AlgOk.
  for (int i = 0; i < 2; ++i) {
    IPFile file;
    unsigned char head[LdcHeaderFileBytes];
    if (!OpenTableFile(file, CorrectionTablePathNoZoom(folder, widths[i], heights[i]), widths[i],
                       heights[i]) ||
        !file.Read(head, sizeof head))
      continue;
    // The first size's header is selector 1, the second's selector 0.
    memcpy(&s.storedHeaders[1 - i], head + 2 * LdcVersionBytes, sizeof(CorrectionTableHeader));
  }
  return AlgOk;
}

// Preloaded tables are left in place, so MapTableApplyPreloaded goes on correcting after this
// call.
void MapTableRelease() {
  LdcCorrectionState& s = CorrectionState();
  s.started = false;
  ReleaseLoadedTable();
  s.cutOut.Release();
}

void MapTablePairRelease() {
  LdcCorrectionState& s = CorrectionState();
  s.started = false;
  for (LdcPreloadedTable& t : s.preloaded) {
    t.header.Release();
    t.table.Release();
    // Drops the pointers into the freed blocks, so Serving finds no table and later images are
    // passed through.
    t.record = CorrectionTableRecord{};
  }
  ReleaseLoadedTable();
}

// The stored headers and lastHeader are not cleared, so they can still be read after the buffers
// are gone.
void SegmentTableRelease() {
  LdcCorrectionState& s = CorrectionState();
  s.started = false;
  s.headerRead.Release();
  s.fileRead.Release();
  s.mapTable.Release();
  s.headerBlock.Release();
  s.cutOut.Release();
}

}  // namespace km
