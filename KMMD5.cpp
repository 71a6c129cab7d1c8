/*
 * Wraps libmd's context so that one object can digest several byte strings in turn: Final resets
 * the context, and HexDigest goes through Final.
 */
#include "KMMD5.h"

namespace km {

void MD5::Update(const void* bytes, size_t count) {
  if (count == 0) return;
  MD5Update(&m_context, static_cast<const uint8_t*>(bytes), count);
}

void MD5::Final(uint8_t digest[DigestBytes]) {
  MD5Final(digest, &m_context);
  MD5Init(&m_context);
}

std::string MD5::HexDigest() {
  static const char Hex[] = "0123456789abcdef";
  uint8_t digest[DigestBytes];
  Final(digest);
  std::string text(HexDigestLength, '0');
  for (size_t i = 0; i < DigestBytes; ++i) {
    // The high four bits come first: 0x3f gives '3', then 'f'.
    text[2 * i] = Hex[digest[i] >> 4];
    text[2 * i + 1] = Hex[digest[i] & 0x0f];
  }
  return text;
}

std::string MD5::Of(const void* bytes, size_t count) {
  MD5 md5;
  md5.Update(bytes, count);
  return md5.HexDigest();
}

}  // namespace km
