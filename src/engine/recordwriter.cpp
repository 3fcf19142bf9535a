// Delimited text engine: the record writer.
//
// Comma format: every field is quoted. Tab format: a field is quoted only when its text needs it.
// Either way every quotation mark in a text is written twice, and the line ends with CR LF.
#include "recordwriter.h"

#include <cstring>

#include "textstream.h"

uint16_t needsQuotes(const CodePageTable* codePage, const char* text, uint32_t count) {
  if (count == 0) return 0;
  const uint8_t* at = reinterpret_cast<const uint8_t*>(text);
  if (*at == ' ') return 1;
  constexpr uint8_t quoted = BYTE_TAB | BYTE_COMMA | BYTE_LINE_END | BYTE_QUOTE;
  bool lastIsBlank = false;
  for (uint32_t taken = 0; taken < count && *at != 0; ++taken) {
    uint8_t classes = codePage->byteClasses[*at];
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

void putFieldText(TextStream* stream, const char* text, bool quoted) {
  if (quoted) putChar(stream, '"');
  putQuotedText(stream, reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
  if (quoted) putChar(stream, '"');
}

