/*
 * Holds the state of calibration and correction in two objects created on first use and never
 * destroyed, and keeps the last table header the same in both its places. A table file is accepted
 * on its length alone, which follows from the image size. On success OpenTableFile leaves the file
 * open for the caller to read.
 */
#include "alg/LdcEngine.h"

#include <cstring>

#include "KMLog.h"
#include "alg/IPFile.h"

namespace km {

// The old block is freed and its contents are not carried over, so pointers into it dangle. Zero
// bytes still gives a one-byte block: Present() is then true while Size() is 0.
void LdcBuffer::Allocate(size_t bytes, bool zero) {
  m_data.reset(zero ? new unsigned char[bytes ? bytes : 1]() : new unsigned char[bytes ? bytes : 1]);
  m_size = bytes;
}

LdcCalibrationState& CalibrationState() {
  static LdcCalibrationState* state = new LdcCalibrationState;
  return *state;
}

LdcCorrectionState& CorrectionState() {
  static LdcCorrectionState* state = new LdcCorrectionState;
  return *state;
}

CorrectionTableHeader LastTableHeader() { return CorrectionState().lastHeader; }

void SetLastTableHeader(const CorrectionTableHeader& header) {
  LdcCorrectionState& s = CorrectionState();
  s.lastHeader = header;
  if (s.headerBlock.Holds(sizeof header)) memcpy(s.headerBlock.Data(), &header, sizeof header);
}

void SetMissingTableHeader(int32_t width, int32_t height) {
  CorrectionTableHeader header = LastTableHeader();
  header.largest = 0;
  header.width = width;
  header.height = height;
  SetLastTableHeader(header);
}

size_t TableBytes(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return 0;
  return size_t(width) * size_t(height) * 8;
}

bool OpenTableFile(IPFile& file, const IPString& path, int32_t width, int32_t height) {
  const size_t bytes = TableBytes(width, height);
  if (!bytes || !file.Open(path, 0)) return false;
  const int64_t size = file.Size();
  // For 100 x 50 the file must have 40000 + 48 = 40048 bytes; a longer file is refused like a
  // shorter one.
  if (size != int64_t(bytes) + LdcHeaderFileBytes) {
    KM_LOG(LOG_WARNING, "lens table %s has %lld bytes instead of %lld: not used", path.Text(),
           static_cast<long long>(size), static_cast<long long>(bytes) + LdcHeaderFileBytes);
    file.Close();
    return false;
  }
  return true;
}

}  // namespace km
