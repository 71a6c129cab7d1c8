// The lens-distortion correction table: its file, its in-memory record, the
// distortion model that fills it, and the calibration engine's buffers.
//
// File "CorrectionTable_<W>x<H>_zoom<Z>.txt" (not text despite the name),
// little-endian: algorithm version "1.0.5" (10 bytes), software version
// "1.0.1" (10 bytes), the seven int32 of CorrectionTableHeader, then for
// every pixel, rows top to bottom, the source position x 100 and y x 100 as
// int32. A file whose size is not 48 + W x H x 8 bytes counts as missing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "alg/AlgTypes.h"
#include "alg/IPString.h"

namespace km {

constexpr int LdcHeaderFileBytes = 48;
constexpr int LdcHeaderBlockBytes = 784;
constexpr int LdcVersionBytes = 10;
// The version fields as written: five characters, four spaces, a zero byte.
extern const char LdcAlgorithmVersionField[LdcVersionBytes];  // "1.0.5    "
extern const char LdcSoftVersionField[LdcVersionBytes];       // "1.0.1    "

struct CorrectionTableHeader {
  int32_t top;
  int32_t bottom;
  int32_t left;
  int32_t right;
  int32_t largest;
  int32_t width;
  int32_t height;
};
static_assert(sizeof(CorrectionTableHeader) == 28, "the header is seven int32");

// A table in memory. The header and the table belong to whoever set the
// pointers; tableEntries is the number of (x, y) pairs the table block
// holds, and no operation writes or reads a table beyond it.
struct CorrectionTableRecord {
  char version[2 * LdcVersionBytes] = {};  // software version, then algorithm version
  CorrectionTableHeader* header = nullptr;
  int32_t* table = nullptr;
  unsigned char* samples = nullptr;
  size_t tableEntries = 0;
};

// Distortion coefficients in the order kx, ky, p1, p2, cx, cy.
constexpr int LdcCoefficientCount = 6;

// "<folder>CorrectionTable_<W>x<H>_zoom<Z>.txt" and the name without the
// zoom part, "<folder>CorrectionTable_<W>x<H>.txt".
IPString CorrectionTablePath(const IPString& folder, int32_t width, int32_t height, int zoom);
IPString CorrectionTablePathNoZoom(const IPString& folder, int32_t width, int32_t height);

// The calibration engine: gray buffer and projection counts of the
// control-point detection, sized for the largest image it serves.
int LdcCalibrationInit(int32_t width, int32_t height, int32_t bits);
int LdcCalibrationRelease();
// Also the record's sample buffer, a table block, a header block and the
// buffer a whole table file is assembled in.
int LdcCalibrationInitWithTables(int32_t width, int32_t height, int32_t bits, int32_t format);
int LdcCalibrationReleaseWithTables();

// Writes the table of the model for the image's size: 112 when the file
// cannot be created or is written short, 1002 without finite coefficients
// (no file is touched then). Written whole.
int LdcWriteTable(const LdcImage& image, IPString folder, const double* coefficients, int zoom);
// The same entries, limits and header into a record.
int BuildCorrectionMap(int32_t height, int32_t width, const double* coefficients,
                       CorrectionTableRecord* record);
// Whole-pixel source positions, limited to [1, W - 2] beyond the edges; no
// header.
int BuildPixelMap(int32_t height, int32_t width, const double* coefficients,
                  CorrectionTableRecord* record);
// Writes a record in one piece: 1002 without header or table, 112 when the
// file cannot be created or is written short.
int SaveCorrectionTable(int32_t width, int32_t height, IPString folder,
                        CorrectionTableRecord* record, int zoom);
// Reads "<folder>CorrectionTable_<W>x<H>.txt" into the record; without a
// usable file the record's table pointer is cleared and its header says
// largest margin 0, width W, height H. 0, or 1002 without a record that can
// hold the table.
int LoadCorrectionTable(int32_t width, int32_t height, IPString folder,
                        CorrectionTableRecord* record);
// Reads the same file into the engine's loaded table (new header and table
// blocks); 108 without a usable file.
int LoadCorrectionTableFile(int32_t width, int32_t height, IPString folder);
// Copies stored header 0 or 1; 1006 while the correction engine has no
// header block, 1002 without an output.
int GetCorrectionHeader(CorrectionTableHeader* header, int selector);

// Source positions of one row of the model, in pixels.
void LdcModelRow(const double* coefficients, int32_t width, int32_t height, int32_t row,
                 double* sourceX, double* sourceY);
// True when all six coefficients are finite.
bool LdcCoefficientsFinite(const double* coefficients);

}  // namespace km
