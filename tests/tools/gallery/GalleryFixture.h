// A page of the gallery in a frame at the top-left of the screen, its
// pictures read from the build's runtime folder, and what the screen shows
// of it once painted.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "image/imageinit.h"
#include "tools/gallery/Gallery.h"
#include "widgets/KitTestSupport.h"

namespace km {
namespace test {

const std::string GalleryRuntime = KM_BINARY_DIR "/runtime";
const std::string GalleryProgram = KM_BINARY_DIR "/tools/gallery/km_gallery";

class GalleryPageTest : public TempDirTest {
 protected:
  using Builder = std::vector<GalleryItem> (*)(wxWindow*);
  explicit GalleryPageTest(Builder build) : m_build(build) {}

  void SetUp() override {
    TempDirTest::SetUp();
    InitAllImageHandlers();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    m_home = cwd;
    ASSERT_EQ(chdir(GalleryRuntime.c_str()), 0);
    m_frame = new wxFrame(nullptr, wxID_ANY, "gallery", wxPoint(0, 0),
                          wxSize(GalleryWidth, GalleryHeight), 0);
    for (const GalleryItem& item : m_build(m_frame)) m_items[item.name] = item.control;
    m_frame->Show();
    ASSERT_TRUE(WaitUntil([&] { return m_frame->IsShownOnScreen(); }));
    Settle(300);
    m_frame->Update();
    m_screen = ScreenArea(wxRect(m_frame->ClientToScreen(wxPoint(0, 0)), m_frame->GetClientSize()));
  }
  void TearDown() override {
    if (m_frame) m_frame->Destroy();
    Settle(10);
    if (!m_home.empty()) {
      EXPECT_EQ(chdir(m_home.c_str()), 0);
    }
    TempDirTest::TearDown();
  }
  wxWindow* Item(const std::string& name) {
    EXPECT_TRUE(m_items.count(name)) << name;
    return m_items.count(name) ? m_items[name] : nullptr;
  }
  // Where a control stands in the screenshot.
  wxPoint Origin(const wxWindow* w) const {
    return w->GetScreenPosition() - m_frame->ClientToScreen(wxPoint(0, 0));
  }
  // The on-screen colour at a point of a control.
  Rgb At(const std::string& name, int x, int y) {
    const wxPoint p = Origin(Item(name));
    return PixelAt(m_screen, p.x + x, p.y + y);
  }

  wxFrame* m_frame = nullptr;
  std::map<std::string, wxWindow*> m_items;
  ::wxImage m_screen;
  std::string m_home;

 private:
  Builder m_build;
};

}  // namespace test
}  // namespace km
