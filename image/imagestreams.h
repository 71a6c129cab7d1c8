// Buffered file streams of the file forms of wxImage::LoadFile and SaveFile.
// They keep small reads and writes (headers, markers, the toolkit readers'
// bytes) from becoming system calls, and hand reads and writes of at least
// a buffer's size straight to the file, so that a frame's strip moves
// between the file and the image without a copy.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <wx/file.h>
#include <wx/stream.h>

namespace km {

class ImageFileReadStream : public wxInputStream {
 public:
  ImageFileReadStream(const wxString& name, size_t bufferSize);

  bool IsSeekable() const override { return true; }
  wxFileOffset GetLength() const override { return m_file.Length(); }
  // As Read, without first clearing the whole destination as the toolkit's
  // streams do.
  size_t ReadDirect(void* buffer, size_t size);

 protected:
  size_t OnSysRead(void* buffer, size_t size) override;
  wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override;
  wxFileOffset OnSysTell() const override;

 private:
  wxFile m_file;
  std::vector<unsigned char> m_buffer;
  // File offset of m_buffer[0]; the file stands at m_start + m_end.
  wxFileOffset m_start = 0;
  size_t m_position = 0;
  size_t m_end = 0;
};

class ImageFileWriteStream : public wxOutputStream {
 public:
  enum class Mode {
    // Creates the file or truncates it, and writes it in place.
    InPlace,
    // Writes a temporary file beside the file (beside the file a symbolic
    // link names), which takes the file's place, with its mode, only on
    // Commit. Names that are not regular files (devices, FIFOs) are written
    // in place.
    Whole
  };

  ImageFileWriteStream(const wxString& name, size_t bufferSize, Mode mode = Mode::InPlace);
  // Closes the file; a whole file that was not committed is removed.
  ~ImageFileWriteStream() override;

  bool IsSeekable() const override { return true; }
  wxFileOffset GetLength() const override;
  // Hands the buffered bytes to the file; a failed write leaves the stream
  // in error.
  void Sync() override;
  // Writes what is buffered, flushes a whole file to the disk and closes
  // the file: false when any of it fails or any write failed before. Later
  // calls give the same answer.
  bool Close() override;
  // Closes the file and puts a whole file in the place of the old one (the
  // rename reaching the disk too): false, with the old file untouched, when
  // anything failed.
  bool Commit();

 protected:
  size_t OnSysWrite(const void* buffer, size_t size) override;
  wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override;
  wxFileOffset OnSysTell() const override;

 private:
  bool Flush();
  // The whole block to the file.
  bool WriteToFile(const void* data, size_t size);
  // Opens a new temporary file beside the target with that mode (-1: the
  // usual mode of a new file).
  bool OpenTemporary(const std::string& target, int mode);

  wxFile m_file;
  std::vector<unsigned char> m_buffer;
  size_t m_used = 0;
  // A whole file: where it goes and where it is written until then.
  std::string m_target;
  std::string m_temporary;
};

}  // namespace km
