// A copy of a few bytes without a call of memcpy, for the fields of records, which are mostly
// shorter than 16 bytes: the destination may be written past its end, the source is read past
// its own only within its page. Used by the host and by the tool on their hot paths.
#pragma once
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tabrik {

// Copies size bytes to to, which may be overwritten up to 16 bytes past them.
// A text of at most 16 bytes whose 16 bytes from its start lie in one page is copied by one
// load and one store, without a branch on its length: the load reads no page that the text does
// not, though it may reach past the allocation that holds it, which the address sanitizer would
// take for a fault.
__attribute__((no_sanitize_address)) inline void copyShort(char* to, const char* from, std::size_t size) {
  constexpr uintptr_t PAGE = 4096;
  if (size <= 16 && (reinterpret_cast<uintptr_t>(from) & (PAGE - 1)) <= PAGE - 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  } else if (size >= 16) {
    std::memcpy(to, from, size);
  } else if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else {
    for (std::size_t index = 0; index < size; ++index) to[index] = from[index];
  }
}

}  // namespace tabrik
