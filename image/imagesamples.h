// Sample access shared by the image operations (private to image/).
#pragma once

#include <cstdint>

namespace km {
namespace samples {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "16-bit samples are read in place as little-endian words");

// A 16-bit sample in the byte buffer. The buffer's data pointer lies an even
// number of bytes into a block from operator new, so words are aligned.
using Word = uint16_t __attribute__((may_alias));

inline Word* Words(unsigned char* data) { return reinterpret_cast<Word*>(data); }
inline const Word* Words(const unsigned char* data) {
  return reinterpret_cast<const Word*>(data);
}

}  // namespace samples
}  // namespace km
