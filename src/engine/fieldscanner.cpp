// Delimited text engine: the field scanner.
//
// Quoting: a quotation mark opens a quoted section only as the first character of a field (in
// the comma format after leading blanks, which are dropped); inside it, delimiters and line ends
// are text and a doubled quotation mark stands for one; after the closing mark the field goes on
// unquoted up to the delimiter. Outside quotes CR, LF, CR LF and LF CR each end one line; the end
// of the record is reported by the next call, which reads nothing.
#include "fieldscanner.h"

#include <cstring>

#include "../boundary/report.h"

namespace {

constexpr int32_t TAB = '\t';
constexpr int32_t LF = '\n';
constexpr int32_t CR = '\r';
constexpr int32_t BLANK = ' ';
constexpr int32_t QUOTE = '"';
constexpr int32_t COMMA = ',';

// A double-byte character's value lies far below any single byte's (-128 to 127).
uint32_t widthOf(int32_t character) { return character < -128 ? 2 : 1; }

// Room for count more bytes past what is stored, with the buffer's headroom kept past them (a
// field stays below the largest block, 2 GiB, so the sum cannot wrap). The cursor is committed
// first, since a failed enlargement unwinds.
inline void makeRoom(DelimitedFile* file, StreamCursor* cursor, uint32_t stored, uint32_t count) {
  GrowBuffer* text = &file->fieldText;
  if (text->handle && text->headroom + stored + count <= text->capacity) return;
  cursor->commit();
  if (growBufferEnsure(text, stored + count) == 1) CHECK_MEMORY(text->handle);
}

void append(GrowBuffer* text, const uint8_t* bytes, uint32_t count, uint32_t* stored) {
  copyBytes(text->data + *stored, bytes, count);
  *stored += count;
  growBufferWritten(text, *stored);
}

// Appends the character just taken: its bytes end at the cursor.
void storeCharacter(DelimitedFile* file, StreamCursor* cursor, int32_t character, uint32_t* stored) {
  makeRoom(file, cursor, *stored, 0);
  uint32_t width = widthOf(character);
  append(&file->fieldText, cursor->at - width, width, stored);
}

// Takes and appends the run of ordinary bytes at the cursor: the characters that would each have
// been taken and stored one by one.
void storeRun(DelimitedFile* file, StreamCursor* cursor, const StopBytes& stops, uint32_t* stored) {
  const uint8_t* end = cursor->run(stops);
  if (end == cursor->at) return;
  uint32_t count = uint32_t(end - cursor->at);
  makeRoom(file, cursor, *stored, count);
  append(&file->fieldText, cursor->at, count, stored);
  cursor->at += count;
}

Status endField(DelimitedFile* file, StreamCursor* cursor, int32_t terminator, uint32_t stored, uint32_t* length) {
  growBufferKeep(&file->fieldText, stored);
  cursor->commit();
  TextStream* stream = cursor->stream;
  stream->lastTerminator = terminator;
  *length = stored;
  stream->lastStatus = STATUS_OK;
  return STATUS_OK;
}

}  // namespace

Status readField(DelimitedFile* file, uint32_t* length) {
  FieldReader reader(file);
  const Status status = inFieldFormat(file, [&](auto format) { return reader.next(format, length); });
  reader.commit();
  return status;
}

Status readFieldByCharacters(DelimitedFile* file, uint32_t* length) {
  TextStream* stream = &file->stream;
  *length = 0;
  if (stream->atEnd) {
    growBufferClear(&file->fieldText);
    stream->lastStatus = stream->lastStatus == STATUS_END_OF_RECORD ? STATUS_END_OF_FILE : STATUS_END_OF_RECORD;
    return Status(stream->lastStatus);
  }
  const int32_t delimiter = file->commaFlag == 1 ? COMMA : TAB;
  // What ends a run: outside quotes the delimiter and line ends, inside only a quotation mark;
  // a lead byte always, since the cursor takes its character whole.
  const CodePageTable* const codePage = stream->codePage;
  const StopBytes& unquotedStops = file->commaFlag == 1 ? codePage->commaFieldStops : codePage->tabFieldStops;
  StreamCursor cursor(stream);

  uint32_t stored = 0;
  uint32_t consumed = 0;  // characters since the field began; dropped blanks start it again
  bool inQuotes = false;
  for (;;) {
    // Past the first character nothing depends on the count, so ordinary bytes go in runs.
    if (consumed != 0) storeRun(file, &cursor, inQuotes ? codePage->quotedStops : unquotedStops, &stored);
    int32_t c = cursor.take();
    ++consumed;
    if (cursor.atEnd()) break;
    if (consumed == 1) {
      if (c == QUOTE) {
        inQuotes = true;
        continue;
      }
      if (file->commaFlag == 1 && c == BLANK) {
        consumed = 0;
        continue;
      }
    }
    if (inQuotes) {
      if (c == QUOTE) {
        if (cursor.peek() != QUOTE) {
          inQuotes = false;
          continue;
        }
        c = cursor.take();
      }
      storeCharacter(file, &cursor, c, &stored);
      continue;
    }
    if (c == delimiter) return endField(file, &cursor, delimiter, stored, length);
    if (c == CR || c == LF) {
      int32_t partner = c == CR ? LF : CR;
      if (cursor.peek() == partner) cursor.take();
      return endField(file, &cursor, CR, stored, length);
    }
    storeCharacter(file, &cursor, c, &stored);
  }
  cursor.commit();
  if (stored != 0) return endField(file, &cursor, 0, stored, length);
  growBufferClear(&file->fieldText);
  if (stream->lastStatus == STATUS_END_OF_RECORD) {
    stream->lastStatus = STATUS_END_OF_FILE;
    return STATUS_END_OF_FILE;
  }
  stream->lastTerminator = CR;
  stream->lastStatus = STATUS_END_OF_RECORD;
  return STATUS_END_OF_RECORD;
}
