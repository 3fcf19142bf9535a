// Plug-in interface: the host's records at the engine: the fields of a record read handed to the
// host's field callback in FieldValues, the fields of a record written taken from the host's field
// source, the names of the field map to the host's sink as FieldDefs and from its source for the
// header row, and the words of its MapInfo. The engine's readers and writers take these adapters
// as templates, so that a field costs no call more than the host's own. Calls the engine.
#pragma once
#include "../boundary/hostrecords.h"
#include "../engine/delimitedfile.h"

// The five modes of getRecordZOV; each reads the record it reaches, its fields to the request's
// callback, and sets the request's progress figure.
Status readFirstRecord(DelimitedFile* file, RecordRequest* request);
Status readPreviousRecord(DelimitedFile* file, RecordRequest* request);
Status readLastRecord(DelimitedFile* file, RecordRequest* request);
Status readRecordAt(DelimitedFile* file, RecordRequest* request);
Status readNextRecord(DelimitedFile* file, RecordRequest* request);
// The record at the stream's cursor.
Status readRecord(DelimitedFile* file, RecordRequest* request);

// Writes one record, its fields taken from the host's source up to its 502, and its line end.
Status writeRecord(DelimitedFile* file, FieldSource fieldSource);

constexpr size_t FIELD_STEM_SIZE = 64;
constexpr size_t GENERATED_NAME_SIZE = 256;

// Sets the words of the host's map that the module gives it.
void fillMapInfo(MapInfo* map);
// One definition per name of the first line; gives their count.
int16_t readHeaderNames(DelimitedFile* file, FieldDefSink sink);
// Gathers the file's statistics, then names the fields past start: the stem and the number.
void generateFieldNames(DelimitedFile* file, FieldDefSink sink, int16_t start, const char* stem);
// The header row from the host's names; nothing without a source.
Status writeHeaderRow(DelimitedFile* file, HeaderNameSource source);
