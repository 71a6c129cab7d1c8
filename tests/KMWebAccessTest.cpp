// The web accounts: the access file with its hashes, the check of a
// password, and the guard against guessing on virtual time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "KMClock.h"
#include "KMDefine.h"
#include "KMTestSupport.h"
#include "KMWebAccess.h"

namespace km {
namespace test {
namespace {

using KMWebAccess::Verify;

// Copied from the constants once, so that the tests can append to the password, cut it and put it
// into messages as a std::string.
const std::string Factory = KMWebAccess::FactoryPassword;
const std::string File = "./storage/app/access.xml";

// Each test runs on relative paths such as ./storage/app. Reset runs after the base set-up and
// before the base tear-down, so what the accounts hold in memory does not pass from one test to
// the next.
class WebAccessTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    KMWebAccess::Reset();
  }
  void TearDown() override {
    KMWebAccess::Reset();
    TempDirTest::TearDown();
  }
};

// The permission bits of a file, or -1 when stat fails. No mode equals -1, so a missing file
// cannot pass for one with mode 0. The mask 07777 drops the file type but keeps setuid, setgid and
// sticky, so a comparison with 0600 also demands that these are clear.
int FileMode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TEST_F(WebAccessTest, AMissingFileIsWrittenOwnerOnlyWithHashesOfTheFactoryPassword) {
  // The near misses below depend on this form: the first three characters must be a shorter
  // password, not the whole one.
  EXPECT_EQ(Factory.size(), 4u);
  EXPECT_EQ(Factory.find_first_not_of("0123456789"), std::string::npos);
  ASSERT_TRUE(KMWebAccess::Load());
  EXPECT_EQ(FileMode(File), 0600);
  const std::string text = ReadFile(File);
  EXPECT_EQ(text.find(Factory), std::string::npos) << text;
  // "$y$" is the prefix of a yescrypt hash in the crypt format.
  EXPECT_NE(text.find("<admin value=\"$y$"), std::string::npos) << text;
  EXPECT_NE(text.find("<guest value=\"$y$"), std::string::npos) << text;
  EXPECT_EQ(RunCommand("xmllint --noout " + File), 0);
  for (WebAccount account : {WebAccount::Admin, WebAccount::Guest}) {
    EXPECT_TRUE(Verify(account, Factory));
    EXPECT_TRUE(Verify(account, Factory)) << "again, from memory";
    // One character more, one fewer and none at all: a check of the common prefix alone would let
    // these through.
    EXPECT_FALSE(Verify(account, Factory + " "));
    EXPECT_FALSE(Verify(account, Factory.substr(0, 3)));
    EXPECT_FALSE(Verify(account, ""));
  }
  // None names no account, so even the right password is refused.
  EXPECT_FALSE(Verify(WebAccount::None, Factory));
  // Salted: the two accounts' hashes of one password differ.
  const size_t a = text.find("$y$"), g = text.find("$y$", a + 1);
  // The search for the second hash starts at a + 1, or it would find the first one again.
  EXPECT_NE(text.substr(a, 40), text.substr(g, 40));
}

// A file that is no XML, one without an admin entry, and one with a clear text and an empty value
// in place of hashes. Load fails for each, no login works, and nothing falls back to the factory
// password.
TEST_F(WebAccessTest, ADamagedFileRefusesLoginsAndStaysAsItWas) {
  LogCapture log;
  struct Case {
    const char* content;
    bool adminWorks, guestWorks;
  } cases[] = {
      {"this is not xml <", false, false},
      {"<?xml version=\"1.0\" ?><root><guest value=\"$y$j9T$abc$def\"/></root>", false, false},
      {"<?xml version=\"1.0\" ?><root><admin value=\"5820\"/><guest value=\"\"/></root>", false, false},
  };
  for (const Case& c : cases) {
    // No Load has made the folder yet on the first pass; on the later ones it is there already,
    // and the call must still succeed.
    ASSERT_TRUE(MakeFolderPath("./storage/app", 0777));
    ASSERT_TRUE(WriteFile(File, c.content));
    EXPECT_FALSE(KMWebAccess::Load()) << c.content;
    EXPECT_EQ(ReadFile(File), c.content) << "never overwritten";
    EXPECT_FALSE(Verify(WebAccount::Admin, Factory)) << c.content;
    EXPECT_FALSE(Verify(WebAccount::Admin, "5820")) << "a clear text in the file is no hash";
    EXPECT_FALSE(Verify(WebAccount::Guest, Factory)) << c.content;
  }
  EXPECT_TRUE(log.Contains("Error access file"));
  // A folder in the file's place.
  ASSERT_EQ(RunCommand("rm -f " + File + " && mkdir " + File), 0);
  EXPECT_FALSE(KMWebAccess::Load());
  EXPECT_TRUE(IsFolder(File));
}

// SetPassword works on the file, so each change is followed by a Load before Verify is asked about
// it.
TEST_F(WebAccessTest, SettingAPasswordKeepsTheOtherAccountAndForgetsTheOldOne) {
  ASSERT_TRUE(KMWebAccess::Load());
  ASSERT_TRUE(Verify(WebAccount::Admin, Factory));  // now remembered in memory
  std::string error;
  // Exactly the longest password allowed. The same text with one more "p" is refused further down,
  // which pins the limit from both sides.
  const std::string longest(KMWebAccess::MaxPasswordLength, 'p');
  ASSERT_TRUE(KMWebAccess::SetPassword(WebAccount::Admin, longest, File, &error)) << error;
  EXPECT_EQ(FileMode(File), 0600);
  ASSERT_TRUE(KMWebAccess::Load());
  EXPECT_TRUE(Verify(WebAccount::Admin, longest));
  EXPECT_FALSE(Verify(WebAccount::Admin, Factory)) << "the remembered password went with the reload";
  EXPECT_TRUE(Verify(WebAccount::Guest, Factory));
  EXPECT_EQ(ReadFile(File).find(longest), std::string::npos);
  // Another entry of the file (the access point's passphrase) stays.
  const std::string withPassphrase = ReadFile(File);
  // Cuts the text ahead of the closing tag, then adds the entry and the tag again, so the file
  // stays well-formed.
  ASSERT_TRUE(WriteFile(File, withPassphrase.substr(0, withPassphrase.find("</root>")) +
                                  "<accesspoint value=\"lab wifi 2026\" />\n</root>\n"));
  ASSERT_TRUE(KMWebAccess::SetPassword(WebAccount::Guest, "guest pw", File, &error)) << error;
  EXPECT_NE(ReadFile(File).find("<accesspoint value=\"lab wifi 2026\""), std::string::npos) << ReadFile(File);
  ASSERT_TRUE(KMWebAccess::Load());
  EXPECT_TRUE(Verify(WebAccount::Guest, "guest pw"));
  EXPECT_TRUE(Verify(WebAccount::Admin, longest));

  const std::string before = ReadFile(File);
  // Empty, one character too long, a line feed and a tab. The error text is cleared before each
  // call, so a message left by the call before cannot pass for a new one.
  for (const std::string& bad : {std::string(), longest + "p", std::string("a\nb"), std::string("tab\t")}) {
    error.clear();
    EXPECT_FALSE(KMWebAccess::SetPassword(WebAccount::Guest, bad, File, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(KMWebAccess::SetPassword(WebAccount::None, "x", File, &error));
  // Byte for byte the same: a refused password or account leaves the file alone.
  EXPECT_EQ(ReadFile(File), before);

  // A new file for one account gets the factory password for the other.
  ASSERT_TRUE(KMWebAccess::SetPassword(WebAccount::Guest, "g:uest pw", "./other.xml", &error)) << error;
  ASSERT_TRUE(KMWebAccess::Load("./other.xml"));
  // HTTP Basic credentials put a colon between user and password, so a password holding one of its
  // own has to work as well.
  EXPECT_TRUE(Verify(WebAccount::Guest, "g:uest pw"));
  EXPECT_TRUE(Verify(WebAccount::Admin, Factory));
  // An unreadable file is not replaced.
  ASSERT_TRUE(WriteFile("./broken.xml", "<root"));
  EXPECT_FALSE(KMWebAccess::SetPassword(WebAccount::Admin, "x", "./broken.xml", &error));
  EXPECT_EQ(ReadFile("./broken.xml"), "<root");
}

// The pairs differ in the last character or in length, with the shorter text on either side, since
// a comparison over one side's length alone would miss one of the two orders.
TEST(WebAccessCompareTest, ConstantTimeEqualsIsPlainEquality) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {{"", "", true},        {"5820", "5820", true}, {"5820", "5821", false},
               {"5820", "582", false}, {"582", "5820", false}, {"", "x", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(KMWebAccess::ConstantTimeEquals(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
  // The explicit length 3 keeps the NUL inside the text. The difference lies behind it, where a C
  // string comparison would already have stopped.
  EXPECT_FALSE(KMWebAccess::ConstantTimeEquals(std::string_view("x\0y", 3), std::string_view("x\0z", 3)));
  EXPECT_FALSE(KMWebAccess::MatchesHash("5820", "not a hash"));
  const std::string hash = KMWebAccess::HashPassword("5820");
  EXPECT_TRUE(KMWebAccess::MatchesHash("5820", hash));
  // Six characters, of which a C string shows only "5820". The rest must count too, or this would
  // match the hash.
  EXPECT_FALSE(KMWebAccess::MatchesHash(std::string_view("5820\0x", 6), hash));
}

class WebGuardTest : public ::testing::Test {
 protected:
  void SetUp() override { KMWebAccess::Reset(); }
  void TearDown() override { KMWebAccess::Reset(); }
  VirtualClock clock{5000};
  ScopedClock useClock{clock};
  const uint32_t a = 0x7F000002u, b = 0x7F000003u;
};

TEST_F(WebGuardTest, FiveRefusalsInAMinuteLockOutForAMinuteLoggedOnce) {
  LogCapture log;
  // One refusal short of the limit leaves the address free; the next one locks it.
  for (int i = 0; i < KMWebAccess::MaxRefusals - 1; ++i) KMWebAccess::NoteRefused(a);
  EXPECT_FALSE(KMWebAccess::IsLockedOut(a));
  KMWebAccess::NoteRefused(a);
  EXPECT_TRUE(KMWebAccess::IsLockedOut(a));
  EXPECT_FALSE(KMWebAccess::IsLockedOut(b));
  KMWebAccess::NoteRefused(a);  // refusals while locked change nothing
  KMWebAccess::NoteAccepted(a);
  EXPECT_EQ(log.Count("Logins from 127.0.0.2 refused"), 1u);
  // The lock holds up to the last millisecond and ends exactly LockoutMs after it began.
  clock.Advance(KMWebAccess::LockoutMs - 1);
  EXPECT_TRUE(KMWebAccess::IsLockedOut(a));
  clock.Advance(1);
  EXPECT_FALSE(KMWebAccess::IsLockedOut(a));
  // A clean start after the lock-out: one refusal does not lock again.
  KMWebAccess::NoteRefused(a);
  EXPECT_FALSE(KMWebAccess::IsLockedOut(a));
}

TEST_F(WebGuardTest, TheCountStartsAgainAfterTheWindowOrAnAcceptedLogin) {
  // Four and four would be eight refusals, well over the limit of five, had the accepted login not
  // cleared the count.
  for (int i = 0; i < 4; ++i) KMWebAccess::NoteRefused(a);
  KMWebAccess::NoteAccepted(a);
  for (int i = 0; i < 4; ++i) KMWebAccess::NoteRefused(a);
  EXPECT_FALSE(KMWebAccess::IsLockedOut(a));
  clock.Advance(KMWebAccess::RefusalWindowMs);
  KMWebAccess::NoteRefused(a);
  EXPECT_FALSE(KMWebAccess::IsLockedOut(a)) << "the old four fell out of the window";
  // Refusals spread within the window do count.
  for (int i = 0; i < 4; ++i) {
    // Refusals at 14, 28, 42 and 56 seconds, then the fifth at 59: 45 seconds from first to last,
    // so all five lie within one minute.
    clock.Advance(14000);
    KMWebAccess::NoteRefused(b);
  }
  clock.Advance(3000);
  KMWebAccess::NoteRefused(b);
  EXPECT_TRUE(KMWebAccess::IsLockedOut(b));
}

TEST_F(WebGuardTest, AFloodOfAddressesNeitherGrowsWithoutBoundNorFreesALockedGuesser) {
  for (int i = 0; i < KMWebAccess::MaxRefusals; ++i) KMWebAccess::NoteRefused(a);
  ASSERT_TRUE(KMWebAccess::IsLockedOut(a));
  for (uint32_t n = 0; n < 5000; ++n) {
    clock.Advance(1);
    KMWebAccess::NoteRefused(0x0A000000u + n);
  }
  EXPECT_TRUE(KMWebAccess::IsLockedOut(a));
}

}  // namespace
}  // namespace test
}  // namespace km
