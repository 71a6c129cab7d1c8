// The three image buttons: label, fonts, sizes, value rules, and the press
// and release table, driven by the events the toolkit delivers.
#include <gtest/gtest.h>

#include <memory>

#include "KitTestSupport.h"
#include "widgets/wxButtonFix.h"
#include "widgets/wxButtonFix1.h"
#include "widgets/wxButtonFixPie.h"

namespace km {
namespace test {
namespace {

// Checks how the image buttons measure themselves, keep their value and turn mouse input into
// click events. Tests build buttons on the fixture's panel, send mouse events straight to them
// with SendMouse and read the clicks from an EventRecorder attached to that panel. Clicks are
// queued, so a recorder has to exist before the input, and FlushQueuedEvents has to run before its
// count means anything. Counting wraps a button to count its repaints, and tests zero that counter
// just before the step they measure. The push-mode press and release cases share a fixture of
// their own, derived from this one.
class ButtonTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // The pictures differ from the 84 pixel minimum width and from each other only in what
    // matters: both are 50 x 40, which the size tests below add up.
    WritePicture("pic50x40", SolidImage(50, 40, 255, 0, 0));
    WritePicture("pic50x40down", SolidImage(50, 40, 0, 0, 255));
  }

  // The panel is the parent and so owns the button; tests do not delete it. A dimension of -1 asks
  // for the automatic size, and empty picture names give a label-only button.
  wxButtonFix* Fix(const wxString& label, const wxSize& size = wxSize(120, 50),
                   const wxString& normal = "", const wxString& down = "") {
    return new wxButtonFix(Panel(), 31, label, wxPoint(10, 10), size, 14, normal, down);
  }
};

TEST_F(ButtonTest, LabelIsSplitMeasuredAndStoredOnlyWhenItChanges) {
  auto* button = new Counting<wxButtonFix>(Panel(), 1, "A\n\nB\n", wxPoint(0, 0),
                                           wxSize(120, 60), 14, "", "");
  // Empty pieces are dropped, both between two line feeds and after the last one, so the four-part
  // string leaves two lines.
  ASSERT_EQ(button->lines.size(), 2u);
  EXPECT_EQ(button->lines[0], "A");
  EXPECT_EQ(button->lines[1], "B");
  wxArrayString ab;
  ab.push_back("A");
  ab.push_back("B");
  EXPECT_EQ(button->textSize, MeasureLines(button->GetFont(), ab));
  EXPECT_GT(button->textSize.y, 0);

  button->refreshes = 0;
  button->SetLabel("A\n\nB\n");
  // An equal label is recognised by the raw string and costs no repaint.
  EXPECT_EQ(button->refreshes, 0);

  button->SetLabel("\n");
  EXPECT_EQ(button->refreshes, 1);
  EXPECT_TRUE(button->lines.empty());
  // A label of line feeds alone has no lines and no size, yet GetLabel still returns the string as
  // it was given.
  EXPECT_EQ(button->textSize, wxSize(0, 0));
  EXPECT_EQ(button->GetLabel(), "\n");
  // The toolkit's form reaches the same label.
  wxWindow* asWindow = button;
  // Calling through the base pointer reaches the button only if its SetLabel overrides the
  // toolkit's virtual one instead of hiding it.
  asWindow->SetLabel("C");
  EXPECT_EQ(asWindow->GetLabel(), "C");

  // A new font measures the label again.
  const wxSize at14 = button->textSize;
  EXPECT_TRUE(button->SetFont(MakeKitFont(KitFaceSans, 28)));
  EXPECT_GT(button->textSize.x, at14.x);
  EXPECT_GT(button->textSize.y, at14.y);
}

TEST_F(ButtonTest, FontsOfTheButtons) {
  const wxButtonFix* fix = Fix("x", wxSize(100, 40));
  const auto* pie = new wxButtonFixPie(Panel(), 1, "x", wxPoint(0, 0), wxSize(85, 85), 24, "", "", "");
  const auto* text = new wxButtonFix1(Panel(), 1, "x", wxPoint(0, 0), wxSize(80, 60), "", "");
  // The fonts are copied into the rows, which lets finished buttons and bare MakeKitFont results
  // go through the same checks. The text button has no size parameter, so its 14 points are its
  // own default.
  const struct {
    wxFont font;
    const char* face;
    int points;
    bool bold;
  } cases[] = {
      {fix->GetFont(), "Liberation Sans", 14, false},
      {pie->GetFont(), "cwTeXKai", 24, true},
      {text->GetFont(), "cwTeXKai", 14, true},
      // A size of 0 or less keeps the 10 points the font was made with.
      {MakeKitFont(KitFaceSans, 0), "Liberation Sans", 10, false},
      {MakeKitFont(KitFaceSans, -3, false, true), "Liberation Sans", 10, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.font.GetFaceName(), c.face);
    EXPECT_EQ(c.font.GetPointSize(), c.points) << c.face;
    EXPECT_EQ(c.font.GetWeight() == wxFONTWEIGHT_BOLD, c.bold) << c.face;
    EXPECT_EQ(c.font.GetStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_FALSE(c.font.GetUnderlined());
  }
}

TEST_F(ButtonTest, AutomaticSizeFollowsPictureAndLabel) {
  wxButtonFix* labelOnly = Fix("OK", wxSize(-1, -1));
  // 6 is the border of 3 on both sides. A short label such as "OK" falls back to the minimum width
  // of 84, while the height has no such minimum here.
  EXPECT_EQ(labelOnly->GetSize(),
            wxSize(std::max(84, 6 + labelOnly->textSize.x), 6 + labelOnly->textSize.y));

  wxButtonFix* both = Fix("Wide label text", wxSize(-1, -1), "pic50x40", "pic50x40down");
  // Picture and label are added up in both directions, even though they are drawn side by side.
  // The 84 minimum stays out of sight as long as the label is at least 28 wide, since 6 + 50 + 28
  // = 84.
  EXPECT_EQ(both->GetSize(), wxSize(6 + 50 + both->textSize.x, 6 + 40 + both->textSize.y));

  // Line feeds alone count as a label without size.
  wxButtonFix* feeds = Fix("\n\n", wxSize(-1, -1), "pic50x40", "");
  // The width would be 6 + 50 + 0 = 56 and is raised to 84; the height is 6 + 40 + 0 = 46.
  EXPECT_EQ(feeds->GetSize(), wxSize(84, 46));

  // A given dimension is kept.
  EXPECT_EQ(Fix("OK", wxSize(200, -1))->GetSize(), wxSize(200, 6 + labelOnly->textSize.y));

  auto* pie = new wxButtonFixPie(Panel(), 1, "Pie", wxPoint(0, 0), wxSize(-1, 30), 14, "", "", "");
  // The picture button adds no border to its label, so the 6 is absent here, and the given height
  // of 30 stands even if the text is taller.
  EXPECT_EQ(pie->GetSize(), wxSize(std::max(84, pie->textSize.x), 30));
  auto* text = new wxButtonFix1(Panel(), 1, "Text", wxPoint(0, 0), wxSize(-1, -1), "", "");
  EXPECT_EQ(text->GetSize(), wxSize(std::max(84, 6 + text->textSize.x), 6 + text->textSize.y));
}

TEST_F(ButtonTest, PictureOnlyForms) {
  auto* sized = new wxButtonFix(Panel(), "pic50x40", "pic50x40down", wxPoint(0, 0));
  // Without a label the button takes exactly the picture's size: no border is added and the
  // minimum width of 84 does not apply.
  EXPECT_EQ(sized->GetSize(), wxSize(50, 40));
  // No id is passed in this form, and the ones the toolkit hands out by itself are negative.
  EXPECT_EQ(sized->GetId() < 0, true);
  EXPECT_TRUE(sized->label.empty());
  EXPECT_EQ(sized->GetFont().GetPointSize(), 14);

  auto* toggled = new wxButtonFix(Panel(), "pic50x40", "pic50x40down", true, wxPoint(0, 0),
                                  BUTTON_MODE_TOGGLE);
  // The constructor takes the starting value together with the mode, so the button is pressed
  // before any input arrives.
  EXPECT_TRUE(toggled->GetValue());
  EXPECT_EQ(toggled->buttonMode, BUTTON_MODE_TOGGLE);
  EXPECT_EQ(toggled->GetSize(), wxSize(50, 40));

  auto* single = new wxButtonFix(Panel(), "pic50x40", wxPoint(0, 0), wxSize(70, 45));
  EXPECT_EQ(single->GetSize(), wxSize(70, 45));
  // One name is enough for both states: the pressed bitmap is filled although no down picture was
  // given.
  EXPECT_TRUE(single->bitmaps.pressed.IsOk());

  // The picture button's forms keep the pictures at their own size.
  auto* pie = new wxButtonFixPie(Panel(), "pic50x40", "pic50x40down", wxPoint(0, 0));
  EXPECT_EQ(pie->GetSize(), wxSize(50, 40));
  // The form with an id and a label stretches its pictures to the button; here the button follows
  // the picture instead.
  EXPECT_EQ(pie->bitmaps.released.GetSize(), wxSize(50, 40));
  auto* text = new wxButtonFix1(Panel(), "pic50x40", "pic50x40down", false, wxPoint(0, 0),
                                BUTTON_MODE_RADIO);
  EXPECT_EQ(text->GetSize(), wxSize(50, 40));
  EXPECT_EQ(text->buttonMode, BUTTON_MODE_RADIO);
}

TEST_F(ButtonTest, TextButtonTakesPicturesOnlyWithoutALabel) {
  auto* labelled = new wxButtonFix1(Panel(), 1, "OK", wxPoint(0, 0), wxSize(80, 60), "pic50x40",
                                    "pic50x40down");
  EXPECT_FALSE(labelled->bitmaps.released.IsOk());
  // The names are kept even though the pictures are not loaded. The thumbnail step buttons further
  // down have labels too and behave according to their picture name, so dropping unused names
  // would break them.
  EXPECT_EQ(labelled->normalImageName, "pic50x40");
  EXPECT_EQ(labelled->downImageName, "pic50x40down");
  auto* bare = new wxButtonFix1(Panel(), 1, "", wxPoint(0, 0), wxSize(80, 60), "pic50x40",
                                "pic50x40down");
  EXPECT_TRUE(bare->bitmaps.released.IsOk());
  EXPECT_TRUE(bare->bitmaps.pressed.IsOk());
}

TEST_F(ButtonTest, SetValueRulesOfEachButton) {
  auto* fix = new Counting<wxButtonFix>(Panel(), 1, "a", wxPoint(0, 0), wxSize(90, 40), 14, "", "");
  auto* pie = new Counting<wxButtonFixPie>(Panel(), 1, "a", wxPoint(0, 0), wxSize(90, 40), 14, "",
                                           "", "");
  auto* text = new Counting<wxButtonFix1>(Panel(), 1, "a", wxPoint(0, 0), wxSize(90, 40), "", "");
  struct Step {
    int mode;
    bool value;
    bool pressedAfter[3];  // fix, pie, text
    int refreshes[3];
  };
  // The rows build on each other, because the same three buttons run through all of them. The
  // second row brings the text button back to false, so that the toggle row is a real change for
  // each button.
  const Step steps[] = {
      // Push mode: ignored, but the text button stores it without a repaint.
      {BUTTON_MODE_PUSH, true, {false, false, true}, {0, 0, 0}},
      {BUTTON_MODE_PUSH, false, {false, false, false}, {0, 0, 0}},
      {BUTTON_MODE_TOGGLE, true, {true, true, true}, {1, 1, 1}},
      // The same value again: only the picture and text buttons repaint.
      {BUTTON_MODE_TOGGLE, true, {true, true, true}, {0, 1, 1}},
      {BUTTON_MODE_RADIO, false, {false, false, false}, {1, 1, 1}},
  };
  EventRecorder clicks(*Panel(), wxEVT_BUTTON);
  for (const Step& s : steps) {
    // The mode is written straight into the field, past SetButtonMode, and the counters are
    // cleared afterwards, so each count covers SetValue alone.
    fix->buttonMode = pie->buttonMode = text->buttonMode = s.mode;
    fix->refreshes = pie->refreshes = text->refreshes = 0;
    fix->SetValue(s.value);
    pie->SetValue(s.value);
    text->SetValue(s.value);
    EXPECT_EQ(fix->GetValue(), s.pressedAfter[0]) << s.mode << " " << s.value;
    EXPECT_EQ(pie->GetValue(), s.pressedAfter[1]) << s.mode << " " << s.value;
    EXPECT_EQ(text->GetValue(), s.pressedAfter[2]) << s.mode << " " << s.value;
    EXPECT_EQ(fix->refreshes, s.refreshes[0]) << s.mode << " " << s.value;
    EXPECT_EQ(pie->refreshes, s.refreshes[1]) << s.mode << " " << s.value;
    EXPECT_EQ(text->refreshes, s.refreshes[2]) << s.mode << " " << s.value;
  }
  // A click would still be waiting in the queue; without the flush the zero below would prove
  // nothing.
  FlushQueuedEvents();
  EXPECT_EQ(clicks.Count(), 0u);
}

TEST_F(ButtonTest, ColourSettersChangeOnlyTheReleasedEntry) {
  wxButtonFix* button = Fix("a");
  // The qualified call skips the button's own version and reads the colour the toolkit stores,
  // which the setters must leave alone.
  const wxColour toolkitForeground = button->wxWindow::GetForegroundColour();
  EXPECT_TRUE(button->SetForegroundColour(wxColour(1, 2, 3)));
  EXPECT_TRUE(button->SetBackgroundColour(wxColour(97, 128, 185)));
  EXPECT_EQ(button->textColours.released, wxColour(1, 2, 3));
  EXPECT_EQ(button->textColours.pressed, wxColour(255, 255, 255));
  EXPECT_EQ(button->fillColours.released, wxColour(97, 128, 185));
  EXPECT_EQ(button->fillColours.pressed, wxColour(220, 67, 9));
  EXPECT_EQ(button->wxWindow::GetForegroundColour(), toolkitForeground);

  // Another button still starts from the kit's colours.
  wxButtonFix* other = Fix("b");
  // The colour tables belong to each button, so a change to one must not leak into the next one
  // built.
  EXPECT_EQ(other->textColours.released, wxColour(0, 0, 0));
  EXPECT_EQ(other->fillColours.released, wxColour(242, 138, 37));

  // The swap exchanges the released and pressed entries of text and fill, including colours set by
  // hand: (1, 2, 3) moves from released to pressed.
  button->SwapPressedLook();
  EXPECT_EQ(button->textColours.released, wxColour(255, 255, 255));
  EXPECT_EQ(button->textColours.pressed, wxColour(1, 2, 3));
  EXPECT_EQ(button->fillColours.pressed, wxColour(97, 128, 185));

  // Enabling answers true whether or not anything changed.
  EXPECT_TRUE(button->Enable(true));
  EXPECT_TRUE(button->Enable(false));
  // The toolkit's own Enable answers false when the state stays as it was; these buttons answer
  // true, so the result cannot be used to detect a change.
  EXPECT_TRUE(button->Enable(false));
  EXPECT_FALSE(button->IsEnabled());
}

// The press and release table, one row of input at a time.
// What the toolkit's port does when the window system breaks a capture.
struct PointerThief : wxWindow {
  // NotifyCaptureLost is a protected static member of the toolkit's window class, so deriving is
  // what gives access to it and no window has to be created.
  static void Steal() { NotifyCaptureLost(); }
};

class PushTableTest : public ButtonTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, since the button and the recorder below both need its panel.
    ButtonTest::SetUp();
    button = new Counting<wxButtonFix>(Panel(), 31, "Push", wxPoint(10, 10), wxSize(120, 50), 14,
                                       "", "");
    clicks = std::make_unique<EventRecorder>(*Panel(), wxEVT_BUTTON);
  }
  void TearDown() override {
    // The recorder was attached to the panel, so it goes before the base fixture is taken down;
    // the other order could leave it tied to a panel already gone.
    clicks.reset();
    ButtonTest::TearDown();
  }
  void Input(std::initializer_list<wxEventType> events) {
    // The handlers run during the call but the queue is not flushed, so tests can look at the
    // button between input and click.
    for (wxEventType type : events) SendMouse(*button, type);
  }

  // Owned by the panel, so the fixture does not delete it.
  Counting<wxButtonFix>* button = nullptr;
  std::unique_ptr<EventRecorder> clicks;
};

TEST_F(PushTableTest, ReleaseInsideClicksWithTheValueFalse) {
  Input({wxEVT_LEFT_DOWN});
  EXPECT_TRUE(button->pressed);
  // The click is queued, not handled inside the mouse handler.
  Input({wxEVT_LEFT_UP});
  // Queuing lets the mouse handler finish before other code reacts to the click, which might
  // change or disable the button.
  EXPECT_EQ(clicks->Count(), 0u);
  FlushQueuedEvents();
  ASSERT_EQ(clicks->Count(), 1u);
  EXPECT_EQ(clicks->Entries()[0].id, 31);
  EXPECT_EQ(clicks->Entries()[0].object, static_cast<wxObject*>(button));
  // The look is taken back before the click goes out, so a push button's click carries false.
  EXPECT_FALSE(clicks->Entries()[0].value);
  EXPECT_FALSE(button->pressed);
}

TEST_F(PushTableTest, SlidingOffHoldsThePointerAndEndsWithoutAClick) {
  Input({wxEVT_LEFT_DOWN, wxEVT_LEAVE_WINDOW});
  // The pointer is captured when it leaves a held button. The button's own flag and the toolkit's
  // state are checked together because they have to change in step; without the capture the
  // release outside would not reach the button.
  EXPECT_TRUE(button->captured);
  EXPECT_TRUE(button->HasCapture());
  Input({wxEVT_LEFT_UP});
  FlushQueuedEvents();
  EXPECT_EQ(clicks->Count(), 0u);
  EXPECT_FALSE(button->captured);
  EXPECT_FALSE(button->HasCapture());
  EXPECT_FALSE(button->pressed);

  // Back onto the button before lifting: the capture goes, the click comes.
  Input({wxEVT_LEFT_DOWN, wxEVT_LEAVE_WINDOW, wxEVT_ENTER_WINDOW});
  EXPECT_FALSE(button->captured);
  EXPECT_FALSE(button->HasCapture());
  Input({wxEVT_LEFT_UP});
  FlushQueuedEvents();
  // The count covers the whole test: the first round added nothing, so the one click comes from
  // the second.
  EXPECT_EQ(clicks->Count(), 1u);
}

TEST_F(PushTableTest, SecondPressWhileHeldDoesNothing) {
  Input({wxEVT_LEFT_DOWN});
  button->refreshes = 0;
  Input({wxEVT_LEFT_DOWN, wxEVT_MOTION});
  EXPECT_EQ(button->refreshes, 0);
  Input({wxEVT_LEFT_UP});
  FlushQueuedEvents();
  // Two presses and one release make one click, and the repeated press has not restarted or
  // cancelled the first.
  EXPECT_EQ(clicks->Count(), 1u);
  // Leave and enter of a button not held change nothing.
  button->refreshes = 0;
  Input({wxEVT_LEAVE_WINDOW, wxEVT_ENTER_WINDOW});
  EXPECT_EQ(button->refreshes, 0);
  // Leaving takes the pointer only during a press; otherwise merely passing over the button would
  // capture it.
  EXPECT_FALSE(button->captured);
}

TEST_F(PushTableTest, ModeChangeReleasesTheCaptureAndKeepsThePressedLook) {
  Input({wxEVT_LEFT_DOWN, wxEVT_LEAVE_WINDOW});
  ASSERT_TRUE(button->HasCapture());
  // The capture belongs to a push-mode press, so it has to be given up here: toggle mode has no
  // release step that depends on it.
  button->SetButtonMode(BUTTON_MODE_TOGGLE);
  EXPECT_FALSE(button->captured);
  EXPECT_FALSE(button->HasCapture());
  EXPECT_TRUE(button->pressed);
  // A toggle release only repaints: the look stays until the value is set.
  Input({wxEVT_LEFT_UP});
  EXPECT_TRUE(button->pressed);
  // Works because the mode is toggle by now; in push mode this button would ignore the call and
  // stay pressed.
  button->SetValue(false);
  EXPECT_FALSE(button->pressed);
  FlushQueuedEvents();
  EXPECT_EQ(clicks->Count(), 0u);
}

TEST_F(PushTableTest, LosingTheCaptureEndsThePress) {
  Input({wxEVT_LEFT_DOWN, wxEVT_LEAVE_WINDOW});
  ASSERT_TRUE(button->captured);
  // The window system takes the pointer away, as it does for a grab of
  // its own.
  PointerThief::Steal();
  EXPECT_FALSE(button->captured);
  EXPECT_FALSE(button->pressed);
  Input({wxEVT_LEFT_UP});
  FlushQueuedEvents();
  // The late release finds a button that is no longer pressed, so it counts as no click.
  EXPECT_EQ(clicks->Count(), 0u);
}

TEST_F(ButtonTest, ToggleAndRadioClickOnThePress) {
  auto* toggle = Fix("T");
  toggle->SetButtonMode(BUTTON_MODE_TOGGLE);
  auto* radio = Fix("R");
  radio->SetButtonMode(BUTTON_MODE_RADIO);
  EventRecorder clicks(*Panel(), wxEVT_BUTTON);

  SendMouse(*toggle, wxEVT_LEFT_DOWN);
  SendMouse(*toggle, wxEVT_LEFT_UP);
  FlushQueuedEvents();
  // The window system's second quick press is a double click.
  SendMouse(*toggle, wxEVT_LEFT_DCLICK);
  SendMouse(*toggle, wxEVT_LEFT_UP);
  FlushQueuedEvents();
  // These modes click on the press, with the new value: the first press turns the toggle on and
  // the second turns it off, while the releases add nothing.
  EXPECT_EQ(clicks.Values(), (std::vector<bool>{true, false}));
  EXPECT_FALSE(toggle->captured);

  clicks.Clear();
  SendMouse(*radio, wxEVT_LEFT_DOWN);
  SendMouse(*radio, wxEVT_LEFT_UP);
  FlushQueuedEvents();
  SendMouse(*radio, wxEVT_LEFT_DOWN);
  SendMouse(*radio, wxEVT_LEAVE_WINDOW);
  SendMouse(*radio, wxEVT_LEFT_UP);
  FlushQueuedEvents();
  // Pressing a radio button that is already on clicks again with true instead of turning it off.
  // Releasing it is left to the program, through SetValue(false), which sends no click.
  EXPECT_EQ(clicks.Values(), (std::vector<bool>{true, true}));
  EXPECT_FALSE(radio->captured);
  radio->SetValue(false);
  FlushQueuedEvents();
  EXPECT_FALSE(radio->GetValue());
  EXPECT_EQ(clicks.Count(), 2u);
}

TEST_F(ButtonTest, DisabledButtonsSendNothing) {
  EventRecorder clicks(*Panel(), wxEVT_BUTTON);
  for (int mode : {BUTTON_MODE_PUSH, BUTTON_MODE_TOGGLE, BUTTON_MODE_RADIO}) {
    // Fresh buttons for each mode keep a value or capture from leaking into the next round.
    std::vector<wxWindow*> buttons = {
        Fix("a"), new wxButtonFixPie(Panel(), 2, "b", wxPoint(0, 0), wxSize(85, 85), 14, "", "", ""),
        new wxButtonFix1(Panel(), 3, "c", wxPoint(0, 0), wxSize(80, 60), "", "")};
    for (wxWindow* window : buttons) {
      // The list holds toolkit windows, and the mode, value and capture flag live in ButtonCore,
      // so the cast crosses over to that side of the button.
      auto* core = dynamic_cast<ButtonCore*>(window);
      core->SetButtonMode(mode);
      window->Enable(false);
      // The sequence covers a press, sliding off and back, a release, and then a double click with
      // its release, so each step at which some mode could click or capture is tried.
      for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEAVE_WINDOW, wxEVT_ENTER_WINDOW,
                               wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP}) {
        SendMouse(*window, type);
      }
      FlushQueuedEvents();
      EXPECT_FALSE(core->GetValue()) << mode;
      EXPECT_FALSE(core->captured) << mode;
    }
  }
  EXPECT_EQ(clicks.Count(), 0u);

  // Disabled while held outside: the release still lets the pointer go.
  wxButtonFix* held = Fix("held");
  SendMouse(*held, wxEVT_LEFT_DOWN);
  SendMouse(*held, wxEVT_LEAVE_WINDOW);
  ASSERT_TRUE(held->HasCapture());
  // Disabling does not end the press by itself. If the release were ignored as well, the pointer
  // would stay captured by a button that no longer reacts.
  held->Enable(false);
  SendMouse(*held, wxEVT_LEFT_UP);
  FlushQueuedEvents();
  EXPECT_FALSE(held->HasCapture());
  EXPECT_FALSE(held->captured);
  EXPECT_FALSE(held->pressed);
  EXPECT_EQ(clicks.Count(), 0u);
}

TEST_F(ButtonTest, ThumbnailStepButtonsDisableThemselvesOnEachClick) {
  EventRecorder clicks(*Panel(), wxEVT_BUTTON);
  // The first picture name is what marks this as a step button. The second button's name only adds
  // an X, which shows that the whole name has to match and not just its beginning.
  auto* add = new wxButtonFix1(Panel(), 41, "+", wxPoint(0, 0), wxSize(80, 60),
                               "ThumbnailAddNormal", "ThumbnailAddDown");
  auto* other = new wxButtonFix1(Panel(), 42, "-", wxPoint(0, 0), wxSize(80, 60),
                                 "ThumbnailAddNormalX", "");
  for (wxButtonFix1* button : {add, other}) {
    SendMouse(*button, wxEVT_LEFT_DOWN);
    SendMouse(*button, wxEVT_LEFT_UP);
  }
  FlushQueuedEvents();
  EXPECT_FALSE(add->IsEnabled());
  EXPECT_TRUE(other->IsEnabled());
  // Disabling does not swallow the click that caused it: both buttons' clicks arrive.
  ASSERT_EQ(clicks.Count(), 2u);
  EXPECT_EQ(clicks.Entries()[0].id, 41);
  // Only push-mode clicks do it.
  auto* sub = new wxButtonFix1(Panel(), 43, "-", wxPoint(0, 0), wxSize(80, 60),
                               "ThumbnailSubNormal", "");
  sub->SetButtonMode(BUTTON_MODE_TOGGLE);
  SendMouse(*sub, wxEVT_LEFT_DOWN);
  FlushQueuedEvents();
  EXPECT_TRUE(sub->IsEnabled());
  sub->SetButtonMode(BUTTON_MODE_PUSH);
  // The toggle press left the button pressed. The text button accepts a value even in push mode,
  // so this returns it to released and the next press starts a new click.
  sub->SetValue(false);
  SendMouse(*sub, wxEVT_LEFT_DOWN);
  SendMouse(*sub, wxEVT_LEFT_UP);
  FlushQueuedEvents();
  EXPECT_FALSE(sub->IsEnabled());
  // Two clicks from the first pair, one from the toggle press and one from the push-mode release.
  EXPECT_EQ(clicks.Count(), 4u);
}

}  // namespace
}  // namespace test
}  // namespace km
