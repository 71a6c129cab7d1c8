/*
 * Formats a capture record as one fixed block of bracketed text fields and adds that block to the
 * end of an existing image file. MakeImageTrailer collects the pieces in a TrailerText, which owns
 * the block and its fill position, while small helpers turn raw record values into field text.
 * AppendImageTrailer checks the opened file before it builds the block, and after a short write it
 * tries to restore the old length.
 */
#include "data/KMImageTrailer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMLog.h"

namespace km {

namespace {

// Every piece of the trailer is at most this long, so that the text always
// fits the block.
constexpr size_t MaxPieceBytes = 127;

const char* IlluminatorTag(int light) {
  switch (light) {
    case 0:
    case 1:
      return "[Illuminator:EpiWhite]";
    case 2:
      return "[Illuminator:EpiBlue]";
    case 3:
      return "[Illuminator:EpiGreen]";
    case 4:
      return "[Illuminator:EpiRed]";
    case 5:
      return "[Illuminator:TransUV]";
    case 6:
      return "[Illuminator:EpiCyan]";
    case 8:
      return "[Illuminator:TransWhite]";
    // 7 and values outside 0 to 8 keep the field with an empty name, so the tag is present for
    // every record.
    default:
      return "[Illuminator:]";
  }
}

// A contrast limit as a count of 65535, cut toward zero.
int ContrastCount(float fraction) {
  const double count = static_cast<double>(fraction) * 65535.0;
  // NaN and both ends are tested before the cast, because converting a double outside the int
  // range is undefined. A limit of 0.5 gives 32767.5 and so 32767.
  if (std::isnan(count)) return 0;
  if (count >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (count <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(count);
}

double ExposureSeconds(int level) {
  if (!IsExposureLevel(level)) return 0.0;
  return ExposureTable[level] / 1000.0;
}

// The name as UTF-8, cut to the bytes the trailer has room for without
// splitting a character.
std::string FilterName(const wxString& name) {
  std::string narrow = ToCString(name);
  if (narrow.size() > TrailerFilterNameBytes) {
    // narrow[cut] is the first byte dropped. If a three-byte character fills bytes 113 to 115, cut
    // steps from 114 back to its lead byte at 113 and the whole character goes.
    size_t cut = TrailerFilterNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(narrow[cut]) & 0xC0) == 0x80) --cut;
    narrow.resize(cut);
  }
  return narrow;
}

class TrailerText {
 public:
  TrailerText() { m_block.fill('\0'); }
  void Add(const std::string& piece) {
    const size_t length = std::min(piece.size(), MaxPieceBytes);
    // A piece that would reach the last byte is dropped whole, so the block keeps a closing zero.
    if (m_used + length >= m_block.size()) return;  // cannot happen with 14 pieces
    memcpy(m_block.data() + m_used, piece.data(), length);
    m_used += length;
  }
  const ImageTrailer& Block() const { return m_block; }

 private:
  ImageTrailer m_block;
  size_t m_used = 0;
};

}  // namespace

ImageTrailer MakeImageTrailer(const KMCaptureRecord& r) {
  TrailerText text;
  text.Add("FrameStash_Futter");
  text.Add("[MaxIntensity:65535]");
  text.Add(FormatCLocale("[ExposureTime:%0.3f]", ExposureSeconds(r.exptime)));
  text.Add(FormatCLocale("[PhotoDay:%04d/%02d/%02d]", r.year, r.month, r.day));
  text.Add(FormatCLocale("[PhotTime:%02d:%02d:%02d]", r.hour, r.minute, r.second));
  text.Add(FormatCLocale("[ContrastMinStr:%d]", ContrastCount(r.ctmin)));
  text.Add(FormatCLocale("[ContrastMaxStr:%d]", ContrastCount(r.ctmax)));
  text.Add("[DeviceName:Bandscope9K]");
  text.Add("[ProductID:111]");
  text.Add(FormatCLocale("[IRIS:%d]", r.iris));
  text.Add(FormatCLocale("[Focus:%d]", r.focus));
  text.Add(FormatCLocale("[FilterNo:%d]", r.filter));
  // 12 bytes of label, up to 114 of name and the bracket make 127, exactly the length Add cuts at;
  // a longer name would lose its closing bracket.
  text.Add("[FilterName:" + FilterName(r.sfilter) + "]");
  text.Add(IlluminatorTag(r.light));
  return text.Block();
}

bool AppendImageTrailer(const KMCaptureRecord& record, const char* path) {
  // No O_CREAT: the trailer only ever follows image data that was written.
  // O_NONBLOCK keeps a FIFO of that name from blocking the open.
  const int fd = open(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    KM_LOG(LOG_ERROR, "Trailer: %s cannot be opened: %s", path, strerror(errno));
    return false;
  }
  struct stat st {};
  // Testing the descriptor, not the path, ensures that the file checked is the one written.
  // st_size is also the length to cut back to.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    KM_LOG(LOG_ERROR, "Trailer: %s is no image file", path);
    close(fd);
    return false;
  }
  const ImageTrailer block = MakeImageTrailer(record);
  size_t done = 0;
  while (done < block.size()) {
    // A write may take only part of the block, so each pass goes on from done.
    const ssize_t n = write(fd, block.data() + done, block.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == block.size();
  if (!ok) {
    KM_LOG(LOG_ERROR, "Trailer: %s: only %zu of %zu bytes written", path, done, block.size());
    if (ftruncate(fd, st.st_size) != 0) KM_LOG(LOG_ERROR, "Trailer: %s not cut back", path);
  }
  // close can report a write error that was held back until then, so its failure counts too.
  if (close(fd) != 0) ok = false;
  return ok;
}

}  // namespace km
