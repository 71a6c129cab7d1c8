// The GUI harness: the toolkit runs with a display and windows can be made.
#include <gtest/gtest-spi.h>

#include <wx/wx.h>
#include <wx/dcmemory.h>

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

}  // namespace
}  // namespace km
