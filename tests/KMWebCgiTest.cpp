// The CGI commands over raw sockets on virtual time: the choice of the
// command, the rights of the two accounts, the remote click and the clock
// through recorded effects, the screen picture and the stream command set,
// the download of a stored capture and the hand-over of staged files.
#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "KMDefine.h"
#include "KMSnapScreen.h"
#include "KMWebDownloadSupport.h"
#include "KMWebTestSupport.h"
#include "data/KMState.h"
#include "image/jpeghandler.h"

namespace km {
namespace test {
namespace {

// An optional sign and the digits after it make the number, and the first other character ends it.
// Tabs and the like ahead of it are skipped, but a blank is not, since a blank ends the target in
// a request line. Values out of range stop at the nearest end: 2147483648 gives 2147483647.
// Leading zeros do not count towards an overflow.
TEST(GetQueryIntTest, ReadsTheLeadingNumberOfTheValueAndHoldsAtTheEnds) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},
      {"42&y=7", 42},
      {"42 HTTP/1.1", 42},
      {"-17", -17},
      {"+17", 17},
      {"\t\v\f\r12", 12},
      {" 12", 0},  // a blank ends the value before it starts
      {"12abc", 12},
      {"1.5", 1},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"--5", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999999", INT32_MIN},
      {"0000000000000000000000000000000000007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(GetQueryInt(c.text), c.value) << '"' << c.text << '"';

  // Only the first 1,023 characters count.
  EXPECT_EQ(GetQueryInt(std::string(1022, '0') + "7"), 7);
  // With 1,022 zeros the 7 is character 1,023 and still counts; one more zero pushes it out and
  // leaves 0.
  EXPECT_EQ(GetQueryInt(std::string(1023, '0') + "7"), 0);
  // The limit falls between the two digits: the 1 is read, the 2 is not.
  EXPECT_EQ(GetQueryInt(std::string(1022, '0') + "12"), 1);
}

// Quotes, backslashes, slashes and control characters each become "_". CR and LF would otherwise
// start a new header line, and a quote would end the file name early. In "../" the first dot and
// the slash are replaced, which gives "_._" and no step to the parent folder.
TEST(HeaderSafeNameTest, NamesBecomeOneComponentAHeaderCanQuote) {
  const struct {
    const char* name;
    const char* safe;
  } cases[] = {
      {"20240506001H.tif", "20240506001H.tif"},
      {"a\"b\\c.tif", "a_b_c.tif"},
      {"line\r\nX-Injected: 1.tif", "line__X-Injected: 1.tif"},
      {"tab\there", "tab_here"},
      {"../../etc/passwd", "_.__._etc_passwd"},
      {"/sub/file.bin", "_sub_file.bin"},
      {"Gel \xc3\xa9t\xc3\xa9.tif", "Gel _t_.tif"},  // one '_' per character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeaderSafeName(wxString::FromUTF8(c.name)), c.safe) << c.name;
  }
  // A name of 400 characters is cut to 259.
  EXPECT_EQ(HeaderSafeName(wxString(400, 'n')).size(), 259u);
}

// What the commands did to the cabinet, recorded instead of done.
struct RecordedEffects : CgiEffects {
  struct Click {
    int x, y;
    bool mayClick;
    // Lets a whole vector of clicks be compared with the expected one.
    bool operator==(const Click& o) const { return x == o.x && y == o.y && mayClick == o.mayClick; }
  };
  // The mutex guards both lists, so a command may be recorded on one thread while the test reads
  // on another.
  void MouseDown(int x, int y, bool mayClick) override {
    std::lock_guard<std::mutex> lock(m);
    clicks.push_back({x, y, mayClick});
  }
  // A fixed time, 2024-06-30 10:20:30. The clock command takes the parts its query leaves out from
  // here, so the expected values of the clock test depend on these numbers. The assignment first
  // resets the fields that are not set below.
  void LocalTime(OsDateTime& now) override {
    now = OsDateTime();
    now.year = 2024;
    now.month = 6;
    now.day = 30;
    now.hour = 10;
    now.minute = 20;
    now.second = 30;
  }
  void SetClock(int year, int month, int day, int hour, int minute, int second) override {
    std::lock_guard<std::mutex> lock(m);
    clocks.push_back({year, month, day, hour, minute, second});
  }
  // Returns a copy made under the lock, so the comparison works on a list that no later click can
  // change.
  std::vector<Click> Clicks() {
    std::lock_guard<std::mutex> lock(m);
    return clicks;
  }
  std::vector<std::vector<int>> Clocks() {
    std::lock_guard<std::mutex> lock(m);
    return clocks;
  }
  std::mutex m;
  std::vector<Click> clicks;
  std::vector<std::vector<int>> clocks;
};

// The picture, the stream mode, the image store and the download queue are shared by the whole
// process. They are cleared both before and after each test, so neither a leftover of another
// suite nor one of this suite has an effect.
class WebCgiTest : public WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    KMImageStore::ClearForTesting();
    KMSnapScreen::streamMode.store(false);
    // No bytes means no picture: a screen request then answers with length 0 until a test
    // publishes one.
    KMSnapScreen::Publish(nullptr, 0);
    ClearStaging();
  }
  void TearDown() override {
    KMSnapScreen::streamMode.store(false);
    ClearStaging();
    KMImageStore::ClearForTesting();
    // The download test runs through the save types 0 to 3, so the value is put back to 2 for
    // whatever runs next.
    g_iSaveType.store(2);
    WebServerTest::TearDown();
  }
  // Brings the hand-over of files back to idle: no names waiting, no transfer running, nothing
  // staged and nobody viewing. The inner block gives the queue lock back before EndDownload is
  // called.
  static void ClearStaging() {
    {
      AutoMutex lock(KMWeb::downloadQueueLock());
      KMWeb::downloadQueue().clear();
    }
    KMWeb::transferBusy.store(false);
    KMWeb::EndDownload();
    KMWeb::remoteViewActive.store(false);
  }
  // Both accounts have the factory password here, so the user name alone decides which rights a
  // request has.
  HttpAnswer As(const char* user, const std::string& target) {
    return Exchange("127.0.0.2", Get(target, BasicHeader(user, KMWebAccess::FactoryPassword)));
  }
  HttpAnswer Admin(const std::string& target) { return As("admin", target); }
  // The request as admin on a connection of its own; true when nothing
  // came back before the server closed it.
  bool Unanswered(const std::string& target) {
    auto client = Connect("127.0.0.2");
    client->Send(Get(target, BasicHeader("admin", KMWebAccess::FactoryPassword)));
    // The outcome of the wait is not used. A connection still open after 5,000 ms of virtual time
    // fails the Closed check below, so a server that merely hangs does not count as one that gave
    // no answer.
    clock.RunUntil([&] { return client->Pump(); }, 5000);
    return client->Closed() && client->Received().empty();
  }
  // Puts names at the end of the queue, as staging would; the files themselves have to be written
  // separately.
  static void Queue(const std::vector<std::string>& names) {
    AutoMutex lock(KMWeb::downloadQueueLock());
    for (const std::string& n : names) KMWeb::downloadQueue().push_back(wxString::FromUTF8(n.c_str()));
  }
  static size_t Queued() {
    AutoMutex lock(KMWeb::downloadQueueLock());
    return KMWeb::downloadQueue().size();
  }

  // Declared ahead of useEffects, so the recorder exists before it is selected and is destroyed
  // after the selection ends.
  RecordedEffects effects;
  Selection<CgiEffects>::Scoped useEffects{effects};
};

TEST_F(WebCgiTest, TheFirstCommandTheLineNamesAnswersAndOtherLinesGetNothing) {
  const unsigned char picture[] = {0xFF, 0xD8, 0xFF, 0xD9};
  ASSERT_TRUE(KMSnapScreen::Publish(picture, sizeof picture));
  // "stream.cgi" anywhere makes a screen request, even behind another name.
  HttpAnswer a = Admin("/cgi-bin/login.cgi?next=stream.cgi");
  EXPECT_EQ(a.headers["Content-Type"], "image/jpeg");
  // Two commands are named, and the download one answers: "0" says that no file waits, whereas the
  // clock command would say "Success" or "Error".
  a = Admin("/cgi-bin/dl.cgi?x=dt.cgi");
  EXPECT_EQ(a.body, "0");
  a = Admin("/cgi-bin/login.cgi");
  EXPECT_EQ(a.body, "OK");
  // A name outside the command set gets not even an error page; the connection just closes.
  EXPECT_TRUE(Unanswered("/cgi-bin/nothing.cgi"));
  EXPECT_TRUE(effects.Clicks().empty());
}

// The answer is "OK" in all four cases, so only the recorded effects tell them apart. The guest's
// tap arrives with mayClick false. A missing y turns both coordinates into -1. The order of the
// parameters does not matter, a negative value passes unchanged, and an x beyond 32 bits stops at
// INT32_MAX.
TEST_F(WebCgiTest, EveryTapCountsAndOnlyTheAdminsClicks) {
  EXPECT_EQ(As("admin", "/cgi-bin/mousedown.cgi?x=10&y=20").body, "OK");
  EXPECT_EQ(As("guest", "/cgi-bin/mousedown.cgi?x=10&y=20").body, "OK");
  EXPECT_EQ(As("admin", "/cgi-bin/mousedown.cgi?x=10").body, "OK");
  EXPECT_EQ(As("admin", "/cgi-bin/mousedown.cgi?y=-3&x=99999999999").body, "OK");
  const std::vector<RecordedEffects::Click> expected = {
      {10, 20, true}, {10, 20, false}, {-1, -1, true}, {INT32_MAX, -3, true}};
  EXPECT_EQ(effects.Clicks(), expected);
}

TEST_F(WebCgiTest, TheClockIsTheAdminsAndTakesOnlyARealTime) {
  // The date is a real one, so it is the account that is refused.
  EXPECT_EQ(As("guest", "/cgi-bin/dt.cgi?Year=2025&Month=1&Day=2").body, "Error");
  const char* const refused[] = {
      "/cgi-bin/dt.cgi?Year=2025&Month=2&Day=29",  // no leap year
      "/cgi-bin/dt.cgi?Year=2016",                 // before 2017
      "/cgi-bin/dt.cgi?Year=2100",
      "/cgi-bin/dt.cgi?Hour=24",
      "/cgi-bin/dt.cgi?Minute=-1",
      "/cgi-bin/dt.cgi?Second=x",  // no digits: 0, a real time
  };
  // Stops ahead of the last entry, which shares the list but is accepted below.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Admin(refused[i]).body, "Error") << refused[i];
  EXPECT_TRUE(effects.Clocks().empty()) << "nothing set";

  // "x" reads as second 0 and the other parts come from the fixed time, so the clock is set to
  // 10:20:00.
  EXPECT_EQ(Admin(refused[5]).body, "Success");
  EXPECT_EQ(Admin("/cgi-bin/dt.cgi?Year=2025&Month=12&Day=31&Hour=23&Minute=59&Second=58").body, "Success");
  // No parameters: the clock is set to the time it has.
  EXPECT_EQ(Admin("/cgi-bin/dt.cgi").body, "Success");
  // The three accepted calls in order: the second alone replaced, all six parts given, and none
  // given.
  const std::vector<std::vector<int>> expected = {
      {2024, 6, 30, 10, 20, 0}, {2025, 12, 31, 23, 59, 58}, {2024, 6, 30, 10, 20, 30}};
  EXPECT_EQ(effects.Clocks(), expected);
}

TEST_F(WebCgiTest, TheScreenRequestSendsTheLatestPictureWholeAndMarksTheViewer) {
  // Cut to 32 bits, the width in which the tick is compared below.
  const uint32_t before = uint32_t(clock.Now());
  HttpAnswer a = Admin("/cgi-bin/stream.cgi");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.headers["Content-Length"], "0") << "nothing published yet";
  EXPECT_TRUE(KMWeb::remoteViewActive.load());
  EXPECT_GE(KMWeb::lastJpegTick.load(), before) << "stamped by the request";
  EXPECT_LE(KMWeb::lastJpegTick.load(), uint32_t(clock.Now()));

  // A picture larger than the screen copy goes whole.
  std::string big(3 * 1048576 + 17, '\0');
  // The pattern moves on by one in each block of 4,096 bytes, so a block sent twice in a row or
  // left out changes the body. The odd 17 bytes make sure that the last piece is not a full block.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 4096);
  ASSERT_TRUE(KMSnapScreen::Publish(reinterpret_cast<const unsigned char*>(big.data()), big.size()));
  a = As("guest", "/cgi-bin/stream.cgi");
  // The whole head is compared, so the order of the header lines is fixed too.
  EXPECT_EQ(a.head,
            "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nConnection: Keep-Alive\r\nContent-Type: image/jpeg\r\n"
            "Content-Length: " + std::to_string(big.size()) + "\r\n");
  // Compared as a plain bool, so that a failure does not print three megabytes.
  EXPECT_TRUE(a.body == big);
}

// One JPEG of a small picture, as the snapshot would publish it.
std::string SmallJpeg() {
  // Three bytes a pixel in the order blue, green, red: 32 * 24 * 3 = 2,304 bytes.
  std::vector<unsigned char> bgr(32 * 24 * 3);
  for (size_t i = 0; i < bgr.size(); i += 3) {
    bgr[i] = 10;
    bgr[i + 1] = 20;
    bgr[i + 2] = 250;  // red
  }
  // Far larger than the 2,304 raw bytes; the encoder reports in length how much of it was used.
  std::vector<unsigned char> out(65536);
  size_t length = 0;
  EXPECT_TRUE(EncodeJpegToMemory(32, 24, bgr.data(), 100, out.data(), out.size(), length));
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

::testing::AssertionResult DecodesAsTheSmallPicture(const std::string& bytes) {
  if (!WriteFile("part.jpg", bytes)) return ::testing::AssertionFailure() << "cannot write";
  InitAllImageHandlers();
  wxImage image;
  if (!image.LoadFile("part.jpg")) return ::testing::AssertionFailure() << "does not decode";
  // JPEG is lossy, so the colours get some room: red went in as 250 and must come back as 230 or
  // more, blue went in as 10 and may reach 30. Swapped channels would give a red near 10 and fail.
  if (image.GetWidth() != 32 || image.GetHeight() != 24 || image.GetRed(5, 5) < 230 || image.GetBlue(5, 5) > 30) {
    return ::testing::AssertionFailure() << "another picture";
  }
  return ::testing::AssertionSuccess();
}

// With the stream mode on, param.cgi, image.cgi and an endless stream.cgi answer, while login and
// mouse commands get nothing. The same stream.cgi sends a single picture when the mode is off.
TEST_F(WebCgiTest, TheStreamSetReplacesTheCommandsWhileTheStreamModeIsOn) {
  const std::string jpeg = SmallJpeg();
  ASSERT_TRUE(KMSnapScreen::Publish(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size()));
  KMSnapScreen::streamMode.store(true);

  const std::string paramHead =
      "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nConnection: close\r\nContent-Type: text/plain\r\n\r\n";
  const struct {
    const char* target;
    const char* body;
  } params[] = {{"/cgi-bin/param.cgi?action=list", ""},
                {"/cgi-bin/param.cgi?action=update&x=1", "status=ok\n"},
                {"/cgi-bin/param.cgi?action=get", "unknown action\n"}};
  for (const auto& p : params) {
    // No length: the answer ends with the connection.
    auto client = Connect("127.0.0.2");
    client->Send(Get(p.target, BasicHeader("guest", KMWebAccess::FactoryPassword)));
    // Waits for the server to close. Without a Content-Length that is the only sign that the
    // answer is complete, so the raw bytes are compared instead of a parsed answer.
    EXPECT_TRUE(clock.RunUntil([&] { return client->Pump(); }, 5000)) << p.target;
    EXPECT_EQ(client->Received(), paramHead + p.body) << p.target;
  }
  HttpAnswer a = Admin("/cgi-bin/image.cgi");
  EXPECT_EQ(a.headers["Content-Type"], "image/jpeg");
  EXPECT_TRUE(DecodesAsTheSmallPicture(a.body));
  EXPECT_TRUE(Unanswered("/cgi-bin/login.cgi"));
  EXPECT_TRUE(Unanswered("/cgi-bin/mousedown.cgi?x=1&y=1"));
  // The mouse command above was dropped altogether, not merely left unanswered.
  EXPECT_TRUE(effects.Clicks().empty());

  // The stream: one part after another until the reader leaves.
  auto client = Connect("127.0.0.2");
  client->Send(Get("/cgi-bin/stream.cgi", BasicHeader("admin", KMWebAccess::FactoryPassword)));
  const std::string partHead =
      "--KMboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n";
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=KMboundary\r\n\r\n";
  // Three parts have only two line breaks of two bytes between them, because the first boundary
  // follows the head directly.
  const size_t threeParts = head.size() + 3 * (partHead.size() + jpeg.size()) + 2 * 2;
  // The stream does not end by itself, so the wait is for a number of bytes and not for a close.
  EXPECT_TRUE(clock.RunUntil(
      [&] {
        client->Pump();
        return client->Received().size() >= threeParts;
      },
      10000));
  const std::string got = client->Received();
  ASSERT_EQ(got.compare(0, head.size(), head), 0) << got.substr(0, 200);
  // Walks through the received bytes part by part. The checks of the line break and the part head
  // are ASSERTs, since after a mismatch every later position would be wrong.
  size_t at = head.size();
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      ASSERT_EQ(got.compare(at, 2, "\r\n"), 0) << "a line break ahead of each later boundary";
      at += 2;
    }
    ASSERT_EQ(got.compare(at, partHead.size(), partHead), 0) << "part " << part;
    at += partHead.size();
    EXPECT_TRUE(DecodesAsTheSmallPicture(got.substr(at, jpeg.size()))) << "part " << part;
    at += jpeg.size();
  }
  client->Close();
  EXPECT_TRUE(clock.RunUntil([&] { return AllFree(); }, 5000)) << "the stream ends with its reader";
}

TEST_F(WebCgiTest, AStoredCaptureComesInTheSaveFormatWithItsTrailer) {
  // The title holds two quotes and a line feed. Each becomes "_" in the header, so the closing
  // quote and the line feed together give the double "__" ahead of X-Evil.
  const KMCaptureRecord record = StoreCapture(2024, 5, 6, 3, "Gel \"one\"\nX-Evil: yes");
  const struct {
    int saveType;
    const char* extension;
    int bits;
    const char* type;
  } cases[] = {{0, ".tif", 16, "image/tiff"},
               {1, ".tif", 8, "image/tiff"},
               {2, ".jpg", 8, "image/jpeg"},
               {3, ".bmp", 8, "image/bmp"}};
  // The save type is read at the time of the download, so one stored capture comes out in four
  // formats: type 0 keeps 16 bits, the others give 8.
  for (const auto& c : cases) {
    g_iSaveType.store(c.saveType);
    HttpAnswer a = As("guest", "/cgi-bin/dl.cgi?mode=image&year=2024&month=5&day=6&number=3");
    ASSERT_EQ(a.status, 200) << c.saveType << a.body;
    EXPECT_EQ(a.headers["Content-Type"], c.type);
    EXPECT_EQ(a.headers["Keep-Alive"], "close");
    EXPECT_EQ(a.headers["Content-Disposition"],
              std::string("attachment; filename=\"Gel _one__X-Evil: yes") + c.extension + "\"");
    // A line feed that got through would make X-Evil a header of its own.
    EXPECT_EQ(a.head.find("\nX-Evil"), std::string::npos);
    // An ASSERT, because the subtraction below would wrap around for a body shorter than the
    // trailer.
    ASSERT_GT(a.body.size(), ImageTrailerSize);
    EXPECT_EQ(a.body.substr(a.body.size() - ImageTrailerSize), TrailerOf(record)) << "the trailer comes last";
    const std::string image = "image" + std::string(c.extension);
    // The trailer is cut off first, so what is decoded is the image alone.
    ASSERT_TRUE(WriteFile(image, a.body.substr(0, a.body.size() - ImageTrailerSize)));
    wxImage back;
    ASSERT_TRUE(back.LoadFile(wxString::FromUTF8(image.c_str()))) << c.saveType;
    EXPECT_EQ(back.GetWidth(), 64);
    EXPECT_EQ(back.GetHeight(), 40);
    // The bit depth is checked for the two TIFF types alone, where it is what sets them apart.
    if (c.saveType <= 1) {
      EXPECT_EQ(back.GetBits(), c.bits);
    }
    // The conversion's file is gone; the capture stays as it was.
    wxArrayString files, folders;
    ListFolder("./storage/sd/dl", files, folders);
    // The message is built only on a failure, and then the list has a first entry.
    EXPECT_TRUE(files.empty()) << files[0];
  }
  wxImage stored;
  // Still 16 bits after three downloads with 8: the conversion works on a copy.
  ASSERT_TRUE(stored.LoadFile(record.GetFileStem() + ".tif"));
  EXPECT_EQ(stored.GetBits(), 16);
}

// Every target differs from the stored capture in one parameter. The year 67560 is 2024 + 65536
// and would match if it were cut to 16 bits, just as month 261 would in 8.
TEST_F(WebCgiTest, AMissingParameterNumberOrDayAnswersErrorAndCreatesNothing) {
  StoreCapture(2024, 5, 6, 3, "kept");
  const char* const targets[] = {
      "/cgi-bin/dl.cgi?mode=image&year=2024&month=5&day=6",             // no number
      "/cgi-bin/dl.cgi?mode=image&month=5&day=6&number=3",              // no year
      "/cgi-bin/dl.cgi?mode=image&year=2024&month=5&day=6&number=4",    // no such number
      "/cgi-bin/dl.cgi?mode=image&year=2024&month=5&day=7&number=3",    // no such day
      "/cgi-bin/dl.cgi?mode=image&year=67560&month=5&day=6&number=3",   // no such year
      "/cgi-bin/dl.cgi?mode=image&year=2024&month=261&day=6&number=3",  // 261 = 5 + 256
  };
  for (const char* t : targets) EXPECT_EQ(Admin(t).body, "Error") << t;
  // Held while both lists are read. Their sizes show that looking for a missing day did not add
  // it.
  AutoMutex lock(ImageStoreMutex());
  EXPECT_EQ(DayGroupList().size(), 1u) << "no day group was made";
  EXPECT_EQ(ImageList().size(), 1u);
}

TEST_F(WebCgiTest, StagedFilesGoOnceEachInQueueOrder) {
  // Staging needs a viewer and an empty queue, and is begun once.
  EXPECT_FALSE(KMWeb::CanStageDownload());
  EXPECT_FALSE(KMWeb::BeginDownload()) << "nobody views the screen";
  // The screen request marks a viewer, which is what staging was waiting for.
  Admin("/cgi-bin/stream.cgi");
  EXPECT_TRUE(KMWeb::CanStageDownload());
  // A leftover of an earlier download, which BeginDownload has to remove.
  ASSERT_TRUE(WriteFile("./storage/sd/dl.zip", "old"));
  KMSnapScreen::SetRemoteControlForTesting(true);
  ASSERT_TRUE(KMSnapScreen::IsRemoteControl());
  ASSERT_TRUE(KMWeb::BeginDownload());
  KMSnapScreen::SetRemoteControlForTesting(false);
  EXPECT_FALSE(FileExists("./storage/sd/dl.zip"));
  EXPECT_TRUE(KMWeb::IsDownloadStaged());
  EXPECT_FALSE(KMWeb::CanStageDownload());
  // Once begun, staging cannot begin again until EndDownload.
  EXPECT_FALSE(KMWeb::BeginDownload());

  // What the capture screen saves and the staging dialog queues.
  ASSERT_TRUE(MakeFolderPath("./storage/sd/dl/sub", 0777));
  // Sizes from three bytes to 1.5 million, so both a tiny file and one too large for a single
  // small buffer are sent.
  const std::string a(1500000, 'a'), b = "bee", c(70000, 'c');
  ASSERT_TRUE(WriteFile("./storage/sd/dl/a.tif", a));
  ASSERT_TRUE(WriteFile("./storage/sd/dl/b \"x\".jpg", b));
  ASSERT_TRUE(WriteFile("./storage/sd/dl/sub/c.bmp", c));
  // Names are relative to ./storage/sd/dl, with or without a leading slash.
  Queue({"a.tif", "b \"x\".jpg", "/sub/c.bmp"});
  EXPECT_FALSE(KMWeb::BeginDownload()) << "the queue holds names";

  // The table holds references to the three texts above, and the names as the header shows them:
  // quotes and slashes turned into "_".
  const struct {
    const std::string& bytes;
    const char* name;
  } expected[] = {{a, "a.tif"}, {b, "b _x_.jpg"}, {c, "_sub_c.bmp"}};
  for (const auto& e : expected) {
    // Asking without a mode only tells whether a file waits and takes nothing from the queue;
    // mode=dl then hands over the first one.
    EXPECT_EQ(As("guest", "/cgi-bin/dl.cgi").body, "1");
    HttpAnswer file = As("guest", "/cgi-bin/dl.cgi?mode=dl");
    EXPECT_EQ(file.headers["Content-Type"], "application/octet-stream");
    EXPECT_EQ(file.headers["Content-Disposition"], std::string("attachment; filename=\"") + e.name + "\"");
    EXPECT_TRUE(file.body == e.bytes) << e.name;
  }
  EXPECT_EQ(As("guest", "/cgi-bin/dl.cgi").body, "0");
  EXPECT_TRUE(Unanswered("/cgi-bin/dl.cgi?mode=dl")) << "an empty queue gets no answer";
  EXPECT_FALSE(FileExists("./storage/sd/dl/a.tif")) << "a file sent is deleted";
  EXPECT_FALSE(FileExists("./storage/sd/dl/sub/c.bmp"));

  EXPECT_TRUE(KMWeb::EndDownload());
  // True only for the call that really ended the staging.
  EXPECT_FALSE(KMWeb::EndDownload());
  EXPECT_TRUE(KMWeb::CanStageDownload());
}

TEST_F(WebCgiTest, AStagedTransferKeepsOthersWaitingAndAMissingFileIsDropped) {
  const std::string big(8 * 1048576, 'b');
  ASSERT_TRUE(WriteFile("./storage/sd/dl/big.tif", big));
  ASSERT_TRUE(WriteFile("./storage/sd/dl/next.tif", "next"));
  Queue({"big.tif", "next.tif"});

  // A reader that does not read yet holds the transfer.
  auto slow = Connect("127.0.0.3", 4096);
  slow->Send(Get("/cgi-bin/dl.cgi?mode=dl", BasicHeader("admin", KMWebAccess::FactoryPassword)));
  // The others may ask only once the transfer has begun, or one of them could be given the big
  // file itself.
  ASSERT_TRUE(clock.RunUntil([] { return KMWeb::transferBusy.load(); }, 2000));
  EXPECT_EQ(As("guest", "/cgi-bin/dl.cgi?mode=dl").body, "busy...");
  EXPECT_EQ(As("guest", "/cgi-bin/dl.cgi").body, "0") << "a name waits, but a transfer runs";
  // The big file left the queue when its transfer started, so just the second name is counted.
  EXPECT_EQ(Queued(), 1u);

  HttpAnswer file;
  ASSERT_TRUE(AwaitAnswer(*slow, file, 60000));
  EXPECT_TRUE(file.body == big);
  // The flag may fall a moment after the last byte has arrived, so this waits instead of checking
  // at once.
  EXPECT_TRUE(clock.RunUntil([] { return !KMWeb::transferBusy.load(); }, 1000));
  EXPECT_EQ(As("guest", "/cgi-bin/dl.cgi").body, "1");

  // A name whose file is gone leaves the queue with "Error file".
  ASSERT_EQ(unlink("./storage/sd/dl/next.tif"), 0);
  EXPECT_EQ(As("guest", "/cgi-bin/dl.cgi?mode=dl").body, "Error file");
  EXPECT_EQ(Queued(), 0u);
  // The failed request also has to give the transfer back, or every later one would be told
  // "busy...".
  EXPECT_FALSE(KMWeb::transferBusy.load());
  EXPECT_EQ(As("guest", "/cgi-bin/dl.cgi").body, "0");
}

}  // namespace
}  // namespace test
}  // namespace km
