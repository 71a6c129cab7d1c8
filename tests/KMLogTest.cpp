/*
 * Checks log lines at two points: the line tests read the formatted text from a capturing sink,
 * while the file tests let DebugLogSink write into a temporary folder and read the file back. The
 * file tests share the process-wide sink, LogEnabled and LogFirstLine, and rely on the first-line
 * flag being set when each begins.
 */
#include "KMLog.h"

#include <sys/stat.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KMTestSupport.h"

namespace km {
namespace {

using test::LogCapture;
using test::ReadFile;

class LogFileTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    SetLogSink(&DebugLogSink);
    LogEnabled.store(true);
  }
  void TearDown() override {
    // A test may end with the log disabled, so it is enabled again here for the tests that follow.
    LogEnabled.store(true);
    TempDirTest::TearDown();
  }
  // Kept apart from SetUp so that a test can log while the folder is still absent. The parent
  // comes first because mkdir creates one level only.
  static void MakeLogFolder() {
    mkdir("storage", 0777);
    mkdir("storage/sd", 0777);
  }
};

struct LevelCase {
  LogLevel level;
  const char* word;
};

TEST(LogLineTest, LevelTableGivesTheLineFormat) {
  // Levels 3 to 7 carry the level minus 3 in their word, so 5 gives unknown_2; values outside 0 to
  // 7 share the plain word.
  const LevelCase cases[] = {
      {0, "warning"},   {1, "error"},     {2, "message"},   {3, "unknown_0"}, {4, "unknown_1"},
      {5, "unknown_2"}, {6, "unknown_3"}, {7, "unknown_4"}, {8, "unknown"},   {-1, "unknown"},
      {1000, "unknown"},
  };
  for (const LevelCase& c : cases) {
    LogCapture capture;
    WriteLog(c.level, "dev/KMUSB.cpp", 42, "[%s(%d,%d)]BulkWrite Fail", "Send", 3, -8);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0], std::string("dev/KMUSB.cpp(42): ") + c.word + " :[Send(3,-8)]BulkWrite Fail")
        << "level " << c.level;
    EXPECT_EQ(capture.Levels()[0], c.level);
  }
}

TEST(LogLineTest, LongMessagesAreCutToTheBuffer) {
  LogCapture capture;
  // These 1023 characters would fill the buffer alone. The 15-character prefix takes its share, so
  // 1008 of them remain in the line.
  const std::string exact(LogBufferSize - 1, 'x');
  WriteLog(LOG_MESSAGE, "f", 1, "%s", exact.c_str());
  const std::string longer(3000, 'y');
  WriteLog(LOG_MESSAGE, "f", 1, "%s", longer.c_str());
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // The line needs room for the prefix, so it is cut at 1023 bytes in all.
  EXPECT_EQ(lines[0].size(), static_cast<size_t>(LogBufferSize - 1));
  EXPECT_EQ(lines[0].substr(0, 15), "f(1): message :");
  EXPECT_EQ(lines[1].size(), static_cast<size_t>(LogBufferSize - 1));
}

TEST_F(LogFileTest, FirstLineOfTheRunDeletesTheOldFile) {
  MakeLogFolder();
  ASSERT_TRUE(test::WriteFile(DebugLogPath, "line of the previous run\n"));
  WriteLog(LOG_ERROR, "a.cpp", 7, "first %d", 1);
  EXPECT_EQ(ReadFile(DebugLogPath), "a.cpp(7): error :first 1\n");
  WriteLog(LOG_MESSAGE, "a.cpp", 8, "second");
  EXPECT_EQ(ReadFile(DebugLogPath), "a.cpp(7): error :first 1\na.cpp(8): message :second\n");
  EXPECT_FALSE(LogFirstLine.load());
}

TEST_F(LogFileTest, LineWithoutFolderStillClearsTheFirstLineFlag) {
  WriteLog(LOG_ERROR, "a.cpp", 1, "lost");
  EXPECT_FALSE(test::FileExists(DebugLogPath));
  EXPECT_FALSE(LogFirstLine.load());
  // The folder comes too late for the deletion: the lost line has used up the first-line flag, so
  // the next line is appended to whatever file is there.
  MakeLogFolder();
  ASSERT_TRUE(test::WriteFile(DebugLogPath, "made later\n"));
  WriteLog(LOG_ERROR, "a.cpp", 2, "kept");
  EXPECT_EQ(ReadFile(DebugLogPath), "made later\na.cpp(2): error :kept\n");
}

TEST_F(LogFileTest, DisabledLogWritesNothingAndKeepsTheOldFile) {
  MakeLogFolder();
  ASSERT_TRUE(test::WriteFile(DebugLogPath, "old\n"));
  LogEnabled.store(false);
  WriteLog(LOG_ERROR, "a.cpp", 1, "dropped");
  EXPECT_EQ(ReadFile(DebugLogPath), "old\n");
  // The flag must survive a dropped line, otherwise the first line after enabling the log would be
  // added to the previous run's file.
  EXPECT_TRUE(LogFirstLine.load());
}

TEST_F(LogFileTest, ReplacedSinkLeavesTheFileAlone) {
  // With the folder in place the file sink could write, so the missing file at the end shows that
  // the captured line did not reach it.
  MakeLogFolder();
  {
    LogCapture capture;
    WriteLog(LOG_ERROR, "a.cpp", 1, "captured");
    EXPECT_TRUE(capture.Contains("captured"));
  }
  EXPECT_FALSE(test::FileExists(DebugLogPath));
}

TEST_F(LogFileTest, ConcurrentLinesStayWhole) {
  MakeLogFolder();
  constexpr int Threads = 8;
  constexpr int Lines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < Lines; ++i) {
        // The thread number goes into both the prefix and the message, so a line mixed from two
        // threads shows up as a mismatch.
        WriteLog(LOG_MESSAGE, "worker.cpp", t, "thread %d line %d %s", t, i, "abcdefghijklmnopqrstuvwxyz");
      }
    });
  }
  for (std::thread& th : threads) th.join();

  std::istringstream file(ReadFile(DebugLogPath));
  // The thread number is matched as a single digit, so Threads must not exceed 10.
  const std::regex whole(R"(worker\.cpp\((\d)\): message :thread (\d) line (\d+) abcdefghijklmnopqrstuvwxyz)");
  std::vector<std::vector<bool>> seen(Threads, std::vector<bool>(Lines, false));
  std::string line;
  int count = 0;
  while (std::getline(file, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << "broken line: " << line;
    EXPECT_EQ(m[1], m[2]);
    seen[std::stoi(m[2])][std::stoi(m[3])] = true;
    ++count;
  }
  // The count of 1600 together with every pair being seen rules out both lost and repeated lines.
  EXPECT_EQ(count, Threads * Lines);
  for (int t = 0; t < Threads; ++t) {
    for (int i = 0; i < Lines; ++i) EXPECT_TRUE(seen[t][i]) << t << " " << i;
  }
}

}  // namespace
}  // namespace km
