/*
 * Turns one page of the library into grid places and pictures in two steps. TakeThumbnailPage
 * copies the page under the library lock; WalkThumbnailPage works on the copies without taking
 * that lock, so loading previews does not hold it. The walk passes record pointers on and compares
 * group pointers, but dereferences neither.
 */
#include "ui/KMThumbnailPage.h"

#include <algorithm>
#include <iterator>

#include "KMThread.h"

namespace km {

wxSize ThumbnailCellSize(int n) {
  if (n < 1) return wxSize(0, 0);
  return wxSize(static_cast<int>(819.2 / n), static_cast<int>(560.0 / n));
}

int TakeThumbnailPage(int pageIndex, std::vector<ThumbnailPageEntry>& entries) {
  entries.clear();
  AutoMutex lock(ImageStoreMutex());
  const KMImagePages& pages = ImagePages();
  if (pages.empty()) return -1;
  int index = std::max(pageIndex, 0);
  // With 4 pages, index 9 becomes 3 and index -2 becomes 0.
  if (index >= static_cast<int>(pages.size())) index = static_cast<int>(pages.size()) - 1;
  const KMImagePage& page = *std::next(pages.begin(), index);
  entries.reserve(page.size());
  for (KMCaptureRecord* record : page) {
    ThumbnailPageEntry entry;
    entry.record = record;
    entry.group = record->group;
    if (entry.group) {
      entry.dayLabel = wxString::Format("%04d/%02d/%02d", int(entry.group->year), int(entry.group->month),
                                        int(entry.group->day));
      // Compares identity with the group's front record, so a day continued from the previous page
      // stays false.
      entry.firstOfDay = &entry.group->records.front() == record;
      entry.dayAllSelected = entry.group->IsAllSelected();
    }
    entry.preview = record->GetStoredFileStem() + ".jpg";
    entries.push_back(std::move(entry));
  }
  return index;
}

wxPoint DayHeaderHome(int boxWidth, int cellHeight, int row) {
  return wxPoint(static_cast<int>((819.2 - boxWidth) / 2.0), cellHeight * row);
}

void WalkThumbnailPage(int n, const std::vector<ThumbnailPageEntry>& entries, ThumbnailPageSink& sink,
                       KMProgress& progress, wxImage& loaded, wxImage& picture) {
  const wxSize cell = ThumbnailCellSize(n);
  const KMDayGroup* currentDay = nullptr;
  bool started = false;
  int row = -1, column = 0, boxHeight = 0;
  wxSize pictureSize;
  const size_t total = entries.size();
  size_t count = 1;
  for (const ThumbnailPageEntry& entry : entries) {
    // A first entry without a group equals the initial null currentDay; started makes it open a
    // row all the same.
    if (started && entry.group == currentDay) {
      // For n = 3, a day's fourth record moves to column 0 of the next row, keeping boxHeight.
      if (column == n) {
        column = 0;
        ++row;
      }
    } else {
      ++row;
      column = 0;
      if (row >= n || row >= ThumbDayBoxes) break;  // the pages hold n rows
      boxHeight = sink.DayHeader(row, entry, cell.y).y;
      pictureSize.y = cell.y - boxHeight;
      // A cell height of 186 and a header of 30 leave 156, so the width is 207.
      pictureSize.x = static_cast<int>(pictureSize.y * 1.33);
      currentDay = entry.group;
      started = true;
    }
    if (row >= n || row >= ThumbDayBoxes) break;
    const int index = row * n + column;
    sink.Cell(index, entry.record, wxRect(cell.x * column, cell.y * row + boxHeight, cell.x, pictureSize.y));
    // A preview that does not load leaves the cell without a picture.
    const bool shown = pictureSize.x > 0 && pictureSize.y > 0 && loaded.LoadFile(entry.preview, wxBITMAP_TYPE_ANY, -1) &&
                       picture.ResampleNearest(loaded, pictureSize.x, pictureSize.y, 8);
    // After a failed load, picture may still hold the previous cell's pixels, so an empty image
    // goes out instead.
    sink.Picture(index, shown ? picture : wxImage());
    // The fifth of ten records gives 0.7, the last 1.
    progress.store(static_cast<float>(count) / static_cast<float>(total) * 0.6f + 0.4f);
    ++count;
    ++column;
  }
}

}  // namespace km
