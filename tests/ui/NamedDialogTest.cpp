// The filter dialog (slots, their names on the keyboard, what is saved when)
// and the name dialog (layout from its label, the empty name refused).
#include <gtest/gtest.h>

#include <filesystem>

#include "DialogTestSupport.h"
#include "KMHwState.h"
#include "data/KMState.h"
#include "ui/KMDialogFilter.h"
#include "ui/KMDialogSaveReagentName.h"
#include "ui/KMDialogVK.h"
#include "widgets/wxStaticTextFix.h"

namespace km {
namespace test {
namespace {

// Runs the filter and name dialogs with scripted presses and checks what they leave in the current
// filter, the slot names and the state file. The dialogs change shared state directly, so the
// fixture saves the filter and names before each test and puts them back afterwards. Where one
// dialog opens another, a MessageRecorder decides through letRun which of them really runs its
// loop, while onEnter can fill in the one just opened. The state file is used as evidence of
// saving: its presence or absence after a run is what the tests look at.
constexpr const char* StateFile = "storage/sd/data/state.xml";

class NamedDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    UseTellingLanguage();
    // Succeeds quietly when the folders already exist.
    std::filesystem::create_directories("storage/sd/data");
    m_names = FilterSlotNames();
    m_filter = g_iFilter.load();
    // A start other than 0 makes an untouched filter distinguishable from the choice of slot 0.
    g_iFilter = 2;
  }
  void TearDown() override {
    FilterSlotNames() = m_names;
    g_iFilter = m_filter;
    DialogTest::TearDown();
  }

 private:
  KMFilterSlotNames m_names;
  int32_t m_filter = 0;
};

TEST_F(NamedDialogTest, FilterDialogLayoutWithTheCurrentSlotPressed) {
  FilterSlotNames()[4] = "GFP";
  KMDialogFilter dialog(Frame());
  EXPECT_EQ(dialog.GetRect(), wxRect(197, 277, 630, 145));  // centred
  EXPECT_EQ(dialog.GetTitle(), "Filter");
  EXPECT_EQ(dialog.GetName(), "dialog");
  EXPECT_EQ(dialog.GetBackgroundColour(), *wxBLACK);
  EXPECT_EQ(dialog.closeButton->GetRect(), wxRect(560, 10, 60, 60));
  EXPECT_EQ(dialog.closeButton->GetLabel(), "X");
  EXPECT_EQ(dialog.renameButton->GetRect(), wxRect(560, 75, 60, 60));
  EXPECT_EQ(dialog.renameButton->GetLabel(), "Re\nname");
  // Both buttons carry wxID_CANCEL, yet in the tests below Close ends the dialog with wxID_OK and
  // Rename keeps it open, so the id does not tell the outcome.
  EXPECT_EQ(dialog.closeButton->GetId(), wxID_CANCEL);
  EXPECT_EQ(dialog.renameButton->GetId(), wxID_CANCEL);
  // GFP, set above, takes the place of the number 4; slots without a name show their number, and
  // slot 0 shows Empty.
  const char* labels[] = {"Empty", "1", "2", "3", "GFP", "5"};
  for (int slot = 0; slot < FilterSlotCount; ++slot) {
    wxButtonFixPie* b = dialog.slotButtons[slot];
    // The slots touch each other: slot 5 starts at 10 + 85 * 5 = 435 and ends at 520, 40 pixels
    // before the Close and Rename buttons.
    EXPECT_EQ(b->GetRect(), wxRect(10 + 85 * slot, 30, 85, 85));
    EXPECT_EQ(b->GetLabel(), labels[slot]);
    EXPECT_EQ(b->buttonMode, BUTTON_MODE_RADIO);
    EXPECT_EQ(b->GetValue(), slot == 2) << slot;
  }
}

TEST_F(NamedDialogTest, ASlotEndsTheDialogWithoutSavingCloseSaves) {
  // Each choice ends its dialog, so every round needs a new one. Slot 0 comes last and must count
  // as a real choice, replacing the 5.
  for (int slot : {5, 0}) {
    KMDialogFilter dialog(Frame());
    EXPECT_EQ(RunModal(dialog, [&] { Press(*dialog.slotButtons[slot]); }), wxID_OK);
    EXPECT_EQ(g_iFilter, slot);
  }
  // Must be checked before the next dialog, whose Close button creates the file.
  EXPECT_FALSE(FileExists(StateFile));
  KMDialogFilter dialog(Frame());
  EXPECT_EQ(RunModal(dialog, [&] { Press(*dialog.closeButton); }), wxID_OK);
  EXPECT_EQ(g_iFilter, 0);
  EXPECT_TRUE(FileExists(StateFile));
}

TEST_F(NamedDialogTest, RenameTakesTheKeyboardsTextAndCloseStoresIt) {
  MessageRecorder recorder;
  KMDialogVK* seen = nullptr;
  int32_t limit = -1, mode = -1;
  std::string start;
  wxString typed = "Cy5";
  // The keyboard's own loop is not run, so its text has to be entered here, as it opens. Any other
  // dialog leaves seen null and is passed over. start is overwritten at each opening and ends up
  // holding what the last keyboard began with.
  recorder.onEnter = [&](wxDialog& d) {
    seen = dynamic_cast<KMDialogVK*>(&d);
    if (!seen) return;
    limit = seen->maxLength;
    mode = seen->mode;
    start = seen->text->GetValue().utf8_str();
    seen->text->SetValue(typed);
  };
  recorder.letRun = [](wxDialog& d) { return dynamic_cast<KMDialogFilter*>(&d) != nullptr; };
  KMDialogFilter dialog(Frame());
  bool stayed = false;
  EXPECT_EQ(RunModal(dialog,
                     [&] {
                       Press(*dialog.renameButton);
                       // Read between the presses, while the loop still runs; after RunModal it
                       // could no longer show that Rename left the dialog open.
                       stayed = dialog.IsModal();
                       // The same text again changes nothing.
                       Press(*dialog.renameButton);
                       Press(*dialog.closeButton);
                     }),
            wxID_OK);
  // seen is only compared, not dereferenced, since the keyboard it pointed to need not exist any
  // more.
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(limit, 7);
  EXPECT_EQ(mode, 7);
  EXPECT_EQ(start, "Cy5");  // the second run started from the new name
  EXPECT_EQ(FilterSlotNames()[2], "Cy5");
  EXPECT_EQ(dialog.slotButtons[2]->GetLabel(), "Cy5");
  EXPECT_NE(ReadFile(StateFile).find("Cy5"), std::string::npos);
  EXPECT_EQ(g_iFilter, 2);

  // Renamed but closed by a slot: nothing written; the name stays for the
  // next save.
  ASSERT_EQ(remove(StateFile), 0);
  // onEnter holds typed by reference, so the same recorder now enters the new text.
  typed = "DAPI";
  KMDialogFilter again(Frame());
  RunModal(again, [&] {
    Press(*again.renameButton);
    Press(*again.slotButtons[1]);
  });
  // The name went to slot 2, current when Rename was pressed, although slot 1 was chosen
  // afterwards.
  EXPECT_EQ(FilterSlotNames()[2], "DAPI");
  EXPECT_EQ(g_iFilter, 1);
  EXPECT_FALSE(FileExists(StateFile));
}

TEST_F(NamedDialogTest, NameDialogIsPlacedFromItsLabel) {
  KMDialogSaveReagentName dialog(Frame(), "Western 1");
  EXPECT_EQ(dialog.GetRect(), wxRect(312, 245, 400, 210));
  EXPECT_EQ(dialog.GetTitle(), "SaveReagentName");
  EXPECT_EQ(dialog.GetBackgroundColour(), wxColour(220, 220, 220));
  EXPECT_EQ(dialog.nameField->GetValue(), "Western 1");
  EXPECT_EQ(dialog.nameField->inputKind, 7);
  EXPECT_EQ(dialog.nameField->maximum, 65535);
  EXPECT_EQ(dialog.okButton->GetLabel(), "[Base_OK]");
  EXPECT_EQ(dialog.cancelButton->GetLabel(), "[Base_Cancel]");
  EXPECT_EQ(dialog.okButton->fillColours.released, wxColour(97, 128, 185));

  // Everything follows the label's extent: a longer label moves the field
  // and the buttons right and makes the field narrower by as much.
  wxStaticTextFix* label = nullptr;
  // The label is found by its type, and the last match wins, so this relies on the dialog having a
  // single wxStaticTextFix child.
  for (wxWindow* child : dialog.GetChildren()) {
    if (auto* l = dynamic_cast<wxStaticTextFix*>(child)) label = l;
  }
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetLabel(), "[KMImage_FileName]");
  const wxRect l = label->GetRect();
  EXPECT_EQ(l.GetPosition(), wxPoint(11, 44));
  // Both are the last pixel inside the label, hence the - 1. For a label 100 wide, right is 11 +
  // 100 - 1 = 110: the field starts at 132 and is 200 wide, OK starts at 198 and Cancel at 307.
  // The field's right end stays at 332 for any label width.
  const int right = l.x + l.width - 1, bottom = l.y + l.height - 1;
  EXPECT_EQ(dialog.nameField->GetRect(), wxRect(right + 22, 33, 300 - l.width, 44));
  EXPECT_EQ(dialog.okButton->GetRect(), wxRect(right + 88, bottom + 66, 88, 44));
  EXPECT_EQ(dialog.cancelButton->GetRect(), wxRect(right + 88 + 87 + 22, bottom + 66, 88, 44));

  // Placed in front of the existing entry for the same key, so the lookup has to take the first
  // match to find the longer text.
  g_pCurrentLang->pairs.insert(g_pCurrentLang->pairs.begin(),
                               {"KMImage_FileName", "[KMImage_FileName, longer]"});
  KMDialogSaveReagentName longer(Frame(), "");
  const int grown = longer.nameField->GetRect().x - dialog.nameField->GetRect().x;
  // Guards the comparisons below, which would hold trivially if the label had not grown.
  EXPECT_GT(grown, 20);
  EXPECT_EQ(longer.nameField->GetRect().width, dialog.nameField->GetRect().width - grown);
  EXPECT_EQ(longer.okButton->GetRect().x, dialog.okButton->GetRect().x + grown);
}

TEST_F(NamedDialogTest, NameDialogRefusesAnEmptyName) {
  MessageRecorder messages;
  // Only the name dialog runs its loop; the refusal message is recorded without waiting for an
  // answer, so the press of OK returns and the script goes on.
  messages.letRun = [](wxDialog& d) {
    return dynamic_cast<KMDialogSaveReagentName*>(&d) != nullptr;
  };
  KMDialogSaveReagentName dialog(Frame(), "");
  bool stayed = false;
  EXPECT_EQ(RunModal(dialog,
                     [&] {
                       Press(*dialog.okButton);
                       stayed = dialog.IsModal();
                       dialog.nameField->SetValue("Gel 2");
                       Press(*dialog.okButton);
                     }),
            wxID_OK);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Please input name!"}));
  EXPECT_EQ(dialog.nameField->GetValue(), "Gel 2");
  KMDialogSaveReagentName cancel(Frame(), "");
  EXPECT_EQ(RunModal(cancel, [&] { Press(*cancel.cancelButton); }), wxID_CANCEL);
  // Still one message: cancelling with an empty name is not refused.
  EXPECT_EQ(messages.Texts().size(), 1u);
}

}  // namespace
}  // namespace test
}  // namespace km
