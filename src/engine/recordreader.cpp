// Delimited text engine: the record reader.
//
// Sequential reading goes by the field scanner's records. The other modes go by lines: they pass
// over lines with skipLine, which knows nothing of quotation marks, after a rewind unless they
// move forward.
#include "recordreader.h"

#include <cstring>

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

template <class Format>
Status deliverRecord(DelimitedFile* file, Format format, RecordRequest* request) {
  return readRecordFields(file, format, [&](int16_t fieldNumber, const uint8_t* text, uint32_t length) {
    FieldValue value;
    std::memcpy(&value, &FIELD_VALUE_TEMPLATE, sizeof value);
    value.fieldNumber = fieldNumber;
    value.length = length + 1;
    value.text = reinterpret_cast<const char*>(text);
    request->fieldCallback(&value);
  });
}

}  // namespace

Status readRecord(DelimitedFile* file, RecordRequest* request) {
  TextStream* text = &file->stream;
  const Status status = inFieldFormat(file, [&](auto format) { return deliverRecord(file, format, request); });
  if (text->fileSize != 0) request->progress = progressOf(text);
  text->recordNumber += 1;
  return status == STATUS_END_OF_RECORD ? STATUS_OK : status;
}
