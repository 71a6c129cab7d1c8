// The light choice dialogs: layout, the buttons of the current choice, and
// a press that stores its light and ends the modal run with wxID_OK.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/timer.h>

#include "ui/KMDialogLight.h"
#include "widgets/KitTestSupport.h"

namespace km {
namespace test {
namespace {

class LightDialogTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Frame()->SetSize(wxRect(0, 0, 1024, 700));
    g_iRGBLight = 14;
    g_iCyanRedLight = 14;
    Settle(30);
  }
  void TearDown() override {
    g_iRGBLight = 14;
    g_iCyanRedLight = 14;
    KitTest::TearDown();
  }
  // Runs the dialog modally while the button of that index is pressed once
  // the dialog is up; returns what the run returned.
  static int RunPressing(KMDialogLightChoice& dialog, size_t index) {
    wxTheApp->CallAfter([&] {
      SendMouse(*dialog.buttons[index], wxEVT_LEFT_DOWN);
      SendMouse(*dialog.buttons[index], wxEVT_LEFT_UP);
    });
    // A press that misses must fail the test, not leave it waiting.
    wxTimer giveUp;
    giveUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { dialog.EndModal(-1); });
    giveUp.StartOnce(10000);
    const int result = dialog.ShowModal();
    giveUp.Stop();
    return result;
  }
};

TEST_F(LightDialogTest, LayoutAndTheCurrentChoice) {
  KMDialogRGB rgb(Frame());
  KMDialogCyanRed cyanRed(Frame());
  const struct {
    KMDialogLightChoice* dialog;
    wxRect rect;
    std::vector<const char*> labels;
  } dialogs[] = {{&rgb, {362, 277, 300, 145}, {"R", "G", "B"}},
                 {&cyanRed, {412, 277, 200, 145}, {"Cyan", "Red"}}};
  for (const auto& d : dialogs) {
    // Centred on the 1024 x 700 frame, no title bar.
    EXPECT_EQ(d.dialog->GetRect(), d.rect);
    EXPECT_EQ(d.dialog->GetName(), "dialog");
    EXPECT_EQ(d.dialog->GetTitle(), "RGB");
    EXPECT_EQ(d.dialog->GetWindowStyleFlag() & (wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU), 0);
    EXPECT_EQ(d.dialog->GetBackgroundColour(), *wxWHITE);
    ASSERT_EQ(d.dialog->buttons.size(), d.labels.size());
    for (size_t k = 0; k < d.labels.size(); ++k) {
      wxButtonFixPie* b = d.dialog->buttons[k];
      EXPECT_EQ(b->GetLabel(), d.labels[k]);
      EXPECT_EQ(b->GetRect(), wxRect(10 + 90 * int(k), 30, 85, 85));
      EXPECT_EQ(b->buttonMode, BUTTON_MODE_RADIO);
      EXPECT_EQ(b->GetFont().GetPointSize(), 14);
      EXPECT_LT(b->GetId(), 0);
      // The first opening: no choice yet, no button pressed.
      EXPECT_FALSE(b->GetValue()) << d.labels[k];
    }
  }
  g_iRGBLight = 10;
  g_iCyanRedLight = 4;
  KMDialogRGB green(Frame());
  KMDialogCyanRed red(Frame());
  EXPECT_EQ((std::vector<bool>{green.buttons[0]->GetValue(), green.buttons[1]->GetValue(),
                               green.buttons[2]->GetValue()}),
            (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(red.buttons[0]->GetValue());
  EXPECT_TRUE(red.buttons[1]->GetValue());
}

TEST_F(LightDialogTest, APressStoresItsLightAndEndsWithOK) {
  const struct {
    size_t index;
    int32_t rgb;
  } rgbCases[] = {{0, 11}, {1, 10}, {2, 9}, {2, 9}};  // the current choice again
  for (const auto& c : rgbCases) {
    KMDialogRGB dialog(Frame());
    EXPECT_EQ(RunPressing(dialog, c.index), wxID_OK);
    EXPECT_EQ(g_iRGBLight, c.rgb);
  }
  EXPECT_EQ(g_iCyanRedLight, 14);
  const struct {
    size_t index;
    int32_t light;
  } cyanRedCases[] = {{0, 6}, {1, 4}};
  for (const auto& c : cyanRedCases) {
    KMDialogCyanRed dialog(Frame());
    EXPECT_EQ(RunPressing(dialog, c.index), 5100);
    EXPECT_EQ(g_iCyanRedLight, c.light);
  }
  EXPECT_EQ(g_iRGBLight, 9);
}

TEST_F(LightDialogTest, ClicksOfAnythingElseAreIgnored) {
  KMDialogRGB dialog(Frame());
  dialog.SetReturnCode(0);
  wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
  click.SetEventObject(&dialog);
  dialog.GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(dialog.GetReturnCode(), 0);
  EXPECT_EQ(g_iRGBLight, 14);
  // Not running modally, a choice still ends the dialog's run.
  SendMouse(*dialog.buttons[1], wxEVT_LEFT_DOWN);
  FlushQueuedEvents();
  EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
  EXPECT_EQ(g_iRGBLight, 10);
}

}  // namespace
}  // namespace test
}  // namespace km
