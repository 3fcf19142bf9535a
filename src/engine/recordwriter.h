// Delimited text engine: the record writer behind putRecordZOV, and the quoting test that the
// header row shares. Calls the text stream's output.
#pragma once
#include <cstdint>

struct FieldValue;
struct FieldDef;
struct TextStream;

uint16_t needsQuotes(const char* text, uint32_t count);
uint16_t fieldNeedsQuotes(const FieldValue* field);
uint16_t nameNeedsQuotes(const FieldDef* definition);

// Writes one text as a field: enclosed in quotation marks when asked, inner ones doubled.
void putFieldText(TextStream* stream, const char* text, bool quoted);
