// The two accounts of the web server, "admin" and "guest": their passwords
// as salted yescrypt hashes in "./storage/app/access.xml" (owner-only, written
// whole), the check of a password in constant time, and the guard against
// guessing (an address that failed too often is refused for a while).
//
// No password is ever kept on disk or logged. The last password accepted for
// each account stays in memory only, so that the credentials a browser sends
// with every request cost one comparison instead of one hash.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace km {

enum class WebAccount { None = 0, Admin = 1, Guest = 2 };

namespace KMWebAccess {

// "./storage/app/access.xml"
extern const char* const AccessFilePath;
// The factory password of both accounts, written into a missing access file
// (the README gives it to the operator).
extern const char* const FactoryPassword;

// A password of more characters never matches (the credential slot of the
// browser's Basic login holds "admin:" and 87 characters, 124 in Base64).
constexpr size_t MaxPasswordLength = 87;
constexpr size_t MaxCredentialLength = 124;

// Guessing: this many refused logins from one address within the window
// lock the address's logins out for LockoutMs.
constexpr int MaxRefusals = 5;
constexpr uint32_t RefusalWindowMs = 60000;
constexpr uint32_t LockoutMs = 60000;

// "admin", "guest", or "" for None.
const char* AccountName(WebAccount account);
// The account of a name ("admin" or "guest" exactly); None otherwise.
WebAccount AccountByName(std::string_view name);

// Reads both hashes from the access file. A missing file is written with
// the factory password for both accounts (and the factory hashes are used
// even when that write fails). A file that cannot be read or parsed, or an
// entry that holds no hash, is logged and refuses that account's logins; the
// file is then left as it is. True when both accounts have a hash.
bool Load(const std::string& path = AccessFilePath);

// Why a password cannot be set: empty, longer than MaxPasswordLength, or
// holding control characters. Empty text when it can.
std::string PasswordProblem(std::string_view password);

// Writes a fresh salted hash of the password for the account into the file,
// keeping the other account's entry (the factory one when the file is
// missing). The file is replaced whole with mode 0600. False, with the
// reason in error, when the password is refused or the file cannot be read
// or written; the old file then stays as it was.
bool SetPassword(WebAccount account, std::string_view password, const std::string& path,
                 std::string* error);

// True when the password is the account's. Compared in constant time; the
// hash is computed only when the password differs from the last accepted.
bool Verify(WebAccount account, std::string_view password);

// A yescrypt hash of the password with a fresh random salt; empty on failure.
std::string HashPassword(std::string_view password);
// True when the password gives the hash (crypt's own result, compared in
// constant time); false for a malformed hash.
bool MatchesHash(std::string_view password, const std::string& hash);

// Comparison whose time depends on the lengths only, not on where the texts
// differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// Forgets the hashes and the remembered passwords (every login refused until
// the next Load) and clears the guessing guard.
void Reset();

// The guessing guard, by IPv4 address (four bytes packed, first highest).
// True while the address is locked out.
bool IsLockedOut(uint32_t address);
// A login from the address was refused; the MaxRefusals-th within the window
// starts the lock-out, logged once.
void NoteRefused(uint32_t address);
// A login from the address was accepted: its count starts again.
void NoteAccepted(uint32_t address);

}  // namespace KMWebAccess
}  // namespace km
