// The library of captured images: the records grouped by calendar day
// (DayGroupList, oldest day first), every record once in ImageList (newest
// day first, number descending within a day), the record on display
// (g_itCurrentImage) and the thumbnail pages (ImagePages).
//
// Every capture leaves four files in "./storage/sd/data" under its stem
// "YYYYMMDDNNN": ".tif" (the capture), "c.tif" (the reduced copy), ".jpg"
// (the preview) and ".xml" (the record file).
//
// The lists are std::list: records, the references to them and their
// positions stay valid while other records come and go. One library lock,
// ImageStoreMutex, guards every change and every walk of the lists; the
// operations here take it themselves and never hold it across file I/O.
// Code that walks the lists or keeps a record pointer (the screens) holds
// the lock for as long as it does.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <vector>

#include <wx/string.h>
#include <wx/thread.h>

#include "data/KMCaptureRecord.h"
#include "image/image.h"

namespace km {

// Progress of a long operation, 0 to 1, written by its worker and read by
// the progress dialog's timer.
using KMProgress = std::atomic<float>;

// The captures of one calendar day.
class KMDayGroup {
 public:
  KMDayGroup() = default;
  KMDayGroup(uint16_t year, uint8_t month, uint8_t day);
  // Records point at their group: a group is never copied or moved.
  KMDayGroup(const KMDayGroup&) = delete;
  KMDayGroup& operator=(const KMDayGroup&) = delete;

  // 396 x (year - 2017) + 33 x (month - 1) + day, modulo 2^32: a date
  // before 2017 wraps to a large key and sorts after every later day.
  static uint32_t SortKey(uint16_t year, uint8_t month, uint8_t day);

  // Inserts a copy of the record in number order (descending) and points it
  // at this group; the copy, or null when a record of that number is there.
  KMCaptureRecord* Add(const KMCaptureRecord& record);
  // Erases the record that is this object (by identity); nothing when it is
  // not in this group.
  void Remove(const KMCaptureRecord* record);
  KMCaptureRecord* FindByNumber(int number);
  // True when every record is selected (true for an empty group).
  bool IsAllSelected() const;

  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint32_t sortKey = 1;  // the key of 1 January 2017
  std::list<KMCaptureRecord> records;  // number descending
};

using KMDayGroupList = std::list<KMDayGroup>;
// One thumbnail page: its records in row order. Rows are not stored: a new
// row starts where the day changes or a row holds N thumbnails.
using KMImagePage = std::vector<KMCaptureRecord*>;
using KMImagePages = std::list<KMImagePage>;

// The process-wide lists, built on first use and never destroyed.
KMDayGroupList& DayGroupList();
KMImageList& ImageList();
KMImagePages& ImagePages();
// Position in ImageList of the record on display; ImageList().end() when
// the list is empty.
KMImageList::iterator& g_itCurrentImage();
// Grid size the pages were built for; 0: they must be rebuilt. Every
// operation that adds or removes records sets it to 0.
extern std::atomic<int32_t> g_iPagesBuiltFor;

// The library lock (recursive); taken alone.
wxMutex& ImageStoreMutex();

// Highest number of the day in every file name: three digits.
constexpr int MaxCapturesPerDay = 999;

// What the capture worker needs to write a new capture of a day.
struct KMNextCapture {
  int number = 0;
  wxString stem;      // "YYYYMMDDNNN"
  wxString fileStem;  // "./storage/sd/data/" + stem
};

namespace KMImageStore {

// The group of that date, created in date order when missing. The pointer
// stays valid until DeleteAll; the caller holds ImageStoreMutex while it
// uses it.
KMDayGroup* FindOrCreateDayGroup(uint16_t year, uint8_t month, uint8_t day);
// The group of that date, or null; creates nothing. The caller holds
// ImageStoreMutex while it uses the result.
KMDayGroup* FindDayGroup(uint16_t year, uint8_t month, uint8_t day);
// Copies the record of that date and number under the lock, without its
// links into the library (group null, not selected); false when there is
// none. Creates nothing: the web's look-up.
bool FindRecord(uint16_t year, uint8_t month, uint8_t day, int number, KMCaptureRecord& copy);

// Rebuilds the library from the data folder: every "YYYYMMDDNNN.tif" whose
// record file loads joins the group of the date the record file gives.
// Other names are passed over; a capture whose record file does not load is
// left out with its files kept. Names that read before 2017 are taken in
// (their groups sort last) and logged; nothing is deleted. ImageList is
// built anew from the groups, the first record becomes current.
void Scan(KMProgress& progress);

// Cuts the records into pages of N rows of at most N thumbnails, newest
// day first, every row from one day. Nothing but progress 0.4 when the
// pages stand for N already. False, with a log line and nothing changed,
// for N below 1.
bool BuildPages(int n, KMProgress& progress);

// Clears the selection of every record.
void ClearSelection();

// Remove every record, or the selected ones, or the last of ImageList (the
// oldest day's lowest number) from the library, then delete the files of
// their stems (failures ignored). The first record becomes current, the
// pages are emptied and must be rebuilt.
void DeleteAll(KMProgress& progress);
void DeleteSelected(KMProgress& progress);
void DeleteOldest();

// What an export makes of a loaded capture before it is written (levels,
// annotations, zoom cut, information stamp): the image to write, owned by
// the step and valid until its next call, or null to pass the record over
// (the step logs why). It runs on the exporting thread.
using KMExportPrepare =
    std::function<const wxImage*(const KMCaptureRecord& record, const wxImage& loaded)>;

// Copies the selected captures to UsbExportFolder as record name plus the
// extension of g_iSaveType (".jpg" for 2, ".bmp" for 3, else ".tif"; an
// 8-bit TIFF for 1), each followed by its information trailer. The name is
// reduced to one safe path component; an existing file is never replaced:
// the name takes the suffix "_%d" until it is free, numbered from 1 for the
// first record written in the run and from 0 for later ones. A capture that
// does not load is skipped; a file that could not be written is removed and
// logged, and gets no trailer. The progress is the share of the selected
// records done, advanced for each record written. Returns the number of
// files written. The selection stays as it was.
int ExportSelected(KMProgress& progress);
// The same for that save type, with the image to write made by prepare from
// each loaded capture; with save type 1 a 16-bit result is written as its
// 8-bit copy.
int ExportSelected(KMProgress& progress, int saveType, const KMExportPrepare& prepare);

// The number and stem of the next capture of a day: one above the day's
// highest number (1 for a day without captures), moved on past every stem
// that already has a file on disk. False, with a log line, once the number
// would pass MaxCapturesPerDay.
bool NextCapture(uint16_t year, uint8_t month, uint8_t day, KMNextCapture& next);
// Enters a capture whose files and record file are written: a copy goes
// into the group of its date, its reference into ImageList at its place,
// it becomes current, and the pages must be rebuilt. The copy, or null
// when the day holds that number already.
KMCaptureRecord* AddCapture(const KMCaptureRecord& record);

// Empties the lists without touching any file (tests and benchmarks).
void ClearForTesting();

}  // namespace KMImageStore

}  // namespace km
