// Delimited text engine: the record reader. It positions the file's stream by one of five modes,
// reads one record with the field scanner's tiers and hands every non-empty field to a sink of the
// caller's (the interface's, which fills the host's records), called inline. The rules of a
// record are its own: a field is counted in the numbering whether or not it has text, only a
// field with text is delivered, and a line without text is passed over as no record. Calls the
// text stream and the field scanner.
#pragma once
#include "delimitedfile.h"
#include "fastfields.h"
#include "textstream.h"

// The modes that move the stream before they read the record they reach; the fifth mode reads
// the next record (readNextRecord).
enum class RecordMove { First, Previous, Last, GoTo };

// Puts the stream where the move's record starts (target: the record that GoTo names): false
// when the move reaches no record. recordNumber: what the stream counts once that record is read.
bool placeForMove(DelimitedFile* file, RecordMove move, int32_t target, int32_t* recordNumber);

// The fields of a record that a plain run does not take, one by one until a plain run can go on
// (status 0) or the record has ended: a quoted field that closes before the window's last line
// end mark in one piece, every other field by the field reader. Counts the fields and those with
// text in fieldNumber and delivered, which it is handed by address: a small record returned by
// value would be copied in one load over several stores. Apart from the plain runs, so that their
// loop is built alone.
template <class Format, class Deliver>
__attribute__((noinline)) Status readOtherFields(DelimitedFile* file, Format format, int32_t* fieldNumber,
                                                 int32_t* delivered, Deliver& deliver) {
  TextStream* const stream = &file->stream;
  GrowBuffer* const buffer = &file->fieldText;
  // A code page with lead bytes has no plain runs, and so no quoted run either.
  if constexpr (!Format::lead) {
    uint8_t* at = stream->cursor;
    if (*at == '"' && plainRunAt<Format>(file, at, stream->lastTerminator, stream->lastStatus)) {
      const RunField field =
          takeQuotedRunField<Format>(stream->codePage, at, stream->lastLineEnd, buffer->data, buffer->capacity,
                                     buffer->dirty);
      buffer->dirty = field.dirty;
      if (field.end) {
        at = const_cast<uint8_t*>(field.end) + 1;
        ++*fieldNumber;
        if (field.length != 0) {
          ++*delivered;
          deliver(*fieldNumber, buffer->data, field.length);
        }
        constexpr int32_t delimiter = Format::comma ? ',' : '\t';
        if (*field.end == delimiter) {
          reportDelimiter(stream, at, delimiter);
          return STATUS_OK;
        }
        reportLineEnd(stream, buffer, const_cast<uint8_t*>(pastLineEnd(field.end)));
        if (*delivered != 0) return STATUS_END_OF_RECORD;
        *fieldNumber = 0;  // a line without text is passed over
        return STATUS_OK;
      }
    }
  }
  FieldReader fields(file);
  for (;;) {
    uint32_t length;
    const Status status = fields.next(format, &length);
    if (length != 0) {
      ++*delivered;
      ++*fieldNumber;
      deliver(*fieldNumber, buffer->data, length);
    } else if (status == STATUS_END_OF_RECORD && *delivered == 0) {
      *fieldNumber = 0;  // a line without text is passed over
    } else if (status != STATUS_OK) {
      fields.commit();
      return status;
    } else {
      ++*fieldNumber;
    }
    if (fields.beforeMark<Format>()) break;
  }
  fields.commit();
  return STATUS_OK;
}

// The fields of one record from the stream's cursor, each exactly as readField reads it: every
// field with text goes to deliver(fieldNumber, text, length) while its text lies in the buffer,
// empty fields are counted, and a line without text is passed over. Returns 502 after the
// record's end (which it reports at once), or 501; the stream is up to date after the return.
template <class Format, class Deliver>
__attribute__((always_inline)) inline Status readRecordFields(DelimitedFile* file, Format format, Deliver deliver) {
  TextStream* const stream = &file->stream;
  GrowBuffer* const buffer = &file->fieldText;
  int32_t delivered = 0;
  int32_t fieldNumber = 0;
  // Taken once a record: reached through the stream at each of the mask's blocks, the table
  // would cost a load more there, since every sink may change what the stream holds.
  const StopBytes* const fieldEnds = &fieldStops<Format>(stream->codePage);
  for (;;) {
    uint8_t* at = stream->cursor;
    if (plainRunAt<Format>(file, at, stream->lastTerminator, stream->lastStatus)) {
      // Plain fields one after another by a mask of the 32 bytes after a point, whose ends
      // before the cursor are cleared as the fields pass them, until a field that is not plain or
      // the line's end. Each of them ends at or before the mark, so none is tested against the
      // run's limit or the buffer's room, and the mask needs no bits for the limit.
      constexpr uint8_t delimiter = Format::comma ? ',' : '\t';
      uint8_t* const data = buffer->data;
      const uint32_t capacity = buffer->capacity;
      // The buffer's count of bytes that may not be zero, which no one else sees meanwhile.
      uint32_t dirty = buffer->dirty;
      const uint8_t* base = at - 32;
      uint32_t ends = 0;
      int32_t terminator = 0;
      for (;;) {
        if ((Format::comma && *at == ' ') || *at == '"') break;
        while (ends == 0) {
          base += 32;
          ends = fieldEndsFrom<Format>(*fieldEnds, base);
        }
        const uint8_t* const end = base + __builtin_ctz(ends);
        const uint32_t count = uint32_t(end - at);
        // The blocks read stay inside the window, and those written inside the buffer's
        // headroom; past them the payload is zero up to the dirty end, kept here.
        zeroDirtyPast(data, capacity, dirty, copyThenZeros<2>(data, at, count));
        dirty = count;
        ends &= ends - 1;
        at = const_cast<uint8_t*>(end) + 1;
        ++fieldNumber;
        if (count != 0) {
          ++delivered;
          deliver(fieldNumber, data, count);
        }
        terminator = *end;
        if (terminator == delimiter) continue;
        at = const_cast<uint8_t*>(pastLineEnd(end));
        terminator = '\r';
        break;
      }
      buffer->dirty = dirty;
      if (terminator == '\r') {
        reportLineEnd(stream, buffer, at);
        if (delivered != 0) return STATUS_END_OF_RECORD;
        fieldNumber = 0;  // a line without text is passed over
        continue;
      }
      if (terminator != 0) reportDelimiter(stream, at, terminator);
    }
    const Status status = readOtherFields(file, format, &fieldNumber, &delivered, deliver);
    if (status != STATUS_OK) return status;
  }
}

// The record at the stream's cursor: sink(fieldNumber, text, length) for each field with text,
// while its text lies in the field buffer. 0, or 501 after the last record; sets progress unless
// the file is empty.
template <class Sink>
__attribute__((always_inline)) inline Status readRecord(DelimitedFile* file, Sink& sink, uint16_t* progress) {
  TextStream* text = &file->stream;
  const Status status = inFieldFormat(file, [&](auto format) { return readRecordFields(file, format, sink); });
  if (text->fileSize != 0) *progress = progressOf(text);
  text->recordNumber += 1;
  return status == STATUS_END_OF_RECORD ? STATUS_OK : status;
}

// The record that the move reaches, or 501.
template <class Sink>
Status readRecordAfterMove(DelimitedFile* file, RecordMove move, int32_t target, Sink& sink, uint16_t* progress) {
  int32_t recordNumber;
  if (!placeForMove(file, move, target, &recordNumber)) return STATUS_END_OF_FILE;
  const Status status = readRecord(file, sink, progress);
  file->stream.recordNumber = recordNumber;
  return status;
}

// The record after the last one read (the header row passed over first), or with a continuous
// file the first one again after the last.
template <class Sink>
__attribute__((always_inline)) inline Status readNextRecord(DelimitedFile* file, Sink& sink, uint16_t* progress) {
  if (file->hasHeaderRow && file->stream.recordNumber == 0) skipHeader(file);
  Status status = readRecord(file, sink, progress);
  if (status == STATUS_END_OF_FILE && file->continuous)
    status = readRecordAfterMove(file, RecordMove::First, 0, sink, progress);
  return status;
}
