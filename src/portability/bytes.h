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

// Bytes that copyPadded may read from its source and write at its destination, whatever the count.
constexpr uint32_t PADDED_COPY_REACH = 32;

// Copies count bytes and zeroes what follows them up to 32 bytes from `to`: a text of up to 32
// bytes goes in two whole blocks, masked to its length, with no branch on it. Gives the end of what
// it wrote.
inline uint32_t copyPadded(uint8_t* to, const uint8_t* from, uint32_t count) {
  // From kept + 32 - n on, the first n bytes (up to 32) are kept and the rest cleared.
  alignas(16) static const uint8_t kept[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint32_t head = count < PADDED_COPY_REACH ? count : PADDED_COPY_REACH;
  const uint8_t* mask = kept + PADDED_COPY_REACH - head;
  auto block = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_and_si128(block(from), block(mask)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_and_si128(block(from + 16), block(mask + 16)));
  if (count <= PADDED_COPY_REACH) return PADDED_COPY_REACH;
  // The rest from 16 bytes in: a range of at least 17, whose first bytes are already in place.
  copyBlocks(to + 16, from + 16, count - 16);
  return count;
}

// Copies count bytes and zeroes the 32 after them, in whole blocks of 16 and with no library
// call: a text of up to 32 bytes goes in two blocks and two blocks of zeros, with no branch on its
// length. Reads the blocks of 16 from `from` that reach count (at least two) and writes up to
// count + 32 bytes at `to`.
inline void copyThenZeros(uint8_t* to, const uint8_t* from, uint32_t count) {
  auto block = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block(from));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), block(from + 16));
  for (uint32_t copied = 32; copied < count; copied += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + copied), block(from + copied));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + count), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + count + 16), zero);
}

// Zeroes count bytes in whole blocks of 16, at least four of them, so up to 64 bytes after them as
// well: the caller has that room, and zeros there. Short ranges, the common case, take no branch.
inline void zeroBlocks(uint8_t* to, uint32_t count) {
  const __m128i zero = _mm_setzero_si128();
  for (uint32_t done = 0; done < 64; done += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done), zero);
  for (uint32_t done = 64; done < count; done += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done), zero);
}
