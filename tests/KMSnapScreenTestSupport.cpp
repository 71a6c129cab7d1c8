/*
 * Gives the snapshot code a live window to copy and keeps the thread that owns it responsive.
 * Blocking work moves to a second thread, and the caller waits for it by handling events. The
 * fixture shows the window, starts the snapshot and waits for a picture, so a test body begins
 * with one published; teardown stops the snapshot before the window goes.
 */
#include "KMSnapScreenTestSupport.h"

#include <atomic>
#include <thread>

#include <wx/app.h>
#include <wx/panel.h>

#include "KMDefine.h"
#include "KMGuiTestSupport.h"
#include "KMSnapScreen.h"

namespace km {
namespace test {

void Beside(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done.store(true);
  });
  // Waiting on the flag keeps events flowing, where join alone would block them. The limit is
  // 600000 ms, ten minutes; after it, join still waits for the work to end.
  WaitUntil([&] { return done.load(); }, 600000);
  worker.join();
  Settle(0);
}

std::string RunBeside(const std::string& command, int* status) {
  std::string out;
  int result = -1;
  Beside([&] { result = RunCommand(command, &out); });
  if (status) *status = result;
  return out;
}

const wxRect CabinetScreen::ToggleArea(600, 400, 160, 80);
const wxPoint CabinetScreen::RedPoint(100, 100);

CabinetScreen::CabinetScreen()
    : wxFrame(nullptr, wxID_ANY, "Bandora 820", wxPoint(0, 0), wxSize(1024, 700), wxBORDER_NONE) {
  // No SetClientSize: without a window manager the toolkit would shrink a
  // frame without a resize border to 1 x 1.
  SetBackgroundColour(wxColour(240, 240, 240));
  auto* red = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
  red->SetBackgroundColour(wxColour(255, 0, 0));
  toggle = new wxToggleButton(this, wxID_ANY, "Light", ToggleArea.GetPosition(), ToggleArea.GetSize());
}

void ScreenViewTest::SetUp() {
  LiveWebServerTest::SetUp();
  screen = new CabinetScreen;
  screen->Show();
  wxTheApp->SetTopWindow(screen);
  ASSERT_TRUE(WaitUntil([&] { return screen->IsShownOnScreen(); }));
  Settle(300);
  KMSnapScreen::SetClickDelivery(true);
  KMSnapScreen::Init();
  // The first picture comes by itself.
  ASSERT_TRUE(AwaitGrabs(1));
}

void ScreenViewTest::TearDown() {
  KMSnapScreen::Release();
  KMSnapScreen::SetClickDelivery(false);
  KMSnapScreen::streamMode.store(false);
  KMWeb::remoteViewActive.store(false);
  wxTheApp->SetTopWindow(nullptr);
  if (screen) screen->Destroy();
  Settle(100);
  LiveWebServerTest::TearDown();
}

bool ScreenViewTest::AwaitGrabs(uint64_t n, int timeoutMs) {
  // Fixed before the wait, so earlier pictures do not count: with 5 published and n = 2 it ends at
  // 7.
  const uint64_t target = KMSnapScreen::GrabCount() + n;
  return WaitUntil([&] { return KMSnapScreen::GrabCount() >= target; }, timeoutMs);
}

void ScreenViewTest::ViewNow() {
  AutoMutex lock(KMWeb::stateLock());
  // The tick is stored before the flag, so the view does not turn active with an old tick.
  KMWeb::lastJpegTick.store(GetTickMs());
  KMWeb::remoteViewActive.store(true);
}

std::string ScreenViewTest::Credentials(const char* user) const {
  return std::string(user) + ":" + KMWebAccess::FactoryPassword;
}

}  // namespace test
}  // namespace km
