// A touch on the capture screen's Capture button through the window
// system: the capture is stored and the image review screen shows.
#include <gtest/gtest.h>

#include <string>

#include "KMGuiTestSupport.h"
#include "KMTestSupport.h"
#include "data/KMImageStore.h"
#include "ui/AppTestSupport.h"
#include "ui/KMPanelCapture.h"

namespace km {
namespace {

using test::AppTest;

TEST_F(AppTest, TapOnCaptureShowsTheReviewScreen) {
  KMImageStore::ClearForTesting();
  ASSERT_TRUE(StartApp());
  KMPanelCapture& screen = *gPanelCapture;
  gMainFrame->Raise();
  ASSERT_TRUE(test::WaitUntil([&] { return screen.captureButton->IsShownOnScreen(); }));
  test::Settle(200);
  const wxSize size = screen.captureButton->GetSize();
  test::Tap(*screen.captureButton, wxPoint(size.x / 2, size.y / 2));
  EXPECT_TRUE(test::WaitUntil([] { return gMainFrame->GetPanel(PANEL_IMAGE)->IsShown(); }, 20000));
  EXPECT_EQ(Dialogs().CountWith("KMDialogCapture"), 1u);
  AutoMutex lock(ImageStoreMutex());
  EXPECT_EQ(ImageList().size(), 1u);
}

}  // namespace
}  // namespace km
