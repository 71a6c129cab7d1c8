// The correction table: the model's entries and margins, the file writer
// and its whole-file rule, the record operations, the readers and the
// calibration engine's buffers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "KMDefine.h"
#include "KMTestSupport.h"
#include "LdcTestSupport.h"
#include "alg/IPFile.h"
#include "alg/LdcCorrect.h"
#include "alg/LdcEngine.h"
#include "alg/LdcTable.h"

namespace km {
namespace {

using test::ReadFile;
using test::TempDirTest;

const double NoDistortion[6] = {0, 0, 0, 0, 0, 0};
// Pulls the columns near the sides of 40 x 30 from beyond the image.
const double Outward[6] = {-2e-4, 0, 0, 0, 0, 0};

// The header follows the two 10-byte version fields and runs up to the entries at byte 48. The
// bytes have to hold at least that much, so callers check the file's size first.
CorrectionTableHeader HeaderOf(const std::string& bytes) {
  CorrectionTableHeader h;
  memcpy(&h, bytes.data() + 20, sizeof h);
  return h;
}

// Entries lie row by row, 8 bytes per pixel, with k = 0 for x and 1 for y, in hundredths of a
// pixel. For width 8, pixel (3, 2) is number 19 and its x starts at 48 + 19 * 8 = 200.
int32_t EntryOf(const std::string& bytes, int32_t width, int32_t x, int32_t y, int k) {
  int32_t v;
  memcpy(&v, bytes.data() + 48 + (size_t(y) * width + x) * 8 + 4 * k, 4);
  return v;
}

// Some tests count the files in the working folder, so each test has to start in an empty one.
class LdcTableTest : public TempDirTest {};

TEST_F(LdcTableTest, WrittenFileLayoutAndMarginsOfAnIdentityModel) {
  LdcImage image{8, 6, 8, 0, nullptr};
  ASSERT_EQ(LdcWriteTable(image, "./", NoDistortion, 3), 0);
  const std::string bytes = ReadFile("CorrectionTable_8x6_zoom3.txt");
  ASSERT_EQ(bytes.size(), 48u + 8 * 6 * 8);
  // The explicit length of 10 keeps the closing NUL in the comparison; a string built from the
  // bare literal would stop before it.
  EXPECT_EQ(bytes.substr(0, 10), std::string("1.0.5    \0", 10));
  EXPECT_EQ(bytes.substr(10, 10), std::string("1.0.1    \0", 10));
  const CorrectionTableHeader h = HeaderOf(bytes);
  EXPECT_EQ(h.top, 0);
  EXPECT_EQ(h.left, 0);
  EXPECT_EQ(h.bottom, 1);
  EXPECT_EQ(h.right, 1);
  EXPECT_EQ(h.largest, 1);
  EXPECT_EQ(h.width, 8);
  EXPECT_EQ(h.height, 6);
  // Column and row 0 are raised to 1; the last ones stay.
  EXPECT_EQ(EntryOf(bytes, 8, 0, 0, 0), 100);
  EXPECT_EQ(EntryOf(bytes, 8, 0, 0, 1), 100);
  EXPECT_EQ(EntryOf(bytes, 8, 3, 2, 0), 300);
  EXPECT_EQ(EntryOf(bytes, 8, 7, 5, 0), 700);
  EXPECT_EQ(EntryOf(bytes, 8, 7, 5, 1), 500);
  if (test::HaveTool("stat")) {
    std::string size;
    test::RunCommand("stat -c %s CorrectionTable_8x6_zoom3.txt", &size);
    EXPECT_EQ(std::stoi(size), 48 + 8 * 6 * 8);
  }
}

TEST_F(LdcTableTest, ModelEntriesLimitsAndMarginsMatchTheRecord) {
  // kx < 0 pulls columns 0 to 2 from before the image and columns 38 and
  // 39 from beyond it; rows stay.
  LdcImage image{40, 30, 16, 0, nullptr};
  // The expected values fit x - kx * dx * r2 about the centre (20, 15). Pixel (0, 0) has dx = -20
  // and r2 = 625, giving 0 - 2.5; pixel (39, 15) has dx = 19 and r2 = 361, giving 39 + 1.37; pixel
  // (25, 15) gives 25 + 0.025.
  ASSERT_EQ(LdcWriteTable(image, "./", Outward, 0), 0);
  const std::string bytes = ReadFile("CorrectionTable_40x30_zoom0.txt");
  ASSERT_EQ(bytes.size(), 48u + 40 * 30 * 8);
  const CorrectionTableHeader h = HeaderOf(bytes);
  EXPECT_EQ(h.top, 0);
  EXPECT_EQ(h.bottom, 1);
  EXPECT_EQ(h.left, 2);
  EXPECT_EQ(h.right, 2);
  EXPECT_EQ(h.largest, 2);
  EXPECT_EQ(EntryOf(bytes, 40, 0, 0, 0), 100);    // -2.5: raised
  EXPECT_EQ(EntryOf(bytes, 40, 39, 15, 0), 3800);  // 40.37: stored as W - 2
  EXPECT_EQ(EntryOf(bytes, 40, 25, 15, 0), 2502);  // 25.025, truncated
  EXPECT_EQ(EntryOf(bytes, 40, 25, 15, 1), 1500);

  std::vector<int32_t> table(40 * 30 * 2);
  CorrectionTableHeader recordHeader;
  CorrectionTableRecord record;
  record.header = &recordHeader;
  record.table = table.data();
  // The capacity counts pixels, not integers: 1200 entries need 2400 int32_t values.
  record.tableEntries = 40 * 30;
  ASSERT_EQ(BuildCorrectionMap(30, 40, Outward, &record), 0);
  EXPECT_EQ(memcmp(&recordHeader, &h, sizeof h), 0);
  EXPECT_EQ(memcmp(table.data(), bytes.data() + 48, table.size() * 4), 0);

  // Whole pixels: rounded, beyond the edges W - 2 and 1.
  ASSERT_EQ(BuildPixelMap(30, 40, Outward, &record), 0);
  EXPECT_EQ(table[0], 1);
  EXPECT_EQ(table[(15 * 40 + 39) * 2], 38);
  EXPECT_EQ(table[(15 * 40 + 25) * 2], 25);
  EXPECT_EQ(table[(15 * 40 + 25) * 2 + 1], 15);
  // A record that cannot hold the table, or no coefficients: 1002.
  record.tableEntries = 40 * 30 - 1;
  EXPECT_EQ(BuildCorrectionMap(30, 40, Outward, &record), 1002);
  record.tableEntries = 40 * 30;
  EXPECT_EQ(BuildPixelMap(30, 40, nullptr, &record), 1002);
  EXPECT_EQ(BuildCorrectionMap(30, 40, Outward, nullptr), 1002);
}

TEST_F(LdcTableTest, UnusableCoefficientsAndFoldersTouchNoFile) {
  LdcImage image{8, 6, 8, 0, nullptr};
  // A good table is written for zoom 1 first, so that the refused calls below, which use the same
  // zoom, can be shown to leave it unchanged.
  ASSERT_EQ(LdcWriteTable(image, "./", NoDistortion, 1), 0);
  const std::string before = ReadFile("CorrectionTable_8x6_zoom1.txt");
  const double huge[6] = {1e300, 0, 0, 0, 0, 0};  // positions far beyond any integer
  ASSERT_EQ(LdcWriteTable(image, "./", huge, 2), 0);
  // A huge but finite coefficient is accepted. For pixel (0, 0) dx is negative, so the position
  // runs far to the right and is limited to W - 2 = 6, stored as 600.
  EXPECT_EQ(EntryOf(ReadFile("CorrectionTable_8x6_zoom2.txt"), 8, 0, 0, 0), 600);
  const double notANumber[6] = {0, 0, NAN, 0, 0, 0}, infinite[6] = {0, 0, 0, 0, INFINITY, 0};
  EXPECT_EQ(LdcWriteTable(image, "./", notANumber, 1), 1002);
  EXPECT_EQ(LdcWriteTable(image, "./", infinite, 1), 1002);
  EXPECT_EQ(LdcWriteTable(image, "./", nullptr, 1), 1002);
  EXPECT_EQ(ReadFile("CorrectionTable_8x6_zoom1.txt"), before);
  test::LogCapture log;
  EXPECT_EQ(LdcWriteTable(image, "./missing/", NoDistortion, 1), 112);
  EXPECT_TRUE(log.Contains("CorrectionTable_8x6_zoom1.txt could not be written"));
  wxArrayString files, folders;
  ListFolder(".", files, folders);
  EXPECT_EQ(files.size(), 2u);  // no temporary files left behind
}

// Files written beyond a size limit fail with EFBIG (SIGXFSZ ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The default action of SIGXFSZ ends the process, so it must be ignored before the limit is
    // lowered.
    m_handler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_saved);
    rlimit limit = m_saved;
    // Only the soft limit changes. The hard limit stays, because an unprivileged process could not
    // raise it again in the destructor.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes back before the signal handler, so no write meets the lowered limit with the
    // old handler in place.
    setrlimit(RLIMIT_FSIZE, &m_saved);
    signal(SIGXFSZ, m_handler);
  }

 private:
  rlimit m_saved;
  sighandler_t m_handler;
};

TEST_F(LdcTableTest, ShortWritesFailAndKeepTheOldTable) {
  LdcImage image{40, 30, 8, 0, nullptr};
  ASSERT_EQ(LdcWriteTable(image, "./", NoDistortion, 4), 0);
  const std::string before = ReadFile("CorrectionTable_40x30_zoom4.txt");
  // Neither these entries nor the Outward model match the stored identity table, so any overwrite
  // would show in the comparison.
  std::vector<int32_t> table(40 * 30 * 2, 500);
  CorrectionTableHeader header{1, 2, 3, 4, 4, 40, 30};
  CorrectionTableRecord record;
  record.header = &header;
  record.table = table.data();
  record.tableEntries = 40 * 30;
  {
    // A full table takes 48 + 9600 = 9648 bytes, so both writers fail partway. The limit holds for
    // the whole process, hence the narrow scope, which ends before the results are read.
    FileSizeLimit limit(4096);
    EXPECT_EQ(LdcWriteTable(image, "./", Outward, 4), 112);
    EXPECT_EQ(SaveCorrectionTable(40, 30, "./", &record, 4), 112);
  }
  EXPECT_EQ(ReadFile("CorrectionTable_40x30_zoom4.txt"), before);
  wxArrayString files, folders;
  ListFolder(".", files, folders);
  EXPECT_EQ(files.size(), 1u);
}

TEST_F(LdcTableTest, SavedRecordsLoadBackAndBadFilesTakeTheNoTablePath) {
  std::vector<int32_t> table(8 * 6 * 2);
  for (size_t i = 0; i < table.size(); ++i) table[i] = int32_t(i * 7);
  CorrectionTableHeader header{1, 2, 3, 4, 4, 8, 6};
  CorrectionTableRecord saved;
  saved.header = &header;
  saved.table = table.data();
  saved.tableEntries = 48;
  ASSERT_EQ(SaveCorrectionTable(8, 6, "./", &saved, 5), 0);
  // The record holds the two versions in the opposite order to the file. The literal is split
  // because \0 followed directly by the digit 1 would be read as a single octal escape.
  EXPECT_EQ(std::string(saved.version, 20), std::string("1.0.1    \0" "1.0.5    \0", 20));
  const std::string bytes = ReadFile("CorrectionTable_8x6_zoom5.txt");
  ASSERT_EQ(bytes.size(), 48u + 8 * 6 * 8);
  EXPECT_EQ(bytes.substr(0, 10), std::string("1.0.5    \0", 10));
  EXPECT_EQ(HeaderOf(bytes).left, 3);
  saved.header = nullptr;
  EXPECT_EQ(SaveCorrectionTable(8, 6, "./", &saved, 5), 1002);
  saved.header = &header;
  EXPECT_EQ(SaveCorrectionTable(8, 6, "./missing/", &saved, 5), 112);

  // The readers take the name without the zoom part.
  std::filesystem::rename("CorrectionTable_8x6_zoom5.txt", "CorrectionTable_8x6.txt");
  std::vector<int32_t> loaded(8 * 6 * 2, -1);
  CorrectionTableHeader loadedHeader{};
  CorrectionTableRecord record;
  record.header = &loadedHeader;
  record.table = loaded.data();
  record.tableEntries = 48;
  ASSERT_EQ(LoadCorrectionTable(8, 6, "./", &record), 0);
  EXPECT_EQ(record.table, loaded.data());
  EXPECT_EQ(loaded, table);
  EXPECT_EQ(loadedHeader.largest, 4);
  EXPECT_EQ(std::string(record.version, 5), "1.0.1");
  EXPECT_EQ(std::string(record.version + 10, 5), "1.0.5");
  EXPECT_EQ(LoadCorrectionTableFile(8, 6, "./"), 0);
  // The engine's own buffer holds just the entries, 384 bytes, without the 48 before them.
  EXPECT_EQ(CorrectionState().loadedTable.Size(), 8u * 6 * 8);

  // Missing, short, long or foreign-size files count as no table; the
  // damaged ones are logged.
  test::LogCapture log;
  const std::string good = ReadFile("CorrectionTable_8x6.txt");
  for (const std::string& variant : {std::string(), good.substr(0, 100), good + "x", good.substr(0, 47)}) {
    std::filesystem::remove("CorrectionTable_8x6.txt");
    if (!variant.empty()) {
      ASSERT_TRUE(test::WriteFile("CorrectionTable_8x6.txt", variant));
    }
    // A load without a usable table clears this pointer, so it is set again for each variant. The
    // fives in the header show that the loader resets it. It still returns 0, so callers must test
    // the pointer, whereas LoadCorrectionTableFile reports 108.
    record.table = loaded.data();
    loadedHeader = CorrectionTableHeader{5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(LoadCorrectionTable(8, 6, "./", &record), 0);
    EXPECT_EQ(record.table, nullptr);
    EXPECT_EQ(loadedHeader.largest, 0);
    EXPECT_EQ(loadedHeader.width, 8);
    EXPECT_EQ(loadedHeader.height, 6);
    EXPECT_EQ(LoadCorrectionTableFile(8, 6, "./"), 108);
  }
  // Three damaged variants go through two readers each, giving 6 messages; the missing file logs
  // nothing.
  EXPECT_EQ(log.Count("instead of 432: not used"), 6u);
  // A record too small for the table is refused.
  record.table = loaded.data();
  // The 47-byte file from the last variant is still there and gave 0 above, so 1002 can come only
  // from the record's capacity.
  record.tableEntries = 10;
  EXPECT_EQ(LoadCorrectionTable(8, 6, "./", &record), 1002);
}

TEST_F(LdcTableTest, EnginesStartAndReleaseRepeatedly) {
  CorrectionTableHeader header;
  // Releasing first drops any engine an earlier test left running, so the header request has to
  // fail. The two rounds below then show that a release leaves everything ready for another start.
  LdcCorrectionRelease();
  EXPECT_EQ(GetCorrectionHeader(&header, 0), 1006);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(LdcCalibrationInit(64, 48, 16), 0);
    EXPECT_TRUE(CalibrationState().started);
    EXPECT_EQ(CalibrationState().gray.Size(), 64u * 48 * 2);
    EXPECT_EQ(CalibrationState().rectRows.size(), 48u);
    EXPECT_EQ(LdcCalibrationRelease(), 0);
    EXPECT_FALSE(CalibrationState().started);
    EXPECT_FALSE(CalibrationState().gray.Present());
    EXPECT_EQ(LdcCalibrationInitWithTables(64, 48, 8, 2), 0);
    EXPECT_EQ(CalibrationState().samples.Size(), 64u * 48 * 3);
    // The file buffer takes a whole table file: 8 bytes for each pixel plus the 48 before the
    // entries.
    EXPECT_EQ(CalibrationState().file.Size(), 64u * 48 * 8 + 48);
    EXPECT_EQ(LdcCalibrationReleaseWithTables(), 0);
    EXPECT_FALSE(CalibrationState().file.Present());
    EXPECT_EQ(LdcCorrectionInit(64, 48), 0);
    EXPECT_EQ(GetCorrectionHeader(&header, 1), 0);
    EXPECT_EQ(GetCorrectionHeader(nullptr, 1), 1002);
    EXPECT_EQ(LdcCorrectionRelease(), 0);
  }
}

}  // namespace
}  // namespace km
