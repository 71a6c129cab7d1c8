/*
 * Exercises date parsing, formatting and range checks, the file helpers and the platform hooks by
 * comparing results with fixed expectations. Parsing and settable dates are table-driven, so a new
 * case is one more row. The file checks run in order on the same files, and the display power set
 * by the hooks outlives each call.
 */
#include "KMOs.h"

#include <cstring>

#include "KMPlatform.h"
#include "KMTestSupport.h"

namespace km {
namespace {

TEST(OsDateTimeTest, ParseTakesExactlySixShortNumbers) {
  struct Case {
    const char* text;
    bool ok;
    int fields[6];
  };
  const Case cases[] = {
      {"2021/04/08 09:05:03", true, {2021, 4, 8, 9, 5, 3}},
      {"2021/04/08 09:05", false, {0, 0, 0, 0, 0, 0}},
      {"12345 2021/04/08 09:05:03", true, {2021, 4, 8, 9, 5, 3}},
      {"2021-4-8T9:5:3Z", true, {2021, 4, 8, 9, 5, 3}},
      {"2021/04/08 09:05:03 7", false, {0, 0, 0, 0, 0, 0}},
      {"", false, {0, 0, 0, 0, 0, 0}},
      {"9999/99/99 99:99:99", true, {9999, 99, 99, 99, 99, 99}},  // no range test
  };
  for (const Case& c : cases) {
    // Both fields start non-zero, so the zeros expected below show that Parse clears them even
    // when it fails.
    OsDateTime t;
    t.millisecond = 12;
    t.dayOfWeek = 3;
    EXPECT_EQ(t.Parse(c.text), c.ok) << c.text;
    const int got[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.fields[i]) << c.text << " field " << i;
    EXPECT_EQ(t.millisecond, 0);
    EXPECT_EQ(t.dayOfWeek, 0);
    // A failed parse must leave the whole object empty, not partly filled: "2021/04/08 09:05" has
    // five numbers and yields six zeros.
    EXPECT_EQ(t.IsEmpty(), !c.ok);
  }
}

TEST(OsDateTimeTest, FormatAndLocalTime) {
  OsDateTime t;
  ASSERT_TRUE(t.Parse("2021/04/08 09:05:03"));
  char text[64];
  t.Format(text);
  EXPECT_STREQ(text, "2021/4/8 9:5:3");

  OsDateTime now;
  OsGetLocalTime(now);
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.dayOfWeek, 0);
  EXPECT_LE(now.dayOfWeek, 6);
}

TEST(OsDateTimeTest, SettableDateTimeIsARealTimeFrom2017To2099) {
  struct Case {
    int fields[6];
    bool settable;
  };
  const Case cases[] = {
      {{2017, 1, 1, 0, 0, 0}, true},      {{2099, 12, 31, 23, 59, 59}, true},
      {{2016, 12, 31, 23, 59, 59}, false}, {{2100, 1, 1, 0, 0, 0}, false},
      {{2024, 2, 29, 12, 0, 0}, true},     {{2023, 2, 29, 12, 0, 0}, false},
      {{2025, 4, 31, 12, 0, 0}, false},    {{2025, 0, 10, 12, 0, 0}, false},
      {{2025, 13, 10, 12, 0, 0}, false},   {{2025, 5, 0, 12, 0, 0}, false},
      {{2025, 5, 10, 24, 0, 0}, false},    {{2025, 5, 10, 12, 60, 0}, false},
      {{2025, 5, 10, 12, 0, 60}, false},   {{2025, 5, 10, -1, 0, 0}, false},
      {{2025, 5, 10, 12, -1, 0}, false},   {{2025, 5, 10, 12, 0, -1}, false},
      {{-2025, 5, 10, 12, 0, 0}, false},   {{2025, 5, 2147483647, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    const int* f = c.fields;
    // The rows pair each limit with its neighbour: 29 February passes in 2024, a leap year, and
    // fails in 2023. The day 2147483647 is the largest 32-bit int, where arithmetic on the day
    // before a range test could overflow.
    EXPECT_EQ(OsIsSettableDateTime(f[0], f[1], f[2], f[3], f[4], f[5]), c.settable)
        << f[0] << "-" << f[1] << "-" << f[2] << " " << f[3] << ":" << f[4] << ":" << f[5];
  }
}

class OsFileTest : public test::TempDirTest {};

TEST_F(OsFileTest, FileHelpers) {
  ASSERT_TRUE(test::WriteFile("data.bin", std::string(1234, 'x')));
  uint64_t size = 0;
  EXPECT_TRUE(OsGetFileSize("data.bin", size));
  EXPECT_EQ(size, 1234u);
  EXPECT_FALSE(OsGetFileSize("missing", size));
  EXPECT_TRUE(OsFileExists("data.bin"));
  uint64_t free = 0;
  EXPECT_TRUE(OsGetFreeSpace(".", free));
  EXPECT_GT(free, 0u);
  EXPECT_FALSE(OsGetFreeSpace("./missing/folder", free));

  // A name a shell would act on is just a name.
  ASSERT_TRUE(test::WriteFile("a\" & touch pwned & \"", "x"));
  // Inside a quoted shell command, the first quote in this name would end the argument and touch
  // would create "pwned", which the next check looks for.
  EXPECT_TRUE(OsShellDelete("a\" & touch pwned & \""));
  EXPECT_FALSE(OsFileExists("pwned"));
  EXPECT_TRUE(OsDeleteFile("data.bin"));
  EXPECT_FALSE(OsFileExists("data.bin"));
  // Deleting a name that is already gone reports failure.
  EXPECT_FALSE(OsDeleteFile("data.bin"));

  char path[] = "a/b/c";
  OsToNativeSeparators(path, sizeof path);
  EXPECT_STREQ(path, "a/b/c");
}

TEST(PlatformTest, HooksRecordAndReturnTheirValues) {
  EXPECT_EQ(PlatformInit(), 0);
  EXPECT_EQ(GetDisplayPower(), 1);
  SetDisplayPower(0);
  EXPECT_EQ(GetDisplayPower(), 0);
  // Power goes back to 1 because the value is shared and this test expects 1 at its start.
  SetDisplayPower(1);
  EXPECT_EQ(GetDisplayPower(), 1);
  char version[16];
  memset(version, 'x', sizeof version);
  GetPlatformVersion(version);
  EXPECT_STREQ(version, "0.0.0.1");
  EXPECT_EQ(version[8], 'x');
}

}  // namespace
}  // namespace km
