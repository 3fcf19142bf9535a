// Delimited text engine: the fast tiers of the field scanner, which take the common fields straight
// from the stream's window. Each gives exactly what the plain reader (readFieldByCharacters, whose
// states are the quoting rules) gives for the same bytes, status, text, position, terminator and
// buffer alike; a field that a tier's guard refuses goes to the next tier down.
//
// The tiers, fastest first:
// 1. Plain runs (readRecordFields, recordreader.h): the unquoted fields of a record, one after
//    another, their ends found through one mask of the 32 bytes after a point, kept from field to
//    field. Guard (plainRunAt): no lead bytes in the code page, no record end waiting to be
//    reported, and the field starts at or before the window's last line end mark, so that it ends
//    at or before the mark and needs no test of the run's limit or the buffer's room.
// 2. The quoted run (takeQuotedRunField): a field quoted from its first byte that closes before the
//    mark, with at most 32 bytes of text after its closing mark. Guard: that of the plain runs.
// 3. The field reader (FieldReader): any field unquoted or quoted from its first byte, in any code
//    page, whose end (the second byte of a CR LF included) lies in the window's run below the
//    reader's limit and whose text fits the buffer's room with its headroom kept. Guard: its
//    limit (the run's limit, or less, so that blocks read from before it stay in the window) and
//    room tests at each end found.
// Everything else, a field met at a refill, past the room of the buffer, with leading blanks in the
// comma format, at the end of the data, goes to the plain reader.
//
// What the tiers share:
// - The mark reserve: the window's last line end mark (TextStream::lastLineEnd) has at least
//   STREAM_MARK_RESERVE bytes of the window after it, so that the blocks of 32 that the tiers read
//   from any point at or before it stay inside the window (WINDOW_READ_REACH), and it lies within
//   the window's first STREAM_MARK_SPAN bytes, which a new field buffer holds below its headroom.
// - The headroom: the copies write whole blocks of 16, and zeros after the text, past the text's
//   end; the field buffer keeps GROW_BUFFER_HEADROOM bytes free past any text for them.
// - The zeros past the text: past a field's text the buffer holds nothing but zeros, as the plain
//   reader leaves it. Each tier writes zeros over what it wrote past the text, up to the end of the
//   bytes that may not be zero (GrowBuffer::dirty), which it keeps up to date.
//
// Where their equality is tested: the case table of tests/engine/fieldscanner_test.cpp runs through
// readField (the tiers), the plain reader alone and the record reader, through windows of 32, 33,
// 287 and 32000 bytes in code pages 1250 and 932; tests/fastpath holds the tiers to a reading one
// character at a time over random inputs across refills; the fuzz targets fuzz_field_scanner,
// fuzz_record_reader and fuzz_window_boundary hold them to the rules of fuzz/support/model.h.
//
// Calls the text stream, the growable buffer, the portability layer's copies and, below the
// tiers, the plain reader.
#pragma once
#include "fieldscanner.h"

// The two things that shape the scans for the common fields: the delimiter, and whether the code
// page has lead bytes. A reader that goes field after field settles them once (inFieldFormat), so
// that its loop is built for them.
template <bool Comma, bool Lead>
struct FieldFormat {
  static constexpr bool comma = Comma;
  static constexpr bool lead = Lead;
};

// Runs work(format) with the file's format.
template <typename Work>
__attribute__((always_inline)) inline auto inFieldFormat(const DelimitedFile* file, Work work) {
  if (file->commaFlag == 1)
    return file->stream.codePage->leadBytes ? work(FieldFormat<true, true>()) : work(FieldFormat<true, false>());
  return file->stream.codePage->leadBytes ? work(FieldFormat<false, true>()) : work(FieldFormat<false, false>());
}

// Reads the fields of a file one after another, each exactly as readField reads it, for the
// readers that go field after field while nothing else moves the stream. The common fields
// (unquoted or quoted from the first byte, ending with the second byte of a line end inside the
// window's run) are taken straight from the window; all else goes one character at a time. The
// ends of unquoted text are found through a mask of the 32 bytes after a point, kept from field to
// field, so that short fields share one scan. The stream's cursor, position, terminator and
// status follow the fields taken this way only when commit brings them up to date, which the
// owner does before anything else looks at the stream or moves it.
class FieldReader {
 public:
  explicit FieldReader(DelimitedFile* file) : file_(file) { refresh(); }
  // The next field in the file's format, which the caller settled. A caller that needs only the
  // lengths, and whose last call ends the data (which clears the buffer), may leave the text of
  // the common fields out of the buffer (KeepText false): the buffer holds an earlier field's
  // text meanwhile, and nothing but zeros at the end, as it would have.
  template <bool KeepText = true, class Format>
  Status next(Format format, uint32_t* length);
  void commit();
  // Whether the next field is a plain one at or before the window's last line end mark, where
  // readRecordFields takes fields without the reader.
  template <class Format>
  bool beforeMark() const;

 private:
  // What the common fields need of the stream and the buffer, taken again after any other reading.
  void refresh();
  template <class Format, bool KeepText>
  bool takeCommonField(uint32_t* length);
  // Copies a plain field's text from the window into the buffer, followed by nothing but zeros.
  void storePlainText(const uint8_t* at, uint32_t count);
  template <class Format>
  bool takeQuotedField(uint32_t* length);
  // Ends the field at `end`, its delimiter or line end, with `length` bytes of text.
  template <class Format>
  void endField(const uint8_t* end, uint32_t stored, uint32_t* length);
  // The first quotation mark at or after from, 16 bytes at a time, passing over the characters of
  // a double-byte code page. From the limit on every byte is one. Unlike scanRun it reads past
  // the limit, inside the window, and so needs no tail.
  template <class Format>
  const uint8_t* nextQuote(const uint8_t* from) const;
  // The first delimiter or line end at or after from (at or after the last field's start), or a
  // byte from the limit on, by the kept mask.
  template <class Format>
  const uint8_t* nextEnd(const uint8_t* from);
  // fieldEndsFrom of the 32 bytes from `at`, and every byte from the limit on.
  template <class Format>
  uint32_t endsFrom(const uint8_t* at) const;

  // The stream, its window and the field buffer are reached through the file, at fixed offsets,
  // so that setting up a reader is a few loads.
  TextStream* stream() const { return &file_->stream; }
  GrowBuffer* buffer() const { return &file_->fieldText; }
  DelimitedFile* const file_;
  const uint8_t* limit_;           // the stream's run limit, or less so that blocks fit in the window
  const CodePageTable* codePage_;  // the stream's, reached in one load
  uint8_t* data_;                  // the field buffer's payload
  uint32_t room_;         // the longest text it takes with its headroom kept
  uint8_t* at_;           // the cursor
  int32_t lastTerminator_;
  uint16_t lastStatus_;
  const uint8_t* base_;  // the mask's first byte, at or before the cursor
  uint32_t ends_;        // the mask: the ends from base_, those before the last search cleared
};

// Bytes that the tiers' scans and copies read from a point before the limit (or the mark): the
// mask's two blocks, more than a copy reads past the text's end.
constexpr uint32_t WINDOW_READ_REACH = 32;

// The format's stop bytes of a field outside quotes in the code page.
template <class Format>
__attribute__((always_inline)) inline const StopBytes& fieldStops(const CodePageTable* codePage) {
  return Format::comma ? codePage->commaFieldStops : codePage->tabFieldStops;
}

// The delimiters and line ends (and, with lead bytes in the code page, every byte above 0x7F) of
// the 32 bytes from `at`, as bits. The stop bytes are read from the table where they are needed:
// held in registers, they would be saved and restored around every call of a field's sink.
template <class Format>
__attribute__((always_inline)) inline uint32_t fieldEndsFrom(const StopBytes& stops, const uint8_t* at) {
  auto endsOf = [&](const uint8_t* from) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i hits =
        _mm_or_si128(_mm_cmpeq_epi8(block, vectorOf(stops.first)), _mm_cmpeq_epi8(block, vectorOf(stops.second)));
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, vectorOf(stops.third)));
    if (Format::lead) hits = _mm_or_si128(hits, block);
    return uint32_t(_mm_movemask_epi8(hits));
  };
  return endsOf(at) | endsOf(at + 16) << 16;
}

// Tier 3, the field reader.

__attribute__((always_inline)) inline void FieldReader::refresh() {
  // Whole blocks are read from every byte before the limit, and so must lie inside the window.
  const uint8_t* limit = runLimit(stream());
  const uint8_t* const windowEnd = stream()->windowEnd;
  codePage_ = stream()->codePage;
  limit_ = buffer()->handle ? (windowEnd - limit < intptr_t(WINDOW_READ_REACH) ? windowEnd - WINDOW_READ_REACH : limit)
                            : stream()->cursor;
  data_ = buffer()->data;
  room_ = buffer()->capacity - buffer()->headroom;
  at_ = stream()->cursor;
  lastTerminator_ = stream()->lastTerminator;
  lastStatus_ = stream()->lastStatus;
  // The mask is made by the first search: none can use it before.
  base_ = at_ - 32;
  ends_ = 0;
}

__attribute__((always_inline)) inline void FieldReader::commit() {
  // Before the first field of a window the stream's position may not follow from its cursor.
  if (at_ != stream()->cursor) moveCursor(stream(), at_);
  stream()->lastTerminator = lastTerminator_;
  stream()->lastStatus = lastStatus_;
}

template <bool KeepText, class Format>
__attribute__((always_inline)) inline Status FieldReader::next(Format, uint32_t* length) {
  if (lastTerminator_ == '\r' && lastStatus_ == STATUS_OK) {
    // The end of the record, reported by the call after its line end.
    growBufferClear(buffer());
    *length = 0;
    lastStatus_ = STATUS_END_OF_RECORD;
    return STATUS_END_OF_RECORD;
  }
  if (takeCommonField<Format, KeepText>(length)) return STATUS_OK;
  commit();
  const Status status = readFieldByCharacters(file_, length);
  refresh();
  return status;
}

template <class Format>
__attribute__((always_inline)) inline uint32_t FieldReader::endsFrom(const uint8_t* at) const {
  uint32_t bits = fieldEndsFrom<Format>(fieldStops<Format>(codePage_), at);
  // Every byte from the limit on ends every search, whatever the window holds there.
  if (limit_ - at < 32) bits |= ~0u << (limit_ - at);
  return bits;
}

template <class Format>
__attribute__((always_inline)) inline const uint8_t* FieldReader::nextEnd(const uint8_t* from) {
  for (;;) {
    if (from - base_ >= 32) {
      base_ = from;
      ends_ = endsFrom<Format>(from);
    } else {
      ends_ &= ~0u << (from - base_);
    }
    // A mask reaching the limit has every bit from it on set, so the blocks stay below it.
    while (ends_ == 0) {
      base_ += 32;
      ends_ = endsFrom<Format>(base_);
    }
    const uint8_t* hit = base_ + __builtin_ctz(ends_);
    if (!Format::lead || *hit < 0x80 || hit >= limit_) return hit;
    // A byte above 0x7F is text: a character of its own, or one with the byte after it when it
    // leads one. A pair that the limit cuts ends the search past the limit, which declines it.
    from = hit + (isLeadByte(codePage_, *hit) ? 2 : 1);
    if (from >= limit_) return from;
  }
}

template <class Format>
__attribute__((always_inline)) inline const uint8_t* FieldReader::nextQuote(const uint8_t* from) const {
  for (;;) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    // The quotation mark is the same in every code page; the search makes no call that it
    // would have to be kept across.
    __m128i hits = _mm_cmpeq_epi8(block, _mm_set1_epi8('"'));
    if (Format::lead) hits = _mm_or_si128(hits, block);
    uint32_t bits = uint32_t(_mm_movemask_epi8(hits));
    // Every byte from the limit on ends every search, whatever the window holds there.
    if (limit_ - from < 16) bits |= limit_ <= from ? ~0u : ~0u << (limit_ - from);
    if (bits == 0) {
      from += 16;
      continue;
    }
    const uint8_t* hit = from + __builtin_ctz(bits);
    if (!Format::lead || *hit < 0x80 || hit >= limit_) return hit;
    from = hit + (isLeadByte(codePage_, *hit) ? 2 : 1);
  }
}

template <class Format>
__attribute__((always_inline)) inline void FieldReader::endField(const uint8_t* end, uint32_t stored,
                                                                 uint32_t* length) {
  int32_t terminator = Format::comma ? ',' : '\t';
  const uint8_t* at = end + 1;
  if (*end == '\r' || *end == '\n') {
    at = pastLineEnd(end);
    terminator = '\r';
  }
  at_ = const_cast<uint8_t*>(at);
  lastTerminator_ = terminator;
  lastStatus_ = STATUS_OK;
  *length = stored;
}

// What a copy writes past the text, two blocks of zeros at most, stays inside the buffer's headroom.
static_assert(GROW_BUFFER_HEADROOM > 2 * 16, "copies stay inside the buffer");

template <class Format, bool KeepText>
__attribute__((always_inline)) inline bool FieldReader::takeCommonField(uint32_t* length) {
  const uint8_t* at = at_;
  if (limit_ - at < 2) return false;
  // In the comma format a blank at the start is dropped.
  if (Format::comma && *at == ' ') return false;
  if (*at == '"') return takeQuotedField<Format>(length);
  const uint8_t* end = nextEnd<Format>(at);
  const uint32_t count = uint32_t(end - at);
  if (end + 1 >= limit_ || count > room_) return false;
  if (KeepText) storePlainText(at, count);
  endField<Format>(end, count, length);
  return true;
}

__attribute__((always_inline)) inline void FieldReader::storePlainText(const uint8_t* at, uint32_t count) {
  // The blocks read stay before the limit's end of the window, and those written inside the
  // buffer's headroom.
  growBufferKeepZeroed(buffer(), count, copyThenZeros<2>(data_, at, count));
}

template <class Format>
bool FieldReader::takeQuotedField(uint32_t* length) {
  const uint8_t* at = at_;
  const uint8_t* const limit = limit_;
  uint8_t* const data = data_;
  uint32_t stored = 0;
  uint32_t written = 0;  // the end of the bytes written: the text, then zeros
  auto append = [&](const uint8_t* from, uint32_t count) {
    written = stored + copyThenZeros<1>(data + stored, from, count);
    stored += count;
  };
  // Runs up to each quotation mark; a doubled one stands for one, a single one closes.
  for (++at;;) {
    const uint8_t* quote = nextQuote<Format>(at);
    const uint32_t count = uint32_t(quote - at);
    if (quote + 1 >= limit || stored + count + 1 > room_) {
      growBufferWritten(buffer(), written);
      return false;
    }
    append(at, count);
    at = quote + 1;
    if (*at != '"') break;
    data[stored++] = '"';
    if (stored > written) written = stored;
    ++at;
  }
  // After the closing quotation mark the field goes on unquoted.
  const uint8_t* end = nextEnd<Format>(at);
  const uint32_t count = uint32_t(end - at);
  if (end + 1 >= limit || stored + count > room_) {
    growBufferWritten(buffer(), written);
    return false;
  }
  append(at, count);
  growBufferKeep(buffer(), written);
  endField<Format>(end, stored, length);
  return true;
}

// Tiers 1 and 2, the plain runs of a record and their quoted run; readRecordFields drives them.

// A plain run's blocks from a point at or before the mark stay in the window, and a new field
// buffer takes every field before the mark.
static_assert(WINDOW_READ_REACH <= STREAM_MARK_RESERVE, "blocks inside the window");
static_assert(FIELD_TEXT_CAPACITY - GROW_BUFFER_HEADROOM >= STREAM_MARK_SPAN, "fields inside the buffer");

// Whether a field at `at`, after a field that ended as given, is taken by a plain run: not with
// lead bytes in the code page, nor where the record's end waits to be reported, and only at or
// before the window's last line end mark, whose bytes before it all fit in the buffer.
template <class Format>
__attribute__((always_inline)) inline bool plainRunAt(const DelimitedFile* file, const uint8_t* at,
                                                      int32_t lastTerminator, uint16_t lastStatus) {
  const uint8_t* const mark = file->stream.lastLineEnd;
  return !Format::lead && (lastTerminator != '\r' || lastStatus != STATUS_OK) && at <= mark &&
         uint32_t(mark - file->stream.window) < file->fieldText.capacity - file->fieldText.headroom;
}

template <class Format>
__attribute__((always_inline)) inline bool FieldReader::beforeMark() const {
  return plainRunAt<Format>(file_, at_, lastTerminator_, lastStatus_);
}

// A field of a plain run ended by its delimiter, the stream's cursor at `at` past it.
inline void reportDelimiter(TextStream* stream, uint8_t* at, int32_t delimiter) {
  moveCursor(stream, at);
  stream->lastTerminator = delimiter;
  stream->lastStatus = STATUS_OK;
}

// What a plain run writes to the buffer lies before the mark's span, with a copy's overshoot:
// whole blocks of zeros from the payload's start, 64 bytes past it at the least, stay inside.
static_assert(GROW_BUFFER_HEADROOM >= 2 * WINDOW_READ_REACH + 64, "clearing inside the buffer");

// A line's end taken by a plain run, the stream's cursor at `at` past it: the record's end
// reported at once, as the call after the line end would report it, and the buffer cleared by
// whole blocks.
inline void reportLineEnd(TextStream* stream, GrowBuffer* buffer, uint8_t* at) {
  moveCursor(stream, at);
  stream->lastTerminator = '\r';
  stream->lastStatus = STATUS_END_OF_RECORD;
  zeroBlocks(buffer->data, buffer->dirty);
  buffer->dirty = 0;
}

// A quoted field of a plain run, its opening quotation mark at `at`: the text stored at data, each
// doubled mark as one, then what follows the closing mark up to the field's end, with zeros after
// the text up to the end of the bytes written before (`dirty`) and past it. Gives the byte that
// ends the field (its delimiter or line end) with the text's length, or no end, with `dirty` raised
// to what it wrote, where the field may reach past the window's last line end mark or its text
// goes on for more than 32 bytes after the closing mark: the general reader then takes it.
struct RunField {
  const uint8_t* end;
  uint32_t length;
  uint32_t dirty;
};
template <class Format>
__attribute__((noinline)) RunField takeQuotedRunField(const CodePageTable* codePage, const uint8_t* at,
                                                      const uint8_t* mark, uint8_t* data, uint32_t capacity,
                                                      uint32_t dirty) {
  const __m128i quote = vectorOf(codePage->quoteMarks.first);
  uint32_t stored = 0;
  uint32_t written = dirty;
  const uint8_t* from = at + 1;
  for (;;) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const uint32_t marks = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quote)));
    const uint32_t count = marks == 0 ? 16 : uint32_t(__builtin_ctz(marks));
    if (from + count >= mark) return {nullptr, 0, written};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + stored), block);
    if (stored + 16 > written) written = stored + 16;
    stored += count;
    from += count;
    if (marks == 0) continue;
    // A doubled mark stands for one; a single one closes the section.
    if (from[1] != '"') break;
    data[stored++] = '"';
    from += 2;
  }
  // After the closing mark the field goes on unquoted: its end is the mark at the latest.
  const uint8_t* const after = from + 1;
  const uint32_t ends = fieldEndsFrom<Format>(fieldStops<Format>(codePage), after);
  if (ends == 0) return {nullptr, 0, written};
  const uint8_t* const end = after + __builtin_ctz(ends);
  const uint32_t count = uint32_t(end - after);
  zeroDirtyPast(data, capacity, written, stored + copyThenZeros<2>(data + stored, after, count));
  return {end, stored + count, stored + count};
}
