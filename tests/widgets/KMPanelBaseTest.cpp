// The panel base: the full-screen geometry and look every screen starts
// from, and the default operations that a panel may leave alone.
#include <gtest/gtest.h>

#include <thread>

#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "KMGuiTestSupport.h"
#include "widgets/KMPanelBase.h"

namespace km {
namespace {

class PanelBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_frame = new wxFrame(nullptr, wxID_ANY, "panels", wxPoint(0, 0), wxSize(1024, 700), wxBORDER_NONE);
    m_frame->SetBackgroundColour(*wxBLACK);
  }
  void TearDown() override {
    m_frame->Destroy();
    test::Settle();
  }
  wxFrame* m_frame = nullptr;
};

TEST_F(PanelBaseTest, FillsTheScreenInWhite) {
  auto* panel = new KMPanelBase(m_frame);
  EXPECT_EQ(panel->GetParent(), m_frame);
  EXPECT_EQ(panel->GetPosition(), wxPoint(0, 0));
  EXPECT_EQ(panel->GetSize(), wxSize(1024, 700));
  EXPECT_EQ(panel->GetName(), "panel");
  EXPECT_TRUE(panel->HasFlag(wxTAB_TRAVERSAL));
  EXPECT_EQ(panel->GetWindowStyleFlag() & wxBORDER_MASK, wxBORDER_NONE);
  m_frame->Show();
  ASSERT_TRUE(test::WaitUntil([&] { return panel->IsShownOnScreen(); }));
  const ::wxImage shown = test::RenderWindow(*panel);
  ASSERT_TRUE(shown.IsOk());
  EXPECT_EQ(test::CountPixels(shown, wxRect(0, 0, 1024, 700), test::Rgb{255, 255, 255}), 1024 * 700);
}

// A panel that overrides none of the operations can be switched and fed
// live frames (on a worker thread, as the live view does) without effect.
TEST_F(PanelBaseTest, DefaultOperationsDoNothing) {
  auto* panel = new KMPanelBase(m_frame);
  m_frame->Show();
  ASSERT_TRUE(test::WaitUntil([&] { return panel->IsShownOnScreen(); }));
  panel->Hide();
  panel->OnPanelLeave();
  panel->Show();
  panel->OnPanelEnter();
  wxImage frame(684, 480, true, 1, 8);
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) panel->OnLiveFrame(frame);
  });
  worker.join();
  wxBitmap bitmap(64, 64, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxRED_BRUSH);
    dc.Clear();
    panel->DrawLiveOverlay(dc);
  }
  EXPECT_EQ(test::CountPixels(bitmap.ConvertToImage(), wxRect(0, 0, 64, 64), test::Rgb{255, 0, 0}), 64 * 64);
  panel->StopWorkers();
  EXPECT_TRUE(panel->IsShown());
  EXPECT_EQ(test::PixelAt(test::RenderWindow(*panel), 500, 300), (test::Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace km
