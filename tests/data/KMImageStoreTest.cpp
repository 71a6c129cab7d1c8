/*
 * Tests the library of stored captures: filling it from the data folder, keeping it ordered,
 * paging, deleting, numbering new captures and exporting them. The tests act through KMImageStore
 * and then read the state it shares: the day groups that own the records, ImageList and ImagePages
 * that point to them, and the current position. LibraryInvariants checks these against each other
 * after changes. As this state outlives a test, the fixture clears it before and after each one.
 * Scans need files on disk beforehand, while AddCapture enters a record directly.
 */
#include "data/KMImageStore.h"

#include <sys/stat.h>

#include <cstring>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DataTestSupport.h"
#include "KMDefine.h"
#include "KMGlobals.h"
#include "KMTestSupport.h"
#include "KMThread.h"
#include "data/KMImageTrailer.h"
#include "data/KMState.h"
#include "image/image.h"
#include "image/imageinit.h"

namespace km {
namespace {

using test::FileExists;
using test::ReadFile;
using test::WriteFile;

// Ends with a slash, so that a stem and a suffix can be appended directly.
const std::string Data = "./storage/sd/data/";

// A record as a high-resolution capture names it.
KMCaptureRecord Dated(uint16_t year, uint8_t month, uint8_t day, uint16_t number) {
  // The qualified call is needed, as the function here has the same name and parameters. Only name
  // differs from the shared helper; fileStem is left unset.
  KMCaptureRecord r = test::Dated(year, month, day, number);
  r.name = r.GetStemName() + "H";
  return r;
}

// Unlike a stem, the label leaves the number unpadded: 2017-03-15#2. Select compares whole labels,
// so its callers must spell them exactly like this.
std::string Label(const KMCaptureRecord& r) {
  return FormatCLocale("%04d-%02d-%02d#%d", r.year, r.month, r.day, r.number);
}

// Builds strings while the lock is held, so the result stays valid when the records are later
// changed or deleted.
std::vector<std::string> ListedLabels() {
  AutoMutex lock(ImageStoreMutex());
  std::vector<std::string> labels;
  for (const KMCaptureRecord* r : ImageList()) labels.push_back(Label(*r));
  return labels;
}

// Every rule the library keeps between operations: groups in key order with
// unique dates and their own keys, records number descending and pointing at
// their group, ImageList holding each record exactly once in the order of
// the groups from the newest, each record's listPosition naming its own
// entry, the current position inside the list, pages only of live records.
::testing::AssertionResult LibraryInvariants() {
  // Held to the end, so that all the lists are compared in one and the same state.
  AutoMutex lock(ImageStoreMutex());
  const KMDayGroupList& groups = DayGroupList();
  std::set<std::string> dates;
  const KMDayGroup* previous = nullptr;
  for (const KMDayGroup& g : groups) {
    const std::string date = FormatCLocale("%d-%d-%d", g.year, g.month, g.day);
    if (!dates.insert(date).second) return ::testing::AssertionFailure() << "two groups of " << date;
    if (g.sortKey != KMDayGroup::SortKey(g.year, g.month, g.day))
      return ::testing::AssertionFailure() << date << " has key " << g.sortKey;
    // Equal keys are allowed, because different dates can share one: 2017-1-1 and 2017-0-34 both
    // have key 1. Only a falling key breaks the order.
    if (previous && previous->sortKey > g.sortKey)
      return ::testing::AssertionFailure() << date << " sorts before an older key";
    previous = &g;
    // Larger than any 16-bit number, so the first record of a group passes. The test with >= then
    // refuses repeated numbers as well as rising ones.
    int last = 1 << 30;
    for (const KMCaptureRecord& r : g.records) {
      if (r.number >= last) return ::testing::AssertionFailure() << Label(r) << " out of number order";
      last = r.number;
      if (r.group != &g) return ::testing::AssertionFailure() << Label(r) << " points at another group";
    }
  }
  // The groups run from the lowest key to the highest and ImageList the other way, hence the
  // reverse walk. The records inside a group are in descending order already and are taken
  // forwards.
  std::vector<const KMCaptureRecord*> expected;
  for (auto g = groups.rbegin(); g != groups.rend(); ++g)
    for (const KMCaptureRecord& r : g->records) expected.push_back(&r);
  KMImageList& list = ImageList();
  std::vector<const KMCaptureRecord*> listed(list.begin(), list.end());
  // Comparing the addresses in sequence finds a missing, doubled, foreign or misplaced entry in a
  // single step.
  if (listed != expected) return ::testing::AssertionFailure() << "ImageList is not the groups' order";
  // The end of the list is a valid current position too; it is the one an empty library has.
  bool currentFound = g_itCurrentImage() == list.end();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->listPosition != it) return ::testing::AssertionFailure() << Label(**it) << ": listPosition";
    if (it == g_itCurrentImage()) currentFound = true;
  }
  if (!currentFound) return ::testing::AssertionFailure() << "g_itCurrentImage is not in ImageList";
  // Page entries are looked up by address and not dereferenced, so a pointer to a deleted record
  // is reported instead of being followed.
  const std::set<const KMCaptureRecord*> live(expected.begin(), expected.end());
  for (const KMImagePage& page : ImagePages())
    for (const KMCaptureRecord* r : page)
      if (!live.count(r)) return ::testing::AssertionFailure() << "a page refers to a removed record";
  return ::testing::AssertionSuccess();
}

// Gives each test an empty data folder and an empty library, and puts the save type back
// afterwards, since the export tests change that global setting.
class ImageStoreTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(MakeFolderPath("./storage/sd/data", 0777));
    KMImageStore::ClearForTesting();
    m_saveType = g_iSaveType.load();
  }
  void TearDown() override {
    // The library is emptied before the base class finishes, so no record outlives the folder its
    // files were in.
    KMImageStore::ClearForTesting();
    g_iSaveType.store(m_saveType);
    TempDirTest::TearDown();
  }

  // The four files of a capture named stem whose record file holds record.
  static void WriteCapture(const std::string& stem, const KMCaptureRecord& record) {
    // The image files merely hold the stem as text. That is enough for scanning and deleting,
    // which these tests check by file name; exporting needs a real image.
    for (const char* suffix : {".tif", "c.tif", ".jpg"}) ASSERT_TRUE(WriteFile(Data + stem + suffix, stem));
    // The record file goes under stem, whatever date and number it holds;
    // a record file that its own fields name is put aside meanwhile.
    const std::string own = Data + std::string(record.GetStemName().utf8_str()) + ".xml";
    const std::string target = Data + stem + ".xml";
    // SaveXml names the file after the record, which may be the name of a capture written earlier.
    // With stem 20170321001 and a record of 15 March number 2, it would overwrite 20170315002.xml,
    // so that file is moved away first and moved back at the end.
    const bool aside = own != target && FileExists(own);
    if (aside) {
      ASSERT_EQ(rename(own.c_str(), (own + ".aside").c_str()), 0);
    }
    ASSERT_TRUE(record.SaveXml());
    // Puts the record under the wanted stem: a record of 16 March number 7 is saved as
    // 20170316007.xml and becomes, for example, 20170320005.xml.
    if (own != target) {
      ASSERT_EQ(rename(own.c_str(), target.c_str()), 0);
    }
    if (aside) {
      ASSERT_EQ(rename((own + ".aside").c_str(), own.c_str()), 0);
    }
  }
  // The usual case, where the files are named after the record's own date and number.
  static void WriteCapture(uint16_t year, uint8_t month, uint8_t day, uint16_t number) {
    const KMCaptureRecord r = Dated(year, month, day, number);
    WriteCapture(std::string(r.GetStemName().utf8_str()), r);
  }
  // True as soon as one of the four files exists. A false result therefore means that all are
  // gone, while a true one does not mean that the capture is complete.
  static bool HasFiles(const std::string& stem) {
    for (const char* suffix : {".tif", "c.tif", ".jpg", ".xml"})
      if (FileExists(Data + stem + suffix)) return true;
    return false;
  }
  static void Scan() {
    // Starts between the two ends, so that a Scan which never touched the progress would not pass
    // for a finished one.
    KMProgress progress{0.5f};
    KMImageStore::Scan(progress);
    EXPECT_EQ(progress.load(), 1.0f);
  }
  // Replaces the whole selection: records that are not named lose their mark, and labels that
  // match no record have no effect.
  static void Select(const std::set<std::string>& labels) {
    AutoMutex lock(ImageStoreMutex());
    for (KMCaptureRecord* r : ImageList()) r->selected = labels.count(Label(*r)) ? 1 : 0;
  }

 private:
  int32_t m_saveType = 0;
};

TEST_F(ImageStoreTest, ScanTakesCapturesByNameAndPlacesThemByTheirRecordFiles) {
  WriteCapture(2017, 3, 15, 1);
  WriteCapture(2017, 3, 15, 2);
  WriteCapture(2017, 3, 16, 1);
  // A record file naming another date and number than its file: the
  // capture goes under the record's date.
  WriteCapture("20170320005", Dated(2017, 3, 16, 7));
  // Names that read before 2017 are kept: a wrong clock, and a prefix that
  // is no number (its record file is missing, so it is left out).
  WriteCapture(2016, 12, 31, 1);
  ASSERT_TRUE(WriteFile(Data + "abcd0101001.tif", "x"));
  // Orphans: an image without record file, a record file without image.
  ASSERT_TRUE(WriteFile(Data + "20170317001.tif", "x"));
  WriteCapture(2017, 3, 18, 1);
  // Takes away the image only, which leaves a record file that no capture name leads to.
  ASSERT_EQ(unlink((Data + "20170318001.tif").c_str()), 0);
  // The second record file of one day and number is refused.
  WriteCapture("20170321001", Dated(2017, 3, 15, 2));
  // Names that are no capture.
  for (const char* name : {"201703150011.tif", "2017031500.tif", "20170315001.tif.bak", "2017.tif001.tif",
                           "20170315001.TIF", "state.xml"})
    ASSERT_TRUE(WriteFile(Data + name, "x"));
  // A folder with the name of a capture must not be taken for one.
  ASSERT_TRUE(MakeFolderPath(Data + "20170322001.tif", 0777));

  test::LogCapture log;
  Scan();
  ASSERT_TRUE(LibraryInvariants());
  // Newest day first; the day of 2016 sorts after every later one.
  const std::vector<std::string> order = {"2016-12-31#1", "2017-03-16#7", "2017-03-16#1", "2017-03-15#2",
                                          "2017-03-15#1"};
  EXPECT_EQ(ListedLabels(), order);
  {
    AutoMutex lock(ImageStoreMutex());
    std::vector<std::string> days;
    for (const KMDayGroup& g : DayGroupList()) days.push_back(FormatCLocale("%d-%d-%d", g.year, g.month, g.day));
    // The groups themselves are in rising key order with 2016 at the end; ImageList runs backwards
    // through them, which is why 2016 comes first there.
    EXPECT_EQ(days, (std::vector<std::string>{"2017-3-15", "2017-3-16", "2016-12-31"}));
    // After a scan the first entry of the list is current, and no grid size counts as built.
    EXPECT_EQ(*g_itCurrentImage(), ImageList().front());
    EXPECT_EQ(g_iPagesBuiltFor.load(), 0);
  }
  // The capture is found under the date and number in its record file, yet it keeps the stem of
  // the file it came from. Later loading and deleting depend on that stem.
  KMCaptureRecord moved;
  ASSERT_TRUE(KMImageStore::FindRecord(2017, 3, 16, 7, moved));
  EXPECT_EQ(moved.fileStem, "20170320005");
  EXPECT_EQ(moved.GetStoredFileStem(), "./storage/sd/data/20170320005");

  // Nothing is deleted.
  for (const char* stem : {"20161231001", "abcd0101001", "20170317001", "20170318001", "20170321001"})
    EXPECT_TRUE(HasFiles(stem)) << stem;
  EXPECT_TRUE(FileExists(Data + "20161231001.tif"));
  EXPECT_TRUE(log.Contains("20161231001.tif is dated before 2017; kept"));
  EXPECT_TRUE(log.Contains("abcd0101001.tif is dated before 2017; kept"));
  EXPECT_TRUE(log.Contains("20170317001.tif has no readable record file; left out"));
  EXPECT_TRUE(log.Contains("20170321001 repeats number 2 of its day; left out"));
  // abcd0101001 is counted although it was first logged as kept: its name passes, but the record
  // file is missing. The record file without an image, 20170318001, gives no such message.
  EXPECT_EQ(log.Count("left out"), 3u) << "abcd0101001, 20170317001, 20170321001";

  // A second scan adds nothing twice.
  Scan();
  ASSERT_TRUE(LibraryInvariants());
  EXPECT_EQ(ListedLabels(), order);
}

TEST_F(ImageStoreTest, DayGroupsSortByKeyAndDatesBefore2017Last) {
  struct Case {
    uint16_t year;
    uint8_t month, day;
    uint32_t key;
  };
  // The keys fit 396 for a year after 2017, 33 for a month after January and 1 for a day: 15 March
  // 2017 gives 2 * 33 + 15 = 81 and 1 January 2018 gives 396 + 1 = 397. For 31 December 2016 the
  // sum is -396 + 363 + 31 = -2, which wraps to 0xFFFFFFFE as an unsigned number and so sorts
  // last.
  const Case keys[] = {
      {2017, 1, 1, 1}, {2017, 3, 15, 81}, {2018, 1, 1, 397}, {2016, 12, 31, 0xFFFFFFFEu},
  };
  for (const Case& c : keys) EXPECT_EQ(KMDayGroup::SortKey(c.year, c.month, c.day), c.key) << c.year;
  EXPECT_EQ(KMDayGroup().sortKey, 1u);

  KMImageStore::FindOrCreateDayGroup(2018, 1, 1);
  KMImageStore::FindOrCreateDayGroup(2016, 12, 31);
  KMImageStore::FindOrCreateDayGroup(2017, 3, 15);
  // 2017-00-34 and 2017-01-01 share the key 1: the later one goes after.
  KMImageStore::FindOrCreateDayGroup(2017, 1, 1);
  KMImageStore::FindOrCreateDayGroup(2017, 0, 34);
  // Asking for a date that is there returns the existing group; a second one would break the rule
  // of unique dates.
  KMDayGroup* again = KMImageStore::FindOrCreateDayGroup(2017, 3, 15);
  EXPECT_EQ(again, KMImageStore::FindDayGroup(2017, 3, 15));
  // Unlike FindOrCreateDayGroup, this look-up adds nothing for an unknown date, as the list of
  // five days below confirms.
  EXPECT_EQ(KMImageStore::FindDayGroup(2019, 1, 1), nullptr);
  std::vector<std::string> days;
  for (const KMDayGroup& g : DayGroupList()) days.push_back(FormatCLocale("%d-%d-%d", g.year, g.month, g.day));
  EXPECT_EQ(days, (std::vector<std::string>{"2017-1-1", "2017-0-34", "2017-3-15", "2018-1-1", "2016-12-31"}));
  EXPECT_TRUE(LibraryInvariants());
}

TEST_F(ImageStoreTest, DayGroupAddKeepsNumbersDescendingAndUnique) {
  KMDayGroup group(2017, 3, 15);
  EXPECT_TRUE(group.IsAllSelected()) << "an empty group";
  // Added out of order, so that Add has to insert at the front, at the end and in between.
  for (int number : {2, 5, 1, 3}) ASSERT_NE(group.Add(Dated(2017, 3, 15, number)), nullptr);
  EXPECT_EQ(group.Add(Dated(2017, 3, 15, 3)), nullptr) << "a number that is there";
  std::vector<int> numbers;
  for (const KMCaptureRecord& r : group.records) {
    numbers.push_back(r.number);
    // Add sets the back pointer itself; the records passed in belong to no group.
    EXPECT_EQ(r.group, &group);
  }
  EXPECT_EQ(numbers, (std::vector<int>{5, 3, 2, 1}));

  KMCaptureRecord* three = group.FindByNumber(3);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(group.FindByNumber(4), nullptr);
  // Remove goes by the address of the record and not by its contents, so passing a copy takes
  // nothing out.
  const KMCaptureRecord copy = *three;
  group.Remove(&copy);  // an equal record that is not in the group
  EXPECT_EQ(group.records.size(), 4u);
  group.Remove(three);
  EXPECT_EQ(group.FindByNumber(3), nullptr);

  for (KMCaptureRecord& r : group.records) r.selected = 1;
  EXPECT_TRUE(group.IsAllSelected());
  // A single unselected record is enough to make the answer false.
  group.records.back().selected = 0;
  EXPECT_FALSE(group.IsAllSelected());
}

// Pages for the days given by their record counts, newest day first; each
// record is named by its day's letter and number.
struct PagesCase {
  // An entry of 0 stands for a day that has a group but no records.
  std::vector<int> days;
  int n;
  std::vector<std::string> pages;
};

TEST_F(ImageStoreTest, PagesHoldNRowsOfAtMostNThumbnailsEachFromOneDay) {
  // A new day starts a new row even if the last row has room. With days of 5 and 1 records and n =
  // 2, the rows are a5 a4, a3 a2, a1 and b1; two rows make a page, so a1 and b1 share the second.
  // With n = 3 the seven records of one day form rows of 3, 3 and 1 and fit on one page.
  const PagesCase cases[] = {
      {{5, 1}, 2, {"a5 a4 a3 a2", "a1 b1"}},
      {{5, 1}, 1, {"a5", "a4", "a3", "a2", "a1", "b1"}},
      {{2, 2, 2}, 3, {"a2 a1 b2 b1 c2 c1"}},
      {{7}, 3, {"a7 a6 a5 a4 a3 a2 a1"}},
      {{7}, 2, {"a7 a6 a5 a4", "a3 a2 a1"}},
      {{4, 0, 1}, 2, {"a4 a3 a2 a1", "c1"}},  // an empty day gives no row
      {{}, 3, {}},
  };
  for (const PagesCase& c : cases) {
    KMImageStore::ClearForTesting();
    // Keyed by address, because the pages point to the records held in the library and not to
    // copies.
    std::map<const KMCaptureRecord*, std::string> names;
    const int count = static_cast<int>(c.days.size());
    for (int d = 0; d < count; ++d) {
      const uint8_t day = static_cast<uint8_t>(28 - d);  // the first is the newest
      // Created explicitly, since AddCapture is not called for a day with 0 records and the empty
      // group would otherwise be missing.
      KMImageStore::FindOrCreateDayGroup(2020, 2, day);
      for (int number = 1; number <= c.days[d]; ++number) {
        KMCaptureRecord* r = KMImageStore::AddCapture(Dated(2020, 2, day, static_cast<uint16_t>(number)));
        ASSERT_NE(r, nullptr);
        names[r] = std::string(1, static_cast<char>('a' + d)) + std::to_string(number);
      }
    }
    KMProgress progress{0};
    ASSERT_TRUE(KMImageStore::BuildPages(c.n, progress));
    std::vector<std::string> pages;
    for (const KMImagePage& page : ImagePages()) {
      std::string text;
      for (const KMCaptureRecord* r : page) text += (text.empty() ? "" : " ") + names[r];
      pages.push_back(text);
    }
    EXPECT_EQ(pages, c.pages) << c.n << " x " << c.n << " over " << count << " days";
    // The grid size is recorded even when an empty library gives no pages.
    EXPECT_EQ(g_iPagesBuiltFor.load(), c.n);
    if (!names.empty()) {
      // BuildPages leaves the progress at 0.4 and not at 1. The value is checked only where there
      // are records.
      EXPECT_FLOAT_EQ(progress.load(), 0.4f);
    }
    EXPECT_TRUE(LibraryInvariants());
  }
}

TEST_F(ImageStoreTest, PagesStandUntilTheGridOrTheRecordsChange) {
  for (int number = 1; number <= 3; ++number) KMImageStore::AddCapture(Dated(2020, 2, 1, static_cast<uint16_t>(number)));
  KMProgress progress{0};
  ASSERT_TRUE(KMImageStore::BuildPages(2, progress));
  // The address of the first page is kept to tell whether the second call built the list anew.
  const KMImagePage* first = &ImagePages().front();
  // Set back to show that a call which finds its pages ready still reports the same progress as
  // one that builds them.
  progress = 0;
  ASSERT_TRUE(KMImageStore::BuildPages(2, progress));
  EXPECT_EQ(progress.load(), 0.4f);
  EXPECT_EQ(&ImagePages().front(), first) << "the pages were not rebuilt";

  test::LogCapture log;
  // A size below 1 is refused before anything is touched: the pages of the 2 x 2 grid stay, and so
  // does the size they were built for.
  for (int n : {0, -3}) {
    EXPECT_FALSE(KMImageStore::BuildPages(n, progress));
    EXPECT_EQ(g_iPagesBuiltFor.load(), 2);
    EXPECT_EQ(ImagePages().size(), 1u);
  }
  EXPECT_TRUE(log.Contains("Thumbnail pages of 0 x 0 refused"));

  // A new record makes the pages out of date, so they are dropped at once and size 0 forces the
  // next BuildPages to do its work.
  KMImageStore::AddCapture(Dated(2020, 2, 1, 4));
  EXPECT_EQ(g_iPagesBuiltFor.load(), 0);
  EXPECT_TRUE(ImagePages().empty());
}

TEST_F(ImageStoreTest, DeletionsKeepTheLibraryWholeAndRemoveTheFilesOfTheirStems) {
  for (uint8_t day : {1, 2, 3})
    for (uint16_t number : {1, 2, 3}) WriteCapture(2021, 6, day, number);
  Scan();
  KMProgress progress{0};
  // Pages have to exist before the deletion, or the check that it drops them would prove nothing.
  KMImageStore::BuildPages(2, progress);
  ASSERT_TRUE(LibraryInvariants());

  // Every record of 2 June and one of 3 June.
  Select({"2021-06-02#1", "2021-06-02#2", "2021-06-02#3", "2021-06-03#2"});
  progress = 0;
  KMImageStore::DeleteSelected(progress);
  EXPECT_EQ(progress.load(), 1.0f);
  ASSERT_TRUE(LibraryInvariants());
  EXPECT_EQ(ListedLabels(), (std::vector<std::string>{"2021-06-03#3", "2021-06-03#1", "2021-06-01#3",
                                                      "2021-06-01#2", "2021-06-01#1"}));
  EXPECT_TRUE(ImagePages().empty());
  EXPECT_EQ(g_iPagesBuiltFor.load(), 0);
  EXPECT_EQ(g_itCurrentImage(), ImageList().begin());
  for (const char* stem : {"20210602001", "20210602002", "20210602003", "20210603002"}) EXPECT_FALSE(HasFiles(stem));
  EXPECT_TRUE(HasFiles("20210603001"));
  // The emptied day stays, and gives no row.
  KMDayGroup* second = KMImageStore::FindDayGroup(2021, 6, 2);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->records.empty());
  // The two records left on 3 June and the three on 1 June make two rows, which fit on one page of
  // 5 x 5.
  KMImageStore::BuildPages(5, progress);
  ASSERT_EQ(ImagePages().size(), 1u);
  EXPECT_EQ(ImagePages().front().size(), 5u);

  // The oldest capture is the last entry of ImageList, here number 1 of 1 June. Its files go with
  // it, and the pages are dropped again.
  KMImageStore::DeleteOldest();
  ASSERT_TRUE(LibraryInvariants());
  EXPECT_FALSE(HasFiles("20210601001"));
  EXPECT_EQ(ListedLabels().back(), "2021-06-01#2");
  EXPECT_TRUE(ImagePages().empty());

  Select({});
  // With nothing selected the four remaining records stay.
  KMImageStore::DeleteSelected(progress);  // nothing selected
  EXPECT_EQ(ListedLabels().size(), 4u);

  progress = 0;
  // Removes the day groups as well, unlike DeleteSelected, which keeps a day that it has emptied.
  KMImageStore::DeleteAll(progress);
  EXPECT_EQ(progress.load(), 1.0f);
  ASSERT_TRUE(LibraryInvariants());
  EXPECT_TRUE(ImageList().empty());
  EXPECT_TRUE(DayGroupList().empty());
  EXPECT_EQ(g_itCurrentImage(), ImageList().end());
  wxArrayString files, folders;
  ListFolder("./storage/sd/data", files, folders);
  // The message is evaluated only when the check fails, so files[0] is not read from an empty
  // array.
  EXPECT_TRUE(files.empty()) << files.size() << " files left, the first " << files[0];

  KMImageStore::DeleteOldest();  // on an empty library
  ASSERT_TRUE(LibraryInvariants());
}

TEST_F(ImageStoreTest, ARecordFileNamingAnotherCaptureDeletesOnlyItsOwnFiles) {
  // 20170320005.xml says 16 March no. 7; the files of that stem belong to
  // another capture (here one without record file, so outside the library).
  WriteCapture("20170320005", Dated(2017, 3, 16, 7));
  WriteCapture(2017, 3, 16, 7);
  // Without its record file this capture is left out by Scan, yet its images stay on disk and
  // would be hit by a deletion that built its file names from date and number.
  ASSERT_EQ(unlink((Data + "20170316007.xml").c_str()), 0);
  Scan();
  ASSERT_EQ(ListedLabels(), (std::vector<std::string>{"2017-03-16#7"}));
  Select({"2017-03-16#7"});
  KMProgress progress{0};
  KMImageStore::DeleteSelected(progress);
  EXPECT_FALSE(HasFiles("20170320005"));
  for (const char* suffix : {".tif", "c.tif", ".jpg"}) EXPECT_TRUE(FileExists(Data + "20170316007" + suffix)) << suffix;

  // The same through DeleteOldest and DeleteAll.
  WriteCapture("20170320005", Dated(2017, 3, 16, 7));
  Scan();
  KMImageStore::DeleteOldest();
  EXPECT_FALSE(HasFiles("20170320005"));
  WriteCapture("20170320005", Dated(2017, 3, 16, 7));
  Scan();
  KMImageStore::DeleteAll(progress);
  EXPECT_FALSE(HasFiles("20170320005"));
  // DeleteAll too goes by the records it holds; it does not clear the folder of files that belong
  // to none.
  EXPECT_TRUE(FileExists(Data + "20170316007.tif"));
}

TEST_F(ImageStoreTest, ClearSelectionAndTheWebLookUpChangeNothingElse) {
  KMCaptureRecord* r = KMImageStore::AddCapture(Dated(2022, 8, 9, 4));
  ASSERT_NE(r, nullptr);
  r->iris = 7;
  r->selected = 1;
  KMCaptureRecord copy;
  // The caller gets a copy to use without the lock. It therefore has no group pointer and no
  // selection mark, but it does carry the stem that leads to its files.
  ASSERT_TRUE(KMImageStore::FindRecord(2022, 8, 9, 4, copy));
  EXPECT_EQ(copy.iris, 7);
  EXPECT_EQ(copy.group, nullptr);
  EXPECT_EQ(copy.selected, 0);
  EXPECT_EQ(copy.fileStem, "20220809004");
  EXPECT_FALSE(KMImageStore::FindRecord(2022, 8, 9, 5, copy));
  EXPECT_FALSE(KMImageStore::FindRecord(2022, 8, 10, 4, copy));
  // A web request for a date without captures must not leave an empty group behind.
  EXPECT_EQ(DayGroupList().size(), 1u) << "a look-up creates no day group";
  KMImageStore::ClearSelection();
  EXPECT_EQ(r->selected, 0);
}

TEST_F(ImageStoreTest, CapturesEnterAtTheirPlaceAndBecomeCurrent) {
  // Out of order on purpose: a capture of an older day (after a clock
  // change) still lands behind the newer days.
  const struct {
    uint16_t year;
    uint8_t month, day;
    uint16_t number;
  } captures[] = {{2023, 5, 2, 1}, {2023, 5, 2, 2}, {2023, 5, 4, 1}, {2023, 5, 3, 1}, {2023, 5, 2, 5},
                  {2023, 5, 1, 1}, {2016, 1, 1, 1}, {2023, 5, 2, 3}};
  std::map<std::string, KMCaptureRecord*> added;
  for (const auto& c : captures) {
    KMCaptureRecord* r = KMImageStore::AddCapture(Dated(c.year, c.month, c.day, c.number));
    ASSERT_NE(r, nullptr);
    // Checked after every single insertion, so a failure names the capture that broke the order.
    ASSERT_TRUE(LibraryInvariants()) << Label(*r);
    // The new capture becomes current even when it is put in the middle of the list and not at its
    // front.
    EXPECT_EQ(*g_itCurrentImage(), r);
    added[Label(*r)] = r;
  }
  // Every record stayed where it was entered.
  for (const auto& entry : added) {
    const KMCaptureRecord* r = entry.second;
    // Later insertions must not move records in memory, as ImageList, the pages and callers keep
    // pointers to them.
    EXPECT_EQ(KMImageStore::FindDayGroup(r->year, r->month, r->day)->FindByNumber(r->number), r) << entry.first;
  }
  EXPECT_EQ(ListedLabels(), (std::vector<std::string>{"2016-01-01#1", "2023-05-04#1", "2023-05-03#1", "2023-05-02#5",
                                                      "2023-05-02#3", "2023-05-02#2", "2023-05-02#1", "2023-05-01#1"}));
  test::LogCapture log;
  // The number is taken on that day: nothing is entered, the caller gets null, and the list stays
  // as it was.
  EXPECT_EQ(KMImageStore::AddCapture(Dated(2023, 5, 2, 5)), nullptr);
  EXPECT_TRUE(log.Contains("Capture 20230502005 is in the library already"));
  EXPECT_TRUE(LibraryInvariants());
}

TEST_F(ImageStoreTest, NextCaptureNumberSkipsStemsOnDiskAndStopsAt999) {
  KMNextCapture next;
  ASSERT_TRUE(KMImageStore::NextCapture(2024, 2, 29, next));
  EXPECT_EQ(next.number, 1);
  EXPECT_EQ(next.stem, "20240229001");
  EXPECT_EQ(next.fileStem, "./storage/sd/data/20240229001");

  // The search starts after the highest number in the library and does not fill gaps: 4 is held,
  // so 1 to 3 are passed over. 5 and 6 are then skipped because of files on disk, and the result
  // is 7.
  KMImageStore::AddCapture(Dated(2024, 2, 29, 4));
  // Files of numbers 5 and 6 left by a capture the library does not hold.
  ASSERT_TRUE(WriteFile(Data + "20240229005.jpg", "x"));
  ASSERT_TRUE(WriteFile(Data + "20240229006.xml", "x"));
  ASSERT_TRUE(KMImageStore::NextCapture(2024, 2, 29, next));
  EXPECT_EQ(next.number, 7);
  // Asking for a number creates no group; the one counted here came from AddCapture.
  EXPECT_EQ(DayGroupList().size(), 1u);

  KMImageStore::AddCapture(Dated(2024, 2, 29, 998));
  ASSERT_TRUE(KMImageStore::NextCapture(2024, 2, 29, next));
  EXPECT_EQ(next.number, 999);
  EXPECT_EQ(next.stem, "20240229999");
  KMImageStore::AddCapture(Dated(2024, 2, 29, 999));
  test::LogCapture log;
  // Cleared first, so that the number 0 below shows that a failed call leaves no usable result.
  next = KMNextCapture{};
  EXPECT_FALSE(KMImageStore::NextCapture(2024, 2, 29, next));
  EXPECT_EQ(next.number, 0);
  EXPECT_TRUE(log.Contains("No capture number left on 2024-02-29"));

  ASSERT_TRUE(WriteFile(Data + "20240301999.tif", "x"));  // the last number taken on disk
  // The library would allow 999, but its stem exists on disk. With no number beyond it the call
  // fails instead of overwriting that file.
  KMImageStore::AddCapture(Dated(2024, 3, 1, 998));
  EXPECT_FALSE(KMImageStore::NextCapture(2024, 3, 1, next));
}

// The web's look-ups run on connection threads while captures enter and
// deletions leave on a worker: under the library lock neither sees a list
// half changed (the sanitizer build turns a walk over a freed node into a
// failure).
TEST_F(ImageStoreTest, LookUpsOnOtherThreadsMeetOnlyWholeLists) {
  test::LogCapture quiet;  // the repeated captures are logged
  std::atomic<bool> done{false};
  std::atomic<long> found{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 2; ++t) {
    // Each reader has its own copy and progress; only the two atomics are shared with the other
    // threads.
    readers.emplace_back([&] {
      KMCaptureRecord copy;
      while (!done.load()) {
        for (int number = 1; number <= 8; ++number)
          if (KMImageStore::FindRecord(2025, 1, 1 + number % 3, number, copy)) found.fetch_add(1);
        KMProgress progress{0};
        // The grid changes between 1, 2 and 3 as captures are found, so that pages are often
        // rebuilt and not just found ready.
        KMImageStore::BuildPages(1 + found.load() % 3, progress);
      }
    });
  }
  for (int round = 0; round < 300; ++round) {
    // The day follows from the number as in the readers: 3 and 6 fall on the 1st, 1, 4 and 7 on
    // the 2nd, 2, 5 and 8 on the 3rd. Each round puts back what the last one deleted, and the
    // numbers still present are refused.
    for (int number = 1; number <= 8; ++number)
      KMImageStore::AddCapture(Dated(2025, 1, static_cast<uint8_t>(1 + number % 3), static_cast<uint16_t>(number)));
    KMImageStore::DeleteOldest();
    Select({"2025-01-02#1", "2025-01-03#5"});
    KMProgress progress{0};
    KMImageStore::DeleteSelected(progress);
    // Every fiftieth round empties the library altogether, the last round included.
    if (round % 50 == 49) KMImageStore::DeleteAll(progress);
  }
  // The readers loop until this is set, so it has to come before the joins. The checks below then
  // run with no other thread at work.
  done = true;
  for (std::thread& reader : readers) reader.join();
  // Makes sure that the readers really met records and did not just look at an empty library.
  EXPECT_GT(found.load(), 0);
  EXPECT_TRUE(LibraryInvariants());
}

// --- Export --------------------------------------------------------------

class ImageExportTest : public ImageStoreTest {
 protected:
  void SetUp() override {
    ImageStoreTest::SetUp();
    // The image formats have to be registered before a picture can be saved or loaded, which
    // AddImage and the export both do.
    InitAllImageHandlers();
    ASSERT_TRUE(MakeFolderPath(UsbExportFolder(), 0777));
  }
  // A 16-bit grey capture with a ramp, and its record.
  static KMCaptureRecord* AddImage(uint16_t number, const char* name) {
    wxImage image;
    EXPECT_TRUE(image.Create(64, 40, false, 1, 16));
    uint16_t* samples = reinterpret_cast<uint16_t*>(image.GetData());
    // The largest sample is 2559 * 25 = 63975, which still fits 16 bits. The ramp uses nearly the
    // whole range without wrapping.
    for (int i = 0; i < 64 * 40; ++i) samples[i] = static_cast<uint16_t>(i * 25);
    KMCaptureRecord record = Dated(2024, 5, 6, number);
    record.name = wxString::FromUTF8(name);
    record.exptime = 11;
    record.light = 5;
    record.sfilter = "EtBr";
    // The image is stored under the stem of date and number, while the record's name may be
    // anything; the export takes its file names from that name.
    EXPECT_TRUE(image.SaveFile(record.GetFileStem() + ".tif"));
    KMCaptureRecord* added = KMImageStore::AddCapture(record);
    added->selected = 1;
    return added;
  }
  static std::string Exported(const std::string& name) { return std::string(UsbExportFolder().utf8_str()) + "/" + name; }
  static std::string Run(const std::string& command) {
    std::string out;
    EXPECT_EQ(test::RunCommand(command + " 2>&1", &out), 0) << command << ": " << out;
    return out;
  }
  // The trailer makes up the last ImageTrailerSize bytes. The file must be longer than that, so
  // one consisting of a trailer alone fails.
  static void ExpectTrailer(const std::string& path, const KMCaptureRecord& record) {
    const std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), ImageTrailerSize);
    const ImageTrailer trailer = MakeImageTrailer(record);
    EXPECT_EQ(bytes.substr(bytes.size() - ImageTrailerSize), std::string(trailer.data(), trailer.size())) << path;
  }
};

TEST_F(ImageExportTest, EverySaveTypeWritesARealFileFollowedByItsTrailer) {
  ASSERT_TRUE(test::HaveTool("tiffinfo") && test::HaveTool("identify"));
  const KMCaptureRecord record = *AddImage(1, "20240506001H");
  const struct {
    int saveType;
    const char* file;
    const char* format;  // identify's %m
    int depth;           // identify's %z
  } cases[] = {{0, "20240506001H.tif", "TIFF", 16},
               {1, "20240506001H.tif", "TIFF", 8},
               {2, "20240506001H.jpg", "JPEG", 8},
               {3, "20240506001H.bmp", "BMP3", 8}};
  for (const auto& c : cases) {
    // Save types 0 and 1 give the same file name. If the folder were not emptied, the second
    // export would find it taken and add a suffix.
    RemoveFolderTree(UsbExportFolder(), true);
    g_iSaveType.store(c.saveType);
    KMProgress progress{0};
    EXPECT_EQ(KMImageStore::ExportSelected(progress), 1) << c.saveType;
    EXPECT_EQ(progress.load(), 1.0f);
    const std::string path = Exported(c.file);
    ASSERT_TRUE(FileExists(path)) << path;
    ExpectTrailer(path, record);
    // Without its trailer the file is a clean image of its format.
    const std::string bytes = ReadFile(path);
    // The original ending is kept, so that the tools can also tell the format from the name.
    const std::string head = std::string("head") + strrchr(c.file, '.');
    ASSERT_TRUE(WriteFile(head, bytes.substr(0, bytes.size() - ImageTrailerSize)));
    EXPECT_EQ(Run("identify -format '%m %wx%h %z' " + head), FormatCLocale("%s 64x40 %d", c.format, c.depth));
    if (c.saveType <= 1) {
      const std::string info = Run("tiffinfo " + head);
      EXPECT_NE(info.find(FormatCLocale("Bits/Sample: %d", c.depth)), std::string::npos) << info;
      EXPECT_NE(info.find("Image Width: 64 Image Length: 40"), std::string::npos) << info;
    }
  }
  // The capture itself is untouched.
  wxImage back;
  // Three of the exports reduce the depth to 8 bits; the stored capture must still have its 16.
  ASSERT_TRUE(back.LoadFile(record.GetFileStem() + ".tif"));
  EXPECT_EQ(back.GetBits(), 16);
}

TEST_F(ImageExportTest, NamesBecomeOneSafeComponentAndNeverReplaceAFile) {
  g_iSaveType.store(0);
  // The numbers 3, 2, 1 fix the order of the export, which follows the list from the highest
  // number down. This record is therefore the first of the run.
  const KMCaptureRecord first = *AddImage(3, "20240506003H");
  AddImage(2, "../../outside");
  AddImage(1, "20240506003H");  // renamed to the name of another record
  ASSERT_TRUE(WriteFile(Exported("20240506003H.tif"), "someone else's"));
  KMProgress progress{0};
  EXPECT_EQ(KMImageStore::ExportSelected(progress), 3);
  EXPECT_EQ(ReadFile(Exported("20240506003H.tif")), "someone else's");
  // The first record of a run numbers its suffixes from 1, later ones from
  // 0, as the export dialog does.
  ExpectTrailer(Exported("20240506003H_1.tif"), first);
  // Both slashes and the first dot of each pair have become underscores, so ../../outside turns
  // into one plain file name inside the export folder.
  EXPECT_TRUE(FileExists(Exported("_.__._outside.tif")));
  EXPECT_TRUE(FileExists(Exported("20240506003H_0.tif")));
  // The places the name would have reached as a path, counted from the export folder and from the
  // current directory.
  EXPECT_FALSE(FileExists("./storage/outside.tif"));
  EXPECT_FALSE(FileExists("./outside.tif"));
}

TEST_F(ImageExportTest, ACaptureThatDoesNotLoadIsSkippedAndAFailedWriteLeavesNothing) {
  g_iSaveType.store(0);
  AddImage(2, "good");
  KMCaptureRecord* broken = AddImage(1, "broken");
  // Replaces the image after the record was entered: the capture stays listed and selected, but
  // its file no longer loads.
  ASSERT_TRUE(WriteFile(std::string(broken->GetFileStem().utf8_str()) + ".tif", "no tiff"));
  test::LogCapture log;
  KMProgress progress{0};
  // The result counts files written and not records selected, and the broken capture does not stop
  // the run.
  EXPECT_EQ(KMImageStore::ExportSelected(progress), 1);
  EXPECT_TRUE(FileExists(Exported("good.tif")));
  EXPECT_FALSE(FileExists(Exported("broken.tif")));
  EXPECT_TRUE(log.Contains("20240506001.tif does not load; skipped"));

  // An export folder that is gone: nothing is written and nothing reported
  // as written.
  RemoveFolderTree(UsbExportFolder(), false);
  EXPECT_EQ(KMImageStore::ExportSelected(progress), 0);
  EXPECT_TRUE(log.Contains("Export: ./storage/usb/Corvo/good.tif not written"));
  // The export does not create its folder again, so with the target gone no files land in a folder
  // made up in its place.
  EXPECT_FALSE(test::IsFolder(std::string(UsbExportFolder().utf8_str())));
}

}  // namespace
}  // namespace km
