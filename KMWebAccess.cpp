/*
 * Holds the password hashes of two accounts and a table of refused logins by address, each in one
 * process-wide object behind its own mutex. Load fills the hashes from the XML file and Verify
 * checks against that copy in memory, while SetPassword changes the file alone, so a new password
 * counts from the next Load on. Verify does not consult or feed the refusal table: its caller asks
 * IsLockedOut first and reports the outcome through NoteAccepted or NoteRefused. The slow hashing
 * runs outside both mutexes, so one login does not hold up the others.
 */
#include "KMWebAccess.h"

#include <crypt.h>
#include <string.h>
#include <sys/stat.h>

#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "KMDefine.h"
#include "KMLog.h"
#include "KMXml.h"

namespace km {
namespace KMWebAccess {

const char* const AccessFilePath = "./storage/app/access.xml";
const char* const FactoryPassword = "5820";

namespace {

const char* const Source = "KMWeb";
constexpr int AccountCount = 2;
// Guessers are tracked by address; a flood of addresses cannot grow the
// table past this (the oldest entries make room).
constexpr size_t GuardCapacity = 1024;

// None would land in the guest's slot, so SetPassword and Verify turn it away before they ask for
// an index.
int Slot(WebAccount account) { return account == WebAccount::Admin ? 0 : 1; }

// The lock covers both arrays, which share the index from Slot. An empty hash refuses the account;
// an empty lastAccepted means that nothing is remembered yet.
struct Accounts {
  std::mutex lock;
  std::string hash[AccountCount];
  std::string lastAccepted[AccountCount];  // memory only
};

Accounts& State() {
  static Accounts* state = new Accounts;  // outlives every connection thread
  return *state;
}

// Times are 32-bit millisecond ticks that wrap around, so they are compared by unsigned
// difference, not by order. A count of zero refusals means that no window is running.
struct GuardEntry {
  int refusals = 0;
  uint32_t windowStart = 0;
  bool locked = false;
  uint32_t lockedSince = 0;
  uint32_t lastSeen = 0;
};

struct Guard {
  std::mutex lock;
  std::map<uint32_t, GuardEntry> entries;
};

Guard& Guessing() {
  static Guard* guard = new Guard;
  return *guard;
}

// A hash as crypt writes it: "$id$...", printable, of sane length.
bool LooksLikeHash(const std::string& hash) {
  // crypt reports some failures as a text starting with "*", which this first-character test keeps
  // from passing as a hash.
  if (hash.size() < 4 || hash.size() > 255 || hash[0] != '$') return false;
  for (unsigned char c : hash) {
    if (c <= ' ' || c >= 127) return false;
  }
  return true;
}

// Tells two failures apart for its callers. With missing set, the factory password may step in;
// false without it means that a file exists but is unusable, and neither caller overwrites it.
// Slots are left untouched when the file does not load, so callers pass in empty strings.
bool ReadHashes(const std::string& path, std::string hashes[AccountCount], bool& missing) {
  struct stat st {};
  missing = stat(path.c_str(), &st) != 0;
  if (missing) return false;
  KMXml xml;
  if (!S_ISREG(st.st_mode) || !xml.Load(wxString::FromUTF8(path.c_str()))) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Error access file %s", path.c_str());
    return false;
  }
  KMXmlNode root = xml.GetRoot();
  bool ok = true;
  for (WebAccount account : {WebAccount::Admin, WebAccount::Guest}) {
    const std::string hash =
        std::string(root.GetChild(AccountName(account)).GetString("value", "").utf8_str());
    if (LooksLikeHash(hash)) {
      hashes[Slot(account)] = hash;
    } else {
      // The loop goes on after a bad entry, so one damaged hash costs only its own account when
      // Load takes the result.
      hashes[Slot(account)].clear();
      WriteLog(LOG_ERROR, Source, __LINE__, "Error access file %s: no hash for %s", path.c_str(),
               AccountName(account));
      ok = false;
    }
  }
  return ok;
}

// Writes both entries, so the caller has to fill both slots, also when only one password changes.
bool WriteHashes(const std::string& path, const std::string hashes[AccountCount]) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    MakeFolderPath(wxString::FromUTF8(path.substr(0, slash).c_str()), 0777);
  }
  // The file's other entries (the access point's passphrase) stay.
  KMXml xml;
  // A missing or unparsable file starts as a new document, which is how the first write succeeds.
  if (!xml.Load(wxString::FromUTF8(path.c_str())) || !xml.GetRoot().IsValid()) xml.Create("1.0", "root");
  KMXmlNode root = xml.GetRoot();
  for (WebAccount account : {WebAccount::Admin, WebAccount::Guest}) {
    root.GetChild(AccountName(account), true)
        .SetString("value", wxString::FromUTF8(hashes[Slot(account)].c_str()));
  }
  std::string text;
  xml.ToString(text);
  return WriteFileWhole(path, text.data(), text.size(), 0600);
}

}  // namespace

const char* AccountName(WebAccount account) {
  switch (account) {
    case WebAccount::Admin:
      return "admin";
    case WebAccount::Guest:
      return "guest";
    default:
      return "";
  }
}

WebAccount AccountByName(std::string_view name) {
  if (name == "admin") return WebAccount::Admin;
  if (name == "guest") return WebAccount::Guest;
  return WebAccount::None;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  // Unequal lengths count as a difference from the start. Otherwise "ab" and "ab" followed by a
  // zero byte would compare equal, since the shorter text is padded with zeros below.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= unsigned(x ^ y);
  }
  return diff == 0;
}

std::string HashPassword(std::string_view password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // No random bytes given: libcrypt takes them from the operating system.
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting)) return std::string();
  const std::string phrase(password);
  // crypt's work area takes tens of kilobytes, so it lives on the heap and not on the thread's
  // stack.
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_rn(phrase.c_str(), setting, data.get(), sizeof *data);
  // The hash points into the work area, so it is copied before that area is wiped.
  std::string result = hash && hash[0] == '$' ? std::string(hash) : std::string();
  explicit_bzero(data.get(), sizeof *data);
  return result;
}

bool MatchesHash(std::string_view password, const std::string& hash) {
  // crypt stops at the first zero byte, so a password continuing after one would match the hash of
  // its beginning.
  if (!LooksLikeHash(hash) || password.find('\0') != std::string_view::npos) return false;
  const std::string phrase(password);
  auto data = std::make_unique<crypt_data>();
  // The stored hash serves as the setting: it carries the method, cost and salt, so the right
  // password reproduces the whole text.
  const char* computed = crypt_rn(phrase.c_str(), hash.c_str(), data.get(), sizeof *data);
  const bool match = computed && computed[0] == '$' && ConstantTimeEquals(computed, hash);
  explicit_bzero(data.get(), sizeof *data);
  return match;
}

bool Load(const std::string& path) {
  std::string hashes[AccountCount];
  bool missing = false;
  bool ok = ReadHashes(path, hashes, missing);
  if (missing) {
    for (std::string& h : hashes) h = HashPassword(FactoryPassword);
    ok = !hashes[0].empty() && !hashes[1].empty();
    if (!ok) {
      WriteLog(LOG_ERROR, Source, __LINE__, "Error password hash");
    } else if (!WriteHashes(path, hashes)) {
      WriteLog(LOG_ERROR, Source, __LINE__, "Error write access file %s", path.c_str());
    }
  }
  Accounts& state = State();
  // Taken only once the file is read and any hashing is done, so that running logins do not wait
  // for either.
  std::lock_guard<std::mutex> lock(state.lock);
  for (int i = 0; i < AccountCount; ++i) {
    state.hash[i] = hashes[i];
    // Without this, Verify would go on accepting the old password from memory after a change of
    // hash.
    state.lastAccepted[i].clear();
  }
  return ok;
}

std::string PasswordProblem(std::string_view password) {
  if (password.empty()) return "the password is empty";
  if (password.size() > MaxPasswordLength) return "the password is longer than 87 characters";
  // The unsigned type matters: as negative signed values, the bytes of UTF-8 letters would fall
  // below the blank and be refused as control characters.
  for (unsigned char c : password) {
    if (c < ' ' || c == 127) return "the password holds a control character";
  }
  return std::string();
}

bool SetPassword(WebAccount account, std::string_view password, const std::string& path,
                 std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (account == WebAccount::None) return fail("unknown account");
  const std::string problem = PasswordProblem(password);
  if (!problem.empty()) return fail(problem);
  std::string hashes[AccountCount];
  bool missing = false;
  if (!ReadHashes(path, hashes, missing)) {
    if (!missing) return fail("the access file " + path + " cannot be read");
    for (std::string& h : hashes) h = HashPassword(FactoryPassword);
  }
  hashes[Slot(account)] = HashPassword(password);
  // Checked before the write, so an empty hash never replaces a working entry in the file.
  for (const std::string& h : hashes) {
    if (h.empty()) return fail("the password cannot be hashed");
  }
  if (!WriteHashes(path, hashes)) return fail("the access file " + path + " cannot be written");
  return true;
}

bool Verify(WebAccount account, std::string_view password) {
  if (account == WebAccount::None || password.size() > MaxPasswordLength) return false;
  const int i = Slot(account);
  Accounts& state = State();
  std::string hash;
  {
    std::lock_guard<std::mutex> lock(state.lock);
    if (!state.lastAccepted[i].empty() && ConstantTimeEquals(state.lastAccepted[i], password)) {
      return true;
    }
    // A copy, so that the hash can be computed without holding the lock.
    hash = state.hash[i];
  }
  if (hash.empty() || !MatchesHash(password, hash)) return false;
  std::lock_guard<std::mutex> lock(state.lock);
  // A Load may have changed the hash during the computation. Remembering the password then would
  // let it pass against the new hash, so it is kept only if the hash is still the one checked.
  if (state.hash[i] == hash) state.lastAccepted[i].assign(password.data(), password.size());
  return true;
}

void Reset() {
  {
    // This block ends before the guard is locked, so the two mutexes are never held together.
    Accounts& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    for (int i = 0; i < AccountCount; ++i) {
      state.hash[i].clear();
      state.lastAccepted[i].clear();
    }
  }
  Guard& guard = Guessing();
  std::lock_guard<std::mutex> lock(guard.lock);
  guard.entries.clear();
}

bool IsLockedOut(uint32_t address) {
  Guard& guard = Guessing();
  std::lock_guard<std::mutex> lock(guard.lock);
  auto it = guard.entries.find(address);
  if (it == guard.entries.end() || !it->second.locked) return false;
  // The unsigned difference holds across the wrap: locked at 4294967000 and asked at 704 gives
  // 1000 ms.
  if (GetTickMs() - it->second.lockedSince < LockoutMs) return true;
  guard.entries.erase(it);  // served its time: a clean start
  return false;
}

void NoteRefused(uint32_t address) {
  Guard& guard = Guessing();
  std::lock_guard<std::mutex> lock(guard.lock);
  const uint32_t now = GetTickMs();
  // An address already in the table needs no room, so its refusals push nobody out.
  if (guard.entries.size() >= GuardCapacity && !guard.entries.count(address)) {
    // Make room: entries whose window and lock-out are over first, else the
    // one seen longest ago.
    for (auto it = guard.entries.begin(); it != guard.entries.end();) {
      const GuardEntry& e = it->second;
      const bool stale = e.locked ? now - e.lockedSince >= LockoutMs : now - e.windowStart >= RefusalWindowMs;
      it = stale ? guard.entries.erase(it) : std::next(it);
    }
    if (guard.entries.size() >= GuardCapacity) {
      // A lock-out goes last, so that a flood of new addresses cannot free
      // a guesser early.
      auto oldest = guard.entries.end();
      for (auto it = guard.entries.begin(); it != guard.entries.end(); ++it) {
        // False sorts before true, so an unlocked entry is preferred over a locked one; between
        // equals, the greater age since lastSeen wins.
        if (oldest == guard.entries.end() || it->second.locked < oldest->second.locked ||
            (it->second.locked == oldest->second.locked &&
             now - it->second.lastSeen > now - oldest->second.lastSeen)) {
          oldest = it;
        }
      }
      guard.entries.erase(oldest);
    }
  }
  GuardEntry& e = guard.entries[address];
  e.lastSeen = now;
  if (e.locked) return;  // the lock-out runs its fixed time
  // The window is fixed from its first refusal and does not slide. Refusals at 0, 10, 20, 30 and
  // 40 s lock at 40 s; with the fifth at 61 s instead, a new window opens with a count of 1.
  if (e.refusals == 0 || now - e.windowStart >= RefusalWindowMs) {
    e.refusals = 0;
    e.windowStart = now;
  }
  if (++e.refusals < MaxRefusals) return;
  e.locked = true;
  e.lockedSince = now;
  WriteLog(LOG_MESSAGE, Source, __LINE__, "Logins from %u.%u.%u.%u refused for %u ms after %d failures",
           address >> 24, (address >> 16) & 255u, (address >> 8) & 255u, address & 255u, LockoutMs,
           MaxRefusals);
}

void NoteAccepted(uint32_t address) {
  Guard& guard = Guessing();
  std::lock_guard<std::mutex> lock(guard.lock);
  auto it = guard.entries.find(address);
  // A locked entry stays, since another connection from the address may have started the lock-out
  // while this password was being checked.
  if (it != guard.entries.end() && !it->second.locked) guard.entries.erase(it);
}

}  // namespace KMWebAccess
}  // namespace km
