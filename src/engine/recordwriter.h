// Delimited text engine: the record writer, and the quoting test that the header row shares.
// Calls the text stream's output.
#pragma once
#include "../boundary/hostrecords.h"
#include "delimitedfile.h"

// Writes one record, its fields taken from the host's source up to its 502, and its line end.
Status writeRecord(DelimitedFile* file, FieldSource fieldSource);

uint16_t needsQuotes(const char* text, uint32_t count);
uint16_t fieldNeedsQuotes(const FieldValue* field);
uint16_t nameNeedsQuotes(const FieldDef* definition);

// Writes one text as a field: enclosed in quotation marks when asked, inner ones doubled.
void putFieldText(TextStream* stream, const char* text, bool quoted);
