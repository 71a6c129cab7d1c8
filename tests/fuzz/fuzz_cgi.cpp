// Arbitrary bytes as the request line of a logged-in browser, handed to
// DispatchCgi in a buffer of exactly their size (so that a read past the
// line is caught), with every effect on the cabinet recorded instead of
// done. The first byte picks the account (odd: admin, even: guest). Then:
//   - GetQueryInt agrees with a plain model of it (white space other than
//     blanks, a sign, the digits up to the first other character, the value
//     cut at '&' or a blank and at 1,023 characters, held at the 32-bit
//     ends), on the line itself and on the value after each key;
//   - the remote click, the clock and the capture look-up happen only for
//     the command that the line names first, with the numbers of the model,
//     the click's right and the clock only for the admin, and the clock
//     only for a real time from 2017 to 2099.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "KMClock.h"
#include "KMCommand.h"
#include "KMDefine.h"
#include "KMLog.h"
#include "KMWeb.h"
#include "KMWebAccess.h"

namespace {

using namespace km;

std::string g_folder;

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
}

void Fail(const char* what, const std::string& line) {
  fprintf(stderr, "fuzz_cgi: %s\nline: %s\n", what, line.c_str());
  abort();
}

// ---- the model --------------------------------------------------------------

int64_t ModelInt(std::string_view text) {
  std::string value(text.substr(0, 1023));
  const size_t end = value.find_first_of("& ");
  if (end != std::string::npos) value.resize(end);
  size_t i = 0;
  while (i < value.size() && (value[i] == '\t' || value[i] == '\n' || value[i] == '\v' || value[i] == '\f' ||
                              value[i] == '\r')) {
    ++i;
  }
  std::string number;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) number += value[i++];
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') number += value[i++];
  errno = 0;
  const long long n = strtoll(number.c_str(), nullptr, 10);  // saturates at its own ends
  if (n > INT32_MAX) return INT32_MAX;
  if (n < INT32_MIN) return INT32_MIN;
  return n;
}

bool ModelKey(std::string_view line, std::string_view key, int64_t& value) {
  const size_t at = line.find(key);
  if (at == std::string_view::npos) return false;
  value = ModelInt(line.substr(at + key.size()));
  return true;
}

bool Has(std::string_view line, const char* text) { return line.find(text) != std::string_view::npos; }

enum class Command { None, Click, Image, Clock };

// The command the line names first, of those that act on the cabinet.
Command ModelCommand(std::string_view line) {
  if (Has(line, "stream.cgi")) return Command::None;
  if (Has(line, "mousedown.cgi")) return Command::Click;
  if (Has(line, "login.cgi")) return Command::None;
  if (Has(line, "dl.cgi")) return Has(line, "mode=image") ? Command::Image : Command::None;
  if (Has(line, "dt.cgi")) return Command::Clock;
  return Command::None;
}

bool ModelRealTime(const int64_t f[6]) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (f[0] < 2017 || f[0] > 2099 || f[1] < 1 || f[1] > 12) return false;
  const bool leap = f[0] % 4 == 0;  // every leap year from 2017 to 2099
  const int64_t inMonth = days[f[1] - 1] + (f[1] == 2 && leap ? 1 : 0);
  return f[2] >= 1 && f[2] <= inMonth && f[3] >= 0 && f[3] <= 23 && f[4] >= 0 && f[4] <= 59 && f[5] >= 0 &&
         f[5] <= 59;
}

// ---- the recorded effects ---------------------------------------------------

struct Recorded : CgiEffects {
  void MouseDown(int x, int y, bool mayClick) override {
    ++clicks;
    click[0] = x;
    click[1] = y;
    clickRight = mayClick;
  }
  void LocalTime(OsDateTime& now) override {
    now = OsDateTime();
    now.year = 2030;
    now.month = 7;
    now.day = 14;
    now.hour = 12;
    now.minute = 34;
    now.second = 56;
  }
  void SetClock(int year, int month, int day, int hour, int minute, int second) override {
    ++clocks;
    const int f[6] = {year, month, day, hour, minute, second};
    for (int i = 0; i < 6; ++i) clock[i] = f[i];
  }
  bool FindRecord(uint16_t year, uint8_t month, uint8_t day, int number, KMCaptureRecord&) override {
    ++lookups;
    lookup[0] = year;
    lookup[1] = month;
    lookup[2] = day;
    lookup[3] = number;
    return false;
  }
  void Clear() { clicks = clocks = lookups = 0; }
  int clicks = 0, clocks = 0, lookups = 0;
  int64_t click[2] = {}, clock[6] = {}, lookup[4] = {};
  bool clickRight = false;
};

// Commands are kept, none is run.
struct Discarding : CommandRunner {
  int Run(const std::string&) override { return 0; }
};

struct Setup {
  VirtualClock time{1000};
  ScopedClock useTime{time};
  Recorded effects;
  Selection<CgiEffects>::Scoped useEffects{effects};
  Discarding commands;
  Selection<CommandRunner>::Scoped useCommands{commands};
  KMWebRemote admin{false};
  KMWebRemote guest{false};
  std::string folder;
  std::string home;

  Setup() {
    SetLogSink(nullptr);
    char previous[PATH_MAX];
    if (!getcwd(previous, sizeof previous)) Fail("no working folder", "");
    home = previous;
    char name[] = "/tmp/fuzz_cgi.XXXXXX";
    if (!mkdtemp(name) || chdir(name) != 0) Fail("no working folder", name);
    folder = name;
    g_folder = folder;
    atexit(&RemoveFolder);
    KMWebAccess::Load();
    // Logged in once; the account stays with the object. Their sends fail
    // at once: no socket, no loop.
    Login(admin, "admin");
    Login(guest, "guest");
    admin.RequestStop();
    guest.RequestStop();
    Leave();
  }
  // The commands work in the fixture's folder; the caller's relative paths
  // (the corpus) hold outside it.
  void Enter() {
    if (chdir(folder.c_str()) != 0) Fail("cannot enter", folder);
  }
  void Leave() {
    if (chdir(home.c_str()) != 0) Fail("cannot leave", folder);
  }
  static void Login(KMWebRemote& remote, const char* user) {
    const std::string plain = std::string(user) + ":" + KMWebAccess::FactoryPassword;
    std::string encoded((plain.size() + 2) / 3 * 4, '\0');
    Base64Encode(&encoded[0], reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
    remote.ProcessRequest("GET /none HTTP/1.1\r\nAuthorization: Basic " + encoded + "\r\n\r\n");
    if (remote.Account() == WebAccount::None) Fail("no login", user);
  }
};

Setup& TheSetup() {
  static Setup* setup = new Setup;
  return *setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  Setup& s = TheSetup();
  const bool admin = (data[0] & 1) != 0;
  const size_t length = size - 1;
  std::unique_ptr<char[]> bytes(new char[length ? length : 1]);
  memcpy(bytes.get(), data + 1, length);
  const std::string_view line(bytes.get(), length);
  const std::string shown(line);

  if (GetQueryInt(line) != ModelInt(line)) Fail("GetQueryInt differs from the model", shown);

  s.effects.Clear();
  s.Enter();
  (admin ? s.admin : s.guest).DispatchCgi(line);
  s.Leave();

  const Command command = ModelCommand(line);
  Recorded& e = s.effects;
  if (e.clicks != (command == Command::Click)) Fail("a click without its command, or none with it", shown);
  if (e.clocks > (command == Command::Clock)) Fail("the clock set without its command", shown);
  if (e.lookups > (command == Command::Image)) Fail("a capture looked up without its command", shown);

  if (command == Command::Click) {
    int64_t x = -1, y = -1;
    if (!ModelKey(line, "x=", x) || !ModelKey(line, "y=", y)) x = y = -1;
    if (e.click[0] != x || e.click[1] != y) Fail("the click's position differs from the model", shown);
    if (e.clickRight != admin) Fail("the click's right is not the admin's", shown);
  }
  if (command == Command::Clock) {
    int64_t f[6] = {2030, 7, 14, 12, 34, 56};
    static const char* const keys[6] = {"Year=", "Month=", "Day=", "Hour=", "Minute=", "Second="};
    for (int i = 0; i < 6; ++i) ModelKey(line, keys[i], f[i]);
    const bool expected = admin && ModelRealTime(f);
    if (e.clocks != int(expected)) Fail(expected ? "a real time was not set" : "the clock set wrongly", shown);
    for (int i = 0; expected && i < 6; ++i) {
      if (e.clock[i] != f[i]) Fail("the clock's fields differ from the model", shown);
    }
  }
  if (command == Command::Image) {
    int64_t v[4] = {};
    static const char* const keys[4] = {"year=", "month=", "day=", "number="};
    bool all = true;
    for (int i = 0; i < 4; ++i) all = ModelKey(line, keys[i], v[i]) && all;
    const bool inRange = all && v[0] >= 0 && v[0] <= 0xFFFF && v[1] >= 0 && v[1] <= 0xFF && v[2] >= 0 &&
                         v[2] <= 0xFF && v[3] >= 0;
    if (e.lookups != int(inRange)) Fail("the capture looked up for a date out of range, or not at all", shown);
    for (int i = 0; inRange && i < 4; ++i) {
      if (e.lookup[i] != v[i]) Fail("the look-up's date or number differs from the model", shown);
    }
  }
  return 0;
}
