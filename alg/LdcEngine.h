// The program-wide state of the lens-distortion engines: the calibration
// engine's work buffers, the correction engine's buffers, the header and
// version texts of the last table read, the loaded table of the map-table
// variant and the two stored table headers. One calibration or correction
// runs at a time; nothing here is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "alg/LdcTable.h"

namespace km {

// A block of bytes that knows its size.
class LdcBuffer {
 public:
  unsigned char* Data() const { return m_data.get(); }
  size_t Size() const { return m_data ? m_size : 0; }
  bool Holds(size_t bytes) const { return m_data && m_size >= bytes; }
  bool Present() const { return m_data != nullptr; }
  // A new block of that size (zero-filled when asked) in place of the old.
  void Allocate(size_t bytes, bool zero = false);
  // Allocates when absent or smaller than that.
  void AtLeast(size_t bytes, bool zero = false) {
    if (!Holds(bytes)) Allocate(bytes, zero);
  }
  void Release() {
    m_data.reset();
    m_size = 0;
  }

 private:
  std::unique_ptr<unsigned char[]> m_data;
  size_t m_size = 0;
};

struct LdcCalibrationState {
  bool started = false;
  LdcBuffer gray;  // width x height x bits / 8
  // Counts of the whole-image projections and of the rectangle projections.
  std::vector<int32_t> columns, rows, rectColumns, rectRows;
  // Started with tables: the record's blocks and the file buffer.
  LdcBuffer samples, table, header, file;
};

// A table loaded whole at start-up.
struct LdcPreloadedTable {
  LdcBuffer header;  // 784 bytes, the header first
  LdcBuffer table;   // width x height entry pairs
  CorrectionTableHeader headerValue = {};
  CorrectionTableRecord record;
};

struct LdcCorrectionState {
  bool started = false;  // also the map-table variant's load-on-apply flag
  LdcBuffer cutOut;      // width x height x 2
  LdcBuffer headerRead;  // 48
  LdcBuffer mapTable;    // entries of one segment at a time
  LdcBuffer headerBlock;  // 784; starts with the header of the last table read
  LdcBuffer fileRead;
  char algorithmVersion[LdcVersionBytes] = {};
  char softVersion[LdcVersionBytes] = {};
  // The header of the last table read, also kept at the start of the header
  // block while there is one.
  CorrectionTableHeader lastHeader = {};
  // The map-table variant's tables: loaded per apply, and stored headers.
  LdcBuffer loadedHeader;
  LdcBuffer loadedTable;
  // Stored headers: [1] of the first size, [0] of the second (the
  // selectors of GetCorrectionHeader).
  CorrectionTableHeader storedHeaders[2] = {};
  LdcPreloadedTable preloaded[2];
};

LdcCalibrationState& CalibrationState();
LdcCorrectionState& CorrectionState();

// The header of the last table read.
CorrectionTableHeader LastTableHeader();
// Records the header, and the fallback header of a missing table: largest
// margin 0, the image's width and height.
void SetLastTableHeader(const CorrectionTableHeader& header);
void SetMissingTableHeader(int32_t width, int32_t height);

// Opens a table file for reading ("r+b") and accepts it only when its size
// is 48 + width x height x 8 bytes.
class IPFile;
bool OpenTableFile(IPFile& file, const IPString& path, int32_t width, int32_t height);
// Bytes of width x height entry pairs; 0 for sizes that are not positive or
// too large.
size_t TableBytes(int32_t width, int32_t height);

}  // namespace km
