// The login page in a real browser: headless Chromium driven over WebDriver
// (chromedriver, spoken to with curl). A wrong password is refused as the
// cabinet words it; the right one logs in; nothing is kept in the browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KMCommand.h"
#include "KMDefine.h"
#include "KMWebDriver.h"
#include "KMWebTestSupport.h"
#include "UpdatePackageBuilder.h"

namespace km {
namespace test {
namespace {

class WebBrowserTest : public LiveWebServerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HaveTool("chromium") && HaveTool("chromedriver") && HaveTool("curl"))
        << "chromium, chromium-driver and curl are missing: scripts/deps.sh installs them";
    pollMs = 500;  // the main frame's web timer
    LiveWebServerTest::SetUp();
  }
};

TEST_F(WebBrowserTest, AWrongPasswordIsRefusedAndTheRightOneLogsIn) {
  ASSERT_TRUE(MakeFolderPath("profile", 0700));
  WebDriver browser(Dir() + "/profile");
  ASSERT_TRUE(browser.Ok());
  browser.Go(Url("/"));
  EXPECT_EQ(browser.AwaitText("#version"), "1.1.7");

  browser.Type("#password", std::string(KMWebAccess::FactoryPassword) + "0");
  browser.Click("#submit");
  EXPECT_EQ(browser.AwaitText("#message"), "401 UNAUTHORIZED");
  EXPECT_EQ(browser.Script("return document.getElementById('cabinet').hidden ? 'hidden' : 'shown'"), "hidden");

  browser.Click("#account-guest");
  browser.Type("#password", KMWebAccess::FactoryPassword);
  browser.Click("#submit");
  EXPECT_EQ(browser.AwaitText("#welcome"), "Logged in as guest.");
  EXPECT_EQ(browser.Script("return String(document.cookie.length + localStorage.length + sessionStorage.length)"),
            "0");
  EXPECT_EQ(browser.Script("return document.getElementById('password').value"), "");
}

TEST_F(WebBrowserTest, TheUpdateFormUploadsAPackage) {
  RecordingCommandRunner commands;
  Selection<CommandRunner>::Scoped useCommands(commands);
  ASSERT_TRUE(WriteFile("update.tar.gz", SoundPackage({{"autorun.sh", "#!/bin/sh\necho updated\n"}})));
  ASSERT_TRUE(MakeFolderPath("profile", 0700));
  WebDriver browser(Dir() + "/profile");
  ASSERT_TRUE(browser.Ok());
  browser.Go(Url("/"));
  browser.Type("#password", KMWebAccess::FactoryPassword);
  browser.Click("#submit");
  ASSERT_EQ(browser.AwaitText("#welcome"), "Logged in as admin.");
  // Typing a path into a file field chooses that file.
  browser.Type("#package", Dir() + "/update.tar.gz");
  browser.Click("#update");
  EXPECT_EQ(browser.AwaitText("#update-answer", 30), "Success");
  EXPECT_EQ(commands.Commands(), std::vector<std::string>{"sh ./storage/sd/update/autorun.sh"});
  EXPECT_FALSE(KMWeb::uploadMode.load()) << "the page switched upload mode off";
}

}  // namespace
}  // namespace test
}  // namespace km
