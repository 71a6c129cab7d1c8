#include "KMDefine.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

struct Entry {
  std::string name;
  bool folder;
};

// Reads a folder's entries sorted by name; false when it cannot be opened.
bool ReadFolder(const wxString& folder, std::vector<Entry>& entries) {
  const std::string path(folder.utf8_str());
  DIR* dir = opendir(path.c_str());
  if (!dir) return false;
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    struct stat st {};
    const std::string full = path + "/" + name;
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      entries.push_back({name, true});
    } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
      entries.push_back({name, false});
    }
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return true;
}

}  // namespace

void ListFolder(const wxString& folder, wxArrayString& files, wxArrayString& folders) {
  std::vector<Entry> entries;
  if (!ReadFolder(folder, entries)) return;
  for (const Entry& e : entries) {
    (e.folder ? folders : files).Add(wxString::FromUTF8(e.name.c_str()));
  }
}

void ListFolderAll(const wxString& folder, wxArrayString& list) {
  std::vector<Entry> entries;
  if (!ReadFolder(folder, entries)) return;
  for (const Entry& e : entries) list.Add(wxString::FromUTF8(e.name.c_str()));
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

  wxArrayString pending;
  pending.Add(wxEmptyString);
  for (size_t i = 0; i < pending.size(); ++i) {
    const wxString entry = pending[i];
    if (!wxDirExists(target + entry) && !wxMkdir(target + entry, 0777)) {
      wxLogError("%s", target + entry + " could not be created.");
      return false;
    }
    std::vector<Entry> entries;
    ReadFolder(source + entry, entries);
    for (const Entry& e : entries) {
      const wxString name = wxString::FromUTF8(e.name.c_str());
      if (e.folder) {
        pending.Add(entry + name + sep);
      } else {
        const wxString from = source + entry + name;
        const wxString to = target + entry + name;
        if (!wxCopyFile(from, to, true)) wxLogError("%s", "Could not copy " + from + " to " + to);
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

bool WriteFileWhole(const std::string& path, const void* data, size_t size) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + "/." + base + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  bool ok = true;
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // New files get the usual mode, not mkstemp's 0600.
  static const mode_t mask = [] {
    const mode_t m = umask(022);
    umask(m);
    return m;
  }();
  if (ok && fchmod(fd, 0666 & ~mask) != 0) ok = false;
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(name.data());
    return false;
  }
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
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
