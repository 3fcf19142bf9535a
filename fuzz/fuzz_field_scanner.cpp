// Fuzz target: the field scanner over arbitrary bytes in memory.
//
// Input: one byte of choices, then the file's bytes. Bit 0 of the choices: comma format (else
// tab); bit 1: repeat the bytes until the file outgrows the stream's window (32000 bytes, or a
// short one: fuzzsupport.h), so that every part of them meets the refill at some repetition;
// bit 2: the code page is 932, else 1250 (fuzz_codepages.h).
// Checks: the protocol of readField (fields, one 502 per record, 501 at the end, then 502 and
// 501 by turns), text lengths that add up to no more than the file, a zero byte after each
// text, a bounded number of calls, and every status, text and stream position equal to those of
// the rules read character by character (support/model.h).
#include "engine/fieldscanner.h"
#include "fuzz_codepages.h"
#include "fuzzsupport.h"
#include "model.h"

namespace {

Bytes fileFor(const uint8_t* bytes, size_t size, bool repeat, uint16_t window) {
  if (!repeat || size == 0) return Bytes(bytes, bytes + size);
  return repeatedBytes(bytes, size, (window / size + 2) * size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool comma = data[0] & 1;
  const CodePageTable* const codePage = readInCodePage(data[0] & 4);
  const uint16_t window = memoryWindowByHash(data, size, 32);
  const Bytes bytes = fileFor(data + 1, size - 1, data[0] & 2, window);

  ResourceCount resources;
  withMemoryFile(bytes.data(), bytes.size(), comma, window, [&](DelimitedFile* file) {
    file->stream.codePage = codePage;
    ModelText model(bytes.data(), bytes.size(), comma);
    // Every field consumes at least one byte and every record end follows a field or the start,
    // so the data is done within this many calls.
    const size_t callLimit = 2 * bytes.size() + 2;
    size_t calls = 0;
    uint64_t totalLength = 0;
    int32_t previous = -1;
    Bytes expected;
    for (;;) {
      uint32_t length = 0xDEADBEEF;
      Status status = readField(file, &length);
      Status expectedStatus = model.readField(&expected);
      ++calls;
      FUZZ_REQUIRE(calls <= callLimit, "no end of the data after %zu calls over %zu bytes", calls, bytes.size());
      FUZZ_REQUIRE(status == STATUS_OK || status == STATUS_END_OF_RECORD || status == STATUS_END_OF_FILE,
                   "call %zu: status %d", calls, int(status));
      FUZZ_REQUIRE(status == expectedStatus, "call %zu: status %d where the rules give %d", calls, int(status),
                   int(expectedStatus));
      if (status == STATUS_OK) {
        totalLength += length;
        FUZZ_REQUIRE(totalLength <= bytes.size(), "call %zu: texts of %llu bytes from a file of %zu", calls,
                     (unsigned long long)totalLength, bytes.size());
        const uint8_t* text = file->fieldText.data;
        FUZZ_REQUIRE(length < file->fieldText.capacity && text[length] == 0,
                     "call %zu: the text of %u bytes is not followed by a zero byte", calls, length);
        FUZZ_REQUIRE(sameBytes(text, length, expected), "call %zu: text %s where the rules give %s", calls,
                     describeBytes(text, length).c_str(), describeBytes(expected).c_str());
      } else {
        FUZZ_REQUIRE(length == 0, "call %zu: status %d with length %u", calls, int(status), length);
      }
      if (status == STATUS_END_OF_RECORD)
        FUZZ_REQUIRE(previous == -1 || previous == STATUS_OK, "call %zu: 502 after status %d", calls, previous);
      if (status == STATUS_END_OF_FILE)
        FUZZ_REQUIRE(previous == STATUS_END_OF_RECORD, "call %zu: 501 after status %d", calls, previous);
      FUZZ_REQUIRE(file->stream.position == model.position(), "call %zu: stream at %u where the rules say %u",
                   calls, file->stream.position, model.position());
      previous = status;
      if (status == STATUS_END_OF_FILE) break;
    }
    // Past the end a caller gets 502 and 501 by turns, and never a field again.
    for (Status after : {STATUS_END_OF_RECORD, STATUS_END_OF_FILE, STATUS_END_OF_RECORD}) {
      uint32_t length = 0xDEADBEEF;
      Status status = readField(file, &length);
      FUZZ_REQUIRE(status == after && length == 0, "after 501: status %d, length %u where %d, 0 are due", int(status),
                   length, int(after));
    }
  });
  resources.requireUnchanged("reading the fields");
  return 0;
}
