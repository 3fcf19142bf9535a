// The reading rules of the module written out plainly, one character at a time, as they are
// stated: the reference that the fast paths' tests (over the engine's own text stream) and the fuzz
// models (over bytes in memory) hold the module's readers to. No window, no fast path, no table:
// a header of templates over whatever gives the characters, so that each user keeps its own
// storage and its own optimization.
//
// A Source gives the characters: int32_t readChar() (0 once the end is met), int32_t peekChar()
// (the next one, not consumed) and bool atEnd(). It alone knows the code page: its lead bytes
// must be those of the reader that the reference is held against, or the two read other texts.
// A State keeps what the scanner carries from one field to the next: lastTerminator and
// lastStatus. A Store takes each character of the text, just after it was read (characterWidth
// says how many of the bytes before the cursor it is).
#pragma once
#include <cstdint>

#include "portability/status.h"

namespace reference {

constexpr int32_t TAB = '\t';
constexpr int32_t LF = '\n';
constexpr int32_t CR = '\r';
constexpr int32_t BLANK = ' ';
constexpr int32_t QUOTE = '"';
constexpr int32_t COMMA = ',';

// A character's value is formed from signed bytes: only a double-byte character lies below -128.
inline uint32_t characterWidth(int32_t character) { return character < -128 ? 2 : 1; }

// The field scanner: 0 with a field (its text given to store), 502 once after the last field of
// each record, 501 after the last record's 502. In the comma format blanks before a field are
// passed over; a field that begins with a quotation mark is quoted up to the next lone one (a
// doubled one stands for one); CR, LF, CR LF and LF CR end a record.
template <typename Source, typename State, typename Store>
Status readField(Source& in, State& state, bool comma, Store store) {
  if (state.lastTerminator == CR && state.lastStatus == STATUS_OK) return state.lastStatus = STATUS_END_OF_RECORD;
  if (in.atEnd()) return state.lastStatus = state.lastStatus == STATUS_END_OF_RECORD ? STATUS_END_OF_FILE : STATUS_END_OF_RECORD;
  const int32_t delimiter = comma ? COMMA : TAB;
  auto endField = [&](int32_t terminator) {
    state.lastTerminator = terminator;
    return state.lastStatus = STATUS_OK;
  };
  bool stored = false;
  unsigned consumed = 0;
  bool inQuotes = false;
  for (;;) {
    int32_t c = in.readChar();
    ++consumed;
    if (in.atEnd()) break;
    if (consumed == 1) {
      inQuotes = c == QUOTE;
      if (inQuotes) continue;
      if (comma && c == BLANK) {
        consumed = 0;
        continue;
      }
    }
    if (inQuotes) {
      if (c == QUOTE) {
        if (in.peekChar() != QUOTE) {
          inQuotes = false;
          continue;
        }
        c = in.readChar();
      }
    } else if (c == delimiter) {
      return endField(delimiter);
    } else if (c == CR || c == LF) {
      if (in.peekChar() == (c == CR ? LF : CR)) in.readChar();
      return endField(CR);
    }
    store(c);
    stored = true;
  }
  if (stored) return endField(0);
  if (state.lastStatus == STATUS_END_OF_RECORD) return state.lastStatus = STATUS_END_OF_FILE;
  state.lastTerminator = CR;
  return state.lastStatus = STATUS_END_OF_RECORD;
}

// Passes over one line by characters, quotation marks or not, with its line end (CR, LF, CR LF or
// LF CR), and counts it; 501 when there was nothing left to pass over.
template <typename Source, typename Count>
Status skipLine(Source& in, Count& recordNumber) {
  uint32_t count = 0;
  for (;;) {
    const int32_t c = in.readChar();
    if (in.atEnd()) return count == 0 ? STATUS_END_OF_FILE : STATUS_OK;
    ++count;
    if (c == CR || c == LF) break;
  }
  const int32_t next = in.peekChar();
  if (next == CR || next == LF) in.readChar();
  recordNumber += 1;
  return STATUS_OK;
}

// The record reader's numbering of the fields of one record: readField(length) is the scanner,
// giving the length of the text it read; every non-empty field goes to deliver(number, length), an
// empty one only takes its number, and a line without text is passed over. 0 at the end of the
// record, or 501; the progress and the record count are the caller's.
template <typename ReadField, typename Deliver>
Status readRecordFields(ReadField readField, Deliver deliver) {
  int16_t delivered = 0;
  int16_t number = 0;
  Status status;
  for (;;) {
    uint32_t length = 0;
    status = readField(length);
    if (length == 0) {
      if (status == STATUS_END_OF_RECORD && delivered == 0) {
        number = 0;
        continue;
      }
      if (status != STATUS_OK) break;
      ++number;
      continue;
    }
    ++delivered;
    ++number;
    deliver(number, length);
  }
  return status == STATUS_END_OF_RECORD ? STATUS_OK : status;
}

}  // namespace reference
