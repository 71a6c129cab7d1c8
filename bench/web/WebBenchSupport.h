// What the web benchmarks share: our server in the process with its accept
// tick, civetweb serving a folder as the baseline, and the processor time
// of this process and of another.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace km {
namespace bench {

double ProcessCpuSeconds();
// User and system time of another process, from /proc.
double ChildCpuSeconds(pid_t pid);
// A port that was free a moment ago.
int FreePort();
// True when something accepts connections on the loopback port.
bool Answers(int port);
// Starts the program (looked up on the PATH) with its output in the file.
pid_t Spawn(const std::vector<std::string>& args, const std::string& output);

// Our server on 127.0.0.1 at a port of the system's choice, all 30
// connection objects open to one address, KMWeb::Poll every tickMs on a
// thread of its own (the main frame's timer in the program).
class OurServer {
 public:
  explicit OurServer(int tickMs = 500);
  ~OurServer();
  OurServer(const OurServer&) = delete;
  OurServer& operator=(const OurServer&) = delete;
  bool Ok() const { return m_ok; }
  int Port() const;

 private:
  bool m_ok = false;
  std::atomic<bool> m_ticking{false};
  std::thread m_tick;
};

// civetweb serving the folder on a free loopback port, kept alive.
class Civetweb {
 public:
  Civetweb(const std::string& documentRoot, const std::string& output);
  ~Civetweb();
  Civetweb(const Civetweb&) = delete;
  Civetweb& operator=(const Civetweb&) = delete;
  bool Ok() const { return Answers(m_port); }
  int Port() const { return m_port; }
  pid_t Pid() const { return m_pid; }

 private:
  int m_port;
  pid_t m_pid;
};

}  // namespace bench
}  // namespace km
