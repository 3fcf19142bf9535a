// A copy of a few bytes without a call of memcpy, for the fields of records, which are mostly
// shorter than 16 bytes: the destination may be written past its end, the source is not read
// past its own. Used by the host and by the tool on their hot paths.
#pragma once
#include <cstddef>
#include <cstring>

namespace tabrik {

// Copies size bytes to to, which may be overwritten up to 16 bytes past them.
inline void copyShort(char* to, const char* from, std::size_t size) {
  if (size >= 16) {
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
