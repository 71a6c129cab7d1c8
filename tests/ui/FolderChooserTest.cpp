// The screens' folder chooser: the toolkit's directory dialog as the
// screens open it, its answers, and the replacement the screen tests use.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/dirdlg.h>

#include "DialogTestSupport.h"
#include "data/KMState.h"
#include "ui/KMFolderChooser.h"

namespace km {
namespace test {
namespace {

class FolderChooserTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    UseTellingLanguage();
    m_saved = g_strDirectory();
  }
  void TearDown() override {
    g_strDirectory() = m_saved;
    DialogTest::TearDown();
  }

 private:
  wxString m_saved;
};

TEST_F(FolderChooserTest, TheDirectoryDialogAsTheScreensOpenIt) {
  std::filesystem::create_directories("export/day one");
  g_strDirectory() = wxString::FromUTF8(Dir()) + "/export/day one";
  MessageRecorder recorder(wxID_OK);
  wxDirDialog* seen = nullptr;
  wxString message, name;
  long style = 0;
  recorder.onEnter = [&](wxDialog& dialog) {
    seen = dynamic_cast<wxDirDialog*>(&dialog);
    if (!seen) return;
    message = seen->GetMessage();
    name = seen->GetName();
    style = seen->GetWindowStyleFlag();
  };
  // Answered before it has shown anything, the dialog names no folder:
  // nothing is chosen. (The native dialog keeps the preset in its own
  // widget, which tells it only once it has been shown.)
  wxString chosen = "untouched";
  EXPECT_FALSE(ChooseFolder(Frame(), chosen));
  EXPECT_EQ(chosen, "untouched");
  ASSERT_NE(seen, nullptr) << "not the toolkit's directory dialog";
  EXPECT_EQ(message, "[KMDMsg_ChooseFolder]");
  EXPECT_EQ(name, "wxDirCtrl");
  EXPECT_TRUE(style & wxDD_DIR_MUST_EXIST);
  EXPECT_TRUE(style & wxRESIZE_BORDER);
}

TEST_F(FolderChooserTest, AReplacementAnswersInsteadOfTheDialog) {
  struct Fixed : FolderChooser {
    bool Choose(wxWindow* parent, wxString& path) override {
      ++calls;
      lastParent = parent;
      if (!answer) return false;
      path = "/media/stick/";
      return true;
    }
    bool answer = true;
    int calls = 0;
    wxWindow* lastParent = nullptr;
  } fixed;
  {
    MessageRecorder recorder;
    Selection<FolderChooser>::Scoped use(fixed);
    wxString chosen;
    EXPECT_TRUE(ChooseFolder(Frame(), chosen));
    EXPECT_EQ(chosen, "/media/stick/");
    fixed.answer = false;
    chosen = "kept";
    EXPECT_FALSE(ChooseFolder(Frame(), chosen));
    EXPECT_EQ(chosen, "kept");
    EXPECT_TRUE(recorder.Texts().empty());  // no dialog ran
  }
  EXPECT_EQ(fixed.calls, 2);
  EXPECT_EQ(fixed.lastParent, Frame());
  // Outside the scope the dialog is back.
  wxString chosen;
  EXPECT_FALSE([&] {
    MessageRecorder cancel(wxID_CANCEL);
    return ChooseFolder(Frame(), chosen);
  }());
  EXPECT_EQ(fixed.calls, 2);
}

}  // namespace
}  // namespace test
}  // namespace km
