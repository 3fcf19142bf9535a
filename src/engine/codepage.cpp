// Delimited text engine: classifying a code page.
#include "codepage.h"

#include <cstring>

#include "../portability/codepage.h"

namespace {

StopBytes stopBytesOf(const CodePageTable* table, uint8_t classes) {
  uint8_t bytes[3];
  int count = 0;
  for (int byte = 0; byte < 0x80; ++byte)
    if (table->byteClasses[byte] & classes & ~BYTE_LEAD) bytes[count++] = uint8_t(byte);
  // Fewer bytes repeat the last one: a compare more costs less than a branch in the scan.
  for (int repeated = count; repeated < 3; ++repeated) bytes[repeated] = bytes[count - 1];
  StopBytes stops;
  std::memset(stops.first, bytes[0], sizeof stops.first);
  std::memset(stops.second, bytes[1], sizeof stops.second);
  std::memset(stops.third, bytes[2], sizeof stops.third);
  stops.classes = classes;
  stops.highBytes = (classes & BYTE_LEAD) && table->leadBytes;
  return stops;
}

}  // namespace

CodePageTable codePageTable(const bool lead[256]) {
  CodePageTable classified;
  CodePageTable* const table = &classified;
  bool anyLead = false;
  for (int byte = 0; byte < 256; ++byte) {
    table->byteClasses[byte] = byte >= 0x80 && lead[byte] ? BYTE_LEAD : 0;
    anyLead = anyLead || table->byteClasses[byte] != 0;
  }
  table->byteClasses[uint8_t('\t')] = BYTE_TAB;
  table->byteClasses[uint8_t(',')] = BYTE_COMMA;
  table->byteClasses[uint8_t('\r')] = table->byteClasses[uint8_t('\n')] = BYTE_LINE_END;
  table->byteClasses[uint8_t('"')] = BYTE_QUOTE;
  table->leadBytes = anyLead;
  table->commaFieldStops = stopBytesOf(table, BYTE_COMMA | BYTE_LINE_END | BYTE_LEAD);
  table->tabFieldStops = stopBytesOf(table, BYTE_TAB | BYTE_LINE_END | BYTE_LEAD);
  table->quotedStops = stopBytesOf(table, BYTE_QUOTE | BYTE_LEAD);
  table->lineStops = stopBytesOf(table, BYTE_LINE_END | BYTE_LEAD);
  table->quoteMarks = stopBytesOf(table, BYTE_QUOTE);
  return classified;
}

CodePageTable codePageTable(uint32_t codePage) {
  bool lead[256];
  leadBytesOf(codePage, lead);
  return codePageTable(lead);
}
