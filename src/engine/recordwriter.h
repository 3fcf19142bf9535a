// Delimited text engine: the record writer behind putRecordZOV, and the quoting test that the
// header row shares. Calls the text stream's output.
#pragma once
#include <cstdint>

struct FieldValue;
struct FieldDef;
struct TextStream;

uint16_t needsQuotes(const char* text, uint32_t count);
uint16_t nameNeedsQuotes(const FieldDef* definition);

// What the writer needs to know of a zero-terminated text, found in one pass: its length, whether
// it holds a byte that has a field quoted in the tab format, and a quotation mark.
struct TextShape {
  uint32_t length;
  bool quotingByte;
  bool quotationMark;
};
TextShape shapeOf(const char* text);

// needsQuotes for a field, from its shape where that decides it.
uint16_t fieldNeedsQuotes(const FieldValue* field, const TextShape& shape);

// Writes one text as a field: enclosed in quotation marks when asked, inner ones doubled.
void putFieldText(TextStream* stream, const char* text, const TextShape& shape, bool quoted);
