// The algorithm library's base layer: its string, its file, the INI reader,
// the rectangle and point records, the bounded line list and the fixed
// entry points.
#include <gtest/gtest.h>

#include <string>

#include "KMDefine.h"
#include "KMTestSupport.h"
#include "alg/AlgLibrary.h"
#include "alg/AlgTypes.h"
#include "alg/IPFile.h"
#include "alg/IPString.h"

namespace km {
namespace {

using test::TempDirTest;

TEST(IPStringStorage, InlineAndHeapAcrossTheBoundary) {
  // The lengths 127 and 128 lie on the two sides of the storage boundary, so both kinds are built
  // and read back.
  const std::string s127(127, 'a'), s128(128, 'b');
  IPString a(s127.c_str()), b(s128.c_str());
  EXPECT_EQ(a.Length(), 127u);
  EXPECT_EQ(b.Length(), 128u);
  // Copies are deep: changing one leaves the other.
  IPString c(b);
  c.ToUpper();
  // Compared as std::string because IPString's own == ignores case at equal length and would miss
  // a change made by ToUpper.
  EXPECT_EQ(std::string(b.Text()), s128);
  // Appending 3 characters to 127 gives 130, which carries this string over the boundary while it
  // holds text.
  a += "xyz";
  EXPECT_EQ(std::string(a.Text()), s127 + "xyz");
  IPString& same = a;
  a = same;  // self-assignment keeps the text
  EXPECT_EQ(a.Length(), 130u);
  // Of the 130 characters the last 30 remain: 27 times 'a' and "xyz". The source lies in the
  // storage being replaced, so it must not be released or overwritten before it is copied.
  a.Assign(a.Text() + 100);  // a text inside its own storage
  EXPECT_EQ(std::string(a.Text()), std::string(27, 'a') + "xyz");
  IPString joined = IPString("ab") + IPString(s128.c_str()) + "cd";
  EXPECT_EQ(joined.Length(), 132u);
  EXPECT_EQ(IPString("abcdef", 3) == "ABC", true);
  EXPECT_EQ(IPString("ab", 10).Length(), 2u);  // count beyond the text
}

TEST(IPStringSearch, FindReplaceCompare) {
  EXPECT_EQ(IPString("abc").Find("ABC"), 0);  // equal length: without case
  EXPECT_EQ(IPString("abc").Find("AB"), -1);  // shorter: with case
  EXPECT_EQ(IPString("aaa").Find("aa", 1), 1);
  // From index 2 one character is left, too few for "aa"; from index 1 the match still fits.
  EXPECT_EQ(IPString("aaa").Find("aa", 2), -1);
  EXPECT_EQ(IPString("ab").Find("abc"), -1);

  struct Case {
    const char *text, *find, *by, *result;
    int count;
  };
  // Matches do not overlap: "aaaa" holds "aa" twice, not three times, as the search goes on behind
  // each match. "ABC" matches "abc" by the equal-length rule of Find, and an empty search text
  // replaces nothing.
  const Case cases[] = {
      {"aaaa", "aa", "b", "bb", 2}, {"abc", "ABC", "x", "x", 1}, {"abc", "abd", "x", "abc", 0},
      {"abc", "", "x", "abc", 0},   {"a.b.c", ".", "--", "a--b--c", 2},
  };
  for (const Case& c : cases) {
    IPString s(c.text);
    EXPECT_EQ(s.ReplaceAll(c.find, c.by), c.count) << c.text << " / " << c.find;
    EXPECT_STREQ(s.Text(), c.result);
  }
  // A result far beyond the 1024-byte work buffer stays whole.
  IPString many(std::string(600, 'x').c_str());
  EXPECT_EQ(many.ReplaceAll("x", "yy"), 600);
  EXPECT_EQ(many.Length(), 1200u);

  EXPECT_TRUE(IPString() == IPString());
  EXPECT_FALSE(IPString() == IPString("a"));
  EXPECT_TRUE(IPString("Zoom") == IPString("zOOM"));
  EXPECT_FALSE(IPString("a") == static_cast<const char*>(nullptr));
  // Against a null pointer both == and != answer false, so one cannot be taken as the negation of
  // the other.
  EXPECT_FALSE(IPString("a") != static_cast<const char*>(nullptr));
  EXPECT_LT(IPString("abc").CompareNoCase("ABD"), 0);
  EXPECT_EQ(IPString("a/b/c").FindChar('/'), 1);
  EXPECT_EQ(IPString("a/b/c").FindLastChar('/'), 3);
  EXPECT_EQ(IPString("a\xe9").FindChar(0xe9), -1);  // bytes count as signed
}

TEST(IPStringParts, LeftRightNumbersAndFormat) {
  const IPString s("abcdef");
  EXPECT_STREQ(s.Left(2).Text(), "ab");
  EXPECT_STREQ(s.Right(2).Text(), "ef");
  EXPECT_STREQ(s.Left(99).Text(), "abcdef");
  EXPECT_STREQ(s.Right(99).Text(), "abcdef");
  EXPECT_EQ(IPString("42abc").ToInt(), 42);
  // The comma locale stays in force to the end of the test: "2.5" must not be read as 2, and 1.5
  // must still be written with a point.
  test::ScopedCommaLocale comma;
  ASSERT_TRUE(comma.Ok());
  EXPECT_FLOAT_EQ(IPString("2.5").ToFloat(), 2.5f);
  IPString out;
  EXPECT_STREQ(IPString::Format(out, "%d_%0.2f", 7, 1.5).Text(), "7_1.50");
  // Formatting is cut to the work buffer, never past it.
  IPString::Format(out, "%s", std::string(5000, 'q').c_str());
  // 1023 characters are the 1024-byte work buffer less its terminating zero.
  EXPECT_EQ(out.Length(), 1023u);
}

class IPFileTest : public TempDirTest {};

TEST_F(IPFileTest, OpenReadWriteAndLines) {
  IPFile file;
  // Mode 0 does not create a file, so opening a missing one fails.
  EXPECT_FALSE(file.Open("missing.bin", 0));
  ASSERT_TRUE(file.Open("data.bin", 12290));
  EXPECT_TRUE(file.Write("abc\r\nsecond\n", 12));
  EXPECT_EQ(file.Size(), 12);
  file.Close();
  ASSERT_TRUE(file.Open("data.bin", 0));
  char block[100];
  // Read answers whether the whole block was filled, not how many bytes came: 1 for these 4 bytes.
  EXPECT_EQ(file.Read(block, 4), 1);
  EXPECT_EQ(file.Size(), 12);  // the position stays
  // Of the 12 bytes 8 are left, so a request for 100 cannot be filled and gives 0.
  EXPECT_EQ(file.Read(block, 100), 0);
  // Opening again without a Close starts at the beginning, as the first line read next shows.
  ASSERT_TRUE(file.Open("data.bin", 0));
  IPString line("unchanged");
  EXPECT_TRUE(file.ReadLine(line));
  EXPECT_STREQ(line.Text(), "abc");
  EXPECT_TRUE(file.ReadLine(line));
  EXPECT_STREQ(line.Text(), "second");
  line = "unchanged";
  // At the end of the file the line keeps its old text, so a caller must go by the return value.
  EXPECT_FALSE(file.ReadLine(line));
  EXPECT_STREQ(line.Text(), "unchanged");
}

TEST_F(IPFileTest, TemporaryFileReplacesTheTargetOnlyOnCommit) {
  ASSERT_TRUE(test::WriteFile("table.bin", "old"));
  {
    // The inner scope runs the destructor with the data written but not committed, which must
    // leave "old" in place.
    IPFile file;
    ASSERT_TRUE(file.OpenTemporary("table.bin"));
    EXPECT_TRUE(file.Write("new!", 4));
  }  // dropped without a commit
  EXPECT_EQ(test::ReadFile("table.bin"), "old");
  IPFile file;
  ASSERT_TRUE(file.OpenTemporary("table.bin"));
  EXPECT_TRUE(file.Write("new!", 4));
  EXPECT_TRUE(file.Commit());
  EXPECT_EQ(test::ReadFile("table.bin"), "new!");
  wxArrayString files, folders;
  ListFolder(".", files, folders);
  // The folder holds table.bin alone, so both the dropped and the committed temporary are gone.
  EXPECT_EQ(files.size(), 1u);  // no temporary left
  EXPECT_FALSE(file.OpenTemporary("no/such/folder/t.bin"));
}

TEST_F(IPFileTest, IniReader) {
  ASSERT_TRUE(test::WriteFile("cam.ini",
                              "top=1\r\n[Cam]\r\ngain=5\r\nspaced = 7\r\nname=a]b\r\nempty=\r\n"
                              "noequals\r\n[Other]\r\nonly=9\r\n"));
  struct Case {
    const char *section, *key, *expected;
    int length;
  };
  // A key must stand directly before the '=', so "spaced " is not "spaced". A value ends at ']',
  // which turns "a]b" into "a". Section names are matched with case, an empty section name means
  // the lines above the first header, and the result is the length of the text delivered, 4 for
  // "dflt".
  const Case cases[] = {
      {"Cam", "gain", "5", 1},      {"Cam", "spaced", "dflt", 4}, {"Cam", "name", "a", 1},
      {"Cam", "only", "dflt", 4},   {"", "top", "1", 1},          {"Cam", "empty", "", 0},
      {"cam", "gain", "dflt", 4},   {"Other", "only", "9", 1},
  };
  for (const Case& c : cases) {
    char out[64] = "x";
    EXPECT_EQ(IniReadString(c.section, c.key, "dflt", out, sizeof out, "cam.ini"), c.length)
        << c.section << "/" << c.key;
    EXPECT_STREQ(out, c.expected) << c.section << "/" << c.key;
  }
  char out[8] = "keep";
  // A missing file differs from a missing key: the length is 0 and the buffer keeps its text
  // instead of receiving the default.
  EXPECT_EQ(IniReadString("Cam", "gain", "d", out, sizeof out, "missing.ini"), 0);
  EXPECT_STREQ(out, "keep");
  // A value longer than the caller's buffer is cut to it.
  ASSERT_TRUE(test::WriteFile("long.ini", "[S]\nk=" + std::string(1500, 'v') + "\n"));
  char small[16];
  // The 16-byte buffer takes 15 characters and the terminating zero.
  EXPECT_EQ(IniReadString("S", "k", "", small, sizeof small, "long.ini"), 15);
  EXPECT_EQ(std::string(small), std::string(15, 'v'));
  EXPECT_EQ(IniReadInt("Cam", "gain", 3, "cam.ini"), 5);
  EXPECT_EQ(IniReadInt("Cam", "missing", 3, "cam.ini"), 3);
  // A key with an empty value counts as found and reads as 0; the default 3 is for a missing key
  // or file.
  EXPECT_EQ(IniReadInt("Cam", "empty", 3, "cam.ini"), 0);
  EXPECT_EQ(IniReadInt("Cam", "gain", -4, "missing.ini"), -4);
}

TEST(AlgRecords, RectPointListAndFixedEntries) {
  const AlgRect r{2, 3, 5, 7};
  // Width is the plain difference 5 - 2 = 3, although Contains accepts both edges and so covers
  // the four columns 2 to 5.
  EXPECT_EQ(r.Width(), 3);
  EXPECT_EQ(r.Height(), 4);
  EXPECT_TRUE(r.Contains(5, 7));  // all four edges inside
  EXPECT_TRUE(RectContains(r, 2, 3));
  EXPECT_FALSE(RectContains(r, 6, 3));
  EXPECT_FALSE(r.Contains(2, 2));
  const LdcPoint p(4, -1);
  EXPECT_EQ(p.x, 4);
  EXPECT_EQ(p.y, -1);

  LineCentreList list;
  EXPECT_EQ(list.At(5), 0);
  // Pushes 1 to 101; the list is full at 100, so the last value is dropped and index 99 holds 100.
  for (int i = 0; i < 101; ++i) list.Push(i + 1);
  EXPECT_EQ(list.Count(), 100);
  EXPECT_EQ(list.At(99), 100);
  EXPECT_EQ(list.At(100), 0);  // never past the hundred entries
  EXPECT_EQ(list.At(-1), 0);

  AlgLibraryOpen();
  AlgLibraryClose();
  EXPECT_EQ(AlgLibraryReset() + AlgLibraryStatus() + AlgLibraryLastError(), 0);
  EXPECT_FALSE(AlgLibraryBusy() || AlgLibraryHasAccelerator());
  int value = 0;
  // The very pointer passed in comes back, not a copy of the value.
  EXPECT_EQ(AlgPassThrough(&value), &value);
  AlgLibrarySession session;
  EXPECT_TRUE(session.Configure(1, 2));
  EXPECT_EQ(session.PendingJobs(), 0);
  session.SetOption(3);
  EXPECT_TRUE(session.Describe(1).IsEmpty());
}

}  // namespace
}  // namespace km
