/*
 * Turns six lens-distortion coefficients into a table that gives each output pixel its source
 * position, and moves such tables between memory and disk. Every table starts from the same row
 * model, whose positions are limited to the image; the hundredths tables also record how far in
 * from each edge limiting occurred. A table can be streamed to its file row by row, or built in a
 * caller's record and saved from there in one piece. Loading fills either a caller's record or the
 * correction engine's own state. The calibration engine's buffers are set up and freed here too,
 * and saving borrows one of them when it is large enough.
 */
#include "alg/LdcTable.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "KMLog.h"
#include "alg/IPFile.h"
#include "alg/LdcEngine.h"

namespace km {

const char LdcAlgorithmVersionField[LdcVersionBytes] = {'1', '.', '0', '.', '5', ' ', ' ', ' ', ' ', '\0'};
const char LdcSoftVersionField[LdcVersionBytes] = {'1', '.', '0', '.', '1', ' ', ' ', ' ', ' ', '\0'};

namespace {

IPString Number(int value) {
  IPString text;
  return IPString::Format(text, "%d", value);
}

// The 48 bytes that start every table file.
void FillFileHeader(unsigned char* out, const CorrectionTableHeader& header) {
  // Algorithm version at byte 0, software version at 10, margins and size at 20. A record in
  // memory keeps the two versions the other way round.
  memcpy(out, LdcAlgorithmVersionField, LdcVersionBytes);
  memcpy(out + LdcVersionBytes, LdcSoftVersionField, LdcVersionBytes);
  memcpy(out + 2 * LdcVersionBytes, &header, sizeof header);
}

// One stored position x 100: truncated, then limited to [100, (n - 1) x 100]
// with a position beyond the last pixel stored as n - 2. Tells which limit
// applied (-1 raised, 1 lowered, 0 none). The value is limited in floating
// point before it becomes an integer.
int32_t LimitHundredths(double position, int32_t n, int& limited) {
  const double v = position * 100.0;
  // The comparison is negated so that a position that is not a number also lands here instead of
  // reaching the integer conversion. With n = 100, 99.005 gives 9900.5, below 9901, and is stored
  // as 9900; 99.02 gives 9902 and becomes 9800.
  if (!(v < double(n - 1) * 100.0 + 1.0)) {
    limited = 1;
    return (n - 2) * 100;
  }
  if (v < 100.0) {
    limited = -1;
    return 100;
  }
  limited = 0;
  return int32_t(v);
}

// The same in whole pixels: rounded, beyond the last pixel n - 2, before the
// first 1.
int32_t LimitPixel(double position, int32_t n) {
  // Adding a half makes the later truncation round to nearest. With n = 100, 99.4 becomes 99, 99.5
  // reaches 100 and becomes 98, and 0.4 becomes 1.
  const double v = position + 0.5;
  if (!(v < double(n))) return n - 2;
  if (v < 1.0) return 1;
  return int32_t(v);
}

// Margins of the pixels whose positions were limited.
struct MarginTracker {
  int32_t width, height;
  // Raised positions are followed from the low edge inwards and lowered ones from the high edge
  // inwards, so these start at the outermost column and row.
  int32_t lastRaisedColumn = 0, lastRaisedRow = 0;
  int32_t firstLoweredColumn, firstLoweredRow;
  MarginTracker(int32_t w, int32_t h)
      : width(w), height(h), firstLoweredColumn(w - 1), firstLoweredRow(h - 1) {}
  // One limited pixel is enough to move the margin to its column, so the result is the worst case
  // over all rows. The order in which pixels arrive does not matter.
  void Column(int32_t column, int limited) {
    if (limited < 0 && column > lastRaisedColumn) lastRaisedColumn = column;
    if (limited > 0 && column < firstLoweredColumn) firstLoweredColumn = column;
  }
  void Row(int32_t row, int limited) {
    if (limited < 0 && row > lastRaisedRow) lastRaisedRow = row;
    if (limited > 0 && row < firstLoweredRow) firstLoweredRow = row;
  }
  // Left and top are the index of the innermost raised column or row, right and bottom a distance
  // from the far edge. For width 100 with column 95 the first one lowered, right is 5; with none
  // lowered it is 1.
  CorrectionTableHeader Header() const {
    CorrectionTableHeader h;
    h.top = lastRaisedRow;
    h.bottom = height - firstLoweredRow;
    h.left = lastRaisedColumn;
    h.right = width - firstLoweredColumn;
    h.largest = std::max(std::max(h.top, h.bottom), std::max(h.left, h.right));
    h.width = width;
    h.height = height;
    return h;
  }
};

// One row of table entries of the model, limited, margins tracked.
void TableRow(const double* k, int32_t width, int32_t height, int32_t row, double* sx, double* sy,
              int32_t* out, MarginTracker& margins) {
  LdcModelRow(k, width, height, row, sx, sy);
  for (int32_t col = 0; col < width; ++col) {
    int limitedX, limitedY;
    out[2 * col] = LimitHundredths(sx[col], width, limitedX);
    out[2 * col + 1] = LimitHundredths(sy[col], height, limitedY);
    // The x limit decides the side margins and the y limit the top and bottom ones, so a pixel can
    // count towards both.
    margins.Column(col, limitedX);
    margins.Row(row, limitedY);
  }
}

int NotWritten(const IPString& path) {
  KM_LOG(LOG_ERROR, "lens table %s could not be written", path.Text());
  return AlgTableNotWritten;
}

// Guards every build and save: the byte size must be nonzero and the block must hold one pair of
// int32, 8 bytes, per pixel.
bool RecordHolds(const CorrectionTableRecord* record, int32_t width, int32_t height) {
  const size_t bytes = TableBytes(width, height);
  return record && record->table && record->header && bytes && record->tableEntries >= bytes / 8;
}

}  // namespace

// The folder is joined as it is, so it has to end in a separator: "ldc/" with 640, 480 and zoom 1
// gives "ldc/CorrectionTable_640x480_zoom1.txt".
IPString CorrectionTablePath(const IPString& folder, int32_t width, int32_t height, int zoom) {
  return folder + "CorrectionTable_" + Number(width) + "x" + Number(height) + "_" + "zoom" +
         Number(zoom) + ".txt";
}

IPString CorrectionTablePathNoZoom(const IPString& folder, int32_t width, int32_t height) {
  return folder + "CorrectionTable_" + Number(width) + "x" + Number(height) + ".txt";
}

bool LdcCoefficientsFinite(const double* k) {
  if (!k) return false;
  for (int i = 0; i < LdcCoefficientCount; ++i)
    if (!std::isfinite(k[i])) return false;
  return true;
}

void LdcModelRow(const double* k, int32_t width, int32_t height, int32_t row, double* sourceX,
                 double* sourceY) {
  // Coordinates are measured from pixel (width / 2, height / 2) in integer division, so for width
  // 5 column 2 is the centre.
  const float y = float(row - height / 2);
  for (int32_t col = 0; col < width; ++col) {
    const float x = float(col - width / 2);
    const double X = x, Y = y;
    // The squared radius is computed in float and only then widened. Doing it in double could
    // change the last digits of large radii and so some stored entries.
    const double r2 = double(x * x + y * y);
    // The radial, tangential and squared-radius terms add up to the shift that is subtracted from
    // the output position. With only k[0] = 0.000001, 50 columns right of the centre on the centre
    // row, r2 is 2500 and dx 0.125; column 150 then reads from 149.875, stored as 14987.
    const double dx = k[0] * X * r2 + k[2] * (3 * X * X + Y * Y) + 2 * k[3] * X * Y + k[4] * r2;
    const double dy = k[1] * Y * r2 + k[3] * (X * X + 3 * Y * Y) + 2 * k[2] * X * Y + k[5] * r2;
    sourceX[col] = double(col) - dx;
    sourceY[col] = double(row) - dy;
  }
}

int LdcCalibrationInit(int32_t width, int32_t height, int32_t bits) {
  LdcCalibrationState& s = CalibrationState();
  // Negative sizes count as zero, which keeps them from turning into huge unsigned values.
  const size_t w = width > 0 ? size_t(width) : 0, h = height > 0 ? size_t(height) : 0;
  s.gray.Allocate(w * h * size_t(bits > 0 ? bits : 0) / 8, true);
  s.columns.assign(w, 0);
  s.rows.assign(h, 0);
  s.rectColumns.assign(w, 0);
  s.rectRows.assign(h, 0);
  s.started = true;
  return 0;
}

int LdcCalibrationRelease() {
  LdcCalibrationState& s = CalibrationState();
  s.gray.Release();
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<int32_t>().swap(s.columns);
  std::vector<int32_t>().swap(s.rows);
  std::vector<int32_t>().swap(s.rectColumns);
  std::vector<int32_t>().swap(s.rectRows);
  s.started = false;
  return 0;
}

int LdcCalibrationInitWithTables(int32_t width, int32_t height, int32_t bits, int32_t format) {
  LdcCalibrationInit(width, height, bits);
  LdcCalibrationState& s = CalibrationState();
  const size_t pixels = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0);
  // The sample buffer has format + 1 bytes per pixel, or one for a negative format.
  s.samples.Allocate(pixels * size_t(format >= 0 ? format + 1 : 1), true);
  s.table.Allocate(pixels * 8, true);
  s.header.Allocate(LdcHeaderBlockBytes, true);
  // Sized for a whole table file, which lets SaveCorrectionTable assemble one here without
  // allocating.
  s.file.Allocate(pixels * 8 + LdcHeaderFileBytes, true);
  return 0;
}

int LdcCalibrationReleaseWithTables() {
  LdcCalibrationState& s = CalibrationState();
  s.samples.Release();
  s.table.Release();
  s.header.Release();
  s.file.Release();
  return LdcCalibrationRelease();
}

int LdcWriteTable(const LdcImage& image, IPString folder, const double* coefficients, int zoom) {
  const int32_t width = image.width, height = image.height;
  if (!TableBytes(width, height)) return AlgNoData;
  const IPString path = CorrectionTablePath(folder, width, height, zoom);
  IPFile file;
  if (!file.OpenTemporary(path)) return NotWritten(path);
  unsigned char head[LdcHeaderFileBytes];
  // A zero header holds the place, because the margins are known only after the last row.
  FillFileHeader(head, CorrectionTableHeader{});
  if (!file.Write(head, sizeof head)) return NotWritten(path);
  // Without usable coefficients the temporary file goes and the old table
  // stays.
  if (!LdcCoefficientsFinite(coefficients)) return AlgMissing;
  std::vector<double> sx(static_cast<size_t>(width)), sy(static_cast<size_t>(width));
  std::vector<int32_t> row(static_cast<size_t>(width) * 2);
  MarginTracker margins(width, height);
  for (int32_t y = 0; y < height; ++y) {
    TableRow(coefficients, width, height, y, sx.data(), sy.data(), row.data(), margins);
    if (!file.Write(row.data(), row.size() * sizeof(int32_t))) return NotWritten(path);
  }
  const CorrectionTableHeader header = margins.Header();
  // Goes back to byte 20, just after the two versions, to put the real margins over the zeros. The
  // commit must come last, since it is what puts the finished file in place of the old one.
  if (!file.Seek(2 * LdcVersionBytes) || !file.Write(&header, sizeof header) || !file.Commit())
    return NotWritten(path);
  return AlgOk;
}

// Height comes before width here and in BuildPixelMap, the reverse of the other functions; swapped
// arguments would compile without complaint.
int BuildCorrectionMap(int32_t height, int32_t width, const double* coefficients,
                       CorrectionTableRecord* record) {
  if (!LdcCoefficientsFinite(coefficients) || !RecordHolds(record, width, height))
    return AlgMissing;
  std::vector<double> sx(static_cast<size_t>(width)), sy(static_cast<size_t>(width));
  MarginTracker margins(width, height);
  for (int32_t y = 0; y < height; ++y)
    TableRow(coefficients, width, height, y, sx.data(), sy.data(),
             record->table + size_t(y) * width * 2, margins);
  *record->header = margins.Header();
  return AlgOk;
}

int BuildPixelMap(int32_t height, int32_t width, const double* coefficients,
                  CorrectionTableRecord* record) {
  if (!LdcCoefficientsFinite(coefficients) || !RecordHolds(record, width, height))
    return AlgMissing;
  std::vector<double> sx(static_cast<size_t>(width)), sy(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    LdcModelRow(coefficients, width, height, y, sx.data(), sy.data());
    int32_t* out = record->table + size_t(y) * width * 2;
    for (int32_t x = 0; x < width; ++x) {
      // Entries are whole pixels, not hundredths, and the record's header is left as it was.
      out[2 * x] = LimitPixel(sx[x], width);
      out[2 * x + 1] = LimitPixel(sy[x], height);
    }
  }
  return AlgOk;
}

int SaveCorrectionTable(int32_t width, int32_t height, IPString folder,
                        CorrectionTableRecord* record, int zoom) {
  if (!RecordHolds(record, width, height)) return AlgMissing;
  const size_t tableBytes = TableBytes(width, height);
  const size_t total = tableBytes + LdcHeaderFileBytes;
  LdcCalibrationState& s = CalibrationState();
  std::vector<unsigned char> own;
  unsigned char* buffer = s.file.Data();
  // The engine's buffer may be absent or sized for a smaller image; a local one then takes its
  // place for this call.
  if (!s.file.Holds(total)) {
    own.resize(total);
    buffer = own.data();
  }
  FillFileHeader(buffer, *record->header);
  memcpy(buffer + LdcHeaderFileBytes, record->table, tableBytes);
  // The record's versions are set before the file is opened, so they change even when writing
  // fails.
  memcpy(record->version, LdcSoftVersionField, LdcVersionBytes);
  memcpy(record->version + LdcVersionBytes, LdcAlgorithmVersionField, LdcVersionBytes);
  const IPString path = CorrectionTablePath(folder, width, height, zoom);
  IPFile file;
  if (!file.OpenTemporary(path) || !file.Write(buffer, total) || !file.Commit())
    return NotWritten(path);
  return AlgOk;
}

int LoadCorrectionTable(int32_t width, int32_t height, IPString folder,
                        CorrectionTableRecord* record) {
  if (!record || !record->header) return AlgMissing;
  // A block too small for a table of this size is the caller's fault.
  if (record->table && TableBytes(width, height) && !RecordHolds(record, width, height))
    return AlgMissing;
  IPFile file;
  unsigned char head[LdcHeaderFileBytes];
  // The checks run in order and stop at the first failure. A read that fails partway may already
  // have overwritten part of the caller's block.
  const bool usable = record->table &&
                      OpenTableFile(file, CorrectionTablePathNoZoom(folder, width, height),
                                    width, height) &&
                      file.Read(head, sizeof head) &&
                      file.Read(record->table, TableBytes(width, height));
  if (!usable) {
    // A missing file still returns AlgOk, so callers have to test the table pointer. Whoever owns
    // the block needs another copy of its address, and must set the pointer again before the next
    // load. The four side margins keep their earlier values.
    record->table = nullptr;
    record->header->largest = 0;
    record->header->width = width;
    record->header->height = height;
    return AlgOk;
  }
  memcpy(record->version + LdcVersionBytes, head, LdcVersionBytes);
  memcpy(record->version, head + LdcVersionBytes, LdcVersionBytes);
  memcpy(record->header, head + 2 * LdcVersionBytes, sizeof(CorrectionTableHeader));
  return AlgOk;
}

int LoadCorrectionTableFile(int32_t width, int32_t height, IPString folder) {
  LdcCorrectionState& s = CorrectionState();
  IPFile file;
  if (!OpenTableFile(file, CorrectionTablePathNoZoom(folder, width, height), width, height))
    return AlgNoTable;
  unsigned char head[LdcHeaderFileBytes];
  // Both blocks are filled locally and moved into the engine only after every read has succeeded,
  // so a failed load leaves the previously loaded table and versions in use.
  LdcBuffer header, table;
  header.Allocate(LdcHeaderBlockBytes, true);
  table.Allocate(TableBytes(width, height));
  if (!file.Read(head, sizeof head) || !file.Read(table.Data(), table.Size())) return AlgNoTable;
  memcpy(s.algorithmVersion, head, LdcVersionBytes);
  memcpy(s.softVersion, head + LdcVersionBytes, LdcVersionBytes);
  memcpy(header.Data(), head + 2 * LdcVersionBytes, sizeof(CorrectionTableHeader));
  s.loadedHeader = std::move(header);
  s.loadedTable = std::move(table);
  return AlgOk;
}

int GetCorrectionHeader(CorrectionTableHeader* header, int selector) {
  LdcCorrectionState& s = CorrectionState();
  if (!s.headerBlock.Present()) return AlgNoHeaderBlock;
  if (!header) return AlgMissing;
  // Any other selector leaves the output untouched and still returns AlgOk.
  if (selector == 0 || selector == 1) *header = s.storedHeaders[selector];
  return AlgOk;
}

}  // namespace km
