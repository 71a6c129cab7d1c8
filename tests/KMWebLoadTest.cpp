// The server under hostile load while a toolkit frame runs: 30 clients from
// three addresses fetch the pages while slowhttptest holds 30 slow-header
// connections and 30 more trickle a byte per millisecond from a fourth
// address. The frame stands in for the main frame: its 500 ms timer calls
// KMWeb::Poll, and a simulated tap on its button must be handled. The frame's
// timer never lags by more than 500 ms, every client is answered, and once
// the load stops no connection outlives the header deadline.
//
// Real time, loopback only, bounded to well under 60 s.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdio.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "KMWebTestSupport.h"

namespace km {
namespace test {
namespace {

using Clock = std::chrono::steady_clock;

int64_t Ms(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// A non-blocking connect from the address, bounded in time; -1 on failure.
int ConnectFrom(const char* from, uint16_t port, int timeoutMs) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, from, &a.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  a.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  int error = 0;
  socklen_t length = sizeof error;
  if (poll(&p, 1, timeoutMs) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads one answer (or the connection's end) within the time; true for a
// whole answer.
bool ReadAnswer(int fd, int timeoutMs, HttpAnswer& answer) {
  std::string bytes;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool closed = false;
  while (!ParseAnswer(bytes, closed, answer)) {
    if (closed || Clock::now() > end) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[16384];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      bytes.append(buffer, size_t(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      closed = true;
    }
  }
  return true;
}

// The main frame's stand-in: a button to tap and the 500 ms web timer.
class LoadFrame : public wxFrame {
 public:
  LoadFrame() : wxFrame(nullptr, wxID_ANY, "Bandora 820", wxPoint(0, 0), wxSize(400, 300)) {
    m_button = new wxButton(this, wxID_ANY, "Tap", wxPoint(100, 100), wxSize(150, 80));
    m_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { taps.fetch_add(1); });
    m_web.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      const Clock::time_point now = Clock::now();
      if (m_last != Clock::time_point()) {
        const int64_t interval = Ms(now) - Ms(m_last);
        if (interval > worstIntervalMs) worstIntervalMs = interval;
      }
      m_last = now;
      KMWeb::Poll();
    });
  }
  void StartTimer() { m_web.Start(500); }
  void StopTimer() { m_web.Stop(); }
  // A tap as the touch screen gives one: the pointer moves onto the button
  // and clicks.
  void Tap() {
    wxUIActionSimulator touch;
    touch.MouseMove(m_button->GetScreenRect().GetPosition() + wxPoint(75, 40));
    touch.MouseClick();
  }

  std::atomic<int> taps{0};
  int64_t worstIntervalMs = 0;

 private:
  wxButton* m_button;
  wxTimer m_web;
  Clock::time_point m_last;
};

class WebLoadTest : public TempDirTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HaveTool("slowhttptest")) << "slowhttptest is missing: scripts/deps.sh installs it";
    TempDirTest::SetUp();
    CopyWebPages();
    KMWebAccess::Reset();
    KMWeb::options() = KMWeb::Options();
    KMWeb::options().address = "127.0.0.1";
    KMWeb::options().port = 0;
    ASSERT_TRUE(KMWeb::Start());
  }
  void TearDown() override {
    KMWeb::Stop();
    KMWebAccess::Reset();
    TempDirTest::TearDown();
  }
  int Attached() const {
    int n = 0;
    for (int i = 0; i < KMWeb::RemoteCount; ++i) n += KMWeb::remote(i) && !KMWeb::remote(i)->IsFree();
    return n;
  }
};

TEST_F(WebLoadTest, PagesAreServedAndTheScreenAnswersUnderSlowAndHostileClients) {
  const uint16_t port = KMWeb::BoundPort();
  const Clock::time_point start = Clock::now();
  const auto deadline = start + std::chrono::seconds(40);
  std::atomic<bool> attack{true};
  std::atomic<bool> trickleReconnects{true};

  // The fourth address: slowhttptest's slow headers...
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  const pid_t slow = fork();
  if (slow == 0) {
    const int log = open("slowhttptest.log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 1);
    dup2(log, 2);
    execlp("slowhttptest", "slowhttptest", "-H", "-c", "30", "-r", "30", "-i", "1", "-x", "16", "-l", "45",
           "-p", "3", "-u", url.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(slow, 0);

  // ...and 30 connections that send a header byte every millisecond, opened
  // again whenever the server closes one.
  std::atomic<int> trickleConnections{0};
  std::vector<std::thread> tricklers;
  for (int i = 0; i < 30; ++i) {
    tricklers.emplace_back([&] {
      const std::string header = "GET / HTTP/1.1\r\nX-Trickle: " + std::string(100000, 't');
      while (attack.load() && Clock::now() < deadline + std::chrono::seconds(14)) {
        const int fd = ConnectFrom("127.0.0.1", port, 1000);
        if (fd < 0) {
          if (!trickleReconnects.load()) break;
          continue;
        }
        trickleConnections.fetch_add(1);
        for (size_t at = 0; attack.load(); ++at) {
          if (send(fd, &header[at % header.size()], 1, MSG_NOSIGNAL) < 0 && errno != EAGAIN) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        close(fd);
        if (!trickleReconnects.load()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }

  // 30 clients from three addresses, each fetching the four files of the
  // login page over keep-alive, reconnecting when refused.
  const char* addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
  const char* pages[] = {"/", "/km.js", "/km.css", "/version.txt"};
  std::atomic<int> answeredClients{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 30; ++i) {
    clients.emplace_back([&, i] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500 + 100 * i));
      size_t next = 0;
      while (next < 4 && Clock::now() < deadline) {
        const int fd = ConnectFrom(addresses[i % 3], port, 2000);
        if (fd < 0) continue;
        HttpAnswer a;
        while (next < 4) {
          const std::string request = Get(pages[next]);
          if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) break;
          // The first answer may wait for its tick behind others.
          if (!ReadAnswer(fd, next == 0 ? 30000 : 5000, a) || a.status != 200) break;
          ++next;
        }
        close(fd);
        if (next < 4) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (next == 4) answeredClients.fetch_add(1);
    });
  }

  // The frame runs the toolkit's loop meanwhile; a tap every 5 s.
  LoadFrame* frame = new LoadFrame;
  frame->Show();
  frame->StartTimer();
  int tapsAsked = 0;
  wxTimer tapper, watch;
  wxGUIEventLoop loop;
  tapper.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    ++tapsAsked;
    frame->Tap();
  });
  bool leaving = false;
  watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (leaving || !loop.IsRunning()) return;
    if (answeredClients.load() == 30 || Clock::now() > deadline + std::chrono::seconds(1)) {
      leaving = true;
      loop.Exit();
    }
  });
  tapper.Start(5000);
  watch.Start(100);
  loop.Run();
  watch.Stop();
  tapper.Stop();
  for (std::thread& t : clients) t.join();
  const int64_t loadMs = Ms(Clock::now()) - Ms(start);

  // The load stops coming: slowhttptest is held where it stands, the
  // tricklers keep trickling on the connections they have.
  trickleReconnects.store(false);
  kill(slow, SIGSTOP);
  const Clock::time_point stopped = Clock::now();
  bool drained = false;
  wxTimer drain;
  wxGUIEventLoop drainLoop;
  bool drainDone = false;
  drain.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (drainDone || !drainLoop.IsRunning()) return;
    if (Attached() == 0) drained = true;
    if (drained || Clock::now() > stopped + std::chrono::milliseconds(KMWebRemote::HeaderDeadlineMs + 1500)) {
      drainDone = true;
      drainLoop.Exit();
    }
  });
  drain.Start(100);
  drainLoop.Run();
  const int64_t drainMs = Ms(Clock::now()) - Ms(stopped);
  drain.Stop();
  frame->StopTimer();

  attack.store(false);
  kill(slow, SIGKILL);
  waitpid(slow, nullptr, 0);
  for (std::thread& t : tricklers) t.join();
  const int64_t worstIntervalMs = frame->worstIntervalMs;
  const int taps = frame->taps.load();
  frame->Destroy();
  wxTheApp->Yield(true);

  EXPECT_EQ(answeredClients.load(), 30) << "after " << loadMs << " ms";
  EXPECT_GT(worstIntervalMs, 0);
  EXPECT_LE(worstIntervalMs, 1000) << "the web timer lagged";
  EXPECT_GE(tapsAsked, 1);
  EXPECT_EQ(taps, tapsAsked) << "every tap is handled";
  EXPECT_GE(trickleConnections.load(), 30);
  EXPECT_TRUE(drained) << "connections still attached " << drainMs << " ms after the load";
  fprintf(stderr, "load %lld ms, drain %lld ms, worst timer interval %lld ms, %d trickle connections\n",
          (long long)loadMs, (long long)drainMs, (long long)worstIntervalMs, trickleConnections.load());
}

}  // namespace
}  // namespace test
}  // namespace km
