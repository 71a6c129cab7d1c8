/*
 * Passes each command line to the selected runner, logs the outcome and returns the runner's
 * status; ShellQuote prepares outside text before it is joined into such a line.
 */
#include "KMCommand.h"

#include <sys/wait.h>

#include <cstdlib>

#include "KMLog.h"

namespace km {

int ShellCommandRunner::Run(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A shell killed by a signal has no exit code, so this also answers -1.
  return -1;
}

int RecordingCommandRunner::Run(const std::string& command) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_commands.push_back(command);
  return m_status;
}

std::vector<std::string> RecordingCommandRunner::Commands() const {
  std::lock_guard<std::mutex> hold(m_lock);
  // Copied while the lock is held, so later calls to Run or Clear leave the caller's list
  // unchanged.
  return m_commands;
}

void RecordingCommandRunner::Clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_commands.clear();
}

void RecordingCommandRunner::SetStatus(int status) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_status = status;
}

template <>
CommandRunner& DefaultSelection<CommandRunner>() {
#ifdef KM_CABINET
  static ShellCommandRunner* runner = new ShellCommandRunner;  // outlives every thread
#else
  static RecordingCommandRunner* runner = new RecordingCommandRunner;
#endif
  return *runner;
}

int RunCommand(const std::string& command) {
  const int status = Selection<CommandRunner>::Get().Run(command);
#ifdef KM_CABINET
  WriteLog(LOG_MESSAGE, __FILE__, __LINE__, "command \"%s\" ended with %d", command.c_str(), status);
#else
  WriteLog(LOG_MESSAGE, __FILE__, __LINE__, "command \"%s\" recorded, not run (desktop build)", command.c_str());
#endif
  return status;
}

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // A single-quoted word cannot contain a quote, so the word is closed, an escaped quote added
    // and the word reopened: a'b gives 'a'\''b'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += "'";
  return out;
}

}  // namespace km
