/*
 * Runs update packages through unpacking, checking against md5.xml and starting autorun.sh, with a
 * recorder in place of the real command runner. The Install tests write a built archive into the
 * emptied update folder and then look at the files, the recorded commands, the log and a canary
 * file outside that folder. The ApplyUpdate tests skip the archive and put files straight into the
 * folder. Two further tests need no folder: one checks the rules for entry names, the other finds
 * the uploaded content within a multipart body. Most cases sit in tables, where the expected log
 * text tells which check refused the input.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "KMCommand.h"
#include "KMDefine.h"
#include "KMMD5.h"
#include "KMTestSupport.h"
#include "KMUpdate.h"
#include "UpdatePackageBuilder.h"

namespace km {
namespace {

using test::PackageEntry;
using test::PackageFiles;

const std::string Folder = KMUpdate::UpdateFolder;

// Callers compare the result with an empty list or a single name, or take its size, so the order
// of the names does not matter.
std::vector<std::string> FolderEntries(const std::string& folder) {
  wxArrayString names;
  ListFolderAll(wxString::FromUTF8(folder), names);
  std::vector<std::string> out;
  for (const wxString& n : names) out.push_back(n.utf8_string());
  return out;
}

// Each test gets its own folder, canary, log and command recorder. The loops over tables share
// them between cases, so a loop has to clear what its next case must not see.
class UpdateTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    // Must come first: the paths used below are relative and belong inside the temporary folder.
    TempDirTest::SetUp();
    KMUpdate::EmptyUpdateFolder();
    ASSERT_TRUE(MakeFolderPath("./outside", 0777));
    // A file that no package may change; an entry that escapes through a path or a link would
    // alter it or add a neighbour.
    ASSERT_TRUE(test::WriteFile("outside/canary", "canary"));
    work.assign(KMUpdate::WorkBufferSize, '\0');
  }

  // As the upload leaves it: the package alone in the emptied folder.
  bool InstallBytes(const std::string& package) {
    KMUpdate::EmptyUpdateFolder();
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns bool.
    EXPECT_TRUE(test::WriteFile(Folder + "/" + KMUpdate::PackageName, package));
    return KMUpdate::Install(work.data(), work.size());
  }

  // Called after a refused package. An entry "../x" counted from ./storage/sd/update would land in
  // storage/sd/x, and the absolute path of the table in outside/x, which the listing of ./outside
  // would show.
  void ExpectNothingLeftAndOutsideUntouched() {
    EXPECT_TRUE(test::IsFolder(Folder));
    EXPECT_EQ(FolderEntries(Folder), std::vector<std::string>{}) << "the refused package left files";
    EXPECT_EQ(FolderEntries("./outside"), std::vector<std::string>{"canary"});
    EXPECT_EQ(test::ReadFile("outside/canary"), "canary");
    EXPECT_FALSE(test::FileExists("x"));
    EXPECT_FALSE(test::FileExists("storage/sd/x"));
  }

  std::string OutsidePath(const std::string& name) const { return Dir() + "/outside/" + name; }

  test::LogCapture log;
  RecordingCommandRunner commands;
  // Declared after commands, so the selection ends before the recorder it refers to is destroyed.
  Selection<CommandRunner>::Scoped useCommands{commands};
  std::vector<char> work;
};

// The later tables pick these files by index, so their order matters. The literal is split after
// \x7f because the E that follows would be read as another hex digit, and the length 7 is given
// because the content holds a NUL.
const PackageFiles BasicFiles = {
    {"autorun.sh", "#!/bin/sh\ncp bin/app /opt/app\n"},
    {"bin/app", std::string("\x7f" "ELF\0\1\2", 7)},
    {"res/pie/English.inf", "key=value\n"},
};

TEST_F(UpdateTest, SoundPackageIsUnpackedCheckedAndItsScriptRunOnce) {
  std::vector<PackageEntry> entries = test::SoundEntries(BasicFiles);
  // An explicit folder entry has no digest in the list, yet it must not make the package fail.
  entries.insert(entries.begin() + 1, PackageEntry{"res/", "", PackageEntry::Folder});
  ASSERT_TRUE(InstallBytes(test::BuildArchive(entries)));
  EXPECT_EQ(commands.Commands(), std::vector<std::string>{"sh ./storage/sd/update/autorun.sh"});
  for (const auto& f : BasicFiles) {
    SCOPED_TRACE(f.first);
    const std::string path = Folder + "/" + f.first;
    EXPECT_EQ(test::ReadFile(path), f.second);
    struct stat st {};
    // With lstat a link would show as a link, where stat would report the file behind it.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask 07777 takes in the set-user-id bit, so the 04000 part of the archive's mode would
    // show as well.
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "the archive's 04777 must not be taken";
    EXPECT_EQ(st.st_uid, getuid());
  }
  EXPECT_FALSE(test::FileExists(Folder + "/" + KMUpdate::PackageName)) << "the package is deleted once unpacked";
}

// The script did run, as the one recorded command shows, but its status 1 makes Install return
// false and the folder is emptied.
TEST_F(UpdateTest, ScriptThatFailsGivesError) {
  commands.SetStatus(1);
  EXPECT_FALSE(InstallBytes(test::SoundPackage(BasicFiles)));
  EXPECT_EQ(commands.Commands().size(), 1u);
  EXPECT_TRUE(log.Contains("ended with status 1"));
  EXPECT_EQ(FolderEntries(Folder), std::vector<std::string>{});
}

TEST_F(UpdateTest, HostilePackagesAreRefusedAndLeaveNothing) {
  const std::string sound = test::SoundPackage(BasicFiles);
  // The extra entries are missing from md5.xml, so they would be refused as unlisted in any case.
  // The log text expected in each row is therefore what proves that the intended check stopped
  // them.
  auto withExtra = [&](std::vector<PackageEntry> extra) {
    std::vector<PackageEntry> entries = test::SoundEntries(BasicFiles);
    entries.insert(entries.end(), extra.begin(), extra.end());
    return test::BuildArchive(entries);
  };
  // Filled up to 257 entries, one above the limit; the last name added is f256.
  std::vector<PackageEntry> many = test::SoundEntries(BasicFiles);
  while (many.size() < 257) many.push_back({"f" + std::to_string(many.size()), "x"});
  std::string random(300000, '\0');
  // The bytes vary (index 1 gives 187), so gzip cannot fold them as it folds a run of one byte.
  // The archive must stay well over 2000 bytes, because the "truncated inside a file" case cuts
  // that many from its end.
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string noise = withExtra({{"noise", random}});
  std::vector<PackageEntry> bomb = test::SoundEntries(BasicFiles);
  // 70 files of 1 MiB pass the 64 MiB bound together though none does alone, and their number
  // stays below 256, so the size is what gets refused.
  for (int i = 0; i < 70; ++i) bomb.push_back({"zero" + std::to_string(i), std::string(1u << 20, '\0')});

  // Each row is a package and a text that its refusal must log. In "128 characters" the folder
  // takes 19 and the slash 1, which leaves 108 for the name and makes a path one longer than the
  // 127 allowed. The last row keeps the digest of the original script but packs a script with one
  // more line.
  const struct {
    const char* what;
    std::string package;
    const char* logged;
  } cases[] = {
      {"../x", withExtra({{"../x", "evil"}}), "\"..\""},
      {"absolute", withExtra({{OutsidePath("x"), "evil"}}), "absolute"},
      {"a/../../x", withExtra({{"a/../../x", "evil"}}), "\"..\""},
      {"link out and a file through it",
       withExtra({{"etc", "", PackageEntry::Symlink, Dir() + "/outside"}, {"etc/canary", "overwritten"}}),
       "not a file or folder"},
      {"hard link", withExtra({{"h", "", PackageEntry::HardLink, OutsidePath("canary")}}), "hard link"},
      {"device", withExtra({{"null", "", PackageEntry::CharDevice}}), "not a file or folder"},
      {"fifo", withExtra({{"pipe", "", PackageEntry::Fifo}}), "not a file or folder"},
      {"name twice", withExtra({{"bin/app", "second"}}), "name twice"},
      {"folder and file of one name", withExtra({{"bin/", "", PackageEntry::Folder}, {"bin", "x"}}), "name twice"},
      {"257 entries", test::BuildArchive(many), "256 entries"},
      {"gzip bomb", test::BuildArchive(bomb), "64 MiB"},
      {"one file over the bound", withExtra({{"big", std::string((64u << 20) + 1, '\0')}}), "64 MiB"},
      {"truncated", sound.substr(0, sound.size() / 2), "damaged"},
      {"truncated inside a file", noise.substr(0, noise.size() - 2000), "damaged"},
      {"not gzip", test::BuildArchive(test::SoundEntries(BasicFiles), false), "not gzip"},
      {"garbage", std::string(600, 'G'), "damaged"},
      {"empty", std::string(), ""},
      {"128 characters", withExtra({{std::string(128 - Folder.size() - 1, 'n'), "x"}}), "longer than 127"},
      {"backslash", withExtra({{"a\\b", "x"}}), "backslash"},
      {"control character", withExtra({{"a\nb", "x"}}), "control character"},
      {"named like the package", withExtra({{"update.tar.gz", "x"}}), "like the package"},
      {"unlisted file", withExtra({{"bin/tool", "unlisted"}}), "not listed"},
      {"unlisted autorun.sh",
       test::BuildArchive({{"md5.xml", test::DigestList({BasicFiles[1]})},
                           {"autorun.sh", "run"},
                           {BasicFiles[1].first, BasicFiles[1].second}}),
       "autorun.sh is not listed"},
      {"no md5.xml", test::BuildArchive({{"autorun.sh", "run"}}), "md5.xml"},
      {"a digest that differs",
       test::BuildArchive({{"md5.xml", test::DigestList(BasicFiles)},
                           {"autorun.sh", BasicFiles[0].second + "rm -rf /\n"},
                           {BasicFiles[1].first, BasicFiles[1].second},
                           {BasicFiles[2].first, BasicFiles[2].second}}),
       "digest of autorun.sh differs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    EXPECT_FALSE(InstallBytes(c.package));
    // The recorder is not cleared between cases, so a command run by one package also fails the
    // cases after it.
    EXPECT_TRUE(commands.Commands().empty()) << "a refused package ran something";
    ExpectNothingLeftAndOutsideUntouched();
    EXPECT_TRUE(log.Contains(c.logged)) << (log.Lines().empty() ? "" : log.Lines().back());
  }
}

// The check on its own, over files put straight into the folder.
TEST_F(UpdateTest, ApplyUpdateChecksEveryListedAndEveryPresentFile) {
  const std::string script = "echo updated\n";
  const std::string scriptDigest = MD5::Of(script.data(), script.size());
  // Much larger than the work area of 7 bytes used for it below, so the digest must be built up
  // over at least 14286 pieces, the last one partly filled.
  const std::string big(100000, 'b');
  // A package without autorun.sh is accepted and runs nothing, so ok can go with 0 runs. The
  // digest is compared as written: the same digest in upper case is refused.
  const struct {
    const char* what;
    std::string list;  // the md5.xml
    PackageFiles files;
    bool ok;
    size_t runs;
  } cases[] = {
      {"lower case digest", test::DigestList({{"autorun.sh", script}}), {{"autorun.sh", script}}, true, 1},
      {"upper case digest",
       "<root><file src=\"autorun.sh\" md5=\"" + wxString(scriptDigest).Upper().utf8_string() + "\"/></root>",
       {{"autorun.sh", script}}, false, 0},
      {"no file element, no other file", "<root><other src=\"x\"/></root>", {}, true, 0},
      {"listed empty file", "<root><file src=\"empty\" md5=\"d41d8cd98f00b204e9800998ecf8427e\"/></root>",
       {{"empty", ""}}, true, 0},
      {"digested through a small work area", test::DigestList({{"big", big}}), {{"big", big}}, true, 0},
      {"listed file missing", test::DigestList({{"gone", "x"}}), {}, false, 0},
      {"missing md5 attribute", "<root><file src=\"a\"/></root>", {{"a", "x"}}, false, 0},
      {"src with ..", "<root><file src=\"a/../a\" md5=\"" + MD5::Of("x", 1) + "\"/></root>", {{"a", "x"}}, false, 0},
      {"no md5.xml", "", {{"autorun.sh", script}}, false, 0},
      {"md5.xml not XML", "<root><file", {}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KMUpdate::EmptyUpdateFolder();
    // Needed here, as runs is counted for each case and an accepted case may have recorded a
    // command.
    commands.Clear();
    // An empty list means that no md5.xml is written at all.
    if (!c.list.empty()) {
      ASSERT_TRUE(test::WriteFile(Folder + "/md5.xml", c.list));
    }
    for (const auto& f : c.files) ASSERT_TRUE(test::WriteFile(Folder + "/" + f.first, f.second));
    // The word "small" in the case name selects the work area of 7 bytes; renaming that case would
    // make it use the full one.
    const size_t workSize = std::string(c.what).find("small") != std::string::npos ? 7 : work.size();
    // Unlike Install, ApplyUpdate leaves the files in place when it refuses them, which the count
    // below relies on.
    EXPECT_EQ(KMWeb::ApplyUpdate(work.data(), workSize), c.ok);
    EXPECT_EQ(commands.Commands().size(), c.runs);
    // The check changes nothing in the folder.
    EXPECT_EQ(FolderEntries(Folder).size(), c.files.size() + (c.list.empty() ? 0 : 1));
  }
}

TEST_F(UpdateTest, ApplyUpdateRefusesALinkPlacedInTheFolder) {
  // The target is resolved from the link's own folder: three levels up from storage/sd/update,
  // then into outside.
  ASSERT_EQ(symlink("../../../outside/canary", (Folder + "/autorun.sh").c_str()), 0);
  // The digest is that of the canary's content, so it would match if the link were followed; the
  // refusal must come from the link itself.
  ASSERT_TRUE(test::WriteFile(Folder + "/md5.xml", test::DigestList({{"autorun.sh", "canary"}})));
  EXPECT_FALSE(KMWeb::ApplyUpdate(work.data(), work.size()));
  EXPECT_TRUE(commands.Commands().empty());
}

TEST(UpdateNameTest, NamesOfThePackage) {
  // MaxPathLength covers the folder and the slash as well as the name, so this name just fits and
  // one more character is too long.
  const std::string longest(KMUpdate::MaxPathLength - Folder.size() - 1, 'n');
  // Two dots are refused anywhere, even inside "a..b", while single dots within a name and UTF-8
  // bytes are allowed. The name "a/" is refused here although the archive entry "res/" is accepted
  // above.
  const struct {
    std::string name;
    bool sound;
  } cases[] = {
      {"autorun.sh", true}, {"bin/app", true}, {"a.b/c-d_e f", true}, {"\xe5\x90\x8d.txt", true},
      {longest, true},      {longest + "n", false}, {"", false}, {"/etc/passwd", false},
      {"..", false},        {"a/..", false}, {"a..b", false}, {"./a", false},
      {"a/./b", false},     {"a//b", false}, {"a/", false}, {"a\\b", false},
      {"a\tb", false},      {"a\x7f", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // NameProblem returns the reason as text, and an empty text means that the name is sound.
    EXPECT_EQ(KMUpdate::NameProblem(c.name).empty(), c.sound) << KMUpdate::NameProblem(c.name);
  }
}

TEST(MultipartTest, FirstPartEndsAtTheLineBreakBeforeTheNextBoundary) {
  // Holds a line that begins with two dashes but is not the boundary, so the search must compare
  // the whole boundary. The explicit length keeps the NUL bytes; the last of the 36 is the one
  // that ends the literal.
  const std::string content = std::string("\x1f\x8b binary\r\n--not-the-boundary\n\0tail", 36);
  auto body = [&](const std::string& eol, const std::string& after) {
    return test::MultipartBody("XyZ", eol, content, after);
  };
  // The line break before the boundary is not content. In "empty content" the headers end at byte
  // 24, where that break begins, so the length is 0. The line "--bb" starts like the boundary
  // "--b" but goes on with another letter, so it does not end the part.
  const struct {
    const char* what;
    std::string bytes;
    bool ok;
    std::string expected;
  } cases[] = {
      {"CRLF, last part", body("\r\n", "--\r\n"), true, content},
      {"LF, last part", body("\n", "--\n"), true, content},
      {"another part follows", body("\r\n", "\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nabc\r\n--XyZ--\r\n"),
       true, content},
      {"empty content", "--b\r\nContent-Type: x\r\n\r\n\r\n--b--\r\n", true, ""},
      {"no closing boundary", body("\r\n", "--").substr(0, 120), false, ""},
      {"boundary-like text only", "--b\r\nH: v\r\n\r\ndata\r\n--bb\r\n", false, ""},
      {"no boundary line", "Content-Type: x\r\n\r\ndata\r\n--b--\r\n", false, ""},
      {"no end of headers", "--b\r\nContent-Type: x\r\n", false, ""},
      {"nothing", "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both are positions within c.bytes, not a copy of the content, and they are read just when
    // parsing succeeds.
    size_t start = 0, length = 0;
    ASSERT_EQ(KMUpdate::ParseMultipart(c.bytes.data(), c.bytes.size(), &start, &length), c.ok);
    if (c.ok) {
      EXPECT_EQ(c.bytes.substr(start, length), c.expected);
    }
  }
}

}  // namespace
}  // namespace km
