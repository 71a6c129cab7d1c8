// The thumbnail screen's tests run in the program started inside the test
// (simulated devices, modal dialogs ended at once), with the language and
// control pictures of the build and a library of the test's own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/AppTestSupport.h"
#include "ui/DialogTestSupport.h"
#include "ui/KMPanelThumbnail.h"
#include "ui/LibraryTestSupport.h"

namespace km {
namespace test {

class ThumbnailScreenTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    std::filesystem::copy(KM_BINARY_DIR "/runtime/res", "res", std::filesystem::copy_options::recursive);
    ASSERT_TRUE(StartApp());
    ASSERT_NE(gPanelThumbnail, nullptr);
    m_library = std::make_unique<ScopedLibrary>();
  }
  // The frame goes first: a screen still shown paints its cells, whose
  // records the library's reset frees.
  void TearDown() override {
    AppTest::TearDown();
    m_library.reset();
  }

  KMPanelThumbnail& Screen() { return *gPanelThumbnail; }
  void Enter(int mode) {
    Screen().mode = mode;
    gMainFrame->ShowPanel(PANEL_THUMBNAIL);
    Settle(20);
  }
  static int ShownPanel() {
    for (int i = 0; i < PanelCount; ++i)
      if (gMainFrame->GetPanel(i) && gMainFrame->GetPanel(i)->IsShown()) return i;
    return -1;
  }
  // The cell of the page that shows the record.
  KMThumbnailViewer* CellOf(const KMCaptureRecord* record) {
    for (KMThumbnailViewer* cell : Screen().cells)
      if (cell->IsShown() && cell->Record() == record) return cell;
    return nullptr;
  }
  std::vector<KMThumbnailViewer*> ShownCells() {
    std::vector<KMThumbnailViewer*> shown;
    for (KMThumbnailViewer* cell : Screen().cells)
      if (cell->IsShown()) shown.push_back(cell);
    return shown;
  }

 private:
  std::unique_ptr<ScopedLibrary> m_library;
};

}  // namespace test
}  // namespace km
