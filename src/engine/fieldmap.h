// Delimited text engine: the field map behind getMapInfoZOV and putMapInfoZOV: statistics of a
// file's records, field definitions from the header line and generated names, the header row.
// Calls the field scanner, the text stream and the record writer's quoting.
#pragma once
#include "../interface/entrypoints.h"
#include "../portability/status.h"
#include "fieldmaprecords.h"

constexpr size_t FIELD_STEM_SIZE = 64;
constexpr size_t GENERATED_NAME_SIZE = 256;

int16_t readHeaderNames(FieldDefSink sink);
void generateFieldNames(FieldDefSink sink, int16_t start);
void computeFieldStats(FieldStats* stats);
Status writeHeaderRow(HeaderNameSource source);
