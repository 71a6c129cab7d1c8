/*
 * Measures processor time and runs two web servers for comparison, one inside this process and one
 * as a child process. The baseline takes a port from FreePort, goes through Spawn and is then
 * polled with Answers until it accepts a connection. The in-process server is configured through
 * global options, so these must be set before it starts.
 */
#include "WebBenchSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "KMWeb.h"

namespace km {
namespace bench {

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Microseconds may sum past one second: 1.7 s user and 0.6 s system give 1 + 1300000 / 1e6 =
  // 2.3.
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ChildCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may itself hold spaces or parentheses, so fields are counted from the last
  // ')'; the text after it starts at field 3.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    // User and system ticks: 250 and 50 at 100 ticks a second give 3.0.
    if (i == 14 || i == 15) ticks += atof(f.c_str());
  }
  return ticks / double(sysconf(_SC_CLK_TCK));
}

int FreePort() {
  sock::Address loopback;
  sock::Address::Parse("127.0.0.1", loopback);
  const sock::Handle s = sock::OpenTcp();
  const int port = sock::Bind(s, loopback, 0) ? sock::LocalPort(s) : 0;
  sock::Close(s);
  return port;
}

bool Answers(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& output) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 1);
    dup2(fd, 2);
    execvp(argv[0], argv.data());
    // Reached only when exec fails; _exit keeps the child from running the parent's exit handlers.
    _exit(127);
  }
  close(fd);
  return pid;
}

OurServer::OurServer(int tickMs) {
  KMWeb::options().address = "127.0.0.1";
  KMWeb::options().port = 0;
  KMWeb::options().perAddressLimit = KMWeb::RemoteCount;
  m_ok = KMWeb::Start();
  // Set before the thread starts, or its loop could end at once.
  m_ticking.store(true);
  m_tick = std::thread([this, tickMs] {
    while (m_ticking.load()) {
      KMWeb::Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(tickMs));
    }
  });
}

OurServer::~OurServer() {
  m_ticking.store(false);
  // Joined before Stop so that no Poll overlaps it; this can wait out one tick.
  m_tick.join();
  KMWeb::Stop();
}

int OurServer::Port() const { return KMWeb::BoundPort(); }

Civetweb::Civetweb(const std::string& documentRoot, const std::string& output) : m_port(FreePort()) {
  m_pid = Spawn({"civetweb", "-listening_ports", "127.0.0.1:" + std::to_string(m_port), "-document_root",
                 documentRoot, "-enable_keep_alive", "yes", "-num_threads", "50", "-tcp_nodelay", "1"},
                output);
  // Gives up after about 5 s (100 x 50 ms) without an error; Ok() tells the outcome.
  for (int i = 0; i < 100 && !Answers(m_port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

Civetweb::~Civetweb() {
  kill(m_pid, SIGTERM);
  // Reaps the child, which would otherwise stay a zombie.
  waitpid(m_pid, nullptr, 0);
}

}  // namespace bench
}  // namespace km
