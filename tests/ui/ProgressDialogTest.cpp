// The progress-dialog base: the end rules and the gauge scale, a real modal
// run ended by its own timer, the busy mark, calls handed to the main
// thread (also while a modal hook ended the run at once), the worker joined
// before the dialog dies, the sleep reset, the size and centring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "KMClock.h"
#include "KMGuiTestSupport.h"
#include "KMTestSupport.h"
#include "data/KMState.h"
#include "ui/KMProgressDialog.h"
#include "ui/KMShellValues.h"

namespace km {
namespace {

// A dialog whose worker waits until the test lets it finish, and whose
// progress the test sets.
class GatedDialog : public KMProgressDialog {
 public:
  GatedDialog(wxWindow* parent, const ProgressDialogParams& params,
              const wxSize& size = wxSize(300, 50), const wxPoint& position = wxPoint(0, 0))
      : KMProgressDialog(parent, "Gated", position, size, params) {
    StartWorker();
  }
  ~GatedDialog() override {
    release.store(true);
    WaitForWorker();
  }
  std::atomic<bool> release{false};
  std::atomic<bool> workEnded{false};
  std::atomic<int> onEndCalls{0};

 private:
  void Work() override {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    workEnded.store(true);
  }
  void OnEnd() override { onEndCalls.fetch_add(1); }
};

class ProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_frame = new wxFrame(nullptr, wxID_ANY, "progress", wxPoint(100, 50), wxSize(800, 600));
    m_frame->Show();
    test::Settle();
  }
  void TearDown() override {
    m_frame->Destroy();
    test::Settle();
  }
  wxFrame* m_frame = nullptr;
};

// Done alone ends a dialog of the first rule; the second waits for the full
// bar as well. The gauge shows trunc(progress x scale).
TEST_F(ProgressDialogTest, EndRulesAndGaugeScale) {
  using Rule = ProgressDialogParams::EndRule;
  const struct {
    Rule rule;
    int scale;
    bool done;
    float progress;
    int gauge;
    bool ends;
  } cases[] = {
      {Rule::EndWhenDone, 99, false, 0.5f, 49, false},
      {Rule::EndWhenDone, 99, true, 0.5f, 49, true},
      {Rule::EndWhenDone, 99, true, 0.0f, 0, true},
      {Rule::EndWhenDoneAndFull, 99, true, 0.999f, 98, false},
      {Rule::EndWhenDoneAndFull, 99, false, 1.0f, 99, false},
      {Rule::EndWhenDoneAndFull, 99, true, 1.0f, 99, true},
      {Rule::EndWhenDoneAndFull, 100, true, 1.0f, 100, true},
      {Rule::EndWhenDone, 100, false, 7.0f, 100, false},   // limited to 1
      {Rule::EndWhenDone, 100, false, -3.0f, 0, false},    // and to 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rule " << c.rule << " scale " << c.scale << " done "
                                    << c.done << " progress " << c.progress);
    ProgressDialogParams params;
    params.endRule = c.rule;
    params.gaugeScale = c.scale;
    params.periodMs = 100000;  // only the test ticks
    GatedDialog dialog(m_frame, params);
    if (c.done) {
      dialog.release.store(true);
      ASSERT_TRUE(test::WaitUntil([&] { return dialog.IsDone(); }));
    }
    dialog.progress.store(c.progress);
    dialog.SetReturnCode(0);
    dialog.Tick();
    EXPECT_EQ(dialog.Gauge()->value, c.gauge);
    EXPECT_EQ(dialog.Gauge()->range, KMProgressDialog::GaugeRange);
    EXPECT_EQ(dialog.onEndCalls.load(), c.ends ? 1 : 0);
    EXPECT_EQ(dialog.GetReturnCode(), c.ends ? wxID_OK : 0);
  }
}

// A real modal run: the busy mark is up while it runs, the timer ends it
// with wxID_OK once the worker is done, and the mark is down afterwards.
TEST_F(ProgressDialogTest, ModalRunEndsByItsTimerAndHoldsTheBusyMark) {
  ProgressDialogParams params;
  params.periodMs = 20;
  const int before = g_iProgressDialogsRunning.load();
  GatedDialog dialog(m_frame, params);
  EXPECT_EQ(g_iProgressDialogsRunning.load(), before + 1) << "busy from the worker's start";
  bool busyWhileShown = false;
  wxTimer release;
  release.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    busyWhileShown = dialog.IsModal() && IsProgressDialogRunning();
    dialog.release.store(true);
  });
  release.StartOnce(150);
  wxTimer giveUp;  // a run that never ends fails the test instead of hanging
  giveUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { dialog.EndModal(-1); });
  giveUp.StartOnce(10000);
  const int result = dialog.ShowModal();
  giveUp.Stop();
  EXPECT_EQ(result, wxID_OK);
  EXPECT_TRUE(busyWhileShown);
  EXPECT_TRUE(dialog.workEnded.load());
  EXPECT_EQ(dialog.onEndCalls.load(), 1);
  EXPECT_EQ(g_iProgressDialogsRunning.load(), before);
}

// A worker that needs the main thread gets its call run there and waits
// for it, in a real run and when a modal hook ends the run at once (the
// dialog then waits for its worker and serves its calls meanwhile).
class HandOverDialog : public KMProgressDialog {
 public:
  explicit HandOverDialog(wxWindow* parent)
      : KMProgressDialog(parent, "HandOver", wxPoint(0, 0), wxSize(200, 50), Params()) {
    StartWorker();
  }
  ~HandOverDialog() override { WaitForWorker(); }
  static ProgressDialogParams Params() {
    ProgressDialogParams params;
    params.periodMs = 20;
    return params;
  }
  std::atomic<int> onMain{0};
  std::atomic<int> sequence{0};
  std::atomic<int> seenAfterCall{-1};

 private:
  void Work() override {
    for (int i = 0; i < 3; ++i) {
      RunOnMainThread([this] {
        if (wxThread::IsMain()) onMain.fetch_add(1);
        sequence.fetch_add(1);
      });
      // The call has run when RunOnMainThread returns.
      seenAfterCall.store(sequence.load());
    }
    progress.store(1.0f);
  }
};

TEST_F(ProgressDialogTest, CallsRunOnTheMainThreadAndAreWaitedFor) {
  {
    HandOverDialog dialog(m_frame);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.onMain.load(), 3);
    EXPECT_EQ(dialog.seenAfterCall.load(), 3);
  }
  {
    test::ModalDialogRecorder recorder(wxID_CANCEL);
    HandOverDialog dialog(m_frame);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(recorder.Count(), 1u);
    EXPECT_TRUE(dialog.IsDone()) << "ShowModal returns only after the worker";
    EXPECT_EQ(dialog.onMain.load(), 3);
  }
}

// A dialog destroyed without a run waits for its worker: nothing of it is
// used after it is gone, and the busy mark goes with it.
TEST_F(ProgressDialogTest, DestructionWaitsForTheWorker) {
  const int before = g_iProgressDialogsRunning.load();
  std::atomic<bool> ended{false};
  {
    class Slow : public KMProgressDialog {
     public:
      Slow(wxWindow* parent, std::atomic<bool>& ended)
          : KMProgressDialog(parent, "Slow", wxPoint(0, 0), wxSize(100, 30), ProgressDialogParams()),
            m_ended(ended) {
        StartWorker();
      }
      ~Slow() override { WaitForWorker(); }

     private:
      void Work() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_ended.store(true);
      }
      std::atomic<bool>& m_ended;
    } slow(m_frame, ended);
  }
  EXPECT_TRUE(ended.load());
  EXPECT_EQ(g_iProgressDialogsRunning.load(), before);
}

// With the sleep reset each tick stamps the activity; without it, not.
TEST_F(ProgressDialogTest, TicksResetTheSleepTimerWhenAsked) {
  VirtualClock clock(5000);
  ScopedClock useClock(clock);
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset);
    ProgressDialogParams params;
    params.periodMs = 100000;
    params.resetSleepTimer = reset;
    GatedDialog dialog(m_frame, params);
    KMState::ResetSleepTimer();
    const uint32_t stamped = g_iLastActivity.load();
    clock.Advance(1234);
    dialog.Tick();
    EXPECT_EQ(g_iLastActivity.load(), reset ? stamped + 1234 : stamped);
  }
}

// An empty size becomes 1 x 1 (GTK refuses none); the gauge fills the
// dialog; a centred dialog stands in the middle of its parent, another one
// where it was put.
TEST_F(ProgressDialogTest, SizeGaugeAndCentring) {
  ProgressDialogParams params;
  params.periodMs = 100000;
  {
    GatedDialog empty(m_frame, params, wxSize(0, 0));
    EXPECT_EQ(empty.GetSize(), wxSize(1, 1));
    EXPECT_EQ(empty.GetTitle(), "Gated");
    EXPECT_EQ(empty.GetName(), "dialog");
    EXPECT_EQ(empty.GetBackgroundColour(), wxColour(240, 240, 240));
  }
  {
    GatedDialog centred(m_frame, params, wxSize(400, 60), wxPoint(3, 4));
    EXPECT_EQ(centred.Gauge()->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(centred.Gauge()->GetSize(), wxSize(400, 60));
    const wxRect parent = m_frame->GetScreenRect();
    const wxRect own = centred.GetScreenRect();
    EXPECT_NEAR(own.x + own.width / 2, parent.x + parent.width / 2, 2);
    EXPECT_NEAR(own.y + own.height / 2, parent.y + parent.height / 2, 2);
  }
  params.centre = false;
  GatedDialog placed(m_frame, params, wxSize(400, 60), wxPoint(30, 40));
  EXPECT_EQ(placed.GetPosition(), wxPoint(30, 40));
}

}  // namespace
}  // namespace km
