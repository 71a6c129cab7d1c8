// The GUI harness: the toolkit runs with a display and windows can be made.
#include <gtest/gtest-spi.h>

#include <wx/wx.h>
#include <wx/dcmemory.h>

#include <cstdio>
#include <vector>

#include <wx/msgdlg.h>

#include "KMDefine.h"
#include "KMGuiTestSupport.h"
#include "KMTestSupport.h"

namespace km {
namespace {

TEST(GuiHarnessTest, ToolkitRunsWithADisplay) {
  ASSERT_NE(wxTheApp, nullptr);
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "harness", wxDefaultPosition, wxSize(200, 100));
  frame->Show();
  wxTheApp->Yield(true);
  EXPECT_TRUE(frame->IsShown());
  frame->Destroy();
  wxTheApp->Yield(true);

  wxBitmap bitmap(8, 8, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxRED_BRUSH);
  dc.Clear();
  wxColour pixel;
  ASSERT_TRUE(dc.GetPixel(3, 3, &pixel));
  EXPECT_EQ(pixel.Red(), 255);
  EXPECT_EQ(pixel.Green(), 0);
}

TEST(GuiHarnessTest, ToolkitAssertionFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("gui deliberate"), "gui deliberate");
}

// A window that paints its client area in one colour.
class ColourPanel : public wxPanel {
 public:
  ColourPanel(wxWindow* parent, const wxColour& colour, const wxPoint& at, const wxSize& size)
      : wxPanel(parent, wxID_ANY, at, size), m_colour(colour) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      dc.SetBrush(wxBrush(m_colour));
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.DrawRectangle(GetClientRect());
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { downs.push_back(e.GetPosition()); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { ups.push_back(e.GetPosition()); });
  }
  std::vector<wxPoint> downs, ups;

 private:
  wxColour m_colour;
};

class GuiHarnessWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (wxFrame* f : m_frames) f->Destroy();
    test::Settle();
  }
  wxFrame* NewFrame(const wxPoint& at, const wxSize& size) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "harness", at, size, wxBORDER_NONE);
    m_frames.push_back(frame);
    return frame;
  }
  std::vector<wxFrame*> m_frames;
};

// A memory render shows the window's own paint and its children's, even
// where another window covers it on the screen; the screen shows the cover.
TEST_F(GuiHarnessWindowTest, RenderShowsTheWindowAndTheScreenShowsWhatCoversIt) {
  wxFrame* frame = NewFrame(wxPoint(40, 40), wxSize(200, 120));
  auto* panel = new ColourPanel(frame, wxColour(200, 30, 30), wxPoint(0, 0), wxSize(200, 120));
  new ColourPanel(panel, wxColour(20, 40, 220), wxPoint(150, 80), wxSize(50, 40));
  frame->Show();
  ASSERT_TRUE(test::WaitUntil([&] { return panel->IsShownOnScreen(); }));
  test::Settle(200);

  const wxImage shown = test::Screenshot(*panel);
  ASSERT_TRUE(shown.IsOk());
  EXPECT_EQ(test::PixelAt(shown, 10, 10), (test::Rgb{200, 30, 30}));
  EXPECT_EQ(test::PixelAt(shown, 160, 90), (test::Rgb{20, 40, 220}));

  wxFrame* cover = NewFrame(wxPoint(40, 40), wxSize(100, 60));
  new ColourPanel(cover, wxColour(0, 160, 0), wxPoint(0, 0), wxSize(100, 60));
  cover->Show();
  cover->Raise();
  test::Settle(300);

  const wxImage rendered = test::RenderWindow(*panel);
  ASSERT_TRUE(rendered.IsOk());
  EXPECT_EQ(rendered.GetWidth(), 200);
  EXPECT_EQ(rendered.GetHeight(), 120);
  EXPECT_EQ(test::PixelAt(rendered, 10, 10), (test::Rgb{200, 30, 30}));
  EXPECT_EQ(test::PixelAt(rendered, 160, 90), (test::Rgb{20, 40, 220}));
  EXPECT_EQ(test::CountPixels(rendered, wxRect(150, 80, 50, 40), test::Rgb{20, 40, 220}), 50 * 40);
  EXPECT_EQ(test::PixelAt(test::Screenshot(*panel), 10, 10), (test::Rgb{0, 160, 0}));

  const std::string path = test::SaveScreenshot(rendered, "harness_render");
  ASSERT_FALSE(path.empty());
  wxImage back;
  ASSERT_TRUE(back.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
  EXPECT_EQ(test::PixelAt(back, 160, 90), (test::Rgb{20, 40, 220}));
  std::remove(path.c_str());
}

TEST_F(GuiHarnessWindowTest, RenderOfAHiddenWindowHasNoData) {
  wxFrame* frame = NewFrame(wxPoint(0, 0), wxSize(50, 50));
  auto* panel = new ColourPanel(frame, *wxRED, wxPoint(0, 0), wxSize(50, 50));
  EXPECT_FALSE(test::RenderWindow(*panel).IsOk());
}

// A tap reaches the window under the pointer as a press and a release at the
// tapped position, and moves the screen cursor there.
TEST_F(GuiHarnessWindowTest, TapPressesAndReleasesAtThePosition) {
  wxFrame* frame = NewFrame(wxPoint(100, 100), wxSize(160, 100));
  auto* panel = new ColourPanel(frame, *wxWHITE, wxPoint(0, 0), wxSize(160, 100));
  frame->Show();
  ASSERT_TRUE(test::WaitUntil([&] { return panel->IsShownOnScreen(); }));
  test::Settle(200);
  test::Tap(*panel, wxPoint(30, 40));
  ASSERT_TRUE(test::WaitUntil([&] { return !panel->ups.empty(); }, 2000));
  ASSERT_EQ(panel->downs.size(), 1u);
  EXPECT_EQ(panel->downs[0], wxPoint(30, 40));
  EXPECT_EQ(panel->ups[0], wxPoint(30, 40));
  EXPECT_EQ(wxGetMousePosition(), panel->ClientToScreen(wxPoint(30, 40)));
}

// Modal dialogs, message boxes included, end at once with the recorder's
// answer; each is recorded with its class, title and message.
TEST(GuiHarnessModalTest, ModalDialogsEndAtOnceAndAreRecorded) {
  test::ModalDialogRecorder recorder(wxID_CANCEL);
  int seenWhileRunning = 0;
  recorder.onEnter = [&](wxDialog&) { ++seenWhileRunning; };
  wxMessageDialog message(nullptr, "Please confirm.", "Message", wxOK | wxCANCEL);
  EXPECT_EQ(message.ShowModal(), wxID_CANCEL);
  wxDialog plain(nullptr, wxID_ANY, "Plain");
  EXPECT_EQ(plain.ShowModal(), wxID_CANCEL);
  ASSERT_EQ(recorder.Count(), 2u);
  EXPECT_EQ(seenWhileRunning, 2);
  EXPECT_EQ(recorder.Entries()[0].title, "Message");
  EXPECT_EQ(recorder.Entries()[0].message, "Please confirm.");
  EXPECT_EQ(recorder.Entries()[1].className, "wxDialog");
  EXPECT_EQ(recorder.CountWith("confirm"), 1u);
}

// Time stands still unless the test moves it, however long threads sleep.
TEST(GuiHarnessClockTest, ManualClockMovesOnlyWhenAdvanced) {
  test::ManualClock clock(500);
  ScopedClock use(clock);
  SleepMs(5000);
  EXPECT_EQ(GetTickMs(), 500u);
  clock.Advance(300000);
  EXPECT_EQ(GetTickMs(), 300500u);
}

}  // namespace
}  // namespace km
