// Portability layer: copying and zeroing of byte ranges that are mostly a few bytes long (the
// fields of a record), without a library call for each; only long ranges go to the library.
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

constexpr uint32_t SHORT_BYTE_RANGE = 64;
// Below this a copy goes in blocks of 16 here: the C runtime that a Windows build calls (the
// system's msvcrt) takes several times longer than that for the texts of a field.
constexpr uint32_t LIBRARY_COPY_FROM = 1024;

// Copies count bytes, at least 16, in blocks of 16; the last block ends where the range does and
// may cover bytes that the one before it copied. Nothing outside either range is touched.
inline void copyBlocks(uint8_t* to, const uint8_t* from, uint32_t count) {
  if (count >= LIBRARY_COPY_FROM) {
    std::memcpy(to, from, count);
    return;
  }
  auto block = [&](uint32_t at) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
  };
  for (uint32_t done = 0; done + 16 < count; done += 16) block(done);
  block(count - 16);
}

inline void copyBytes(uint8_t* to, const uint8_t* from, uint32_t count) {
  if (count > SHORT_BYTE_RANGE) {
    copyBlocks(to, from, count);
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

// A block of zeros made where it is used. A loop that copies fields and calls a sink for each
// would otherwise keep one register of zeros for all its turns, which every call makes it save
// and load again; making the zeros costs less than that.
inline __m128i zerosHere() {
  __m128i zeros;
  asm volatile("pxor %0, %0" : "=x"(zeros));
  return zeros;
}

// Copies count bytes in whole blocks of 16, at least `blocks` of them, and zeroes the 16 * blocks
// bytes after them, with no library call: the copy ends less than 16 * blocks bytes past the
// text, so the zeros cover what it wrote past it. A text of up to 16 * blocks bytes takes no branch
// on its length. Reads the blocks of 16 from `from` that reach count (at least `blocks`) and writes
// up to count + 16 * blocks bytes at `to`. Gives that end: from it on the caller's zeros stand as
// they were.
template <uint32_t blocks>
inline uint32_t copyThenZeros(uint8_t* to, const uint8_t* from, uint32_t count) {
  static_assert(blocks == 1 || blocks == 2, "one or two blocks");
  auto block = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  for (uint32_t copied = 0; copied < 16 * blocks; copied += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + copied), block(from + copied));
  for (uint32_t copied = 16 * blocks; copied < count; copied += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + copied), block(from + copied));
  const __m128i zeros = zerosHere();
  for (uint32_t zeroed = 0; zeroed < 16 * blocks; zeroed += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + count + zeroed), zeros);
  return count + 16 * blocks;
}

// Zeroes count bytes in whole blocks of 16, at least four of them, so up to 64 bytes after them as
// well: the caller has that room, and zeros there. Short ranges, the common case, take no branch.
inline void zeroBlocks(uint8_t* to, uint32_t count) {
  const __m128i zero = zerosHere();
  for (uint32_t done = 0; done < 64; done += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done), zero);
  for (uint32_t done = 64; done < count; done += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done), zero);
}
