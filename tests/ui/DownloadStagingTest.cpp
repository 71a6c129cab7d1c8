// Download staging: the staging folder queued for the browser, the gauge
// following the fetches at the worker's checks, the name dropped after 40 s
// and offered again, the wait for a running transfer, Cancel during a long
// scan, the dialog closing at its timer, and the Save's staging around a
// written file.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>

#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMGuiTestSupport.h"
#include "KMTestSupport.h"
#include "KMWeb.h"
#include "ui/KMDialogDL.h"

namespace km {
namespace {

using test::FileExists;
using test::WriteFile;

// Time that moves by each sleep, whose sleepers wait until the test lets
// them go: the worker's checks can be looked at one by one.
class GateClock : public Clock {
 public:
  ~GateClock() override { Allow(1 << 20); }
  uint32_t NowMs() override {
    std::lock_guard<std::mutex> l(m_lock);
    return m_now;
  }
  void SleepMs(uint32_t ms) override {
    std::unique_lock<std::mutex> l(m_lock);
    m_now += ms;
    m_sleeps.push_back(ms);
    m_changed.notify_all();
    m_changed.wait(l, [&] { return m_sleeps.size() <= m_allowed; });
  }
  // Waits until the n-th sleep has begun; false after 10 s.
  bool WaitForSleeps(size_t n) {
    std::unique_lock<std::mutex> l(m_lock);
    return m_changed.wait_for(l, std::chrono::seconds(10), [&] { return m_sleeps.size() >= n; });
  }
  void Allow(size_t n) {
    std::lock_guard<std::mutex> l(m_lock);
    m_allowed += n;
    m_changed.notify_all();
  }
  std::vector<uint32_t> Sleeps() {
    std::lock_guard<std::mutex> l(m_lock);
    return m_sleeps;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  uint32_t m_now = 0;
  std::vector<uint32_t> m_sleeps;
  size_t m_allowed = 0;
};

std::vector<std::string> QueuedNames() {
  AutoMutex lock(KMWeb::downloadQueueLock());
  std::vector<std::string> names;
  for (const wxString& name : KMWeb::downloadQueue()) names.push_back(name.utf8_string());
  return names;
}

// What dl.cgi does with the queue's first name; "" when it is empty.
std::string Fetch() {
  AutoMutex lock(KMWeb::downloadQueueLock());
  std::list<wxString>& queue = KMWeb::downloadQueue();
  if (queue.empty()) return "";
  const std::string name = queue.front().utf8_string();
  queue.pop_front();
  return name;
}

bool WaitFor(const std::atomic<bool>& flag) {
  return test::WaitUntil([&] { return flag.load(); }, 10000);
}

class DownloadStagingTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(MakeFolderPath(DownloadStagingFolder, 0777));
    ResetWeb();
  }
  void TearDown() override {
    // A worker still waiting at the gate ends before its dialog is gone.
    m_gate.Allow(1 << 20);
    m_dialog.reset();
    m_useClock.reset();
    ResetWeb();
    TempDirTest::TearDown();
  }
  void UseClock(Clock& clock) {
    m_useClock.reset();
    m_useClock = std::make_unique<ScopedClock>(clock);
  }
  static void ResetWeb() {
    {
      AutoMutex lock(KMWeb::downloadQueueLock());
      KMWeb::downloadQueue().clear();
    }
    KMWeb::transferBusy.store(false);
    KMWeb::EndDownload();
    KMWeb::remoteViewActive.store(false);
  }
  static void Stage(const std::string& name) {
    const std::string path = std::string(DownloadStagingFolder) + "/" + name;
    ASSERT_TRUE(MakeFolderPath(wxString::FromUTF8(path.substr(0, path.rfind('/'))), 0777));
    ASSERT_TRUE(WriteFile(path, "image " + name));
  }
  // A dialog whose timer the test fires itself, with the clock given.
  KMDialogDL& OpenDialog(Clock& clock) {
    m_dialog.reset();
    UseClock(clock);
    m_dialog = std::make_unique<KMDialogDL>(nullptr);
    m_dialog->timer.Stop();
    return *m_dialog;
  }
  static void Tick(KMDialogDL& dialog) {
    wxTimerEvent event(dialog.timer);
    dialog.OnTimer(event);
  }
  test::LogCapture m_log;
  GateClock m_gate;
  test::ManualClock m_manual;
  std::unique_ptr<ScopedClock> m_useClock;
  std::unique_ptr<KMDialogDL> m_dialog;
};

// Four files, one in a sub-folder, are queued in listing order and fetched
// one by one: each 5-second check moves the gauge by a quarter; the end
// shows 100 and closes the dialog at the next tick after the last second.
TEST_F(DownloadStagingTest, GaugeFollowsTheFetchesAtEachCheck) {
  for (const char* name : {"b.tif", "a.tif", "c.jpg", "day/d.bmp"}) Stage(name);
  GateClock& clock = m_gate;
  KMDialogDL& dialog = OpenDialog(clock);
  EXPECT_EQ(g_pDialogDL.load(), &dialog);
  EXPECT_NE(g_pDLThread.load(), nullptr);

  ASSERT_TRUE(clock.WaitForSleeps(1));
  EXPECT_EQ(QueuedNames(), (std::vector<std::string>{"a.tif", "b.tif", "c.jpg", "/day/d.bmp"}));
  Tick(dialog);
  EXPECT_EQ(dialog.gauge->value, 0);
  for (int percent : {25, 50, 75}) {
    EXPECT_FALSE(Fetch().empty());
    // The gauge moves only when the worker looks again.
    Tick(dialog);
    EXPECT_EQ(dialog.gauge->value, percent - 25);
    clock.Allow(1);
    ASSERT_TRUE(clock.WaitForSleeps(size_t(percent / 25 + 1)));
    Tick(dialog);
    EXPECT_EQ(dialog.gauge->value, percent);
  }
  EXPECT_EQ(Fetch(), "/day/d.bmp");
  clock.Allow(1);
  ASSERT_TRUE(clock.WaitForSleeps(5));
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{5000, 5000, 5000, 5000, 1000}));
  Tick(dialog);
  EXPECT_EQ(dialog.gauge->value, 100);
  EXPECT_FALSE(dialog.done.load());
  clock.Allow(1);
  ASSERT_TRUE(WaitFor(dialog.done));
  Tick(dialog);
  EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
  m_dialog.reset();
  EXPECT_EQ(g_pDialogDL.load(), nullptr);
  EXPECT_EQ(g_pDLThread.load(), nullptr);
}

// A name the browser never fetches leaves the queue after 40 s, its file
// stays, and the next staging offers it again with the new files.
TEST_F(DownloadStagingTest, AnUnfetchedNameIsDroppedAndOfferedAgain) {
  Stage("late.tif");
  {
    VirtualClock clock;
    KMDialogDL& dialog = OpenDialog(clock);
    ASSERT_TRUE(WaitFor(dialog.done));
    // Checks at 0, 5, ..., 40 s; the one at 40 s drops the name, the next
    // finds the queue empty.
    EXPECT_EQ(clock.SleepCalls(), 10u);
    EXPECT_EQ(clock.SleptMs(), 9u * 5000 + 1000);
    EXPECT_TRUE(m_log.Contains("late.tif"));
    m_dialog.reset();
  }
  EXPECT_TRUE(FileExists(std::string(DownloadStagingFolder) + "/late.tif"));
  EXPECT_TRUE(QueuedNames().empty());

  Stage("new.tif");
  OpenDialog(m_gate);
  ASSERT_TRUE(m_gate.WaitForSleeps(1));
  EXPECT_EQ(QueuedNames(), (std::vector<std::string>{"late.tif", "new.tif"}));
}

// While a connection still sends a file the worker does not finish, even
// with the queue empty; it looks again every 100 ms.
TEST_F(DownloadStagingTest, ARunningTransferDelaysTheEnd) {
  KMWeb::transferBusy.store(true);
  GateClock& clock = m_gate;
  KMDialogDL& dialog = OpenDialog(clock);
  clock.Allow(3);
  ASSERT_TRUE(clock.WaitForSleeps(4));
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{100, 100, 100, 100}));
  Tick(dialog);
  EXPECT_EQ(dialog.gauge->value, 0);
  EXPECT_FALSE(dialog.done.load());
  KMWeb::transferBusy.store(false);
  clock.Allow(1);
  ASSERT_TRUE(clock.WaitForSleeps(5));
  EXPECT_EQ(clock.Sleeps().back(), 1000u);
  clock.Allow(1);
  ASSERT_TRUE(WaitFor(dialog.done));
}

// Cancel during a long scan keeps the names queued so far (the first ones
// of the listing); the worker then waits for them as for a whole scan. The
// press comes a while after the scan has taken the queue's lock; the while
// adapts until a press lands inside the scan.
TEST_F(DownloadStagingTest, CancelDuringTheScanKeepsTheNamesQueuedSoFar) {
  constexpr int Folders = 40, FilesPerFolder = 250;
  std::vector<std::string> all;
  for (int f = 0; f < Folders; ++f) {
    const std::string folder = wxString::Format("%s/%02d", DownloadStagingFolder, f).utf8_string();
    ASSERT_TRUE(MakeFolderPath(wxString::FromUTF8(folder), 0777));
    for (int i = 0; i < FilesPerFolder; ++i) {
      const std::string name = wxString::Format("%03d.tif", i).utf8_string();
      ASSERT_TRUE(WriteFile(folder + "/" + name, "x"));
      all.push_back(wxString::Format("/%02d/", f).utf8_string() + name);
    }
  }
  wxMutex& lock = KMWeb::downloadQueueLock();
  std::chrono::microseconds delay(3000);
  bool cutShort = false;
  for (int attempt = 0; attempt < 10 && !cutShort; ++attempt) {
    SCOPED_TRACE(testing::Message() << "press " << delay.count() << " us into the scan");
    KMDialogDL& dialog = OpenDialog(m_manual);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lock.TryLock() == wxMUTEX_NO_ERROR) {
      lock.Unlock();
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the scan never took the lock";
    }
    std::this_thread::sleep_for(delay);
    wxCommandEvent click(wxEVT_BUTTON, dialog.cancelButton->GetId());
    click.SetEventObject(dialog.cancelButton);
    dialog.GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(dialog.label->label, "Please waiting for canceling");
    EXPECT_FALSE(dialog.cancelButton->IsEnabled());

    // Once the lock is free again the scan has ended.
    const std::vector<std::string> queued = QueuedNames();
    EXPECT_EQ(queued, std::vector<std::string>(all.begin(), all.begin() + queued.size()));
    if (!queued.empty()) {
      test::Settle(100);
      EXPECT_FALSE(dialog.done.load());
      while (!Fetch().empty()) {
      }
    }
    ASSERT_TRUE(WaitFor(dialog.done));
    Tick(dialog);
    EXPECT_EQ(dialog.gauge->value, 100);
    if (queued.size() == all.size()) {
      delay /= 2;
    } else if (queued.empty()) {
      delay *= 2;
    } else {
      cutShort = true;
    }
  }
  EXPECT_TRUE(cutShort);
}

// Run modally with an empty staging folder the worker is done after its
// one second and the dialog closes at the timer's first tick, 2000 ms after
// it opened. The dialog's look: size, colours, label, gauge and button.
TEST_F(DownloadStagingTest, EmptyFolderClosesAtTheFirstTick) {
  UseClock(m_manual);
  KMDialogDL dialog(nullptr);
  EXPECT_EQ(dialog.GetSize(), wxSize(512, 190));
  EXPECT_EQ(dialog.GetBackgroundColour(), wxColour(200, 200, 200));
  EXPECT_EQ(dialog.label->GetRect(), wxRect(10, 10, 512, 66));
  EXPECT_EQ(dialog.gauge->GetPosition(), wxPoint(10, 75));
  EXPECT_EQ(dialog.gauge->GetSize().x, 492);
  const wxRect gauge = dialog.gauge->GetRect();
  EXPECT_EQ(dialog.cancelButton->GetRect().GetTopLeft(), wxPoint(206, gauge.y + gauge.height - 1 + 25));
  EXPECT_EQ(dialog.cancelButton->GetSize().x, 100);
  EXPECT_EQ(dialog.timer.GetInterval(), 2000);

  // The ticks the dialog's own handler gets (counted before it).
  int ticks = 0;
  dialog.Bind(wxEVT_TIMER, [&](wxTimerEvent& event) {
    ++ticks;
    event.Skip();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(elapsed.count(), 1900);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(dialog.gauge->value, 100);
  EXPECT_TRUE(QueuedNames().empty());
}

// Save's staging: refused while nobody views the screen (nothing changes);
// otherwise the export folder points at the staging folder while the file
// is written, the dialog offers the file, and the end restores the folder
// and ends the staging.
TEST_F(DownloadStagingTest, SaveIsStagedAroundTheWrittenFile) {
  UsbExportFolder() = "/media/chosen";
  KMWeb::savedExportDir() = "";
  EXPECT_FALSE(BeginStagedSave());
  EXPECT_EQ(UsbExportFolder(), "/media/chosen");
  EXPECT_EQ(KMWeb::savedExportDir(), "");
  EXPECT_FALSE(KMWeb::IsDownloadStaged());

  KMWeb::remoteViewActive.store(true);
  ASSERT_TRUE(BeginStagedSave());
  EXPECT_TRUE(KMWeb::IsDownloadStaged());
  EXPECT_EQ(KMWeb::savedExportDir(), "/media/chosen");
  EXPECT_EQ(UsbExportFolder(), DownloadStagingFolder);
  // A second Save while this one is staged is refused.
  EXPECT_FALSE(KMWeb::BeginDownload());
  ASSERT_TRUE(WriteFile((UsbExportFolder() + "/20240102_030405.tif").utf8_string(), "tiff"));

  UseClock(m_manual);
  std::string fetched;
  std::atomic<bool> stop{false};
  std::thread browser([&] {
    while (fetched.empty() && !stop.load()) {
      fetched = Fetch();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  FinishStagedSave(nullptr);
  stop.store(true);
  browser.join();
  EXPECT_EQ(fetched, "20240102_030405.tif");
  EXPECT_FALSE(KMWeb::IsDownloadStaged());
  EXPECT_EQ(UsbExportFolder(), "/media/chosen");
  UsbExportFolder() = "./storage/usb/Corvo";
}

}  // namespace
}  // namespace km
