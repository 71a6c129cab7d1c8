// Takes fuzzer bytes as an uploaded "update.tar.gz": unpacks it with the
// layout checks and, when it is taken, checks it against its md5.xml. Nothing
// may appear outside the update folder, and the folder never holds more
// than the bounds allow: at most 256 entries and 64 MiB of file data.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "KMCommand.h"
#include "KMDefine.h"
#include "KMUpdate.h"

namespace {

// Entries and file bytes below the folder; aborts on anything but files
// and folders.
void Measure(const std::string& folder, int& entries, uint64_t& bytes) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) abort();
  while (struct dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) abort();
    ++entries;
    if (S_ISDIR(st.st_mode)) {
      Measure(path, entries, bytes);
    } else if (S_ISREG(st.st_mode)) {
      if ((st.st_mode & 07777) != 0644) abort();  // a mode taken from the archive
      bytes += static_cast<uint64_t>(st.st_size);
    } else {
      abort();  // a link or a special file was made
    }
  }
  closedir(dir);
}

std::vector<std::string> TopLevel() {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  while (struct dirent* e = readdir(dir)) names.push_back(e->d_name);
  closedir(dir);
  return names;
}

struct Workplace {
  km::RecordingCommandRunner commands;
  std::vector<char> work = std::vector<char>(km::KMUpdate::WorkBufferSize);
  size_t topLevel = 0;
  Workplace() {
    char pattern[] = "/tmp/fuzz_update.XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) abort();
    km::Selection<km::CommandRunner>::Set(&commands);
    km::KMUpdate::EmptyUpdateFolder();
    FILE* canary = fopen("canary", "w");
    fputs("canary", canary);
    fclose(canary);
    topLevel = TopLevel().size();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Workplace* place = new Workplace;
  km::KMUpdate::EmptyUpdateFolder();
  const std::string package = std::string(km::KMUpdate::UpdateFolder) + "/" + km::KMUpdate::PackageName;
  if (!km::WriteFileWhole(package, data, size)) abort();
  place->commands.Clear();
  const bool unpacked = km::KMUpdate::Unpack();
  int entries = 0;
  uint64_t bytes = 0;
  Measure(km::KMUpdate::UpdateFolder, entries, bytes);
  if (!unpacked && entries != 0) abort();  // a refused package left files
  if (entries > km::KMUpdate::MaxEntries || bytes > km::KMUpdate::MaxUnpackedBytes) abort();
  if (unpacked) {
    const bool applied = km::KMWeb::ApplyUpdate(place->work.data(), place->work.size());
    if (!applied && !place->commands.Commands().empty()) abort();  // ran before the check ended
  }
  // Nothing outside the folder: the working folder holds what it held.
  if (TopLevel().size() != place->topLevel) abort();
  FILE* canary = fopen("canary", "r");
  char text[16] = {};
  if (!canary || fread(text, 1, sizeof text, canary) != 6 || std::string(text) != "canary") abort();
  fclose(canary);
  return 0;
}
