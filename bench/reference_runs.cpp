// Benchmark: memchr, plain write() and libcsv over the same files and records as the module.
#include "reference_runs.h"

#include "host_records.h"

#include <csv.h>
#include <emmintrin.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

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

int16_t WINAPI addFloorLength(FieldValue* field) {
  floorTally.lengthSum += field->length;
  return 0;
}

// The first byte of the block at `at` that equals one of a, b or c, 16 bytes at a time.
const char* firstOf(const char* at, __m128i a, __m128i b, __m128i c) {
  for (;; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, a), _mm_cmpeq_epi8(bytes, b)),
                                      _mm_cmpeq_epi8(bytes, c));
    if (const uint32_t mask = uint32_t(_mm_movemask_epi8(hits))) return at + __builtin_ctz(mask);
  }
}

// A run of a field's text: one block of 16 whatever its length (both sides have the room), the
// library only for the rest.
void copyRun(char* to, const char* from, size_t count) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  if (count > 16) std::memcpy(to + 16, from + 16, count - 16);
}

FieldValue textValue() {
  FieldValue value{};
  value.word4 = 1;
  value.valueType = 1;
  value.word10 = -4;
  value.word12 = 1;
  return value;
}
const FieldValue TEXT_VALUE = textValue();

}  // namespace

Run interfaceFloor(const std::string& path, char delimiter) {
  Run run;
  floorTally = Tally();
  // The callback through a pointer that the compiler cannot see through, as a host's is.
  int16_t(WINAPI* volatile callback)(FieldValue*) = addFloorLength;
  const __m128i delimiters = _mm_set1_epi8(delimiter), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  const __m128i quote = _mm_set1_epi8('"');
  // Room for a block and its carried tail, with the padding that the 16-byte scans read past.
  static char buffer[2 * BLOCK_SIZE + 64];
  static char text[BLOCK_SIZE + 64];
  const double start = secondsNow();
  const int file = openForReading(path);
  size_t kept = 0;
  for (;;) {
    const ssize_t count = read(file, buffer + kept, BLOCK_SIZE);
    if (count < 0) fail("cannot read %s", path.c_str());
    if (count == 0) break;
    const char* end = buffer + kept + count;
    // Whole records only; the rest waits for the next read.
    const char* last = static_cast<const char*>(memrchr(buffer, '\n', size_t(end - buffer)));
    const char* at = buffer;
    while (last && at <= last) {
      int16_t number = 0;
      for (;;) {
        uint32_t stored = 0;
        const char* from = at;
        if (*from == '"') {
          for (++from;;) {
            const char* mark = firstOf(from, quote, quote, quote);
            copyRun(text + stored, from, size_t(mark - from));
            stored += uint32_t(mark - from);
            from = mark + 1;
            if (*from != '"') break;
            text[stored++] = '"';
            ++from;
          }
        }
        const char* stop = firstOf(from, delimiters, cr, lf);
        copyRun(text + stored, from, size_t(stop - from));
        stored += uint32_t(stop - from);
        text[stored] = 0;
        ++number;
        if (stored != 0) {
          FieldValue value = TEXT_VALUE;
          value.fieldNumber = number;
          value.length = stored + 1;
          value.text = text;
          callback(&value);
        }
        at = stop + 1;
        if (*stop != delimiter) {
          if (*at == '\n') ++at;
          break;
        }
      }
      ++floorTally.records;
    }
    kept = size_t(end - at);
    std::memmove(buffer, at, kept);
  }
  close(file);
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
