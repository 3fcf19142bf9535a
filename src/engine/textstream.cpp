// Delimited text engine: the text stream.
#include "textstream.h"

#include <cstring>

#include "../boundary/report.h"
#include "../portability/bytes.h"
#include "../portability/oserror.h"

namespace {

void resetWindow(TextStream* stream) {
  stream->refillMark = nullptr;
  stream->lastLineEnd = nullptr;
  stream->cursor = stream->windowStart = stream->window;
  stream->dataEnd = stream->windowEnd = stream->window + stream->windowSize;
}

// A refill starts the new window with the bytes of the old one not yet consumed, moved to its
// front, and the medium goes on after them: each byte is taken from the medium once, and a refill
// whose read failed can be made again. Gives their count: none before the first fill after a
// reset.
uint16_t keepUnconsumed(TextStream* stream) {
  if (!stream->refillMark) return 0;
  const uint16_t kept = uint16_t(stream->windowEnd - stream->cursor);
  std::memmove(stream->window, stream->cursor, kept);
  return kept;
}

bool fillFromFile(TextStream* stream) {
  if (!stream->fileRef) return false;
  const uint16_t kept = keepUnconsumed(stream);
  // The file stands after the old window. The first window after a reset asks where, checked at
  // once: the read that follows would clear the OS number that a report carries.
  uint32_t filePosition = stream->windowFilePosition + stream->windowCount - kept;
  if (!stream->refillMark) {
    filePosition = uint32_t(fileGetPosition(stream->fileRef));
    CHECK_FILE(stream->fileRef);
  }
  // A read that fails may have written part of its bytes, over the kept ones under the cursor,
  // which a second attempt keeps again: they go back there from the front if the check unwinds.
  struct KeptUnderCursor {
    TextStream* stream;
    uint16_t kept;
    bool read;
    ~KeptUnderCursor() {
      if (!read) copyBytes(stream->cursor, stream->window, kept);
    }
  } keptBytes{stream, kept, false};
  const int16_t count =
      fileReadRecorded(stream->fileRef, stream->window + kept, uint16_t(stream->windowSize - kept));
  CHECK_FILE(stream->fileRef);
  keptBytes.read = true;
  stream->windowFilePosition = filePosition;
  stream->windowCount = uint16_t(kept + (count > 0 ? count : 0));
  return true;
}

void rewindFile(TextStream* stream) {
  fileSetPosition(stream->fileRef, 0, POSITION_FROM_START);
  CHECK_FILE(stream->fileRef);
}

void writeToFile(TextStream* stream, uint16_t count) {
  int16_t written = fileWrite(stream->fileRef, stream->window, count);
  CHECK_FILE(stream->fileRef);
  // Without a FileRef nothing is written and the check cannot see it: report and fail rather
  // than drop the block as if it were written.
  if (!stream->fileRef) {
    Status status = written < 0 ? Status(written) : Status(ERROR_INVALID_HANDLE);
    REPORT_ERROR(status, nullptr);
    unwind(status);
  }
}

const StreamMedium fileMedium = {fillFromFile, rewindFile, writeToFile};

bool fillFromMemory(TextStream* stream) {
  MemoryBlock* block = stream->memory;
  const uint16_t kept = keepUnconsumed(stream);
  const uint32_t left = block->size - block->position;
  const uint32_t room = uint32_t(stream->windowSize - kept);
  const uint32_t count = left < room ? left : room;
  copyBytes(stream->window + kept, block->bytes + block->position, count);
  stream->windowFilePosition = block->position - kept;
  stream->windowCount = uint16_t(kept + count);
  block->position += count;
  return true;
}

void rewindMemory(TextStream* stream) { stream->memory->position = 0; }

void writeToMemory(TextStream* stream, uint16_t count) {
  MemoryBlock* block = stream->memory;
  if (count > block->size - block->position) {
    setLastOsError(ERROR_DISK_FULL);
    REPORT_ERROR(dskFulErr, nullptr);
    unwind(dskFulErr);
  }
  copyBytes(block->bytes + block->position, stream->window, count);
  block->position += count;
}

const StreamMedium memoryMedium = {fillFromMemory, rewindMemory, writeToMemory};

const uint8_t* lastLineEndOf(const TextStream* stream) {
  if (stream->windowSize <= STREAM_MARK_RESERVE) return nullptr;
  const uint8_t* const runEnd = stream->dataEnd == stream->windowEnd ? stream->refillMark : stream->dataEnd;
  // The offsets below `end` have the byte after them in the run and the reserve after them.
  uint32_t end = uint32_t(runEnd - stream->window);
  end = end == 0 ? 0 : end - 1;
  if (end > stream->windowSize - STREAM_MARK_RESERVE) end = stream->windowSize - STREAM_MARK_RESERVE;
  if (end > STREAM_MARK_SPAN) end = STREAM_MARK_SPAN;
  for (const uint8_t* at = stream->window + end; at > stream->window;) {
    --at;
    if (*at == '\r' || *at == '\n') return at;
  }
  return nullptr;
}

void refill(TextStream* stream) {
  if (!stream->medium->fill(stream)) {
    // Nothing is bound: the data has ended, and no failed query is taken for a position.
    stream->windowCount = 0;
    return;
  }
  stream->cursor = stream->window;
  stream->position = stream->windowFilePosition;
  stream->refillMark = stream->window + stream->windowSize - STREAM_REFILL_RESERVE;
  stream->dataEnd = stream->window + stream->windowCount;
  stream->lastLineEnd = lastLineEndOf(stream);
}

void writeBlock(TextStream* stream, uint16_t count) { stream->medium->write(stream, count); }

}  // namespace

namespace {

void initStreamOver(TextStream* stream, const StreamMedium* medium, uint16_t windowSize) {
  const CodePageTable* const codePage = stream->codePage;
  std::memset(stream, 0, sizeof *stream);
  stream->codePage = codePage;
  stream->medium = medium;
  stream->windowSize = windowSize;
  resetWindow(stream);
}

}  // namespace

void initStream(TextStream* stream) { initStreamOver(stream, &fileMedium, STREAM_WINDOW_SIZE); }

void initMemoryStream(TextStream* stream, MemoryBlock* block, uint16_t windowSize) {
  initStreamOver(stream, &memoryMedium, windowSize);
  stream->memory = block;
  block->position = 0;
  stream->fileSize = block->size;
}

void resetStream(TextStream* stream) {
  stream->windowCount = 0;
  stream->atEnd = 0;
  stream->pendingCount = 0;
  stream->position = 0;
  stream->lastStatus = 0;
  stream->recordNumber = 0;
  stream->lastTerminator = 0;
  resetWindow(stream);
  std::memset(stream->window, 0, STREAM_WINDOW_SIZE);
}

void rewindStream(TextStream* stream) {
  stream->medium->rewind(stream);
  resetStream(stream);
}

int32_t readChar(TextStream* stream) {
  if (stream->cursor >= stream->dataEnd) stream->atEnd = 1;
  if (stream->atEnd) return 0;
  if (stream->dataEnd == stream->windowEnd && (!stream->refillMark || stream->cursor >= stream->refillMark)) {
    refill(stream);
    if (stream->windowCount == 0) {
      stream->atEnd = 1;
      return 0;
    }
  }
  uint8_t* at = stream->cursor;
  int32_t value = characterValue(stream->codePage, at, stream->dataEnd);
  moveCursor(stream, at + characterWidth(stream->codePage, at, stream->dataEnd));
  return value;
}

int32_t peekChar(TextStream* stream) {
  if (stream->cursor >= stream->dataEnd) return 0;
  return characterValue(stream->codePage, stream->cursor, stream->dataEnd);
}

void writeFullBlock(TextStream* stream) {
  writeBlock(stream, stream->windowSize);
  stream->pendingCount = 0;
}

namespace {

// Puts the bytes as that many putChar calls would: a full block is written only when another
// byte arrives.
void putBytes(TextStream* stream, const uint8_t* bytes, uint32_t count) {
  while (count > 0) {
    if (stream->pendingCount >= stream->windowSize) writeFullBlock(stream);
    uint32_t room = uint32_t(stream->windowSize - stream->pendingCount);
    uint32_t chunk = count < room ? count : room;
    copyBytes(stream->window + stream->pendingCount, bytes, chunk);
    stream->pendingCount = uint16_t(stream->pendingCount + chunk);
    bytes += chunk;
    count -= chunk;
  }
}

}  // namespace

void putQuotedText(TextStream* stream, const uint8_t* text, uint32_t length) {
  const uint8_t* end = text + length;
  for (;;) {
    const uint8_t* quote = scanRun(stream->codePage, text, end, stream->codePage->quoteMarks);
    putBytes(stream, text, uint32_t(quote - text));
    if (quote == end) return;
    putChar(stream, '"');
    putChar(stream, '"');
    text = quote + 1;
  }
}

void flushOutput(TextStream* stream) {
  if (stream->pendingCount == 0) return;
  writeBlock(stream, stream->pendingCount);
  stream->pendingCount = 0;
}

uint16_t workOutProgress(TextStream* stream) {
  const uint32_t position = stream->position, size = stream->fileSize;
  // A file that grew after it was opened must not show more than all of it.
  const uint64_t percent = uint64_t(position) * 100 / size;
  if (percent >= 100) {
    stream->progressPercent = 100;
    stream->progressFirst = size;
    stream->progressLast = UINT32_MAX;
  } else {
    // The positions whose hundredfold lies from percent to percent + 1 sizes.
    stream->progressPercent = uint16_t(percent);
    stream->progressFirst = uint32_t((percent * size + 99) / 100);
    stream->progressLast = uint32_t(((percent + 1) * size + 99) / 100 - 1);
  }
  stream->progressSize = size;
  return stream->progressPercent;
}

Status skipLine(TextStream* stream) {
  StreamCursor cursor(stream);
  uint32_t count = 0;
  for (;;) {
    const uint8_t* end = cursor.run(stream->codePage->lineStops);
    count += uint32_t(end - cursor.at);
    cursor.at = const_cast<uint8_t*>(end);
    int32_t c = cursor.take();
    if (cursor.atEnd()) {
      cursor.commit();
      return count == 0 ? STATUS_END_OF_FILE : STATUS_OK;
    }
    ++count;
    if (c == '\r' || c == '\n') break;
  }
  int32_t next = cursor.peek();
  if (next == '\r' || next == '\n') cursor.take();
  cursor.commit();
  stream->recordNumber += 1;
  return STATUS_OK;
}
