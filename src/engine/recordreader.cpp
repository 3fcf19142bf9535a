// Delimited text engine: the record reader.
//
// Sequential reading goes by the field scanner's records. The other modes go by lines: they pass
// over lines with skipLine, which knows nothing of quotation marks, after a rewind unless they
// move forward.
#include "recordreader.h"

#include <cstddef>

#include "fieldscanner.h"
#include "textstream.h"

namespace {

void skipHeaderIfAny(DelimitedFile* file) {
  if (file->hasHeaderRow) skipHeader(&file->stream);
}

// A negative count never reaches 0, so the skipping runs to the end of the data.
void skipLines(TextStream* stream, int32_t count) {
  while (count != 0) {
    if (skipLine(stream) != STATUS_OK) return;
    --count;
  }
}

}  // namespace

Status readFirstRecord(DelimitedFile* file, RecordRequest* request) {
  rewindStream(&file->stream);
  skipHeaderIfAny(file);
  Status status = readRecord(file, request);
  file->stream.recordNumber = 1;
  return status;
}

Status readPreviousRecord(DelimitedFile* file, RecordRequest* request) {
  TextStream* stream = &file->stream;
  int32_t target = stream->recordNumber - 1;
  rewindStream(stream);
  skipHeaderIfAny(file);
  if (target - 1 < 0) return STATUS_END_OF_FILE;
  skipLines(stream, target - 1);
  Status status = readRecord(file, request);
  stream->recordNumber = target;
  return status;
}

Status readLastRecord(DelimitedFile* file, RecordRequest* request) {
  TextStream* stream = &file->stream;
  int32_t target = int32_t(file->fieldStats.recordCount) - 1;
  rewindStream(stream);
  skipHeaderIfAny(file);
  int32_t lines = file->hasHeaderRow ? target - 1 : target;
  if (lines < 0) return STATUS_END_OF_FILE;
  skipLines(stream, lines);
  Status status = readRecord(file, request);
  stream->recordNumber = file->hasHeaderRow ? target : target + 1;
  return status;
}

Status readRecordAt(DelimitedFile* file, RecordRequest* request) {
  TextStream* stream = &file->stream;
  int32_t target = request->targetRecord;
  int32_t next = stream->recordNumber + 1;
  int32_t lines = 0;
  if (next < target) {
    lines = target - next;
  } else if (next > target) {
    rewindStream(stream);
    skipHeaderIfAny(file);
    lines = target - 1;
  }
  skipLines(stream, lines);
  Status status = readRecord(file, request);
  stream->recordNumber = target;
  return status;
}

namespace {

// Past its first 16 bytes the template is zero but for the length and the text, so a field's
// record is three stores: the template's head with the field's number, the length, the text.
static_assert(offsetof(FieldValue, length) == 16 && offsetof(FieldValue, text) == 32 && sizeof(FieldValue) == 40,
              "the record's layout");
static_assert(FIELD_VALUE_TEMPLATE.length == 0 && FIELD_VALUE_TEMPLATE.word20 == 0 && FIELD_VALUE_TEMPLATE.word24 == 0 &&
                  FIELD_VALUE_TEMPLATE.word28 == 0 && FIELD_VALUE_TEMPLATE.text == nullptr &&
                  FIELD_VALUE_TEMPLATE.word36 == 0 && FIELD_VALUE_TEMPLATE.fieldNumber == 0,
              "the template's words past its head");

template <class Format>
Status deliverRecord(DelimitedFile* file, Format format, RecordRequest* request) {
  return readRecordFields(file, format, [&](int16_t fieldNumber, const uint8_t* text, uint32_t length) {
    FieldValue value;
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&FIELD_VALUE_TEMPLATE));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&value), _mm_insert_epi16(head, fieldNumber, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&value.length), _mm_cvtsi32_si128(int(length + 1)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&value.text), _mm_cvtsi32_si128(int(reinterpret_cast<uintptr_t>(text))));
    request->fieldCallback(&value);
  });
}

// The record at the stream's cursor, inline in both of its readers, so that the next record,
// which a host reading a file asks for once a record, takes one call.
__attribute__((always_inline)) inline Status readRecordHere(DelimitedFile* file, RecordRequest* request) {
  TextStream* text = &file->stream;
  const Status status = inFieldFormat(file, [&](auto format) { return deliverRecord(file, format, request); });
  if (text->fileSize != 0) request->progress = progressOf(text);
  text->recordNumber += 1;
  return status == STATUS_END_OF_RECORD ? STATUS_OK : status;
}

}  // namespace

Status readRecord(DelimitedFile* file, RecordRequest* request) { return readRecordHere(file, request); }

Status readNextRecord(DelimitedFile* file, RecordRequest* request) {
  if (file->hasHeaderRow && file->stream.recordNumber == 0) skipHeader(&file->stream);
  Status status = readRecordHere(file, request);
  if (status == STATUS_END_OF_FILE && file->continuous) status = readFirstRecord(file, request);
  return status;
}
