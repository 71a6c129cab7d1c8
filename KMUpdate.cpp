/*
 * Installs an update package that has already been placed in the update folder. Install calls
 * Unpack, which reads the gzip-compressed tar entry by entry, writes the files beside the package
 * and then deletes the package. ApplyUpdate then compares the unpacked files with the MD5 list and
 * runs the package's script if there is one. The folder on disk is the state these steps share, so
 * it has to be empty before a new package arrives, and a refusal at either stage empties it again.
 * ParseMultipart stands apart: it finds the first part's content inside a multipart body held in
 * memory.
 */
#include "KMUpdate.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "KMCommand.h"
#include "KMDefine.h"
#include "KMLog.h"
#include "KMMD5.h"
#include "KMXml.h"

namespace km {

namespace KMUpdate {

// These paths are relative, so they depend on the working directory of the process. ScriptCommand
// repeats the folder and the script name as literal text; a change to UpdateFolder or ScriptName
// has to be made there too.
const char* const UpdateFolder = "./storage/sd/update";
const char* const PackageName = "update.tar.gz";
const char* const DigestListName = "md5.xml";
const char* const ScriptName = "autorun.sh";
const char* const ScriptCommand = "sh ./storage/sd/update/autorun.sh";

namespace {

// "./storage/sd/update/"
size_t PrefixLength() { return std::strlen(UpdateFolder) + 1; }

// A descriptor closed at the end of its scope.
class Fd {
 public:
  // Takes ownership of the descriptor; -1 stands for holding none.
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  // The source drops to -1, so exactly one object closes the descriptor.
  Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      m_fd = other.m_fd;
      other.m_fd = -1;
    }
    return *this;
  }
  int get() const { return m_fd; }
  bool ok() const { return m_fd >= 0; }
  // Closes now; false when close reports an error (a write that did not land).
  bool Close() {
    // The member is cleared before close runs, so the destructor does not close the same number
    // again, even when close reports an error. An object that holds nothing counts as closed well.
    const int fd = m_fd;
    m_fd = -1;
    return fd < 0 || close(fd) == 0;
  }

 private:
  void Reset() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }
  int m_fd;
};

// Opens (with create, makes first) one folder below the parent, never
// through a link.
Fd OpenFolderAt(int parent, const std::string& name, bool create) {
  // O_NOFOLLOW guards just the last component of a path. Callers therefore pass a single part at a
  // time, relative to an open parent, so that each level gets the check.
  Fd fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok() && errno == ENOENT && create) {
    // EEXIST is accepted because the folder may have appeared since the first open. The second
    // open still decides whether it is a real folder.
    if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return Fd();
    fd = Fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return fd;
}

// Keeps empty parts: "a/b" gives "a" and "b", "a//b" gives "a", "" and "b", and "a/" ends with an
// empty part. NameProblem relies on these to refuse such names. Even an empty name gives one part,
// so back() on the result is valid.
std::vector<std::string> SplitName(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    parts.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// The unpack of one package; Refuse records the first reason.
class Unpacker {
 public:
  bool Run();
  const std::string& Why() const { return m_why; }

 private:
  // Returns false so that callers can refuse and leave in one statement.
  bool Refuse(const std::string& why) {
    if (m_why.empty()) m_why = why;
    return false;
  }
  bool Entry(struct archive* a, struct archive_entry* entry);
  // The folder that holds the entry's last part, made as needed.
  Fd ParentOf(const std::vector<std::string>& parts);
  bool WriteFileData(struct archive* a, int parent, const std::string& leaf, const std::string& name,
                     la_int64_t declaredSize);

  // Descriptor of the update folder; the package and each entry's folder are opened starting from
  // it, not from the path again.
  Fd m_root;
  // Entry names seen so far, stored without a folder's trailing slash, so that "a/" and "a" count
  // as the same name.
  std::set<std::string> m_names;
  int m_entries = 0;
  // Bytes charged against MaxUnpackedBytes over all entries. Each addition is checked first, so
  // the value stays at or below the limit and the subtraction MaxUnpackedBytes - m_bytes cannot
  // wrap.
  uint64_t m_bytes = 0;
  std::string m_why;
};

// Lets unique_ptr free the reader on each early return in Run.
struct ArchiveCloser {
  void operator()(struct archive* a) const { archive_read_free(a); }
};

bool Unpacker::Run() {
  m_root = Fd(open(UpdateFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!m_root.ok()) return Refuse("the update folder cannot be opened");
  Fd package(openat(m_root.get(), PackageName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!package.ok()) return Refuse("no package");
  // The check uses the open descriptor, so it concerns the very file that is read afterwards.
  struct stat st {};
  if (fstat(package.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Refuse("the package is no regular file");

  // Declared after the package descriptor, so it is destroyed first: the reader is gone before the
  // descriptor it reads from closes.
  std::unique_ptr<struct archive, ArchiveCloser> a(archive_read_new());
  if (!a) return Refuse("no memory for the archive reader");
  // gzip and tar only: no other filter or format is ever tried.
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_fd(a.get(), package.get(), 65536) != ARCHIVE_OK)
    return Refuse(std::string("damaged archive: ") + (archive_error_string(a.get()) ?: "unreadable"));
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    // Anything but ARCHIVE_OK ends the unpack, which includes libarchive's mere warnings.
    if (r != ARCHIVE_OK)
      return Refuse(std::string("damaged archive: ") + (archive_error_string(a.get()) ?: "unreadable"));
    // Entry has recorded its reason already.
    if (!Entry(a.get(), entry)) return false;
  }
  // An archive that holds nothing never showed its filter.
  if (archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP) return Refuse("not gzip-compressed");
  if (m_entries == 0) return Refuse("empty archive");
  return true;
}

// Decides on one entry and writes it. The checks of type, name and duplicates all come before the
// first folder is made, so an entry refused by them leaves nothing of its own on disk.
bool Unpacker::Entry(struct archive* a, struct archive_entry* entry) {
  // The bare "none" filter stands in when the bytes are no gzip stream.
  if (archive_filter_code(a, 0) != ARCHIVE_FILTER_GZIP) return Refuse("not gzip-compressed");
  // Folders count as well as files, and the count goes up before the other checks.
  if (++m_entries > MaxEntries) return Refuse("more than 256 entries");
  const char* path = archive_entry_pathname(entry);
  if (!path) return Refuse("an entry without a name");
  std::string name = path;
  const mode_t type = archive_entry_filetype(entry);
  // Tested apart from the type, because a hard link entry can carry the type of a regular file.
  if (archive_entry_hardlink(entry)) return Refuse("hard link " + name);
  if (type != AE_IFREG && type != AE_IFDIR) return Refuse("not a file or folder: " + name);
  // Tar usually writes folder names with a trailing slash. Without this step "data/" would split
  // into "data" and an empty part and be refused. One slash is removed, so "data//" is still
  // refused.
  if (type == AE_IFDIR && !name.empty() && name.back() == '/') name.pop_back();
  const std::string problem = NameProblem(name);
  if (!problem.empty()) return Refuse(problem);
  // Concerns the top level alone, where the package being read lies; "sub/update.tar.gz" passes.
  if (name == PackageName) return Refuse("an entry named like the package");
  if (!m_names.insert(name).second) return Refuse("name twice: " + name);

  const std::vector<std::string> parts = SplitName(name);
  Fd parent = ParentOf(parts);
  if (!parent.ok()) return Refuse("no folder for " + name);
  const std::string& leaf = parts.back();
  if (type == AE_IFDIR) {
    // A folder that an earlier file's name made already is taken as it is.
    if (!OpenFolderAt(parent.get(), leaf, true).ok()) return Refuse("cannot make folder " + name);
    return true;
  }
  // A missing size counts as 0 here; WriteFileData then charges the data as it arrives.
  const la_int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
  if (declared > 0 && static_cast<uint64_t>(declared) > MaxUnpackedBytes - m_bytes)
    return Refuse("more than 64 MiB unpacked");
  return WriteFileData(a, parent.get(), leaf, name, declared);
}

// Opens all parts but the last, one below the other: for "a/b/c" it opens "a", then "b" inside it.
// Each assignment closes the level before. The walk starts on a duplicate of the root descriptor,
// so closing it leaves m_root open for later entries. A failed step ends the loop and returns an
// empty Fd.
Fd Unpacker::ParentOf(const std::vector<std::string>& parts) {
  Fd folder(dup(m_root.get()));
  for (size_t i = 0; i + 1 < parts.size() && folder.ok(); ++i) folder = OpenFolderAt(folder.get(), parts[i], true);
  return folder;
}

bool Unpacker::WriteFileData(struct archive* a, int parent, const std::string& leaf, const std::string& name,
                             la_int64_t declaredSize) {
  // O_EXCL makes an existing name an error instead of overwriting it. This is one reason the
  // folder must hold no leftovers of an earlier package.
  Fd file(openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file.ok()) return Refuse("cannot create " + name + ": " + std::strerror(errno));
  // Exactly 0644, whatever the umask and the archive say.
  if (fchmod(file.get(), 0644) != 0) return Refuse("cannot set the mode of " + name);
  // Tracks how much of this file is already charged to m_bytes. With a declared size of 100 and
  // two blocks of 60, 100 is charged at the start; the first block adds nothing, and the second
  // brings fileBytes to 120, so 20 more are charged and counted becomes 120.
  uint64_t counted = declaredSize > 0 ? static_cast<uint64_t>(declaredSize) : 0;
  uint64_t fileBytes = 0;
  m_bytes += counted;
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK)
      return Refuse("damaged data of " + name + ": " + (archive_error_string(a) ?: "unreadable"));
    // The declared size is counted at the header; whatever comes beyond
    // it is counted as it comes.
    fileBytes += size;
    if (fileBytes > counted) {
      const uint64_t more = fileBytes - counted;
      if (more > MaxUnpackedBytes - m_bytes) return Refuse("more than 64 MiB unpacked");
      m_bytes += more;
      counted = fileBytes;
    }
    // Sparse entries arrive with holes: the offset places each block.
    if (lseek(file.get(), offset, SEEK_SET) != offset || !WriteAll(file.get(), block, size))
      return Refuse("cannot write " + name);
  }
  // A sparse file may end in a hole: the file takes the entry's size.
  if (declaredSize > 0 && ftruncate(file.get(), declaredSize) != 0) return Refuse("cannot write " + name);
  // Closed by hand because the destructor would drop an error that close reports.
  if (!file.Close()) return Refuse("cannot write " + name);
  return true;
}

}  // namespace

// Returns an empty string for an acceptable name, otherwise the reason. Archive entries and the
// names in md5.xml pass the same rules, so a listed name has the form of an unpacked one.
std::string NameProblem(const std::string& name) {
  if (name.empty()) return "an empty name";
  // The folder prefix takes 20 characters, and these count towards the limit.
  if (name.size() + PrefixLength() > MaxPathLength) return "a name longer than 127 characters with its folder: " + name;
  if (name[0] == '/') return "an absolute name: " + name;
  // Matches anywhere in the name, so "a..b" is refused too.
  if (name.find("..") != std::string::npos) return "a name with \"..\": " + name;
  // The loop variable is unsigned so that bytes from 0x80 up, as in UTF-8 names, are not negative
  // and taken for control characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return "a name with a control character";
    if (c == '\\') return "a name with a backslash: " + name;
  }
  // Names written as "./autorun.sh" fail here because of their "." part, so a package has to be
  // packed with plain relative names.
  for (const std::string& part : SplitName(name)) {
    if (part.empty() || part == ".") return "a name with an empty or \".\" part: " + name;
  }
  return std::string();
}

// Leftover files would make the next package fail, either at the exclusive create in WriteFileData
// or as unlisted files in ApplyUpdate. The package lies in the same folder, so call this before it
// is put there.
void EmptyUpdateFolder() {
  MakeFolderPath(UpdateFolder, 0777);
  RemoveFolderTree(UpdateFolder, true);
}

// Expects the package in the update folder. On failure the folder is emptied, the package
// included, and the reason goes to the log and to why, which may be null. On success why is left
// as it was.
bool Unpack(std::string* why) {
  Unpacker unpacker;
  const bool ok = unpacker.Run();
  if (!ok) {
    EmptyUpdateFolder();
    KM_LOG(LOG_ERROR, "update package refused: %s", unpacker.Why().c_str());
    if (why) *why = unpacker.Why();
    return false;
  }
  const std::string package = std::string(UpdateFolder) + "/" + PackageName;
  // A failed delete is just logged here, but ApplyUpdate then finds the package among the files
  // and refuses it unless md5.xml lists it.
  if (unlink(package.c_str()) != 0) KM_LOG(LOG_WARNING, "update package left in its folder: %s", std::strerror(errno));
  return true;
}

// Copies no content: the results are an offset and a length within bytes, set only on success. For
// "--XY\r\nA: b\r\n\r\nhello\r\n--XY--" the body starts after 6 + 6 + 2 bytes, so the start is 14
// and the length 5.
bool ParseMultipart(const char* bytes, size_t size, size_t* contentStart, size_t* contentLength) {
  constexpr size_t MaxBoundaryLine = 255;
  if (!bytes || size == 0) return false;
  const char* end = bytes + size;
  // The boundary is taken from the first line of the body itself. The search covers the longest
  // boundary line plus its CR and LF, 257 bytes.
  const char* lf = static_cast<const char*>(std::memchr(bytes, '\n', std::min(size, MaxBoundaryLine + 2)));
  if (!lf) return false;
  size_t boundaryLength = static_cast<size_t>(lf - bytes);
  if (boundaryLength > 0 && bytes[boundaryLength - 1] == '\r') --boundaryLength;
  // Three characters are the least: the two dashes and one more.
  if (boundaryLength < 3 || boundaryLength > MaxBoundaryLine || bytes[0] != '-' || bytes[1] != '-') return false;
  const std::string boundary(bytes, boundaryLength);

  // The part's headers: lines up to the first empty one.
  const char* line = lf + 1;
  const char* body = nullptr;
  while (line < end) {
    const char* next = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    if (!next) return false;
    const size_t length = static_cast<size_t>(next - line);
    if (length == 0 || (length == 1 && line[0] == '\r')) {
      body = next + 1;
      break;
    }
    line = next + 1;
  }
  if (!body) return false;

  // The content ends at the line break ahead of the next boundary line.
  const std::string delimiter = "\n" + boundary;
  // The delimiter starts with a bare LF, so both line-ending styles match; a CR ahead of it is cut
  // off below. A body that stops right after the boundary text has nothing to confirm the
  // delimiter and returns false.
  const char* search = body;
  for (;;) {
    const void* found = memmem(search, static_cast<size_t>(end - search), delimiter.data(), delimiter.size());
    if (!found) return false;
    const char* at = static_cast<const char*>(found);
    const char* after = at + delimiter.size();
    // The boundary line goes on with "--" (the last part), a line break
    // or blanks; anything else is content that begins like the boundary.
    const bool delimits = (end - after >= 2 && after[0] == '-' && after[1] == '-') ||
                          (after < end && (after[0] == '\r' || after[0] == '\n' || after[0] == ' ' || after[0] == '\t'));
    if (delimits) {
      const char* contentEnd = at;
      // The comparison with body keeps the step back inside the content, so the length cannot fall
      // below zero.
      if (contentEnd > body && contentEnd[-1] == '\r') --contentEnd;
      *contentStart = static_cast<size_t>(body - bytes);
      *contentLength = static_cast<size_t>(contentEnd - body);
      return true;
    }
    // This match was content, for example a line "--XYZ" with the boundary "--XY", so the search
    // resumes one byte further.
    search = at + 1;
  }
}

}  // namespace KMUpdate

namespace KMWeb {

namespace {

using KMUpdate::UpdateFolder;

// The digest of one listed file, read through the work area.
bool DigestFile(const std::string& name, char* work, size_t piece, std::string& digest) {
  const std::string path = std::string(UpdateFolder) + "/" + name;
  KMUpdate::Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return false;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  MD5 md5;
  for (;;) {
    const ssize_t n = read(fd.get(), work, piece);
    // A read interrupted by a signal is repeated, not taken for an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    md5.Update(work, static_cast<size_t>(n));
  }
  digest = md5.HexDigest();
  return true;
}

// Every file below the folder, relative names; false for a link, a special
// file or a folder that cannot be read.
bool ListPackage(const std::string& folder, const std::string& prefix, std::vector<std::string>& files) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool ok = true;
  while (struct dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    // lstat describes a link itself and not its target, so links end up in the refusing branch
    // below.
    if (lstat(path.c_str(), &st) != 0) {
      ok = false;
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      // The prefix grows with the depth, so file "b" in folder "a" is stored as "a/b", the form
      // md5.xml uses.
      if (!ListPackage(path, prefix + name + "/", files)) {
        ok = false;
        break;
      }
    } else if (S_ISREG(st.st_mode)) {
      files.push_back(prefix + name);
    } else {
      KM_LOG(LOG_ERROR, "update: %s is no regular file", (prefix + name).c_str());
      ok = false;
      break;
    }
  }
  // Failures in the loop break instead of returning, so the directory is closed on those paths
  // too.
  closedir(dir);
  return ok;
}

}  // namespace

// Works in three steps: each listed file must exist with the right digest, each file present must
// be listed, and then the script runs. This order means nothing is executed before the whole
// folder has been compared with the list. The work area is just a read buffer; a null or empty one
// fails at once. The folder is not cleared here on failure; Install does that.
bool ApplyUpdate(char* work, size_t workSize) {
  if (!work || workSize == 0) return false;
  const size_t piece = std::min(workSize, KMUpdate::WorkBufferSize);
  KMXml list;
  if (!list.Load(wxString::FromUTF8(UpdateFolder) + "/" + KMUpdate::DigestListName)) {
    KM_LOG(LOG_ERROR, "update: no readable %s", KMUpdate::DigestListName);
    return false;
  }
  KMXmlNodeList entries;
  list.GetRoot().FindChildren("file", entries);
  std::set<std::string> listed;
  for (const KMXmlNode& entry : entries) {
    const std::string src = entry.GetString("src", "").utf8_str().data();
    const std::string expected = entry.GetString("md5", "").utf8_str().data();
    const std::string problem = KMUpdate::NameProblem(src);
    if (!problem.empty()) {
      KM_LOG(LOG_ERROR, "update: md5.xml lists %s", problem.c_str());
      return false;
    }
    std::string digest;
    if (!DigestFile(src, work, piece, digest)) {
      KM_LOG(LOG_ERROR, "update: listed file %s is missing or unreadable", src.c_str());
      return false;
    }
    // Compared as text, so the list must write its digests in the same letter case as HexDigest.
    if (digest != expected) {
      KM_LOG(LOG_ERROR, "update: digest of %s differs", src.c_str());
      return false;
    }
    listed.insert(src);
  }
  std::vector<std::string> files;
  if (!ListPackage(UpdateFolder, "", files)) {
    KM_LOG(LOG_ERROR, "update: the update folder cannot be read whole");
    return false;
  }
  bool hasScript = false;
  for (const std::string& file : files) {
    // The list cannot contain its own digest, so it is exempt. The names are relative, so this
    // covers the top-level md5.xml and not one in a subfolder.
    if (file == KMUpdate::DigestListName) continue;
    if (!listed.count(file)) {
      KM_LOG(LOG_ERROR, "update: %s is not listed in md5.xml", file.c_str());
      return false;
    }
    if (file == KMUpdate::ScriptName) hasScript = true;
  }
  // A package without a top-level script counts as applied; its files simply stay in the folder.
  if (!hasScript) return true;
  // The script runs through sh, so the mode 0644 given by the unpack, without an execute bit, is
  // enough.
  const int status = RunCommand(KMUpdate::ScriptCommand);
  if (status != 0) {
    KM_LOG(LOG_ERROR, "update: %s ended with status %d", KMUpdate::ScriptName, status);
    return false;
  }
  return true;
}

}  // namespace KMWeb

namespace KMUpdate {

// Unpack empties the folder itself when it fails, so only a failure of ApplyUpdate needs it here.
// That does not undo what a script did before it ended with an error. After success the unpacked
// files remain.
bool Install(char* work, size_t workSize) {
  if (!Unpack()) return false;
  if (KMWeb::ApplyUpdate(work, workSize)) return true;
  EmptyUpdateFolder();
  return false;
}

}  // namespace KMUpdate

}  // namespace km
