/*
 * Shows the image library as pages of preview cells under day check boxes, for opening, deleting
 * or exporting records. FillPage empties a fixed pool of cells and boxes, runs the modal update to
 * assign them again, then places and shows the assigned ones. A press on a cell comes back as a
 * button event and ends in TapCell, whose effect depends on mode. What is selected lives in the
 * records' own flags, which are read and written under ImageStoreMutex; each cell guards its
 * picture and record pointer with its own imageLock.
 */
#include "ui/KMPanelThumbnail.h"

#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/pen.h>

#include "KMGlobals.h"
#include "KMHwIF.h"
#include "KMThread.h"
#include "data/KMLang.h"
#include "data/KMState.h"
#include "image/imagedraw.h"
#include "ui/KMDialogImageManage.h"
#include "ui/KMDialogMessage.h"
#include "ui/KMDialogThumbnailUpdate.h"
#include "ui/KMFolderChooser.h"
#include "ui/MORAY/KMMain.h"

namespace km {

KMPanelThumbnail* gPanelThumbnail = nullptr;

namespace {

const wxColour AreaColour() { return ToColour(ThumbAreaColour); }

// The text of a language key; "" before the language is loaded.
wxString LangText(wxString (KMLang::*getter)() const) {
  return g_pCurrentLang ? (g_pCurrentLang->*getter)() : wxString();
}

void ShowPanel(int index) {
  if (gMainFrame) gMainFrame->ShowPanel(index);
}

bool LibraryEmpty() {
  AutoMutex lock(ImageStoreMutex());
  return ImageList().empty();
}

// The kit's text button in the screen's colours.
wxButtonFix1* MakeButton(wxWindow* parent, const wxString& label, const wxPoint& position) {
  auto* button = new wxButtonFix1(parent, wxID_ANY, label, position, wxSize(80, 60), "", "");
  button->SetBackgroundColour(wxColour(97, 128, 185));
  button->SetForegroundColour(wxColour(255, 255, 255));
  return button;
}

}  // namespace

// An exposure index outside the label table gives an empty label instead of reading past it. Only
// the time is zero-padded, as in 2017/3/5 09:04:07. Callers hold ImageStoreMutex, because the
// record is library data.
wxString RecordCaption(const KMCaptureRecord& record) {
  const bool known = record.exptime >= 0 && record.exptime < ExposureLevelCount;
  return wxString::Format("%s\nExposure Time: %s\n%d/%d/%d %02d:%02d:%02d", record.name,
                          known ? ExposureLabels[record.exptime] : "", int(record.year),
                          int(record.month), int(record.day), int(record.hour),
                          int(record.minute), int(record.second));
}

// --- KMThumbnailViewer ------------------------------------------------------

KMThumbnailViewer::KMThumbnailViewer(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxPanel(parent, wxID_ANY, position, size, 0, "panel") {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetFont(MakeKitFont(KitFaceSans, 12, false, true));
  Bind(wxEVT_PAINT, &KMThumbnailViewer::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &KMThumbnailViewer::OnEraseBackground, this);
  Bind(wxEVT_LEFT_DOWN, &KMThumbnailViewer::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &KMThumbnailViewer::OnLeftDClick, this);
}

// Copy gives the cell its own pixels, as plain wxImage assignment would share them with the
// source. An invalid source clears the picture.
void KMThumbnailViewer::SetImage(const wxImage& source) {
  AutoMutex lock(imageLock);
  if (source.IsOk()) {
    image = source.Copy();
  } else {
    image.Destroy();
  }
}

// Only notes the rectangle; the window itself is moved and shown later by FillPage.
void KMThumbnailViewer::Assign(KMCaptureRecord* cellRecord, const wxRect& rect) {
  AutoMutex lock(imageLock);
  record = cellRecord;
  cellRect = rect;
  assigned = true;
}

// The picture and the rectangle stay until they are overwritten, so the assigned flag is what
// tells whether the cell is in use.
void KMThumbnailViewer::Release() {
  AutoMutex lock(imageLock);
  record = nullptr;
  assigned = false;
}

// The lock covers the pointer only. Reading or changing the record behind it needs ImageStoreMutex
// as well.
KMCaptureRecord* KMThumbnailViewer::Record() {
  AutoMutex lock(imageLock);
  return record;
}

bool KMThumbnailViewer::IsAssigned() {
  AutoMutex lock(imageLock);
  return assigned;
}

wxRect KMThumbnailViewer::CellRect() {
  AutoMutex lock(imageLock);
  return cellRect;
}

wxImage KMThumbnailViewer::Image() {
  AutoMutex lock(imageLock);
  return image.IsOk() ? image.Copy() : wxImage();
}

void KMThumbnailViewer::Draw(wxDC& dc) {
  const wxSize client = GetClientSize();
  dc.SetBrush(wxBrush(AreaColour()));
  dc.SetPen(SquarePen(AreaColour(), 1));
  dc.DrawRectangle(0, 0, client.x, client.y);

  KMCaptureRecord* shownRecord = nullptr;
  {
    AutoMutex lock(imageLock);
    shownRecord = record;
    if (image.IsOk()) {
      // The previews are colour pictures; a grey one is drawn as colour.
      wxImage colour;
      if (image.GetChannels() == 1) image.ConvertToRGB(colour);
      const wxImage& shown = image.GetChannels() == 1 ? colour : image;
      // Centres the picture; one larger than the cell gets a negative offset and loses both edges
      // equally. A 160 wide picture in a 128 wide cell starts at -16.
      DrawImage(dc, shown, (client.x - shown.GetWidth()) / 2, (client.y - shown.GetHeight()) / 2);
    }
  }
  // The record's flag and name are library data.
  bool marked = false;
  wxString name;
  // imageLock is released before the library lock is taken. OpenCell holds the library lock while
  // it takes imageLock, so nesting them the other way round here could deadlock.
  if (shownRecord) {
    AutoMutex library(ImageStoreMutex());
    marked = shownRecord->selected != 0;
    name = shownRecord->name;
  }
  const wxColour frame = marked ? wxColour(255, 0, 0) : wxColour(0, 0, 0);
  dc.SetPen(SquarePen(frame, 3));
  // The transparent brush keeps this second rectangle from painting over the picture; only its
  // outline is drawn.
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(0, 0, client.x, client.y);
  if (shownRecord) {
    dc.SetFont(GetFont());
    dc.SetTextForeground(marked ? wxColour(255, 0, 0) : wxColour(255, 255, 0));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxSize text = dc.GetTextExtent(name);
    dc.DrawText(name, (client.x - text.x) / 2, 1);
  }
}

void KMThumbnailViewer::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  Draw(dc);
}

// The panel's wxID_ANY button entry catches this, and OnButton finds the cell by the event object.
void KMThumbnailViewer::OnLeftDown(wxMouseEvent&) { PostControlEvent(this, wxEVT_BUTTON, GetId()); }

// The first press of a double click has already arrived as an ordinary left press, so the cell is
// also tapped.
void KMThumbnailViewer::OnLeftDClick(wxMouseEvent&) {
  if (gPanelThumbnail) gPanelThumbnail->OpenCell(this);
}

// --- Selection --------------------------------------------------------------

KMPanelThumbnail::Selection& KMPanelThumbnail::Selection::operator=(KMImageList::iterator position) {
  // OnPanelEnter and TapCell assign while they already hold this mutex, so it must allow the same
  // thread to lock it twice.
  AutoMutex lock(ImageStoreMutex());
  // Keeps the record's address rather than the iterator, with null for the end position, so Find
  // can look the record up again after the list has changed.
  m_record = position == ImageList().end() ? nullptr : *position;
  return *this;
}

// The caller must hold ImageStoreMutex, both for the search and for as long as it uses the
// iterator. Only addresses are compared, and position is left alone when the result is false.
bool KMPanelThumbnail::Selection::Find(KMImageList::iterator& position) const {
  if (!m_record) return false;
  KMImageList& list = ImageList();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == m_record) {
      position = it;
      return true;
    }
  }
  return false;
}

// --- KMPanelThumbnail -------------------------------------------------------

wxBEGIN_EVENT_TABLE(KMPanelThumbnail, KMPanelBase)
  EVT_PAINT(KMPanelThumbnail::OnPaint)
  EVT_BUTTON(wxID_ANY, KMPanelThumbnail::OnButton)
  EVT_CHECKBOX(wxID_ANY, KMPanelThumbnail::OnDayBox)
  EVT_TIMER(wxID_ANY, KMPanelThumbnail::OnTimer)
wxEND_EVENT_TABLE()

KMPanelThumbnail::KMPanelThumbnail(wxWindow* parent) : KMPanelBase(parent) {
  gPanelThumbnail = this;
  SetBackgroundColour(wxColour(0, 0, 0));
  SetForegroundColour(wxColour(255, 255, 255));

  // The boxes and cells are created once, hidden, and reused for each page; FillPage replaces the
  // label, position and size given here.
  for (wxCheckBoxFix*& box : dayBoxes) {
    box = new wxCheckBoxFix(this, wxID_ANY, "2017/11/24", wxPoint(0, 0), ThumbDayFontSize);
    box->SetForegroundColour(wxColour(255, 255, 0));
    box->SetBackgroundColour(AreaColour());
    box->Hide();
  }
  for (KMThumbnailViewer*& cell : cells) {
    cell = new KMThumbnailViewer(this, wxPoint(0, 0), wxSize(128, 96));
    cell->Hide();
  }
  fewerButton = MakeButton(this, "-", wxPoint(831, 21));
  moreButton = MakeButton(this, "+", wxPoint(932, 21));
  pageUpButton = MakeButton(this, wxString::FromUTF8("\xe2\x96\xb2"), wxPoint(879, 150));
  pageDownButton = MakeButton(this, wxString::FromUTF8("\xe2\x96\xbc"), wxPoint(879, 250));
  exportButton = MakeButton(this, LangText(&KMLang::GetImageView_Export), wxPoint(879, 400));
  exportButton->Hide();
  okButton = MakeButton(this, LangText(&KMLang::GetBase_OK), wxPoint(879, 500));
  cancelButton = MakeButton(this, LangText(&KMLang::GetBase_Cancel), wxPoint(879, 600));
  captionLabel = new wxStaticTextFix(this, wxID_ANY, "", wxPoint(11, 571), wxDefaultSize);
}

KMPanelThumbnail::~KMPanelThumbnail() {
  // The check keeps an older panel's destruction from clearing the pointer to a newer one.
  if (gPanelThumbnail == this) gPanelThumbnail = nullptr;
}

void KMPanelThumbnail::OnPanelEnter() {
  // Must come before the current image is marked below, or it would wipe that mark too.
  KMImageStore::ClearSelection();
  FillPage(0);
  if (mode != THUMB_VIEW) return;
  wxString caption;
  {
    AutoMutex lock(ImageStoreMutex());
    KMImageList::iterator current = g_itCurrentImage();
    if (current == ImageList().end()) return;
    selection = current;
    (*current)->selected = 1;
    caption = RecordCaption(**current);
  }
  captionLabel->SetText(caption, true);
  // FillPage refreshed the cells before the flag was set, so they are repainted to show the red
  // frame.
  RepaintAssignedCells();
}

void KMPanelThumbnail::OnPanelLeave() {}

// Drops the pointers that boxes and cells hold into the library, so that records can be deleted or
// the page laid out afresh.
void KMPanelThumbnail::ReleasePage() {
  for (wxCheckBoxFix* box : dayBoxes) {
    box->Hide();
    box->assigned = false;
    box->dayGroup = nullptr;
  }
  for (KMThumbnailViewer* cell : cells) {
    cell->Hide();
    cell->Release();
  }
}

void KMPanelThumbnail::FillPage(int page) {
  ReleasePage();
  // The update has nothing to lay out in an empty library.
  if (!LibraryEmpty()) {
    KMDialogThumbnailUpdate update(this, page);
    update.ShowModal();
  }
  for (wxCheckBoxFix* box : dayBoxes) {
    if (!box->assigned) continue;
    box->SetLabelAndFontSize(box->label, ThumbDayFontSize);
    box->Move(box->homePos);
    // The tick square appears only in the modes where OnDayBox acts on it.
    box->showBox = mode != THUMB_VIEW;
    box->Show();
    box->Refresh();
  }
  for (KMThumbnailViewer* cell : cells) {
    if (!cell->IsAssigned()) continue;
    const wxRect rect = cell->CellRect();
    cell->SetSize(rect);
    cell->Show();
    cell->Refresh();
  }
  int pages = 0;
  {
    AutoMutex lock(ImageStoreMutex());
    // The cast to int matters when there are no pages: 0 - 1 must give -1, which disables paging
    // down, where an unsigned size would wrap to a huge number.
    pages = static_cast<int>(ImagePages().size());
  }
  // With three pages, page 0 disables only the up button and page 2 only the down button, since 2
  // < 2 is false.
  pageUpButton->Enable(pageIndex != 0);
  pageDownButton->Enable(pageIndex < pages - 1);
}

void KMPanelThumbnail::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetBrush(wxBrush(AreaColour()));
  dc.SetPen(SquarePen(AreaColour(), 1));
  dc.DrawRectangle(0, 0, ThumbAreaWidth, ThumbAreaHeight);
}

KMThumbnailViewer* KMPanelThumbnail::CellOf(const wxObject* object) const {
  for (KMThumbnailViewer* cell : cells)
    if (cell == object) return cell;
  return nullptr;
}

void KMPanelThumbnail::OnButton(wxCommandEvent& event) {
  const wxObject* object = event.GetEventObject();
  if (object == okButton) {
    if (mode == THUMB_VIEW) {
      {
        AutoMutex lock(ImageStoreMutex());
        KMImageList::iterator position;
        // If the selected record is no longer in the list, the current image stays as it was.
        if (selection.Find(position)) g_itCurrentImage() = position;
      }
      ShowPanel(LibraryEmpty() ? PANEL_CAPTURE : PANEL_IMAGE);
    } else if (mode == THUMB_DELETE) {
      DeleteSelection();
    } else if (mode == THUMB_EXPORT) {
      // With nothing selected the export returns false and the user stays on this screen.
      if (ExportSelection()) ShowPanel(PANEL_IMAGE);
    }
  } else if (object == cancelButton) {
    ShowPanel(PANEL_IMAGE);
  } else if (object == exportButton) {
    wxString folder;
    if (!ChooseFolder(this, folder)) return;
    UsbExportFolder() = folder;
    g_strDirectory() = folder;
    if (!ExportSelection()) return;
    // The export cleared the selection.
    for (wxCheckBoxFix* box : dayBoxes)
      if (box->assigned) box->SetValue(false);
    RepaintAssignedCells();
  } else if (object == fewerButton) {
    SetGridSize(gridSize - 1);
  } else if (object == moreButton) {
    SetGridSize(gridSize + 1);
  } else if (object == pageUpButton) {
    // The page number is not checked here; the paging buttons are disabled at either end by
    // FillPage.
    FillPage(pageIndex - 1);
  } else if (object == pageDownButton) {
    FillPage(pageIndex + 1);
  } else if (KMThumbnailViewer* cell = CellOf(object)) {
    TapCell(cell);
  }
}

void KMPanelThumbnail::SetGridSize(int size) {
  // Both limits are allowed sizes. A step beyond them changes nothing and does not refill the
  // page.
  if (size < ThumbGridMin || size > ThumbGridMax) return;
  gridSize = size;
  fewerButton->Enable(gridSize > ThumbGridMin);
  moreButton->Enable(gridSize < ThumbGridMax);
  FillPage(pageIndex);
}

void KMPanelThumbnail::TapCell(KMThumbnailViewer* cell) {
  KMCaptureRecord* record = cell->Record();
  if (!record) return;
  wxString caption;
  KMDayGroup* group = nullptr;
  bool dayAllSelected = false;
  {
    AutoMutex lock(ImageStoreMutex());
    if (mode == THUMB_VIEW) {
      KMImageList::iterator previous;
      // Clearing the old mark before setting the new one lets a second tap on the same record
      // leave it selected.
      if (selection.Find(previous)) (*previous)->selected = 0;
      record->selected = 1;
      selection = record->listPosition;
    } else {
      record->selected = record->selected ? 0 : 1;
      group = record->group;
      // A record without a day group counts as not all selected.
      dayAllSelected = group && group->IsAllSelected();
    }
    caption = RecordCaption(*record);
  }
  if (mode == THUMB_VIEW) {
    // Two cells may have changed here, the old and the new selection; in the other modes only the
    // tapped cell and its day box can differ.
    RepaintAssignedCells();
  } else {
    cell->Refresh();
    for (wxCheckBoxFix* box : dayBoxes)
      if (box->assigned && box->dayGroup == group) box->SetValue(dayAllSelected);
  }
  captionLabel->SetText(caption, true);
}

void KMPanelThumbnail::OnDayBox(wxCommandEvent& event) {
  if (mode == THUMB_VIEW) return;
  for (wxCheckBoxFix* box : dayBoxes) {
    if (box != event.GetEventObject() || !box->dayGroup) continue;
    AutoMutex lock(ImageStoreMutex());
    // Sets the whole day's records, whether or not they have a cell on this page.
    for (KMCaptureRecord& record : box->dayGroup->records) record.selected = box->GetValue() ? 1 : 0;
  }
  RepaintAssignedCells();
}

// Makes the cell's record the current image by finding its place in the list; a cell without a
// record, or with one no longer listed, opens nothing.
void KMPanelThumbnail::OpenCell(KMThumbnailViewer* cell) {
  if (mode != THUMB_VIEW) return;
  bool found = false;
  {
    AutoMutex lock(ImageStoreMutex());
    const KMCaptureRecord* record = cell->Record();
    KMImageList& list = ImageList();
    for (auto it = list.begin(); record && it != list.end(); ++it) {
      if (*it != record) continue;
      g_itCurrentImage() = it;
      found = true;
      break;
    }
  }
  if (found) ShowPanel(PANEL_IMAGE);
}

void KMPanelThumbnail::RepaintAssignedCells() {
  for (KMThumbnailViewer* cell : cells)
    if (cell->IsAssigned()) cell->Refresh();
}

// Looks through the whole library, so a selection made on another page counts too.
bool KMPanelThumbnail::AnySelected() const {
  AutoMutex lock(ImageStoreMutex());
  for (const KMCaptureRecord* record : ImageList())
    if (record->selected) return true;
  return false;
}

void KMPanelThumbnail::DeleteSelection() {
  if (ShowMessageYesNo(this, LangText(&KMLang::GetKMDMsg_DeleteImage), false) != wxID_YES) return;
  if (!AnySelected()) {
    ShowMessageOK(this, LangText(&KMLang::GetKMDMsg_SelectImage));
    return;
  }
  // The cells and day boxes let go of the records before they are deleted.
  ReleasePage();
  {
    KMDialogDelImg dialog(this);
    dialog.ShowModal();
  }
  // The page was released above and is not refilled, so each way out after the deletion leaves
  // this screen.
  ShowPanel(LibraryEmpty() ? PANEL_CAPTURE : PANEL_IMAGE);
}

// False means only that nothing was selected; once the dialog has run the result is true, whatever
// the dialog returned.
bool KMPanelThumbnail::ExportSelection() {
  if (!AnySelected()) {
    ShowMessageOK(this, LangText(&KMLang::GetKMDMsg_SelectImage));
    return false;
  }
  KMDialogExpImg dialog(this, false);
  dialog.ShowModal();
  return true;
}

}  // namespace km
