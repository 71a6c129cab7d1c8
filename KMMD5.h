// MD5 digests (RFC 1321) over Debian's libmd: the digest of the update
// package's files, compared with the lower-case hexadecimal text that the
// package's "md5.xml" lists.
#pragma once

#include <md5.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace km {

class MD5 {
 public:
  static constexpr size_t DigestBytes = MD5_DIGEST_LENGTH;  // 16
  static constexpr size_t HexDigestLength = 2 * DigestBytes;  // 32

  MD5() { MD5Init(&m_context); }

  // Feeds bytes to the digest; any number of calls, in order.
  void Update(const void* bytes, size_t count);
  // The digest of everything fed since the start (or the last Final); the
  // context then starts again, empty.
  void Final(uint8_t digest[DigestBytes]);
  // Final as 32 lower-case hexadecimal characters ("%02x" per byte).
  std::string HexDigest();

  // The digest text of a byte string, in one call.
  static std::string Of(const void* bytes, size_t count);

 private:
  MD5_CTX m_context;
};

}  // namespace km
