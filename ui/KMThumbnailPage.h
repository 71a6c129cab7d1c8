// The layout of one thumbnail page, without windows: the page's records
// copied out of the library, and the walk that gives every day header its
// row and every record its cell, place and preview picture.
//
// The page is N rows of N cells of cellW x cellH (ThumbnailCellSize) over
// the 819 x 560 thumbnail area. A new day starts a new row, and a row holds
// at most N records of one day. Every row of a day reserves the height of
// the day's header at its top; only the row where the day starts in the
// library shows the header (a day continued from the previous page keeps
// the height without a header). The pictures are the preview JPEGs,
// resampled by nearest neighbour to truncated((cellH - header) x 1.33) by
// cellH - header at 8 bits.
#pragma once

#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "data/KMImageStore.h"
#include "image/image.h"

namespace km {

// The thumbnail area of the screen, its colour, and the most day headers
// and cells a page can show.
constexpr int ThumbAreaWidth = 819;
constexpr int ThumbAreaHeight = 560;
constexpr int ThumbDayBoxes = 5;
constexpr int ThumbCells = 25;
constexpr int ThumbGridMin = 2;
constexpr int ThumbGridMax = 5;

// truncated(819.2 / n) x truncated(560.0 / n): 409 x 280, 273 x 186,
// 204 x 140, 163 x 112 for n = 2 to 5.
wxSize ThumbnailCellSize(int n);

// One record of a page as the walk needs it, copied under the library lock.
struct ThumbnailPageEntry {
  KMCaptureRecord* record = nullptr;
  KMDayGroup* group = nullptr;
  wxString dayLabel;         // "%04d/%02d/%02d" of the group
  bool firstOfDay = false;   // the group's newest record
  bool dayAllSelected = false;
  wxString preview;          // the record's preview JPEG
};

// Copies the page of that index, or the last page when there are fewer
// (the first for an index below 0); returns the index taken, -1 when there
// are no pages.
int TakeThumbnailPage(int pageIndex, std::vector<ThumbnailPageEntry>& entries);

// What the walk hands out.
class ThumbnailPageSink {
 public:
  virtual ~ThumbnailPageSink() = default;
  // A day starts at the row: the header box of the row takes the entry's
  // day label and goes to its home (DayHeaderHome); when the entry starts
  // its day, the box stands for the entry's group and takes the group's
  // value. Returns the box's size with its label.
  virtual wxSize DayHeader(int row, const ThumbnailPageEntry& entry, int cellHeight) = 0;
  // The cell of that index holds the record at the rectangle.
  virtual void Cell(int index, KMCaptureRecord* record, const wxRect& rect) = 0;
  // The cell's picture; an image without data when the preview did not
  // load (the cell then shows no picture).
  virtual void Picture(int index, const wxImage& picture) = 0;
};

// Where the header of a box of that width goes on the row: centred over
// the area, truncated((819.2 - width) / 2), at cellH x row.
wxPoint DayHeaderHome(int boxWidth, int cellHeight, int row);

// Walks the entries for an N x N page, writing progress count / entries x
// 0.6 + 0.4 after each record. The work images are kept by the caller from
// one run to the next.
void WalkThumbnailPage(int n, const std::vector<ThumbnailPageEntry>& entries, ThumbnailPageSink& sink,
                       KMProgress& progress, wxImage& loaded, wxImage& picture);

}  // namespace km
