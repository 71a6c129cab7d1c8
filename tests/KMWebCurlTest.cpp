// The server as curl sees it: lengths, types, refused paths, large files,
// the 401 page to the byte and a Basic login.
#include <gtest/gtest.h>

#include <string>

#include "KMDefine.h"
#include "KMWebTestSupport.h"

namespace km {
namespace test {
namespace {

// Drives the live web server with the curl program and compares what arrives with the files below
// "web" or with fixed texts. Curl() runs the tool and gathers status, head and body into a
// Fetched, which the expectations then read. Head and body pass through head.out and body.out in
// the current folder; the next call overwrites these, so they are read into strings at once. The
// 401 test also runs curl directly, because it compares head and body as one text.
class WebCurlTest : public LiveWebServerTest {
 protected:
  void SetUp() override {
    // A failed assertion returns from SetUp at once, so the base's SetUp is not reached and the
    // test body does not run.
    ASSERT_TRUE(HaveTool("curl")) << "curl is missing: scripts/deps.sh installs it";
    LiveWebServerTest::SetUp();
  }
  // Runs curl on the path with extra options; the status, the head and the
  // body as curl received them.
  struct Fetched {
    int status = 0;
    std::string head;
    std::string body;
    // The name must follow a line end, so the status line never matches and "Length" is not found
    // inside "Content-Length". The 4 covers the "\r\n" before the name and the ": " after it: for
    // the 14 letters of "Content-Length" the value starts 18 characters past the match. Upper and
    // lower case count.
    std::string Header(const std::string& name) const {
      const size_t at = head.find("\r\n" + name + ": ");
      if (at == std::string::npos) return "(none)";
      const size_t from = at + name.size() + 4;
      return head.substr(from, head.find("\r\n", from) - from);
    }
  };
  Fetched Curl(const std::string& path, const std::string& options = "") {
    Fetched f;
    std::string code;
    // Since head and body go to files, the status code is all that curl prints. The single quotes
    // keep "?" and "&" from the shell, so a path must not contain a single quote itself.
    RunCommand("curl -s --max-time 20 -D head.out -o body.out -w '%{http_code}' " + options + " '" +
                   Url(path) + "'",
               &code);
    f.status = atoi(code.c_str());
    f.head = ReadFile("head.out");
    f.body = ReadFile("body.out");
    return f;
  }
};

TEST_F(WebCurlTest, FilesComeWithTheirLengthAndType) {
  ASSERT_TRUE(WriteFile("web/data.json", "{\"a\": 1}"));
  ASSERT_TRUE(WriteFile("web/picture.png", "not really a picture"));
  ASSERT_TRUE(WriteFile("web/empty.txt", ""));
  struct Case {
    const char* path;
    const char* file;
    const char* type;
  } cases[] = {
      {"/", "web/index.html", "text/html"},
      {"/km.js", "web/km.js", "text/javascript"},
      {"/km.css", "web/km.css", "text/css"},
      {"/data.json", "web/data.json", "text/javascript"},
      {"/picture.png", "web/picture.png", "text/plain"},
      {"/empty.txt", "web/empty.txt", "text/plain"},
  };
  for (const Case& c : cases) {
    const Fetched f = Curl(c.path);
    const std::string content = ReadFile(c.file);
    EXPECT_EQ(f.status, 200) << c.path;
    EXPECT_EQ(f.Header("Content-Type"), c.type) << c.path;
    EXPECT_EQ(f.Header("Content-Length"), std::to_string(content.size())) << c.path;
    EXPECT_EQ(f.body, content) << c.path;
  }
}

TEST_F(WebCurlTest, PathsOutsideTheFilesAreAnsweredWithError) {
  ASSERT_TRUE(WriteFile("secret.txt", "outside"));
  ASSERT_TRUE(MakeFolderPath("web/sub", 0777));
  struct Case {
    const char* path;
    const char* options;
  } cases[] = {
      {"/x?y", ""},
      {"/index.html?LoginID=admin", ""},
      {"/../secret.txt", "--path-as-is"},
      {"/sub/../../secret.txt", "--path-as-is"},
      {"/sub", ""},
      {"/sub/", ""},
      {"/missing.html", ""},
  };
  // A refusal has status 200 too, so only the type and the body tell it from a served file. With
  // --path-as-is curl sends the ".." steps as written; otherwise it would resolve them itself and
  // ask for "/secret.txt".
  for (const Case& c : cases) {
    const Fetched f = Curl(c.path, c.options);
    EXPECT_EQ(f.status, 200) << c.path;
    EXPECT_EQ(f.Header("Content-Type"), "text/plain") << c.path;
    EXPECT_EQ(f.body, "Error") << c.path;
  }
}

TEST_F(WebCurlTest, FilesOfOnePieceAndOneByteMore) {
  std::string piece(1048576, '\0');
  // i * 7 alone repeats every 256 bytes; i / 4096 shifts the pattern by one in each 4,096-byte
  // block (byte 0 is 0, byte 4096 is 1), so a swapped or repeated block shows up.
  for (size_t i = 0; i < piece.size(); ++i) piece[i] = char(i * 7 + i / 4096);
  ASSERT_TRUE(WriteFile("web/one.bin", piece));
  ASSERT_TRUE(WriteFile("web/two.bin", piece + "!"));
  for (const char* name : {"one.bin", "two.bin"}) {
    const Fetched f = Curl(std::string("/") + name);
    const std::string content = ReadFile(std::string("web/") + name);
    EXPECT_EQ(f.Header("Content-Length"), std::to_string(content.size())) << name;
    // Compared as a truth value, so a failure prints the name and not a megabyte of bytes.
    EXPECT_TRUE(f.body == content) << name;
  }
}

TEST_F(WebCurlTest, TheUnauthorizedPageByteForByteAndABasicLogin) {
  std::string raw;
  RunCommand("curl -s -i --max-time 20 '" + Url("/cgi-bin/login.cgi") + "'", &raw);
  EXPECT_EQ(raw, UnauthorizedPage);

  const std::string password = KMWebAccess::FactoryPassword;
  Fetched f = Curl("/cgi-bin/login.cgi", "-u admin:" + password);
  EXPECT_EQ(f.status, 200);
  EXPECT_EQ(f.body, "OK");
  EXPECT_EQ(f.Header("Content-Length"), "2");
  f = Curl("/cgi-bin/login.cgi", "-u guest:" + password);
  EXPECT_EQ(f.body, "OK");
  // One character too many at the end of the right password must be enough to be turned away.
  f = Curl("/cgi-bin/login.cgi", "-u admin:" + password + "9");
  EXPECT_EQ(f.status, 401);
}

}  // namespace
}  // namespace test
}  // namespace km
