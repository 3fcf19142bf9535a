// Delimited text engine: the field scanner: readField over the fast tiers, and the plain reader
// whose states are the quoting rules.
//
// Quoting: a quotation mark opens a quoted section only as the first character of a field (in
// the comma format after leading blanks, which are dropped); inside it, delimiters and line ends
// are text and a doubled quotation mark stands for one; after the closing mark the field goes on
// unquoted up to the delimiter. Outside quotes CR, LF, CR LF and LF CR each end one line; the end
// of the record is reported by the next call, which reads nothing.
#include "fieldscanner.h"

#include <cstring>

#include "../boundary/report.h"
#include "fastfields.h"

namespace {

constexpr int32_t TAB = '\t';
constexpr int32_t LF = '\n';
constexpr int32_t CR = '\r';
constexpr int32_t BLANK = ' ';
constexpr int32_t QUOTE = '"';
constexpr int32_t COMMA = ',';

// Where a field's reading stands, before the character that comes next.
enum class FieldState : uint8_t {
  Start,         // nothing of the field yet (in the comma format, blanks dropped so far)
  Unquoted,      // in text outside quotes
  Quoted,        // inside a quoted section
  QuoteInQuotes  // a quotation mark inside a quoted section: doubled, or the closing one
};

// What a character does to the field.
enum class FieldAction : uint8_t {
  Drop,      // nothing to the text: a blank dropped, an opening or closing quotation mark
  Store,     // the character is text
  EndField,  // the delimiter: the field ends, the record goes on
  EndLine    // a line end: the field and the record end
};

// The quoting rules, one character at a time.
inline FieldAction stepField(FieldState* state, int32_t c, int32_t delimiter, bool dropBlanks) {
  switch (*state) {
    case FieldState::Start:
      if (c == QUOTE) {
        *state = FieldState::Quoted;
        return FieldAction::Drop;
      }
      if (dropBlanks && c == BLANK) return FieldAction::Drop;
      break;
    case FieldState::Unquoted:
      break;
    case FieldState::Quoted:
      if (c != QUOTE) return FieldAction::Store;
      *state = FieldState::QuoteInQuotes;
      return FieldAction::Drop;
    case FieldState::QuoteInQuotes:
      // A doubled mark stands for one; after a single one the field goes on unquoted.
      if (c == QUOTE) {
        *state = FieldState::Quoted;
        return FieldAction::Store;
      }
      break;
  }
  *state = FieldState::Unquoted;
  if (c == delimiter) return FieldAction::EndField;
  if (c == CR || c == LF) return FieldAction::EndLine;
  return FieldAction::Store;
}

// The stop bytes of the state's runs: in text, the bytes that a state whose characters are all
// stored until one of them comes; none at the start of a field or after a quotation mark, where
// every character counts. A lead byte is always one, since the cursor takes its character whole.
inline const StopBytes* runStops(const CodePageTable* codePage, FieldState state, bool comma) {
  if (state == FieldState::Unquoted) return comma ? &codePage->commaFieldStops : &codePage->tabFieldStops;
  if (state == FieldState::Quoted) return &codePage->quotedStops;
  return nullptr;
}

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
// been taken and stored one by one, in a state that stores them.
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
  const bool comma = file->commaFlag == 1;
  const int32_t delimiter = comma ? COMMA : TAB;
  StreamCursor cursor(stream);
  uint32_t stored = 0;
  for (FieldState state = FieldState::Start;;) {
    if (const StopBytes* stops = runStops(stream->codePage, state, comma)) storeRun(file, &cursor, *stops, &stored);
    int32_t c = cursor.take();
    if (cursor.atEnd()) break;
    switch (stepField(&state, c, delimiter, comma)) {
      case FieldAction::Drop:
        break;
      case FieldAction::Store:
        storeCharacter(file, &cursor, c, &stored);
        break;
      case FieldAction::EndField:
        return endField(file, &cursor, delimiter, stored, length);
      case FieldAction::EndLine: {
        const int32_t partner = c == CR ? LF : CR;
        if (cursor.peek() == partner) cursor.take();
        return endField(file, &cursor, CR, stored, length);
      }
    }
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

Status skipHeader(DelimitedFile* file) {
  TextStream* stream = &file->stream;
  const bool comma = file->commaFlag == 1;
  const int32_t delimiter = comma ? COMMA : TAB;
  StreamCursor cursor(stream);
  uint32_t count = 0;
  for (FieldState state = FieldState::Start;;) {
    // The characters of a run are text: they move nothing but the cursor.
    if (const StopBytes* stops = runStops(stream->codePage, state, comma)) {
      const uint8_t* const end = cursor.run(*stops);
      count += uint32_t(end - cursor.at);
      cursor.at = const_cast<uint8_t*>(end);
    }
    const int32_t c = cursor.take();
    if (cursor.atEnd()) {
      cursor.commit();
      if (count == 0) return STATUS_END_OF_FILE;
      stream->recordNumber -= 1;
      return STATUS_OK;
    }
    ++count;
    const FieldAction action = stepField(&state, c, delimiter, comma);
    if (action == FieldAction::EndField) state = FieldState::Start;
    if (action == FieldAction::EndLine) break;
  }
  const int32_t next = cursor.peek();
  if (next == CR || next == LF) cursor.take();
  cursor.commit();
  return STATUS_OK;
}
