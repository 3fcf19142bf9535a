// The bytes of short fields, which most fields of records are, copied and searched without a
// call of memcpy or memchr: a text of at most 16 bytes whose 16 bytes from its start lie in one
// page is taken by one load, which reads no page that the text does not, though it may reach
// past the allocation that holds it, which the address sanitizer would take for a fault; and a
// block for records that keeps such loads within their pages. Used by the host and by the tool
// on their hot paths.
#pragma once
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tabrik {

// The smallest page of both systems.
constexpr uintptr_t MEMORY_PAGE = 4096;

// Whether the 16 bytes from text lie in one page.
inline bool inOnePage(const char* text) { return (reinterpret_cast<uintptr_t>(text) & (MEMORY_PAGE - 1)) <= MEMORY_PAGE - 16; }

// Copies size bytes to to, which may be overwritten up to 16 bytes past them.
__attribute__((no_sanitize_address)) inline void copyShort(char* to, const char* from, std::size_t size) {
  if (size <= 16 && inOnePage(from)) {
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

// Whether the size bytes at bytes hold a zero byte.
__attribute__((no_sanitize_address)) inline bool holdsZero(const char* bytes, std::size_t size) {
  if (size > 16 || !inOnePage(bytes)) return std::memchr(bytes, 0, size) != nullptr;
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const unsigned zeros = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
  return (zeros & ((1u << size) - 1)) != 0;
}

// A block of bytes that starts at a page boundary, for a record built at its start again and
// again: the record crosses no page until it is longer than one, so that reads of its fields
// 16 bytes at a time that must stay within a page (the module's among them) all can. resize
// keeps the bytes.
class PageBlock {
 public:
  char* data() { return start_; }
  std::size_t size() const { return size_; }
  void resize(std::size_t size) {
    std::unique_ptr<char[]> storage(new char[size + MEMORY_PAGE]);
    char* start = storage.get() + (MEMORY_PAGE - reinterpret_cast<uintptr_t>(storage.get()) % MEMORY_PAGE) % MEMORY_PAGE;
    if (size_) std::memcpy(start, start_, std::min(size, size_));
    storage_ = std::move(storage);
    start_ = start;
    size_ = size;
  }

 private:
  std::unique_ptr<char[]> storage_;
  char* start_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tabrik
