// The buffered file streams of the image file forms.
#include "image/imagestreams.h"

#include <algorithm>
#include <cstring>

namespace km {

ImageFileReadStream::ImageFileReadStream(const wxString& name, size_t bufferSize)
    : m_buffer(bufferSize) {
  if (!m_file.Open(name, wxFile::read)) m_lasterror = wxSTREAM_READ_ERROR;
}

size_t ImageFileReadStream::ReadDirect(void* buffer, size_t size) {
  // Bytes put back by Ungetch or Peek live in the base class: let it serve
  // them.
  if (m_wbackcur < m_wbacksize) return Read(buffer, size).LastRead();
  m_lastcount = OnSysRead(buffer, size);
  return m_lastcount;
}

size_t ImageFileReadStream::OnSysRead(void* buffer, size_t size) {
  unsigned char* out = static_cast<unsigned char*>(buffer);
  size_t done = std::min(size, m_end - m_position);
  memcpy(out, m_buffer.data() + m_position, done);
  m_position += done;
  while (done < size) {
    m_start += wxFileOffset(m_end);
    m_position = m_end = 0;
    const bool direct = size - done >= m_buffer.size();
    const ssize_t got = direct ? m_file.Read(out + done, size - done)
                               : m_file.Read(m_buffer.data(), m_buffer.size());
    if (got == wxInvalidOffset) {
      m_lasterror = wxSTREAM_READ_ERROR;
      return done;
    }
    if (got == 0) break;
    if (direct) {
      m_start += wxFileOffset(got);
      done += size_t(got);
    } else {
      m_end = size_t(got);
      m_position = std::min(size - done, m_end);
      memcpy(out + done, m_buffer.data(), m_position);
      done += m_position;
    }
  }
  if (done < size) m_lasterror = wxSTREAM_EOF;
  return done;
}

wxFileOffset ImageFileReadStream::OnSysSeek(wxFileOffset pos, wxSeekMode mode) {
  wxFileOffset target = pos;
  if (mode == wxFromCurrent) target += OnSysTell();
  if (mode == wxFromEnd) target += m_file.Length();
  if (target < 0) return wxInvalidOffset;
  if (target >= m_start && target <= m_start + wxFileOffset(m_end)) {
    m_position = size_t(target - m_start);
    return target;
  }
  const wxFileOffset reached = m_file.Seek(target, wxFromStart);
  if (reached == wxInvalidOffset) return wxInvalidOffset;
  m_start = reached;
  m_position = m_end = 0;
  return reached;
}

wxFileOffset ImageFileReadStream::OnSysTell() const { return m_start + wxFileOffset(m_position); }

ImageFileWriteStream::ImageFileWriteStream(const wxString& name, size_t bufferSize)
    : m_buffer(bufferSize) {
  if (!m_file.Create(name, true)) m_lasterror = wxSTREAM_WRITE_ERROR;
}

ImageFileWriteStream::~ImageFileWriteStream() { Close(); }

bool ImageFileWriteStream::WriteToFile(const void* data, size_t size) {
  if (!m_file.IsOpened() || m_file.Write(data, size) != size) {
    m_lasterror = wxSTREAM_WRITE_ERROR;
    return false;
  }
  return true;
}

bool ImageFileWriteStream::Flush() {
  const size_t used = m_used;
  m_used = 0;
  return used == 0 || WriteToFile(m_buffer.data(), used);
}

size_t ImageFileWriteStream::OnSysWrite(const void* buffer, size_t size) {
  if (m_used + size <= m_buffer.size()) {
    memcpy(m_buffer.data() + m_used, buffer, size);
    m_used += size;
    return size;
  }
  if (!Flush()) return 0;
  if (size >= m_buffer.size()) return WriteToFile(buffer, size) ? size : 0;
  memcpy(m_buffer.data(), buffer, size);
  m_used = size;
  return size;
}

wxFileOffset ImageFileWriteStream::OnSysSeek(wxFileOffset pos, wxSeekMode mode) {
  if (!Flush()) return wxInvalidOffset;
  return m_file.Seek(pos, mode);
}

wxFileOffset ImageFileWriteStream::OnSysTell() const {
  const wxFileOffset position = m_file.Tell();
  return position == wxInvalidOffset ? position : position + wxFileOffset(m_used);
}

wxFileOffset ImageFileWriteStream::GetLength() const {
  const wxFileOffset length = m_file.Length();
  if (length == wxInvalidOffset) return length;
  return std::max(length, OnSysTell());
}

void ImageFileWriteStream::Sync() { Flush(); }

bool ImageFileWriteStream::Close() {
  // A handler may close the stream itself before the file form does.
  if (m_file.IsOpened()) {
    const bool flushed = Flush();
    if (!m_file.Close() || !flushed) m_lasterror = wxSTREAM_WRITE_ERROR;
  }
  return IsOk();
}

}  // namespace km
