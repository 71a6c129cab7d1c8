// Builds update packages for the tests, the fuzz seeds and the benchmark:
// gzip tar bytes with any names and entry types (the hostile ones included),
// written through libarchive's writer, and the "md5.xml" that lists files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace km {
namespace test {

struct PackageEntry {
  enum Kind { File, Folder, Symlink, HardLink, CharDevice, Fifo };
  PackageEntry(std::string n = "", std::string d = "", Kind k = File, std::string t = "")
      : name(std::move(n)), data(std::move(d)), kind(k), target(std::move(t)) {}
  std::string name;
  std::string data;    // a file's content
  Kind kind = File;
  std::string target;  // what a link names
};

using PackageFiles = std::vector<std::pair<std::string, std::string>>;  // name, content

// The archive's bytes, gzip-compressed unless gzip is false.
std::string BuildArchive(const std::vector<PackageEntry>& entries, bool gzip = true);
// "md5.xml" listing each file with its digest.
std::string DigestList(const PackageFiles& files);
// The entries of a sound package: "md5.xml" first, then the files.
std::vector<PackageEntry> SoundEntries(const PackageFiles& files);
std::string SoundPackage(const PackageFiles& files);
// A multipart/form-data body as a browser posts the package: "--" boundary,
// the part's headers, the content, then eol, "--" boundary and after (the
// closing "--" or a further part).
std::string MultipartBody(const std::string& boundary, const std::string& eol, const std::string& content,
                          const std::string& after);

}  // namespace test
}  // namespace km
