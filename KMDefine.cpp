#include "KMDefine.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include <wx/filefn.h>
#include <wx/log.h>

#include "KMClock.h"
#include "KMLog.h"

namespace km {

uint32_t GetTickMs() { return CurrentClock().NowMs(); }

void SplitSeconds(unsigned seconds, unsigned& hours, unsigned& minutes, unsigned& secs) {
  hours = seconds / 3600;
  minutes = (seconds % 3600) / 60;
  secs = seconds % 60;
}

namespace {

thread_local char t_cstringBuffer[ToCStringSize];

// Copies at most ToCStringSize - 1 bytes, never cutting a UTF-8 sequence.
const char* StoreNarrow(const char* text, size_t length) {
  if (length > ToCStringSize - 1) {
    length = ToCStringSize - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  memcpy(t_cstringBuffer, text, length);
  t_cstringBuffer[length] = '\0';
  return t_cstringBuffer;
}

}  // namespace

const char* ToCString(const wxString& text) {
  const wxScopedCharBuffer narrow = text.utf8_str();
  return StoreNarrow(narrow.data() ? narrow.data() : "", narrow.length());
}

const char* CopyToCStringBuffer(const char* text) {
  if (!text) text = "";
  return StoreNarrow(text, strlen(text));
}

int Base64Encode(char* out, const unsigned char* in, int count) {
  static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  int written = 0;
  while (count > 0) {
    const int n = count < 3 ? count : 3;
    const unsigned b0 = in[0];
    const unsigned b1 = n > 1 ? in[1] : 0;
    const unsigned b2 = n > 2 ? in[2] : 0;
    out[0] = Alphabet[b0 >> 2];
    out[1] = Alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    out[2] = n > 1 ? Alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
    out[3] = n > 2 ? Alphabet[b2 & 0x3F] : '=';
    out += 4;
    in += n;
    count -= n;
    written += 4;
  }
  return written;
}

namespace {

enum class EntryKind { File, Folder, Link, Other };

struct Entry {
  std::string name;
  EntryKind kind;
};

// Reads a folder's entries sorted by name, each with its own kind (links
// are not followed); false when the folder cannot be opened.
bool ReadFolder(const wxString& folder, std::vector<Entry>& entries) {
  const std::string path(folder.utf8_str());
  DIR* dir = opendir(path.c_str());
  if (!dir) return false;
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    // The entry's own type, as lstat gives it; only file systems that do
    // not report it in the listing cost a lstat per entry.
    EntryKind kind = EntryKind::Other;
    switch (e->d_type) {
      case DT_DIR:
        kind = EntryKind::Folder;
        break;
      case DT_REG:
        kind = EntryKind::File;
        break;
      case DT_LNK:
        kind = EntryKind::Link;
        break;
      case DT_UNKNOWN: {
        struct stat st {};
        const std::string full = path + "/" + name;
        if (lstat(full.c_str(), &st) != 0) continue;
        kind = S_ISDIR(st.st_mode)   ? EntryKind::Folder
               : S_ISREG(st.st_mode) ? EntryKind::File
               : S_ISLNK(st.st_mode) ? EntryKind::Link
                                     : EntryKind::Other;
        break;
      }
      default:
        break;
    }
    entries.push_back({name, kind});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return true;
}

// An entry's name as text: most names are ASCII, one wide character a
// byte; the others are read as UTF-8.
wxString EntryName(const std::string& name) {
  wchar_t wide[256];  // NAME_MAX bytes and the one beyond
  if (name.size() < sizeof wide / sizeof wide[0]) {
    size_t i = 0;
    for (; i < name.size() && static_cast<unsigned char>(name[i]) < 0x80; ++i) wide[i] = static_cast<wchar_t>(name[i]);
    if (i == name.size()) return wxString(wide, name.size());
  }
  return wxString::FromUTF8(name.data(), name.size());
}

}  // namespace

void ListFolder(const wxString& folder, wxArrayString& files, wxArrayString& folders) {
  std::vector<Entry> entries;
  if (!ReadFolder(folder, entries)) return;
  files.Alloc(files.size() + entries.size());
  for (const Entry& e : entries) {
    if (e.kind == EntryKind::Folder) {
      folders.Add(EntryName(e.name));
    } else if (e.kind != EntryKind::Other) {
      files.Add(EntryName(e.name));
    }
  }
}

void ListFolderAll(const wxString& folder, wxArrayString& list) {
  std::vector<Entry> entries;
  if (!ReadFolder(folder, entries)) return;
  list.Alloc(list.size() + entries.size());
  for (const Entry& e : entries) {
    if (e.kind != EntryKind::Other) list.Add(EntryName(e.name));
  }
}

void RemoveFolderTree(const wxString& folder, bool keepRoot) {
  wxArrayString files, folders;
  ListFolder(folder, files, folders);
  for (const wxString& sub : folders) RemoveFolderTree(folder + "/" + sub, false);
  for (const wxString& file : files) {
    // unlink removes a link itself, never what it points at
    const std::string path((folder + "/" + file).utf8_str());
    unlink(path.c_str());
  }
  if (!keepRoot) {
    const std::string path(folder.utf8_str());
    rmdir(path.c_str());
  }
}

namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool MakeFolderPath(const wxString& pathText, int mode) {
  const std::string path(pathText.utf8_str());
  size_t start = 0;
  if (path.compare(0, 2, "./") == 0) start = 2;
  else if (path.compare(0, 1, "/") == 0) start = 1;

  for (size_t i = start; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (!part.empty() && !IsFolder(part)) mkdir(part.c_str(), static_cast<mode_t>(mode));
  }
  if (IsFolder(path)) return true;
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  WriteLog(LOG_ERROR, __FILE__, __LINE__, "Error Create Directory %s", ToCString(pathText));
  return false;
}

namespace {

// True when the path is a folder itself, not a link to one.
bool IsOwnFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies a regular file over (or to) another; neither may be a link, and
// nothing else than a regular file is read or written. A copy cut short is
// removed.
bool CopyRegularFile(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return false;
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return false;
  }
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                       0666);
  struct stat outSt {};
  if (out < 0 || fstat(out, &outSt) != 0 || !S_ISREG(outSt.st_mode)) {
    if (out >= 0) close(out);
    close(in);
    return false;
  }
  std::vector<char> buffer(64 * 1024);
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  // The copy gets the source's permissions, where the target's file system
  // keeps them.
  if (ok) (void)fchmod(out, st.st_mode & 0777);
  if (close(out) != 0) ok = false;
  close(in);
  if (!ok) unlink(to.c_str());
  return ok;
}

}  // namespace

bool CopyFolderTree(const wxString& sourceIn, const wxString& targetIn) {
  const wxString sep = wxFILE_SEP_PATH;
  wxString source = sourceIn, target = targetIn;
  if (!source.EndsWith(sep)) source += sep;
  if (!target.EndsWith(sep)) target += sep;

  if (!wxDirExists(source)) {
    wxLogError("%s", source + " does not exist.  Can not copy directory.");
    return false;
  }
  if (!wxDirExists(target) && !wxMkdir(target, 0777)) {
    wxLogError("%s", target + " could not be created.");
    return false;
  }

  // Only regular files and folders are copied: links are not followed (a
  // link to /dev/zero would copy until the disk is full), and FIFOs and
  // devices are skipped, each with a message.
  wxArrayString pending;
  pending.Add(wxEmptyString);
  for (size_t i = 0; i < pending.size(); ++i) {
    const wxString entry = pending[i];
    const std::string made((target + entry).utf8_str());
    if (!entry.empty() && !IsOwnFolder(made) && !wxMkdir(target + entry, 0777)) {
      wxLogError("%s", target + entry + " could not be created.");
      return false;
    }
    std::vector<Entry> entries;
    ReadFolder(source + entry, entries);
    for (const Entry& e : entries) {
      const wxString name = wxString::FromUTF8(e.name.c_str());
      const wxString from = source + entry + name;
      if (e.kind == EntryKind::Folder) {
        pending.Add(entry + name + sep);
      } else if (e.kind == EntryKind::File) {
        const wxString to = target + entry + name;
        if (!CopyRegularFile(std::string(from.utf8_str()), std::string(to.utf8_str()))) {
          wxLogError("%s", "Could not copy " + from + " to " + to);
        }
      } else {
        wxLogWarning("%s", from + " is no regular file or folder: not copied.");
      }
    }
  }
  return true;
}

namespace {

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

}  // namespace

std::string VFormatCLocale(const char* format, va_list args) {
  locale_t previous = uselocale(CLocale());
  va_list copy;
  va_copy(copy, args);
  char small[256];
  const int n = vsnprintf(small, sizeof small, format, args);
  std::string result;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    result.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    result.resize(static_cast<size_t>(n) + 1);
    vsnprintf(&result[0], result.size(), format, copy);
    result.resize(static_cast<size_t>(n));
  }
  va_end(copy);
  uselocale(previous);
  return result;
}

std::string FormatCLocale(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VFormatCLocale(format, args);
  va_end(args);
  return s;
}

double ParseDoubleCLocale(const char* text, const char** end) {
  char* stop = nullptr;
  const double value = strtod_l(text, &stop, CLocale());
  if (end) *end = stop;
  return value;
}

namespace {

// The files being written whole, so that two threads saving one file never
// share its temporary file: the second waits for the first.
class FilesInWrite {
 public:
  void Enter(const std::string& path) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_free.wait(lock, [&] { return m_busy.count(path) == 0; });
    m_busy.insert(path);
  }
  void Leave(const std::string& path) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_busy.erase(path);
    }
    m_free.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_free;
  std::set<std::string> m_busy;
};

// Process-wide, built on first use and never destroyed, so that it outlives
// every thread that saves.
FilesInWrite& WritesInProgress() {
  static FilesInWrite* writes = new FilesInWrite;
  return *writes;
}

class FileWriteScope {
 public:
  explicit FileWriteScope(const std::string& path) : m_path(path) { WritesInProgress().Enter(m_path); }
  ~FileWriteScope() { WritesInProgress().Leave(m_path); }
  FileWriteScope(const FileWriteScope&) = delete;
  FileWriteScope& operator=(const FileWriteScope&) = delete;

 private:
  const std::string m_path;
};

// Follows the symbolic links at the end of the path to the file they name
// (which need not exist yet); false for a loop or a link that cannot be
// read.
bool FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof link) return false;
    const std::string target(link, static_cast<size_t>(n));
    if (target[0] == '/') {
      path = target;
    } else {
      const size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
  }
  return false;
}


}  // namespace

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteFileWhole(const std::string& path, const void* data, size_t size) {
  return WriteFileWhole(path, data, size, -1);
}

bool WriteFileWhole(const std::string& pathIn, const void* data, size_t size, int mode) {
  // Through a symbolic link the file it names is replaced, not the link.
  std::string path = pathIn;
  if (!FollowLinks(path)) return false;
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return false;
  const std::string folderIn = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  char* real = realpath(folderIn.c_str(), nullptr);
  if (!real) return false;
  const std::string folder = real;
  free(real);
  const std::string prefix = folder == "/" ? folder : folder + "/";
  const std::string target = prefix + base;
  // One temporary file per target: what an interrupted save left behind
  // is removed by the next one.
  const std::string temp = prefix + "." + base + ".tmp";

  FileWriteScope scope(target);
  struct stat old {};
  const bool replacing = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  if (unlink(temp.c_str()) != 0 && errno != ENOENT) return false;
  // A new file gets its mode from the open call (the process's umask
  // applies there, and is never changed); a replaced one keeps its own;
  // a mode asked for is set whatever was there, and the file is never
  // readable by others on the way.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      replacing || mode >= 0 ? 0600 : 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data, size);
  // Best effort: a card without permission bits refuses fchmod.
  if (ok && mode >= 0) {
    (void)fchmod(fd, mode_t(mode) & 07777);
  } else if (ok && replacing) {
    (void)fchmod(fd, old.st_mode & 07777);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);  // the rename itself reaches the card
    close(dirFd);
  }
  return true;
}

wxString SafePathComponent(const wxString& text) {
  wxString safe;
  safe.reserve(text.length());
  for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
    const wxUniChar c = *it;
    const bool control = c.GetValue() < 0x20 || (c.GetValue() >= 0x7F && c.GetValue() <= 0x9F);
    safe += (control || c == '/' || c == '\\') ? wxUniChar('_') : c;
  }
  for (size_t i = 0; i + 1 < safe.length(); ++i)
    if (safe[i] == '.' && safe[i + 1] == '.') safe[i] = '_';
  if (safe == ".") safe = "_";
  return safe;
}

}  // namespace km
