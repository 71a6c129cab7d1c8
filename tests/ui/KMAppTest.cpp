// Start-up and exit of the program: one copy only, the storage folder, the
// devices and the services in their order, the main frame, the clean exit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include <wx/stdpaths.h>

#include "ui/AppTestSupport.h"
#include "KMCameraIF.h"
#include "KMHwIF.h"
#include "KMNet.h"
#include "KMPlatform.h"
#include "alg/LensCorrection.h"
#include "KMGlobals.h"
#include "KMUSBCameraSDK.h"
#include "KMUSBIOBoard.h"
#include "KMWeb.h"
#include "data/KMState.h"
#include "ui/KMShellValues.h"

namespace km {
namespace {

using test::AppTest;

// Start-up brings the devices and services up in their order, then shows
// the frame with the capture screen; exit releases the single-instance lock.
TEST_F(AppTest, StartsInOrderAndExitsCleanly) {
  ASSERT_TRUE(StartApp());
  ASSERT_NE(gMainFrame, nullptr);
  EXPECT_TRUE(gMainFrame->IsShown());
  EXPECT_EQ(gMainFrame->GetTitle(), "Bandora 820");
  EXPECT_EQ(gMainFrame->GetClientSize(), wxSize(1024, 700));
  EXPECT_TRUE(gMainFrame->GetPanel(PANEL_CAPTURE)->IsShown());
  for (int i = PANEL_IMAGE; i <= PANEL_NETWORK; ++i) {
    ASSERT_NE(gMainFrame->GetPanel(i), nullptr) << i;
    EXPECT_FALSE(gMainFrame->GetPanel(i)->IsShown()) << i;
  }
  for (int i = PANEL_FACTORY; i < PanelCount; ++i) EXPECT_EQ(gMainFrame->GetPanel(i), nullptr) << i;
  EXPECT_TRUE(test::IsFolder("storage/sd/data"));
  EXPECT_TRUE(test::FileExists("storage/BANDORA820"));
  EXPECT_EQ(GetDisplayPower(), 1);
  EXPECT_GT(Board().OpenCount(), 0u);
  EXPECT_FALSE(g_strBoardFWVersion.empty()) << "the board's system information was read";
  EXPECT_TRUE(KMCameraIF::IsCameraOpen());
  EXPECT_TRUE(Camera().IsOpen());
  EXPECT_TRUE(LensCorrectionReady());
  EXPECT_NE(g_pHwCameraThread.load(), nullptr);
  EXPECT_NE(g_pHwIOBoardThread.load(), nullptr);
  // The IO-board thread polls the board.
  const size_t polls = Board().WriteCount();
  EXPECT_TRUE(test::WaitUntil([&] { return Board().WriteCount() > polls + 2; }, 5000));
  EXPECT_TRUE(KMNet::IsRunning());
  // The web server listens, and the frame's web timer accepts its clients.
  ASSERT_TRUE(KMWeb::IsRunning());
  test::ChildProcess client({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "20",
                             "http://127.0.0.1:" + std::to_string(KMWeb::BoundPort()) + "/"},
                            Dir(), {}, Dir() + "/curl.out");
  ASSERT_TRUE(client.Wait(30000));
  const std::string code = test::ReadFile(Dir() + "/curl.out");
  EXPECT_TRUE(code == "200" || code == "401") << code;

  const std::vector<std::string> order = {
      "Start USB Device", "End USB Device", "KMUSB::Init", "Net/Web::Start", "Net/Web::End",
      "KMSnapScreen::Start", "LoadLang::Start", "LoadLang::Start 4-1-4", "LoadLang::Start 9-1",
      "LoadLang::End"};
  int previous = -1;
  for (const std::string& line : order) {
    const int at = LogIndex(line);
    EXPECT_GT(at, previous) << line;
    previous = at;
  }

  ExitApp();
  EXPECT_EQ(gMainFrame, nullptr);
  EXPECT_FALSE(test::FileExists("storage/BANDORA820"));
  EXPECT_EQ(g_pHwCameraThread.load(), nullptr);
  EXPECT_EQ(g_pHwIOBoardThread.load(), nullptr);
  const size_t after = Board().WriteCount();
  test::Settle(300);
  EXPECT_EQ(Board().WriteCount(), after) << "nothing talks to the board after the exit";
  EXPECT_FALSE(LensCorrectionReady());
  EXPECT_FALSE(KMWeb::IsRunning());
  EXPECT_FALSE(KMNet::IsRunning());
}

// The correction-table check of the frame: the verdict for the capture
// screen and, while the camera is open, its notices as message boxes.
TEST_F(AppTest, CorrectionTableCheckShowsItsNotices) {
  struct Case {
    const char* name;
    std::string serial;      // of the board
    const char* checkFile;   // "./correction/SerialNo.txt", null: none
    bool missing;
    std::vector<std::string> notices;
  };
  const std::string serialNotice = "Please confirm the serial number has been entered.";
  const std::string tableNotice =
      "No device correction table, please perform \"Correction\" before capturing images.";
  const std::vector<Case> cases = {
      {"serial matches", "SIM0001", "SIM0001", false, {}},
      {"no check file", "SIM0001", nullptr, true, {tableNotice}},
      {"another serial", "SIM0001", "SIM0002", true, {tableNotice}},
      {"no serial", "", nullptr, true, {serialNotice, tableNotice}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board().SetSerial(c.serial);
    test::RunCommand("rm -rf correction && mkdir correction");
    if (c.checkFile) {
      ASSERT_TRUE(test::WriteFile("correction/SerialNo.txt", c.checkFile));
    }
    CorrectionFolder() = "./correction";
    Dialogs().Clear();
    ASSERT_TRUE(StartApp());
    EXPECT_EQ(gMainFrame->IsCorrectionTableMissing(), c.missing);
    std::vector<std::string> shown;
    for (const auto& entry : Dialogs().Entries()) {
      if (entry.className == "wxMessageDialog") {
        shown.push_back(entry.message);
        EXPECT_EQ(entry.title, "Message");
      }
    }
    EXPECT_EQ(shown, c.notices);
    EXPECT_EQ(std::string(CorrectionFolder().utf8_str()), "./correction/" + c.serial);
    ExitApp();
    KMUSBCameraSDK::Exit();
    KMUSBIOBoard::Exit();
  }
}

// The engineer-mode marker decides the flag for the whole run.
TEST_F(AppTest, EngineerModeFollowsTheMarker) {
  for (const bool marker : {true, false}) {
    SCOPED_TRACE(marker ? "marker" : "no marker");
    if (marker) {
      ASSERT_TRUE(test::WriteFile(std::string(EngineerModeMarker().utf8_str()), ""));
    }
    g_bEngineerMode.store(marker ? 0 : 1);
    ASSERT_TRUE(StartApp());
    EXPECT_EQ(g_bEngineerMode.load(), marker ? 1 : 0);
    test::Settle(100);
    EXPECT_EQ(g_bEngineerMode.load(), marker ? 1 : 0) << "still after start-up";
    ExitApp();
    unlink(EngineerModeMarker().utf8_str());
  }
}

// The first start on an empty folder makes the data folder and runs with
// the built-in settings and a sleep time of 5 minutes.
TEST_F(AppTest, FirstStartMakesTheDataFolderAndSleepsAfterFiveMinutes) {
  ASSERT_FALSE(test::IsFolder("storage"));
  ASSERT_TRUE(StartApp());
  EXPECT_TRUE(test::IsFolder("storage/sd/data"));
  EXPECT_EQ(g_iSleep.load(), 5);
  // The export folder's default: the documents folder, "/", the title.
  const std::string documents = std::string(wxStandardPaths::Get().GetDocumentsDir().utf8_str());
  EXPECT_EQ(documents.rfind(Dir(), 0), 0u) << documents << " lies in the test's home folder";
  EXPECT_EQ(std::string(g_strDirectory().utf8_str()), documents + "/Bandora 820");
  EXPECT_TRUE(test::IsFolder(documents + "/Bandora 820"));
  // Closing the frame saves the settings it ran on.
  ASSERT_FALSE(test::FileExists("storage/sd/data/state.xml"));
  ExitApp();
  const std::string saved = test::ReadFile("storage/sd/data/state.xml");
  EXPECT_NE(saved.find("<sleep value=\"5\""), std::string::npos) << saved;
}

// A second copy ends at once: no frame, no device opened, nothing logged of
// the start-up; the copy that runs keeps its lock and its window.
TEST_F(AppTest, SecondCopyIsRefusedAndTheFirstIsUntouched) {
  test::ChildProcess first({std::string(KM_BINARY_DIR) + "/bandora820", "--web-address=127.0.0.1",
                            "--web-port=0"},
                           Dir(), {"HOME=" + Dir()}, Dir() + "/first.log");
  ASSERT_TRUE(first.Started());
  const std::string pid = std::to_string(first.Pid());
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        return !first.Running() || (test::ReadFile("storage/BANDORA820").find(pid) != std::string::npos &&
                                    test::FindDisplayWindow("Bandora 820").viewable);
      },
      60000))
      << test::ReadFile(Dir() + "/first.log");
  ASSERT_TRUE(first.Running()) << test::ReadFile(Dir() + "/first.log");
  const std::string lock = test::ReadFile("storage/BANDORA820");
  Log().Clear();

  EXPECT_FALSE(StartApp());
  EXPECT_EQ(gMainFrame, nullptr);
  EXPECT_EQ(Board().OpenCount(), 0u);
  EXPECT_EQ(LogIndex("KMUSB::Init"), -1);
  EXPECT_EQ(LogIndex("Start USB Device"), -1);

  test::Settle(200);
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(test::ReadFile("storage/BANDORA820"), lock);
  EXPECT_NE(lock.find(pid), std::string::npos) << lock;
  EXPECT_TRUE(test::FindDisplayWindow("Bandora 820").viewable);
  first.Kill();
}

}  // namespace
}  // namespace km
