// km_passwd as the operator runs it: a new password on standard input, the
// hash in the access file, the other account untouched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "KMTestSupport.h"
#include "KMWebAccess.h"

namespace km {
namespace test {
namespace {

const std::string Tool = KM_PASSWD_TOOL;
const std::string File = "./storage/app/access.xml";

class PasswdToolTest : public TempDirTest {
 protected:
  void TearDown() override {
    KMWebAccess::Reset();
    TempDirTest::TearDown();
  }
  // Runs the tool with the input on standard input (not a terminal).
  int Run(const std::string& input, const std::string& arguments) {
    EXPECT_TRUE(WriteFile("input.txt", input));
    return RunCommand(Tool + " " + arguments + " < input.txt 2>/dev/null");
  }
};

TEST_F(PasswdToolTest, WritesTheHashOfOneAccountAndKeepsTheOther) {
  ASSERT_EQ(Run("n3w secret\n", "admin"), 0);
  struct stat st {};
  ASSERT_EQ(stat(File.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(File).find("n3w secret"), std::string::npos);
  ASSERT_TRUE(KMWebAccess::Load());
  EXPECT_TRUE(KMWebAccess::Verify(WebAccount::Admin, "n3w secret"));
  EXPECT_FALSE(KMWebAccess::Verify(WebAccount::Admin, KMWebAccess::FactoryPassword));
  EXPECT_TRUE(KMWebAccess::Verify(WebAccount::Guest, KMWebAccess::FactoryPassword));

  ASSERT_EQ(Run("g2", "guest ./storage/app/access.xml"), 0) << "a last line without its line feed";
  ASSERT_TRUE(KMWebAccess::Load());
  EXPECT_TRUE(KMWebAccess::Verify(WebAccount::Guest, "g2"));
  EXPECT_TRUE(KMWebAccess::Verify(WebAccount::Admin, "n3w secret"));
}

TEST_F(PasswdToolTest, RefusesWhatItCannotSetAndChangesNothing) {
  ASSERT_EQ(Run("first\n", "guest"), 0);
  const std::string before = ReadFile(File);
  struct Case {
    std::string input;
    std::string arguments;
    int status;
  } cases[] = {
      {"x\n", "bob", 2},
      {"x\n", "", 2},
      {"x\n", "admin a b", 2},
      {"", "admin", 1},
      {"\n", "admin", 1},
      {std::string(88, 'p') + "\n", "admin", 1},
      {"x\n", "admin " + File + "/x", 1},  // a file stands where a folder must
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.input, c.arguments), c.status) << c.arguments;
  }
  EXPECT_EQ(ReadFile(File), before);
}

}  // namespace
}  // namespace test
}  // namespace km
