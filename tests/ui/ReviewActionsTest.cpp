// The image review screen's actions in the running program (simulated
// devices, modal dialogs ended at once): Close, Export, Delete and the
// preview tap to the other screens, Save through the export dialog, Rename,
// Print, Delete all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMHwIFDrive.h"
#include "KMHwIFPrint.h"
#include "KMSelection.h"
#include "alg/LensCorrection.h"
#include "data/KMImageStore.h"
#include "data/KMState.h"
#include "ui/AppTestSupport.h"
#include "ui/DialogTestSupport.h"
#include "ui/KMDialogSaveReagentName.h"
#include "ui/KMFolderChooser.h"
#include "ui/KMPanelThumbnail.h"
#include "ui/LibraryTestSupport.h"
#include "ui/KMShellValues.h"
#include "ui/ReviewTestSupport.h"

namespace km {
namespace {

using test::FileExists;
using test::RunCommand;
using test::ReviewCapture;

std::string Narrow(const wxString& text) { return std::string(text.utf8_str()); }

// The folder chooser of the screens, answering with a folder of the test.
class FixedChooser : public FolderChooser {
 public:
  bool Choose(wxWindow*, wxString& path) override {
    ++asked;
    if (folder.empty()) return false;
    path = folder;
    return true;
  }
  wxString folder;
  int asked = 0;
};

class ReviewActionsTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    std::filesystem::copy(KM_BINARY_DIR "/runtime/res", "res", std::filesystem::copy_options::recursive);
    KMImageStore::ClearForTesting();
    test::ResetReviewValues();
    ASSERT_TRUE(StartApp());
    ASSERT_NE(gPanelImage, nullptr);
    ASSERT_NE(gPanelThumbnail, nullptr);
  }
  void TearDown() override {
    AppTest::TearDown();
    KMImageStore::ClearForTesting();
    test::ResetReviewValues();
    UsbExportFolder() = "./storage/usb/Corvo";
    g_strDirectory().clear();
    g_iMountedDrive.store(-1);
    g_iSaveType.store(2);
  }

  KMPanelImage& Screen() { return *gPanelImage; }
  void Enter() {
    gMainFrame->ShowPanel(PANEL_IMAGE);
    test::Settle(20);
  }
  // A click of a control as it posts it, also of one that is hidden.
  void Click(wxWindow* control) {
    wxCommandEvent click(wxEVT_BUTTON, control->GetId());
    click.SetEventObject(control);
    Screen().OnButton(click);
  }
  static int ShownPanel() {
    for (int i = 0; i < PanelCount; ++i)
      if (gMainFrame->GetPanel(i) && gMainFrame->GetPanel(i)->IsShown()) return i;
    return -1;
  }
  // A tap on the main viewer at a point of the view.
  void TapViewer(const wxPoint& at) {
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(at);
    down.SetEventObject(Screen().mainViewer);
    Screen().mainViewer->ProcessWindowEvent(down);
  }
  // One annotation with text and an empty one opened after it.
  void Annotate(const wxString& text) {
    Screen().mainViewer->SetAnnotationMode(true);
    TapViewer(wxPoint(40, 30));
    Screen().mainViewer->annotationBoxes[0]->ChangeValue(text);
    TapViewer(wxPoint(300, 200));
    ASSERT_EQ(Screen().mainViewer->annotationCount, 2);
  }

  FixedChooser chooser;
  Selection<FolderChooser>::Scoped useChooser{chooser};
};

// Close, Export, Delete and a tap on the preview leave the screen; the
// thumbnail screen opens in the action's mode with its OK label. A
// cancelled folder choice stays; Export keeps a trailing separator.
TEST_F(ReviewActionsTest, ActionsThatLeaveTheScreen) {
  test::WriteLibrary({{}});
  struct Case {
    const char* action;
    wxWindow* control;
    const char* folder;  // the chooser's answer ("" cancels)
    int panel;
    int mode;
    const char* okLabel;
  };
  KMPanelImage& s = Screen();
  const Case cases[] = {
      {"close", s.closeButton, "", PANEL_CAPTURE, -1, nullptr},
      {"export cancelled", s.exportButton, "", PANEL_IMAGE, -1, nullptr},
      {"export", s.exportButton, "chosen/", PANEL_THUMBNAIL, THUMB_EXPORT, "OK"},
      {"delete", s.deleteButton, "", PANEL_THUMBNAIL, THUMB_DELETE, "OK"},
      {"preview", s.previewViewer, "", PANEL_THUMBNAIL, THUMB_VIEW, "View"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Enter();
    Annotate("band");
    gPanelThumbnail->mode = -1;
    gPanelThumbnail->okButton->SetLabel("before");
    chooser.folder = wxString::FromUTF8(c.folder);
    test::Press(*c.control);
    test::Settle(20);
    EXPECT_EQ(ShownPanel(), c.panel);
    EXPECT_EQ(gPanelThumbnail->mode, c.mode);
    if (c.okLabel) {
      EXPECT_EQ(Narrow(gPanelThumbnail->okButton->GetLabel()), c.okLabel);
    }
  }
  EXPECT_EQ(chooser.asked, 2);
  EXPECT_EQ(Narrow(UsbExportFolder()), "chosen/");
  EXPECT_EQ(Narrow(g_strDirectory()), "chosen/");
}

// Save: the folder without its trailing separator, the levels in force and
// the annotations kept go into the export of the current record alone; the
// drive is mounted for it and let go. Without a drive it is told; a
// cancelled choice does nothing.
TEST_F(ReviewActionsTest, SaveExportsTheCurrentRecordWithItsLevelsAndAnnotations) {
  ReviewCapture older, newer;
  older.number = 1;
  newer.number = 2;
  test::WriteLibrary({older, newer});
  g_iSaveType.store(0);
  Enter();
  KMPanelImage& s = Screen();
  wxContrastAdj& contrast = *s.contrastPanel->contrastAdj;
  contrast.SetUpper(0.6f);
  contrast.SetLower(0.1f);
  test::Press(*s.invertButton);  // the toggle goes on
  ASSERT_TRUE(contrast.invert);
  Annotate("band");
  ASSERT_TRUE(MakeFolderPath("./usb/out", 0777));

  chooser.folder = "./usb/out/";
  {
    test::MessageRecorder recorder;
    test::Press(*s.saveButton);
    ASSERT_EQ(recorder.Texts().size(), 1u);
    EXPECT_NE(recorder.Texts()[0].find("KMDialogExpImg"), std::string::npos);
  }
  EXPECT_EQ(Narrow(UsbExportFolder()), "./usb/out");
  EXPECT_EQ(Narrow(g_strDirectory()), "./usb/out/");
  EXPECT_TRUE(FileExists("./usb/out/20240506002H.tif"));
  EXPECT_FALSE(FileExists("./usb/out/20240506001H.tif"));
  EXPECT_EQ(test::SelectedCount(), 0) << "the export clears the selection";
  EXPECT_EQ(g_iMountedDrive.load(), -1) << "the drive is let go";
  EXPECT_EQ(AnnotationTexts()[0], "band");
  EXPECT_TRUE(AnnotationTexts()[1].empty()) << "the empty box is dropped";
  {
    AutoMutex store(ImageStoreMutex());
    const KMCaptureRecord& record = *ImageList().front();
    EXPECT_FLOAT_EQ(record.ctmin, 0.1f);
    EXPECT_FLOAT_EQ(record.ctmax, 0.6f);
    EXPECT_TRUE(record.invert);
    EXPECT_FALSE(record.ctauto);
  }

  // No drive: told, nothing exported.
  RunCommand("rm -f usb/out/*");
  g_iMountedDrive.store(0);  // one is remembered: the mount refuses
  {
    test::MessageRecorder recorder;
    test::Press(*s.saveButton);
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Please insert usb storage."});
  }
  g_iMountedDrive.store(-1);
  EXPECT_FALSE(FileExists("./usb/out/20240506002H.tif"));

  // A cancelled choice: nothing at all.
  chooser.folder.clear();
  UsbExportFolder() = "./elsewhere";
  {
    test::MessageRecorder recorder;
    test::Press(*s.saveButton);
    EXPECT_TRUE(recorder.Texts().empty());
  }
  EXPECT_EQ(Narrow(UsbExportFolder()), "./elsewhere");
}

// Rename changes the record's name alone: the same text leaves the record
// file untouched, a cancel too; a new name rewrites the record file and
// shows on the screen, and no file is renamed.
TEST_F(ReviewActionsTest, RenameRewritesOnlyTheRecordFile) {
  test::WriteLibrary({{}});
  Enter();
  KMPanelImage& s = Screen();
  const std::string xml = test::StemOf(1) + ".xml";
  auto files = [] {
    std::string list;
    RunCommand("ls storage/sd/data", &list);
    return list;
  };
  const std::string before = files();
  auto mtime = [&] {
    struct stat st {};
    stat(xml.c_str(), &st);
    return st.st_mtime;
  };
  auto ageRecordFile = [&] {
    const struct utimbuf old {1000000000, 1000000000};
    ASSERT_EQ(utime(xml.c_str(), &old), 0);
  };

  struct Case {
    const char* typed;
    int answer;
    bool rewritten;
    const char* name;
  };
  const Case cases[] = {
      {"20240506001H", wxID_OK, false, "20240506001H"},
      {"gel %s", wxID_CANCEL, false, "20240506001H"},
      {"gel %s", wxID_OK, true, "gel %s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ageRecordFile();
    test::MessageRecorder recorder(c.answer);
    recorder.onEnter = [&](wxDialog& dialog) {
      auto* named = dynamic_cast<KMDialogSaveReagentName*>(&dialog);
      ASSERT_NE(named, nullptr);
      EXPECT_EQ(Narrow(named->nameField->GetValue()), "20240506001H");
      named->nameField->SetValue(wxString::FromUTF8(c.typed));
    };
    test::Press(*s.renameButton);
    EXPECT_EQ(mtime() != 1000000000, c.rewritten);
    EXPECT_EQ(Narrow(test::ReadRecord(1).name), c.name);
    EXPECT_EQ(Narrow(s.previewLabel->label), c.name);
  }
  EXPECT_EQ(Narrow(s.captionLabel->label).substr(0, 7), "gel %s\n");
  EXPECT_EQ(files(), before) << "the files keep their names";
}

// Print maps the reduced copy through the levels in force (no saturation
// colour) and runs the print dialog on its 800 x 50; a record without a
// reduced copy has nothing to print.
TEST_F(ReviewActionsTest, PrintComposesTheMappedImage) {
  ReviewCapture missing, present;
  missing.number = 1;
  missing.reducedCopy = false;
  present.number = 2;
  present.seed = 2;
  test::WriteLibrary({missing, present});
  g_bSaturation = true;
  Enter();
  KMPanelImage& s = Screen();
  wxContrastAdj& contrast = *s.contrastPanel->contrastAdj;
  contrast.SetUpper(0.7f);
  contrast.SetLower(0.2f);
  contrast.invert = true;

  {
    test::MessageRecorder recorder;
    wxSize printerSize;
    recorder.onEnter = [&](wxDialog& dialog) { printerSize = dialog.GetSize(); };
    Click(s.printButton);
    ASSERT_EQ(recorder.Texts().size(), 1u);
    EXPECT_NE(recorder.Texts()[0].find("KMDialogPrinter"), std::string::npos);
    EXPECT_EQ(printerSize, wxSize(800, 50));
  }
  wxImage mapped;
  ASSERT_TRUE(MapMonoToGray(test::ReducedCopy(2), mapped, true, 0.2f, 0.7f));
  {
    wxMutexLocker lock(PrintMutex());
    const wxImage& page = PrintImage();
    ASSERT_TRUE(page.IsOk());
    wxImage expected;
    ASSERT_TRUE(expected.ResampleNearest(mapped, page.GetWidth(), page.GetHeight(), 8));
    EXPECT_EQ(test::FirstDifference(page, expected), -1);
  }

  test::Press(*s.olderButton);
  {
    test::MessageRecorder recorder;
    Click(s.printButton);
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Don't find printer!"});
  }
}

// Delete all asks first: No keeps everything, Yes deletes every capture
// and returns to the capture screen.
TEST_F(ReviewActionsTest, DeleteAllAfterYes) {
  ReviewCapture first, second;
  first.number = 1;
  second.number = 2;
  test::WriteLibrary({first, second});
  Enter();
  {
    test::MessageRecorder no(wxID_NO);
    test::Press(*Screen().deleteAllButton);
    EXPECT_EQ(no.Texts(), std::vector<std::string>{"Delete the images?"});
  }
  EXPECT_EQ(test::Records().size(), 2u);
  EXPECT_EQ(ShownPanel(), PANEL_IMAGE);
  {
    test::MessageRecorder yes(wxID_YES);
    test::Press(*Screen().deleteAllButton);
    ASSERT_EQ(yes.Texts().size(), 2u);
    EXPECT_NE(yes.Texts()[1].find("KMDialogClrImg"), std::string::npos);
  }
  EXPECT_TRUE(test::Records().empty());
  for (int n : {1, 2}) {
    for (const char* suffix : {".tif", "c.tif", ".xml", ".jpg"}) {
      EXPECT_FALSE(FileExists(test::StemOf(n) + suffix)) << n << suffix;
    }
  }
  EXPECT_EQ(ShownPanel(), PANEL_CAPTURE);
}

}  // namespace
}  // namespace km
