#include "data/KMImageStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMLog.h"
#include "KMThread.h"
#include "data/KMDataFolder.h"
#include "data/KMImageTrailer.h"
#include "data/KMState.h"
#include "image/image.h"

namespace km {

std::atomic<int32_t> g_iPagesBuiltFor{0};

// Built on first use and never destroyed: a worker that runs late in the
// shutdown still finds them.
KMDayGroupList& DayGroupList() {
  static KMDayGroupList* list = new KMDayGroupList;
  return *list;
}

KMImageList& ImageList() {
  static KMImageList* list = new KMImageList;
  return *list;
}

KMImagePages& ImagePages() {
  static KMImagePages* pages = new KMImagePages;
  return *pages;
}

KMImageList::iterator& g_itCurrentImage() {
  static KMImageList::iterator* current = new KMImageList::iterator(ImageList().end());
  return *current;
}

wxMutex& ImageStoreMutex() {
  static RecursiveMutex* mutex = new RecursiveMutex;
  return *mutex;
}

// --- KMDayGroup --------------------------------------------------------------

KMDayGroup::KMDayGroup(uint16_t y, uint8_t m, uint8_t d)
    : year(y), month(m), day(d), sortKey(SortKey(y, m, d)) {}

uint32_t KMDayGroup::SortKey(uint16_t y, uint8_t m, uint8_t d) {
  // Unsigned arithmetic: a year before 2017 or a month 0 wraps, as it must.
  return 396u * (uint32_t{y} - 2017u) + 33u * (uint32_t{m} - 1u) + uint32_t{d};
}

namespace {

using RecordIt = std::list<KMCaptureRecord>::iterator;

// Moves the record into the group in number order; records.end(), the
// record untouched, when the number is there.
RecordIt InsertRecord(KMDayGroup& group, KMCaptureRecord&& record) {
  RecordIt it = group.records.begin();
  for (; it != group.records.end(); ++it) {
    if (it->number == record.number) return group.records.end();
    if (it->number < record.number) break;
  }
  RecordIt added = group.records.insert(it, std::move(record));
  added->group = &group;
  return added;
}

}  // namespace

KMCaptureRecord* KMDayGroup::Add(const KMCaptureRecord& record) {
  RecordIt added = InsertRecord(*this, KMCaptureRecord(record));
  return added == records.end() ? nullptr : &*added;
}

void KMDayGroup::Remove(const KMCaptureRecord* record) {
  for (RecordIt it = records.begin(); it != records.end(); ++it) {
    if (&*it == record) {
      records.erase(it);
      return;
    }
  }
}

KMCaptureRecord* KMDayGroup::FindByNumber(int number) {
  for (KMCaptureRecord& record : records)
    if (record.number == number) return &record;
  return nullptr;
}

bool KMDayGroup::IsAllSelected() const {
  for (const KMCaptureRecord& record : records)
    if (record.selected != 1) return false;
  return true;
}

// --- The library -------------------------------------------------------------

namespace {

using GroupIt = KMDayGroupList::iterator;

// Dates are unique in the list and the list is sorted, so searching from the
// newest end finds the same group as from the oldest; the scan and the
// captures mostly ask for the newest day.
GroupIt FindGroup(uint16_t year, uint8_t month, uint8_t day) {
  KMDayGroupList& groups = DayGroupList();
  for (GroupIt it = groups.end(); it != groups.begin();) {
    --it;
    if (it->year == year && it->month == month && it->day == day) return it;
  }
  return groups.end();
}

// Before the first group with a greater key (after those of an equal key).
GroupIt FindOrCreateGroup(uint16_t year, uint8_t month, uint8_t day) {
  GroupIt found = FindGroup(year, month, day);
  KMDayGroupList& groups = DayGroupList();
  if (found != groups.end()) return found;
  const uint32_t key = KMDayGroup::SortKey(year, month, day);
  GroupIt before = groups.end();
  while (before != groups.begin()) {
    GroupIt previous = std::prev(before);
    if (previous->sortKey <= key) break;
    before = previous;
  }
  return groups.emplace(before, year, month, day);
}

// After a change of the records: the pages must be rebuilt and no longer
// refer to removed records; the first record is on display.
void RecordsChanged() {
  ImagePages().clear();
  g_iPagesBuiltFor.store(0);
  g_itCurrentImage() = ImageList().begin();
}

// A copy without its links into the library.
KMCaptureRecord Detached(const KMCaptureRecord& record) {
  KMCaptureRecord copy = record;
  copy.group = nullptr;
  copy.selected = 0;
  copy.listPosition = KMImageList::iterator{};
  return copy;
}

std::string Narrow(const wxString& text) { return std::string(text.utf8_str()); }

// True when anything (a file, a folder, a dangling link) has that name.
bool PathTaken(const wxString& path) {
  struct stat st {};
  return lstat(Narrow(path).c_str(), &st) == 0;
}

const char* const CaptureSuffixes[] = {".tif", "c.tif", ".jpg", ".xml"};

bool AnyCaptureFile(const wxString& fileStem) {
  for (const char* suffix : CaptureSuffixes)
    if (PathTaken(fileStem + suffix)) return true;
  return false;
}

void DeleteCaptureFiles(const wxString& fileStem) {
  for (const char* suffix : CaptureSuffixes) {
    const std::string path = Narrow(fileStem + suffix);
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
      KM_LOG(LOG_WARNING, "%s not deleted: %s", path.c_str(), strerror(errno));
  }
}

void DeleteCaptures(const std::vector<wxString>& fileStems, KMProgress& progress) {
  const size_t n = fileStems.size();
  for (size_t i = 0; i < n; ++i) {
    DeleteCaptureFiles(fileStems[i]);
    progress.store(static_cast<float>(i + 1) / static_cast<float>(n));
  }
  if (n == 0) progress.store(1.0f);
}

// The leading decimal digits of count characters from start; none reads 0.
int LeadingNumber(const wxString& text, size_t start, size_t count) {
  int value = 0;
  for (size_t i = start; i < start + count && i < text.length(); ++i) {
    const wxUniChar c = text[i];
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<int>(c.GetValue() - '0');
  }
  return value;
}

// Puts a copy of the record into the group of its date and its entry into
// ImageList at its place (before the next lower number of the day, or the
// newest record of an older day), and makes it current; null when the day
// holds that number.
KMCaptureRecord* EnterCapture(const KMCaptureRecord& record) {
  AutoMutex lock(ImageStoreMutex());
  GroupIt group = FindOrCreateGroup(record.year, record.month, record.day);
  RecordIt added = InsertRecord(*group, KMCaptureRecord(record));
  if (added == group->records.end()) return nullptr;
  if (added->fileStem.empty()) added->fileStem = added->GetStemName();
  added->selected = 0;
  KMImageList& list = ImageList();
  KMImageList::iterator before = list.end();
  if (std::next(added) != group->records.end()) {
    before = std::next(added)->listPosition;
  } else {
    for (GroupIt older = group; older != DayGroupList().begin();) {
      --older;
      if (!older->records.empty()) {
        before = older->records.front().listPosition;
        break;
      }
    }
  }
  added->listPosition = list.insert(before, &*added);
  RecordsChanged();
  g_itCurrentImage() = added->listPosition;
  return &*added;
}

}  // namespace

namespace KMImageStore {

KMDayGroup* FindOrCreateDayGroup(uint16_t year, uint8_t month, uint8_t day) {
  AutoMutex lock(ImageStoreMutex());
  return &*FindOrCreateGroup(year, month, day);
}

KMDayGroup* FindDayGroup(uint16_t year, uint8_t month, uint8_t day) {
  AutoMutex lock(ImageStoreMutex());
  GroupIt found = FindGroup(year, month, day);
  return found == DayGroupList().end() ? nullptr : &*found;
}

bool FindRecord(uint16_t year, uint8_t month, uint8_t day, int number, KMCaptureRecord& copy) {
  AutoMutex lock(ImageStoreMutex());
  KMDayGroup* group = FindDayGroup(year, month, day);
  KMCaptureRecord* record = group ? group->FindByNumber(number) : nullptr;
  if (!record) return false;
  copy = Detached(*record);
  return true;
}

void Scan(KMProgress& progress) {
  static const wxString TifSuffix(".tif");
  wxArrayString files, folders;
  ListFolder(wxString::FromUTF8(DataFolder), files, folders);
  progress.store(0.0f);

  // The record files are read without the lock; the library changes in one
  // step at the end.
  std::vector<KMCaptureRecord> loaded;
  const size_t n = files.size();
  loaded.reserve(n / 4);  // four files a capture
  for (size_t i = 0; i < n; ++i) {
    progress.store(static_cast<float>(i + 1) / static_cast<float>(n));
    const wxString& name = files[i];
    // "YYYYMMDDNNN.tif" only: the reduced copies ("c.tif") and numbers of
    // four digits are longer.
    if (name.length() != 15 || name.find(TifSuffix) != 11) continue;
    const wxString stem = name.Left(11);
    KMCaptureRecord record;
    record.year = static_cast<uint16_t>(LeadingNumber(name, 0, 4));
    record.month = static_cast<uint8_t>(LeadingNumber(name, 4, 2));
    record.day = static_cast<uint8_t>(LeadingNumber(name, 6, 2));
    record.number = static_cast<uint16_t>(LeadingNumber(name, 8, 3));
    // A date before 2017 comes from a wrong clock or a name that is no
    // date: the capture is kept like any other.
    if (record.year < 2017)
      KM_LOG(LOG_WARNING, "Capture %s is dated before 2017; kept", ToCString(name));
    if (!record.LoadXml()) {
      KM_LOG(LOG_WARNING, "Capture %s has no readable record file; left out", ToCString(name));
      continue;
    }
    record.fileStem = stem;
    loaded.push_back(std::move(record));
  }

  std::vector<const KMCaptureRecord*> repeated;  // logged once the lock is released
  {
    AutoMutex lock(ImageStoreMutex());
    for (KMCaptureRecord& record : loaded) {
      KMDayGroup& group = *FindOrCreateGroup(record.year, record.month, record.day);
      if (InsertRecord(group, std::move(record)) == group.records.end()) repeated.push_back(&record);
    }
    // Newest day first, number descending within a day.
    KMImageList& list = ImageList();
    list.clear();
    KMDayGroupList& groups = DayGroupList();
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
      for (KMCaptureRecord& record : group->records) record.listPosition = list.insert(list.end(), &record);
    }
    RecordsChanged();
  }
  for (const KMCaptureRecord* record : repeated)
    KM_LOG(LOG_WARNING, "Capture %s repeats number %d of its day; left out", ToCString(record->fileStem),
           static_cast<int>(record->number));
  progress.store(1.0f);
}

bool BuildPages(int n, KMProgress& progress) {
  if (n < 1) {
    KM_LOG(LOG_ERROR, "Thumbnail pages of %d x %d refused", n, n);
    return false;
  }
  AutoMutex lock(ImageStoreMutex());
  if (g_iPagesBuiltFor.load() == n) {
    progress.store(0.4f);
    return true;
  }
  g_iPagesBuiltFor.store(n);
  KMImagePages& pages = ImagePages();
  pages.clear();
  const size_t total = ImageList().size();
  size_t placed = 0;
  int rows = 0;
  KMImagePage page;
  // Counts a finished row; N rows make a page.
  auto endRow = [&] {
    if (++rows < n) return;
    pages.push_back(std::move(page));
    page.clear();
    rows = 0;
  };
  KMDayGroupList& groups = DayGroupList();
  for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
    int inRow = 0;
    for (KMCaptureRecord& record : group->records) {
      page.push_back(&record);
      ++placed;
      progress.store(0.4f * static_cast<float>(placed) / static_cast<float>(total));
      if (++inRow == n) {
        inRow = 0;
        endRow();
      }
    }
    if (inRow > 0) endRow();  // a day's last row may be short
  }
  if (!page.empty()) pages.push_back(std::move(page));
  return true;
}

void ClearSelection() {
  AutoMutex lock(ImageStoreMutex());
  for (KMCaptureRecord* record : ImageList()) record->selected = 0;
}

void DeleteAll(KMProgress& progress) {
  std::vector<wxString> stems;
  {
    AutoMutex lock(ImageStoreMutex());
    for (const KMCaptureRecord* record : ImageList()) stems.push_back(record->GetStoredFileStem());
    ImageList().clear();
    DayGroupList().clear();
    RecordsChanged();
  }
  DeleteCaptures(stems, progress);
}

void DeleteSelected(KMProgress& progress) {
  std::vector<wxString> stems;
  {
    AutoMutex lock(ImageStoreMutex());
    KMImageList& list = ImageList();
    for (auto it = list.begin(); it != list.end();) {
      KMCaptureRecord* record = *it;
      if (record->selected == 0) {
        ++it;
        continue;
      }
      stems.push_back(record->GetStoredFileStem());
      it = list.erase(it);
      record->group->Remove(record);
    }
    RecordsChanged();
  }
  DeleteCaptures(stems, progress);
}

void DeleteOldest() {
  wxString stem;
  {
    AutoMutex lock(ImageStoreMutex());
    KMImageList& list = ImageList();
    if (list.empty()) return;
    KMCaptureRecord* record = list.back();
    stem = record->GetStoredFileStem();
    list.pop_back();
    record->group->Remove(record);
    RecordsChanged();
  }
  DeleteCaptureFiles(stem);
}

int ExportSelected(KMProgress& progress) {
  return ExportSelected(progress, g_iSaveType.load(),
                        [](const KMCaptureRecord&, const wxImage& loaded) { return &loaded; });
}

int ExportSelected(KMProgress& progress, int saveType, const KMExportPrepare& prepare) {
  std::vector<KMCaptureRecord> selected;
  {
    AutoMutex lock(ImageStoreMutex());
    for (const KMCaptureRecord* record : ImageList())
      if (record->selected != 0) selected.push_back(Detached(*record));
  }
  const char* extension = saveType == 2 ? ".jpg" : saveType == 3 ? ".bmp" : ".tif";
  const size_t count = selected.size();
  int written = 0;
  int suffix = 1;  // the first record numbers its suffixes from 1, later ones from 0
  wxImage image, eightBit;
  for (size_t k = 1; k <= count; ++k) {
    const KMCaptureRecord& record = selected[k - 1];
    if (!image.LoadFile(record.GetStoredFileStem() + ".tif", wxBITMAP_TYPE_ANY, -1)) {
      KM_LOG(LOG_WARNING, "Export: %s.tif does not load; skipped", ToCString(record.GetStoredFileStem()));
      continue;
    }
    const wxImage* out = prepare(record, image);
    if (!out || !out->IsOk()) continue;
    wxString base = SafePathComponent(record.name);
    if (base.empty()) base = SafePathComponent(record.fileStem.empty() ? record.GetStemName() : record.fileStem);
    wxString path = UsbExportFolder() + "/" + base + extension;
    while (PathTaken(path)) path = UsbExportFolder() + "/" + wxString::Format("%s_%d", base, suffix++) + extension;
    suffix = 0;

    if (saveType == 1 && out->GetBits() != 8) {
      eightBit.ResampleBilinearWide(*out, out->GetWidth(), out->GetHeight(), 8);
      out = &eightBit;
    }
    const std::string narrow = Narrow(path);
    if (out->SaveFile(path) && AppendImageTrailer(record, narrow.c_str())) {
      ++written;
    } else {
      KM_LOG(LOG_ERROR, "Export: %s not written", narrow.c_str());
      unlink(narrow.c_str());  // the name was free: nothing of another file is lost
    }
    progress.store(static_cast<float>(k) / static_cast<float>(count));
  }
  return written;
}

bool NextCapture(uint16_t year, uint8_t month, uint8_t day, KMNextCapture& next) {
  int number = 1;
  {
    AutoMutex lock(ImageStoreMutex());
    GroupIt group = FindGroup(year, month, day);
    if (group != DayGroupList().end() && !group->records.empty())
      number = group->records.front().number + 1;
  }
  KMCaptureRecord named;
  named.year = year;
  named.month = month;
  named.day = day;
  for (; number <= MaxCapturesPerDay; ++number) {
    named.number = static_cast<uint16_t>(number);
    if (!AnyCaptureFile(named.GetFileStem())) break;
  }
  if (number > MaxCapturesPerDay) {
    KM_LOG(LOG_ERROR, "No capture number left on %04d-%02d-%02d: a day holds at most %d captures",
           static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), MaxCapturesPerDay);
    return false;
  }
  next.number = number;
  next.stem = named.GetStemName();
  next.fileStem = named.GetFileStem();
  return true;
}

KMCaptureRecord* AddCapture(const KMCaptureRecord& record) {
  KMCaptureRecord* entered = EnterCapture(record);
  if (!entered) KM_LOG(LOG_ERROR, "Capture %s is in the library already", ToCString(record.GetStemName()));
  return entered;
}

void ClearForTesting() {
  AutoMutex lock(ImageStoreMutex());
  ImageList().clear();
  DayGroupList().clear();
  RecordsChanged();
}

}  // namespace KMImageStore

}  // namespace km
