// Benchmark: memchr, plain write() and libcsv over the same files and records as the module.
#include "reference_runs.h"

#include <csv.h>
#include <emmintrin.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "files.h"
#include "module_runs.h"

namespace {

char block[BLOCK_SIZE];

int openForReading(const std::string& path) {
  const int file = open(path.c_str(), O_RDONLY);
  if (file < 0) fail("cannot open %s", path.c_str());
  return file;
}

ssize_t readBlock(int file, const std::string& path) {
  const ssize_t count = read(file, block, BLOCK_SIZE);
  if (count < 0) fail("cannot read %s", path.c_str());
  return count;
}

// libcsv's export and the write ceiling create their files alike, so that the ceiling pays for it
// what an export pays.
int createForWriting(const std::string& path) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) fail("cannot create %s", path.c_str());
  return file;
}

void writeBlock(int file, const char* bytes, size_t count, const std::string& path) {
  if (write(file, bytes, count) != ssize_t(count)) fail("cannot write %s", path.c_str());
}

void closeWritten(int file, const std::string& path) {
  if (close(file) != 0) fail("cannot close %s", path.c_str());
}

void addFieldLength(void*, size_t length, void* tally) {
  if (length != 0) static_cast<Tally*>(tally)->lengthSum += length + 1;
}

void countRecord(int, void* tally) { static_cast<Tally*>(tally)->records += 1; }

class BlockWriter {
 public:
  explicit BlockWriter(const std::string& path) : path(path), file(createForWriting(path)) {}

  // csv_write writes at most twice the text and two quotation marks; the room is made first so
  // that no field is written twice.
  void putQuoted(const char* text, size_t length) {
    makeRoom(2 * length + 2);
    used += csv_write(block + used, BLOCK_SIZE - used, text, length);
  }

  void put(const char* bytes, size_t count) {
    makeRoom(count);
    std::memcpy(block + used, bytes, count);
    used += count;
  }

  void close() {
    flush();
    closeWritten(file, path);
  }

 private:
  void makeRoom(size_t count) {
    if (count > BLOCK_SIZE) fail("a field of %zu bytes does not fit the block", count);
    if (used + count > BLOCK_SIZE) flush();
  }

  void flush() {
    if (used != 0) writeBlock(file, block, used, path);
    used = 0;
  }

  std::string path;
  int file;
  size_t used = 0;
};

}  // namespace

Run memchrLines(const std::string& path) {
  Run run;
  const double start = secondsNow();
  const int file = openForReading(path);
  while (const ssize_t count = readBlock(file, path)) {
    const char* end = block + count;
    for (const char* at = block; (at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at))));) {
      ++run.tally.records;
      ++at;
    }
  }
  close(file);
  run.seconds = secondsNow() - start;
  return run;
}

Run writeCeiling(const std::string& path, uint64_t bytes) {
  Run run;
  // The kernel copies the bytes without looking at them, so any will do; they are in place before
  // the clock starts, as a block the exports have filled.
  std::memset(block, 'x', BLOCK_SIZE);
  const double start = secondsNow();
  const int file = createForWriting(path);
  while (run.tally.lengthSum < bytes) {
    const size_t count = size_t(std::min<uint64_t>(bytes - run.tally.lengthSum, BLOCK_SIZE));
    writeBlock(file, block, count, path);
    run.tally.lengthSum += count;
  }
  closeWritten(file, path);
  run.seconds = secondsNow() - start;
  return run;
}

Run libcsvParse(const std::string& path, char delimiter) {
  Run run;
  const double start = secondsNow();
  csv_parser parser;
  if (csv_init(&parser, 0) != 0) fail("csv_init failed");
  csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
  const int file = openForReading(path);
  while (const ssize_t count = readBlock(file, path)) {
    if (csv_parse(&parser, block, size_t(count), addFieldLength, countRecord, &run.tally) != size_t(count)) {
      fail("csv_parse: %s", csv_strerror(csv_error(&parser)));
    }
  }
  csv_fini(&parser, addFieldLength, countRecord, &run.tally);
  csv_free(&parser);
  close(file);
  run.seconds = secondsNow() - start;
  return run;
}

namespace {

Tally floorTally;

int32_t WINAPI addFloorLength(const tabrik::FieldValue* field) {
  floorTally.lengthSum += field->length;
  return 0;
}

uint32_t hitsOf(__m128i bytes, __m128i a, __m128i b, __m128i c) {
  return uint32_t(_mm_movemask_epi8(
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, a), _mm_cmpeq_epi8(bytes, b)), _mm_cmpeq_epi8(bytes, c))));
}

__m128i load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
void store(char* to, __m128i bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes); }

// Field ends in the 32 bytes from `at`, scanned as two blocks of 16.
uint32_t endsOf(const char* at, __m128i delimiters, __m128i cr, __m128i lf) {
  return hitsOf(load(at), delimiters, cr, lf) | hitsOf(load(at + 16), delimiters, cr, lf) << 16;
}

const tabrik::FieldValue TEXT_VALUE = tabrik::textFieldValue();

}  // namespace

namespace {

// The floor's reading, kept between records: the block read last with the unfinished line carried
// before it, the cursor, and the field ends of the 32 bytes from base that lie at or after it.
struct FloorReader {
  int file;
  const std::string* path;
  char delimiter;
  __m128i delimiters, cr, lf, quote;
  // The callback through a pointer that the compiler cannot see through, as a host's is.
  tabrik::FieldCallback volatile callback;
  // Room for a block and its carried tail, with the padding that the 16-byte scans and copies
  // reach past.
  char* buffer;
  char* text;
  const char* at;
  const char* last;  // the last LF of the block: whole records only, the rest waits for the next read
  const char* end;
  const char* base;
  uint32_t ends;
  uint64_t blockPosition;  // of the buffer's first byte in the file
};

FloorReader openFloor(const std::string& path, char delimiter) {
  static char buffer[2 * BLOCK_SIZE + 64];
  static char text[2 * BLOCK_SIZE + 64];
  FloorReader reader{openForReading(path), &path, delimiter, _mm_set1_epi8(delimiter), _mm_set1_epi8('\r'),
                     _mm_set1_epi8('\n'), _mm_set1_epi8('"'), addFloorLength, buffer, text,
                     buffer, nullptr, buffer, buffer, 0, 0};
  return reader;
}

// The next block after the records taken: false at the end of the file.
bool readFloorBlock(FloorReader& reader) {
  const size_t kept = size_t(reader.end - reader.at);
  reader.blockPosition += uint64_t(reader.at - reader.buffer);
  std::memmove(reader.buffer, reader.at, kept);
  const ssize_t count = read(reader.file, reader.buffer + kept, BLOCK_SIZE);
  if (count < 0) fail("cannot read %s", reader.path->c_str());
  if (count == 0) return false;
  reader.end = reader.buffer + kept + count;
  reader.last = static_cast<const char*>(memrchr(reader.buffer, '\n', size_t(reader.end - reader.buffer)));
  reader.at = reader.buffer;
  reader.base = reader.at;
  reader.ends = endsOf(reader.base, reader.delimiters, reader.cr, reader.lf);
  return true;
}

// One record, its fields with text handed to the callback: false at the end of the file.
__attribute__((always_inline)) inline bool readFloorRecord(FloorReader& reader) {
  while (!reader.last || reader.at > reader.last) {
    if (!readFloorBlock(reader)) return false;
  }
  const __m128i delimiters = reader.delimiters, cr = reader.cr, lf = reader.lf, quote = reader.quote;
  const char delimiter = reader.delimiter;
  char* const text = reader.text;
  const char* at = reader.at;
  const char* base = reader.base;
  uint32_t ends = reader.ends;
  int16_t number = 0;
  for (;;) {
    const char* stop;
    uint32_t length;
    if (*at != '"') {
      while (ends == 0) {
        base += 32;
        ends = endsOf(base, delimiters, cr, lf);
      }
      stop = base + __builtin_ctz(ends);
      length = uint32_t(stop - at);
      // Two blocks whatever the length, which is most fields without a branch; the rest after.
      store(text, load(at));
      store(text + 16, load(at + 16));
      for (uint32_t copied = 32; copied < length; copied += 16) store(text + copied, load(at + copied));
    } else {
      // Up to each quotation mark, 16 bytes at a time; a doubled one is kept once.
      char* stored = text;
      for (const char* from = at + 1;;) {
        uint32_t marks = hitsOf(load(from), quote, quote, quote);
        for (; marks == 0; from += 16, stored += 16, marks = hitsOf(load(from), quote, quote, quote)) {
          store(stored, load(from));
        }
        const uint32_t run = uint32_t(__builtin_ctz(marks));
        store(stored, load(from));
        stored += run;
        from += run;
        if (from[1] != '"') {
          stop = from + 1;
          break;
        }
        *stored++ = '"';
        from += 2;
      }
      length = uint32_t(stored - text);
      base = stop;
      ends = endsOf(base, delimiters, cr, lf);
    }
    text[length] = 0;
    ++number;
    if (length != 0) {
      tabrik::FieldValue value = TEXT_VALUE;
      value.fieldNumber = number;
      value.length = length + 1;
      value.text = text;
      reader.callback(&value);
    }
    ends &= ends - 1;
    at = stop + 1;
    if (*stop != delimiter) {
      // CR LF: the LF is the next end, in these 32 bytes or just past them.
      if (*at == '\n') {
        if (at - base < 32) {
          ends &= ends - 1;
        } else {
          base = at + 1;
          ends = endsOf(base, delimiters, cr, lf);
        }
        ++at;
      }
      ++floorTally.records;
      reader.at = at;
      reader.base = base;
      reader.ends = ends;
      return true;
    }
  }
}

// What the interface asks of one call that reads one record, in the floor's terms: the record,
// then its progress figure and number, as a host's request gets them. Worked out again only when
// the position leaves the range of the last figure.
struct FloorRequest {
  FloorReader* reader;
  uint64_t fileSize;
  uint64_t progressEnd;  // the first position past the last figure's range
  uint16_t progress;
  int32_t recordNumber;
};

int32_t WINAPI floorRecordCall(FloorRequest* request) {
  FloorReader& reader = *request->reader;
  if (!readFloorRecord(reader)) return tabrik::STATUS_END_OF_FILE;
  const uint64_t position = reader.blockPosition + uint64_t(reader.at - reader.buffer);
  if (position >= request->progressEnd) {
    request->progress = uint16_t(position * 100 / request->fileSize);
    request->progressEnd = (uint64_t(request->progress) + 1) * request->fileSize / 100 + 1;
  }
  ++request->recordNumber;
  return tabrik::STATUS_OK;
}

}  // namespace

Run interfaceFloor(const std::string& path, char delimiter) {
  Run run;
  floorTally = Tally();
  const double start = secondsNow();
  FloorReader reader = openFloor(path, delimiter);
  while (readFloorRecord(reader)) {
  }
  close(reader.file);
  run.seconds = secondsNow() - start;
  run.tally = floorTally;
  return run;
}

Run interfaceFloorPerCall(const std::string& path, char delimiter) {
  Run run;
  floorTally = Tally();
  int32_t(WINAPI* volatile entry)(FloorRequest*) = floorRecordCall;
  const double start = secondsNow();
  FloorReader reader = openFloor(path, delimiter);
  FloorRequest request{&reader, fileSize(path), 0, 0, 0};
  while (entry(&request) == tabrik::STATUS_OK) {
  }
  close(reader.file);
  run.seconds = secondsNow() - start;
  run.tally = floorTally;
  return run;
}

Run libcsvWrite(const Records& records, const std::string& path, char delimiter) {
  Run run;
  const double start = secondsNow();
  BlockWriter writer(path);
  const char* text = records.text.data();
  for (size_t field = 0; field < records.lengths.size(); ++field) {
    const uint32_t length = records.lengths[field];
    if (field % COLUMNS != 0) writer.put(&delimiter, 1);
    writer.putQuoted(text, length);
    run.tally.lengthSum += length + 1;
    if (field % COLUMNS == COLUMNS - 1) {
      writer.put("\r\n", 2);
      ++run.tally.records;
    }
    text += length + 1;
  }
  writer.close();
  run.seconds = secondsNow() - start;
  return run;
}

namespace {

constexpr uintptr_t PAGE = 4096;

// Whether the 16 bytes from `at` lie in its page, so that reading them reaches no page that the
// text does not.
bool blockInPage(const char* at) { return (uintptr_t(at) & (PAGE - 1)) <= PAGE - 16; }

// The bits of a block's bytes below its first zero byte; all bits without one.
uint32_t beforeTerminator(__m128i bytes) {
  const uint32_t zeros = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
  return (zeros & (0u - zeros)) - 1;
}

// Copies the text at `from` up to its terminator to `out`, each quotation mark twice: the end of
// what it wrote.
char* copyDoubling(char* out, const char* from) {
  const __m128i quote = _mm_set1_epi8('"');
  for (;;) {
    if (!blockInPage(from)) {
      // Byte by byte up to the next page, from which blocks lie in one page again.
      do {
        if (*from == 0) return out;
        if (*from == '"') *out++ = '"';
        *out++ = *from++;
      } while (uintptr_t(from) & (PAGE - 1));
      continue;
    }
    const __m128i bytes = load(from);
    store(out, bytes);
    const uint32_t before = beforeTerminator(bytes);
    const uint32_t quotes = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote))) & before;
    if (quotes != 0) {
      const uint32_t mark = uint32_t(__builtin_ctz(quotes)) + 1;
      out += mark;
      *out++ = '"';
      from += mark;
      continue;
    }
    if (before != ~0u) return out + __builtin_popcount(before);
    out += 16;
    from += 16;
  }
}

bool asksForQuotes(char byte) { return byte == '\t' || byte == ',' || byte == '\r' || byte == '\n' || byte == '"'; }

// Copies the text at `from` up to its terminator to `out` while it holds nothing that has a tab
// field quoted: the end of what it wrote, or null when it holds such a byte. Tab, LF and CR are
// first found among all bytes up to CR by one unsigned minimum, as the module finds them, and told
// apart from the other control bytes only in a block that holds one.
char* copyPlain(char* out, const char* from) {
  const __m128i tab = _mm_set1_epi8('\t'), comma = _mm_set1_epi8(','), cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n'), quote = _mm_set1_epi8('"');
  for (;;) {
    if (!blockInPage(from)) {
      do {
        if (*from == 0) return out;
        if (asksForQuotes(*from)) return nullptr;
        *out++ = *from++;
      } while (uintptr_t(from) & (PAGE - 1));
      continue;
    }
    const __m128i bytes = load(from);
    store(out, bytes);
    const uint32_t before = beforeTerminator(bytes);
    const uint32_t candidates = uint32_t(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(_mm_min_epu8(bytes, cr), bytes), _mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, quote)))));
    if ((candidates & before) && ((hitsOf(bytes, tab, comma, cr) | hitsOf(bytes, lf, quote, quote)) & before))
      return nullptr;
    if (before != ~0u) return out + __builtin_popcount(before);
    out += 16;
    from += 16;
  }
}

}  // namespace

Run interfaceWriteFloor(const Records& records, const std::string& path, char delimiter) {
  Run run;
  startFieldSource(records);
  // The source through a pointer that the compiler cannot see through, as a host's is.
  tabrik::FieldSource volatile source = nextField;
  const bool comma = delimiter == ',';
  // A block and the field that passed its end, which goes to the start of the next; the room
  // after it takes the longest field of the data, quoted and doubled, and a block's store.
  static char output[2 * BLOCK_SIZE + 64];
  const double start = secondsNow();
  const int file = createForWriting(path);
  char* out = output;
  for (uint32_t record = 0; record < records.count; ++record) {
    int32_t columns = 0;
    for (;;) {
      const tabrik::FieldValue* field = nullptr;
      if (source(&field, 0, 0, -4) == tabrik::STATUS_END_OF_RECORD) break;
      for (; columns + 1 < field->fieldNumber; ++columns) {
        if (columns > 0) *out++ = delimiter;
      }
      if (columns > 0) *out++ = delimiter;
      ++columns;
      char* end = comma ? nullptr : copyPlain(out, field->text);
      if (end && end > out && (out[0] == ' ' || end[-1] == ' ')) end = nullptr;
      if (!end) {
        *out = '"';
        end = copyDoubling(out + 1, field->text);
        *end++ = '"';
      }
      out = end;
      if (out - output >= ptrdiff_t(BLOCK_SIZE)) {
        writeBlock(file, output, BLOCK_SIZE, path);
        const size_t rest = size_t(out - output) - BLOCK_SIZE;
        std::memcpy(output, output + BLOCK_SIZE, rest);
        out = output + rest;
      }
    }
    *out++ = '\r';
    *out++ = '\n';
  }
  if (out > output) writeBlock(file, output, size_t(out - output), path);
  closeWritten(file, path);
  run.seconds = secondsNow() - start;
  run.tally = fieldSourceTally();
  run.tally.records = records.count;
  return run;
}

Run fieldSourceAlone(const Records& records) {
  Run run;
  startFieldSource(records);
  tabrik::FieldSource volatile source = nextField;
  const double start = secondsNow();
  for (uint32_t record = 0; record < records.count; ++record) {
    const tabrik::FieldValue* field = nullptr;
    while (source(&field, 0, 0, -4) != tabrik::STATUS_END_OF_RECORD) {
    }
  }
  run.seconds = secondsNow() - start;
  run.tally = fieldSourceTally();
  run.tally.records = records.count;
  return run;
}
