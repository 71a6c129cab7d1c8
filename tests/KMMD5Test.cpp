/*
 * Compares digests with known values and with the md5sum tool, feeding messages whole, byte by
 * byte and in uneven pieces, since the split over Update calls must not change the result.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "KMMD5.h"
#include "KMTestSupport.h"

namespace km {
namespace {

TEST(MD5Test, RFC1321TestSuite) {
  const struct {
    const char* message;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string m = c.message;
    EXPECT_EQ(MD5::Of(m.data(), m.size()), c.digest);
    // Fed a byte at a time, the same digest; HexDigest starts the context
    // again, so the next message is digested alone.
    MD5 md5;
    // The empty message makes no Update call here, so HexDigest must also work on a fresh context.
    for (char ch : m) md5.Update(&ch, 1);
    EXPECT_EQ(md5.HexDigest(), c.digest);
    md5.Update(m.data(), m.size());
    EXPECT_EQ(md5.HexDigest(), c.digest);
  }
}

class MD5FileTest : public test::TempDirTest {};

TEST_F(MD5FileTest, TenMegabytesInUnevenPiecesMatchMd5sum) {
  ASSERT_TRUE(test::HaveTool("md5sum"));
  std::string bytes(10u << 20, '\0');
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(29);
  for (char& b : bytes) b = static_cast<char>(random());
  ASSERT_TRUE(test::WriteFile("random.bin", bytes));
  std::string out;
  ASSERT_EQ(test::RunCommand("md5sum random.bin", &out), 0);
  MD5 md5;
  size_t at = 0;
  // Pieces grow as 1, 10, 73, 514, so they end at varying offsets within MD5's 64-byte blocks. The
  // remainder bounds their size, and the minimum stops at the last byte.
  for (size_t piece = 1; at < bytes.size(); piece = piece * 7 + 3) {
    const size_t n = std::min(piece % 1000003, bytes.size() - at);
    md5.Update(bytes.data() + at, n);
    at += n;
  }
  // md5sum prints the 32 hex digits first, followed by the file name.
  EXPECT_EQ(md5.HexDigest(), out.substr(0, 32));
}

}  // namespace
}  // namespace km
