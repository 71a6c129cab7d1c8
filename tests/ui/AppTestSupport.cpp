#include "ui/AppTestSupport.h"

#include <stdlib.h>

#include <wx/app.h>

#include "KMHwState.h"
#include "KMGlobals.h"
#include "KMPlatform.h"
#include "KMUSBCameraSDK.h"
#include "KMTestEnv.h"
#include "KMUSBIOBoard.h"
#include "KMWeb.h"
#include "data/KMState.h"
#include "ui/KMShellValues.h"

namespace km {
namespace test {

void AppTest::SetUp() {
  TempDirTest::SetUp();
  if (const char* home = getenv("HOME")) m_home = home;
  setenv("HOME", Dir().c_str(), 1);
  EngineerModeMarker() = wxString::FromUTF8(Dir() + "/setting.engineer.mode");
  m_useClock = std::make_unique<ScopedClock>(m_clock);
  m_useBoard = std::make_unique<Selection<HidTransport>::Scoped>(m_board);
  m_useCamera = std::make_unique<Selection<CameraTransport>::Scoped>(m_camera);
  m_log = std::make_unique<LogCapture>();
  m_dialogs = std::make_unique<ModalDialogRecorder>();
  // The values start-up sets or reads, as at the start of a run.
  g_iSleep.store(0);
  g_strDirectory().clear();
  g_bEngineerMode.store(0);
  g_bShutdownRequest.store(false);
  g_iLight.store(LIGHT_OFF);
  CorrectionFolder() = "./correction";
  // The web server on a free port of the loopback address.
  KMWeb::options().address = "127.0.0.1";
  KMWeb::options().port = 0;
  SetDisplayPower(1);
  KMState::ResetSleepTimer();
}

void AppTest::TearDown() {
  ExitApp();
  g_bShutdownRequest.store(false);
  KMUSBIOBoard::TakeShutdownRequest();
  // What the program leaves open at its end, closed for the next test.
  KMUSBCameraSDK::Exit();
  KMUSBIOBoard::Exit();
  m_dialogs.reset();
  m_log.reset();
  m_useCamera.reset();
  m_useBoard.reset();
  m_useClock.reset();
  EngineerModeMarker() = "/opt/setting.engineer.mode";
  KMWeb::options() = KMWeb::Options();
  if (!m_home.empty()) setenv("HOME", m_home.c_str(), 1);
  TempDirTest::TearDown();
}

bool AppTest::StartApp() {
  wxAppConsole* own = wxApp::GetInstance();
  m_app = std::make_unique<KMApp>();
  wxApp::SetInstance(own);
  m_app->argc = 0;  // no command line: the toolkit's entry did not run for it
  m_started = true;
  const bool ok = m_app->OnInit();
  // Start-up routes the toolkit's asserts to the log; in a test they fail it.
  InstallToolkitHooks();
  Settle();
  return ok;
}

bool AppTest::WaitForFrameGone(int timeoutMs) {
  return WaitUntil([] { return gMainFrame == nullptr; }, timeoutMs);
}

void AppTest::ExitApp() {
  if (!m_started) return;
  m_started = false;
  if (gMainFrame) gMainFrame->Close(true);
  EXPECT_TRUE(WaitForFrameGone());
  m_app->OnExit();
  wxAppConsole* own = wxApp::GetInstance();
  m_app.reset();
  wxApp::SetInstance(own);
}

void AppTest::Tick(int timerId) {
  ASSERT_NE(gMainFrame, nullptr);
  wxTimer timer(gMainFrame, timerId);
  wxTimerEvent event(timer);
  gMainFrame->OnTimer(event);
}

int AppTest::LogIndex(const std::string& text) const {
  const std::vector<std::string> lines = m_log->Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

void AppTest::WriteSettings(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string xml = "<?xml version=\"1.0\" ?>\n<root>\n";
  for (const auto& [name, value] : values) xml += "    <" + name + " value=\"" + value + "\" />\n";
  xml += "</root>\n";
  RunCommand("mkdir -p storage/sd/data");
  ASSERT_TRUE(WriteFile("storage/sd/data/state.xml", xml));
}

}  // namespace test
}  // namespace km
