// The thumbnail screen (panel 3 of the panel switch): one page of the image
// library at a time, the records grouped by day, newest first, each day
// introduced by a header box with its date, in a square grid of 2 x 2 to
// 5 x 5 cells. The image review screen opens it in one of three modes: to
// pick the record to review (THUMB_VIEW), or to select records for deletion
// (THUMB_DELETE) or for export (THUMB_EXPORT). A record's selected flag is
// the selection of this screen.
//
// The pages come from KMImageStore::BuildPages; the update dialog
// (KMDialogThumbnailUpdate) fills the day boxes and cells of a page each
// time the page changes. Cells and day boxes keep pointers to records and
// day groups of the library: they are read on the main thread only, under
// the library lock, and the screen lets go of them before it deletes
// records.
#pragma once

#include <array>

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "data/KMImageStore.h"
#include "image/image.h"
#include "ui/KMThumbnailPage.h"
#include "widgets/KMPanelBase.h"
#include "widgets/KMWidgetKit.h"
#include "widgets/wxButtonFix1.h"
#include "widgets/wxCheckBoxFix.h"
#include "widgets/wxStaticTextFix.h"

namespace km {

enum ThumbnailMode : int { THUMB_VIEW = 0, THUMB_DELETE = 1, THUMB_EXPORT = 2 };

constexpr KitRgb ThumbAreaColour{21, 27, 78};
// Point size of the day headers.
constexpr int ThumbDayFontSize = 18;

// The caption of a record on the thumbnail and image review screens: name,
// exposure label, date and time.
wxString RecordCaption(const KMCaptureRecord& record);

// One thumbnail cell: the record's preview, centred, a frame and the
// record's name. The update dialog's worker writes the record, the place
// and the picture under the cell's lock; the screen reads them on the main
// thread.
class KMThumbnailViewer : public wxPanel {
 public:
  KMThumbnailViewer(wxWindow* parent, const wxPoint& position, const wxSize& size);

  // The cell's picture becomes a copy of the image; an image without data
  // leaves the cell without a picture.
  void SetImage(const wxImage& image);
  // The cell's record, place and assigned flag at once (the update's step).
  void Assign(KMCaptureRecord* cellRecord, const wxRect& rect);
  // No record, not assigned; the picture stays.
  void Release();
  KMCaptureRecord* Record();
  bool IsAssigned();
  wxRect CellRect();
  // A copy of the picture (tests and the screen's checks).
  wxImage Image();

  // Paints the whole client area: background, picture, frame, name.
  void Draw(wxDC& dc);

  wxImage image;
  wxMutex imageLock;
  KMCaptureRecord* record = nullptr;
  bool assigned = false;
  wxRect cellRect;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent&) {}
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
};

class KMPanelThumbnail : public KMPanelBase {
 public:
  explicit KMPanelThumbnail(wxWindow* parent);
  ~KMPanelThumbnail() override;

  void OnPanelEnter() override;
  void OnPanelLeave() override;

  // Shows the page: the update dialog fills it, then the assigned day boxes
  // and cells are placed and shown and the paging buttons follow the page.
  void FillPage(int page);
  // A double-click on a cell: in view mode its record opens on the image
  // review screen, when it is still in the library; the select modes
  // ignore double-clicks.
  void OpenCell(KMThumbnailViewer* cell);

  // The record marked in view mode: the review screen sets it from
  // g_itCurrentImage. It keeps the record's identity, so that a record
  // deleted since is never taken for a position in ImageList.
  class Selection {
   public:
    // A position of ImageList (end: none).
    Selection& operator=(KMImageList::iterator position);
    // The record's position in ImageList when it is still there; the
    // caller holds the library lock.
    bool Find(KMImageList::iterator& position) const;
    void Clear() { m_record = nullptr; }

   private:
    const KMCaptureRecord* m_record = nullptr;
  };

  wxButtonFix1* moreButton;
  wxButtonFix1* fewerButton;
  wxButtonFix1* pageUpButton;
  wxButtonFix1* pageDownButton;
  wxButtonFix1* exportButton;
  wxButtonFix1* okButton;
  wxButtonFix1* cancelButton;
  wxStaticTextFix* captionLabel;
  std::array<wxCheckBoxFix*, ThumbDayBoxes> dayBoxes{};
  std::array<KMThumbnailViewer*, ThumbCells> cells{};
  int gridSize = 3;
  int pageIndex = 0;
  int mode = THUMB_VIEW;
  Selection selection;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnDayBox(wxCommandEvent& event);
  void OnTimer(wxTimerEvent&) {}

  // FillPage's first step: every day box and cell hidden and let go.
  void ReleasePage();
  void TapCell(KMThumbnailViewer* cell);
  void RepaintAssignedCells();
  // The cell of that window, or null when it is none of the 25.
  KMThumbnailViewer* CellOf(const wxObject* object) const;
  // OK in the select modes and the hidden Export button.
  void DeleteSelection();
  bool ExportSelection();
  bool AnySelected() const;
  void SetGridSize(int size);

  wxDECLARE_EVENT_TABLE();
};

// The one thumbnail screen; set by its constructor.
extern KMPanelThumbnail* gPanelThumbnail;

}  // namespace km
