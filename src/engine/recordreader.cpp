// Delimited text engine: the record reader.
//
// Sequential reading goes by the field scanner's records. The other modes go by lines: they pass
// over lines with skipLine, which knows nothing of quotation marks, after a rewind unless they
// move forward.
#include "recordreader.h"

#include <cstring>

#include "../interface/frame.h"
#include "../interface/instance.h"
#include "fieldscanner.h"
#include "textstream.h"

namespace {

// What every delivered field holds, before its number, length and text are set: copied whole.
constexpr FieldValue TEXT_VALUE = {0, 0, 1, VALUE_TYPE_TEXT, 0, -4, 1, 0, 0, 0, 0, 0, nullptr, 0};

bool hasHeader() { return currentInstance->mapInfo.hasHeaderRow != 0; }

void skipHeaderIfAny() {
  if (hasHeader()) skipHeader();
}

// A negative count never reaches 0, so the skipping runs to the end of the data.
void skipLines(int32_t count) {
  while (count != 0) {
    if (skipLine() != STATUS_OK) return;
    --count;
  }
}

TextStream* stream() { return &currentInstance->stream; }

Status readFirst(RecordRequest* request) {
  rewindStream(stream());
  skipHeaderIfAny();
  Status status = readRecord(request);
  stream()->recordNumber = 1;
  return status;
}

Status readNext(RecordRequest* request) {
  if (hasHeader() && stream()->recordNumber == 0) skipHeader();
  Status status = readRecord(request);
  if (status == STATUS_END_OF_FILE && currentInstance->option == OPTION_CONTINUOUS) status = readFirst(request);
  return status;
}

Status readPrevious(RecordRequest* request) {
  int32_t target = stream()->recordNumber - 1;
  rewindStream(stream());
  skipHeaderIfAny();
  if (target - 1 < 0) return STATUS_END_OF_FILE;
  skipLines(target - 1);
  Status status = readRecord(request);
  stream()->recordNumber = target;
  return status;
}

Status readLast(RecordRequest* request) {
  int32_t target = int32_t(currentInstance->fieldStats.recordCount) - 1;
  rewindStream(stream());
  skipHeaderIfAny();
  int32_t lines = hasHeader() ? target - 1 : target;
  if (lines < 0) return STATUS_END_OF_FILE;
  skipLines(lines);
  Status status = readRecord(request);
  stream()->recordNumber = hasHeader() ? target : target + 1;
  return status;
}

Status readGoTo(RecordRequest* request) {
  int32_t target = request->targetRecord;
  int32_t next = stream()->recordNumber + 1;
  int32_t lines = 0;
  if (next < target) {
    lines = target - next;
  } else if (next > target) {
    rewindStream(stream());
    skipHeaderIfAny();
    lines = target - 1;
  }
  skipLines(lines);
  Status status = readRecord(request);
  stream()->recordNumber = target;
  return status;
}

}  // namespace

Status readRecord(RecordRequest* request) {
  InstanceState* instance = currentInstance;
  TextStream* text = &instance->stream;
  FieldReader fields(instance);
  int16_t delivered = 0;
  int16_t fieldNumber = 0;
  Status status;
  for (;;) {
    uint32_t length;
    status = fields.next(&length);
    if (length == 0) {
      if (status == STATUS_END_OF_RECORD && delivered == 0) {
        fieldNumber = 0;  // a line without text is passed over
        continue;
      }
      if (status != STATUS_OK) break;
      ++fieldNumber;
      continue;
    }
    ++delivered;
    ++fieldNumber;
    FieldValue value;
    std::memcpy(&value, &TEXT_VALUE, sizeof value);
    value.fieldNumber = fieldNumber;
    value.length = length + 1;
    value.text = reinterpret_cast<const char*>(instance->fieldText.data);
    request->fieldCallback(&value);
  }
  if (text->fileSize != 0) {
    // A file that grew after it was opened must not show more than all of it.
    uint64_t percent = uint64_t(text->position) * 100 / text->fileSize;
    request->progress = uint16_t(percent < 100 ? percent : 100);
  }
  text->recordNumber += 1;
  return status == STATUS_END_OF_RECORD ? STATUS_OK : status;
}

extern "C" int32_t WINAPI getRecordZOV(HostContext* context, RecordRequest* request) {
  return runInstanceEntry(context, [&] {
    if (currentInstance->direction == DIRECTION_WRITE) return STATUS_OK;
    switch (request->mode) {
      case MODE_FIRST: return readFirst(request);
      case MODE_NEXT: return readNext(request);
      case MODE_PREVIOUS: return readPrevious(request);
      case MODE_LAST: return readLast(request);
      case MODE_GO_TO: return readGoTo(request);
      default: return STATUS_OK;
    }
  });
}
