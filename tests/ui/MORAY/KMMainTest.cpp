// The main frame: the panel switch, sleep and wake on virtual time, the
// cursor as activity, the emulation commands, the order of its destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <wx/frame.h>
#include <wx/stdpaths.h>

#include "ui/AppTestSupport.h"
#include "KMHwIF.h"
#include "KMHwState.h"
#include "KMPlatform.h"
#include "KMUSBIOBoard.h"
#include "data/KMState.h"
#include "ui/KMDialogShutdown.h"
#include "ui/KMPanelCapture.h"
#include "ui/KMShellValues.h"

namespace km {
namespace {

using test::AppTest;

// A panel that writes each switch call, with whether it was shown at the
// time, into a shared journal.
class JournalPanel : public KMPanelBase {
 public:
  JournalPanel(wxWindow* parent, const std::string& name, std::vector<std::string>& journal)
      : KMPanelBase(parent), m_name(name), m_journal(journal) {
    Hide();
  }
  void OnPanelEnter() override { m_journal.push_back("enter " + m_name + (IsShown() ? " shown" : " hidden")); }
  void OnPanelLeave() override { m_journal.push_back("leave " + m_name + (IsShown() ? " shown" : " hidden")); }

 private:
  std::string m_name;
  std::vector<std::string>& m_journal;
};

class PanelSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_frame = new wxFrame(nullptr, wxID_ANY, "switch", wxPoint(0, 0), wxSize(1024, 700));
    for (int i : {0, 1, 4, 9}) m_slots.Set(i, new JournalPanel(m_frame, std::to_string(i), m_journal));
  }
  void TearDown() override {
    m_frame->Destroy();
    test::Settle();
  }
  bool Shown(int i) const { return m_slots.Get(i)->IsShown(); }
  wxFrame* m_frame = nullptr;
  PanelSlots m_slots;
  std::vector<std::string> m_journal;
};

// The shown panel is hidden and left before the target is shown and
// entered; the panel already shown is left and entered again.
TEST_F(PanelSwitchTest, LeavesBeforeItEnters) {
  m_slots.Show(1);
  EXPECT_EQ(m_journal, (std::vector<std::string>{"enter 1 shown"}));
  m_journal.clear();
  m_slots.Show(4);
  EXPECT_EQ(m_journal, (std::vector<std::string>{"leave 1 hidden", "enter 4 shown"}));
  m_journal.clear();
  m_slots.Show(4);
  EXPECT_EQ(m_journal, (std::vector<std::string>{"leave 4 hidden", "enter 4 shown"}));
  EXPECT_TRUE(Shown(4));
  EXPECT_FALSE(Shown(1));
}

// An index outside 0 to 9, or of an empty slot, leaves every panel hidden.
TEST_F(PanelSwitchTest, AnIndexWithoutAPanelHidesAll) {
  for (int index : {-1, 10, 3, 1000}) {
    SCOPED_TRACE(index);
    m_slots.Show(9);
    m_journal.clear();
    m_slots.Show(index);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"leave 9 hidden"}));
    for (int i : {0, 1, 4, 9}) EXPECT_FALSE(Shown(i)) << i;
  }
  EXPECT_EQ(m_slots.Get(-1), nullptr);
  EXPECT_EQ(m_slots.Get(10), nullptr);
}

// The factory panels are built by the first request for the factory menu,
// once; the switch counts as activity.
TEST_F(AppTest, FactoryPanelsAreBuiltOnce) {
  ASSERT_TRUE(StartApp());
  KMMain* frame = gMainFrame;
  frame->ShowPanel(PANEL_SETTINGS);
  EXPECT_EQ(frame->GetPanel(PANEL_FACTORY), nullptr);
  frame->ShowPanel(PANEL_FACTORY);
  std::vector<KMPanelBase*> built;
  for (int i = PANEL_FACTORY; i < PanelCount; ++i) {
    ASSERT_NE(frame->GetPanel(i), nullptr) << i;
    EXPECT_EQ(frame->GetPanel(i)->IsShown(), i == PANEL_FACTORY) << i;
    built.push_back(frame->GetPanel(i));
  }
  const size_t children = frame->GetChildren().size();
  frame->ShowPanel(PANEL_FACTORY_LDC);
  frame->ShowPanel(PANEL_FACTORY);
  for (int i = PANEL_FACTORY; i < PanelCount; ++i) EXPECT_EQ(frame->GetPanel(i), built[i - PANEL_FACTORY]);
  EXPECT_EQ(frame->GetChildren().size(), children);

  g_iSleep.store(5);
  Clock().Advance(10 * 60000);
  frame->ShowPanel(PANEL_CAPTURE);
  EXPECT_FALSE(KMState::IsSleepTime());
}

// After the sleep time without activity the frame sleeps and records the
// display as off; a cursor move wakes it.
TEST_F(AppTest, SleepsAfterTheSleepTimeAndWakesOnACursorMove) {
  ASSERT_TRUE(StartApp());
  g_iSleep.store(5);
  Tick(ID_TIMER_IDLE);
  KMState::ResetSleepTimer();
  Clock().Advance(5 * 60000);
  Tick(ID_TIMER_IDLE);
  EXPECT_FALSE(gMainFrame->IsAsleep()) << "sleeps only once the time has passed";
  Clock().Advance(1);
  Tick(ID_TIMER_WEB);
  EXPECT_TRUE(gMainFrame->IsAsleep());
  EXPECT_EQ(GetDisplayPower(), 0);
  Tick(ID_TIMER_IDLE);
  EXPECT_TRUE(gMainFrame->IsAsleep());

  const wxPoint cursor = wxGetMousePosition();
  test::MoveCursorTo(wxPoint(cursor.x == 300 ? 301 : 300, 200));
  Tick(ID_TIMER_IDLE);  // sees the move: activity
  EXPECT_TRUE(gMainFrame->IsAsleep()) << "the move is seen after the sleep check";
  Tick(ID_TIMER_IDLE);
  EXPECT_FALSE(gMainFrame->IsAsleep());
  EXPECT_EQ(GetDisplayPower(), 1);
}

// The settings file's values replace the start-up ones: "sleep" 0 never
// sleeps, a save folder of the file keeps the documents folder untouched.
TEST_F(AppTest, SettingsFileSleepZeroNeverSleepsAndItsFolderStays) {
  WriteSettings({{"sleep", "0"}, {"directory", "./exports"}});
  ASSERT_TRUE(StartApp());
  EXPECT_EQ(g_iSleep.load(), 0);
  EXPECT_EQ(g_strDirectory(), "./exports");
  EXPECT_FALSE(test::FileExists(std::string(wxStandardPaths::Get().GetDocumentsDir().utf8_str()) +
                                "/Bandora 820"));
  Clock().Advance(48u * 3600u * 1000u);
  Tick(ID_TIMER_IDLE);
  Tick(ID_TIMER_WEB);
  EXPECT_FALSE(gMainFrame->IsAsleep());
  EXPECT_EQ(GetDisplayPower(), 1);
}

// The emulation commands set what the board would report (the board's own
// polls stopped, so that they do not report the real board in between).
TEST_F(AppTest, EmulationCommandsSetTheBoardReports) {
  ASSERT_TRUE(StartApp());
  KMHwIF::Stop();
  const std::vector<std::pair<int, int32_t>> plates = {
      {ID_MENU_PLATE_5, 5}, {ID_MENU_PLATE_8, 8}, {ID_MENU_PLATE_12, 12}, {ID_MENU_PLATE_7, 7}};
  for (const auto& [id, plate] : plates) {
    wxCommandEvent event(wxEVT_MENU, id);
    gMainFrame->OnMenu(event);
    EXPECT_EQ(KMUSBIOBoard::GetPlateLight(), plate) << id;
  }
  for (const auto& [id, flag] : std::vector<std::pair<int, bool>>{{ID_MENU_STATUS_ON, true}, {ID_MENU_STATUS_OFF, false}}) {
    wxCommandEvent event(wxEVT_MENU, id);
    gMainFrame->OnMenu(event);
    EXPECT_EQ(KMUSBIOBoard::GetStatusFlag(), flag) << id;
  }
  wxCommandEvent other(wxEVT_MENU, 4711);
  gMainFrame->OnMenu(other);
  EXPECT_EQ(KMUSBIOBoard::GetPlateLight(), 7);
  EXPECT_FALSE(KMUSBIOBoard::TakeShutdownRequest());
  wxCommandEvent shutdown(wxEVT_MENU, ID_MENU_SHUTDOWN_REQUEST);
  gMainFrame->OnMenu(shutdown);
  EXPECT_TRUE(KMUSBIOBoard::TakeShutdownRequest());
}

// A panel whose worker uses the panel itself until it is stopped.
class WorkerPanel : public KMPanelBase {
 public:
  WorkerPanel(wxWindow* parent, std::atomic<int>& faults) : KMPanelBase(parent), m_faults(faults) {
    Hide();
    m_worker = std::thread([this] {
      while (m_run.load()) {
        if (m_destroyed.load()) m_faults.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~WorkerPanel() override {
    m_destroyed.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    StopWorkers();
  }
  void StopWorkers() override {
    m_run.store(false);
    if (m_worker.joinable()) m_worker.join();
  }

 private:
  std::atomic<int>& m_faults;
  std::atomic<bool> m_run{true};
  std::atomic<bool> m_destroyed{false};
  std::thread m_worker;
};

// Closing the frame stops every panel's workers, the factory panels'
// included, before the first panel is destroyed.
TEST_F(AppTest, ClosingStopsEveryWorkerBeforeAnyPanelGoes) {
  ASSERT_TRUE(StartApp());
  gMainFrame->ShowPanel(PANEL_FACTORY);
  std::atomic<int> faults{0};
  for (int slot : {PANEL_CAPTURE, PANEL_FACTORY_LDC, PANEL_FACTORY_EMI}) {
    gMainFrame->Panels().Set(slot, new WorkerPanel(gMainFrame, faults));
  }
  ExitApp();
  EXPECT_EQ(faults.load(), 0);
}

// Asleep, the wanted light goes off and the IO-board thread switches the
// board's light off.
TEST_F(AppTest, SleepSwitchesTheLightOff) {
  ASSERT_TRUE(StartApp());
  g_iSleep.store(5);
  // The capture screen's Light button: its status timer wants trans white.
  gPanelCapture->lightButton->SetValue(true);
  ASSERT_TRUE(test::WaitUntil([&] { return Board().LightMask() != 0; }));
  Clock().Advance(5 * 60000 + 1);
  Tick(ID_TIMER_IDLE);
  EXPECT_TRUE(gMainFrame->IsAsleep());
  EXPECT_EQ(g_iLight.load(), LIGHT_OFF);
  EXPECT_FALSE(gPanelCapture->lightButton->GetValue());
  EXPECT_TRUE(test::WaitUntil([&] { return Board().LightMask() == 0; }));
}

// The power button, pressed on the board, opens the shutdown dialog with
// its count of 5 seconds and then closes the frame.
TEST_F(AppTest, PowerButtonRunsTheShutdownDialogAndClosesTheFrame) {
  ASSERT_TRUE(StartApp());
  int seconds = -1;
  Dialogs().onEnter = [&](wxDialog& dialog) {
    if (auto* shutdown = dynamic_cast<KMDialogShutdown*>(&dialog)) seconds = shutdown->Seconds();
  };
  Tick(ID_TIMER_IDLE);
  EXPECT_EQ(Dialogs().CountWith("KMDialogShutdown"), 0u);
  Board().SetPowerButton(true);  // the IO-board thread publishes the request
  ASSERT_TRUE(test::WaitUntil([] { return g_bShutdownRequest.load(); }));
  Tick(ID_TIMER_IDLE);
  EXPECT_EQ(Dialogs().CountWith("KMDialogShutdown"), 1u);
  EXPECT_EQ(seconds, ShutdownCountSeconds);
  EXPECT_TRUE(WaitForFrameGone());
}

// A request while asleep first counts as activity; the dialog opens on the
// tick after, awake.
TEST_F(AppTest, PowerButtonWhileAsleepWakesFirst) {
  ASSERT_TRUE(StartApp());
  g_iSleep.store(5);
  Clock().Advance(5 * 60000 + 1);
  Tick(ID_TIMER_IDLE);
  ASSERT_TRUE(gMainFrame->IsAsleep());
  g_bShutdownRequest.store(true);
  Tick(ID_TIMER_IDLE);
  EXPECT_EQ(Dialogs().CountWith("KMDialogShutdown"), 0u);
  ASSERT_NE(gMainFrame, nullptr);
  Tick(ID_TIMER_IDLE);
  EXPECT_EQ(Dialogs().CountWith("KMDialogShutdown"), 1u);
  EXPECT_EQ(GetDisplayPower(), 1);
  EXPECT_TRUE(WaitForFrameGone());
}

// A progress dialog: counted as running while its modal loop runs, ended by
// its own timer after a while.
class ProgressLikeDialog : public wxDialog {
 public:
  explicit ProgressLikeDialog(wxWindow* parent, int ms)
      : wxDialog(parent, wxID_ANY, "progress", wxDefaultPosition, wxSize(200, 50), 0, "dialog"),
        m_timer(this) {
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { EndModal(wxID_OK); });
    m_timer.StartOnce(ms);
  }
  int ShowModal() override {
    ProgressDialogScope running;
    return wxDialog::ShowModal();
  }

 private:
  wxTimer m_timer;
};

// The power button waits while a progress dialog runs, although the frame's
// own timers fire inside its modal loop; the first tick after it opens the
// shutdown dialog.
TEST_F(AppTest, PowerButtonWaitsWhileAProgressDialogRuns) {
  ASSERT_TRUE(StartApp());
  Dialogs().letRun = [](wxDialog& dialog) { return dialog.GetTitle() == "progress"; };
  bool shutdownWhileProgress = false;
  Dialogs().onEnter = [&](wxDialog& dialog) {
    if (dynamic_cast<KMDialogShutdown*>(&dialog) && IsProgressDialogRunning()) shutdownWhileProgress = true;
  };
  g_bShutdownRequest.store(true);
  {
    ProgressLikeDialog progress(gMainFrame, 2500);  // the frame's timers tick meanwhile
    progress.ShowModal();
  }
  EXPECT_FALSE(shutdownWhileProgress);
  ASSERT_NE(gMainFrame, nullptr) << "the frame stays while the progress dialog runs";
  EXPECT_EQ(Dialogs().CountWith("KMDialogShutdown"), 0u);
  EXPECT_TRUE(WaitForFrameGone(5000)) << "the next tick shuts down";
  EXPECT_EQ(Dialogs().CountWith("KMDialogShutdown"), 1u);
}

}  // namespace
}  // namespace km
