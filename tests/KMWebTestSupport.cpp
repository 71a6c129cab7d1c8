/*
 * Runs the web server on loopback and lets a test decide when time passes. Threads that sleep on
 * StepClock are parked as waiters; Step waits until enough are parked, lets SettleLoopback drain
 * the sockets, moves the time to the next wake-up and waits again. RawClient enters its connected
 * socket in a shared set, where SettleLoopback finds the partner of each server socket.
 * WebServerTest ties these together, while LiveWebServerTest polls from a thread in real time.
 * Both start and stop through StartHere and StopHere, which reset the KMWeb state that tests
 * share.
 */
#include "KMWebTestSupport.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/tcp.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <vector>
#include <thread>

#include "KMDefine.h"
#include "data/KMState.h"

namespace km {
namespace test {

// ---- StepClock -------------------------------------------------------------

void StepClock::SleepMs(uint32_t ms) {
  if (ms == 0) return;
  std::unique_lock<std::mutex> lock(m_mutex);
  // After FreeRun a sleep just adds its length to the time, so loops that wait for a deadline
  // still reach it.
  if (m_free) {
    m_now.fetch_add(ms);
    lock.unlock();
    std::this_thread::yield();
    return;
  }
  // The Waiter lives on this thread's stack and the map holds a bare pointer to it. Wakers drop
  // the entry and notify under m_mutex, so this frame cannot end before the notify is done.
  Waiter w;
  m_waiters.emplace(m_now.load() + ms, &w);
  m_asleep.notify_all();
  w.wake.wait(lock, [&w] { return w.woken; });
}

void StepClock::SetParticipants(int count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_participants = count;
}

void StepClock::SetSettle(std::function<void()> settle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_settle = std::move(settle);
}

void StepClock::WaitQuiet(std::unique_lock<std::mutex>& lock) {
  // Every participant asleep; a thread that never comes back would hang the
  // test, so the wait is bounded in real time.
  const bool quiet = m_asleep.wait_for(lock, std::chrono::seconds(60), [this] {
    return m_free || int(m_waiters.size()) >= m_participants;
  });
  if (!quiet) {
    ADD_FAILURE() << "StepClock: only " << m_waiters.size() << " of " << m_participants
                  << " threads went back to sleep";
  }
}

void StepClock::Step(uint64_t untilMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_free) return;
  WaitQuiet(lock);
  // Runs on a copy and without the lock, so a callback that uses the clock does not deadlock on
  // m_mutex.
  if (m_settle) {
    // Nobody wakes meanwhile: the time stands until this step moves it.
    const std::function<void()> settle = m_settle;
    lock.unlock();
    settle();
    lock.lock();
  }
  // With the time at 1000, sleepers due at 1020 and 1100 and untilMs 1500, the step stops at 1020
  // and wakes just the first. The time never goes back.
  uint64_t target = untilMs;
  if (!m_waiters.empty() && m_waiters.begin()->first < target) target = m_waiters.begin()->first;
  if (target > m_now.load()) m_now.store(target);
  // Sleepers due at the same moment leave together. Erasing them lowers the count, so the
  // WaitQuiet below lasts until they have done their work and sleep again.
  while (!m_waiters.empty() && m_waiters.begin()->first <= m_now.load()) {
    Waiter* w = m_waiters.begin()->second;
    m_waiters.erase(m_waiters.begin());
    w->woken = true;
    w->wake.notify_one();
  }
  WaitQuiet(lock);
}

void StepClock::Run(uint32_t ms) {
  const uint64_t end = m_now.load() + ms;
  while (m_now.load() < end && !m_free) Step(end);
}

bool StepClock::RunUntil(const std::function<bool()>& done, uint32_t maxMs) {
  const uint64_t end = m_now.load() + maxMs;
  for (;;) {
    // Tested before the limit, so maxMs 0 still checks once and a condition met by the last step
    // counts as success.
    if (done()) return true;
    if (m_now.load() >= end || m_free) return false;
    Step(end);
  }
}

void StepClock::FreeRun() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_free = true;
  for (auto& entry : m_waiters) {
    entry.second->woken = true;
    entry.second->wake.notify_one();
  }
  m_waiters.clear();
  // A Step blocked in WaitQuiet must notice m_free, or it would wait for sleepers that no longer
  // come.
  m_asleep.notify_all();
}

namespace {

std::mutex g_clientsLock;
std::set<int> g_clientSockets;

}  // namespace

namespace {

// Data bytes the socket put on the wire (retransmissions not counted) and
// those it received (a FIN counts one).
bool Flow(int fd, uint64_t& sent, uint64_t& received) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
  // The other side counts a repeated segment once, so repeats are taken off before the two ends
  // are compared.
  sent = info.tcpi_bytes_sent - info.tcpi_bytes_retrans;
  received = info.tcpi_bytes_received;
  return true;
}

bool Endpoint(int fd, bool peer, uint64_t& key) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  const int r = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length)
                     : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  if (r != 0 || a.sin_family != AF_INET) return false;
  key = (uint64_t(ntohl(a.sin_addr.s_addr)) << 16) | ntohs(a.sin_port);
  return true;
}

}  // namespace

void SettleLoopback(const std::vector<int>& serverSockets) {
  std::map<uint64_t, int> clients;
  {
    std::lock_guard<std::mutex> lock(g_clientsLock);
    for (int fd : g_clientSockets) {
      uint64_t key = 0;
      if (Endpoint(fd, false, key)) clients[key] = fd;
    }
  }
  // Each server socket with its client: wait until each side has received
  // what the other put on the wire (a busy system hands loopback data over
  // a little later).
  for (int server : serverSockets) {
    uint64_t key = 0;
    if (!Endpoint(server, true, key) || !clients.count(key)) continue;
    const int client = clients[key];
    for (int i = 0; i < 400; ++i) {
      uint64_t serverSent = 0, serverReceived = 0, clientSent = 0, clientReceived = 0;
      if (!Flow(server, serverSent, serverReceived) || !Flow(client, clientSent, clientReceived)) break;
      // The test is >= because a FIN lifts the received count one above the data sent. After 400
      // pauses of 250 microseconds, about 0.1 s, the pair is left as it is, without an error.
      if (serverReceived >= clientSent && clientReceived >= serverSent) break;
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
  }
}

// ---- RawClient -------------------------------------------------------------

RawClient::RawClient(const char* from, uint16_t port, int receiveBuffer) {
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return;
  // Has to come before connect, because the window offered in the handshake depends on the buffer
  // size.
  if (receiveBuffer > 0) setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, from, &a.sin_addr);
  // Port 0 leaves the client's port to the system; fixing the source address lets one machine act
  // as several clients.
  if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
  a.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
  fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
  m_connected = true;
  std::lock_guard<std::mutex> lock(g_clientsLock);
  g_clientSockets.insert(m_fd);
}

RawClient::~RawClient() { Close(); }

bool RawClient::Send(const std::string& bytes) {
  size_t done = 0;
  // send may take part of the bytes, hence the offset. A full socket buffer costs a pause of 100
  // microseconds a turn, so 100000 such turns last at least ten seconds. MSG_NOSIGNAL turns a
  // write to a closed connection into an error instead of a SIGPIPE that would end the test
  // program.
  for (int spins = 0; done < bytes.size() && spins < 100000; ++spins) {
    const ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    } else {
      return false;
    }
  }
  return done == bytes.size();
}

bool RawClient::Pump() {
  if (m_fd < 0) return true;
  char buffer[65536];
  while (!m_closed) {
    const ssize_t n = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      m_received.append(buffer, size_t(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      m_closed = true;
    } else {
      break;
    }
  }
  return m_closed;
}

void RawClient::Consume(size_t bytes) { m_received.erase(0, bytes); }

void RawClient::Close() {
  if (m_fd < 0) return;
  {
    std::lock_guard<std::mutex> lock(g_clientsLock);
    // Removed before close(), since the system may give the same number to another socket right
    // after.
    g_clientSockets.erase(m_fd);
  }
  close(m_fd);
  m_fd = -1;
}

// ---- answers ---------------------------------------------------------------

bool ParseAnswer(const std::string& bytes, bool closed, HttpAnswer& out) {
  out = HttpAnswer();
  const size_t end = bytes.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  // Keeps the CRLF of the last header line, so the loop below finds a line end for every line.
  out.head = bytes.substr(0, end + 2);
  if (out.head.compare(0, 9, "HTTP/1.1 ") != 0) return false;
  out.status = atoi(out.head.c_str() + 9);
  for (size_t at = out.head.find("\r\n") + 2; at < out.head.size();) {
    const size_t eol = out.head.find("\r\n", at);
    const std::string line = out.head.substr(at, eol - at);
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) out.headers[line.substr(0, colon)] = line.substr(colon + 2);
    at = eol + 2;
  }
  const size_t bodyStart = end + 4;
  auto length = out.headers.find("Content-Length");
  if (length != out.headers.end()) {
    const size_t n = size_t(atol(length->second.c_str()));
    if (bytes.size() < bodyStart + n) return false;
    out.body = bytes.substr(bodyStart, n);
  } else {
    static const std::string last = "</BODY></HTML>\r\n";
    const size_t tail = bytes.find(last, bodyStart);
    if (out.status == 401 && tail != std::string::npos) {
      out.body = bytes.substr(bodyStart, tail + last.size() - bodyStart);
    } else if (closed) {
      out.body = bytes.substr(bodyStart);
    } else {
      return false;
    }
  }
  // For "HTTP/1.1 200 OK", "Content-Length: 2" and the body "OK", the empty line is found at 34,
  // the body starts at 38 and size is 40, which is what Consume has to drop.
  out.size = bodyStart + out.body.size();
  return true;
}

// ---- the fixture -------------------------------------------------------------

void CopyWebPages() {
  std::error_code ec;
  std::filesystem::copy(SourcePath("web"), "web", std::filesystem::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << "cannot copy the pages: " << ec.message();
}

std::string Get(const std::string& target, const std::string& extraHeaders) {
  // extraHeaders must be whole lines ending in CRLF; the last CRLF here makes the empty line that
  // ends the head.
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

std::string BasicHeader(const std::string& user, const std::string& password) {
  const std::string plain = user + ":" + password;
  // Base64 makes four characters of each started group of three bytes: "user:pw" has 7 bytes and
  // needs (7 + 2) / 3 * 4 = 12.
  std::string encoded((plain.size() + 2) / 3 * 4, '\0');
  Base64Encode(&encoded[0], reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
  return "Authorization: Basic " + encoded + "\r\n";
}

namespace {

void ClearSessions() {
  KMWeb::adminSession().Clear();
  for (int i = 0; i < KMWeb::GuestSlotCount; ++i) KMWeb::guestSession(i).Clear();
}

// Every value the server reads back at its defaults, the pages in ./web, and
// the server listening on 127.0.0.1 at a port of the system's choice.
bool StartHere() {
  CopyWebPages();
  // These values outlive a single test, so they are put back before Start, whatever an earlier
  // test left in them.
  KMWebAccess::Reset();
  ClearSessions();
  KMWeb::options() = KMWeb::Options();
  KMWeb::options().address = "127.0.0.1";
  KMWeb::options().port = 0;
  KMWeb::uploadMode.store(false);
  g_bNet.store(true);
  return KMWeb::Start();
}

void StopHere() {
  KMWeb::Stop();
  KMWeb::SetFileOpener(nullptr);
  KMWeb::uploadMode.store(false);
  g_bNet.store(true);
  ClearSessions();
  KMWebAccess::Reset();
}

}  // namespace

// There is no Content-Length, so ParseAnswer finds the end by the last line; a change to that line
// must be made in both places.
const char UnauthorizedPage[] =
    "HTTP/1.1 401 OK\r\n"
    "Accept-Ranges: bytes\r\n"
    "Connection: Keep-Alive\r\n"
    "Content-Type: text/html\r\n"
    "WWW-Authenticate: Basic realm=\"HttpServer\"\r\n"
    "\r\n"
    "<HTML><HEAD><TITLE>401 UNAUTHORIZED</TITLE></HEAD>\r\n"
    "<BODY BGCOLOR=\"#cc9999\"><H4>401 UNAUTHORIZED</H4>\r\n"
    "</BODY></HTML>\r\n";

void WebServerTest::SetUp() {
  TempDirTest::SetUp();
  // The clock goes in before the server starts, so its threads sleep on this clock from the
  // beginning. The participant count follows once StartHere has succeeded.
  m_useClock = std::make_unique<ScopedClock>(clock);
  ASSERT_TRUE(StartHere());
  clock.SetParticipants(KMWeb::RemoteCount);
  // What the connection threads sent reaches the clients before the time
  // moves on (all of them sleep now, none closes a socket meanwhile).
  clock.SetSettle([] {
    std::vector<int> servers;
    for (int i = 0; i < KMWeb::RemoteCount; ++i) {
      const KMWebRemote* r = KMWeb::remote(i);
      const sock::Handle s = r ? r->Socket() : sock::NoSocket;
      if (s != sock::NoSocket) servers.push_back(s);
    }
    SettleLoopback(servers);
  });
}

void WebServerTest::TearDown() {
  clock.SetSettle(nullptr);
  // Parked threads must be released before StopHere, as no Step will wake them any more. The clock
  // stays installed until the server has stopped, because its threads may still use it.
  clock.FreeRun();
  StopHere();
  m_useClock.reset();
  TempDirTest::TearDown();
}

void LiveWebServerTest::SetUp() {
  TempDirTest::SetUp();
  ASSERT_TRUE(StartHere());
  m_polling.store(true);
  m_poller = std::thread([this] {
    while (m_polling.load()) {
      KMWeb::Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
  });
}

void LiveWebServerTest::TearDown() {
  m_polling.store(false);
  // Joined before StopHere, so Poll does not run while the server stops. When SetUp failed early
  // there is no thread to join.
  if (m_poller.joinable()) m_poller.join();
  StopHere();
  TempDirTest::TearDown();
}

std::string LiveWebServerTest::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(Port()) + path;
}

int WebServerTest::AttachedCount() const {
  int n = 0;
  for (int i = 0; i < KMWeb::RemoteCount; ++i) {
    const KMWebRemote* r = KMWeb::remote(i);
    if (r && !r->IsFree()) ++n;
  }
  return n;
}

std::unique_ptr<RawClient> WebServerTest::Connect(const char* from, int receiveBuffer) {
  auto client = std::make_unique<RawClient>(from, Port(), receiveBuffer);
  EXPECT_TRUE(client->Connected()) << "cannot connect from " << from;
  // Counted before the first Poll, so a rise shows that this connection was taken. The client is
  // returned even when it was refused; callers see that through Pump.
  const int before = AttachedCount();
  // The handshake is done when connect returns; the loop only covers a
  // kernel that queues the connection a moment later.
  for (int i = 0; i < 500; ++i) {
    KMWeb::Poll();
    if (AttachedCount() > before) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (client->Pump()) break;  // refused: closed at once
  }
  return client;
}

bool WebServerTest::AwaitAnswer(RawClient& client, HttpAnswer& answer, uint32_t maxMs) {
  bool closed = false;
  const bool got = clock.RunUntil(
      [&] {
        closed = client.Pump();
        return ParseAnswer(client.Received(), closed, answer) || closed;
      },
      maxMs);
  // RunUntil also succeeds when the server closed halfway through an answer, so the text is parsed
  // once more before it counts.
  if (!got || !ParseAnswer(client.Received(), closed, answer)) {
    answer = HttpAnswer();
    return false;
  }
  client.Consume(answer.size);
  return true;
}

HttpAnswer WebServerTest::Exchange(const char* from, const std::string& request, uint32_t maxMs) {
  const int before = AttachedCount();
  auto client = Connect(from);
  HttpAnswer answer;
  client->Send(request);
  AwaitAnswer(*client, answer, maxMs);
  client->Close();
  // Gives the server up to 2000 virtual milliseconds to release the connection, so the next
  // exchange starts from the same count.
  clock.RunUntil([&] { return AttachedCount() <= before; }, 2000);
  return answer;
}

}  // namespace test
}  // namespace km
