// The capture screen's Save when the platform says that a browser controls
// the cabinet (the answer replaced by the test), in the running program on
// the simulated devices: a staging the web server refuses writes nothing;
// otherwise the capture is written into the staging folder with its
// trailer, the staging dialog offers it to the browser, the staging ends
// and the export folder is the chosen one again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMSnapScreen.h"
#include "KMTestSupport.h"
#include "KMThread.h"
#include "KMWeb.h"
#include "data/KMState.h"
#include "ui/AppTestSupport.h"
#include "ui/KMDialogCapture.h"
#include "ui/KMDialogDL.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMFolderChooser.h"
#include "ui/KMPanelCapture.h"

namespace km {
namespace {

using test::FileExists;
using test::ReadFile;
using test::RunCommand;

// The user picks this folder, given with a separator at its end.
class FixedChooser : public FolderChooser {
 public:
  explicit FixedChooser(wxString folder) : m_folder(std::move(folder)) {}
  bool Choose(wxWindow*, wxString& path) override {
    path = m_folder;
    return true;
  }

 private:
  wxString m_folder;
};

class RemoteSaveTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_EQ(RunCommand("mkdir -p chosen"), 0);
    m_chooser = std::make_unique<FixedChooser>(wxString::FromUTF8(Dir() + "/chosen/"));
    m_useChooser = std::make_unique<Selection<FolderChooser>::Scoped>(*m_chooser);
    ASSERT_TRUE(StartApp());
    KMSnapScreen::SetRemoteControlForTesting(true);
    m_savedType = g_iSaveType.load();
    g_iSaveType.store(0);
    // The staging dialog runs for real; every other dialog ends at once.
    Dialogs().letRun = [](wxDialog& dialog) { return dynamic_cast<KMDialogDL*>(&dialog) != nullptr; };
    Dialogs().onEnter = [this](wxDialog& dialog) {
      if (auto* message = dynamic_cast<KMDialogMessageBase*>(&dialog)) {
        m_messages.push_back(message->text->label.utf8_string());
      }
    };
    Dialogs().Clear();
  }
  void TearDown() override {
    KMSnapScreen::SetRemoteControlForTesting(false);
    KMWeb::EndDownload();
    KMWeb::remoteViewActive.store(false);
    {
      AutoMutex lock(KMWeb::downloadQueueLock());
      KMWeb::downloadQueue().clear();
    }
    g_iSaveType.store(m_savedType);
    AppTest::TearDown();
    m_useChooser.reset();
    UsbExportFolder() = "./storage/usb/Corvo";
  }
  void ClickSave() {
    KMPanelCapture& screen = *gPanelCapture;
    wxCommandEvent click(wxEVT_BUTTON, screen.saveButton->GetId());
    click.SetEventObject(screen.saveButton);
    screen.OnButton(click);
  }
  size_t DialogsOf(const std::string& className) {
    size_t n = 0;
    for (const auto& e : Dialogs().Entries()) n += e.className == className;
    return n;
  }

  std::unique_ptr<FixedChooser> m_chooser;
  std::unique_ptr<Selection<FolderChooser>::Scoped> m_useChooser;
  std::vector<std::string> m_messages;
  int32_t m_savedType = 0;
};

// Nobody views the screen: the web server refuses the staging, and the Save
// ends before it captures or writes anything.
TEST_F(RemoteSaveTest, ARefusedStagingWritesNothing) {
  ClickSave();
  EXPECT_EQ(DialogsOf("km::KMDialogCapture"), 0u);
  EXPECT_EQ(DialogsOf("km::KMDialogDL"), 0u);
  EXPECT_TRUE(m_messages.empty());
  EXPECT_FALSE(KMWeb::IsDownloadStaged());
  wxArrayString files, folders;
  ListFolder(DownloadStagingFolder, files, folders);
  ListFolder(wxString::FromUTF8(Dir() + "/chosen"), files, folders);
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(g_strDirectory(), wxString::FromUTF8(Dir() + "/chosen/"));
}

// A viewing browser: the capture lands in the staging folder with its
// trailer, the queue offers it, the staging ends, the export folder is the
// chosen one again, and neither a drive nor the chosen folder is written.
TEST_F(RemoteSaveTest, TheCaptureIsStagedAndFetched) {
  KMWeb::remoteViewActive.store(true);
  std::string fetched, bytes;
  std::atomic<bool> stop{false};
  // The browser: dl.cgi takes the queue's first name, sends its file and
  // deletes it.
  std::thread browser([&] {
    while (fetched.empty() && !stop.load()) {
      {
        AutoMutex lock(KMWeb::downloadQueueLock());
        if (!KMWeb::downloadQueue().empty()) {
          fetched = KMWeb::downloadQueue().front().utf8_string();
          KMWeb::downloadQueue().pop_front();
          const std::string path = std::string(DownloadStagingFolder) + "/" + fetched;
          bytes = ReadFile(path);
          remove(path.c_str());
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  ClickSave();
  stop.store(true);
  browser.join();

  EXPECT_EQ(DialogsOf("km::KMDialogCapture"), 1u);
  EXPECT_EQ(DialogsOf("km::KMDialogDL"), 1u);
  EXPECT_TRUE(std::regex_match(fetched, std::regex("[0-9]{8}_[0-9]{6}\\.tif"))) << fetched;
  ASSERT_GT(bytes.size(), 1024u);
  EXPECT_EQ(bytes.compare(0, 2, "II"), 0);
  EXPECT_NE(bytes.find("FrameStash_Futter", bytes.size() - 1024), std::string::npos);
  // No notice in a remote save.
  EXPECT_TRUE(m_messages.empty());
  EXPECT_FALSE(KMWeb::IsDownloadStaged());
  EXPECT_EQ(UsbExportFolder(), wxString::FromUTF8(Dir() + "/chosen"));
  EXPECT_EQ(KMWeb::savedExportDir(), wxString::FromUTF8(Dir() + "/chosen"));
  wxArrayString files, folders;
  ListFolder(wxString::FromUTF8(Dir() + "/chosen"), files, folders);
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(gPanelCapture->live->liveRunning.load());
}

}  // namespace
}  // namespace km
