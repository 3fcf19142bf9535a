// Delimited text engine: the record writer.
//
// Comma format: every field is quoted. Tab format: a field is quoted only when its text needs it.
// Either way every quotation mark in a text is written twice, and the line ends with CR LF.
#include "recordwriter.h"

#include <cstring>

#include "../interface/frame.h"
#include "../interface/instance.h"
#include "recordreader.h"
#include "textstream.h"

uint16_t needsQuotes(const char* text, uint32_t count) {
  if (count == 0) return 0;
  const uint8_t* at = reinterpret_cast<const uint8_t*>(text);
  if (*at == ' ') return 1;
  constexpr uint8_t quoted = BYTE_TAB | BYTE_COMMA | BYTE_LINE_END | BYTE_QUOTE;
  bool lastIsBlank = false;
  for (uint32_t taken = 0; taken < count && *at != 0; ++taken) {
    uint8_t classes = byteClasses[*at];
    // A lead byte right before the terminator is a character of its own: the scan never passes it.
    if ((classes & BYTE_LEAD) && at[1] != 0) {
      at += 2;
      lastIsBlank = false;
      continue;
    }
    if (classes & quoted) return 1;
    lastIsBlank = *at == ' ';
    ++at;
  }
  return lastIsBlank ? 1 : 0;
}

uint16_t fieldNeedsQuotes(const FieldValue* field) {
  if (field->valueType != VALUE_TYPE_TEXT || field->length == 0) return 0;
  return needsQuotes(field->text, field->length);
}

uint16_t nameNeedsQuotes(const FieldDef* definition) {
  return needsQuotes(definition->name, uint32_t(std::strlen(definition->name)));
}

void putFieldText(TextStream* stream, const char* text, bool quoted) {
  if (quoted) putChar(stream, '"');
  putQuotedText(stream, reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
  if (quoted) putChar(stream, '"');
}

extern "C" int32_t WINAPI putRecordZOV(HostContext* context, FieldSource fieldSource) {
  return runInstanceEntry(context, [&] {
    TextStream* stream = &currentInstance->stream;
    const bool comma = currentInstance->commaFlag == 1;
    const uint8_t delimiter = comma ? ',' : '\t';
    // Counted wider than the 16-bit field numbers, so a record of more columns still gets every
    // delimiter instead of wrapping to a negative count.
    int32_t columns = 0;
    FieldValue* field = nullptr;
    for (;;) {
      Status status = fieldSource(&field, 0, 0, -4);
      while (field && columns + 1 < field->fieldNumber) {
        if (columns > 0) putChar(stream, delimiter);
        ++columns;
      }
      if (status == STATUS_END_OF_RECORD) break;
      if (columns > 0) putChar(stream, delimiter);
      putFieldText(stream, field->text, comma || fieldNeedsQuotes(field) == 1);
      ++columns;
    }
    putChar(stream, '\r');
    putChar(stream, '\n');
    return STATUS_OK;
  });
}
