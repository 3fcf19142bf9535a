// Delimited text engine: the buffered character stream over one file, or over a block of memory.
// Reading goes through a 32000-byte window refilled from the file; each refill starts with the
// 3 or 4 bytes not yet consumed, so a look-ahead or a double-byte character never falls apart.
// Writing collects bytes in the same window and writes them a block at a time. A stream over
// memory may use a shorter window, so that tests meet its refills and blocks within short data.
// Calls the file layer and the checks of the module boundary.
#pragma once
#include "../portability/fileref.h"
#include "codepage.h"

constexpr uint32_t STREAM_WINDOW_SIZE = 32000;
// A refill happens once the cursor is this close to the end of a full window, so the byte at the
// cursor and the one after it are always file data.
constexpr uint32_t STREAM_REFILL_RESERVE = 4;
// The shortest window of a stream over memory: room for the writer's blocks of 16 and the reserve.
constexpr uint32_t STREAM_SHORTEST_WINDOW = 32;
// A reading window's last line end mark (below) lies this many bytes or more before the window's
// end, so that the readers' blocks of 32 bytes from a point before it stay in the window, and
// within the window's first STREAM_MARK_SPAN bytes, which a field buffer as large as a full window
// holds below its headroom.
constexpr uint32_t STREAM_MARK_RESERVE = 32;
constexpr uint32_t STREAM_MARK_SPAN = STREAM_WINDOW_SIZE - 256;

enum : int32_t { STREAM_UNBOUND_NEVER = 0, STREAM_READING = 1, STREAM_WRITING = 2, STREAM_UNBOUND = 3 };

struct TextStream;

// What a stream reads from and writes to: the file of its FileRef, or a block of memory. The
// stream makes one call of it per window that it fills and per block that it writes.
struct StreamMedium {
  // Fills the next window, which starts with the bytes of the old one not yet consumed (none
  // before the first fill): sets the stream's windowFilePosition and windowCount. False when
  // nothing is bound, which ends the data and leaves the window as it is.
  bool (*fill)(TextStream* stream);
  // Moves back to the first byte.
  void (*rewind)(TextStream* stream);
  // Writes the first count bytes of the window.
  void (*write)(TextStream* stream, uint16_t count);
};

// A block of memory under a stream: the bytes to read, or the room to write into. Writing past
// its size fails as a full disk does.
struct MemoryBlock {
  uint8_t* bytes;
  uint32_t size;
  uint32_t position;  // the offset of the next byte read or written: after writing, the length
};

struct TextStream {
  const StreamMedium* medium;  // the FileRef's file unless the stream is put over memory
  MemoryBlock* memory;         // the block of the memory medium
  SizedHandle fileRef;
  uint32_t fileSize;
  uint16_t windowSize;  // the bytes that a fill reads and a block holds: STREAM_WINDOW_SIZE but over memory
  uint16_t windowCount;
  uint32_t position;
  int32_t atEnd;
  uint16_t pendingCount;
  int32_t state;
  int32_t recordNumber;
  uint16_t lastStatus;
  int32_t lastTerminator;
  uint32_t windowFilePosition;
  uint8_t* cursor;
  uint8_t* windowStart;
  uint8_t* dataEnd;
  uint8_t* refillMark;
  uint8_t* windowEnd;
  // The last line end of the window's run that has the byte after it in the run too, at least
  // STREAM_MARK_RESERVE bytes of the window after it and fewer than STREAM_MARK_SPAN before it;
  // null when there is none, or before the first refill. An unquoted field that starts at or
  // before it ends at or before it.
  const uint8_t* lastLineEnd;
  // The last progress figure worked out, the positions from progressFirst to progressLast that
  // give the same one, and the file size it was worked out for.
  uint32_t progressFirst;
  uint32_t progressLast;
  uint32_t progressSize;
  uint16_t progressPercent;
  uint8_t window[STREAM_WINDOW_SIZE];
  // The code page of its characters: set by the stream's owner, kept when the stream is put over
  // another file or block. After the window, so that the fields before it keep their places.
  const CodePageTable* codePage;
};

// The end of the bytes at the cursor that readChar would take one by one from this window without
// a refill: before the refill mark of a full window, or the end of the data in the last one.
inline const uint8_t* runLimit(const TextStream* stream) {
  // Before the first refill of a window the next readChar must refill: no run.
  if (!stream->refillMark || stream->atEnd) return stream->cursor;
  const uint8_t* limit = stream->dataEnd == stream->windowEnd ? stream->refillMark : stream->dataEnd;
  return limit > stream->cursor ? limit : stream->cursor;
}

// A fresh stream over its FileRef (none yet); the code page stays.
void initStream(TextStream* stream);
// A fresh stream over the block, for reading its bytes or writing into it through a window of
// windowSize bytes, from STREAM_SHORTEST_WINDOW to STREAM_WINDOW_SIZE.
void initMemoryStream(TextStream* stream, MemoryBlock* block, uint16_t windowSize = STREAM_WINDOW_SIZE);
void resetStream(TextStream* stream);
void rewindStream(TextStream* stream);
int32_t readChar(TextStream* stream);
int32_t peekChar(TextStream* stream);
// Writes the full output block to the file; the check that follows may unwind.
void writeFullBlock(TextStream* stream);
// A full block is written when a byte arrives while a window's worth is pending.
inline void putChar(TextStream* stream, uint8_t byte) {
  if (stream->pendingCount >= stream->windowSize) writeFullBlock(stream);
  stream->window[stream->pendingCount++] = byte;
}
// Puts the bytes with every quotation mark doubled.
void putQuotedText(TextStream* stream, const uint8_t* text, uint32_t length);
void flushOutput(TextStream* stream);
// The share of the file before the position, in whole percent, at most 100; the file size is not
// 0. Worked out again only when the position leaves the range of the last figure.
uint16_t workOutProgress(TextStream* stream);
inline uint16_t progressOf(TextStream* stream) {
  const uint32_t position = stream->position;
  if (stream->fileSize == stream->progressSize && position >= stream->progressFirst && position <= stream->progressLast)
    return stream->progressPercent;
  return workOutProgress(stream);
}
// Passes over one line: up to a CR or LF, and one more CR or LF with it, knowing nothing of
// quotation marks; counts it in the stream's records. 501 when there is nothing left.
Status skipLine(TextStream* stream);

// Moves the stream's cursor to a byte of its window, its position with it.
inline void moveCursor(TextStream* stream, uint8_t* at) {
  stream->cursor = at;
  stream->position = stream->windowFilePosition + uint32_t(at - stream->windowStart);
}

// The byte after a line end, past its partner (LF after CR, CR after LF) when it has one.
inline const uint8_t* pastLineEnd(const uint8_t* end) {
  const uint8_t* const at = end + 1;
  return *at == (*end == '\r' ? '\n' : '\r') ? at + 1 : at;
}

// A reader's fast view of the stream: characters that lie whole below the run limit are taken
// from the window directly, everything else through readChar, with the same result as readChar for
// every character. The stream's cursor and position are brought up to date by commit, which a
// reader runs before anything that may look at them or unwind.
struct StreamCursor {
  TextStream* stream;
  uint8_t* at;
  const uint8_t* limit;

  explicit StreamCursor(TextStream* source) : stream(source) { sync(); }
  void sync() {
    at = stream->cursor;
    limit = runLimit(stream);
  }
  void commit() { moveCursor(stream, at); }
  int32_t take() {
    if (at < limit && !isLeadByte(stream->codePage, *at)) return int8_t(*at++);
    if (limit - at >= 2) {
      const int32_t character = characterValue(stream->codePage, at, limit);
      at += 2;
      return character;
    }
    commit();
    int32_t character = readChar(stream);
    sync();
    return character;
  }
  int32_t peek() const { return at < stream->dataEnd ? characterValue(stream->codePage, at, stream->dataEnd) : 0; }
  bool atEnd() const { return stream->atEnd != 0; }
  // The end of the run of ordinary bytes at the cursor.
  const uint8_t* run(const StopBytes& stops) const { return scanRun(stream->codePage, at, limit, stops); }
};
