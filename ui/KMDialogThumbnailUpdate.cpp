/*
 * Fills one page of the thumbnail screen from a worker thread. Work builds the pages, takes the
 * wanted one and walks its entries; the walk reports headers, cells and pictures to PanelSink,
 * which writes them into the panel. Header boxes are changed through the main thread, cells
 * directly from the worker.
 */
#include "ui/KMDialogThumbnailUpdate.h"

#include <vector>

#include "ui/KMPanelThumbnail.h"
#include "ui/KMThumbnailPage.h"

namespace km {

namespace {

// Centred on the screen, not on the parent; no sleep reset.
ProgressDialogParams UpdateParams() {
  ProgressDialogParams params;
  params.centre = false;
  return params;
}

// The thumbnail screen as the walk fills it.
class PanelSink : public ThumbnailPageSink {
 public:
  PanelSink(KMProgressDialog& dialog, KMPanelThumbnail& panel) : m_dialog(dialog), m_panel(panel) {}

  wxSize DayHeader(int row, const ThumbnailPageEntry& entry, int cellHeight) override {
    wxSize size;
    // The lambda fills the local size by reference, so this call must not return before the lambda
    // has run.
    m_dialog.RunOnMainThread([&] {
      wxCheckBoxFix* box = m_panel.dayBoxes[row];
      // Label and place are set before the test below, since the size is returned even for a row
      // where no day starts.
      box->SetLabelAndFontSize(entry.dayLabel, ThumbDayFontSize);
      size = box->GetSize();
      box->homePos = DayHeaderHome(size.x, cellHeight, row);
      if (!entry.firstOfDay) return;
      // Only the row where the day starts shows its header.
      box->assigned = true;
      box->checked = entry.dayAllSelected;
      box->dayGroup = entry.group;
    });
    return size;
  }
  void Cell(int index, KMCaptureRecord* record, const wxRect& rect) override {
    m_panel.cells[index]->Assign(record, rect);
  }
  void Picture(int index, const wxImage& picture) override { m_panel.cells[index]->SetImage(picture); }

 private:
  KMProgressDialog& m_dialog;
  KMPanelThumbnail& m_panel;
};

}  // namespace

KMDialogThumbnailUpdate::KMDialogThumbnailUpdate(KMPanelThumbnail* parent, int page)
    : KMProgressDialog(parent, "Update", wxPoint(0, 325), wxSize(924, 50), UpdateParams()),
      pageIndex(page),
      m_panel(parent) {
  CentreOnScreen(wxBOTH);
  StartWorker();
}

KMDialogThumbnailUpdate::~KMDialogThumbnailUpdate() { WaitForWorker(); }

void KMDialogThumbnailUpdate::Work() {
  const int n = m_panel->gridSize;
  KMImageStore::BuildPages(n, progress);
  std::vector<ThumbnailPageEntry> entries;
  const int taken = TakeThumbnailPage(pageIndex, entries);
  if (taken < 0) return;
  // A negative result has already returned, leaving both page numbers as they were.
  pageIndex = taken;
  PanelSink sink(*this, *m_panel);
  WalkThumbnailPage(n, entries, sink, progress, m_loaded, m_picture);
  m_panel->pageIndex = pageIndex;
}

}  // namespace km
