// Checks of files in the toolkit's formats before the toolkit's readers see
// them. Those readers take their headers on trust: they allocate whatever
// size a header claims (a file of a few dozen bytes can claim gigabytes),
// read data that is not there as if it were, and assert or fail on fields
// they do not expect. Each check reads the header (and, where the format
// keeps sizes deeper in the file, the blocks that hold them), refuses sizes
// beyond MaxToolkitPixels and fields the reader mishandles, and, where the
// format stores its pixels uncompressed, compares the data the header
// claims with the length of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/stream.h>

namespace km {

// More pixels than any image of this system holds (the largest, a print
// page, has less than a third of this): a claim beyond it is refused.
constexpr uint64_t MaxToolkitPixels = uint64_t(32) * 1024 * 1024;

// The file from the stream's position on, read by offset.
class ToolkitFileView {
 public:
  explicit ToolkitFileView(wxInputStream& stream);

  // False when the stream cannot tell its position.
  bool IsOk() const { return m_start != wxInvalidOffset; }
  // True when the file holds at least `bytes` bytes from its start; always
  // true for a stream that cannot tell its length.
  bool Holds(uint64_t bytes) const { return m_size < 0 || bytes <= uint64_t(m_size); }
  // Up to `count` bytes from offset `at`; fewer at the end of the file.
  std::string Read(uint64_t at, size_t count);
  // Puts the stream back where the view started; false when it cannot.
  bool Rewind();

 private:
  bool Seek(uint64_t at);

  wxInputStream& m_stream;
  wxFileOffset m_start;
  // Bytes from the start to the end of the file, -1 when unknown.
  wxFileOffset m_size = -1;
};

// A check answers nullptr for a file the toolkit's reader may have, or the
// message that refuses it.
using ToolkitFileCheck = const char* (*)(ToolkitFileView& file);

const char* CheckPnmFile(ToolkitFileView& file);
const char* CheckTgaFile(ToolkitFileView& file);
const char* CheckPcxFile(ToolkitFileView& file);
const char* CheckGifFile(ToolkitFileView& file);
const char* CheckPngFile(ToolkitFileView& file);
const char* CheckBmpFile(ToolkitFileView& file);
// Icons and cursors: every image of the directory.
const char* CheckIcoFile(ToolkitFileView& file);
// Animated cursors: every icon of the file.
const char* CheckAniFile(ToolkitFileView& file);
const char* CheckXpmFile(ToolkitFileView& file);

}  // namespace km
