// Delimited text engine: the record reader behind getRecordZOV. It positions the stream by one
// of five modes, reads one record with the field scanner and hands every non-empty field to the
// host's field callback. Calls the text stream and the field scanner.
#pragma once
#include <cstddef>

#include "../interface/entrypoints.h"
#include "../portability/status.h"

#pragma pack(push, 1)
struct RecordRequest {
  FieldCallback fieldCallback;
  int16_t mode;
  int16_t targetRecord;
  uint16_t unused8;
  uint16_t progress;
};

struct FieldValue {
  int16_t fieldNumber;
  uint16_t word2;
  uint16_t word4;
  uint16_t valueType;
  uint16_t word8;
  int16_t word10;
  uint16_t word12;
  uint16_t word14;
  uint32_t length;  // the text's bytes plus its terminating zero
  uint32_t word20;
  uint32_t word24;
  uint32_t word28;
  const char* text;
  uint32_t word36;
};
#pragma pack(pop)
static_assert(sizeof(RecordRequest) == 12, "RecordRequest layout");
static_assert(offsetof(RecordRequest, mode) == 4 && offsetof(RecordRequest, progress) == 10, "RecordRequest layout");
static_assert(sizeof(FieldValue) == 40, "FieldValue crosses the module boundary");
static_assert(offsetof(FieldValue, valueType) == 6 && offsetof(FieldValue, length) == 16, "FieldValue layout");
static_assert(offsetof(FieldValue, text) == 32, "FieldValue layout");

enum : int16_t { MODE_FIRST = 1, MODE_NEXT = 2, MODE_PREVIOUS = 3, MODE_LAST = 4, MODE_GO_TO = 5 };
constexpr uint16_t VALUE_TYPE_TEXT = 1;

Status readRecord(RecordRequest* request);
