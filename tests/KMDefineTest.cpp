#include "KMDefine.h"

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "KMClock.h"
#include "KMTestSupport.h"

namespace km {
namespace {

using test::FileExists;
using test::IsFolder;
using test::ReadFile;
using test::WriteFile;

TEST(Base64Test, MatchesTheStandardVectors) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
      {std::string(1, '\0'), "AA=="}, {"\xff\xfe\xfd", "//79"}, {"admin:admin", "YWRtaW46YWRtaW4="},
  };
  for (const Case& c : cases) {
    char out[64];
    memset(out, '#', sizeof out);
    const int n = Base64Encode(out, reinterpret_cast<const unsigned char*>(c.in.data()),
                               static_cast<int>(c.in.size()));
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.out) << c.in;
    EXPECT_EQ(out[n], '#') << "no terminator is written";
  }
}

TEST(TimeHelpersTest, SplitSecondsAndTickWrap) {
  unsigned h, m, s;
  SplitSeconds(3725, h, m, s);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(m, 2u);
  EXPECT_EQ(s, 5u);

  VirtualClock clock(0xFFFFFF00u);
  ScopedClock use(clock);
  const uint32_t before = GetTickMs();
  SleepMs(0x200);
  const uint32_t after = GetTickMs();
  EXPECT_LT(after, before);
  EXPECT_EQ(static_cast<uint32_t>(after - before), 0x200u);
}

TEST(ToCStringTest, ConvertsToUtf8AndCutsAtACharacterBoundary) {
  EXPECT_STREQ(ToCString(wxString::FromUTF8("Ω ü 中")), "Ω ü 中");
  EXPECT_STREQ(CopyToCStringBuffer("plain"), "plain");

  wxString longText('a', 1022);
  longText += wxString::FromUTF8("中");  // three bytes: 1025 in all
  const std::string cut = ToCString(longText);
  EXPECT_EQ(cut, std::string(1022, 'a'));
}

TEST(ToCStringTest, EachThreadHasItsOwnBuffer) {
  const char* mine = ToCString("main thread");
  std::string other;
  std::thread t([&] {
    const char* theirs = ToCString("worker thread");
    other = theirs;
  });
  t.join();
  EXPECT_STREQ(mine, "main thread");
  EXPECT_EQ(other, "worker thread");
}

class FolderTest : public test::TempDirTest {};

TEST_F(FolderTest, MakeFolderPathCreatesEveryLevel) {
  EXPECT_TRUE(MakeFolderPath("./a/b/c", 0777));
  EXPECT_TRUE(IsFolder("a") && IsFolder("a/b") && IsFolder("a/b/c"));
  EXPECT_TRUE(MakeFolderPath("./a/b/c", 0777));  // nothing left to create
  EXPECT_TRUE(MakeFolderPath(wxString(Dir()) + "/abs/d", 0777));
  EXPECT_TRUE(IsFolder("abs/d"));

  struct stat st {};
  ASSERT_EQ(stat("a/b", &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);
}

TEST_F(FolderTest, MakeFolderPathThroughAFileFailsWithItsMessage) {
  ASSERT_TRUE(WriteFile("file", "x"));
  test::LogCapture capture;
  EXPECT_FALSE(MakeFolderPath("./file/sub", 0777));
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_NE(capture.Lines()[0].find(": error :Error Create Directory ./file/sub"), std::string::npos);
}

TEST_F(FolderTest, ListFolderSortsAndSeparates) {
  for (const char* name : {"zeta.tif", "alpha.xml", "Mid.jpg", "b"}) ASSERT_TRUE(WriteFile(name, "x"));
  mkdir("sub2", 0777);
  mkdir("sub1", 0777);
  ASSERT_EQ(symlink("alpha.xml", "link"), 0);

  wxArrayString files, folders;
  files.Add("kept");
  ListFolder(".", files, folders);
  const wxString expectFiles[] = {"kept", "Mid.jpg", "alpha.xml", "b", "link", "zeta.tif"};
  ASSERT_EQ(files.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(files[i], expectFiles[i]);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], "sub1");
  EXPECT_EQ(folders[1], "sub2");

  wxArrayString all;
  ListFolderAll(".", all);
  EXPECT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0], "Mid.jpg");
  EXPECT_EQ(all[5], "sub2");

  wxArrayString none1, none2;
  none1.Add("unchanged");
  ListFolder("./missing", none1, none2);
  EXPECT_EQ(none1.size(), 1u);
  EXPECT_TRUE(none2.empty());
}

TEST_F(FolderTest, RemoveFolderTreeKeepsRootOrNotAndNeverFollowsLinks) {
  ASSERT_TRUE(MakeFolderPath("./outside", 0777));
  ASSERT_TRUE(WriteFile("outside/precious", "keep me"));
  ASSERT_TRUE(MakeFolderPath("./tree/a/b", 0777));
  ASSERT_TRUE(WriteFile("tree/f1", "1"));
  ASSERT_TRUE(WriteFile("tree/a/b/f2", "2"));
  ASSERT_EQ(symlink("../outside", "tree/a/escape"), 0);

  RemoveFolderTree("./tree", true);
  EXPECT_TRUE(IsFolder("tree"));
  wxArrayString left;
  ListFolderAll("./tree", left);
  EXPECT_TRUE(left.empty());
  EXPECT_EQ(ReadFile("outside/precious"), "keep me");

  ASSERT_TRUE(MakeFolderPath("./tree/x", 0777));
  RemoveFolderTree("./tree", false);
  EXPECT_FALSE(FileExists("tree"));
}

TEST_F(FolderTest, CopyFolderTreeCopiesAndOverwrites) {
  ASSERT_TRUE(MakeFolderPath("./src/a/b", 0777));
  ASSERT_TRUE(WriteFile("src/top", "top"));
  ASSERT_TRUE(WriteFile("src/.hidden", "h"));
  ASSERT_TRUE(WriteFile("src/a/b/deep", "deep"));
  ASSERT_TRUE(MakeFolderPath("./dst", 0777));
  ASSERT_TRUE(WriteFile("dst/top", "old"));

  EXPECT_TRUE(CopyFolderTree("./src", "./dst"));
  EXPECT_EQ(ReadFile("dst/top"), "top");
  EXPECT_EQ(ReadFile("dst/.hidden"), "h");
  EXPECT_EQ(ReadFile("dst/a/b/deep"), "deep");

  test::ToolkitLogCapture log;
  EXPECT_FALSE(CopyFolderTree("./nothing", "./dst2"));
  EXPECT_TRUE(log.Contains("does not exist.  Can not copy directory."));
  EXPECT_FALSE(FileExists("dst2"));
}

TEST_F(FolderTest, WriteFileWholeReplacesOrLeavesTheOldFile) {
  ASSERT_TRUE(WriteFile("state.xml", "old"));
  EXPECT_TRUE(WriteFileWhole("./state.xml", "new content", 11));
  EXPECT_EQ(ReadFile("state.xml"), "new content");
  EXPECT_FALSE(WriteFileWhole("./missing/state.xml", "x", 1));
  wxArrayString left;
  ListFolderAll(".", left);
  ASSERT_EQ(left.size(), 1u) << "no temporary file stays behind";
}

TEST(SafePathComponentTest, LeavesOneHarmlessComponent) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"SN0815-A", "SN0815-A"}, {"", ""},           {".", "_"},         {"..", "_."},
      {"../../etc", "_.__._etc"}, {"a..b", "a_.b"}, {"...", "__."},     {"a/b\\c", "a_b_c"},
      {"x\x01\ty\x7f", "x__y_"}, {"v1.2", "v1.2"},  {".hidden", ".hidden"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SafePathComponent(wxString::FromUTF8(c.in)), wxString::FromUTF8(c.out)) << c.in;
  // Characters beyond ASCII stay; C1 controls do not.
  EXPECT_EQ(SafePathComponent(wxString::FromUTF8("caf\xc3\xa9\xc2\x85")), wxString::FromUTF8("caf\xc3\xa9_"));
}

TEST(CLocaleTest, NumbersIgnoreTheProcessLocale) {
  test::ScopedCommaLocale comma;
  ASSERT_TRUE(comma.Ok()) << "de_DE.UTF-8 is missing: scripts/deps.sh generates it";
  EXPECT_EQ(FormatCLocale("%f", 1.5), "1.500000");
  EXPECT_DOUBLE_EQ(ParseDoubleCLocale("2.25xyz"), 2.25);
  const char* end = nullptr;
  ParseDoubleCLocale("  -3.5e2;", &end);
  EXPECT_STREQ(end, ";");
}

}  // namespace
}  // namespace km
