/*
 * Starts chromedriver as a child process and steers a headless Chromium through it, with one curl
 * command per request. The page methods build a path with In() and a body with JsonText(), send
 * them through Call() and pick the wanted string out of the answer with JsonField(). The session
 * id obtained in the constructor is part of each path In() makes, so the page methods need a
 * session that stands. Commands and waits go through Run() and Pause(), where the hooks can
 * replace plain running and sleeping.
 */
#include "KMWebDriver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "KMTestSupport.h"
#include "platform/KMSocket.h"

namespace km {
namespace test {

namespace {

// Gives an empty string when the tool is not found. The line end that the shell prints has to go,
// or it would become part of the program's file name.
std::string Where(const std::string& tool) {
  std::string path;
  RunCommand("command -v " + tool, &path);
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

}  // namespace

// Binding to port 0 lets the system choose the number. The socket is closed again so that
// chromedriver can bind it, which means another process could take the port in between. The result
// is 0 when the bind fails.
int FreePort() {
  sock::Address loopback;
  sock::Address::Parse("127.0.0.1", loopback);
  const sock::Handle s = sock::OpenTcp();
  const int port = sock::Bind(s, loopback, 0) ? sock::LocalPort(s) : 0;
  sock::Close(s);
  return port;
}

// Escapes only quotes and backslashes, so a"b becomes "a\"b". The text must hold no line feeds or
// other control characters, which JSON does not allow bare in a string.
std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A plain text search, not a parser: the first quoted match of the key counts, and the value is
// the next quoted text after its colon.
std::string JsonField(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return std::string();
  const size_t open = json.find('"', json.find(':', at) + 1);
  if (open == std::string::npos) return std::string();
  std::string value;
  for (size_t i = open + 1; i < json.size() && json[i] != '"'; ++i) {
    // Dropping the backslash and keeping the next character undoes JsonText(), and an escaped
    // quote does not end the value.
    if (json[i] == '\\' && i + 1 < json.size()) ++i;
    value += json[i];
  }
  return value;
}

WebDriver::WebDriver(const std::string& profile, Hooks hooks) : m_hooks(std::move(hooks)), m_port(FreePort()) {
  // Everything the child needs is ready before the fork: it only redirects
  // its output and runs the driver.
  const std::string driver = Where("chromedriver");
  const std::string port = "--port=" + std::to_string(m_port);
  // O_CLOEXEC closes this descriptor in the driver when it starts; the copies dup2 makes on 1 and
  // 2 stay open.
  const int log = open("chromedriver.log", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  m_pid = fork();
  if (m_pid == 0) {
    dup2(log, 1);
    dup2(log, 2);
    execl(driver.c_str(), "chromedriver", port.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves out the exit handlers and buffered output that the
    // child inherited from the test process.
    _exit(127);
  }
  close(log);
  // Until the driver listens, curl prints nothing and the message stays empty. The pauses add up
  // to 10 seconds at most (200 times 50 ms), besides the time of the calls.
  for (int i = 0; i < 200 && JsonField(Call("GET", "/status"), "message").empty(); ++i) Pause(50);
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

WebDriver::~WebDriver() {
  // The session ends first, while the driver is still there to close the browser.
  if (!m_session.empty()) Call("DELETE", "/session/" + m_session);
  // After a failed fork m_pid is -1, and kill(-1) would signal every process the user may signal.
  // The waitpid keeps the ended driver from staying behind as a zombie.
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
}

std::string WebDriver::Run(const std::string& command) {
  if (m_hooks.run) return m_hooks.run(command);
  std::string out;
  RunCommand(command, &out);
  return out;
}

void WebDriver::Pause(int ms) {
  if (m_hooks.pause) {
    m_hooks.pause(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

std::string WebDriver::Call(const std::string& method, const std::string& path, const std::string& body) {
  std::string command = "curl -s --max-time 60 -X " + method + " 'http://127.0.0.1:" + std::to_string(m_port) +
                        path + "'";
  // The body reaches curl through a file, so quotes in it never meet the shell. The file name is
  // fixed, so calls must not overlap.
  if (!body.empty()) {
    WriteFile("request.json", body);
    command += " -H 'Content-Type: application/json' --data-binary @request.json";
  }
  return Run(command);
}

void WebDriver::Go(const std::string& url) { Call("POST", In("/url"), "{\"url\":" + JsonText(url) + "}"); }

// The long key is the fixed name the WebDriver standard gives an element reference. Type(),
// Click() and Text() look the element up anew each time, so no reference outlives a page change.
std::string WebDriver::Element(const std::string& css) {
  return JsonField(Call("POST", In("/element"), "{\"using\":\"css selector\",\"value\":" + JsonText(css) + "}"),
                   "element-6066-11e4-a52e-4f735466cecf");
}

void WebDriver::Type(const std::string& css, const std::string& text) {
  Call("POST", In("/element/" + Element(css) + "/value"), "{\"text\":" + JsonText(text) + "}");
}

void WebDriver::Click(const std::string& css) { Call("POST", In("/element/" + Element(css) + "/click"), "{}"); }

std::string WebDriver::Text(const std::string& css) {
  return JsonField(Call("GET", In("/element/" + Element(css) + "/text")), "value");
}

// WebDriver runs the code as a function body, so it needs a "return", and the value should be a
// string for JsonField() to read.
std::string WebDriver::Script(const std::string& code) {
  return JsonField(Call("POST", In("/execute/sync"), "{\"script\":" + JsonText(code) + ",\"args\":[]}"), "value");
}

// Ten tries per second asked for, so 20 seconds are 200 tries; the calls' own time comes on top.
// An empty result means that time ran out.
std::string WebDriver::AwaitText(const std::string& css, int seconds) {
  std::string text;
  for (int i = 0; i < seconds * 10 && (text = Text(css)).empty(); ++i) Pause(100);
  return text;
}

// Returns the last value even when it is not the wanted one, so the caller still has to compare.
std::string WebDriver::AwaitScript(const std::string& code, const std::string& wanted, int seconds) {
  std::string value;
  for (int i = 0; i < seconds * 10 && (value = Script(code)) != wanted; ++i) Pause(100);
  return value;
}

bool WebDriver::AllowDownloads(const std::string& folder) {
  const std::string answer =
      Call("POST", In("/goog/cdp/execute"),
           "{\"cmd\":\"Browser.setDownloadBehavior\",\"params\":{\"behavior\":\"allow\",\"downloadPath\":" +
               JsonText(folder) + "}}");
  // An empty answer means that curl got nothing back, which counts as a failure as well.
  return answer.find("\"error\"") == std::string::npos && !answer.empty();
}

}  // namespace test
}  // namespace km
