// The message dialogs: layout, labels from the language table, results of
// their buttons tapped through the window system, texts that do not fit.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "data/KMLang.h"
#include "ui/KMDialogMessage.h"
#include "widgets/KitTestSupport.h"

namespace km {
namespace test {
namespace {

// Checks the message dialogs against exact rectangles, labels and return codes, then drives them
// with simulated pointer input. The fixture puts a small language table behind the global pointer
// before a dialog is built and restores the old one afterwards. For modal runs, ShowAndTap queues
// a callback, enters the blocking show function and lets the callback tap a button from inside the
// dialog's own event loop. Dialogs shown without a modal loop are clicked directly, and their
// result is read from the return code. The screenshot check compares against this fill, the same
// 97, 128, 185 that the layout test expects as the released colour.
constexpr Rgb DialogButtonFill{97, 128, 185};

// A language table of its own, every value telling its key.
class MessageDialogTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // The expected dialog positions follow from this size: a 500 x 233 dialog lands at (1024 -
    // 500) / 2 = 262 and (700 - 233) / 2 = 233, rounded down.
    Frame()->SetSize(wxRect(0, 0, 1024, 700));
    m_lang = std::make_unique<KMLang>();
    for (const char* key : {"Base_OK", "Base_Cancel", "Base_Yes", "Base_No"}) {
      m_lang->pairs.push_back({key, wxString("[") + key + "]"});
    }
    m_previous = g_pCurrentLang;
    g_pCurrentLang = m_lang.get();
    Settle(50);
  }
  void TearDown() override {
    // The global is pointed back before the table is freed, so it never refers to a deleted table.
    // This also undoes a test that left it null.
    g_pCurrentLang = m_previous;
    m_lang.reset();
    KitTest::TearDown();
  }

  // Runs show() while the pointer taps the window pick() chooses in the
  // dialog once it is up; returns what show() returned.
  int ShowAndTap(const std::function<int()>& show,
                 const std::function<wxWindow*(KMDialogMessageBase&)>& pick) {
    bool tapped = false;
    // Queued before show() is entered, because show() blocks: the callback gets its turn only once
    // the dialog's modal loop handles pending events.
    wxTheApp->CallAfter([&] { TapWhenShown(pick, tapped); });
    // A tap that misses must fail the test, not leave it waiting.
    wxTimer giveUp;
    // Ending the dialog with MissedTap makes the blocked show() return. If no message dialog is
    // modal when the timer fires, nothing happens.
    giveUp.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
      if (KMDialogMessageBase* dialog = ModalDialog()) dialog->EndModal(MissedTap);
    });
    giveUp.StartOnce(10000);
    const int result = show();
    giveUp.Stop();
    // The two checks tell failures apart: tapped stays false when no tap was ever made, while
    // MissedTap means the timer had to end the dialog.
    EXPECT_TRUE(tapped);
    EXPECT_NE(result, MissedTap) << "the tap did not reach the dialog";
    Settle(600);  // past the double-click time before the next tap
    return result;
  }

  std::unique_ptr<KMLang> m_lang;
  KMLang* m_previous = nullptr;

 private:
  // Differs from every button result expected in these tests, so a timeout cannot pass for a tap.
  static constexpr int MissedTap = -77;

  // The show functions return only a result, so their dialog has to be found among the top-level
  // windows. IsModal() is needed as well as the type, because a closed dialog can stay in that
  // list until it is destroyed.
  static KMDialogMessageBase* ModalDialog() {
    for (wxWindow* top : wxTopLevelWindows) {
      if (auto* d = dynamic_cast<KMDialogMessageBase*>(top); d && d->IsModal()) return d;
    }
    return nullptr;
  }

  // Polls by queueing itself again: while the dialog is not yet modal and on screen, each run
  // posts another callback and returns, which lets the event loop go on bringing the window up.
  void TapWhenShown(const std::function<wxWindow*(KMDialogMessageBase&)>& pick, bool& tapped) {
    KMDialogMessageBase* dialog = ModalDialog();
    if (!dialog || !dialog->IsShownOnScreen()) {
      // pick is copied because on a repeated run it refers into the callback now executing, which
      // is gone after it returns. tapped still refers to the local variable in ShowAndTap, which
      // outlives the modal loop.
      wxTheApp->CallAfter([&, pick] { TapWhenShown(pick, tapped); });
      return;
    }
    Settle(150);
    wxWindow* target = pick(*dialog);
    wxUIActionSimulator pointer;
    // Aims halfway across and 16 pixels down, about the middle of a button 33 pixels high. The
    // simulator moves the real pointer, hence screen coordinates.
    pointer.MouseMove(target->ClientToScreen(wxPoint(target->GetSize().x / 2, 16)));
    Settle(40);
    pointer.MouseDown();
    Settle(40);
    pointer.MouseUp();
    // Records only that the press and release were issued; whether they hit the button shows in
    // the dialog's result.
    tapped = true;
  }
};

// The dialogs are never shown here, so their whole layout must be finished when the constructor
// returns.
TEST_F(MessageDialogTest, LayoutOfTheThreeDialogs) {
  KMDialogMessageOK ok(Frame());
  KMDialogMessageOKCancel okCancel(Frame());
  KMDialogMessageYesNo yesNo(Frame(), false);
  const struct {
    KMDialogMessageBase* dialog;
    wxRect rect;
  } dialogs[] = {{&ok, {262, 233, 500, 233}},
                 {&okCancel, {206, 235, 612, 230}},
                 {&yesNo, {256, 233, 512, 233}}};
  for (const auto& d : dialogs) {
    // Centred on the 1024 x 700 frame.
    EXPECT_EQ(d.dialog->GetRect(), d.rect);
    EXPECT_EQ(d.dialog->GetName(), "dialog");
    EXPECT_EQ(d.dialog->GetTitle(), "Message");
    EXPECT_EQ(d.dialog->GetWindowStyleFlag() & (wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU), 0);
    EXPECT_EQ(d.dialog->GetBackgroundColour(), wxColour(240, 240, 240));
    // The text control is as wide as the dialog but starts at x 10, so for the 500 wide dialog it
    // ends at 510, past the right edge.
    EXPECT_EQ(d.dialog->text->GetRect(), wxRect(10, 10, d.rect.width, 66));
    EXPECT_TRUE(d.dialog->text->alignTopLeft);
    EXPECT_EQ(d.dialog->text->GetFont().GetPointSize(), 14);
  }
  // button and core point to the same object through two of its bases: the window gives id and
  // rectangle, ButtonCore gives label and colours. The right-most button ends 10 pixels before the
  // dialog's width, as in 375 + 115 = 490 of 500, and paired buttons are 10 apart, as in 306 + 143
  // + 10 = 459.
  const struct {
    wxWindow* button;
    ButtonCore* core;
    int id;
    wxRect rect;
    const char* label;
  } buttons[] = {
      {ok.okButton, ok.okButton, wxID_CANCEL, {375, 190, 115, 33}, "[Base_OK]"},
      {okCancel.okButton, okCancel.okButton, wxID_OK, {306, 187, 143, 33}, "[Base_OK]"},
      {okCancel.cancelButton, okCancel.cancelButton, wxID_CANCEL, {459, 187, 143, 33},
       "[Base_Cancel]"},
      {yesNo.yesButton, yesNo.yesButton, wxID_YES, {256, 190, 118, 33}, "[Base_Yes]"},
      {yesNo.noButton, yesNo.noButton, wxID_NO, {384, 190, 118, 33}, "[Base_No]"},
  };
  for (const auto& b : buttons) {
    EXPECT_EQ(b.button->GetId(), b.id) << b.label;
    EXPECT_EQ(b.button->GetRect(), b.rect) << b.label;
    EXPECT_EQ(b.core->label, b.label);
    EXPECT_EQ(b.core->fillColours.released, wxColour(97, 128, 185)) << b.label;
    EXPECT_EQ(b.core->textColours.released, *wxWHITE) << b.label;
    EXPECT_FALSE(b.core->bitmaps.released.IsOk()) << b.label;
  }
  EXPECT_EQ(ok.okButton->GetFont().GetPointSize(), 14);
  EXPECT_EQ(okCancel.okButton->GetFont().GetFaceName(), "cwTeXKai");

  // The swapped question: the No button first, with the Yes id.
  KMDialogMessageYesNo swapped(Frame(), true);
  // Ids belong to the places and labels to the buttons: the left place keeps wxID_YES even when
  // the No button stands there.
  EXPECT_EQ(swapped.noButton->GetRect(), wxRect(256, 190, 118, 33));
  EXPECT_EQ(swapped.noButton->GetId(), wxID_YES);
  EXPECT_EQ(swapped.noButton->label, "[Base_No]");
  EXPECT_EQ(swapped.yesButton->GetRect(), wxRect(384, 190, 118, 33));
  EXPECT_EQ(swapped.yesButton->GetId(), wxID_NO);
}

// The static_cast in each pick is unchecked, so a row must pair it with the show function that
// opens that dialog type. The results are not simply the button ids: the notice's button has
// wxID_CANCEL but must give wxID_OK, and the swapped Yes button has wxID_NO but must give
// wxID_YES.
TEST_F(MessageDialogTest, ShowFunctionsReturnWhatTheTappedButtonMeans) {
  const struct {
    const char* name;
    std::function<int()> show;
    std::function<wxWindow*(KMDialogMessageBase&)> pick;
    int result;
  } cases[] = {
      {"notice", [&] { return ShowMessageOK(Frame(), "Done."); },
       [](KMDialogMessageBase& d) { return static_cast<KMDialogMessageOK&>(d).okButton; },
       wxID_OK},
      {"confirm ok", [&] { return ShowMessageOKCancel(Frame(), "Delete?", false); },
       [](KMDialogMessageBase& d) { return static_cast<KMDialogMessageOKCancel&>(d).okButton; },
       wxID_OK},
      {"confirm cancel", [&] { return ShowMessageOKCancel(Frame(), "Delete?", false); },
       [](KMDialogMessageBase& d) {
         return static_cast<KMDialogMessageOKCancel&>(d).cancelButton;
       },
       wxID_CANCEL},
      {"question yes", [&] { return ShowMessageYesNo(Frame(), "Sure?", false); },
       [](KMDialogMessageBase& d) { return static_cast<KMDialogMessageYesNo&>(d).yesButton; },
       wxID_YES},
      {"question no", [&] { return ShowMessageYesNo(Frame(), "Sure?", false); },
       [](KMDialogMessageBase& d) { return static_cast<KMDialogMessageYesNo&>(d).noButton; },
       wxID_NO},
      // Swapped: the results follow the labels, not the places or ids.
      {"swapped yes", [&] { return ShowMessageYesNo(Frame(), "Sure?", true); },
       [](KMDialogMessageBase& d) { return static_cast<KMDialogMessageYesNo&>(d).yesButton; },
       wxID_YES},
      {"swapped no", [&] { return ShowMessageYesNo(Frame(), "Sure?", true); },
       [](KMDialogMessageBase& d) { return static_cast<KMDialogMessageYesNo&>(d).noButton; },
       wxID_NO},
  };
  for (const auto& c : cases) EXPECT_EQ(ShowAndTap(c.show, c.pick), c.result) << c.name;
  // The dialogs are gone with their calls.
  for (wxWindow* top : wxTopLevelWindows) {
    // wxWidgets may delay deleting a closed top-level window, so one still listed passes if its
    // destruction is already scheduled.
    auto* d = dynamic_cast<KMDialogMessageBase*>(top);
    EXPECT_TRUE(d == nullptr || wxTheApp->IsScheduledForDestruction(d));
  }
}

TEST_F(MessageDialogTest, RelabelledConfirmationAndMissingKeys) {
  wxString okLabel, cancelLabel;
  // The labels are read inside pick, since the dialog exists only during the call. With true as
  // the last argument the labels become Yes and No, but the results stay: tapping [Base_No] still
  // gives wxID_CANCEL.
  EXPECT_EQ(ShowAndTap([&] { return ShowMessageOKCancel(Frame(), "Keep?", true); },
                       [&](KMDialogMessageBase& d) -> wxWindow* {
                         auto& dialog = static_cast<KMDialogMessageOKCancel&>(d);
                         okLabel = dialog.okButton->GetLabel();
                         cancelLabel = dialog.cancelButton->GetLabel();
                         return dialog.cancelButton;
                       }),
            wxID_CANCEL);
  EXPECT_EQ(okLabel, "[Base_Yes]");
  EXPECT_EQ(cancelLabel, "[Base_No]");

  // A table without the keys, and none at all: empty labels, working buttons.
  m_lang->pairs.clear();
  // Starts non-empty, so the check for an empty label also proves that it was read.
  wxString label = "x";
  EXPECT_EQ(ShowAndTap([&] { return ShowMessageYesNo(Frame(), "Sure?", false); },
                       [&](KMDialogMessageBase& d) -> wxWindow* {
                         auto& dialog = static_cast<KMDialogMessageYesNo&>(d);
                         label = dialog.yesButton->GetLabel();
                         return dialog.yesButton;
                       }),
            wxID_YES);
  EXPECT_TRUE(label.empty());
  g_pCurrentLang = nullptr;
  EXPECT_EQ(ShowAndTap([&] { return ShowMessageOK(Frame(), "Done."); },
                       [](KMDialogMessageBase& d) {
                         return static_cast<KMDialogMessageOK&>(d).okButton;
                       }),
            wxID_OK);
}

// Without a modal loop to end, a button hides the dialog and leaves its result in the return code.
TEST_F(MessageDialogTest, ButtonsOfADialogNotRunModallyHideIt) {
  KMDialogMessageOKCancel dialog(Frame());
  dialog.Show();
  Settle(50);
  SendMouse(*dialog.cancelButton, wxEVT_LEFT_DOWN);
  SendMouse(*dialog.cancelButton, wxEVT_LEFT_UP);
  FlushQueuedEvents();
  EXPECT_FALSE(dialog.IsShown());
  EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);
}

TEST_F(MessageDialogTest, TextsThatDoNotFit) {
  const wxString fourLines = "First line\nSecond line\nThird line\nFourth line";
  KMDialogMessageOK ok(Frame());
  // With false the control keeps its fixed 66 pixel height however many lines it gets; the true
  // used below resizes it to the text.
  ok.text->SetText(fourLines, false);
  EXPECT_EQ(ok.text->GetSize(), wxSize(500, 66));

  // The confirmation grows its text control to the whole text, which may run
  // behind the buttons; the buttons stay on top and keep working.
  KMDialogMessageOKCancel okCancel(Frame());
  wxString tall = fourLines + "\nA line wider than the whole dialog, running on behind both of its buttons and off its right edge";
  // Counting starts at 6 because five lines are already there, which makes 14 in all.
  for (int i = 6; i <= 14; ++i) tall += wxString::Format("\nLine %d", i);
  okCancel.text->SetText(tall, true);
  // Measured with the control's own font and line split, so the expected size does not depend on
  // the metrics of the installed font.
  const wxSize fitted = MeasureLines(okCancel.text->GetFont(), okCancel.text->textLines);
  EXPECT_EQ(okCancel.text->GetSize(), fitted);
  // Preconditions of the overlap checks: the text must reach below the buttons' bottom at 220 and
  // beyond the Cancel button's right edge at 602, otherwise nothing would run behind them.
  ASSERT_GT(10 + fitted.y, 187 + 33);
  ASSERT_GT(10 + fitted.x, 459 + 143);
  okCancel.Show();
  ASSERT_TRUE(WaitUntil([&] { return okCancel.IsShownOnScreen(); }));
  Settle(200);
  const ::wxImage shown = Screenshot(okCancel);
  // Sampled 3 pixels inside each button's corner, where text drawn over the button could show in
  // place of the fill.
  EXPECT_EQ(PixelAt(shown, 306 + 3, 187 + 3), DialogButtonFill);
  EXPECT_EQ(PixelAt(shown, 459 + 3, 187 + 3), DialogButtonFill);
  // The text's lines are drawn from the top-left corner of the control.
  const wxRect ink = InkBounds(shown, wxRect(0, 0, 300, 60), {240, 240, 240});
  EXPECT_NEAR(ink.x, 10, 3);
  // The vertical tolerance is wider because a font leaves some space between the top of the line
  // and its glyphs.
  EXPECT_NEAR(ink.y, 10, 6);
  EventRecorder clicks(okCancel, wxEVT_BUTTON);
  wxUIActionSimulator pointer;
  pointer.MouseMove(okCancel.okButton->ClientToScreen(wxPoint(70, 16)));
  Settle(40);
  pointer.MouseDown();
  Settle(40);
  pointer.MouseUp();
  ASSERT_TRUE(WaitUntil([&] { return !okCancel.IsShown(); })) << clicks.Count();
  EXPECT_EQ(okCancel.GetReturnCode(), wxID_OK);

  // A single line longer than the dialog is not broken.
  KMDialogMessageYesNo yesNo(Frame(), false);
  yesNo.text->SetText(wxString('W', 200), false);
  EXPECT_EQ(yesNo.text->textLines.size(), 1u);
  EXPECT_EQ(yesNo.text->GetSize(), wxSize(512, 66));
}

}  // namespace
}  // namespace test
}  // namespace km
