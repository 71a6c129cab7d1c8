/*
 * Gives tests a private working folder, records of what the diagnostic log and the toolkit's log
 * receive, and file, shell and locale helpers. The fixture, the two captures and the locale switch
 * each change state of the whole process, save the old value first and put it back at the end, so
 * nested uses must end in reverse order. Diagnostic lines pass through a static sink into shared
 * vectors, while toolkit messages go to a log target owned by its capture object.
 */
#include "KMTestSupport.h"

#include <clocale>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <wx/log.h>

namespace km {
namespace test {

void TempDirTest::SetUp() {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) m_previous = cwd;
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kmtest.XXXXXX";
  // mkdtemp overwrites the six X in place, so it needs a writable, null-terminated copy. With
  // TMPDIR=/var/tmp the pattern is /var/tmp/kmtest.XXXXXX; an empty TMPDIR counts as unset.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  ASSERT_NE(mkdtemp(name.data()), nullptr) << "cannot make a temporary folder";
  m_dir = name.data();
  ASSERT_EQ(chdir(m_dir.c_str()), 0);
  LogFirstLine.store(true);
}

void TempDirTest::TearDown() {
  // Leaves the folder before deleting it. A failure here is recorded without returning, so the
  // removal below still runs.
  if (!m_previous.empty() && chdir(m_previous.c_str()) != 0) ADD_FAILURE() << "cannot leave " << m_dir;
  if (!m_dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
}

namespace {

// The sink is a plain function without an object, so its records live here, shared by all
// LogCapture objects: constructing another one clears them.
std::mutex g_captureMutex;
std::vector<std::string> g_lines;
std::vector<LogLevel> g_levels;

}  // namespace

LogCapture::LogCapture() : m_previous(GetLogSink()) {
  Clear();
  SetLogSink(&LogCapture::Sink);
}

LogCapture::~LogCapture() { SetLogSink(m_previous); }

// Both vectors grow under one lock, so that entry i of the levels belongs to line i even when
// several threads log.
int LogCapture::Sink(LogLevel& level, const char* line) {
  std::lock_guard<std::mutex> lock(g_captureMutex);
  g_lines.emplace_back(line);
  g_levels.push_back(level);
  return 0;
}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(g_captureMutex);
  return g_lines;
}

std::vector<LogLevel> LogCapture::Levels() const {
  std::lock_guard<std::mutex> lock(g_captureMutex);
  return g_levels;
}

bool LogCapture::Contains(const std::string& part) const { return Count(part) > 0; }

size_t LogCapture::Count(const std::string& part) const {
  std::lock_guard<std::mutex> lock(g_captureMutex);
  size_t n = 0;
  // Adds one per matching line, however often the part occurs in it.
  for (const std::string& l : g_lines) n += l.find(part) != std::string::npos;
  return n;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(g_captureMutex);
  g_lines.clear();
  g_levels.clear();
}

class ToolkitLogCapture::Target : public wxLog {
 public:
  std::vector<std::string> Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
  }

 protected:
  void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.emplace_back(msg.utf8_str());
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_messages;
};

ToolkitLogCapture::ToolkitLogCapture() : m_target(new Target) {
  // Messages of other threads are queued by the toolkit and reach the target
  // when Messages() flushes the log on the main thread.
  m_previous = wxLog::SetActiveTarget(m_target);
}

ToolkitLogCapture::~ToolkitLogCapture() {
  // Flushes while this target is still active, so queued messages land here; it is deleted only
  // once the log no longer points to it.
  wxLog::FlushActive();
  wxLog::SetActiveTarget(static_cast<wxLog*>(m_previous));
  delete m_target;
}

std::vector<std::string> ToolkitLogCapture::Messages() const {
  wxLog::FlushActive();
  return m_target->Messages();
}

bool ToolkitLogCapture::Contains(const std::string& part) const {
  for (const std::string& m : Messages()) {
    if (m.find(part) != std::string::npos) return true;
  }
  return false;
}

void ToolkitLogCapture::Clear() { m_target->Clear(); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links: a dangling link exists, and a link to a folder is not a folder
  // for IsFolder.
  return lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = pclose(pipe);
  if (output) *output = text;
  // "exit 3" gives 3; a shell ended by a signal gives -1, as does a failed popen, which leaves the
  // output untouched.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ScopedCommaLocale::ScopedCommaLocale() {
  // Copied at once, because a later setlocale call may overwrite the returned string.
  if (const char* current = setlocale(LC_ALL, nullptr)) m_saved = current;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"}) {
    if (setlocale(LC_ALL, name)) {
      const lconv* conv = localeconv();
      m_ok = conv && conv->decimal_point && std::string(conv->decimal_point) == ",";
      break;
    }
  }
}

ScopedCommaLocale::~ScopedCommaLocale() { setlocale(LC_ALL, m_saved.empty() ? "C" : m_saved.c_str()); }

bool HaveTool(const std::string& name) {
  return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

std::string SourcePath(const std::string& relative) {
#ifdef KM_SOURCE_DIR
  return std::string(KM_SOURCE_DIR) + "/" + relative;
#else
  return relative;
#endif
}

}  // namespace test
}  // namespace km
