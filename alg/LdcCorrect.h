// Lens-distortion correction: every pixel of the corrected image is taken
// from its table entry's source position by fixed-point bilinear
// interpolation, the table streamed from its file 50 rows at a time; then
// the image can be cut to the area every entry stays inside and scaled back
// to full size. Also the nearest-sample variants (whole-pixel maps with seam
// repair) and the crop ratio of a table.
//
// Entries are clamped into the image before they are used, so a damaged
// table never reads outside the source.
#pragma once

#include <cstdint>

#include "alg/AlgTypes.h"
#include "alg/IPString.h"
#include "alg/LdcTable.h"

namespace km {

// Rows of table entries read and applied at a time.
constexpr int LdcSegmentRows = 50;

// The correction engine's buffers for frames up to width x height; each
// buffer is allocated when absent or too small.
int LdcCorrectionInit(int32_t width, int32_t height);
int LdcCorrectionRelease();
bool LdcCorrectionStarted();
// True while the engine is started with every buffer of a frame of that
// size (the map-table variant's release operations free some of them).
bool LdcCorrectionHolds(int32_t width, int32_t height);
// The version fields of the last table read.
const char* LdcAlgorithmVersionText();  // 10 bytes
const char* LdcSoftVersionText();       // 10 bytes

// Corrects src into dst (same width, height, bits and format, dst with its
// own buffer) with "<folder>CorrectionTable_<W>x<H>_zoom<Z>.txt", zoom 0 to 2
// falling back to the zoom-0 table. Entries whose fractions both lie within
// the threshold (hundredths) copy their sample. 108 without a table: dst
// then holds a plain copy. 1005 when dst does not match src.
int iMapTable_Bilinear_SegmentTable(IPString folder, const LdcImage& src, const LdcImage& dst,
                                    int threshold, bool crop, int zoom);
// Cuts the image (one sample per pixel) to rows margin ... H - margin - 1
// and the centred columns of the same aspect, and scales the cut back over
// the image in place; the last row and column keep their samples. A margin
// below 0 or of half the height or more leaves the image as it is.
int CropAndRescale(const LdcImage& image, int32_t margin);
// Bilinear sample of the cut-out at (sx, sy) in hundredths between the
// four neighbour positions (hundredths of a pixel, divided by scale).
int32_t BilinearFetch(const LdcImage& cutOut, int32_t sx, int32_t sy, LdcPoint topLeft,
                      LdcPoint topRight, LdcPoint bottomLeft, LdcPoint bottomRight,
                      int32_t scale);
// Nearest-sample crop and resize; false for depths other than 8 and 16.
bool CropResizeNearest(int32_t sourceWidth, int32_t sourceHeight, const unsigned char* source,
                       int32_t destinationWidth, int32_t destinationHeight,
                       unsigned char* destination, int32_t margin, int32_t bits);
// Every sample v becomes the byte v >> (bits - 8) from the start of the
// buffer; bits becomes 8. Images of 8 bits or fewer stay.
void Reduce16To8InPlace(LdcImage& image);
// Remaps src into dst through a whole-pixel map (BuildPixelMap).
int ApplyPixelMap(const LdcImage& src, const LdcImage& dst, const CorrectionTableRecord& map);
// Smooths the steps a whole-pixel remapping leaves where neighbouring map
// entries jump.
void RepairMapSeams(const LdcImage& image, const CorrectionTableRecord& map, int threshold);
// Repairs the seam at (row, column): kind 3 averages the four neighbours,
// kind 1 ramps along the row, kind 2 along the column.
void RepairSeamRun(const LdcImage& image, int kind, int horizontalDifference,
                   int verticalDifference, int row, int column);
// Largest margin / width of the table for that zoom position, 0 below
// 0.001; 114 without a table.
int TableCropRatio(IPString folder, LdcSize size, int zoomPosition, float* ratio);

}  // namespace km
