// Delimited text engine: the record reader. It positions the file's stream by one of five modes,
// reads one record with the field scanner and hands every non-empty field to a sink of the
// caller's (the interface's, which fills the host's records), called inline. Calls the text stream
// and the field scanner.
#pragma once
#include "delimitedfile.h"
#include "fieldscanner.h"
#include "textstream.h"

// The modes that move the stream before they read the record they reach; the fifth mode reads
// the next record (readNextRecord).
enum class RecordMove { First, Previous, Last, GoTo };

// Puts the stream where the move's record starts (target: the record that GoTo names): false
// when the move reaches no record. recordNumber: what the stream counts once that record is read.
bool placeForMove(DelimitedFile* file, RecordMove move, int32_t target, int32_t* recordNumber);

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
  if (file->hasHeaderRow && file->stream.recordNumber == 0) skipHeader(&file->stream);
  Status status = readRecord(file, sink, progress);
  if (status == STATUS_END_OF_FILE && file->continuous)
    status = readRecordAfterMove(file, RecordMove::First, 0, sink, progress);
  return status;
}
