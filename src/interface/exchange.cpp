// Plug-in interface: the adapters between the host's records and the engine.
#include "exchange.h"

#include <cstring>

#include "../engine/fieldmap.h"
#include "../engine/recordreader.h"
#include "../engine/recordwriter.h"
#include "../portability/text.h"
#include "fielddefs.h"

namespace {

// Past its first 16 bytes the template is zero but for the length and the text, so a field's
// record is three stores: the template's head with the field's number, the length, the text.
static_assert(offsetof(FieldValue, length) == 16 && offsetof(FieldValue, text) == 32 && sizeof(FieldValue) == 40,
              "the record's layout");
static_assert(FIELD_VALUE_TEMPLATE.length == 0 && FIELD_VALUE_TEMPLATE.word20 == 0 && FIELD_VALUE_TEMPLATE.word24 == 0 &&
                  FIELD_VALUE_TEMPLATE.word28 == 0 && FIELD_VALUE_TEMPLATE.text == nullptr &&
                  FIELD_VALUE_TEMPLATE.word36 == 0 && FIELD_VALUE_TEMPLATE.fieldNumber == 0,
              "the template's words past its head");

// A field read, as the host's callback takes it: a FieldValue on the stack, its length counting
// the terminating zero.
struct FieldValueSink {
  RecordRequest* request;
  __attribute__((always_inline)) void operator()(int16_t fieldNumber, const uint8_t* text, uint32_t length) const {
    FieldValue value;
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&FIELD_VALUE_TEMPLATE));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&value), _mm_insert_epi16(head, fieldNumber, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&value.length), _mm_cvtsi32_si128(int(length + 1)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&value.text), _mm_cvtsi32_si128(int(reinterpret_cast<uintptr_t>(text))));
    request->fieldCallback(&value);
  }
};

// The record at the stream's cursor, inline in both of its readers, so that the next record,
// which a host reading a file asks for once a record, takes one call.
__attribute__((always_inline)) inline Status readRecordHere(DelimitedFile* file, RecordRequest* request) {
  FieldValueSink sink{request};
  return ::readRecord(file, sink, &request->progress);
}

Status readAfterMove(DelimitedFile* file, RecordMove move, int32_t target, RecordRequest* request) {
  FieldValueSink sink{request};
  return readRecordAfterMove(file, move, target, sink, &request->progress);
}

// The host's field source, the writer's fields: each call gives a FieldValue, which the end of
// the record may carry too.
struct HostFieldSource {
  FieldSource fieldSource;
  FieldValue* field = nullptr;
  __attribute__((always_inline)) Status next() {
    return fieldSource(&field, SOURCE_FIXED_ZERO, SOURCE_FIXED_ZERO, SOURCE_FIXED_MINUS_FOUR);
  }
  bool hasField() const { return field != nullptr; }
  int32_t number() const { return field->fieldNumber; }
  const char* text() const { return field->text; }
  // Only a text value with a length can need quoting.
  uint32_t quotingLength() const { return field->valueType == VALUE_TYPE_TEXT ? field->length : 0; }
};

// The names of the map, as FieldDefs to the host's sink.
struct FieldDefNames {
  FieldDefSink sink;
  void operator()(int16_t number, const char* name) const {
    FieldDef definition;
    fillFieldDef(&definition, number, name);
    sink(&definition);
  }
};

// The host's names for the header row.
struct HostHeaderNames {
  HeaderNameSource source;
  FieldDef* definition = nullptr;
  Status next() {
    definition = nullptr;
    return source(&definition, SOURCE_FIXED_MINUS_FOUR);
  }
  int32_t number() const { return definition->fieldNumber; }
  const char* name() const { return definition->name; }
};

}  // namespace

Status readFirstRecord(DelimitedFile* file, RecordRequest* request) {
  return readAfterMove(file, RecordMove::First, 0, request);
}

Status readPreviousRecord(DelimitedFile* file, RecordRequest* request) {
  return readAfterMove(file, RecordMove::Previous, 0, request);
}

Status readLastRecord(DelimitedFile* file, RecordRequest* request) {
  return readAfterMove(file, RecordMove::Last, 0, request);
}

Status readRecordAt(DelimitedFile* file, RecordRequest* request) {
  return readAfterMove(file, RecordMove::GoTo, request->targetRecord, request);
}

Status readRecord(DelimitedFile* file, RecordRequest* request) { return readRecordHere(file, request); }

Status readNextRecord(DelimitedFile* file, RecordRequest* request) {
  FieldValueSink sink{request};
  return ::readNextRecord(file, sink, &request->progress);
}

Status writeRecord(DelimitedFile* file, FieldSource fieldSource) {
  HostFieldSource source{fieldSource};
  return ::writeRecord(file, source);
}

// The values that the host's map receives; the other words belong to the host.
void fillMapInfo(MapInfo* map) {
  map->word2 = 1;
  map->word4 = 1;
  map->word6 = 64;
  map->word8 = 1;
  map->word12 = 0;
  map->word14 = 7;
  map->word16 = 0;
  map->word18 = 1;
  map->copyFieldDef = copyFieldDef;
  std::memset(map->zeroed52, 0, sizeof map->zeroed52);
}

int16_t readHeaderNames(DelimitedFile* file, FieldDefSink sink) {
  FieldDefNames names{sink};
  return ::readHeaderNames(file, names);
}

void generateFieldNames(DelimitedFile* file, FieldDefSink sink, int16_t start, const char* stem) {
  FieldStats* stats = &file->fieldStats;
  computeFieldStats(file);
  const FieldDefNames names{sink};
  for (int16_t number = start; stats->maxFields > number;) {
    ++number;
    char name[GENERATED_NAME_SIZE];
    formatNumberedName(name, stem, int(number));
    names(number, name);
  }
}

Status writeHeaderRow(DelimitedFile* file, HeaderNameSource source) {
  if (!source) return STATUS_OK;
  HostHeaderNames names{source};
  return ::writeHeaderRow(file, names);
}
