// The software update that the admin uploads from the browser: the package
// "update.tar.gz" is a gzip tar of "md5.xml", "autorun.sh" and what the
// script installs. The upload (update.cgi) empties the update folder, writes
// the package there, unpacks it (KMUpdate::Unpack) and checks it
// (KMWeb::ApplyUpdate): the script runs only when every file of the package
// is listed in "md5.xml" with its MD5 digest and matches it.
//
// The package's layout, checked as it is unpacked:
//   - entries are regular files or folders, at most MaxEntries of them and
//     MaxUnpackedBytes of file data in all, counted as the bytes come;
//   - names are relative, with no "." or ".." part, no ".." anywhere, no
//     backslash and no control character, at most MaxPathLength characters
//     with the update folder's prefix, none twice and none the package's
//     own name;
//   - files are written by the unpack itself: created new, no link followed,
//     mode 0644, nothing taken from the archive's owner or mode.
// A refused package empties the folder and leaves a line in the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace km {

namespace KMUpdate {

// "./storage/sd/update"
extern const char* const UpdateFolder;
// Names inside the update folder.
extern const char* const PackageName;     // "update.tar.gz"
extern const char* const DigestListName;  // "md5.xml"
extern const char* const ScriptName;      // "autorun.sh"
// The command that runs the package's script.
extern const char* const ScriptCommand;   // "sh ./storage/sd/update/autorun.sh"

// A file name with the folder's prefix "./storage/sd/update/".
constexpr size_t MaxPathLength = 127;
constexpr int MaxEntries = 256;
constexpr uint64_t MaxUnpackedBytes = 64ull << 20;
// The upload's buffer, which the check uses as its work area; files are
// digested in pieces of at most this size.
constexpr size_t WorkBufferSize = 10485760;

// Why a name of the package (relative to the update folder) is refused;
// empty when it is sound.
std::string NameProblem(const std::string& name);

// Unpacks "update.tar.gz" of the update folder into that folder and then
// deletes the package. False when the package is refused: the folder is then
// emptied (kept itself), the reason logged and, when why is given, stored
// there.
bool Unpack(std::string* why = nullptr);

// Empties the update folder, keeping the folder (creating it when missing).
void EmptyUpdateFolder();

// The multipart/form-data body of an upload, collected whole: the first line
// is the boundary line ("--" and the boundary, at most 255 characters), the
// part's headers end at the first empty line, and its content runs up to the
// line break before the next boundary line. Only the first part is taken.
// True with the content's offset and length within the bytes; false when
// the bytes hold no boundary line, no end of the headers or no closing
// boundary.
bool ParseMultipart(const char* bytes, size_t size, size_t* contentStart, size_t* contentLength);

}  // namespace KMUpdate

namespace KMWeb {

// Checks the unpacked package in the update folder against its "md5.xml":
// every "file" element's "src" names a file of the folder whose MD5 digest
// is its "md5" (32 lower-case hexadecimal characters, compared exactly),
// every file of the folder other than "md5.xml" is listed, and nothing in
// it is a link or a special file. Then, when "autorun.sh" is there, runs it
// through the command layer and waits for it. True only when everything
// matched and the script (if any) ended with status 0. The work area is the
// upload's buffer; files are read through it in pieces and never held whole.
bool ApplyUpdate(char* work, size_t workSize);

}  // namespace KMWeb

namespace KMUpdate {

// The upload's step after the package was written into the emptied update
// folder: Unpack, then KMWeb::ApplyUpdate. A package refused by either
// leaves the folder empty. True when the package was sound and its script
// (if any) ended with status 0.
bool Install(char* work, size_t workSize);

}  // namespace KMUpdate

}  // namespace km
