// The README's command: scripts/run.sh builds what is needed, prepares a
// runtime folder and starts the program there; its main frame appears at
// 1024 x 700 and a close request ends the program cleanly (under the
// sanitizers: with nothing leaked).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KMGuiTestSupport.h"
#include "KMTestSupport.h"

namespace km {
namespace {

class RunScriptTest : public test::TempDirTest {};

// Without devices (the camera emulated from "./emu", no IO board) and with
// the simulated camera and IO board (a cabinet whose correction tables
// belong to its board, so that no notice waits for a tap).
TEST_F(RunScriptTest, ProgramShowsItsFrameAndExitsOnAClose) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  for (const Case& c : {Case{"no devices", {}}, Case{"simulated devices", {"--simulate"}}}) {
    SCOPED_TRACE(c.name);
    const std::string run = Dir() + "/run-" + std::to_string(c.options.size());
    const std::string output = run + ".log";
    ASSERT_EQ(test::RunCommand("mkdir -p '" + run + "/correction'"), 0);
    ASSERT_TRUE(test::WriteFile(run + "/correction/SerialNo.txt", "SIM0001"));
    std::vector<std::string> argv = {"bash", test::SourcePath("scripts/run.sh"), "--build-dir",
                                     KM_BINARY_DIR, "--run-dir", run};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    // The program's own options: its web server on a free loopback port.
    argv.insert(argv.end(), {"--", "--web-address=127.0.0.1", "--web-port=0"});
    test::ChildProcess program(argv, Dir(), {"HOME=" + Dir()}, output);
    ASSERT_TRUE(program.Started());
    test::DisplayWindow frame;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
          frame = test::FindDisplayWindow("Bandora 820");
          return !program.Running() || (frame.viewable && test::FileExists(run + "/storage/BANDORA820"));
        },
        180000))
        << test::ReadFile(output);
    ASSERT_TRUE(program.Running()) << test::ReadFile(output);
    test::Settle(500);
    frame = test::FindDisplayWindow("Bandora 820");
    EXPECT_EQ(frame.rect.GetSize(), wxSize(1024, 700));
    const ::wxImage shot = test::GrabScreen(frame.rect);
    ASSERT_TRUE(shot.IsOk());
    EXPECT_EQ(shot.GetWidth(), 1024);
    EXPECT_EQ(shot.GetHeight(), 700);
    EXPECT_FALSE(test::SaveScreenshot(shot, std::string("run_sh_main_frame") +
                                                (c.options.empty() ? "" : "_simulated"))
                     .empty());

    // The runtime folder the script prepared.
    for (const char* path : {"/res/pie/English.inf", "/storage/sd/data", "/correction", "/emu"}) {
      EXPECT_TRUE(test::FileExists(run + path)) << path;
    }

    ASSERT_TRUE(test::RequestClose(frame));
    ASSERT_TRUE(program.Wait(120000)) << test::ReadFile(output);
    EXPECT_EQ(program.ExitCode(), 0) << test::ReadFile(output);
    const std::string log = test::ReadFile(run + "/storage/sd/Debug.log");
    EXPECT_NE(log.find("KMUSB::Init"), std::string::npos) << log;
    EXPECT_NE(log.find("LoadLang::End"), std::string::npos) << log;
    EXPECT_EQ(log.find("toolkit assertion"), std::string::npos) << log;
    ASSERT_TRUE(test::WaitUntil([] { return !test::FindDisplayWindow("Bandora 820").found; }, 5000));
  }
}

}  // namespace
}  // namespace km
