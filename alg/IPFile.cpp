/*
 * Reads and writes binary files through a C stream and looks up values in INI-style text. A stream
 * is opened directly or as a temporary beside its target; in the second case a set m_tempName
 * means the file still has to be renamed by Commit or removed by Close, so both clear the name
 * when done. The INI readers are free functions that open and close their own stream on each call.
 */
#include "alg/IPFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace km {

IPFile::~IPFile() { Close(); }

bool IPFile::Open(const IPString& name, int write) {
  Close();
  m_file = fopen(name.Text(), write ? "w+b" : "r+b");
  if (m_file) setvbuf(m_file, nullptr, _IONBF, 0);
  return m_file != nullptr;
}

bool IPFile::OpenTemporary(const IPString& target) {
  Close();
  const std::string path = target.Text();
  const size_t slash = path.rfind('/');
  // The temporary shares the target's folder because rename replaces a file in one step only
  // within one file system. "a/b.txt" gives the pattern "a/.b.txt.XXXXXX", whose last six
  // characters mkstemp overwrites in the buffer.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = folder + "/." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  m_file = fdopen(fd, "w+b");
  if (!m_file) {
    close(fd);
    unlink(name.data());
    return false;
  }
  setvbuf(m_file, nullptr, _IONBF, 0);
  m_tempName = name.data();
  m_target = target;
  return true;
}

bool IPFile::Commit() {
  if (!m_file || m_tempName.IsEmpty()) return false;
  // New files get the usual mode, not mkstemp's 0600 (the mask read once).
  static const mode_t mask = [] {
    const mode_t m = umask(022);
    umask(m);
    return m;
  }();
  bool ok = fflush(m_file) == 0;
  ok = ok && fchmod(fileno(m_file), 0666 & ~mask) == 0;
  ok = ok && fsync(fileno(m_file)) == 0;
  // fclose stands before "&& ok" so that the stream is closed even after an earlier step failed;
  // the rename then runs only when everything before it succeeded.
  ok = fclose(m_file) == 0 && ok;
  m_file = nullptr;
  ok = ok && rename(m_tempName.Text(), m_target.Text()) == 0;
  if (!ok) unlink(m_tempName.Text());
  m_tempName.Clear();
  m_target.Clear();
  return ok;
}

int IPFile::Read(void* buffer, size_t size) {
  if (!m_file) return 0;
  return fread(buffer, 1, size, m_file) == size ? 1 : 0;
}

bool IPFile::Write(const void* buffer, size_t size) {
  if (!m_file) return false;
  return fwrite(buffer, 1, size, m_file) == size;
}

bool IPFile::Seek(int64_t offset) { return m_file && fseeko(m_file, offset, SEEK_SET) == 0; }

void IPFile::Close() {
  if (m_file) {
    fclose(m_file);
    m_file = nullptr;
  }
  if (!m_tempName.IsEmpty()) {
    unlink(m_tempName.Text());
    m_tempName.Clear();
    m_target.Clear();
  }
}

int64_t IPFile::Size() {
  if (!m_file) return -1;
  const off_t position = ftello(m_file);
  if (fseeko(m_file, 0, SEEK_END) != 0) return -1;
  const off_t size = ftello(m_file);
  fseeko(m_file, position, SEEK_SET);
  return size;
}

bool IPFile::ReadLine(IPString& out) {
  if (!m_file) return false;
  char line[1000];
  if (!fgets(line, sizeof line, m_file)) return false;
  line[strcspn(line, "\r\n")] = '\0';
  out = line;
  return true;
}

int IniReadString(const char* section, const char* key, const char* defaultText, char* out,
                  int size, const char* fileName) {
  if (!section || !key || !out || !fileName) return 0;
  FILE* file = fopen(fileName, "r+b");
  if (!file) return 0;
  // What reaches out: the text cut to the buffer, always terminated.
  auto deliver = [&](const char* text) {
    const size_t length = strlen(text);
    const size_t room = size > 0 ? static_cast<size_t>(size) - 1 : 0;
    const size_t copied = length < room ? length : room;
    if (size > 0) {
      // memmove, because text and out can be the same buffer: IniReadInt passes its buffer as both
      // the default and the output.
      memmove(out, text, copied);
      out[copied] = '\0';
    }
    fclose(file);
    return static_cast<int>(copied);
  };
  std::string current;
  char line[1022];
  while (fgets(line, sizeof line, file)) {
    // Cutting at ']' turns "[name]" into "[name", so that line + 1 is the bare section name. The
    // same cut shortens a value that contains ']'.
    line[strcspn(line, "\r\n]")] = '\0';
    if (line[0] == '[') {
      current = line + 1;
      continue;
    }
    if (current != section) continue;
    char* equals = strchr(line, '=');
    if (!equals) continue;
    *equals = '\0';
    if (strcmp(line, key) == 0) return deliver(equals + 1);
  }
  return deliver(defaultText ? defaultText : "");
}

int IniReadInt(const char* section, const char* key, int defaultValue, const char* fileName) {
  char buffer[1024];
  // The default goes into the buffer first: IniReadString leaves it untouched when the file cannot
  // be opened, and atoi then reads the default back.
  snprintf(buffer, sizeof buffer, "%d", defaultValue);
  IniReadString(section, key, buffer, buffer, sizeof buffer, fileName);
  return atoi(buffer);
}

}  // namespace km
