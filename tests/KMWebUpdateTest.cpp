// The software update over the web as curl and a raw client send it: upload
// mode on, the package posted as a multipart body, upload mode off; the
// answer, what the command layer recorded and what the update folder holds.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "KMCommand.h"
#include "KMDefine.h"
#include "KMUpdate.h"
#include "KMWebTestSupport.h"
#include "UpdatePackageBuilder.h"

namespace km {
namespace test {
namespace {

const std::string Folder = KMUpdate::UpdateFolder;
// A list of exactly one command, so a script started twice fails the comparison as well as one not
// started.
const std::vector<std::string> RanScript = {"sh ./storage/sd/update/autorun.sh"};

std::vector<std::string> FolderEntries() {
  wxArrayString names;
  ListFolderAll(wxString::FromUTF8(Folder), names);
  std::vector<std::string> out;
  for (const wxString& n : names) out.push_back(n.utf8_string());
  return out;
}

// Uses the live fixture because curl is a separate process that runs in real time and cannot
// follow a StepClock.
class WebUpdateTest : public LiveWebServerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HaveTool("curl")) << "curl is missing: scripts/deps.sh installs it";
    LiveWebServerTest::SetUp();
  }

  std::string Curl(const std::string& path, const std::string& options) {
    std::string out;
    // The quotes around the address keep the shell from reading "?" as a pattern, so a path must
    // not contain a single quote. The exit code is not looked at: a failed call shows as text that
    // differs from the expected answer.
    RunCommand("curl -s --max-time 60 " + options + " '" + Url(path) + "'", &out);
    return out;
  }
  std::string Admin() const { return std::string("-u admin:") + KMWebAccess::FactoryPassword; }
  std::string Guest() const { return std::string("-u guest:") + KMWebAccess::FactoryPassword; }

  // The page's three steps with curl; the answer of the post.
  std::string Upload(const std::string& package, const std::string& user) {
    // These are EXPECT checks, so a wrong answer to one step does not keep the last one from
    // switching upload mode off. The admin switches the mode in any case; user applies to the post
    // alone, which lets a guest's post arrive while the mode is on.
    EXPECT_TRUE(WriteFile("update.tar.gz", package));
    EXPECT_EQ(Curl("/cgi-bin/updatefw.cgi?mode=1", Admin()), "OK");
    const std::string answer = Curl("/cgi-bin/update.cgi", user + " -F 'file=@update.tar.gz'");
    EXPECT_EQ(Curl("/cgi-bin/updatefw.cgi", Admin()), "OK");
    EXPECT_FALSE(KMWeb::uploadMode.load());
    return answer;
  }

  // Declared before useCommands, which refers to it: members are destroyed in reverse order, so
  // the selection ends while the recorder still exists.
  RecordingCommandRunner commands;
  Selection<CommandRunner>::Scoped useCommands{commands};
};

const PackageFiles First = {{"autorun.sh", "#!/bin/sh\necho first\n"}, {"first.txt", "one"}};
// Shares just autorun.sh with First, so a first.txt left behind would show, and lib/ covers a file
// in a subfolder.
const PackageFiles Second = {{"autorun.sh", "#!/bin/sh\necho second\n"}, {"lib/second.bin", "two"}};

TEST_F(WebUpdateTest, UploadedPackageRunsItsScriptOnceAndASecondLeavesNothingOfTheFirst) {
  EXPECT_EQ(Upload(SoundPackage(First), Admin()), "Success");
  EXPECT_EQ(commands.Commands(), RanScript);
  EXPECT_EQ(ReadFile(Folder + "/first.txt"), "one");

  // Without this the list would hold the first run too and could not equal RanScript.
  commands.Clear();
  EXPECT_EQ(Upload(SoundPackage(Second), Admin()), "Success");
  EXPECT_EQ(commands.Commands(), RanScript);
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"autorun.sh", "lib", "md5.xml"}));
  EXPECT_EQ(ReadFile(Folder + "/lib/second.bin"), "two");
}

TEST_F(WebUpdateTest, DamagedOrForbiddenUploadsAnswerErrorAndRunNothing) {
  std::string flipped = SoundPackage(First);
  // Changes one bit in the middle and keeps the length, so the damage can be noticed by content
  // alone.
  flipped[flipped.size() / 2] ^= 0x01;
  // The package alone is as long as the buffer; the multipart lines around it push the post over
  // the limit.
  const std::string oversize(KMWebRemote::UploadBufferSize, 'x');
  const struct {
    const char* what;
    std::string package;
    bool guest;
  } cases[] = {
      {"a flipped byte", flipped, false},
      {"a guest", SoundPackage(First), true},
      {"more than the upload buffer", oversize, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    commands.Clear();
    EXPECT_EQ(Upload(c.package, c.guest ? Guest() : Admin()), "Error");
    EXPECT_TRUE(commands.Commands().empty());
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
  }
  // A guest cannot switch upload mode either.
  EXPECT_EQ(Curl("/cgi-bin/updatefw.cgi?mode=1", Guest()), "Error");
  EXPECT_FALSE(KMWeb::uploadMode.load());
  // The connection that took the oversize upload went back to its usual
  // buffer: the server still answers.
  EXPECT_EQ(Curl("/cgi-bin/login.cgi", Admin()), "OK");
}

// A raw client's post in upload mode; the body of the answer.
std::string RawPost(uint16_t port, const std::string& body, const std::string& boundary) {
  RawClient client("127.0.0.1", port);
  if (!client.Connected()) return "(no connection)";
  // Content-Length is taken from the finished body, so bodies with LF line ends, which curl does
  // not send, are announced correctly too.
  client.Send("POST /cgi-bin/update.cgi HTTP/1.1\r\nHost: cabinet\r\n" +
              BasicHeader("admin", KMWebAccess::FactoryPassword) +
              "Content-Type: multipart/form-data; boundary=" + boundary + "\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body);
  HttpAnswer answer;
  // Waits up to about ten seconds of real time. Without a complete answer the body stays empty,
  // which no caller takes for "Success".
  for (int i = 0; i < 1000; ++i) {
    const bool closed = client.Pump();
    if (ParseAnswer(client.Received(), closed, answer) || closed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return answer.body;
}

TEST_F(WebUpdateTest, MultipartBodiesWithCRLFAndWithLFAndAPartAfterThePackage) {
  const std::string package = SoundPackage(First);
  // after is the text that follows the boundary behind the package: "--" ends the body there,
  // while a line end opens another part.
  auto body = [&](const std::string& eol, const std::string& after) {
    return MultipartBody("KMb0undary", eol, package, after);
  };
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"CRLF", body("\r\n", "--\r\n")},
      {"LF", body("\n", "--\n")},
      {"a second part", body("\r\n", "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n--KMb0undary--\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    commands.Clear();
    // Sets the flag directly, so each case consists of the post alone and the mode is off again
    // before the next.
    KMWeb::uploadMode.store(true);
    EXPECT_EQ(RawPost(Port(), c.body, "KMb0undary"), "Success");
    KMWeb::uploadMode.store(false);
    EXPECT_EQ(commands.Commands(), RanScript);
  }
}

}  // namespace
}  // namespace test
}  // namespace km
