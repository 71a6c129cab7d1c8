// A headless Chromium driven over WebDriver (chromedriver, spoken to with
// curl), for the tests of the cabinet's pages.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace km {
namespace test {

// A port that was free a moment ago (chromedriver needs a number).
int FreePort();
// The text as a JSON string; the text of the first "key":"value" of a
// WebDriver answer.
std::string JsonText(const std::string& text);
std::string JsonField(const std::string& json, const std::string& key);

class WebDriver {
 public:
  // How a command line runs (its output comes back) and how a wait passes.
  // By default the calling thread runs and sleeps; the screen tests run
  // both while the toolkit goes on handling its events.
  struct Hooks {
    std::function<std::string(const std::string& command)> run;
    std::function<void(int ms)> pause;
  };

  // Starts chromedriver and a session of a headless Chromium with that
  // profile folder; Ok() tells whether the session stands.
  explicit WebDriver(const std::string& profile, Hooks hooks = Hooks());
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;
  bool Ok() const { return !m_session.empty(); }

  std::string Call(const std::string& method, const std::string& path, const std::string& body = "");
  std::string In(const std::string& what) { return "/session/" + m_session + what; }
  void Go(const std::string& url);
  std::string Element(const std::string& css);
  void Type(const std::string& css, const std::string& text);
  void Click(const std::string& css);
  std::string Text(const std::string& css);
  std::string Script(const std::string& code);
  // Waits until the element's text is not empty; the text.
  std::string AwaitText(const std::string& css, int seconds = 20);
  // Waits until the script returns the wanted text; its last answer.
  std::string AwaitScript(const std::string& code, const std::string& wanted, int seconds = 20);
  // Downloads go into the folder without asking.
  bool AllowDownloads(const std::string& folder);

 private:
  std::string Run(const std::string& command);
  void Pause(int ms);

  Hooks m_hooks;
  int m_port;
  pid_t m_pid = -1;
  std::string m_session;
};

}  // namespace test
}  // namespace km
