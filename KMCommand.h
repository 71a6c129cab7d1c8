// The one way the system runs a shell command of the cabinet (network up
// and down, hostapd, dnsmasq, killall, sync, the update script, the reboot
// trigger, setting the system clock). The cabinet build runs them through
// /bin/sh; the desktop build and every test only record them, so nothing
// here can change the host. Outside text never goes into a command
// unescaped: it passes through ShellQuote first.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "KMSelection.h"

namespace km {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs (or records) one command line; the command's exit status, 0 for
  // success, or -1 when it could not be run at all.
  virtual int Run(const std::string& command) = 0;
};

// Runs commands through /bin/sh -c and waits for them (the cabinet build).
class ShellCommandRunner : public CommandRunner {
 public:
  int Run(const std::string& command) override;
};

// Keeps every command in order and runs none; Run answers `status` (0 by
// default). The desktop build's default, and what tests put in.
class RecordingCommandRunner : public CommandRunner {
 public:
  explicit RecordingCommandRunner(int status = 0) : m_status(status) {}
  int Run(const std::string& command) override;
  std::vector<std::string> Commands() const;
  void Clear();
  // The answer of every later Run.
  void SetStatus(int status);

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_commands;
  int m_status;
};

// The cabinet build (KM_CABINET) runs commands; every other build records.
template <>
CommandRunner& DefaultSelection<CommandRunner>();

// Runs a command through the selected runner, with a log line.
int RunCommand(const std::string& command);

// The text as one single-quoted word of the shell: 'it'\''s'.
std::string ShellQuote(const std::string& text);

}  // namespace km
