// Delimited text engine: the buffered character stream over the one file of an instance.
// Reading goes through a 32000-byte window refilled from the file; each refill starts with the
// 3 or 4 bytes not yet consumed, so a look-ahead or a double-byte character never falls apart.
// Writing collects bytes in the same window and writes them a block at a time.
// Calls the file layer and the checks of the interface frame.
#pragma once
#include "../portability/fileref.h"

constexpr uint32_t STREAM_WINDOW_SIZE = 32000;
// A refill happens once the cursor reaches this offset, so the byte at the cursor and the one
// after it are always file data in a full window.
constexpr uint32_t STREAM_REFILL_OFFSET = 31996;

enum : int32_t { STREAM_UNBOUND_NEVER = 0, STREAM_READING = 1, STREAM_WRITING = 2, STREAM_UNBOUND = 3 };

struct TextStream {
  SizedHandle fileRef;
  uint32_t fileSize;
  uint16_t windowCount;
  uint32_t position;
  int32_t atEnd;
  uint16_t pendingCount;
  uint16_t outputCapacity;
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
  uint8_t window[STREAM_WINDOW_SIZE];
};

// Lead bytes of the process's ANSI code page, classified once when the module starts.
bool isLeadByte(uint8_t byte);

// Classes of the bytes that end a run of ordinary text, for the readers' fast paths.
enum : uint8_t { BYTE_TAB = 1, BYTE_COMMA = 2, BYTE_LINE_END = 4, BYTE_QUOTE = 8, BYTE_LEAD = 16 };
extern const uint8_t* const byteClasses;

// Runs: characters consumed at once, with the same result as one readChar per character.
// A run holds only single-byte characters and ends before the refill mark of a full window (so
// no refill falls inside it) or at the end of the data in the last window.
const uint8_t* runLimit(const TextStream* stream);
// The end of the run at the cursor: the first byte of one of the stop classes, or the limit.
const uint8_t* scanRun(const TextStream* stream, uint8_t stops);
void consumeRun(TextStream* stream, const uint8_t* end);

void initStream(TextStream* stream);
void resetStream(TextStream* stream);
void rewindStream(TextStream* stream);
int32_t readChar(TextStream* stream);
int32_t peekChar(TextStream* stream);
void putChar(TextStream* stream, uint8_t byte);
void putQuotedText(TextStream* stream, const uint8_t* text, uint32_t length);
void flushOutput(TextStream* stream);
Status skipLine();
Status skipHeader();
