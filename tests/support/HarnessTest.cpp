// The harness itself: toolkit assertions fail the test, the toolkit's log
// goes to the diagnostic log, each test gets its own working folder.
#include <gtest/gtest-spi.h>

#include <unistd.h>

#include <wx/log.h>

#include "KMLog.h"
#include "KMTestEnv.h"
#include "KMTestSupport.h"

namespace km {
namespace {

TEST(HarnessTest, ToolkitAssertionFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("deliberate"), "deliberate");
}

TEST(HarnessTest, ToolkitLogReachesTheDiagnosticLog) {
  test::LogCapture capture;
  wxLogError("toolkit says %d", 7);
  wxLog::FlushActive();
  EXPECT_TRUE(capture.Contains(": error :toolkit says 7"));
}

TEST(HarnessTest, ProgramRoutesToolkitAssertionsToTheDiagnosticLog) {
  RouteToolkitLogToDiagnostics();
  {
    test::LogCapture capture;
    wxFAIL_MSG("deliberate");
    EXPECT_TRUE(capture.Contains("toolkit assertion failed in"));
    EXPECT_TRUE(capture.Contains("deliberate"));
  }
  // The tests' own handler again.
  test::InstallToolkitHooks();
  EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("again"), "again");
}

class HarnessFolderTest : public test::TempDirTest {};

TEST_F(HarnessFolderTest, RunsInAFreshFolder) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), Dir());
  EXPECT_TRUE(test::WriteFile("x", "y"));
}

}  // namespace
}  // namespace km
