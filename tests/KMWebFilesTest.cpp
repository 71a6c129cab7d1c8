// The server's answers: static files below "./web" with their types and
// lengths, refused paths, the text and 401 answers to the byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "KMDefine.h"
#include "KMWebTestSupport.h"

namespace km {
namespace test {
namespace {

// Sends requests to the test server and checks its answers for static files, refused paths, text
// and the 401 page, down to the exact head where that matters. RecordingOpener takes the place of
// the server's file opener and notes each name in g_opened, so a test can check which files were
// touched and not only what was answered. The lock guards that list, which the opener fills and
// the tests read through Opened(). A separate test at the end checks GetQueryValue() without a
// server.
std::mutex g_openedLock;
std::vector<std::string> g_opened;

// Records every name the server opens and opens it as the server would.
int RecordingOpener(const char* path) {
  {
    std::lock_guard<std::mutex> lock(g_openedLock);
    g_opened.push_back(path);
  }
  // With O_NONBLOCK, opening a pipe that has no writer returns at once instead of hanging; one of
  // the tests asks for such a pipe.
  return open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

class WebFilesTest : public WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    {
      std::lock_guard<std::mutex> lock(g_openedLock);
      // The list is global and outlives a test, so the names of the test before are dropped before
      // the opener is installed.
      g_opened.clear();
    }
    KMWeb::SetFileOpener(&RecordingOpener);
  }
  // Hands out a copy made under the lock, so the caller can walk through it while the opener may
  // still add names.
  std::vector<std::string> Opened() {
    std::lock_guard<std::mutex> lock(g_openedLock);
    return g_opened;
  }
};

TEST_F(WebFilesTest, FilesGoOutWithTheTypeOfTheirNameAndTheirExactLength) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/page.html", "text/html"},         {"/photo.jpg", "image/jpeg"}, {"/icon.gif", "image/gif"},
      {"/code.js", "text/javascript"},     {"/look.css", "text/css"},    {"/data.json", "text/javascript"},
      {"/picture.png", "text/plain"},      {"/notes.txt", "text/plain"}, {"/both.js.html", "text/html"},
      {"/sub/deep.gif", "image/gif"},
  };
  ASSERT_TRUE(MakeFolderPath("web/sub", 0777));
  // One connection serves all the cases, so an answer with a wrong length would also spoil the one
  // after it.
  auto c = Connect("127.0.0.2");
  for (const Case& k : cases) {
    // The length differs with the path: for "/page.html" it is 11 + 10 + 300 = 321 bytes.
    const std::string content = std::string("content of ") + k.path + std::string(300, '.');
    ASSERT_TRUE(WriteFile(std::string("web") + k.path, content));
    ASSERT_TRUE(c->Send(Get(k.path)));
    HttpAnswer a;
    ASSERT_TRUE(AwaitAnswer(*c, a)) << k.path;
    // The whole head is compared, so an added header or another order fails too. The last ending
    // decides the type: "/both.js.html" is text/html.
    EXPECT_EQ(a.head, std::string("HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Type: ") + k.type +
                          "\r\nContent-Length: " + std::to_string(content.size()) + "\r\n")
        << k.path;
    EXPECT_EQ(a.body, content) << k.path;
  }
  // "/" is the index page.
  ASSERT_TRUE(c->Send(Get("/")));
  HttpAnswer a;
  ASSERT_TRUE(AwaitAnswer(*c, a));
  EXPECT_EQ(a.headers["Content-Type"], "text/html");
  EXPECT_EQ(a.body, ReadFile("web/index.html"));
}

TEST_F(WebFilesTest, OnlyRegularFilesBelowTheWebFolderAreEverOpened) {
  ASSERT_TRUE(WriteFile("secret.txt", "outside"));
  ASSERT_TRUE(MakeFolderPath("webx", 0777));
  ASSERT_TRUE(WriteFile("webx/a", "next to the web folder"));
  ASSERT_TRUE(MakeFolderPath("web/sub", 0777));
  ASSERT_EQ(mkfifo("web/pipe", 0600), 0);
  const std::string longName = "/" + std::string(130, 'n');
  // The file bears the first 120 characters of the 131-character name, slash included. A server
  // that cut the long name short would find it and answer "long" where "Error" is expected.
  ASSERT_TRUE(WriteFile("web" + longName.substr(0, 120), "long"));
  // The array keeps the zero byte in the middle. Its size less one drops only the closing zero,
  // and the string is built with that length because it would otherwise end after "/index.html".
  static const char WithNul[] = "GET /index.html\0x HTTP/1.1\r\n\r\n";
  const std::string requests[] = {
      "GET webx/a HTTP/1.1\r\n\r\n",          // no leading "/": "./webx/a"
      Get("/../secret.txt"),                  Get("/sub/../../secret.txt"),
      Get("/..%2fsecret.txt"),                Get("/%2e%2e/secret.txt"),
      Get("/secret.txt"),                     Get("/index.html?x=y"),
      Get("/sub"),                            Get("/sub/"),
      Get("//"),                              Get("/pipe"),
      Get(longName),                          Get("/" + std::string(300, 'a')),
      "GET\r\n\r\n",                          "GET  /index.html HTTP/1.1\r\n\r\n",
      std::string(WithNul, sizeof WithNul - 1),
  };
  for (const std::string& r : requests) {
    const HttpAnswer a = Exchange("127.0.0.2", r);
    EXPECT_EQ(a.status, 200) << r;
    EXPECT_EQ(a.body, "Error") << r;
  }
  // What was opened at all lies below ./web and is a regular file.
  char root[PATH_MAX];
  ASSERT_NE(realpath("web", root), nullptr);
  // realpath resolves links and ".." steps, so each file is judged by where it really lies. It
  // also fails for a name that does not exist, so trying to open a missing file would fail the
  // test.
  for (const std::string& path : Opened()) {
    char real[PATH_MAX];
    ASSERT_NE(realpath(path.c_str(), real), nullptr) << path;
    // rfind from position 0 asks whether the path starts with the folder. The added "/" keeps the
    // neighbour "webx" from passing as "web".
    EXPECT_EQ(std::string(real).rfind(std::string(root) + "/", 0), 0u) << path;
    struct stat st {};
    EXPECT_TRUE(stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << path;
  }
  // The longest name that fits is served.
  EXPECT_EQ(Exchange("127.0.0.2", Get(longName.substr(0, 120))).body, "long");
}

TEST_F(WebFilesTest, EmptyAndPieceSizedFilesKeepTheirLengths) {
  ASSERT_TRUE(WriteFile("web/empty.txt", ""));
  std::string piece(KMWebRemote::RequestBufferSize, '\0');
  // The letters a to w repeat every 23 bytes, so bytes lost or moved by anything but a multiple of
  // 23 change the text.
  for (size_t i = 0; i < piece.size(); ++i) piece[i] = char('a' + i % 23);
  ASSERT_TRUE(WriteFile("web/one.bin", piece));
  // One byte over the buffer's size leaves a single byte for the last piece.
  ASSERT_TRUE(WriteFile("web/two.bin", piece + "Z"));
  auto c = Connect("127.0.0.2");
  struct Case {
    const char* path;
    std::string body;
  } cases[] = {{"/empty.txt", ""}, {"/one.bin", piece}, {"/two.bin", piece + "Z"}, {"/empty.txt", ""}};
  // The empty file comes first and last: first, to show that the next answer on the connection
  // still starts in the right place.
  for (const Case& k : cases) {
    ASSERT_TRUE(c->Send(Get(k.path)));
    HttpAnswer a;
    ASSERT_TRUE(AwaitAnswer(*c, a)) << k.path;
    EXPECT_EQ(a.headers["Content-Length"], std::to_string(k.body.size())) << k.path;
    EXPECT_TRUE(a.body == k.body) << k.path;
  }
  // A surplus byte in an earlier case would have spoilt the next answer's head. The last case has
  // no answer after it, so the connection itself is checked.
  c->Pump();
  EXPECT_TRUE(c->Received().empty()) << "nothing after an empty body";
}

TEST_F(WebFilesTest, TextAndUnauthorizedAnswersToTheByte) {
  auto c = Connect("127.0.0.2");
  ASSERT_TRUE(c->Send(Get("/cgi-bin/login.cgi")));
  HttpAnswer a;
  ASSERT_TRUE(AwaitAnswer(*c, a));
  // The head keeps the line end of its last header but not the blank line after it, which is put
  // back here.
  const std::string page = a.head + "\r\n" + a.body;
  EXPECT_EQ(page, UnauthorizedPage);
  // Sent on the same connection, so the 401 answer must have left it open.
  ASSERT_TRUE(c->Send(Get("/cgi-bin/login.cgi", BasicHeader("guest", KMWebAccess::FactoryPassword))));
  ASSERT_TRUE(AwaitAnswer(*c, a));
  EXPECT_EQ(a.head + "\r\n" + a.body,
            "HTTP/1.1 200 OK\r\n"
            "Accept-Ranges: bytes\r\n"
            "Content-Length: 2\r\n"
            "Connection: Keep-Alive\r\n"
            "Content-Type: text/plain\r\n"
            "\r\n"
            "OK");
}

// The text starts right after the "=" of a query. Values come back undecoded ("a%20b" stays as it
// is) and are cut at 1,023 characters, as the 2,000 letters show.
TEST(WebQueryTest, AValueEndsAtAnAmpersandABlankOrTheText) {
  struct Case {
    std::string text;
    std::string value;
  } cases[] = {
      {"5820&x=1", "5820"},  {"5820 HTTP/1.1", "5820"}, {"5820", "5820"},
      {"&rest", ""},         {"", ""},                  {"a%20b&", "a%20b"},
      {std::string(2000, 'v'), std::string(1023, 'v')},
  };
  for (const Case& c : cases) EXPECT_EQ(GetQueryValue(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace test
}  // namespace km
