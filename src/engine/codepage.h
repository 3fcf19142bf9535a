// Delimited text engine: the code page that the text is read in, as the readers and the writer
// need it: the classes of the bytes that they look for, the stop sets of their scans of 16 bytes
// at once, and the lead bytes. A table is made once for a code page and only read after that: the
// interface makes the module's at its start, for the ANSI code page of the process; tests and
// fuzzing make one for each code page that they read in. Calls the portability layer's code pages.
#pragma once
#include <emmintrin.h>

#include <cstdint>

// Classes of the bytes that the readers and the writer look for: the lead bytes of the code page
// and the few ASCII bytes that matter.
enum : uint8_t { BYTE_TAB = 1, BYTE_COMMA = 2, BYTE_LINE_END = 4, BYTE_QUOTE = 8, BYTE_LEAD = 16 };

// The bytes that end a run, for a scan of 16 bytes at once: up to three single bytes, and where the
// code page has lead bytes every byte above 0x7F as a candidate that its class confirms. Each byte
// is kept 16 times over, for a compare with a block; a table may lie at any address, so the
// copies are read with unaligned loads (vectorOf).
struct StopBytes {
  uint8_t first[16], second[16], third[16];
  uint8_t classes;
  bool highBytes;
  uint8_t unused[14];  // to the next block of 64, where the next set's copies start
};
static_assert(sizeof(StopBytes) == 64, "a set of stop bytes fills one cache line");

inline __m128i vectorOf(const uint8_t (&copies)[16]) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(copies));
}

// Aligned so that no copy of a stop byte crosses a cache line: a load that does waits the longer.
struct alignas(64) CodePageTable {
  uint8_t byteClasses[256];
  StopBytes commaFieldStops, tabFieldStops, quotedStops, lineStops;
  // Stops at nothing else, lead bytes included.
  StopBytes quoteMarks;
  // Whether the code page has lead bytes at all.
  bool leadBytes;
};

// The table of a code page whose lead bytes are those of lead (lead bytes lie above 0x7F in every
// ANSI code page: the scans look for them there only).
CodePageTable codePageTable(const bool lead[256]);
// The table of the code page by its number, its lead bytes as the system gives them; an unknown
// code page has none.
CodePageTable codePageTable(uint32_t codePage);

inline bool isLeadByte(const CodePageTable* table, uint8_t byte) { return (table->byteClasses[byte] & BYTE_LEAD) != 0; }

// A character is a lead byte and the byte after it, or one byte. A lead byte that is the last
// byte before `end` stands alone: nothing past the data is ever taken for its trail.
inline uint32_t characterWidth(const CodePageTable* table, const uint8_t* at, const uint8_t* end) {
  return isLeadByte(table, *at) && at + 1 < end ? 2 : 1;
}
// Its value is formed from signed bytes, so a character whose first byte is above 0x7F is
// negative and never equals a delimiter, a quotation mark or a line end.
inline int32_t characterValue(const CodePageTable* table, const uint8_t* at, const uint8_t* end) {
  if (characterWidth(table, at, end) == 2) return int32_t(int8_t(at[0])) * 256 + int8_t(at[1]);
  return int8_t(at[0]);
}

// The first byte of the stop classes in a block of 16, from its byte `first` on, or null.
inline const uint8_t* firstStop(const CodePageTable* table, const uint8_t* block, uint32_t first,
                                const StopBytes& stops) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  __m128i hits =
      _mm_or_si128(_mm_cmpeq_epi8(bytes, vectorOf(stops.first)), _mm_cmpeq_epi8(bytes, vectorOf(stops.second)));
  hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, vectorOf(stops.third)));
  if (stops.highBytes) hits = _mm_or_si128(hits, bytes);
  for (uint32_t mask = uint32_t(_mm_movemask_epi8(hits)) & (~0u << first); mask != 0; mask &= mask - 1) {
    const uint8_t* hit = block + __builtin_ctz(mask);
    if (!stops.highBytes || (table->byteClasses[*hit] & stops.classes)) return hit;
  }
  return nullptr;
}

// The end of the run of bytes from `from` that belong to none of the stop classes, at most `limit`.
// Only bytes inside [from, limit) are read: blocks of 16 from `from`, then the last 16 before the
// limit; a range shorter than a block goes a byte at a time.
inline const uint8_t* scanRun(const CodePageTable* table, const uint8_t* from, const uint8_t* limit,
                              const StopBytes& stops) {
  if (limit - from < 16) {
    const uint8_t* at = from;
    while (at < limit && !(table->byteClasses[*at] & stops.classes)) ++at;
    return at;
  }
  const uint8_t* at = from;
  for (; limit - at >= 16; at += 16)
    if (const uint8_t* hit = firstStop(table, at, 0, stops)) return hit;
  if (at == limit) return limit;
  const uint8_t* hit = firstStop(table, limit - 16, uint32_t(at - (limit - 16)), stops);
  return hit ? hit : limit;
}
