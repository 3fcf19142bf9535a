// Delimited text engine: the field scanner, the module's only reader of fields. Each call reads
// one field of the current instance's stream into its fieldText buffer, or reports the end of a
// record or of the data. Calls the text stream, the growable buffer and the memory check.
#pragma once
#include "../interface/instance.h"
#include "../portability/status.h"

// 0 with a field (its length in bytes), 502 once after each record, 501 after the last.
Status readField(uint32_t* length);

// Reads the fields of an instance one after another, each exactly as readField reads it, for the
// readers that go field after field while nothing else moves the stream. The common fields
// (single-byte text, unquoted or quoted from the first byte, ending with the second byte of a
// line end inside the window's run) are taken straight from the window, found through masks of
// the bytes that end them, 32 bytes at a time; all else goes one character at a time.
class FieldReader {
 public:
  explicit FieldReader(InstanceState* instance)
      : stream_(&instance->stream),
        text_(&instance->fieldText),
        comma_(instance->commaFlag == 1),
        windowEnd_(stream_->window + STREAM_WINDOW_SIZE) {
    refresh();
  }
  Status next(uint32_t* length);

 private:
  // What the common fields need of the stream and the buffer, taken again after any other reading.
  void refresh();
  bool takeCommonField(uint32_t* length);
  // The first quotation mark (quotes_) or delimiter or line end (ends_) at or after from; where
  // the code page has lead bytes, also any byte above 0x7F. From the limit on every byte is one.
  const uint8_t* nextStop(const uint8_t* from, const uint32_t& mask);
  void load(const uint8_t* at);

  TextStream* stream_;
  GrowBuffer* text_;
  const bool comma_;
  const uint8_t* const windowEnd_;
  const uint8_t* limit_;  // the stream's run limit, or less so that blocks fit in the window
  uint8_t* data_;         // the field buffer's payload
  uint32_t room_;         // the longest text it takes with its headroom kept
  const uint8_t* base_;   // the masks describe the 32 bytes from here
  uint32_t quotes_ = 0;
  uint32_t ends_ = 0;
};

// Reads from the stream's cursor one character at a time, after the check for the end of the data.
Status readFieldByCharacters(uint32_t* length);

__attribute__((always_inline)) inline void FieldReader::refresh() {
  // Whole blocks are read from every byte before the limit, and so must lie inside the window.
  const uint8_t* limit = runLimit(stream_);
  limit_ = text_->handle ? (windowEnd_ - limit < intptr_t(PADDED_COPY_REACH) ? windowEnd_ - PADDED_COPY_REACH : limit)
                         : stream_->cursor;
  data_ = text_->data;
  room_ = text_->capacity - text_->headroom;
  base_ = nullptr;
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
  const Status status = readFieldByCharacters(length);
  refresh();
  return status;
}

__attribute__((always_inline)) inline void FieldReader::load(const uint8_t* at) {
  const intptr_t left = limit_ - at;
  // Every byte from the limit on ends every search, whatever the window holds there.
  const uint32_t beyond = left <= 0 ? ~0u : left >= 32 ? 0 : ~0u << left;
  const StopBytes& stops = comma_ ? commaFieldStops : tabFieldStops;
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
  auto endsOf = [&](__m128i block) {
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, stops.first), _mm_cmpeq_epi8(block, stops.second));
    return uint32_t(_mm_movemask_epi8(_mm_or_si128(hits, _mm_cmpeq_epi8(block, stops.third))));
  };
  auto quotesOf = [&](__m128i block) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quotedStops.first)));
  };
  uint32_t highs = beyond;
  if (quotedStops.highBytes) highs |= uint32_t(_mm_movemask_epi8(low)) | uint32_t(_mm_movemask_epi8(high)) << 16;
  base_ = at;
  ends_ = endsOf(low) | endsOf(high) << 16 | highs;
  quotes_ = quotesOf(low) | quotesOf(high) << 16 | highs;
}

__attribute__((always_inline)) inline const uint8_t* FieldReader::nextStop(const uint8_t* from, const uint32_t& mask) {
  for (;;) {
    uintptr_t offset = uintptr_t(from) - uintptr_t(base_);
    if (offset >= 32) {
      load(from);
      offset = 0;
    }
    const uint32_t bits = mask >> offset;
    if (bits != 0) return from + __builtin_ctz(bits);
    from = base_ + 32;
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
      const uint8_t* quote = nextStop(at, quotes_);
      const uint32_t count = uint32_t(quote - at);
      if (quote + 1 >= limit || *quote != '"' || stored + count + 1 > room_) {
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
  const uint8_t* end = nextStop(at, ends_);
  const uint32_t count = uint32_t(end - at);
  if (end + 1 >= limit || *end >= 0x80 || stored + count > room_) {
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
