// The files the capture screen's actions write, without toolkit windows:
// the saved capture with its trailer (and the engineer-mode raw copy), the
// texts stamped on a print, one step of the dark-table run with its entry in
// "DarkSubtraction.txt", and the serial check file of the correction run.
#pragma once

#include <cstdint>
#include <string>

#include <wx/string.h>

#include "KMOs.h"
#include "data/KMCaptureRecord.h"
#include "image/image.h"

namespace km {

// ---- Save ----

// The export folder of a chosen folder: a trailing "/" or "\" removed (the
// chosen path itself is remembered as it is).
wxString ExportFolderOf(const wxString& chosen);
// ".jpg" for save type 2, ".bmp" for 3, ".tif" for any other.
const char* SaveExtension(int32_t saveType);
// "%04d%02d%02d_%02d%02d%02d" of the local time.
wxString SaveFileStem(const OsDateTime& now);
// The record whose trailer a saved capture carries: the time, number 1,
// the wanted lens, filter (with its name) and exposure level, contrast
// limits not automatic, all else the record's defaults.
KMCaptureRecord SaveTrailerRecord(const OsDateTime& now);
// Writes the capture to the path: with save type 1 its 8-bit copy (made in
// reduced, at the capture's own size), otherwise the capture itself in the
// format of the path's extension; then appends the trailer. False (with a
// log line) when the capture holds no frame, the file could not be written
// or the trailer could not be appended.
bool SaveCaptureFile(const wxImage& capture, wxImage& reduced, int32_t saveType,
                     const wxString& path, const KMCaptureRecord& trailer);
// The engineer-mode copy of the last frame, unprocessed: folder + "/" +
// stem + "_raw.tif". False when there is none or it could not be written.
bool SaveRawCopy(const wxImage& raw, const wxString& folder, const wxString& stem);

// ---- Print ----

// "Exposure : %0.3f s" of the level's time in seconds when that is above
// 1000 ms, else "Exposure : %d ms" (C locale; 0 ms for a level outside the
// table).
wxString PrintExposureText(int32_t level);
// "%04d/%02d/%02d %02d:%02d:%02d" of the local time.
wxString PrintDateText(const OsDateTime& now);

// ---- Correction tables ----

// Steps of one dark-table run: exposure levels 0 to 23.
constexpr int32_t CorrectionStepCount = 24;
// The summary of the dark steps in the correction folder.
constexpr const char* DarkSummaryFile = "DarkSubtraction.txt";
// One entry: "DarkImage_0_<level>.tif\tPASS(<result>)" or "...FAIL(<result>)",
// then "fMean=\t%.3f,\tfStdDev=\t%.3f,\tCapture Count=%d,\tTotal Count=%d\n"
// (C locale).
std::string DarkSummaryEntry(int32_t level, int result, float mean, float deviation,
                             int32_t step, int32_t total);
// One step of the run on the frame just grabbed (grabbed false: the grab
// failed): the dark check (limit 1200), its entry appended to the summary,
// and on a pass the dark image "DarkImage_0_<level>.tif" and, when the frame
// holds data, the three tables of 0 and (step - 1). A failed grab writes no
// image and no table and its entry reads FAIL(302) with mean and deviation
// 0. The check's result.
int RecordDarkStep(const wxImage& frame, bool grabbed, int32_t level, int32_t step);

// Writes the board serial into the serial check file (SerialCheckPath):
// its UTF-8 bytes, 16 at the most (cut at a character boundary), no line
// end, the file replaced whole. False (with a log line) when it could not
// be written.
bool WriteSerialCheckFile(const wxString& serial);
// The most bytes of the serial the board keeps, and so the file holds.
constexpr size_t SerialCheckBytes = 16;

}  // namespace km
