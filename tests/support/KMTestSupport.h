// Test harness: a fixture that runs each test in its own temporary working
// folder, captures of the diagnostic and the toolkit log, and small file and
// command helpers.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "KMLog.h"
#include "KMTestEnv.h"

namespace km {
namespace test {

// Runs the test in a fresh temporary folder that becomes the working
// folder, and removes it afterwards. The log's first-line flag is set again,
// as at the start of a run.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::string& Dir() const { return m_dir; }

 private:
  std::string m_dir;
  std::string m_previous;
};

// Captures the lines of WriteLog for the lifetime of the object (the
// previous sink is restored afterwards).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const;
  std::vector<LogLevel> Levels() const;
  bool Contains(const std::string& part) const;
  size_t Count(const std::string& part) const;
  void Clear();

 private:
  static int Sink(LogLevel& level, const char* line);
  LogSink m_previous;
};

// Captures the messages of the toolkit's log (wxLogError, wxLogMessage...)
// for the lifetime of the object.
class ToolkitLogCapture {
 public:
  ToolkitLogCapture();
  ~ToolkitLogCapture();
  ToolkitLogCapture(const ToolkitLogCapture&) = delete;
  ToolkitLogCapture& operator=(const ToolkitLogCapture&) = delete;

  std::vector<std::string> Messages() const;
  bool Contains(const std::string& part) const;
  void Clear();

 private:
  class Target;
  Target* m_target;
  void* m_previous;
};

std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
bool IsFolder(const std::string& path);
// Runs a command line through the shell (outside tools of the tests only);
// returns its exit status and, when asked, its standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);
// True when the program is on the PATH.
bool HaveTool(const std::string& name);
// Path of a file in the source tree.
std::string SourcePath(const std::string& relative);

// Switches the process to a comma-decimal locale (de_DE.UTF-8, which
// scripts/deps.sh generates) for the scope, so that a test proves numbers
// are written and read in the C locale whatever the process locale is.
// A test needing it asserts Ok(): a machine without the locale fails the
// test instead of skipping it.
class ScopedCommaLocale {
 public:
  ScopedCommaLocale();
  ~ScopedCommaLocale();
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;
  // True when the locale is in force and its decimal point is ",".
  bool Ok() const { return m_ok; }

 private:
  std::string m_saved;
  bool m_ok = false;
};

}  // namespace test
}  // namespace km
