// The map-table variant of the lens-distortion chain: a calibration that
// builds the whole table in memory and saves it in one piece, corrections
// that interpolate from a table held in memory in floating point (loaded
// for every call, or one of two tables loaded at start-up chosen by image
// size), a second entry of the streamed correction, and the start and
// release operations of these engines. They share the engines' state with
// the streamed chain and run one at a time.
#pragma once

#include <cstdint>

#include "alg/AlgTypes.h"
#include "alg/IPString.h"

namespace km {

// Reduces a source of more than 8 bits to 8 bits in place (the caller's
// image changes), builds and saves the table of its size and zoom index.
// 102, 1003, 105, 1002 (coefficients unusable) or 112 (not written).
int LdcCreateMapTable(LdcImage& src, IPString folder, int zoom);
// Loads "<folder>CorrectionTable_<W>x<H>.txt" while the load-on-apply flag
// is set (108 without it), interpolates, cuts out and releases the table.
// 1002 without a table or samples.
int MapTableApply(const LdcImage& src, const LdcImage& dst, IPString folder, int threshold);
int MapTableApplyFile(const LdcImage& src, const LdcImage& dst, IPString folder, int threshold);
// With the preloaded table of the source's size; any other size (or no
// table) is copied unchanged.
void MapTableApplyPreloaded(const LdcImage& src, const LdcImage& dst, int threshold);
// The streamed correction, for the segment engine.
int SegmentTableApply(IPString folder, const LdcImage& src, const LdcImage& dst, int threshold,
                      bool crop, int zoom);

void MapTableInit();
// Loads the tables of both sizes; 108 when one of them is missing.
int MapTableInitPair(IPString folder1, int32_t width1, int32_t height1, IPString folder2,
                     int32_t width2, int32_t height2);
// Buffers for 50-row segments of width1, and the headers of both sizes'
// tables as the stored headers.
int SegmentTableInit(int32_t width1, int32_t height1, int32_t width2, int32_t height2,
                     IPString folder);
void MapTableRelease();
void MapTablePairRelease();
void SegmentTableRelease();

}  // namespace km
