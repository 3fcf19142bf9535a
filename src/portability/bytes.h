// Portability layer: copying and zeroing of byte ranges that are mostly a few bytes long (the
// fields of a record), without a library call for each; long ranges go to the library.
#pragma once
#include <cstdint>
#include <cstring>

constexpr uint32_t SHORT_BYTE_RANGE = 64;

inline void copyBytes(uint8_t* to, const uint8_t* from, uint32_t count) {
  if (count > SHORT_BYTE_RANGE) {
    std::memcpy(to, from, count);
    return;
  }
  for (; count >= 8; count -= 8, to += 8, from += 8) std::memcpy(to, from, 8);
  if (count & 4) {
    std::memcpy(to, from, 4);
    to += 4;
    from += 4;
  }
  if (count & 2) {
    std::memcpy(to, from, 2);
    to += 2;
    from += 2;
  }
  if (count & 1) *to = *from;
}

inline void zeroBytes(uint8_t* to, uint32_t count) {
  if (count > SHORT_BYTE_RANGE) {
    std::memset(to, 0, count);
    return;
  }
  for (; count >= 8; count -= 8, to += 8) std::memset(to, 0, 8);
  if (count & 4) {
    std::memset(to, 0, 4);
    to += 4;
  }
  if (count & 2) {
    std::memset(to, 0, 2);
    to += 2;
  }
  if (count & 1) *to = 0;
}
