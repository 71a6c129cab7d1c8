/*
 * Turns in-memory lists of names and contents into tar bytes through libarchive, without touching
 * the disk. For a sound package, the files' digests are first put into an "md5.xml" text, which
 * becomes the first entry, and the whole list is then written in the order given. The writer
 * reaches the result string through a callback, so the bytes are complete once the archive is
 * closed. The multipart helper stands apart and just wraps finished content as an upload body.
 */
#include "UpdatePackageBuilder.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <cstdio>

#include "KMMD5.h"

namespace km {
namespace test {

namespace {

int Append(struct archive*, void* data, const void* bytes, size_t size) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), size);
  return ARCHIVE_OK;
}

// libarchive takes the return value as the number of bytes consumed, so the full size must come
// back here; Append's status code would not do.
la_ssize_t Write(struct archive* a, void* data, const void* bytes, size_t size) {
  Append(a, data, bytes, size);
  return static_cast<la_ssize_t>(size);
}

}  // namespace

std::string BuildArchive(const std::vector<PackageEntry>& entries, bool gzip) {
  std::string out;
  struct archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  if (gzip) archive_write_add_filter_gzip(a);
  // A last block size of 1 leaves out the padding to a full block, so the result ends where the
  // written stream ends.
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(a, &out, nullptr, &Write, nullptr);
  for (const PackageEntry& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_uid(entry, 0);
    archive_entry_set_gid(entry, 0);
    // Fixed owner and time keep the tar headers the same whoever runs the build and whenever.
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.kind) {
      case PackageEntry::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 04777);  // the unpack must not take it
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        break;
      case PackageEntry::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0777);
        break;
      case PackageEntry::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_perm(entry, 0777);
        archive_entry_set_symlink(entry, e.target.c_str());
        break;
      case PackageEntry::HardLink:
        // A hard link has no file type of its own: the link target marks it, and no size or
        // content goes with it.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_hardlink(entry, e.target.c_str());
        break;
      case PackageEntry::CharDevice:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_perm(entry, 0666);
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
      case PackageEntry::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        archive_entry_set_perm(entry, 0666);
        break;
    }
    archive_write_header(a, entry);
    if (e.kind == PackageEntry::File && !e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive and flushes the filter through Write, so out must still
  // be alive here and is incomplete before it.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

std::string DigestList(const PackageFiles& files) {
  std::string xml = "<?xml version=\"1.0\" ?>\n<root>\n";
  for (const auto& f : files)
    xml += "    <file src=\"" + f.first + "\" md5=\"" + MD5::Of(f.second.data(), f.second.size()) + "\" />\n";
  xml += "</root>\n";
  return xml;
}

std::vector<PackageEntry> SoundEntries(const PackageFiles& files) {
  std::vector<PackageEntry> entries;
  // The list is computed from files alone, so "md5.xml" has no line for itself.
  entries.push_back({"md5.xml", DigestList(files)});
  for (const auto& f : files) entries.push_back({f.first, f.second});
  return entries;
}

std::string SoundPackage(const PackageFiles& files) { return BuildArchive(SoundEntries(files)); }

std::string MultipartBody(const std::string& boundary, const std::string& eol, const std::string& content,
                          const std::string& after) {
  // The doubled eol is the blank line that ends the part's headers. The eol after the content
  // belongs to the delimiter, so a parser must not count it as content.
  return "--" + boundary + eol + "Content-Disposition: form-data; name=\"file\"; filename=\"update.tar.gz\"" + eol +
         "Content-Type: application/gzip" + eol + eol + content + eol + "--" + boundary + after;
}

}  // namespace test
}  // namespace km
