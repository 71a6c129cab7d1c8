// Buffered file streams of the file forms of wxImage::LoadFile and SaveFile.
// They keep small reads and writes (headers, markers, the toolkit readers'
// bytes) from becoming system calls, and hand reads and writes of at least
// a buffer's size straight to the file, so that a frame's strip moves
// between the file and the image without a copy.
#pragma once

#include <cstddef>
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
  // Creates the file or truncates it.
  ImageFileWriteStream(const wxString& name, size_t bufferSize);
  ~ImageFileWriteStream() override;

  bool IsSeekable() const override { return true; }
  wxFileOffset GetLength() const override;
  // Hands the buffered bytes to the file; a failed write leaves the stream
  // in error.
  void Sync() override;
  // Writes what is buffered and closes the file: false when either fails or
  // any write failed before. Later calls give the same answer.
  bool Close() override;

 protected:
  size_t OnSysWrite(const void* buffer, size_t size) override;
  wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override;
  wxFileOffset OnSysTell() const override;

 private:
  bool Flush();
  // The whole block to the file.
  bool WriteToFile(const void* data, size_t size);

  wxFile m_file;
  std::vector<unsigned char> m_buffer;
  size_t m_used = 0;
};

}  // namespace km
