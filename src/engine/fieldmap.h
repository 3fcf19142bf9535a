// Delimited text engine: the field map: statistics of a file's records, field definitions from
// the header line and generated names, the header row. Calls the field scanner, the text stream
// and the record writer's quoting.
#pragma once
#include "../boundary/hostrecords.h"
#include "delimitedfile.h"

constexpr size_t FIELD_STEM_SIZE = 64;
constexpr size_t GENERATED_NAME_SIZE = 256;

// Sets the words of the host's map that the module gives it.
void fillMapInfo(MapInfo* map);
// One definition per name of the first line; gives their count.
int16_t readHeaderNames(DelimitedFile* file, FieldDefSink sink);
// Gathers the file's statistics, then names the fields past start: the stem and the number.
void generateFieldNames(DelimitedFile* file, FieldDefSink sink, int16_t start, const char* stem);
void computeFieldStats(DelimitedFile* file);
Status writeHeaderRow(DelimitedFile* file, HeaderNameSource source);
