// Little-endian fields of device records and file headers.
#pragma once

#include <cstdint>
#include <cstring>

namespace km {

// Works byte by byte, so p needs no alignment: bytes 34 12 give 0x1234 on any host.
inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t GetLE32(const uint8_t* p) {
  // Widened before shifting: as a promoted int, a p[3] of 0x80 or more would reach the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// IEEE single precision, little-endian.
inline float GetLEFloat(const uint8_t* p) {
  const uint32_t bits = GetLE32(p);
  float f;
  // Copies the bit pattern unchanged; reading it through a cast pointer would break the aliasing
  // rules.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

inline void PutLEFloat(uint8_t* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  PutLE32(p, bits);
}

}  // namespace km
