// Delimited text engine: the record writer, and the quoting test that the header row shares.
// The record's fields come from a source of the caller's (the interface's, over the host's
// field source), which the writer's loop calls inline. Calls the text stream's output.
#pragma once
#include <emmintrin.h>

#include "delimitedfile.h"
#include "textstream.h"

// Whether a text of count bytes (or up to its zero, if that comes first) is quoted in the tab
// format: a tab, comma, line end or quotation mark in it, or a blank at either end.
uint16_t needsQuotes(const CodePageTable* codePage, const char* text, uint32_t count);

// Writes one text as a field: enclosed in quotation marks when asked, inner ones doubled.
void putFieldText(TextStream* stream, const char* text, bool quoted);

// What writeRecord takes a record's fields from:
//   Status next()                  the next field (0), or the end of the record (502)
//   bool hasField() const          whether the last next gave a field: the end may carry one too,
//                                  whose number names the columns that come before it
//   int32_t number() const         the field's column, from 1
//   const char* text() const       its text, up to a zero
//   uint32_t quotingLength() const the length that its quoting in the tab format goes by, the
//                                  text's own if that is shorter; 0 where the text alone decides
// Writes the record and its line end.
template <class Source>
Status writeRecord(DelimitedFile* file, Source& source);

// The plain field's writers read the text in blocks of 16, each only when it lies in one page
// with the bytes before it, so no read reaches a page that the text does not; a block may reach
// past the allocation that holds the text, which the address sanitizer would take for a fault.
constexpr uintptr_t TEXT_PAGE = 4096;

__attribute__((no_sanitize_address, always_inline)) inline __m128i textBlock(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Copies the text to `out` up to its terminator, each quotation mark twice: the end of what it
// wrote and the text's length, or null when a block would start past `last` or leave the text's
// page.
__attribute__((no_sanitize_address, always_inline)) inline uint8_t* copyDoubling(uint8_t* out,
                                                                                 const uint8_t* const text,
                                                                                 const uint8_t* const last,
                                                                                 uint32_t* length) {
  const __m128i zero = _mm_setzero_si128(), quote = _mm_set1_epi8('"');
  for (const uint8_t* from = text;;) {
    if (out > last || (uintptr_t(from) & (TEXT_PAGE - 1)) > TEXT_PAGE - 16) return nullptr;
    const __m128i bytes = textBlock(from);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    const uint32_t zeros = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    const uint32_t before = (zeros & (0u - zeros)) - 1;  // the bits below the lowest, all without one
    const uint32_t quotes = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote))) & before;
    if (quotes != 0) {
      // Up to the mark and its double, then on after it.
      const uint32_t mark = uint32_t(__builtin_ctz(quotes));
      out += mark + 1;
      *out++ = '"';
      from += mark + 1;
      continue;
    }
    if (zeros != 0) {
      *length = uint32_t(from + __builtin_ctz(zeros) - text);
      return out + __builtin_ctz(zeros);
    }
    out += 16;
    from += 16;
  }
}

// The same between quotation marks from `start`.
__attribute__((no_sanitize_address, always_inline)) inline uint8_t* copyQuoted(uint8_t* start,
                                                                               const uint8_t* const text,
                                                                               const uint8_t* const last,
                                                                               uint32_t* length) {
  uint8_t* end = copyDoubling(start + 1, text, last, length);
  if (!end) return nullptr;
  *start = '"';
  *end++ = '"';
  return end;
}

// The bytes of a block that have a field quoted in the tab format: a tab, comma, line end or
// quotation mark.
__attribute__((always_inline)) inline uint32_t specialBytes(__m128i bytes) {
  __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')));
  marks = _mm_or_si128(marks, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                           _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
  return uint32_t(_mm_movemask_epi8(_mm_or_si128(marks, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')))));
}

// Copies the text to `out` up to its terminator while it holds nothing that has a field quoted in
// the tab format (a tab, comma, line end or quotation mark): the end of what it wrote and the
// text's length, or null, with *special set when the text holds one.
__attribute__((no_sanitize_address, always_inline)) inline uint8_t* copyPlain(uint8_t* out, const uint8_t* const text,
                                                                              const uint8_t* const last,
                                                                              uint32_t* length, bool* special) {
  const __m128i zero = _mm_setzero_si128(), quote = _mm_set1_epi8('"'), commas = _mm_set1_epi8(',');
  const __m128i lastControl = _mm_set1_epi8('\r');
  for (const uint8_t* from = text;; out += 16, from += 16) {
    if (out > last || (uintptr_t(from) & (TEXT_PAGE - 1)) > TEXT_PAGE - 16) return nullptr;
    const __m128i bytes = textBlock(from);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    const uint32_t zeros = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    const uint32_t before = (zeros & (0u - zeros)) - 1;
    // Tab, LF and CR lie among the bytes up to CR, which one unsigned minimum finds; the few other
    // control bytes there are told apart only in a block that holds one.
    __m128i marks = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
    marks = _mm_or_si128(marks, _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, commas)));
    if ((uint32_t(_mm_movemask_epi8(marks)) & before) != 0 && (specialBytes(bytes) & before) != 0) {
      *special = true;
      return nullptr;
    }
    if (zeros != 0) {
      *length = uint32_t(from + __builtin_ctz(zeros) - text);
      return out + __builtin_ctz(zeros);
    }
  }
}

// A field written straight into the output block at `start` while its text is read, its
// quotation marks doubled on the way. In the comma format it is quoted; in the tab format the
// text shows whether it must be, and once it shows, the field is written again, quoted. A text
// that reaches `last`, or one in the tab format whose quoting the pairs of lead bytes or a length
// short of the text decide, is declined (null) with nothing counted as written, and goes the
// careful way; else it gives the end of what it wrote.
template <bool comma>
__attribute__((no_sanitize_address)) inline uint8_t* putPlainField(uint8_t* const start, const uint8_t* const last,
                                                                   const CodePageTable* codePage,
                                                                   const char* fieldText, uint32_t quotingLength) {
  const uint8_t* const text = reinterpret_cast<const uint8_t*>(fieldText);
  uint32_t length;
  if (comma) return copyQuoted(start, text, last, &length);
  if (codePage->leadBytes) return nullptr;
  // Only a field with a quoting length can need quoting; any other goes as it is, marks doubled.
  if (quotingLength == 0) return copyDoubling(start, text, last, &length);
  bool special = false;
  uint8_t* end = copyPlain(start, text, last, &length, &special);
  if (!end && !special) return nullptr;
  // Blanks at either end have it quoted as well.
  if (end && length > 0 && (text[0] == ' ' || text[length - 1] == ' ')) end = nullptr;
  if (!end) end = copyQuoted(start, text, last, &length);
  return end && quotingLength >= length ? end : nullptr;
}

// The record's bytes go to the output block through a pointer of its own, which stands for the
// stream's pending count and is handed back to it before anything else of the module writes or
// could unwind, and at the record's end (the host's field source, which cannot call the module,
// needs nothing of it); a byte that arrives while the block is full writes the block first, as
// putChar does.
template <bool comma, class Source>
Status writeRecordAs(DelimitedFile* file, Source& source) {
  TextStream* stream = &file->stream;
  constexpr uint8_t delimiter = comma ? ',' : '\t';
  uint8_t* const window = stream->window;
  uint8_t* out = window + stream->pendingCount;
  auto handBack = [&] { stream->pendingCount = uint16_t(out - window); };
  auto put = [&](uint8_t byte) {
    if (out - window >= stream->windowSize) {
      handBack();
      writeFullBlock(stream);
      out = window + stream->pendingCount;
    }
    *out++ = byte;
  };
  // Counted wider than the 16-bit field numbers, so a record of more columns still gets every
  // delimiter instead of wrapping to a negative count.
  int32_t columns = 0;
  for (;;) {
    const Status status = source.next();
    // The columns that the host skipped, out of the way of the field that follows its predecessor.
    if (source.hasField() && columns + 1 < source.number()) {
      do {
        if (columns > 0) put(delimiter);
        ++columns;
      } while (columns + 1 < source.number());
    }
    if (status == STATUS_END_OF_RECORD) break;
    if (columns > 0) put(delimiter);
    // Room for a block of 16, one doubled quotation mark and the closing one.
    const uint32_t quotingLength = source.quotingLength();
    if (uint8_t* end = putPlainField<comma>(out, window + stream->windowSize - 18, stream->codePage, source.text(),
                                            quotingLength)) {
      out = end;
    } else {
      handBack();
      putFieldText(stream, source.text(),
                   comma || (quotingLength != 0 && needsQuotes(stream->codePage, source.text(), quotingLength) == 1));
      out = window + stream->pendingCount;
    }
    ++columns;
  }
  put('\r');
  put('\n');
  handBack();
  return STATUS_OK;
}

template <class Source>
Status writeRecord(DelimitedFile* file, Source& source) {
  return file->commaFlag == 1 ? writeRecordAs<true>(file, source) : writeRecordAs<false>(file, source);
}
