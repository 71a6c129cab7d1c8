// The shell command layer: a desktop build records and runs nothing, tests
// put a recorder in, quoting keeps outside text one word.
#include <gtest/gtest.h>

#include "KMCommand.h"
#include "KMTestSupport.h"

namespace km {
namespace {

class CommandTest : public test::TempDirTest {};

TEST_F(CommandTest, DesktopBuildRecordsWithoutRunning) {
  // The default runner of this build must not touch the host: a command
  // that would create a file leaves none.
  EXPECT_EQ(RunCommand("touch ./ran"), 0);
  EXPECT_FALSE(test::FileExists("ran"));
  auto* recorder = dynamic_cast<RecordingCommandRunner*>(&DefaultSelection<CommandRunner>());
  ASSERT_NE(recorder, nullptr);
  const auto commands = recorder->Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "touch ./ran");
}

TEST_F(CommandTest, ScopedRecorderSeesCommandsInOrderWithItsStatus) {
  RecordingCommandRunner recorder(3);
  {
    Selection<CommandRunner>::Scoped use(recorder);
    EXPECT_EQ(RunCommand("sync"), 3);
    EXPECT_EQ(RunCommand("echo 1 > /proc/sys/kernel/sysrq"), 3);
  }
  RunCommand("not seen by the recorder");
  EXPECT_EQ(recorder.Commands(), (std::vector<std::string>{"sync", "echo 1 > /proc/sys/kernel/sysrq"}));
}

TEST_F(CommandTest, ShellRunnerReportsExitStatus) {
  ShellCommandRunner shell;
  EXPECT_EQ(shell.Run("exit 0"), 0);
  EXPECT_EQ(shell.Run("exit 7"), 7);
}

TEST_F(CommandTest, QuotedTextStaysOneWord) {
  ShellCommandRunner shell;
  const struct {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"plain", "'plain'"},
      {"", "''"},
      {"it's", "'it'\\''s'"},
      {"a; touch ./injected", "'a; touch ./injected'"},
      {"$(touch ./injected) `x` \"y\"", "'$(touch ./injected) `x` \"y\"'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShellQuote(c.text), c.quoted);
    // The shell hands the word back unchanged and runs nothing in it.
    EXPECT_EQ(shell.Run("test \"$(printf %s " + ShellQuote(c.text) + ")\" = " + ShellQuote(c.text)), 0)
        << c.text;
  }
  EXPECT_FALSE(test::FileExists("injected"));
}

}  // namespace
}  // namespace km
