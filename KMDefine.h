// Shared helpers: the millisecond tick, folder listing, creation, removal and
// copy, narrow text, Base64, and numbers in the C locale.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include <wx/arrstr.h>
#include <wx/string.h>

namespace km {

// Milliseconds of the current clock (KMClock.h); wraps after about 49.7
// days, so callers take unsigned 32-bit differences.
uint32_t GetTickMs();

void SplitSeconds(unsigned seconds, unsigned& hours, unsigned& minutes, unsigned& secs);

// Narrow text (UTF-8) in a per-thread buffer of ToCStringSize bytes, valid
// until the next ToCString or CopyToCStringBuffer of the same thread. Longer
// texts are cut at a character boundary.
constexpr int ToCStringSize = 1024;
const char* ToCString(const wxString& text);
const char* CopyToCStringBuffer(const char* text);

// Standard Base64 (RFC 4648) without a terminating zero; returns the number
// of characters written, 4 per started group of 3 bytes. The caller provides
// 4 * ceil(count / 3) bytes.
int Base64Encode(char* out, const unsigned char* in, int count);

// Appends the names of a folder's entries, in name order: regular files and
// links to the file list, sub-folders (not "." and "..") to the folder list.
// A missing or unreadable folder leaves both lists unchanged.
void ListFolder(const wxString& folder, wxArrayString& files, wxArrayString& folders);
// Files and folders to one list, in name order.
void ListFolderAll(const wxString& folder, wxArrayString& entries);

// Deletes the folder's contents recursively, and the folder itself unless
// keepRoot is set. Links are removed, never followed.
void RemoveFolderTree(const wxString& folder, bool keepRoot);

// Creates every missing folder along the path, then the path itself. Logs
// "Error Create Directory %s" and returns false when the path cannot be made.
bool MakeFolderPath(const wxString& path, int mode);

// Copies a folder tree, overwriting files of the same name. Only regular
// files and folders are copied: links are neither followed nor copied, and
// FIFOs and devices are skipped, each with a warning; a target that is a
// link is not written through. Messages go to the toolkit's log.
bool CopyFolderTree(const wxString& source, const wxString& target);

// printf into a std::string in the C locale, whatever the process locale.
std::string FormatCLocale(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatCLocale(const char* format, va_list args);
// strtod in the C locale; end (optional) receives the first unread byte.
double ParseDoubleCLocale(const char* text, const char** end = nullptr);

// Writes all bytes to a descriptor (short writes and interruptions taken
// up); false when the descriptor takes no more.
bool WriteAll(int fd, const void* data, size_t size);

// Writes a file whole: a temporary file in the same folder, flushed and
// synced, then renamed over the target. False (and the old file untouched)
// when any step fails. A file replaced keeps its mode; a new one gets 0666
// less the process's umask. Through a symbolic link the file it names is
// replaced, the link stays. The temporary file is "." + name + ".tmp";
// one that an interrupted save left behind is removed by the next save.
bool WriteFileWhole(const std::string& path, const void* data, size_t size);
// The same with the file's permission bits (0600 for a file only its owner
// may read); the file never exists with wider ones.
bool WriteFileWhole(const std::string& path, const void* data, size_t size, int mode);

// Outside text (a device serial, a record name, a user's text) reduced to
// one path component: "/", "\\" and control characters become "_", and so
// does every dot that begins "..", so that no ".." remains; "." alone
// becomes "_". Other characters are kept.
wxString SafePathComponent(const wxString& text);

}  // namespace km
