// Delimited text engine: the field map.
#include "fieldmap.h"

#include <cstdint>
#include <cstring>

#include "fieldscanner.h"
#include "recordwriter.h"
#include "textstream.h"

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
  rewindStream(&file->stream);
  int16_t count = 0;
  for (;;) {
    uint32_t length;
    if (readField(file, &length) != STATUS_OK) return count;
    ++count;
    FieldDef definition;
    fillFieldDef(&definition, count, reinterpret_cast<const char*>(file->fieldText.data));
    sink(&definition);
  }
}

void generateFieldNames(DelimitedFile* file, FieldDefSink sink, int16_t start, const char* stem) {
  FieldStats* stats = &file->fieldStats;
  computeFieldStats(file);
  for (int16_t number = start; stats->maxFields > number;) {
    ++number;
    char name[GENERATED_NAME_SIZE];
    wsprintfA(name, "%s %d", stem, int(number));
    FieldDef definition;
    fillFieldDef(&definition, number, name);
    sink(&definition);
  }
}

namespace {

template <class Format>
void countFields(DelimitedFile* file, FieldReader* fields, Format format) {
  FieldStats* stats = &file->fieldStats;
  for (;;) {
    // Counted wide and held at the largest 16-bit count: a wrapped count would tell the host of
    // fewer fields than the widest record has.
    int32_t counted = 0;
    uint32_t sum = 0;
    uint32_t length;
    Status status;
    // Only the lengths count here, and the pass reads to the end of the data.
    while ((status = fields->template next<false>(format, &length)) == STATUS_OK) {
      sum += length;
      if (length > stats->longestField) stats->longestField = length;
      ++counted;
    }
    if (status != STATUS_END_OF_RECORD) break;
    int16_t fields = int16_t(counted < INT16_MAX ? counted : INT16_MAX);
    if (fields > stats->maxFields) stats->maxFields = fields;
    stats->minFields = stats->minFields == 0 || fields < stats->minFields ? fields : stats->minFields;
    if (sum > stats->longestRecord) stats->longestRecord = sum;
    if (sum != 0) stats->recordCount += 1;
  }
}

}  // namespace

void computeFieldStats(DelimitedFile* file) {
  std::memset(&file->fieldStats, 0, sizeof file->fieldStats);
  TextStream* stream = &file->stream;
  rewindStream(stream);
  FieldReader fields(file);
  inFieldFormat(file, [&](auto format) { countFields(file, &fields, format); });
  fields.commit();
  rewindStream(stream);
}

Status writeHeaderRow(DelimitedFile* file, HeaderNameSource source) {
  if (!source) return STATUS_OK;
  TextStream* stream = &file->stream;
  const bool comma = file->commaFlag == 1;
  const uint8_t delimiter = comma ? ',' : '\t';
  int32_t columns = 0;  // wider than the field numbers, as in a record
  for (;;) {
    FieldDef* definition = nullptr;
    Status status = source(&definition, SOURCE_FIXED_MINUS_FOUR);
    if (status == STATUS_END_OF_RECORD && columns > 0) {
      putChar(stream, '\r');
      putChar(stream, '\n');
    }
    if (status != STATUS_OK) return STATUS_OK;
    while (columns + 1 < definition->fieldNumber) {
      if (columns > 0) putChar(stream, delimiter);
      ++columns;
    }
    if (columns > 0) putChar(stream, delimiter);
    putFieldText(stream, definition->name, comma || nameNeedsQuotes(definition) == 1);
    ++columns;
  }
}
