// The information trailer of image files that leave the cabinet (exports,
// saves from the capture screen, web downloads): 1024 bytes of text with
// the capture information of a record, zero-filled, appended after the
// image data.
//
//   FrameStash_Futter[MaxIntensity:65535][ExposureTime:1.000]
//   [PhotoDay:2017/03/05][PhotTime:09:07:03][ContrastMinStr:0]
//   [ContrastMaxStr:65535][DeviceName:Bandscope9K][ProductID:111][IRIS:3]
//   [Focus:12][FilterNo:1][FilterName:EtBr][Illuminator:TransUV]
//
// (one line in the file, without separators).
#pragma once

#include <array>
#include <cstddef>

#include "data/KMCaptureRecord.h"

namespace km {

constexpr size_t ImageTrailerSize = 1024;
using ImageTrailer = std::array<char, ImageTrailerSize>;

// The longest filter name the trailer holds, in bytes of UTF-8; a longer
// name is cut at a character boundary.
constexpr size_t TrailerFilterNameBytes = 114;

// The trailer of a record. The exposure time is that of the record's level
// in the exposure table, 0.000 for a level outside it; the contrast limits
// are fractions of 65535, cut toward zero (NaN reads 0, values beyond the
// integers are held at their ends).
ImageTrailer MakeImageTrailer(const KMCaptureRecord& record);

// Appends the trailer to an image file that was just written. False, with a
// log line, when the file does not exist (it is never created), is no
// regular file or cannot be opened, and when the block could not be written
// whole (the file is then cut back to its old length).
bool AppendImageTrailer(const KMCaptureRecord& record, const char* path);

}  // namespace km
