// Arbitrary bytes as everything one connection of the web server receives:
// request line, headers, logins, paths, CGI command names. The bytes go in
// over a socket pair, the connection's turns run on virtual time until it
// closes, and then:
//   - every file the server opened is a regular file below "./web" (the
//     opener of this target stops the run for anything else);
//   - every answer starts with "HTTP/1.1 ".
// Inputs of odd length are read in upload mode (POST headers byte by byte).
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "KMClock.h"
#include "KMLog.h"
#include "KMWeb.h"
#include "KMWebAccess.h"

namespace {

using namespace km;

std::string g_webRoot;
std::string g_folder;

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
}

void Fail(const char* what, const char* detail) {
  fprintf(stderr, "fuzz_web_request: %s: %s\n", what, detail);
  abort();
}

// The server may only ever open regular files below ./web.
int CheckingOpener(const char* path) {
  char real[PATH_MAX];
  if (!realpath(path, real)) Fail("opened a name that does not exist", path);
  const std::string name(real);
  if (name.compare(0, g_webRoot.size() + 1, g_webRoot + "/") != 0) Fail("opened outside ./web", path);
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) Fail("opened something but a regular file", path);
  return open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

void Write(const std::string& path, const std::string& content) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write", path.c_str());
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
}

struct Setup {
  VirtualClock clock{1000};
  ScopedClock useClock{clock};
  KMWebRemote remote{false};  // driven turn by turn, no thread of its own
  sock::Address client;

  Setup() {
    SetLogSink(nullptr);
    char previous[PATH_MAX];
    if (!getcwd(previous, sizeof previous)) Fail("no working folder", "");
    home = previous;
    char folder[] = "/tmp/fuzz_web.XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) Fail("no working folder", folder);
    g_folder = folder;
    atexit(&RemoveFolder);
    mkdir("web", 0755);
    mkdir("web/sub", 0755);
    mkdir("webx", 0755);
    Write("web/index.html", "<html><body>index</body></html>\n");
    Write("web/version.txt", "1.1.7\n");
    Write("web/km.js", "var x = 1;\n");
    Write("web/empty.txt", "");
    Write("web/sub/page.html", "<p>sub</p>\n");
    Write("webx/a", "beside the web folder\n");
    Write("secret.txt", "outside\n");
    mkfifo("web/pipe", 0600);
    char real[PATH_MAX];
    if (!realpath("web", real)) Fail("no web folder", "web");
    g_webRoot = real;
    KMWebAccess::Load();
    KMWeb::SetFileOpener(&CheckingOpener);
    sock::Address::Parse("127.0.0.2", client);
    Leave();
  }
  // The server works in the fixture's folder; the caller's relative paths
  // (the corpus) hold outside it.
  void Enter() {
    if (chdir(g_folder.c_str()) != 0) Fail("cannot enter", g_folder.c_str());
  }
  void Leave() {
    if (chdir(home.c_str()) != 0) Fail("cannot leave", g_folder.c_str());
  }
  std::string home;
};

Setup& TheSetup() {
  static Setup* setup = new Setup;
  return *setup;
}

// Checks the answers at the start of out: each starts with the status line;
// an answer with a length is followed by the next one.
void CheckAnswers(const std::string& out) {
  size_t at = 0;
  while (at < out.size()) {
    if (out.compare(at, 9, "HTTP/1.1 ") != 0) Fail("an answer without its status line", out.c_str() + at);
    const size_t end = out.find("\r\n\r\n", at);
    if (end == std::string::npos) return;  // cut short by a failed send
    const size_t length = out.find("Content-Length: ", at);
    if (length == std::string::npos || length > end) return;  // the 401 page runs to the end
    at = end + 4 + size_t(strtoul(out.c_str() + length + 16, nullptr, 10));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  Setup& s = TheSetup();
  s.Enter();
  sock::Handle server = sock::NoSocket, peer = sock::NoSocket;
  if (!sock::SocketPair(server, peer)) Fail("no socket pair", strerror(errno));
  KMWeb::uploadMode.store(size % 2 == 1);
  if (!s.remote.Attach(server, s.client)) Fail("attach refused", "");
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(peer, data + written, size - written);
    if (n <= 0) Fail("cannot feed the connection", strerror(errno));
    written += size_t(n);
  }
  shutdown(peer, SHUT_WR);
  std::string out;
  char buffer[65536];
  for (int turns = 0; !s.remote.IsFree(); ++turns) {
    if (turns > 200000) Fail("the connection never ends", "");
    s.remote.Turn();
    for (ssize_t n; (n = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) out.append(buffer, size_t(n));
  }
  for (ssize_t n; (n = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) out.append(buffer, size_t(n));
  close(peer);
  CheckAnswers(out);
  s.Leave();
  return 0;
}
