// The login page in a real browser: headless Chromium driven over WebDriver
// (chromedriver, spoken to with curl). A wrong password is refused as the
// cabinet words it; the right one logs in; nothing is kept in the browser.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "KMCommand.h"
#include "KMDefine.h"
#include "KMWebTestSupport.h"
#include "UpdatePackageBuilder.h"

namespace km {
namespace test {
namespace {

// A port that was free a moment ago (chromedriver needs a number).
int FreePort() {
  sock::Address loopback;
  sock::Address::Parse("127.0.0.1", loopback);
  const sock::Handle s = sock::OpenTcp();
  const int port = sock::Bind(s, loopback, 0) ? sock::LocalPort(s) : 0;
  sock::Close(s);
  return port;
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The text of the first "key":"value" in a WebDriver answer.
std::string JsonField(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return std::string();
  const size_t open = json.find('"', json.find(':', at) + 1);
  if (open == std::string::npos) return std::string();
  std::string value;
  for (size_t i = open + 1; i < json.size() && json[i] != '"'; ++i) {
    if (json[i] == '\\' && i + 1 < json.size()) ++i;
    value += json[i];
  }
  return value;
}

std::string Where(const std::string& tool) {
  std::string path;
  RunCommand("command -v " + tool, &path);
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

class WebDriver {
 public:
  explicit WebDriver(const std::string& profile) : m_port(FreePort()) {
    // Everything the child needs is ready before the fork: it only redirects
    // its output and runs the driver.
    const std::string driver = Where("chromedriver");
    const std::string port = "--port=" + std::to_string(m_port);
    const int log = open("chromedriver.log", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    m_pid = fork();
    if (m_pid == 0) {
      dup2(log, 1);
      dup2(log, 2);
      execl(driver.c_str(), "chromedriver", port.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(log);
    for (int i = 0; i < 200 && JsonField(Call("GET", "/status"), "message").empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string chromium = Where("chromium");
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--user-data-dir=" + profile};
    if (geteuid() == 0) args.push_back("--no-sandbox");  // Chromium refuses root without it
    std::string list;
    for (const std::string& a : args) list += (list.empty() ? "" : ",") + JsonText(a);
    const std::string answer = Call("POST", "/session",
                                    "{\"capabilities\":{\"alwaysMatch\":{\"goog:chromeOptions\":{\"binary\":" +
                                        JsonText(chromium) + ",\"args\":[" + list + "]}}}}");
    m_session = JsonField(answer, "sessionId");
    EXPECT_FALSE(m_session.empty()) << answer << ReadFile("chromedriver.log");
  }
  ~WebDriver() {
    if (!m_session.empty()) Call("DELETE", "/session/" + m_session);
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  bool Ok() const { return !m_session.empty(); }

  std::string Call(const std::string& method, const std::string& path, const std::string& body = "") {
    std::string out;
    std::string command = "curl -s --max-time 60 -X " + method + " 'http://127.0.0.1:" +
                          std::to_string(m_port) + path + "'";
    if (!body.empty()) {
      WriteFile("request.json", body);
      command += " -H 'Content-Type: application/json' --data-binary @request.json";
    }
    RunCommand(command, &out);
    return out;
  }
  std::string In(const std::string& what) { return "/session/" + m_session + what; }
  void Go(const std::string& url) { Call("POST", In("/url"), "{\"url\":" + JsonText(url) + "}"); }
  std::string Element(const std::string& css) {
    return JsonField(Call("POST", In("/element"), "{\"using\":\"css selector\",\"value\":" + JsonText(css) + "}"),
                     "element-6066-11e4-a52e-4f735466cecf");
  }
  void Type(const std::string& css, const std::string& text) {
    Call("POST", In("/element/" + Element(css) + "/value"), "{\"text\":" + JsonText(text) + "}");
  }
  void Click(const std::string& css) { Call("POST", In("/element/" + Element(css) + "/click"), "{}"); }
  std::string Text(const std::string& css) { return JsonField(Call("GET", In("/element/" + Element(css) + "/text")), "value"); }
  std::string Script(const std::string& code) {
    return JsonField(Call("POST", In("/execute/sync"), "{\"script\":" + JsonText(code) + ",\"args\":[]}"), "value");
  }
  // Waits until the element's text is not empty; the text.
  std::string AwaitText(const std::string& css, int seconds = 20) {
    std::string text;
    for (int i = 0; i < seconds * 10 && (text = Text(css)).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return text;
  }

 private:
  int m_port;
  pid_t m_pid = -1;
  std::string m_session;
};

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
