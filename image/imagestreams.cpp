// The buffered file streams of the image file forms.
#include "image/imagestreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <wx/intl.h>
#include <wx/log.h>

namespace km {

// Two wx streams put one memory block each between their callers and a wxFile. The reader keeps
// the file standing at the end of its block, so the caller's position is the block's file offset
// plus an index into it, and seeks inside the block cost no system call. The writer gathers bytes
// until the next write would not fit, and empties the block before it seeks or closes. For a whole
// file the order is open a temporary, write, close with fsync, rename; a non-empty m_temporary
// marks a save still to be committed or removed.
ImageFileReadStream::ImageFileReadStream(const wxString& name, size_t bufferSize)
    : m_buffer(bufferSize) {
  if (!m_file.Open(name, wxFile::read)) m_lasterror = wxSTREAM_READ_ERROR;
}

size_t ImageFileReadStream::ReadDirect(void* buffer, size_t size) {
  // Bytes put back by Ungetch or Peek live in the base class: let it serve
  // them.
  if (m_wbackcur < m_wbacksize) return Read(buffer, size).LastRead();
  // This call goes around the base class's Read, so the count that LastRead reports has to be set
  // here.
  m_lastcount = OnSysRead(buffer, size);
  return m_lastcount;
}

size_t ImageFileReadStream::OnSysRead(void* buffer, size_t size) {
  unsigned char* out = static_cast<unsigned char*>(buffer);
  size_t done = std::min(size, m_end - m_position);
  memcpy(out, m_buffer.data() + m_position, done);
  m_position += done;
  while (done < size) {
    // The block is used up: its end, where the file stands, becomes the start of the next one.
    // With a 4096-byte block, 96 bytes left in it and 10000 asked for, 96 are copied above and the
    // other 9904 are read directly.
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
  // A short read sets the end-of-file state even when some bytes were delivered.
  if (done < size) m_lasterror = wxSTREAM_EOF;
  return done;
}

wxFileOffset ImageFileReadStream::OnSysSeek(wxFileOffset pos, wxSeekMode mode) {
  wxFileOffset target = pos;
  if (mode == wxFromCurrent) target += OnSysTell();
  if (mode == wxFromEnd) target += m_file.Length();
  if (target < 0) return wxInvalidOffset;
  // The end itself counts as inside: with m_start 8192 and m_end 4096, a seek to 12288 only
  // empties the block, and the next read goes on from where the file already stands.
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

namespace {

// "a.tif" gives ".", "/a.tif" gives "/" and "/data/a.tif" gives "/data".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path a save to `path` replaces: symbolic links followed (a relative
// link from its own folder) to a name that is no link, or that does not
// exist yet. A loop of links ends at a link, which is then written in place
// and fails.
std::string FollowLinks(std::string path) {
  constexpr int MaxLinks = 40;
  for (int hop = 0; hop < MaxLinks; ++hop) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    char link[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
    if (length <= 0) break;
    // readlink does not terminate the text, so the string is built from the length.
    const std::string target(link, size_t(length));
    path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
  }
  return path;
}

}  // namespace

ImageFileWriteStream::ImageFileWriteStream(const wxString& name, size_t bufferSize, Mode mode)
    : m_buffer(bufferSize) {
  if (mode == Mode::Whole) {
    const std::string target = FollowLinks(std::string(name.utf8_str()));
    struct stat info;
    // lstat, not stat, so that a link left over from a loop is not taken for a regular file and
    // falls through to the in-place branch.
    const bool exists = lstat(target.c_str(), &info) == 0;
    if (!exists || S_ISREG(info.st_mode)) {
      // A replaced file keeps its mode; a new one gets the usual one.
      if (!OpenTemporary(target, exists ? int(info.st_mode & 07777) : -1)) {
        wxLogSysError(_("can't create file '%s'"), name);
        m_lasterror = wxSTREAM_WRITE_ERROR;
      }
      return;
    }
  }
  if (!m_file.Create(name, true)) m_lasterror = wxSTREAM_WRITE_ERROR;
}

bool ImageFileWriteStream::OpenTemporary(const std::string& target, int mode) {
  // Hidden beside the target, unique to this process and save.
  static std::atomic<unsigned> serial{0};
  const size_t slash = target.rfind('/');
  // For "/data/a.tif" in process 123 the first name is "/data/.a.tif.123-0". Sharing the target's
  // folder lets Commit use a plain rename.
  const std::string stem = FolderOf(target) + "/." +
                           (slash == std::string::npos ? target : target.substr(slash + 1)) + "." +
                           std::to_string(getpid()) + "-";
  constexpr int Attempts = 100;
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    const std::string temporary = stem + std::to_string(serial++);
    // O_EXCL makes the open fail on a name already present, so no other file is overwritten; the
    // next serial is tried instead.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    // The umask trims the mode given to open but not the one given to fchmod.
    if (mode >= 0 && fchmod(fd, mode_t(mode)) != 0) {
      close(fd);
      unlink(temporary.c_str());
      return false;
    }
    m_file.Attach(fd);
    m_target = target;
    m_temporary = temporary;
    return true;
  }
  return false;
}

ImageFileWriteStream::~ImageFileWriteStream() {
  Close();
  if (!m_temporary.empty()) unlink(m_temporary.c_str());
}

bool ImageFileWriteStream::WriteToFile(const void* data, size_t size) {
  if (!m_file.IsOpened() || m_file.Write(data, size) != size) {
    m_lasterror = wxSTREAM_WRITE_ERROR;
    return false;
  }
  return true;
}

bool ImageFileWriteStream::Flush() {
  const size_t used = m_used;
  // Emptied before the write, so bytes that failed are not sent again by a later flush or by the
  // destructor.
  m_used = 0;
  return used == 0 || WriteToFile(m_buffer.data(), used);
}

size_t ImageFileWriteStream::OnSysWrite(const void* buffer, size_t size) {
  if (m_used + size <= m_buffer.size()) {
    memcpy(m_buffer.data() + m_used, buffer, size);
    m_used += size;
    return size;
  }
  // Older bytes must reach the file first to keep the order. With a 4096-byte block holding 4000,
  // a write of 96 still fits; one of 100 sends the 4000 out and then starts the block anew.
  if (!Flush()) return 0;
  if (size >= m_buffer.size()) return WriteToFile(buffer, size) ? size : 0;
  memcpy(m_buffer.data(), buffer, size);
  m_used = size;
  return size;
}

wxFileOffset ImageFileWriteStream::OnSysSeek(wxFileOffset pos, wxSeekMode mode) {
  // The buffered bytes belong at the old position, and seeks from the current position or the end
  // must count them.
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
  // After a seek back the buffered bytes may lie inside the file: 50 bytes at offset 100 of a
  // 1000-byte file leave the length at 1000, while at offset 1000 they make it 1050.
  return std::max(length, OnSysTell());
}

void ImageFileWriteStream::Sync() { Flush(); }

bool ImageFileWriteStream::Close() {
  // A handler may close the stream itself before the file form does.
  if (m_file.IsOpened()) {
    // Both results are kept rather than returned at once, so the file is closed even after a
    // failed flush or fsync.
    const bool flushed = Flush();
    const bool synced = m_temporary.empty() || fsync(m_file.fd()) == 0;
    if (!m_file.Close() || !flushed || !synced) m_lasterror = wxSTREAM_WRITE_ERROR;
  }
  return IsOk();
}

bool ImageFileWriteStream::Commit() {
  // The data is on the disk before the rename, so the target's name does not come to stand for a
  // file with missing contents after a crash.
  if (!Close()) return false;
  if (m_temporary.empty()) return true;
  if (rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    m_lasterror = wxSTREAM_WRITE_ERROR;
    return false;
  }
  // From here the destructor has nothing to remove, and a second Commit does not rename again.
  m_temporary.clear();
  // The rename itself reaches the disk.
  const int folder = open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

}  // namespace km
