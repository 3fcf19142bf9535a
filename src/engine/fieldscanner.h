// Delimited text engine: the field scanner, the module's only reader of fields. Each call reads
// one field of the file's stream into its fieldText buffer, or reports the end of a record or of
// the data. Calls the text stream, the growable buffer and the memory check.
#pragma once
#include "../portability/status.h"
#include "delimitedfile.h"

// 0 with a field (its length in bytes), 502 once after each record, 501 after the last.
Status readField(DelimitedFile* file, uint32_t* length);

// Reads the fields of a file one after another, each exactly as readField reads it, for the
// readers that go field after field while nothing else moves the stream. The common fields
// (unquoted or quoted from the first byte, ending with the second byte of a line end inside the
// window's run) are taken straight from the window, found through masks of the bytes that end
// them, 16 bytes at a time; all else goes one character at a time.
class FieldReader {
 public:
  explicit FieldReader(DelimitedFile* file)
      : file_(file),
        stream_(&file->stream),
        text_(&file->fieldText),
        comma_(file->commaFlag == 1),
        windowEnd_(stream_->window + STREAM_WINDOW_SIZE) {
    refresh();
  }
  Status next(uint32_t* length);

 private:
  // What the common fields need of the stream and the buffer, taken again after any other reading.
  void refresh();
  bool takeCommonField(uint32_t* length);
  // The first quotation mark (quotes) or delimiter or line end at or after from, 16 bytes at a
  // time, passing over the characters of a double-byte code page. From the limit on every byte is
  // one. Unlike scanRun it reads past the limit, inside the window, and so needs no tail.
  template <bool quotes>
  const uint8_t* nextStop(const uint8_t* from) const;

  DelimitedFile* const file_;
  TextStream* stream_;
  GrowBuffer* text_;
  const bool comma_;
  const uint8_t* const windowEnd_;
  const uint8_t* limit_;  // the stream's run limit, or less so that blocks fit in the window
  uint8_t* data_;         // the field buffer's payload
  uint32_t room_;         // the longest text it takes with its headroom kept
};

// Reads from the stream's cursor one character at a time, after the check for the end of the data.
Status readFieldByCharacters(DelimitedFile* file, uint32_t* length);

__attribute__((always_inline)) inline void FieldReader::refresh() {
  // Whole blocks are read from every byte before the limit, and so must lie inside the window.
  const uint8_t* limit = runLimit(stream_);
  limit_ = text_->handle ? (windowEnd_ - limit < intptr_t(PADDED_COPY_REACH) ? windowEnd_ - PADDED_COPY_REACH : limit)
                         : stream_->cursor;
  data_ = text_->data;
  room_ = text_->capacity - text_->headroom;
}

__attribute__((always_inline)) inline Status FieldReader::next(uint32_t* length) {
  if (stream_->lastTerminator == '\r' && stream_->lastStatus == STATUS_OK) {
    // The end of the record, reported by the call after its line end.
    growBufferClear(text_);
    *length = 0;
    stream_->lastStatus = STATUS_END_OF_RECORD;
    return STATUS_END_OF_RECORD;
  }
  if (takeCommonField(length)) return STATUS_OK;
  const Status status = readFieldByCharacters(file_, length);
  refresh();
  return status;
}

template <bool quotes>
__attribute__((always_inline)) inline const uint8_t* FieldReader::nextStop(const uint8_t* from) const {
  for (;;) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i hits;
    if (quotes) {
      hits = _mm_cmpeq_epi8(block, quotedStops.first);
    } else {
      const StopBytes& stops = comma_ ? commaFieldStops : tabFieldStops;
      hits = _mm_or_si128(_mm_cmpeq_epi8(block, stops.first), _mm_cmpeq_epi8(block, stops.second));
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, stops.third));
    }
    if (leadBytesInCodePage) hits = _mm_or_si128(hits, block);
    uint32_t bits = uint32_t(_mm_movemask_epi8(hits));
    // Every byte from the limit on ends every search, whatever the window holds there.
    if (limit_ - from < 16) bits |= limit_ <= from ? ~0u : ~0u << (limit_ - from);
    if (bits == 0) {
      from += 16;
      continue;
    }
    const uint8_t* hit = from + __builtin_ctz(bits);
    if (!leadBytesInCodePage || *hit < 0x80 || hit >= limit_) return hit;
    // A byte above 0x7F is text: a character of its own, or one with the byte after it when it
    // leads one. A pair that the limit cuts ends the search past the limit, which declines it.
    from = hit + (isLeadByte(*hit) ? 2 : 1);
  }
}

__attribute__((always_inline)) inline bool FieldReader::takeCommonField(uint32_t* length) {
  const uint8_t* at = stream_->cursor;
  const uint8_t* const limit = limit_;
  if (limit - at < 2) return false;
  // In the comma format a blank at the start is dropped.
  if (comma_ && *at == ' ') return false;
  uint8_t* const data = data_;
  uint32_t stored = 0;
  uint32_t written = 0;  // the end of the bytes written: the text, then zeros
  auto append = [&](const uint8_t* from, uint32_t count) {
    written = stored + copyPadded(data + stored, from, count);
    stored += count;
  };
  // What a padded copy writes past the text stays inside the buffer's headroom.
  static_assert(GROW_BUFFER_HEADROOM > PADDED_COPY_REACH, "padded copies stay inside the buffer");
  if (*at == '"') {
    // Runs up to each quotation mark; a doubled one stands for one, a single one closes.
    for (++at;;) {
      const uint8_t* quote = nextStop<true>(at);
      const uint32_t count = uint32_t(quote - at);
      if (quote + 1 >= limit || stored + count + 1 > room_) {
        growBufferWritten(text_, written);
        return false;
      }
      append(at, count);
      at = quote + 1;
      if (*at != '"') break;
      data[stored++] = '"';
      if (stored > written) written = stored;
      ++at;
    }
  }
  // After a closing quotation mark the field goes on unquoted.
  const uint8_t* end = nextStop<false>(at);
  const uint32_t count = uint32_t(end - at);
  if (end + 1 >= limit || stored + count > room_) {
    growBufferWritten(text_, written);
    return false;
  }
  append(at, count);
  growBufferKeep(text_, written);
  int32_t terminator = comma_ ? ',' : '\t';
  at = end + 1;
  if (*end == '\r' || *end == '\n') {
    if (*at == (*end == '\r' ? '\n' : '\r')) ++at;
    terminator = '\r';
  }
  stream_->cursor = const_cast<uint8_t*>(at);
  stream_->position = stream_->windowFilePosition + uint32_t(at - stream_->windowStart);
  stream_->lastTerminator = terminator;
  stream_->lastStatus = STATUS_OK;
  *length = stored;
  return true;
}
