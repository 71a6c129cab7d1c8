// What the web server's tests share: a clock whose time moves only when the
// test steps it (each step waits until every connection thread sleeps
// again), a raw-socket client that connects from any loopback address, the
// reading of HTTP answers, and a fixture that runs the server in the test's
// own folder with the project's pages.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KMClock.h"
#include "KMTestSupport.h"
#include "KMWeb.h"

namespace km {
namespace test {

// Virtual time driven by the test. A thread that sleeps waits until the test
// has moved the time past its wake-up; Step waits until the given number of
// threads sleep, moves the time to the earliest wake-up and waits until
// those woken sleep again. After FreeRun every sleep returns at once.
class StepClock : public Clock {
 public:
  explicit StepClock(uint32_t startMs = 1000) : m_now(startMs) {}
  ~StepClock() override { FreeRun(); }
  uint32_t NowMs() override { return uint32_t(m_now.load()); }
  void SleepMs(uint32_t ms) override;

  void SetParticipants(int count);
  // Called while every thread sleeps, before the time moves on: the web
  // tests let the data in flight on loopback arrive first.
  void SetSettle(std::function<void()> settle);
  // One step, to the earliest wake-up but not past untilMs (absolute).
  void Step(uint64_t untilMs);
  // Steps until ms have passed.
  void Run(uint32_t ms);
  // Steps until done() holds (checked while every thread sleeps) or maxMs
  // have passed; true when done.
  bool RunUntil(const std::function<bool()>& done, uint32_t maxMs);
  uint64_t Now() const { return m_now.load(); }
  void FreeRun();

 private:
  struct Waiter {
    std::condition_variable wake;
    bool woken = false;
  };
  void WaitQuiet(std::unique_lock<std::mutex>& lock);

  std::atomic<uint64_t> m_now;
  std::mutex m_mutex;
  std::condition_variable m_asleep;
  std::multimap<uint64_t, Waiter*> m_waiters;
  int m_participants = 0;
  bool m_free = false;
  std::function<void()> m_settle;
};

// Waits (in real time, bounded) until each of the server's sockets and its
// RawClient have received what the other has sent.
void SettleLoopback(const std::vector<int>& serverSockets);

// A blocking connect from a loopback address, then non-blocking reads.
class RawClient {
 public:
  RawClient(const char* from, uint16_t port, int receiveBuffer = 0);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return m_fd >= 0 && m_connected; }
  int Fd() const { return m_fd; }
  bool Send(const std::string& bytes);
  // Takes what has arrived; true once the server has closed.
  bool Pump();
  bool Closed() { return Pump(); }
  const std::string& Received() const { return m_received; }
  // Drops the first bytes of what has arrived (an answer already read).
  void Consume(size_t bytes);
  void Close();

 private:
  int m_fd = -1;
  bool m_connected = false;
  bool m_closed = false;
  std::string m_received;
};

// One HTTP answer as the server wrote it.
struct HttpAnswer {
  int status = 0;
  std::string head;  // status line and header lines, up to the empty line
  std::map<std::string, std::string> headers;
  std::string body;
  size_t size = 0;  // bytes of the whole answer
};
// The first complete answer at the start of bytes. An answer without a
// Content-Length is whole once closed is true (the 401 page also once its
// last line arrived).
bool ParseAnswer(const std::string& bytes, bool closed, HttpAnswer& out);

// The server on 127.0.0.1, a port of the system's choice, in the test's own
// folder with the project's pages in ./web, on a StepClock.
class WebServerTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  uint16_t Port() const { return KMWeb::BoundPort(); }
  // Connects from the address and runs Poll until the server has taken the
  // connection or refused it.
  std::unique_ptr<RawClient> Connect(const char* from, int receiveBuffer = 0);
  // Waits (in virtual time) for the client's next answer.
  bool AwaitAnswer(RawClient& client, HttpAnswer& answer, uint32_t maxMs = 5000);
  // One request on a connection of its own, closed afterwards; the answer,
  // or an empty one (status 0) when none came.
  HttpAnswer Exchange(const char* from, const std::string& request, uint32_t maxMs = 5000);
  int AttachedCount() const;
  bool AllFree() const { return AttachedCount() == 0; }

  StepClock clock;

 private:
  std::unique_ptr<ScopedClock> m_useClock;
};

// The server on 127.0.0.1 in the test's folder, on the system clock, with a
// thread of the test calling Poll every pollMs (the main frame's timer in
// the program), for outside clients (curl, a browser).
class LiveWebServerTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Url(const std::string& path) const;
  uint16_t Port() const { return KMWeb::BoundPort(); }
  uint32_t pollMs = 20;

 private:
  std::atomic<bool> m_polling{false};
  std::thread m_poller;
};

// "GET <target> HTTP/1.1" with a Host line and any further header lines.
std::string Get(const std::string& target, const std::string& extraHeaders = "");
std::string BasicHeader(const std::string& user, const std::string& password);
// The 401 page as the server sends it, to the byte.
extern const char UnauthorizedPage[];
// Copies the project's pages into ./web of the working folder.
void CopyWebPages();

}  // namespace test
}  // namespace km
