// The web server's connections and logins on loopback, on virtual time:
// raw clients from several 127.0.0.N addresses against the real server.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "KMDefine.h"
#include "KMWebTestSupport.h"
#include "data/KMState.h"

namespace km {
namespace test {
namespace {

// One password serves both accounts in these tests: admin and guest each log in with it, so only
// the LoginID decides which kind of slot an accepted login takes.
const std::string Password = KMWebAccess::FactoryPassword;

// A failed parse is reported with EXPECT because gtest's ASSERT macros need a function that
// returns void. The test then goes on with whatever the address holds.
sock::Address Address(const char* text) {
  sock::Address a;
  EXPECT_TRUE(sock::Address::Parse(text, a));
  return a;
}

// Joins the values without escaping, so they must hold no space, "&" or other character with a
// meaning in a request line. LoginQuery("bob", "x") gives
// "/cgi-bin/login.cgi?LoginID=bob&LoginPW=x", which Get turns into a request.
std::string LoginQuery(const std::string& id, const std::string& password) {
  return "/cgi-bin/login.cgi?LoginID=" + id + "&LoginPW=" + password;
}

// The options are shared by the whole process, so they are saved first and put back at the end.
// The cases run in order on the same options: the accepted values come first and must survive the
// refused ones, so the port is still 8080 after 65536, "80x" and an empty value.
TEST(WebOptionsTest, ProgramOptionsSetAddressPortAndShare) {
  const KMWeb::Options saved = KMWeb::options();
  LogCapture log;
  struct Case {
    const char* argument;
    bool taken;
  } cases[] = {
      {"--web-port=8080", true},          {"--web-address=127.0.0.1", true}, {"--web-per-address=3", true},
      {"--web-port=65536", false},        {"--web-port=80x", false},         {"--web-port=", false},
      {"--web-address=localhost", false}, {"--web-per-address=0", false},    {"--web-per-address=31", false},
      {"--other=1", false},               {nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(KMWeb::ParseProgramOption(c.argument), c.taken) << c.argument;
  EXPECT_EQ(KMWeb::options().port, 8080);
  EXPECT_EQ(KMWeb::options().address, "127.0.0.1");
  EXPECT_EQ(KMWeb::options().perAddressLimit, 3);
  // The six are three bad ports, one bad address and two shares outside the range. The foreign
  // option and the null argument also return false but must log nothing.
  EXPECT_EQ(log.Count("Error option"), 6u) << "every malformed web option, nothing else";
  KMWeb::options() = saved;
  // A newly built Options shows the defaults, whatever the parsing above or an earlier test left
  // in the shared one.
  EXPECT_EQ(KMWeb::Options().port, 80);
  EXPECT_EQ(KMWeb::Options().address, "0.0.0.0");
}

class WebStartTest : public TempDirTest {};

// Start is made to fail at its bind by a socket of the test's own that already listens on the
// port. The files laid out first show how far Start got before that.
TEST_F(WebStartTest, APortInUseLeavesNoServerAndPollDoesNothing) {
  // The staging folder gets a subfolder with a file in it, so the checks at the end prove that a
  // folder with contents is cleared too, not just an empty one.
  ASSERT_TRUE(MakeFolderPath("storage/sd/dl/sub", 0777));
  ASSERT_TRUE(WriteFile("storage/sd/dl/sub/old.jpg", "staged by an earlier run"));
  ASSERT_TRUE(WriteFile("storage/sd/dl.zip", "zip of an earlier run"));
  LogCapture log;
  sock::Address loopback = Address("127.0.0.1");
  const sock::Handle taken = sock::OpenTcp();
  // Port 0 lets the system pick a free port, and LocalPort reads it back below. A fixed number
  // could already be in use on the machine that runs the test.
  ASSERT_TRUE(sock::Bind(taken, loopback, 0) && sock::Listen(taken, 5));
  KMWeb::options().address = "127.0.0.1";
  KMWeb::options().port = sock::LocalPort(taken);
  EXPECT_FALSE(KMWeb::Start());
  EXPECT_TRUE(log.Contains("error :Error bind"));
  EXPECT_FALSE(KMWeb::IsRunning());
  EXPECT_EQ(KMWeb::BoundPort(), 0);
  EXPECT_EQ(KMWeb::remote(0), nullptr);
  // Neither call has a result to check. The test passes here if both return normally with no
  // server behind them.
  KMWeb::Poll();
  KMWeb::Stop();
  // Start prepared the folders all the same: a fresh staging folder.
  EXPECT_TRUE(IsFolder("storage/sd/dl"));
  EXPECT_FALSE(FileExists("storage/sd/dl/sub"));
  EXPECT_FALSE(FileExists("storage/sd/dl.zip"));
  EXPECT_TRUE(IsFolder("storage/sd/update"));
  sock::Close(taken);
  KMWeb::options() = KMWeb::Options();
}

class WebLoginTest : public WebServerTest {};

// All rows run in order from one address against one server, so they share its count of failed
// logins. Accepted logins stand between the wrong ones to start that count again. A new row with
// wrong credentials must not bring five failures together, or the rows after it meet the lock-out
// instead of their own answer.
TEST_F(WebLoginTest, EachRequestIsAnsweredByItsCredentials) {
  const std::string index = ReadFile("web/index.html");
  const std::string version = ReadFile("web/version.txt");
  struct Case {
    std::string request;
    // 0 stands for no answer at all, as in the last row. The body is compared only for status 200;
    // a 401 is checked just for the heading of its page.
    int status;
    std::string body;
  } cases[] = {
      // No credentials: every page, but the 401 page for every command.
      {Get("/"), 200, index},
      {Get("/cgi-bin/login.cgi"), 401, ""},
      {Get(LoginQuery("admin", Password)), 200, "OK"},
      {Get(LoginQuery("admin", Password + "1")), 401, ""},
      {Get(LoginQuery("guest", Password)), 200, "OK"},
      {Get(LoginQuery("admin", "")), 401, ""},
      // Names anywhere in the line; another LoginID is "Error" for commands
      // and leaves the pages served.
      {Get(LoginQuery("bob", Password)), 200, "Error"},
      {"GET /version.txt LoginID=bob&LoginPW=" + Password + "\r\n\r\n", 200, version},
      {Get("/cgi-bin/login.cgi", BasicHeader("admin", Password)), 200, "OK"},
      {Get("/cgi-bin/login.cgi", BasicHeader("guest", Password)), 200, "OK"},
      {Get("/cgi-bin/login.cgi", BasicHeader("admin", "58200")), 401, ""},
      {Get("/cgi-bin/login.cgi", BasicHeader("bob", Password)), 401, ""},
      {Get("/cgi-bin/login.cgi", BasicHeader("guest", Password)), 200, "OK"},
      {Get("/cgi-bin/login.cgi", "Authorization: Basic YWRtaW46NTgyMA\r\n"), 401, ""},  // no fill
      // A wrong query password does not hide a right header.
      {Get(LoginQuery("admin", "0000"), BasicHeader("admin", Password)), 200, "OK"},
      // A command the table does not name gets no answer at all.
      {Get("/cgi-bin/nothing.cgi?LoginID=admin&LoginPW=" + Password), 0, ""},
  };
  for (const Case& c : cases) {
    const HttpAnswer a = Exchange("127.0.0.2", c.request);
    EXPECT_EQ(a.status, c.status) << c.request;
    if (c.status == 200) {
      EXPECT_EQ(a.body, c.body) << c.request;
    } else if (c.status == 401) {
      EXPECT_NE(a.body.find("401 UNAUTHORIZED"), std::string::npos);
    }
  }
}

TEST_F(WebLoginTest, OneAdminAddressUntilItsSlotExpiresAtAnAccept) {
  ASSERT_EQ(Exchange("127.0.0.2", Get(LoginQuery("admin", Password))).body, "OK");
  const uint64_t lastUse = clock.Now();
  // Every request of a second address, page or command, gets the refusal.
  for (const std::string& request :
       {Get(LoginQuery("admin", Password)), Get("/", BasicHeader("admin", Password))}) {
    const HttpAnswer a = Exchange("127.0.0.3", request);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "Only one admin user for system.");
    EXPECT_EQ(a.headers.at("Content-Type"), "text/plain");
  }
  EXPECT_EQ(Exchange("127.0.0.3", Get(LoginQuery("guest", Password))).body, "OK");
  EXPECT_EQ(Exchange("127.0.0.2", Get("/cgi-bin/login.cgi")).status, 401) << "credentials every time";

  // The exchanges above use up virtual time themselves, so the wait is worked out from the last
  // use and not given as a flat 28,500 ms. The target must lie ahead of the clock, as the
  // subtraction is unsigned.
  clock.Run(uint32_t(lastUse + 28500 - clock.Now()));
  EXPECT_EQ(Exchange("127.0.0.3", Get(LoginQuery("admin", Password))).body,
            "Only one admin user for system.");
  // Past 30,000 ms the slot is free only once a connection comes in.
  clock.Run(uint32_t(lastUse + 31000 - clock.Now()));
  EXPECT_TRUE(KMWeb::adminSession().IsInUse());
  EXPECT_EQ(Exchange("127.0.0.3", Get(LoginQuery("admin", Password))).body, "OK");
  EXPECT_TRUE(KMWeb::adminSession().IsSameClient(Address("127.0.0.3")));
}

TEST_F(WebLoginTest, FiveGuestAddressesShareTheSlotsAndTheSixthIsRefused) {
  const char* guests[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"};
  for (const char* from : guests) {
    EXPECT_EQ(Exchange(from, Get("/cgi-bin/login.cgi", BasicHeader("guest", Password))).body, "OK") << from;
  }
  // The request is for a page, not a command: guest credentials bring the refusal there too once
  // five other addresses hold the slots.
  const HttpAnswer sixth = Exchange("127.0.0.7", Get("/index.html", BasicHeader("guest", Password)));
  EXPECT_EQ(sixth.body, "Only 5 guest users for system.");
  // A second browser behind a logged-in address uses its slot.
  EXPECT_EQ(Exchange("127.0.0.4", Get(LoginQuery("guest", Password))).body, "OK");
  // Without credentials the sixth address still gets the pages.
  EXPECT_EQ(Exchange("127.0.0.7", Get("/version.txt")).status, 200);
}

TEST_F(WebLoginTest, NetworkOffClosesEveryConnectionAtOnceAndExpiresNothing) {
  ASSERT_EQ(Exchange("127.0.0.2", Get(LoginQuery("admin", Password))).body, "OK");
  g_bNet.store(false);
  // 40,000 ms is well past the 30,000 ms after which an accept would free the admin slot, so the
  // slot can only survive because the network is off.
  clock.Run(40000);
  std::vector<std::unique_ptr<RawClient>> clients;
  for (const char* from : {"127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
    // The clients are made directly and stay queued until the single Poll below. With the network
    // on, one tick attaches one connection; here one tick must close all three.
    clients.push_back(std::make_unique<RawClient>(from, Port()));
  }
  KMWeb::Poll();  // one tick takes all three
  for (auto& c : clients) {
    EXPECT_TRUE(clock.RunUntil([&] { return c->Closed(); }, 100));
    EXPECT_TRUE(c->Received().empty());
  }
  EXPECT_TRUE(AllFree());
  EXPECT_TRUE(KMWeb::adminSession().IsInUse()) << "no slot expires while the network is off";
  g_bNet.store(true);
  EXPECT_EQ(Exchange("127.0.0.3", Get(LoginQuery("admin", Password))).body, "OK");
}

TEST_F(WebLoginTest, GuessingLocksAnAddressOutForAMinute) {
  LogCapture log;
  const std::string right = Get(LoginQuery("admin", Password));
  const std::string wrong = Get(LoginQuery("admin", "1234"));
  // An accepted login starts the count again.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Exchange("127.0.0.9", wrong).status, 401);
  EXPECT_EQ(Exchange("127.0.0.9", right).body, "OK");
  // Eight wrong passwords have now come from this address within the minute, but only four since
  // the accepted login, so there is still no lock-out.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Exchange("127.0.0.9", wrong).status, 401);
  EXPECT_EQ(log.Count("refused for"), 0u);
  // The fifth failure within the minute: even the right password is refused,
  // with the same answer, for the next 60 s.
  EXPECT_EQ(Exchange("127.0.0.9", Get(LoginQuery("bob", "x"))).body, "Error");
  // The unknown LoginID above was the fifth failure: it got its usual "Error" and started the
  // lock-out, which shows only from this request on.
  EXPECT_EQ(Exchange("127.0.0.9", right).status, 401);
  EXPECT_EQ(Exchange("127.0.0.9", Get("/cgi-bin/login.cgi", BasicHeader("guest", Password))).status, 401);
  EXPECT_EQ(log.Count("Logins from 127.0.0.9 refused for 60000 ms"), 1u);
  // Another address is not affected.
  EXPECT_EQ(Exchange("127.0.0.10", Get(LoginQuery("guest", Password))).body, "OK");
  clock.Run(58000);
  EXPECT_EQ(Exchange("127.0.0.9", right).status, 401);
  // 58,000 + 2,500 = 60,500 ms, just past the 60,000. The tries refused during the lock-out must
  // not prolong it: counted from the one at 58,000 ms, it would still hold here.
  clock.Run(2500);
  EXPECT_EQ(Exchange("127.0.0.9", right).body, "OK");
  EXPECT_EQ(log.Count("refused for"), 1u);
}

TEST_F(WebLoginTest, NoLogLineHoldsARequestOrACredential) {
  LogCapture log;
  Exchange("127.0.0.2", Get(LoginQuery("admin", Password)));
  Exchange("127.0.0.2", Get(LoginQuery("admin", "7777")));
  Exchange("127.0.0.2", Get("/cgi-bin/login.cgi", BasicHeader("guest", "7777")));
  Exchange("127.0.0.2", Get("/missing.html?LoginPW=7777"));
  // Five failures from one address force the lock-out line into the log. Without at least one line
  // the loop below would check nothing and pass.
  for (int i = 0; i < 5; ++i) Exchange("127.0.0.3", Get(LoginQuery("guest", "7777")));
  ASSERT_GE(log.Lines().size(), 1u) << "the lock-out is logged";
  for (const std::string& line : log.Lines()) {
    for (const char* secret : {"5820", "7777", "LoginPW", "LoginID", "Authorization", "Basic", "GET ",
                               "login.cgi", "Z3Vlc3Q6"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

class WebConnectionTest : public WebServerTest {};

// The two seconds count from the connection's start, not from its last request. The three requests
// are set at fixed offsets from that start, so time spent waiting for an answer does not push the
// next one back.
TEST_F(WebConnectionTest, KeepAliveServesUntilTheFirstIdleTurnAfterTwoSeconds) {
  const uint64_t attached = clock.Now();
  auto c = Connect("127.0.0.2");
  HttpAnswer a;
  for (uint64_t at : {uint64_t(0), uint64_t(900), uint64_t(1850)}) {
    clock.Run(uint32_t(attached + at - clock.Now()));
    ASSERT_TRUE(c->Send(Get("/version.txt")));
    ASSERT_TRUE(AwaitAnswer(*c, a)) << "request at " << at << " ms";
    EXPECT_EQ(a.status, 200);
  }
  // The last answer ends past 2,000 ms: the first idle turn closes.
  EXPECT_TRUE(clock.RunUntil([&] { return c->Closed(); }, 1000));
  const uint64_t closed = clock.Now();
  // The window opens after the third request at 1,850 ms. It ends long before 3,850 ms, where a
  // limit counted again from that request would fall.
  EXPECT_GT(closed, attached + 1900);
  EXPECT_LT(closed, attached + 2400);
  EXPECT_TRUE(c->Received().empty());
  EXPECT_TRUE(AllFree());
}

TEST_F(WebConnectionTest, TwoPipelinedRequestsAreAnsweredOnceForTheFirst) {
  WriteFile("web/a.txt", "first");
  WriteFile("web/b.txt", "second");
  auto c = Connect("127.0.0.2");
  // Both requests go out in one send, so the second is already with the server when it answers the
  // first.
  ASSERT_TRUE(c->Send(Get("/a.txt") + Get("/b.txt")));
  HttpAnswer a;
  ASSERT_TRUE(AwaitAnswer(*c, a));
  EXPECT_EQ(a.body, "first");
  // One second is less than the two a connection may stay, so the silence is not simply the server
  // having closed.
  clock.Run(1000);
  c->Pump();
  EXPECT_TRUE(c->Received().empty()) << "no second answer";
}

TEST_F(WebConnectionTest, APartialLineThenCloseLeavesNoTraceForTheNextConnection) {
  auto first = Connect("127.0.0.2");
  // The line is cut in the middle of a parameter name, and the next connection sends exactly the
  // rest. If any of these bytes were kept, the two halves would join into a valid admin login.
  ASSERT_TRUE(first->Send("GET /cgi-bin/login.cgi?LoginID=admin&LoginP"));
  clock.Run(300);
  first->Close();
  EXPECT_TRUE(clock.RunUntil([&] { return AllFree(); }, 1000));
  // The same object takes the next connection: it starts from nothing.
  const HttpAnswer a = Exchange("127.0.0.2", "W=" + Password + " HTTP/1.1\r\n\r\n");
  EXPECT_EQ(a.body, "Error");
  EXPECT_FALSE(KMWeb::adminSession().IsInUse());
  // Looks at the first remote, which relies on a lone connection being given the first free
  // object.
  EXPECT_EQ(KMWeb::remote(0)->LoginState(), LOGIN_NONE);
}

TEST_F(WebConnectionTest, TheThirtyFirstConnectionIsClosedAndLogged) {
  LogCapture log;
  std::vector<std::unique_ptr<RawClient>> clients;
  const char* addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
  // i / 10 gives ten connections to each address: 0 to 9 to the first, 20 to 29 to the third. This
  // and clients[29] below hold for a RemoteCount of 30; a larger one would read past the three
  // addresses.
  for (int i = 0; i < KMWeb::RemoteCount; ++i) clients.push_back(Connect(addresses[i / 10]));
  EXPECT_EQ(AttachedCount(), KMWeb::RemoteCount);
  EXPECT_EQ(log.Count("No-Resource"), 0u);
  auto extra = Connect("127.0.0.5");
  EXPECT_TRUE(clock.RunUntil([&] { return extra->Closed(); }, 100));
  EXPECT_TRUE(extra->Received().empty());
  EXPECT_EQ(log.Count("No-Resource"), 1u);
  // The others are served as before.
  ASSERT_TRUE(clients[29]->Send(Get("/version.txt")));
  HttpAnswer a;
  EXPECT_TRUE(AwaitAnswer(*clients[29], a));
  EXPECT_EQ(a.status, 200);
}

TEST_F(WebConnectionTest, OneAddressHoldsAtMostItsShareAndRefusalsDoNotUseUpTheTick) {
  KMWeb::options().perAddressLimit = 2;
  std::vector<std::unique_ptr<RawClient>> held;
  held.push_back(Connect("127.0.0.2"));
  held.push_back(Connect("127.0.0.2"));
  ASSERT_EQ(AttachedCount(), 2);
  // Queued before one tick: two from the full address, then two others.
  RawClient over1("127.0.0.2", Port()), over2("127.0.0.2", Port());
  // The order in which these four connect is the order in the queue, so the two that must be
  // refused stand before the two that may be taken.
  RawClient next("127.0.0.3", Port()), after("127.0.0.4", Port());
  KMWeb::Poll();
  EXPECT_TRUE(clock.RunUntil([&] { return over1.Closed() && over2.Closed(); }, 100));
  EXPECT_EQ(AttachedCount(), 3) << "the refused ones are skipped, one is attached";
  EXPECT_FALSE(after.Closed());
  KMWeb::Poll();
  // One connection is attached per tick: the two held and "next" made three, and this second tick
  // adds "after", which had been left waiting and not closed.
  EXPECT_EQ(AttachedCount(), 4);
  ASSERT_TRUE(after.Send(Get("/version.txt")));
  HttpAnswer a;
  EXPECT_TRUE(AwaitAnswer(after, a));
  EXPECT_EQ(a.status, 200);
}

TEST_F(WebConnectionTest, AnAddressThatHoldsMoreWaitsBehindOneThatHoldsLess) {
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 3; ++i) held.push_back(Connect("127.0.0.2"));
  ASSERT_EQ(AttachedCount(), 3);
  // The address that already holds three connects twice before the other one does, so plain queue
  // order would serve "first" ahead of "other".
  RawClient first("127.0.0.2", Port()), second("127.0.0.2", Port()), other("127.0.0.3", Port());
  for (RawClient* c : {&first, &second, &other}) ASSERT_TRUE(c->Send(Get("/version.txt")));
  HttpAnswer a;
  KMWeb::Poll();  // takes all three, attaches the address holding none
  EXPECT_TRUE(AwaitAnswer(other, a, 500));
  // Waiting is not a refusal: both connections stay open and their requests, already sent, are
  // answered once a later tick attaches them.
  EXPECT_FALSE(first.Closed() || second.Closed());
  first.Pump();
  EXPECT_TRUE(first.Received().empty());
  // Two ticks for the two that wait, as each attaches one.
  KMWeb::Poll();
  KMWeb::Poll();
  EXPECT_TRUE(AwaitAnswer(first, a, 500)) << "the waiting ones follow, in their order";
  EXPECT_TRUE(AwaitAnswer(second, a, 500));
}

TEST_F(WebConnectionTest, AStalledReaderEndsTheSendAfterThreeSeconds) {
  // 8,388,608 bytes. The file must be larger than what the sockets can buffer between them, or the
  // send would finish without ever stalling.
  ASSERT_TRUE(WriteFile("web/big.bin", std::string(8 * 1048576, 'b')));
  auto c = Connect("127.0.0.2", 4096);
  ASSERT_TRUE(c->Send(Get("/big.bin")));
  const uint64_t asked = clock.Now();
  // The reader never reads: after 3,000 ms without progress the answer is
  // given up and the connection closed, not one stall per piece.
  EXPECT_TRUE(clock.RunUntil([&] { return AllFree(); }, 20000));
  const uint64_t gaveUp = clock.Now() - asked;
  // One stall of 3,000 ms plus some slack. A second one would bring the time to 6,000 ms, and the
  // 20,000 ms limit above leaves room to see that.
  EXPECT_GT(gaveUp, 3000u);
  EXPECT_LT(gaveUp, 3600u);
}

TEST_F(WebConnectionTest, AHeaderTricklingInIsClosedUnansweredAfterTenSeconds) {
  const uint64_t attached = clock.Now();
  auto c = Connect("127.0.0.2");
  // The header has no blank line at its end, so the request never becomes complete. At one byte
  // per millisecond the 12,000 ms cap ends the loop before the 20,000 filler bytes run out.
  const std::string header = "GET /index.html HTTP/1.1\r\nX-Slow: " + std::string(20000, 'x');
  size_t sent = 0;
  // One byte per millisecond: never idle, far from 1 MB.
  while (!c->Closed() && clock.Now() < attached + 12000) {
    c->Send(header.substr(sent++ % header.size(), 1));
    clock.Run(1);
  }
  EXPECT_TRUE(c->Closed());
  EXPECT_TRUE(c->Received().empty()) << "no answer";
  EXPECT_GE(clock.Now(), attached + KMWebRemote::HeaderDeadlineMs);
  EXPECT_LT(clock.Now(), attached + KMWebRemote::HeaderDeadlineMs + 200);
  EXPECT_TRUE(AllFree());
}

TEST_F(WebConnectionTest, TheDeadlineRunsFromTheLastAnswer) {
  const uint64_t attached = clock.Now();
  auto c = Connect("127.0.0.2");
  HttpAnswer a;
  // Whole requests, each sent as the previous answer arrives: never idle,
  // and each answer starts the deadline again.
  int answered = 0;
  // 12,000 ms goes beyond both the header deadline and the two idle seconds. A deadline counted
  // from the start of the connection would have closed it on the way.
  while (clock.Now() < attached + 12000) {
    ASSERT_TRUE(c->Send(Get("/version.txt")));
    ASSERT_TRUE(AwaitAnswer(*c, a)) << "after " << answered;
    ++answered;
  }
  EXPECT_FALSE(c->Closed());
  // Guards against a slow run passing for a busy one: more than 50 answers in about 12,000 ms
  // means less than 240 ms for each on average.
  EXPECT_GT(answered, 50);
}

TEST_F(WebConnectionTest, UrgentDataEndsTheConnection) {
  auto c = Connect("127.0.0.2");
  // The blank line is left out, so the server is still in the middle of a header when the urgent
  // byte arrives.
  ASSERT_TRUE(c->Send("GET /version.txt HTTP/1.1\r\n"));
  clock.Run(50);
  const uint64_t urgent = clock.Now();
  ASSERT_EQ(send(c->Fd(), "!", 1, MSG_OOB), 1);
  EXPECT_TRUE(clock.RunUntil([&] { return c->Closed(); }, 1000));
  // 200 ms is far below the two idle seconds and the header deadline, so neither of them can be
  // what closed the connection.
  EXPECT_LT(clock.Now() - urgent, 200u);
  EXPECT_TRUE(AllFree());
}

TEST_F(WebConnectionTest, UploadModeReadsAPostHeaderAloneAndCloses) {
  KMWeb::uploadMode.store(true);
  auto post = Connect("127.0.0.2");
  // The five body bytes follow the header at once. The answer is the plain page, as for a GET, and
  // the connection then ends within 500 ms, before the keep-alive time could run out.
  ASSERT_TRUE(post->Send("POST /version.txt HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"));
  HttpAnswer a;
  ASSERT_TRUE(AwaitAnswer(*post, a));
  EXPECT_EQ(a.body, ReadFile("web/version.txt"));
  EXPECT_TRUE(clock.RunUntil([&] { return post->Closed(); }, 500));

  // Other methods are read as always and keep their connection.
  auto get = Connect("127.0.0.2");
  // The second round is the real check: it is answered only if the connection outlived the first.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(get->Send(Get("/version.txt")));
    ASSERT_TRUE(AwaitAnswer(*get, a));
    EXPECT_EQ(a.status, 200);
  }
  // Fewer than four bytes wait, then the rest is read.
  ASSERT_TRUE(get->Send("GE"));
  clock.Run(200);
  ASSERT_TRUE(get->Send("T /version.txt HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(AwaitAnswer(*get, a));
  EXPECT_EQ(a.status, 200);
}

}  // namespace
}  // namespace test
}  // namespace km
