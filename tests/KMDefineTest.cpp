/*
 * Checks the general helpers on which the rest of the program builds: text and number conversion,
 * the tick arithmetic, folder trees and whole-file writes. The folder tests work on real files in
 * a temporary folder that is also the working directory, so relative names and paths under Dir()
 * meet in the same place. Failures are looked for in the return value, in the captured log and in
 * what is left on disk. Two tests run the helper in a limited child process, because a wrong or
 * interrupted run would otherwise take the whole suite with it.
 */
#include "KMDefine.h"

#include <locale.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>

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
  // The zero byte is built with an explicit length, since a plain literal would end at it and give
  // an empty input. The case ff fe fd splits into the six-bit values 63, 63, 59, 61, which are
  // "//79", so it reaches the end of the alphabet.
  const Case cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
      {std::string(1, '\0'), "AA=="}, {"\xff\xfe\xfd", "//79"}, {"admin:admin", "YWRtaW46YWRtaW4="},
  };
  for (const Case& c : cases) {
    char out[64];
    // The filler shows how far the encoder wrote: the byte just after the n returned characters
    // must still be '#', so callers have to use the returned length and not strlen.
    memset(out, '#', sizeof out);
    const int n = Base64Encode(out, reinterpret_cast<const unsigned char*>(c.in.data()),
                               static_cast<int>(c.in.size()));
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.out) << c.in;
    EXPECT_EQ(out[n], '#') << "no terminator is written";
  }
}

TEST(TimeHelpersTest, SplitSecondsAndTickWrap) {
  unsigned h, m, s;
  // 3725 = 1 * 3600 + 2 * 60 + 5.
  SplitSeconds(3725, h, m, s);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(m, 2u);
  EXPECT_EQ(s, 5u);

  // The clock starts 0x100 ms before the 32-bit tick wraps. Sleeping 0x200 ms takes it to 0x100,
  // which is less than before, yet the unsigned difference is still 0x200. Elapsed time must
  // therefore be computed by subtraction and not by comparing two ticks.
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

  // The cut may not fall inside the three-byte character: it is dropped whole and the 1022 letters
  // before it remain, so the result is still valid UTF-8.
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
    // The text is copied while the worker still runs, because its buffer belongs to that thread.
    // The main thread's pointer is read only after the join, when a shared buffer would already
    // hold the worker's text.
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
  // The umask can only be read by setting it, so it is set to 0 and put back at once. With a umask
  // of 022 the folder is expected to have mode 0755.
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
  // An entry present beforehand shows that ListFolder appends and sorts only what it adds: "kept"
  // stays in front although it would sort after "b". Capitals come before small letters, and the
  // link to a file counts as a file.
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
  // Five files and two folders share one sorted list here, so "sub2" stands at index 5, between
  // "sub1" and "zeta.tif", and not after all the files.
  EXPECT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0], "Mid.jpg");
  EXPECT_EQ(all[5], "sub2");

  wxArrayString none1, none2;
  none1.Add("unchanged");
  ListFolder("./missing", none1, none2);
  EXPECT_EQ(none1.size(), 1u);
  EXPECT_TRUE(none2.empty());
}

TEST_F(FolderTest, ListFolderGivesEveryNameAsItIsOnDisk) {
  // 251 letters and the four of ".tif" make 255 bytes, the longest name the usual file systems
  // take.
  const std::string longest = std::string(251, 'y') + ".tif";  // NAME_MAX
  const std::string names[] = {longest, "Filtre \xc3\xa9.tif", "\xe6\xbf\xbe\xe9\x8f\xa1.xml"};
  for (const std::string& name : names) ASSERT_TRUE(WriteFile(name, "x")) << name;
  wxArrayString files, folders;
  ListFolder(".", files, folders);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0], wxString::FromUTF8("Filtre \xc3\xa9.tif"));
  EXPECT_EQ(files[1], wxString(longest));
  EXPECT_EQ(files[2], wxString::FromUTF8("\xe6\xbf\xbe\xe9\x8f\xa1.xml"));
}

TEST_F(FolderTest, RemoveFolderTreeKeepsRootOrNotAndNeverFollowsLinks) {
  ASSERT_TRUE(MakeFolderPath("./outside", 0777));
  ASSERT_TRUE(WriteFile("outside/precious", "keep me"));
  ASSERT_TRUE(MakeFolderPath("./tree/a/b", 0777));
  ASSERT_TRUE(WriteFile("tree/f1", "1"));
  ASSERT_TRUE(WriteFile("tree/a/b/f2", "2"));
  ASSERT_EQ(symlink("../outside", "tree/a/escape"), 0);

  // The flag decides about the root alone: with true the emptied folder stays, with false, below,
  // it goes too.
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
  // A missing source must fail before the target folder is made.
  EXPECT_FALSE(CopyFolderTree("./nothing", "./dst2"));
  EXPECT_TRUE(log.Contains("does not exist.  Can not copy directory."));
  EXPECT_FALSE(FileExists("dst2"));
}

// Runs body in a child process whose files cannot grow beyond fileLimit
// bytes (a write past it kills the child with SIGXFSZ) and which an alarm
// ends after 20 s; returns the child's wait status (the body's result is
// its exit code).
int RunInLimitedChild(rlim_t fileLimit, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const rlimit size = {fileLimit, fileLimit};
    // SIGXFSZ dumps core by default, and the tests provoke it on purpose, so core files are
    // switched off.
    const rlimit core = {0, 0};
    setrlimit(RLIMIT_CORE, &core);
    setrlimit(RLIMIT_FSIZE, &size);
    alarm(20);
    // _exit ends the child here, without running exit handlers, flushing output buffers inherited
    // from the parent or going on with the test in a second process.
    _exit(body());
  }
  int status = -1;
  return waitpid(child, &status, 0) == child ? status : -1;
}

TEST_F(FolderTest, CopyFolderTreeCopiesOnlyRegularFilesAndFolders) {
  ASSERT_TRUE(MakeFolderPath("./outside", 0777));
  ASSERT_TRUE(WriteFile("outside/precious", "keep me"));
  ASSERT_TRUE(MakeFolderPath("./src/sub", 0777));
  ASSERT_TRUE(WriteFile("src/top", "top"));
  ASSERT_TRUE(WriteFile("src/sub/inner", "inner"));
  ASSERT_EQ(symlink("/dev/zero", "src/zero"), 0);  // followed, it copies until the disk is full
  ASSERT_EQ(symlink((Dir() + "/outside/precious").c_str(), "src/sub/file-link"), 0);
  ASSERT_EQ(symlink("../outside", "src/folder-link"), 0);
  ASSERT_EQ(mkfifo("src/fifo", 0600), 0);  // opened, it waits for a writer
  // A link in the target is not written through.
  ASSERT_TRUE(MakeFolderPath("./dst", 0777));
  ASSERT_EQ(symlink("../outside/precious", "dst/top"), 0);

  // The copy runs in a child process with a file size limit and an alarm,
  // so that a copy that follows the link or opens the FIFO ends the child
  // instead of filling the disk or hanging the suite.
  const char* const skipped[] = {"zero", "sub/file-link", "folder-link", "fifo"};
  // 1 MiB is far more than the small files need but soon stops an endless read of /dev/zero. The
  // log is captured inside the child, since its memory is not shared with the parent, and the
  // findings come back as bits of the exit code: 6 would mean that both kinds of message are
  // missing. Skipped entries and the linked target are only logged; the copy as a whole still has
  // to return true.
  const int status = RunInLimitedChild(1 << 20, [&] {
    test::ToolkitLogCapture log;
    int missing = CopyFolderTree("./src", "./dst") ? 0 : 1;
    if (!log.Contains("Could not copy ./src/top to ./dst/top")) missing |= 2;
    for (const char* name : skipped) {
      if (!log.Contains(std::string("./src/") + name + " is no regular file or folder")) missing |= 4;
    }
    return missing;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "the copy was stopped by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: failed, 2: no message for the linked target, 4: no message for a skipped entry";
  EXPECT_EQ(ReadFile("outside/precious"), "keep me");
  EXPECT_EQ(ReadFile("dst/sub/inner"), "inner");
  for (const char* name : skipped) {
    struct stat st {};
    // lstat looks at the entry itself. stat would also fail on a copied link whose target is
    // missing and so hide it.
    EXPECT_NE(lstat((std::string("dst/") + name).c_str(), &st), 0) << name;
  }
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

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // A file that cannot be examined gives 0, which matches none of the modes expected below.
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST_F(FolderTest, WriteFileWholeKeepsModesAndTakesTheUmaskOfEachCall) {
  // A new file gets 0666 without the umask bits: 0644 under 022, 0600 under 077. The umask belongs
  // to the whole process, so the test restores it at the end.
  const mode_t saved = umask(022);
  EXPECT_TRUE(WriteFileWhole("new1", "a", 1));
  EXPECT_EQ(ModeOf("new1"), 0644u);
  umask(077);
  EXPECT_TRUE(WriteFileWhole("new2", "a", 1));
  EXPECT_EQ(ModeOf("new2"), 0600u) << "the umask in force, not one read earlier";
  EXPECT_EQ(umask(022), 077u) << "the umask is left as it was";

  // None of these is 0644, the mode a new file would get under the current umask, so a replacement
  // that forgets the old mode is noticed. 0444 has no write bit, and its content must be replaced
  // all the same.
  for (const mode_t mode : {0600u, 0640u, 0755u, 0444u}) {
    ASSERT_TRUE(WriteFile("kept", "old"));
    ASSERT_EQ(chmod("kept", mode), 0);
    EXPECT_TRUE(WriteFileWhole("kept", "new", 3));
    EXPECT_EQ(ReadFile("kept"), "new");
    EXPECT_EQ(ModeOf("kept"), mode);
    unlink("kept");
  }
  umask(saved);
}

TEST_F(FolderTest, WriteFileWholeThroughALinkReplacesItsTarget) {
  ASSERT_TRUE(MakeFolderPath("./real", 0777));
  ASSERT_TRUE(WriteFile("real/state.xml", "old"));
  ASSERT_EQ(symlink("real/state.xml", "relative"), 0);
  ASSERT_EQ(symlink((Dir() + "/real/state.xml").c_str(), "absolute"), 0);
  ASSERT_EQ(symlink("relative", "chain"), 0);
  for (const char* link : {"relative", "absolute", "chain"}) {
    // Each round writes the link's own name, so the content left by the round before cannot pass
    // for the new one. "chain" reaches the file through "relative", that is over two links.
    ASSERT_TRUE(WriteFileWhole(link, link, strlen(link))) << link;
    struct stat st {};
    ASSERT_EQ(lstat(link, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " is still a link";
    EXPECT_EQ(ReadFile("real/state.xml"), link);
  }
  // A link to a file that does not exist yet creates that file, whereas links that only lead to
  // each other make the write fail.
  ASSERT_EQ(symlink("real/not-yet.xml", "dangling"), 0);
  EXPECT_TRUE(WriteFileWhole("dangling", "made", 4));
  EXPECT_EQ(ReadFile("real/not-yet.xml"), "made");

  ASSERT_EQ(symlink("loop2", "loop1"), 0);
  ASSERT_EQ(symlink("loop1", "loop2"), 0);
  EXPECT_FALSE(WriteFileWhole("loop1", "x", 1));
  wxArrayString left;
  ListFolderAll("./real", left);
  EXPECT_EQ(left.size(), 2u) << "no temporary file stays behind";
}

TEST_F(FolderTest, InterruptedWriteLeavesNoTemporaryFileAfterTheNextWrite) {
  ASSERT_TRUE(WriteFile("state.xml", "old"));
  // 1 MiB against a limit of 4096 bytes makes sure that the kill comes in the middle of the write.
  const std::string big(1 << 20, 'x');
  // A child process is killed in the middle of the write: the file size
  // limit stops it with SIGXFSZ once 4 KiB are written.
  const int status = RunInLimitedChild(4096, [&] {
    WriteFileWhole("state.xml", big.data(), big.size());
    return 0;
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  // The old content survives because the new bytes go to a temporary file first. The killed
  // process cannot remove that file, hence two entries; the next write of the same name has to
  // clear it away.
  EXPECT_EQ(ReadFile("state.xml"), "old");
  wxArrayString left;
  ListFolderAll(".", left);
  ASSERT_EQ(left.size(), 2u) << "the interrupted write left its temporary file";

  EXPECT_TRUE(WriteFileWhole("state.xml", "new", 3));
  left.clear();
  ListFolderAll(".", left);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], "state.xml");
  EXPECT_EQ(ReadFile("state.xml"), "new");
}

TEST_F(FolderTest, ConcurrentWritesOfOneFileEachLandWhole) {
  // Each thread writes one letter only, so a file mixed from both writers equals neither text.
  // Clearing away leftovers must not disturb the other thread's unfinished write, as no call may
  // fail.
  const std::string a(256 * 1024, 'a'), b(256 * 1024, 'b');
  std::atomic<int> failed{0};
  auto writer = [&](const std::string& text) {
    for (int i = 0; i < 20; ++i) {
      if (!WriteFileWhole("./shared.bin", text.data(), text.size())) failed.fetch_add(1);
    }
  };
  std::thread t1(writer, a), t2(writer, b);
  t1.join();
  t2.join();
  EXPECT_EQ(failed.load(), 0);
  const std::string last = ReadFile("shared.bin");
  EXPECT_TRUE(last == a || last == b);
  wxArrayString left;
  ListFolderAll(".", left);
  EXPECT_EQ(left.size(), 1u);
}

TEST(SafePathComponentTest, LeavesOneHarmlessComponent) {
  // A dot followed by another dot becomes '_', so "..." turns into "__." and no ".." is left. A
  // lone "." is replaced as well, while a single dot within or before a name stays. Both kinds of
  // slash and control characters become '_', one for one.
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
  // Under a comma locale the plain C functions would print "1,500000" and stop reading "2.25" at
  // the point.
  test::ScopedCommaLocale comma;
  ASSERT_TRUE(comma.Ok()) << "de_DE.UTF-8 is missing: scripts/deps.sh generates it";
  EXPECT_EQ(FormatCLocale("%f", 1.5), "1.500000");
  EXPECT_DOUBLE_EQ(ParseDoubleCLocale("2.25xyz"), 2.25);
  const char* end = nullptr;
  ParseDoubleCLocale("  -3.5e2;", &end);
  // The end pointer stands on the first character that is not part of the number, after leading
  // blanks, sign and exponent are consumed.
  EXPECT_STREQ(end, ";");
}

}  // namespace
}  // namespace km
