// The thumbnail screen in the running program: its layout, the entry in
// each mode, paging and grid size, selection by tap and by day, OK and
// Cancel by mode with their messages and panel changes, double-clicks,
// what the cells paint; the update dialog and the delete and export
// dialogs with their geometry, gauge and sleep reset.
#include "ui/KMPanelThumbnail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>

#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMSelection.h"
#include "data/KMLang.h"
#include "data/KMState.h"
#include "ui/KMDialogImageManage.h"
#include "ui/KMDialogThumbnailUpdate.h"
#include "ui/KMFolderChooser.h"
#include "ui/LibraryTestSupport.h"
#include "ui/ThumbnailTestSupport.h"

namespace km {
namespace {

using test::FileExists;
using test::Rgb;

const Rgb Area{21, 27, 78};
const Rgb Red{255, 0, 0};
const Rgb Black{0, 0, 0};

std::string Narrow(const wxString& text) { return std::string(text.utf8_str()); }

// The cell drawn into a bitmap of its size, as its paint handler draws it.
::wxImage DrawCell(KMThumbnailViewer& cell) {
  const wxSize size = cell.GetClientSize();
  wxBitmap bitmap(size.x, size.y, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    cell.Draw(dc);
  }
  return bitmap.ConvertToImage();
}

class ThumbnailScreenTest : public test::ThumbnailScreenTest {
 protected:
  // A press on a cell as the toolkit delivers it, and the click it posts.
  static void Tap(KMThumbnailViewer* cell) {
    ASSERT_TRUE(cell->IsShown());
    test::Press(*cell);
  }
};

TEST_F(ThumbnailScreenTest, LayoutAsBuilt) {
  KMPanelThumbnail& s = Screen();
  const struct {
    wxButtonFix1* button;
    const char* label;
    wxPoint position;
  } buttons[] = {{s.fewerButton, "-", {831, 21}},          {s.moreButton, "+", {932, 21}},
                 {s.pageUpButton, "\xe2\x96\xb2", {879, 150}}, {s.pageDownButton, "\xe2\x96\xbc", {879, 250}},
                 {s.exportButton, "Export", {879, 400}},   {s.okButton, "OK", {879, 500}},
                 {s.cancelButton, "Cancel", {879, 600}}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.label);
    EXPECT_EQ(Narrow(b.button->GetLabel()), b.label);
    EXPECT_EQ(b.button->GetPosition(), b.position);
    EXPECT_EQ(b.button->GetSize(), wxSize(80, 60));
    EXPECT_EQ(b.button->fillColours.released, wxColour(97, 128, 185));
    EXPECT_EQ(b.button->textColours.released, wxColour(255, 255, 255));
  }
  EXPECT_FALSE(s.exportButton->IsShown());
  for (wxCheckBoxFix* box : s.dayBoxes) {
    EXPECT_EQ(Narrow(box->label), "2017/11/24");
    EXPECT_FALSE(box->IsShown());
    EXPECT_EQ(box->fontSize, 18);
    EXPECT_EQ(box->GetForegroundColour(), wxColour(255, 255, 0));
    EXPECT_EQ(box->GetBackgroundColour(), wxColour(21, 27, 78));
  }
  for (KMThumbnailViewer* cell : s.cells) {
    EXPECT_FALSE(cell->IsShown());
    EXPECT_EQ(cell->GetSize(), wxSize(128, 96));
    EXPECT_EQ(cell->GetFont().GetFaceName(), "Liberation Sans");
    EXPECT_EQ(cell->GetFont().GetPointSize(), 12);
    EXPECT_EQ(cell->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  }
  EXPECT_EQ(s.captionLabel->GetPosition(), wxPoint(11, 571));
  EXPECT_EQ(s.gridSize, 3);
  EXPECT_EQ(s.pageIndex, 0);
  EXPECT_EQ(s.mode, THUMB_VIEW);
}

TEST_F(ThumbnailScreenTest, ViewModeMarksTheCurrentRecordOnEveryEntryFromPageZero) {
  test::AddDay(2024, 3, 5, 7);
  test::AddDay(2024, 3, 4, 3);
  // The current record lies on page 1 at N = 3.
  KMCaptureRecord* oldest = test::Records().back();
  g_itCurrentImage() = oldest->listPosition;
  Screen().pageIndex = 1;
  Enter(THUMB_VIEW);

  EXPECT_EQ(Screen().pageIndex, 0);
  EXPECT_EQ(test::SelectedCount(), 1);
  EXPECT_TRUE(oldest->selected);
  EXPECT_EQ(Narrow(Screen().captionLabel->label), Narrow(RecordCaption(*oldest)));
  EXPECT_NE(Narrow(RecordCaption(*oldest)).find("\nExposure Time: 1sec\n2024/3/4 09:07:03"), std::string::npos);
  // Page 0 holds the seven of the newer day under one plain date label.
  EXPECT_EQ(ShownCells().size(), 7u);
  wxCheckBoxFix* header = Screen().dayBoxes[0];
  ASSERT_TRUE(header->IsShown());
  EXPECT_EQ(Narrow(header->label), "2024/03/05");
  EXPECT_FALSE(header->showBox);
  EXPECT_EQ(header->GetPosition(), header->homePos);
  EXPECT_FALSE(Screen().dayBoxes[1]->IsShown());
  EXPECT_EQ(Screen().cells[3]->GetRect(), wxRect(0, 186 + header->GetSize().y, 273, 186 - header->GetSize().y));
  EXPECT_FALSE(Screen().pageUpButton->IsEnabled());
  EXPECT_TRUE(Screen().pageDownButton->IsEnabled());

  // A tap moves the mark: exactly one record stays marked; OK opens it.
  KMCaptureRecord* tapped = test::Records()[2];
  Tap(CellOf(tapped));
  EXPECT_EQ(test::SelectedCount(), 1);
  EXPECT_TRUE(tapped->selected);
  EXPECT_EQ(Narrow(Screen().captionLabel->label), Narrow(RecordCaption(*tapped)));
  test::Press(*Screen().okButton);
  EXPECT_EQ(ShownPanel(), PANEL_IMAGE);
  EXPECT_EQ(*g_itCurrentImage(), tapped);
}

TEST_F(ThumbnailScreenTest, PagingAndGridSize) {
  test::AddDay(2024, 3, 5, 12);
  Enter(THUMB_DELETE);
  KMPanelThumbnail& s = Screen();
  EXPECT_EQ(ShownCells().size(), 9u);
  test::Press(*s.pageDownButton);
  EXPECT_EQ(s.pageIndex, 1);
  EXPECT_EQ(ShownCells().size(), 3u);
  EXPECT_TRUE(s.pageUpButton->IsEnabled());
  EXPECT_FALSE(s.pageDownButton->IsEnabled());
  // The day continues on page 1 without its header there.
  EXPECT_FALSE(s.dayBoxes[0]->IsShown());

  // Four a row make one page: the page asked for is past the end, the last
  // one is shown.
  test::Press(*s.moreButton);
  EXPECT_EQ(s.gridSize, 4);
  EXPECT_EQ(s.pageIndex, 0);
  EXPECT_EQ(ShownCells().size(), 12u);
  EXPECT_FALSE(s.pageUpButton->IsEnabled());
  EXPECT_FALSE(s.pageDownButton->IsEnabled());
  test::Press(*s.moreButton);
  EXPECT_EQ(s.gridSize, 5);
  EXPECT_FALSE(s.moreButton->IsEnabled());
  for (int i = 0; i < 3; ++i) test::Press(*s.fewerButton);
  EXPECT_EQ(s.gridSize, 2);
  EXPECT_FALSE(s.fewerButton->IsEnabled());
  EXPECT_TRUE(s.moreButton->IsEnabled());
  EXPECT_EQ(ShownCells().size(), 4u);
  EXPECT_TRUE(s.pageDownButton->IsEnabled());
  // The grid size survives the visit, the page does not.
  test::Press(*s.pageDownButton);
  Enter(THUMB_DELETE);
  EXPECT_EQ(s.gridSize, 2);
  EXPECT_EQ(s.pageIndex, 0);
}

TEST_F(ThumbnailScreenTest, SelectModesFlipRecordsAndADayBoxSelectsItsDayOnEveryPage) {
  test::AddDay(2024, 3, 5, 6);
  test::AddDay(2024, 3, 4, 1);
  Screen().gridSize = 2;
  Enter(THUMB_EXPORT);
  wxCheckBoxFix* day = Screen().dayBoxes[0];
  ASSERT_TRUE(day->IsShown());
  EXPECT_TRUE(day->showBox);
  EXPECT_FALSE(day->GetValue());

  // Page 0 shows four of the six: the box selects all six.
  test::Press(*day);
  EXPECT_EQ(test::SelectedCount(), 6);
  EXPECT_FALSE(test::Records().back()->selected);
  // A tap flips its record; the box follows the whole day.
  KMCaptureRecord* first = test::Records()[0];
  Tap(CellOf(first));
  EXPECT_FALSE(first->selected);
  EXPECT_FALSE(day->GetValue());
  EXPECT_EQ(Narrow(Screen().captionLabel->label), Narrow(RecordCaption(*first)));
  Tap(CellOf(first));
  EXPECT_TRUE(day->GetValue());

  // On page 1 the day continues without a box; its values were kept.
  test::Press(*Screen().pageDownButton);
  EXPECT_FALSE(Screen().dayBoxes[0]->assigned);
  EXPECT_TRUE(Screen().dayBoxes[1]->assigned);
  EXPECT_FALSE(Screen().dayBoxes[1]->GetValue());

  // Cancel keeps the selection; the next entry clears it.
  test::Press(*Screen().cancelButton);
  EXPECT_EQ(ShownPanel(), PANEL_IMAGE);
  EXPECT_EQ(test::SelectedCount(), 6);
  Enter(THUMB_EXPORT);
  EXPECT_EQ(test::SelectedCount(), 0);

  // In view mode a header is a plain label.
  Enter(THUMB_VIEW);
  const int marked = test::SelectedCount();
  test::Press(*Screen().dayBoxes[0]);
  EXPECT_EQ(test::SelectedCount(), marked);
}

TEST_F(ThumbnailScreenTest, DeleteAsksFirstThenChecksTheSelection) {
  test::AddDay(2024, 3, 5, 3);
  const std::vector<KMCaptureRecord*> records = test::Records();
  const std::string removed = Narrow(records[1]->GetFileStem());
  Enter(THUMB_DELETE);
  {
    test::MessageRecorder no(wxID_NO);
    test::Press(*Screen().okButton);
    EXPECT_EQ(no.Texts(), (std::vector<std::string>{"Delete the images?"}));
  }
  {
    test::MessageRecorder yes(wxID_YES);
    test::Press(*Screen().okButton);
    EXPECT_EQ(yes.Texts(), (std::vector<std::string>{"Delete the images?", "Please select an image first."}));
  }
  EXPECT_EQ(ShownPanel(), PANEL_THUMBNAIL);
  EXPECT_EQ(test::Records().size(), 3u);

  Tap(CellOf(records[1]));
  {
    test::MessageRecorder yes(wxID_YES);
    // The deletion runs for real, ended by its own timer.
    const auto progressDialog = [](wxDialog& dialog) { return dynamic_cast<KMProgressDialog*>(&dialog) != nullptr; };
    yes.letRun = progressDialog;
    Dialogs().letRun = progressDialog;
    test::Press(*Screen().okButton);
  }
  EXPECT_EQ(test::Records().size(), 2u);
  for (const char* suffix : {".tif", ".jpg", ".xml"}) EXPECT_FALSE(FileExists(removed + suffix)) << suffix;
  EXPECT_EQ(ShownPanel(), PANEL_IMAGE);

  // Deleting everything returns to the capture screen.
  Enter(THUMB_DELETE);
  test::Press(*Screen().dayBoxes[0]);
  {
    test::MessageRecorder yes(wxID_YES);
    test::Press(*Screen().okButton);
  }
  EXPECT_TRUE(test::Records().empty());
  EXPECT_EQ(ShownPanel(), PANEL_CAPTURE);
}

// The folder chooser of the screens, answering with a folder of the test.
class FixedChooser : public FolderChooser {
 public:
  bool Choose(wxWindow*, wxString& path) override {
    ++asked;
    path = folder;
    return !folder.empty();
  }
  wxString folder;
  int asked = 0;
};

TEST_F(ThumbnailScreenTest, ExportWritesTheSelectionAndClearsIt) {
  test::AddDay(2024, 3, 5, 3);
  g_iSaveType.store(0);
  Enter(THUMB_EXPORT);
  {
    test::MessageRecorder ok;
    test::Press(*Screen().okButton);
    EXPECT_EQ(ok.Texts(), (std::vector<std::string>{"Please select an image first."}));
  }
  EXPECT_EQ(ShownPanel(), PANEL_THUMBNAIL);

  Tap(ShownCells()[0]);
  Tap(ShownCells()[2]);
  test::Press(*Screen().okButton);
  EXPECT_TRUE(FileExists(test::ExportPath("20240305003H.tif")));
  EXPECT_TRUE(FileExists(test::ExportPath("20240305001H.tif")));
  EXPECT_FALSE(FileExists(test::ExportPath("20240305002H.tif")));
  EXPECT_EQ(test::SelectedCount(), 0);
  EXPECT_EQ(ShownPanel(), PANEL_IMAGE);

  // The hidden Export button chooses the folder first and stays on the
  // screen; a cancelled choice changes nothing.
  FixedChooser chooser;
  Selection<FolderChooser>::Scoped useChooser(chooser);
  ASSERT_TRUE(MakeFolderPath("./chosen", 0777));
  Enter(THUMB_EXPORT);
  Tap(ShownCells()[1]);
  wxCommandEvent click(wxEVT_BUTTON, Screen().exportButton->GetId());
  click.SetEventObject(Screen().exportButton);
  Screen().exportButton->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(chooser.asked, 1);
  EXPECT_EQ(test::SelectedCount(), 1);
  chooser.folder = "./chosen";
  Screen().exportButton->GetEventHandler()->ProcessEvent(click);
  EXPECT_TRUE(FileExists("./chosen/20240305002H.tif"));
  EXPECT_EQ(Narrow(UsbExportFolder()), "./chosen");
  EXPECT_EQ(Narrow(g_strDirectory()), "./chosen");
  EXPECT_EQ(test::SelectedCount(), 0);
  EXPECT_EQ(ShownPanel(), PANEL_THUMBNAIL);
}

TEST_F(ThumbnailScreenTest, ADoubleClickOpensOnlyARecordStillInTheLibrary) {
  test::AddDay(2024, 3, 5, 3);
  g_itCurrentImage() = ImageList().begin();
  Enter(THUMB_VIEW);
  KMThumbnailViewer* cell = CellOf(test::Records()[1]);
  ASSERT_NE(cell, nullptr);

  // The select modes ignore double-clicks.
  Screen().mode = THUMB_DELETE;
  Screen().OpenCell(cell);
  EXPECT_EQ(ShownPanel(), PANEL_THUMBNAIL);

  // A record deleted meanwhile is not opened.
  Screen().mode = THUMB_VIEW;
  KMCaptureRecord* doomed = cell->Record();
  Screen().selection = doomed->listPosition;
  KMImageStore::ClearSelection();
  doomed->selected = 1;
  KMProgress progress{0};
  KMImageStore::DeleteSelected(progress);
  const KMImageList::iterator current = g_itCurrentImage();
  Screen().OpenCell(cell);
  EXPECT_EQ(ShownPanel(), PANEL_THUMBNAIL);
  EXPECT_TRUE(g_itCurrentImage() == current);

  // Nor is the mark on the removed record taken by OK.
  test::Press(*Screen().okButton);
  EXPECT_EQ(ShownPanel(), PANEL_IMAGE);
  EXPECT_TRUE(g_itCurrentImage() == current);

  // A record of the library opens in view mode.
  Enter(THUMB_VIEW);
  KMThumbnailViewer* other = CellOf(test::Records()[1]);
  ASSERT_NE(other, nullptr);
  Screen().OpenCell(other);
  EXPECT_EQ(ShownPanel(), PANEL_IMAGE);
  EXPECT_EQ(*g_itCurrentImage(), test::Records()[1]);
}

TEST_F(ThumbnailScreenTest, CellsPaintTheirPreviewFrameAndNameOrNoPicture) {
  test::CaptureFiles files;
  files.previewGrey = 200;
  test::AddCapture(2024, 3, 5, 1, files);
  g_itCurrentImage() = ImageList().begin();
  Enter(THUMB_DELETE);
  KMThumbnailViewer* cell = Screen().cells[0];
  ASSERT_TRUE(cell->IsShown());
  ::wxImage drawn = DrawCell(*cell);
  const int w = drawn.GetWidth(), h = drawn.GetHeight();
  // Every pixel is the cell's own: the area colour at the sides, the
  // picture in the middle, the black frame, the name in yellow.
  EXPECT_EQ(test::CountPixels(drawn, wxRect(0, 0, w, h), Rgb{255, 255, 255}), 0);
  EXPECT_EQ(test::PixelAt(drawn, 3, h / 2), Area);
  const Rgb middle = test::PixelAt(drawn, w / 2, h / 2);
  EXPECT_NEAR(middle.r, 200, 3);
  EXPECT_NEAR(middle.b, 100, 3);
  EXPECT_EQ(test::PixelAt(drawn, 0, h / 2), Black);
  EXPECT_GT(test::CountPixels(drawn, wxRect(0, 0, w, 25), Rgb{255, 255, 0}), 20);

  Tap(cell);
  drawn = DrawCell(*cell);
  EXPECT_EQ(test::PixelAt(drawn, 0, h / 2), Red);
  EXPECT_GT(test::CountPixels(drawn, wxRect(0, 0, w, 25), Red), 40);

  // A record without a preview shows no picture, never the one before.
  KMImageStore::ClearForTesting();
  test::CaptureFiles none;
  none.preview = false;
  test::AddCapture(2024, 3, 6, 1, none);
  Enter(THUMB_DELETE);
  ASSERT_TRUE(cell->IsShown());
  EXPECT_FALSE(cell->Image().IsOk());
  EXPECT_EQ(test::PixelAt(DrawCell(*cell), w / 2, h / 2), Area);
}

TEST_F(ThumbnailScreenTest, TheUpdateDialogIsCentredOnTheScreenAndLeavesTheSleepTimer) {
  test::AddDay(2024, 3, 5, 4);
  Screen().gridSize = 2;
  KMDialogThumbnailUpdate update(&Screen(), 9);
  EXPECT_EQ(update.GetSize(), wxSize(924, 50));
  EXPECT_EQ(update.Gauge()->GetSize(), wxSize(924, 50));
  const wxRect screen = wxGetClientDisplayRect();
  EXPECT_EQ(update.GetPosition(), wxPoint(screen.x + (screen.width - 924) / 2, screen.y + (screen.height - 50) / 2));
  EXPECT_EQ(Narrow(update.GetTitle()), "Update");
  ASSERT_TRUE(test::WaitUntil([&] { return update.IsDone(); }));
  EXPECT_EQ(update.pageIndex, 0);  // one page: the last
  EXPECT_EQ(Screen().pageIndex, 0);

  const uint32_t activity = g_iLastActivity.load();
  Clock().Advance(5000);
  update.progress.store(0.4f);  // the pages built, nothing laid out yet
  update.Tick();
  EXPECT_EQ(update.Gauge()->value, 39);
  EXPECT_EQ(g_iLastActivity.load(), activity);
}

TEST_F(ThumbnailScreenTest, TheDeleteAndExportDialogs) {
  test::AddDay(2024, 3, 5, 3);
  test::Records()[0]->selected = 1;
  const wxRect screen = wxGetClientDisplayRect();
  const wxPoint centred(screen.x + (screen.width - 1024) / 2, screen.y + (screen.height - 50) / 2);
  {
    KMDialogExpImg exporting(&Screen(), false);
    EXPECT_EQ(Narrow(exporting.GetTitle()), "ExpImg");
    EXPECT_EQ(exporting.GetSize(), wxSize(1024, 50));
    EXPECT_EQ(exporting.GetPosition(), centred);
    EXPECT_FALSE(exporting.keyboard.IsShown());
    EXPECT_EQ(exporting.keyboard.mode, VK_MODE_ALL);
    ASSERT_TRUE(test::WaitUntil([&] { return exporting.IsDone(); }));
    EXPECT_EQ(exporting.written, 1);
    EXPECT_EQ(test::SelectedCount(), 0);
    // Each tick counts as activity; the gauge stops at 99.
    Clock().Advance(5000);
    exporting.Tick();
    EXPECT_EQ(g_iLastActivity.load(), Clock().NowMs());
    EXPECT_EQ(exporting.Gauge()->value, 99);
  }
  test::Records()[2]->selected = 1;
  {
    KMDialogDelImg deleting(&Screen());
    EXPECT_EQ(Narrow(deleting.GetTitle()), "DelImg");
    EXPECT_EQ(deleting.GetPosition(), centred);
    ASSERT_TRUE(test::WaitUntil([&] { return deleting.IsDone(); }));
  }
  EXPECT_EQ(test::Records().size(), 2u);
  {
    KMDialogClrImg clearing(&Screen());
    EXPECT_EQ(Narrow(clearing.GetTitle()), "DelImg");
    EXPECT_EQ(clearing.GetSize(), wxSize(1024, 50));
    ASSERT_TRUE(test::WaitUntil([&] { return clearing.IsDone(); }));
  }
  EXPECT_TRUE(test::Records().empty());
  EXPECT_FALSE(FileExists("./storage/sd/data/20240305003.tif"));
}

}  // namespace
}  // namespace km
