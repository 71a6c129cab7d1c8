// The shutdown countdown on virtual time: its texts second by second, the
// focus tables and the settings written once after the first second and
// before "sync", the power cut as the board's last command, a count of 0
// doing everything after its first second; the modal run ends by itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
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

// Virtual time whose one-second sleeps (the countdown's) wait until the
// test lets one pass; every other sleep passes at once.
class SecondsClock : public Clock {
 public:
  uint32_t NowMs() override { return m_now.load(); }
  void SleepMs(uint32_t ms) override {
    if (ms == KMDialogShutdown::TickMs) {
      std::unique_lock<std::mutex> lock(m_mutex);
      ++m_waiting;
      m_changed.notify_all();
      m_changed.wait(lock, [this] { return m_released > 0; });
      --m_released;
      --m_waiting;
    }
    m_now.fetch_add(ms);
  }
  // Lets one second pass once the countdown waits for it.
  void PassSecond() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting > 0; });
    ++m_released;
    m_changed.notify_all();
  }
  bool Waiting() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting > 0 && m_released == 0;
  }

 private:
  std::atomic<uint32_t> m_now{1000};
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_waiting = 0;
  int m_released = 0;
};

// Records the commands; at "sync" it notes what had happened by then.
class SyncProbe : public CommandRunner {
 public:
  explicit SyncProbe(const SimulatedIOBoard& board) : m_board(board) {}
  int Run(const std::string& command) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    commands.push_back(command);
    if (command == "sync") {
      powerAtSync = m_board.PowerCommand();
      for (const char* file : SavedFiles) savedAtSync.push_back(FileExists(file));
    }
    return 0;
  }
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return commands;
  }
  std::vector<std::string> commands;
  uint32_t powerAtSync = 99;
  std::vector<bool> savedAtSync;

 private:
  std::mutex m_mutex;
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
  static std::string Text(const KMDialogShutdown& dialog) { return std::string(dialog.messageText->label.utf8_str()); }
  static std::string Expected(int shown, int total = 5) {
    return "System Shutting Down (" + std::to_string(shown) + "/" + std::to_string(total) +
           "),\nDo Not Push POWER Button";
  }
};

TEST_F(ShutdownDialogTest, CountsDownSavesAfterTheFirstSecondAndCutsThePowerLast) {
  SecondsClock seconds;
  ScopedClock useSeconds(seconds);
  SyncProbe probe(Board());
  Selection<CommandRunner>::Scoped useProbe(probe);
  KMDialogShutdown dialog(Frame(), 5);
  dialog.Show();
  EXPECT_EQ(dialog.GetRect(), wxRect(256, 280, 512, 140));
  EXPECT_EQ(dialog.GetTitle(), "Shutdown.....");
  EXPECT_EQ(dialog.GetBackgroundColour(), wxColour(240, 240, 240));
  EXPECT_EQ(dialog.messageText->GetRect(), wxRect(10, 10, 512, 66));
  EXPECT_FALSE(dialog.Gauge()->IsShown());
  EXPECT_EQ(Text(dialog), Expected(5));

  std::vector<ino_t> written;
  for (int shown = 5; shown >= 1; --shown) {
    SCOPED_TRACE(shown);
    seconds.PassSecond();
    // The text reaches the screen, then the countdown waits for the next
    // second.
    ASSERT_TRUE(WaitUntil([&] { return seconds.Waiting() && Text(dialog) == Expected(shown); }));
    if (shown == 5) {
      for (const char* file : SavedFiles) {
        ASSERT_TRUE(FileExists(file)) << file;
        written.push_back(Inode(file));
      }
      EXPECT_NE(ReadFile(StateFilePath).find("<savetype value=\"3\""), std::string::npos);
    }
    EXPECT_TRUE(probe.Commands().empty());
    EXPECT_EQ(Board().PowerCommand(), 0u);
    EXPECT_TRUE(dialog.IsShown());
  }

  seconds.PassSecond();
  ASSERT_TRUE(WaitUntil([&] { return !dialog.IsShown(); })) << "the dialog ends by itself";
  EXPECT_EQ(Text(dialog), Expected(0));
  EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
  EXPECT_EQ(probe.Commands(), std::vector<std::string>{"sync"});
  EXPECT_EQ(probe.savedAtSync, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(probe.powerAtSync, 0u) << "the power stays until the flush is done";
  EXPECT_EQ(Board().PowerCommand(), 2u);
  ASSERT_FALSE(Board().Commands().empty());
  EXPECT_EQ(Board().Commands().back(), IOCMD_SET_POWER);
  for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(Inode(SavedFiles[i]), written[i]) << "written once";
}

// A count of 0 saves, flushes, cuts the power and ends the modal run after
// its first second.
TEST_F(ShutdownDialogTest, CountZeroDoesEverythingAfterTheFirstSecond) {
  KMDialogShutdown dialog(Frame(), 0);
  EXPECT_EQ(dialog.Seconds(), 0);
  const int result = RunForReal(dialog, [] {});
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(clock.SleptMs(), KMDialogShutdown::TickMs);
  EXPECT_EQ(Text(dialog), Expected(0, 0));
  for (const char* file : SavedFiles) EXPECT_TRUE(FileExists(file)) << file;
  EXPECT_EQ(Commands().Commands(), std::vector<std::string>{"sync"});
  EXPECT_EQ(Board().PowerCommand(), 2u);
  EXPECT_EQ(Board().Commands().back(), IOCMD_SET_POWER);
}

}  // namespace
}  // namespace test
}  // namespace km
