// Delimited text engine: the field scanner.
//
// Quoting: a quotation mark opens a quoted section only as the first character of a field (in
// the comma format after leading blanks, which are dropped); inside it, delimiters and line ends
// are text and a doubled quotation mark stands for one; after the closing mark the field goes on
// unquoted up to the delimiter. Outside quotes CR, LF, CR LF and LF CR each end one line; the end
// of the record is reported by the next call, which reads nothing.
#include "fieldscanner.h"

#include <cstring>

#include "../interface/frame.h"
#include "../interface/instance.h"

namespace {

constexpr int32_t TAB = '\t';
constexpr int32_t LF = '\n';
constexpr int32_t CR = '\r';
constexpr int32_t BLANK = ' ';
constexpr int32_t QUOTE = '"';
constexpr int32_t COMMA = ',';

// A double-byte character's value lies far below any single byte's (-128 to 127).
uint32_t widthOf(int32_t character) { return character < -128 ? 2 : 1; }

void append(GrowBuffer* text, const uint8_t* bytes, uint32_t count, uint32_t* stored) {
  std::memcpy(text->data + *stored, bytes, count);
  *stored += count;
  growBufferWritten(text, *stored);
}

// Appends the character that the latest readChar consumed: the bytes just before the cursor.
void storeCharacter(InstanceState* instance, int32_t character, uint32_t* stored) {
  GrowBuffer* text = &instance->fieldText;
  if (growBufferEnsure(text, *stored) == 1) CHECK_MEMORY(text->handle);
  uint32_t width = widthOf(character);
  append(text, instance->stream.cursor - width, width, stored);
}

// Consumes and appends the run of ordinary bytes at the cursor: the characters that one
// readChar each would have stored one by one, with the same room kept past the text.
void storeRun(InstanceState* instance, uint8_t stops, uint32_t* stored) {
  TextStream* stream = &instance->stream;
  const uint8_t* end = scanRun(stream, stops);
  if (end == stream->cursor) return;
  uint32_t count = uint32_t(end - stream->cursor);
  GrowBuffer* text = &instance->fieldText;
  if (growBufferEnsure(text, *stored + count) == 1) CHECK_MEMORY(text->handle);
  append(text, stream->cursor, count, stored);
  consumeRun(stream, end);
}

Status endField(TextStream* stream, int32_t terminator, uint32_t stored, uint32_t* length) {
  stream->lastTerminator = terminator;
  *length = stored;
  stream->lastStatus = STATUS_OK;
  return STATUS_OK;
}

}  // namespace

Status readField(uint32_t* length) {
  InstanceState* instance = currentInstance;
  TextStream* stream = &instance->stream;
  growBufferClear(&instance->fieldText);
  *length = 0;
  if (stream->lastTerminator == CR && stream->lastStatus == STATUS_OK) {
    stream->lastStatus = STATUS_END_OF_RECORD;
    return STATUS_END_OF_RECORD;
  }
  if (stream->atEnd) {
    stream->lastStatus = stream->lastStatus == STATUS_END_OF_RECORD ? STATUS_END_OF_FILE : STATUS_END_OF_RECORD;
    return Status(stream->lastStatus);
  }
  const int32_t delimiter = instance->commaFlag == 1 ? COMMA : TAB;
  // What ends a run: outside quotes the delimiter and line ends, inside only a quotation mark;
  // a lead byte always, since its character goes through readChar.
  const uint8_t unquotedStops = uint8_t((instance->commaFlag == 1 ? BYTE_COMMA : BYTE_TAB) | BYTE_LINE_END | BYTE_LEAD);
  const uint8_t quotedStops = BYTE_QUOTE | BYTE_LEAD;
  uint32_t stored = 0;
  uint32_t consumed = 0;  // characters since the field began; dropped blanks start it again
  bool inQuotes = false;
  for (;;) {
    // Past the first character nothing depends on the count, so ordinary bytes go in runs.
    if (consumed != 0) storeRun(instance, inQuotes ? quotedStops : unquotedStops, &stored);
    int32_t c = readChar(stream);
    ++consumed;
    if (stream->atEnd) break;
    if (consumed == 1) {
      if (c == QUOTE) {
        inQuotes = true;
        continue;
      }
      if (instance->commaFlag == 1 && c == BLANK) {
        consumed = 0;
        continue;
      }
    }
    if (inQuotes) {
      if (c == QUOTE) {
        if (peekChar(stream) != QUOTE) {
          inQuotes = false;
          continue;
        }
        c = readChar(stream);
      }
      storeCharacter(instance, c, &stored);
      continue;
    }
    if (c == delimiter) return endField(stream, delimiter, stored, length);
    if (c == CR || c == LF) {
      int32_t partner = c == CR ? LF : CR;
      if (peekChar(stream) == partner) readChar(stream);
      return endField(stream, CR, stored, length);
    }
    storeCharacter(instance, c, &stored);
  }
  if (stored != 0) return endField(stream, 0, stored, length);
  if (stream->lastStatus == STATUS_END_OF_RECORD) {
    stream->lastStatus = STATUS_END_OF_FILE;
    return STATUS_END_OF_FILE;
  }
  stream->lastTerminator = CR;
  stream->lastStatus = STATUS_END_OF_RECORD;
  return STATUS_END_OF_RECORD;
}
