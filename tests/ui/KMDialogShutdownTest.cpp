// The shutdown countdown: its texts tick by tick, the focus tables and the
// settings written once on the first tick and before "sync", the power cut
// as the board's last command, a count of 0 doing all on its first tick.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "KMHwIF.h"
#include "data/KMState.h"
#include "data/KMStateFile.h"
#include "platform/IOBoardProtocol.h"
#include "ui/KMDialogShutdown.h"
#include "ui/SettingsTestSupport.h"

namespace km {
namespace test {
namespace {

const char* const SavedFiles[] = {StateFilePath, "./storage/app/focus_org.xml", "./storage/sd/data/focus_op.xml"};

ino_t Inode(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 ? st.st_ino : 0;
}

// Records the commands; at "sync" it notes what had happened by then.
class SyncProbe : public CommandRunner {
 public:
  explicit SyncProbe(const SimulatedIOBoard& board) : m_board(board) {}
  int Run(const std::string& command) override {
    commands.push_back(command);
    if (command == "sync") {
      powerAtSync = m_board.PowerCommand();
      for (const char* file : SavedFiles) savedAtSync.push_back(FileExists(file));
    }
    return 0;
  }
  std::vector<std::string> commands;
  uint32_t powerAtSync = 99;
  std::vector<bool> savedAtSync;

 private:
  const SimulatedIOBoard& m_board;
};

class ShutdownDialogTest : public SystemScreenTest {
 protected:
  void SetUp() override {
    SystemScreenTest::SetUp();
    g_iFocusOrg.Set(1, 0, 12);
    g_iFocusOp.Set(1, 0, 13);
    g_iSaveType.store(3);
  }
  static void Tick(KMDialogShutdown& dialog) {
    wxTimerEvent event(dialog.countdownTimer);
    dialog.GetEventHandler()->ProcessEvent(event);
  }
  static std::string Text(const KMDialogShutdown& dialog) { return std::string(dialog.messageText->label.utf8_str()); }
  static std::string Expected(int remaining) {
    return "System Shutting Down (" + std::to_string(remaining) + "/5),\nDo Not Push POWER Button";
  }
};

TEST_F(ShutdownDialogTest, CountsDownSavesOnTheFirstTickAndCutsThePowerLast) {
  SyncProbe probe(Board());
  Selection<CommandRunner>::Scoped useProbe(probe);
  KMDialogShutdown dialog(Frame(), 5);
  EXPECT_EQ(dialog.GetRect(), wxRect(256, 280, 512, 140));
  EXPECT_EQ(dialog.GetTitle(), "Shutdown.....");
  EXPECT_EQ(dialog.GetBackgroundColour(), wxColour(240, 240, 240));
  EXPECT_EQ(dialog.messageText->GetRect(), wxRect(10, 10, 512, 66));
  EXPECT_TRUE(dialog.countdownTimer.IsRunning());
  EXPECT_EQ(dialog.countdownTimer.GetInterval(), 1000);
  dialog.countdownTimer.Stop();  // the test ticks
  dialog.Show();
  EXPECT_EQ(Text(dialog), Expected(5));

  Tick(dialog);
  EXPECT_EQ(Text(dialog), Expected(5));
  std::vector<ino_t> written;
  for (const char* file : SavedFiles) {
    ASSERT_TRUE(FileExists(file)) << file;
    written.push_back(Inode(file));
  }
  EXPECT_NE(ReadFile(StateFilePath).find("<savetype value=\"3\""), std::string::npos);
  for (int remaining = 4; remaining >= 1; --remaining) {
    Tick(dialog);
    EXPECT_EQ(Text(dialog), Expected(remaining));
    EXPECT_TRUE(probe.commands.empty()) << remaining;
    EXPECT_EQ(Board().PowerCommand(), 0u);
    EXPECT_TRUE(dialog.IsShown());
  }

  Tick(dialog);
  EXPECT_EQ(Text(dialog), Expected(0));
  EXPECT_EQ(probe.commands, std::vector<std::string>{"sync"});
  EXPECT_EQ(probe.savedAtSync, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(probe.powerAtSync, 0u) << "the power stays until the flush is done";
  EXPECT_EQ(Board().PowerCommand(), 2u);
  ASSERT_FALSE(Board().Commands().empty());
  EXPECT_EQ(Board().Commands().back(), IOCMD_SET_POWER);
  EXPECT_FALSE(dialog.IsShown());
  EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
  for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(Inode(SavedFiles[i]), written[i]) << "written once";

  Tick(dialog);  // one queued before the end
  EXPECT_EQ(probe.commands.size(), 1u);
}

// A count of 0 saves, flushes, cuts the power and ends the modal run on its
// own first tick.
TEST_F(ShutdownDialogTest, CountZeroDoesEverythingOnTheFirstTick) {
  KMDialogShutdown dialog(Frame(), 0);
  const int result = RunModal([&] { return dialog.ShowModal(); }, [](wxDialog&) {});
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(std::string(dialog.messageText->label.utf8_str()),
            "System Shutting Down (0/0),\nDo Not Push POWER Button");
  for (const char* file : SavedFiles) EXPECT_TRUE(FileExists(file)) << file;
  EXPECT_EQ(Commands().Commands(), std::vector<std::string>{"sync"});
  EXPECT_EQ(Board().PowerCommand(), 2u);
  EXPECT_EQ(Board().Commands().back(), IOCMD_SET_POWER);
}

}  // namespace
}  // namespace test
}  // namespace km
