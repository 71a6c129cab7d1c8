// The screen as a browser gets it, on a real display (Xvfb): the picture
// against what ImageMagick reads of the screen, its colours, two readers at
// once, the pace of the grabbing, the remote click with its rights, and the
// snapshot under six viewers and its release.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>

#include "KMDefine.h"
#include "KMGuiTestSupport.h"
#include "KMSnapScreen.h"
#include "KMSnapScreenTestSupport.h"
#include "data/KMState.h"
#include "image/image.h"
#include "image/imageinit.h"

namespace km {
namespace test {
namespace {

using Steady = std::chrono::steady_clock;

int64_t MsSince(Steady::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t).count();
}

TEST(SnapScreenOptionTest, RemoteClickIsTheOnlyOptionAndTurnsDeliveryOn) {
  KMSnapScreen::SetClickDelivery(false);
  for (const char* other : {"--remote-clicks", "--remote", "", "--simulate"}) {
    EXPECT_FALSE(KMSnapScreen::ParseProgramOption(other)) << other;
  }
  EXPECT_FALSE(KMSnapScreen::ParseProgramOption(nullptr));
  EXPECT_FALSE(KMSnapScreen::ClickDelivery());
  EXPECT_TRUE(KMSnapScreen::ParseProgramOption("--remote-click"));
  EXPECT_TRUE(KMSnapScreen::ClickDelivery());
  KMSnapScreen::SetClickDelivery(false);
}

class SnapScreenTest : public ScreenViewTest {
 protected:
  // curl of the screen as the user into the file.
  void FetchScreen(const char* user, const std::string& file) {
    RunBeside("curl -s --max-time 20 -u " + Credentials(user) + " -o " + file + " '" +
              Url("/cgi-bin/stream.cgi") + "'");
  }
  std::string Tap(const char* user, const std::string& query) {
    return RunBeside("curl -s --max-time 20 -u " + Credentials(user) + " '" + Url("/cgi-bin/mousedown.cgi" + query) +
                     "'");
  }
  wxPoint ToggleCentre() const {
    const wxRect& a = CabinetScreen::ToggleArea;
    return wxPoint(a.x + a.width / 2, a.y + a.height / 2);
  }
  std::string TapToggle(const char* user) {
    const wxPoint c = ToggleCentre();
    return Tap(user, "?x=" + std::to_string(c.x) + "&y=" + std::to_string(c.y));
  }
};

TEST_F(SnapScreenTest, TheScreenIsA1024x700JpegOfWhatTheScreenShows) {
  ASSERT_TRUE(HaveTool("curl") && HaveTool("import") && HaveTool("compare") && HaveTool("identify"));
  // A viewer makes the snapshot grab the screen as it stands now.
  FetchScreen("guest", "first.jpg");
  ASSERT_TRUE(AwaitGrabs(2));
  FetchScreen("guest", "screen.jpg");
  EXPECT_EQ(RunBeside("identify -format '%m %wx%h' screen.jpg"), "JPEG 1024x700");

  // The screen of Xvfb is 1024 x 768: only the top-left 1024 x 700 come.
  int status = -1;
  RunBeside("import -window root -crop 1024x700+0+0 +repage root.png", &status);
  ASSERT_EQ(status, 0);
  const std::string rmse = RunBeside("compare -metric RMSE screen.jpg root.png null: 2>&1");
  const size_t open = rmse.find('(');
  ASSERT_NE(open, std::string::npos) << rmse;
  EXPECT_LT(atof(rmse.c_str() + open + 1), 0.02) << "RMSE " << rmse;

  // Red stays red: the colour bytes reach the encoder in its order.
  InitAllImageHandlers();
  wxImage picture;
  ASSERT_TRUE(picture.LoadFile("screen.jpg"));
  const wxPoint red = CabinetScreen::RedPoint;
  EXPECT_GT(picture.GetRed(red.x, red.y), 240);
  EXPECT_LT(picture.GetGreen(red.x, red.y), 16);
  EXPECT_LT(picture.GetBlue(red.x, red.y), 16);
}

TEST_F(SnapScreenTest, TwoReadersAtOnceGetTheSameBytes) {
  FetchScreen("admin", "warm.jpg");
  ASSERT_TRUE(AwaitGrabs(2));
  const std::string url = Url("/cgi-bin/stream.cgi");
  RunBeside("curl -s --max-time 20 -u " + Credentials("admin") + " -o a.jpg '" + url + "' & curl -s --max-time 20 -u " +
            Credentials("guest") + " -o b.jpg '" + url + "' & wait");
  const std::string a = ReadFile("a.jpg"), b = ReadFile("b.jpg");
  ASSERT_GT(a.size(), 1000u);
  EXPECT_TRUE(a == b) << a.size() << " and " << b.size() << " bytes";
}

TEST_F(SnapScreenTest, TheSnapshotGrabsTenTimesASecondAtMostAndOnlyForAViewer) {
  uint64_t before = KMSnapScreen::GrabCount();
  Settle(600);
  EXPECT_EQ(KMSnapScreen::GrabCount(), before) << "nobody views: no grab after the first";

  ViewNow();
  Settle(200);
  before = KMSnapScreen::GrabCount();
  const Steady::time_point start = Steady::now();
  Settle(1500);
  const uint64_t grabs = KMSnapScreen::GrabCount() - before;
  const int64_t ms = MsSince(start);
  EXPECT_GE(grabs, 2u);
  EXPECT_LE(grabs, uint64_t(ms / 100 + 1)) << grabs << " grabs in " << ms << " ms";

  // The stream mode holds the grabbing.
  KMSnapScreen::streamMode.store(true);
  Settle(300);
  before = KMSnapScreen::GrabCount();
  Settle(600);
  EXPECT_EQ(KMSnapScreen::GrabCount(), before);
  KMSnapScreen::streamMode.store(false);
  EXPECT_TRUE(AwaitGrabs(1, 3000));
}

TEST_F(SnapScreenTest, TheAdminsTapClicksTheScreenAndOtherTapsOnlyCount) {
  ASSERT_FALSE(screen->toggle->GetValue());
  const uint64_t clicks = KMSnapScreen::ClickCount();
  // A guest's tap, taps outside the screen or without a coordinate.
  EXPECT_EQ(TapToggle("guest"), "OK");
  EXPECT_EQ(Tap("admin", "?x=1024&y=440"), "OK");
  EXPECT_EQ(Tap("admin", "?x=680&y=-1"), "OK");
  EXPECT_EQ(Tap("admin", "?x=680"), "OK");
  Settle(300);
  EXPECT_FALSE(screen->toggle->GetValue());
  EXPECT_EQ(KMSnapScreen::ClickCount(), clicks);

  // The admin's tap is a real click on the control below it.
  EXPECT_EQ(TapToggle("admin"), "OK");
  EXPECT_TRUE(WaitUntil([&] { return screen->toggle->GetValue(); }, 3000));
  EXPECT_EQ(KMSnapScreen::ClickCount(), clicks + 1);

  // One click waits at a time: taps while the main thread is busy make one.
  const wxPoint c = ToggleCentre();
  KMSnapScreen::MouseDown(c.x, c.y, true);
  KMSnapScreen::MouseDown(c.x, c.y, true);
  KMSnapScreen::MouseDown(c.x, c.y, true);
  EXPECT_TRUE(WaitUntil([&] { return !screen->toggle->GetValue(); }, 3000));
  Settle(300);
  EXPECT_FALSE(screen->toggle->GetValue());
  EXPECT_EQ(KMSnapScreen::ClickCount(), clicks + 2);
}

TEST_F(SnapScreenTest, ATapOnASleepingCabinetWakesItWithoutAClick) {
  const int32_t sleep = g_iSleep.load();
  g_iSleep.store(1);
  g_iLastActivity.store(GetTickMs() - 120000);
  ASSERT_TRUE(KMState::IsSleepTime());
  const uint64_t clicks = KMSnapScreen::ClickCount();
  EXPECT_EQ(TapToggle("admin"), "OK");
  EXPECT_FALSE(KMState::IsSleepTime()) << "awake";
  Settle(300);
  EXPECT_FALSE(screen->toggle->GetValue()) << "the screen is not clicked";
  EXPECT_EQ(KMSnapScreen::ClickCount(), clicks);
  // Awake, the next tap clicks.
  EXPECT_EQ(TapToggle("admin"), "OK");
  EXPECT_TRUE(WaitUntil([&] { return screen->toggle->GetValue(); }, 3000));
  g_iSleep.store(sleep);
}

TEST_F(SnapScreenTest, ReleaseEndsTheThreadAtOnceWhileItWaitsForTheMainThread) {
  ViewNow();
  // The main thread does not handle events now: the thread's next grab
  // waits for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const Steady::time_point start = Steady::now();
  KMSnapScreen::Release();
  EXPECT_LT(MsSince(start), int64_t(KMSnapScreen::MainThreadWaitMs / 2));
  // The copy asked for is dropped when its turn comes.
  const uint64_t grabs = KMSnapScreen::GrabCount();
  Settle(200);
  EXPECT_EQ(KMSnapScreen::GrabCount(), grabs);
  EXPECT_FALSE(KMSnapScreen::Grab());
}

// A browser's view: one screen request after another on a kept
// connection, a new connection when the server has closed the last.
class Viewer {
 public:
  enum Result { Picture, Broken, Closed };
  explicit Viewer(uint16_t port) : m_port(port) {}
  ~Viewer() { Drop(); }
  Result Next(const std::string& request, size_t& bytes) {
    if (m_fd < 0 && !Connect()) return Closed;
    if (send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
      Drop();
      return Closed;
    }
    std::string got;
    HttpAnswer answer;
    const Steady::time_point start = Steady::now();
    while (!ParseAnswer(got, false, answer)) {
      if (MsSince(start) > 10000) return Broken;
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[65536];
      const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        Drop();
        // Closed between two requests (idle, or refused): not an answer.
        return got.empty() ? Closed : Broken;
      }
      got.append(buffer, size_t(n));
    }
    const std::string& b = answer.body;
    bytes += b.size();
    const bool jpeg = answer.status == 200 && b.size() > 4 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8 &&
                      uint8_t(b[b.size() - 2]) == 0xFF && uint8_t(b.back()) == 0xD9 && got.size() == answer.size;
    return jpeg ? Picture : Broken;
  }

 private:
  bool Connect() {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(m_port);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
    Drop();
    return false;
  }
  void Drop() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }
  uint16_t m_port;
  int m_fd = -1;
};

TEST_F(SnapScreenTest, SixViewersForTenSecondsThenReleaseAtOnce) {
  constexpr int Viewers = 6;
  const std::string request = Get("/cgi-bin/stream.cgi", BasicHeader("guest", KMWebAccess::FactoryPassword));
  std::atomic<bool> stop{false};
  std::atomic<int> good{0}, bad{0};
  std::atomic<size_t> bytes{0};
  std::vector<std::thread> viewers;
  const uint16_t port = Port();
  for (int i = 0; i < Viewers; ++i) {
    viewers.emplace_back([&] {
      Viewer viewer(port);
      while (!stop.load()) {
        size_t n = 0;
        switch (viewer.Next(request, n)) {
          case Viewer::Picture:
            good.fetch_add(1);
            break;
          case Viewer::Broken:
            bad.fetch_add(1);
            break;
          case Viewer::Closed:
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            break;
        }
        bytes.fetch_add(n);
      }
    });
  }
  const uint64_t grabs = KMSnapScreen::GrabCount();
  Settle(10000);
  stop.store(true);
  Beside([&] {
    for (std::thread& t : viewers) t.join();
  });
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GE(good.load(), Viewers * 10) << "each viewer is answered again and again";
  EXPECT_GE(KMSnapScreen::GrabCount() - grabs, 20u) << "the pictures are fresh while viewed";
  EXPECT_LE(KMSnapScreen::GrabCount() - grabs, 110u);

  const Steady::time_point start = Steady::now();
  KMSnapScreen::Release();
  EXPECT_LT(MsSince(start), int64_t(KMSnapScreen::MainThreadWaitMs / 2));
  fprintf(stderr, "%d pictures, %zu bytes, %llu grabs\n", good.load(), bytes.load(),
          static_cast<unsigned long long>(KMSnapScreen::GrabCount() - grabs));
}

}  // namespace
}  // namespace test
}  // namespace km
