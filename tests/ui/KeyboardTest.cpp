// The on-screen keyboard on a fixture layout: the keys built from the file,
// the modes, typing with and without a limit, shift, clear and backspace,
// OK, and a keyboard without its file.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "DialogTestSupport.h"
#include "ui/KMDialogVK.h"
#include "widgets/KMWidgetKit.h"

namespace km {
namespace test {
namespace {

// Every special code, three letters, two digits and a code beyond the
// toolkit's ids, in layout units.
constexpr const char* FixtureLayout = R"(<?xml version="1.0" ?>
<keyboard>
  <other>
    <key x="10" y="230" width="106" height="110" text="C" value="0" />
    <key x="126" y="230" width="106" height="110" text="BS" value="8" />
    <key x="242" y="230" width="106" height="110" text="Shift" value="311" />
    <key x="358" y="230" width="106" height="110" text="Sp" value="32" />
    <key x="474" y="230" width="106" height="110" text="-" value="45" />
    <key x="590" y="230" width="106" height="110" text="." value="46" />
    <key x="706" y="230" width="106" height="110" text="&#40000;" value="40000" />
  </other>
  <alphabet>
    <key x="10" y="370" width="106" height="110" text="a" value="97" />
    <key x="126" y="370" width="106" height="110" text="b" value="98" />
    <key x="242" y="370" width="106" height="110" text="z" value="122" />
  </alphabet>
  <number>
    <key x="10" y="510" width="106" height="110" text="1" value="49" />
    <key x="126" y="510" width="106" height="110" text="2" value="50" />
  </number>
</keyboard>
)";

// Every test starts with the fixture layout on disk. It has to be there before a KMDialogVK is
// constructed, because the tests look up keys straight after construction.
class KeyboardTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    UseTellingLanguage();
    ASSERT_TRUE(WriteFile("res/pie/vk.xml", FixtureLayout));
  }
  // Looks through the three groups by code rather than by window id, since key 40000 has a
  // different id. Callers dereference the result, so only codes of the fixture layout may be asked
  // for.
  static KMKeyButton* Key(KMDialogVK& vk, int32_t code) {
    for (auto* group : {&vk.otherKeys, &vk.alphabetKeys, &vk.numberKeys}) {
      for (KMKeyButton* key : *group) {
        if (key->code == code) return key;
      }
    }
    ADD_FAILURE() << "no key " << code;
    return nullptr;
  }
  // Presses the keys in the order given and looks each one up afresh, so the text grows just as it
  // would under a finger.
  static void Type(KMDialogVK& vk, std::initializer_list<int32_t> codes) {
    for (int32_t code : codes) Press(*Key(vk, code));
  }
  static std::string Text(KMDialogVK& vk) { return std::string(vk.text->GetValue().utf8_str()); }
};

// The numbers pin the position, colour and font of each control on a 1024 x 700 screen.
TEST_F(KeyboardTest, KeysComeFromTheLayoutScaledToTheScreen) {
  KMDialogVK vk(Frame(), VK_MODE_ALL);
  EXPECT_EQ(vk.GetRect(), wxRect(0, 0, 1024, 700));
  EXPECT_EQ(vk.GetName(), "dialog");
  EXPECT_EQ(vk.GetTitle(), "VK");
  EXPECT_EQ(vk.GetWindowStyleFlag() & (wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU), 0);
  EXPECT_EQ(vk.okButton->GetRect(), wxRect(889, 47, 107, 92));
  EXPECT_EQ(vk.okButton->GetLabel(), "[Base_OK]");
  EXPECT_EQ(vk.okButton->fillColours.released, wxColour(97, 128, 185));
  EXPECT_EQ(vk.okButton->textColours.released, *wxWHITE);
  EXPECT_EQ(vk.okButton->GetFont().GetPointSize(), 20);
  EXPECT_EQ(vk.text->GetRect(), wxRect(0, 0, 860, 183));
  EXPECT_EQ(vk.text->GetName(), "text");
  EXPECT_EQ(vk.text->GetFont().GetPointSize(), 56);
  EXPECT_TRUE(vk.text->GetValue().empty());
  EXPECT_EQ(vk.maxLength, 0);
  EXPECT_TRUE(vk.lowerCase);

  EXPECT_EQ(vk.otherKeys.size(), 7u);
  EXPECT_EQ(vk.alphabetKeys.size(), 3u);
  EXPECT_EQ(vk.numberKeys.size(), 2u);
  KMKeyButton* a = Key(vk, 'a');
  // In the layout this key is at 10, 370 and measures 106 x 110. The result fits factors of 0.8
  // across and 0.875 down with fractions dropped: 106 becomes 84.8, then 84, and 370 becomes
  // 323.75, then 323.
  EXPECT_EQ(a->GetRect(), wxRect(8, 323, 84, 96));
  EXPECT_EQ(a->GetId(), 97);
  EXPECT_EQ(a->GetLabel(), "a");
  EXPECT_EQ(a->GetFont().GetPointSize(), 20);
  EXPECT_EQ(a->GetFont().GetFaceName(), KitFaceSans);
  // The clear key's code is 0, and 0 must count as a real id, not as a missing one.
  EXPECT_EQ(Key(vk, VK_KEY_CLEAR)->GetId(), 0);
  // A code outside the toolkit's ids: the key keeps it, the window takes
  // an id of the toolkit's own (and nothing asserts).
  KMKeyButton* far = Key(vk, 40000);
  EXPECT_NE(far->GetId(), 40000);
  EXPECT_EQ(far->GetLabel(), wxString(wxUniChar(40000)));
  // Typing goes by the key's code, so the right character arrives although the window id differs.
  Type(vk, {40000});
  EXPECT_EQ(vk.text->GetValue(), wxString(wxUniChar(40000)));
}

TEST_F(KeyboardTest, TheModeShowsItsGroups) {
  const struct {
    int32_t mode;
    bool digits, decimal, letters, minus;
  } cases[] = {
      {VK_MODE_ALL, true, true, true, true},
      {VK_MODE_DIGITS, true, false, false, false},
      {VK_MODE_DECIMAL, true, true, false, false},
      {VK_MODE_LETTERS, false, false, true, true},
      {0, false, false, false, false},
  };
  // One keyboard goes through all the modes in turn, so SetMode must also bring back what an
  // earlier mode hid: the letters disappear with VK_MODE_DIGITS and return with VK_MODE_LETTERS.
  KMDialogVK vk(Frame(), VK_MODE_ALL);
  for (const auto& c : cases) {
    vk.SetMode(c.mode);
    EXPECT_EQ(vk.mode, c.mode);
    // Space and shift follow the letters. Clear, backspace and the key with code 40000 belong to
    // no mode and stay visible even in mode 0.
    const std::map<int32_t, bool> shown{
        {'1', c.digits},   {'2', c.digits}, {46, c.decimal}, {'a', c.letters}, {'z', c.letters},
        {32, c.letters},   {311, c.letters}, {45, c.minus},  {0, true},        {8, true},
        {40000, true}};
    for (const auto& [code, visible] : shown) {
      EXPECT_EQ(Key(vk, code)->IsShown(), visible) << "mode " << c.mode << " key " << code;
    }
    EXPECT_TRUE(vk.okButton->IsShown());
  }
  // A mode given to the constructor is in force at once.
  KMDialogVK digits(Frame(), VK_MODE_DIGITS);
  EXPECT_FALSE(Key(digits, 'a')->IsShown());
  EXPECT_TRUE(Key(digits, '1')->IsShown());
}

TEST_F(KeyboardTest, TheLimitRefusesAKeyAndBackspaceFreesOne) {
  MessageRecorder messages;
  KMDialogVK vk(Frame(), VK_MODE_ALL);
  // The limit is a plain field that takes effect on later key presses. The seven keys typed next
  // fill it exactly, so none of them may raise the message yet.
  vk.maxLength = 7;
  Type(vk, {'a', 'b', '1', 32, 45, 46, 'z'});
  EXPECT_EQ(Text(vk), "ab1 -.z");
  EXPECT_TRUE(messages.Texts().empty());
  Type(vk, {'2'});
  EXPECT_EQ(Text(vk), "ab1 -.z");
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"The maximum number of characters is 7!"}));
  // Backspace leaves six characters, which makes room for the "2" that was refused a moment ago.
  Type(vk, {VK_KEY_BACKSPACE, '2'});
  EXPECT_EQ(Text(vk), "ab1 -.2");
  Type(vk, {VK_KEY_CLEAR});
  EXPECT_EQ(Text(vk), "");
  Type(vk, {VK_KEY_BACKSPACE});  // nothing to remove
  EXPECT_EQ(Text(vk), "");
  // Still the one message from the refused key: clearing, and backspace on an empty text, raise
  // none.
  EXPECT_EQ(messages.Texts().size(), 1u);

  // SetText cuts a longer text to the limit; without one it stays whole.
  vk.SetText("abcdefghij");
  EXPECT_EQ(Text(vk), "abcdefg");
  // Zero stands for no limit, not for a text of no characters.
  vk.maxLength = 0;
  vk.SetText("abcdefghij");
  EXPECT_EQ(Text(vk), "abcdefghij");
  Type(vk, {'a'});
  EXPECT_EQ(Text(vk), "abcdefghija");
}

// Shift is a lock: it holds for several letters until it is pressed again, and text already typed
// keeps its case.
TEST_F(KeyboardTest, ShiftTypesCapitalsAndColoursItsKey) {
  KMDialogVK vk(Frame(), VK_MODE_ALL);
  KMKeyButton* shift = Key(vk, VK_KEY_SHIFT);
  Type(vk, {'a', VK_KEY_SHIFT});
  EXPECT_FALSE(vk.lowerCase);
  EXPECT_EQ(shift->textColours.released, wxColour(255, 255, 0));
  EXPECT_EQ(Key(vk, 'a')->GetLabel(), "A");
  EXPECT_EQ(Key(vk, 'z')->GetLabel(), "Z");
  // Keys that are not letters keep their label and type the same character with shift on.
  EXPECT_EQ(Key(vk, '1')->GetLabel(), "1");
  EXPECT_EQ(Key(vk, 45)->GetLabel(), "-");
  Type(vk, {'b', 'z', '1', 45, 32});
  EXPECT_EQ(Text(vk), "aBZ1- ");
  Type(vk, {VK_KEY_SHIFT, 'b'});
  EXPECT_TRUE(vk.lowerCase);
  EXPECT_EQ(shift->textColours.released, *wxWHITE);
  EXPECT_EQ(Key(vk, 'a')->GetLabel(), "a");
  EXPECT_EQ(Text(vk), "aBZ1- b");
}

TEST_F(KeyboardTest, OKEndsTheRunUnlessTheTextIsTooLong) {
  const struct {
    int32_t mode;
    const char* before;
    const char* after;
  } cases[] = {
      {VK_MODE_ALL, "", ""},          // letters: an empty text stays empty
      {VK_MODE_DIGITS, "", "0"},      // digits without letters: "0"
      {VK_MODE_DECIMAL, "", "0"},
      {VK_MODE_DIGITS, "12", "12"},
      {VK_MODE_LETTERS, "", ""},
  };
  for (const auto& c : cases) {
    // A fresh keyboard for each row, so neither text nor mode carries over from the row before.
    KMDialogVK vk(Frame(), c.mode);
    vk.text->SetValue(c.before);
    // OK ends the run with 0 here, not with wxID_OK.
    EXPECT_EQ(RunModal(vk, [&] { Press(*vk.okButton); }), 0) << c.mode;
    EXPECT_EQ(Text(vk), c.after) << c.mode;
  }

  // A text put in past the limit cannot be confirmed: the message, and the
  // keyboard stays open until the text fits.
  MessageRecorder messages;
  // Picks out the keyboard by its type, so that its own modal run goes ahead while the message is
  // still recorded.
  messages.letRun = [](wxDialog& d) { return dynamic_cast<KMDialogVK*>(&d) != nullptr; };
  KMDialogVK vk(Frame(), VK_MODE_ALL);
  vk.maxLength = 3;
  // Written straight to the text control, because SetText would cut "abcd" to "abc" and leave OK
  // nothing to refuse.
  vk.text->SetValue("abcd");
  bool stayed = false;
  EXPECT_EQ(RunModal(vk,
                     [&] {
                       Press(*vk.okButton);
                       // Has to be read inside the run: once RunModal has returned, the dialog is
                       // no longer modal whatever the first press did.
                       stayed = vk.IsModal();
                       Type(vk, {VK_KEY_BACKSPACE});
                       Press(*vk.okButton);
                     }),
            0);
  EXPECT_TRUE(stayed);
  // One message for two presses of OK: after the backspace "abc" has exactly three characters, and
  // a text as long as the limit is accepted.
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"The maximum number of characters is 3!"}));
  EXPECT_EQ(Text(vk), "abc");
}

TEST_F(KeyboardTest, WithoutItsFileOnlyTheTextAndOKRemain) {
  // SetUp has written the layout, so it must be gone before the constructor runs; otherwise the
  // keys would be built after all.
  ASSERT_EQ(remove("res/pie/vk.xml"), 0);
  KMDialogVK vk(Frame(), VK_MODE_ALL);
  EXPECT_EQ(vk.otherKeys.size() + vk.alphabetKeys.size() + vk.numberKeys.size(), 0u);
  // The two children are the text and the OK button, so no key window is left outside the three
  // groups either.
  EXPECT_EQ(vk.GetChildren().size(), 2u);
  vk.SetText("ok");
  EXPECT_EQ(RunModal(vk, [&] { Press(*vk.okButton); }), 0);
  EXPECT_EQ(Text(vk), "ok");
  // A file that is not XML gives the same keyboard.
  ASSERT_TRUE(WriteFile("res/pie/vk.xml", "<keyboard><other><key value=\"97\""));
  // The text breaks off inside a key element whose value is already complete, yet no key is built
  // from that part.
  KMDialogVK broken(Frame(), VK_MODE_ALL);
  EXPECT_EQ(broken.GetChildren().size(), 2u);
}

}  // namespace
}  // namespace test
}  // namespace km
