// The cabinet's page in a headless Chromium over WebDriver, beside the
// snapshot on the display: after the login the view shows the cabinet's
// screen, a tap on the view taps the cabinet, the clock button sets the
// simulated board's clock and the system clock, and a download arrives with
// its trailer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "KMCommand.h"
#include "KMDefine.h"
#include "KMGuiTestSupport.h"
#include "KMSnapScreen.h"
#include "KMSnapScreenTestSupport.h"
#include "KMUSBIOBoard.h"
#include "KMWebDownloadSupport.h"
#include "KMWebDriver.h"
#include "data/KMState.h"
#include "platform/HidTransport.h"
#include "sim/SimulatedIOBoard.h"
#include "sim/SimulatedIOBoardFixture.h"

namespace km {
namespace test {
namespace {

class WebScreenBrowserTest : public ScreenViewTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HaveTool("chromium") && HaveTool("chromedriver") && HaveTool("curl"))
        << "chromium, chromium-driver and curl are missing: scripts/deps.sh installs them";
    ResetIOBoardLayers();
    pollMs = 500;  // the main frame's web timer
    ScreenViewTest::SetUp();
    ASSERT_TRUE(KMUSBIOBoard::Init());
    KMImageStore::ClearForTesting();
  }
  void TearDown() override {
    ScreenViewTest::TearDown();
    KMImageStore::ClearForTesting();
    ResetIOBoardLayers();
  }
  // The browser's commands run beside the toolkit's loop.
  static WebDriver::Hooks Beside() {
    WebDriver::Hooks hooks;
    hooks.run = [](const std::string& command) { return RunBeside(command); };
    hooks.pause = [](int ms) { Settle(ms); };
    return hooks;
  }

  SimulatedIOBoard board{IOBoardDefaultVendorId, IOBoardDefaultProductId};
  Selection<HidTransport>::Scoped useBoard{board};
  RecordingCommandRunner commands;
  Selection<CommandRunner>::Scoped useCommands{commands};
};

TEST_F(WebScreenBrowserTest, TheViewShowsTheScreenTapsItSetsTheClockAndDownloads) {
  g_iSaveType.store(2);
  const KMCaptureRecord record = StoreCapture(2024, 5, 6, 3, "20240506003H");
  ASSERT_TRUE(MakeFolderPath("profile", 0700));
  ASSERT_TRUE(MakeFolderPath("downloads", 0700));
  WebDriver browser(Dir() + "/profile", Beside());
  ASSERT_TRUE(browser.Ok());
  ASSERT_TRUE(browser.AllowDownloads(Dir() + "/downloads"));
  browser.Go(Url("/"));
  browser.Type("#password", KMWebAccess::FactoryPassword);
  browser.Click("#submit");
  ASSERT_EQ(browser.AwaitText("#welcome"), "Logged in as admin.");

  // The view: the cabinet's 1024 x 700 screen, its red area red.
  EXPECT_EQ(browser.AwaitScript("var i = document.getElementById('screen');"
                                "return i.complete ? i.naturalWidth + 'x' + i.naturalHeight : '';",
                                "1024x700"),
            "1024x700");
  // The view loads the next picture all the time: its pixel is read from a
  // picture that has loaded.
  const wxPoint red = CabinetScreen::RedPoint;
  EXPECT_EQ(browser.AwaitScript("var i = document.getElementById('screen');"
                                "if (!i.complete || !i.naturalWidth) return 'loading';"
                                "var c = document.createElement('canvas'); c.width = 1024; c.height = 700;"
                                "var g = c.getContext('2d'); g.drawImage(i, 0, 0);"
                                "var p = g.getImageData(" +
                                    std::to_string(red.x) + ", " + std::to_string(red.y) +
                                    ", 1, 1).data;"
                                "return p[0] > 220 && p[1] < 40 && p[2] < 40 ? 'red' : p.join(',');",
                                "red"),
            "red");

  // A tap on the toggle as the view shows it taps the cabinet's toggle. The
  // whole view in the window: a pointer's offset counts from the centre of
  // what is in view.
  browser.Call("POST", browser.In("/window/rect"), "{\"width\":1400,\"height\":1400}");
  ASSERT_FALSE(screen->toggle->GetValue());
  const std::string size = browser.Script(
      "var r = document.getElementById('screen').getBoundingClientRect(); return r.width + ' ' + r.height;");
  const double width = atof(size.c_str()), height = atof(size.c_str() + size.find(' ') + 1);
  ASSERT_GT(width, 0) << size;
  const wxRect& toggle = CabinetScreen::ToggleArea;
  const int dx = int((toggle.x + toggle.width / 2.0) / 1024.0 * width - width / 2.0);
  const int dy = int((toggle.y + toggle.height / 2.0) / 700.0 * height - height / 2.0);
  const std::string acted = browser.Call("POST", browser.In("/actions"),
               "{\"actions\":[{\"type\":\"pointer\",\"id\":\"finger\",\"parameters\":{\"pointerType\":\"mouse\"},"
               "\"actions\":[{\"type\":\"pointerMove\",\"duration\":0,\"origin\":{\"element-6066-11e4-a52e-"
               "4f735466cecf\":" +
                   JsonText(browser.Element("#screen")) + "},\"x\":" + std::to_string(dx) + ",\"y\":" +
                   std::to_string(dy) +
                   "},{\"type\":\"pointerDown\",\"button\":0},{\"type\":\"pointerUp\",\"button\":0}]}]}");
  EXPECT_TRUE(WaitUntil([&] { return screen->toggle->GetValue(); }, 5000))
      << "the cabinet's toggle is tapped: " << acted << ", the view " << size << ", clicks "
      << KMSnapScreen::ClickCount();

  // The clock: this computer's time on the board and in the system clock.
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  browser.Click("#set-clock");
  EXPECT_EQ(browser.AwaitText("#status"), "The cabinet's clock is set.");
  const std::vector<std::string> recorded = commands.Commands();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].rfind(FormatCLocale("date -s '%04d-%02d-", local.tm_year + 1900, local.tm_mon + 1), 0), 0u)
      << recorded[0];
  EXPECT_EQ(board.Clock().year, local.tm_year + 1900);

  // A download of the stored capture, with its trailer.
  browser.Script("document.getElementById('dl-date').value = '2024-05-06';"
                 "document.getElementById('dl-number').value = '3'; return '';");
  browser.Click("#dl-submit");
  EXPECT_NE(browser.AwaitText("#status").find("20240506003H.jpg"), std::string::npos);
  const std::string file = "downloads/20240506003H.jpg";
  ASSERT_TRUE(WaitUntil([&] { return FileExists(file) && !FileExists(file + ".crdownload"); }, 10000));
  const std::string bytes = ReadFile(file);
  ASSERT_GT(bytes.size(), ImageTrailerSize);
  EXPECT_EQ(bytes.substr(bytes.size() - ImageTrailerSize), TrailerOf(record));
}

}  // namespace
}  // namespace test
}  // namespace km
