// Fuzz target: a short input reads the same wherever it lies against the stream's window.
//
// Input: up to 64 bytes, placed at every offset from ten bytes before the window's end to five
// after it, after a filler of 'x' bytes that ends with CR LF, so that the input starts a record
// and a line; its CR LF pairs, doubled quotation marks and double-byte characters then straddle
// the refill four bytes before the window's end (and the bytes that it keeps) at one offset or
// another. The window is the files' 32000 bytes for one input in 64 and a short one for the
// others (fuzzsupport.h), where an input may meet several refills.
// Checks, in both formats: after the filler's own field and record end, the field scanner gives
// the statuses, texts and positions (from the input's start) that it gives for the input alone
// in a 32000-byte window of its own; and skipLine, past the filler's line, the same statuses and
// positions. Every input reads in both code pages, 1250 and 932 (fuzz_codepages.h), each against
// itself.
#include <cstring>

#include "engine/fieldscanner.h"
#include "fuzz_codepages.h"
#include "fuzzsupport.h"

namespace {

constexpr size_t INPUT_LIMIT = 64;
// The offsets of the input, from the window's end.
constexpr size_t OFFSETS_BEFORE_END = 10;
constexpr size_t OFFSETS_AFTER_END = 5;

// The steps of one reading, each a status, a text and a position; the texts lie end to end in
// one buffer, and both keep their storage from one use to the next.
struct Steps {
  struct Step {
    Status status;
    size_t textStart;
    size_t textLength;
    uint32_t position;
  };
  std::vector<Step> steps;
  Bytes texts;

  void clear() {
    steps.clear();
    texts.clear();
  }
  void add(Status status, const uint8_t* text, size_t length, uint32_t position) {
    steps.push_back({status, texts.size(), length, position});
    texts.insert(texts.end(), text, text + length);
  }
  const uint8_t* text(const Step& step) const { return texts.data() + step.textStart; }
};

// Whether the steps of one from its first on are those of other.
bool sameSteps(const Steps& one, size_t first, const Steps& other) {
  if (one.steps.size() - first != other.steps.size()) return false;
  for (size_t index = 0; index < other.steps.size(); ++index) {
    const Steps::Step& left = one.steps[first + index];
    const Steps::Step& right = other.steps[index];
    if (left.status != right.status || left.position != right.position || left.textLength != right.textLength ||
        (left.textLength != 0 && std::memcmp(one.text(left), other.text(right), left.textLength) != 0))
      return false;
  }
  return true;
}

std::string describe(const Steps& steps, size_t first = 0) {
  std::string out;
  for (size_t index = first; index < steps.steps.size(); ++index) {
    const Steps::Step& step = steps.steps[index];
    out += " (" + std::to_string(step.status) + ", " + describeBytes(steps.text(step), step.textLength) + ", @" +
           std::to_string(step.position) + ")";
  }
  return out;
}

// The scanner's steps up to 501, positions counted from origin.
void scanFields(DelimitedFile* file, uint32_t origin, size_t callLimit, Steps* steps) {
  steps->clear();
  for (;;) {
    uint32_t length = 0;
    Status status = readField(file, &length);
    steps->add(status, file->fieldText.data, length, file->stream.position - origin);
    FUZZ_REQUIRE(steps->steps.size() <= callLimit, "no end of the data after %zu calls", steps->steps.size());
    if (status == STATUS_END_OF_FILE) return;
  }
}

void skipLines(DelimitedFile* file, uint32_t origin, size_t callLimit, Steps* steps) {
  steps->clear();
  for (;;) {
    Status status = skipLine(&file->stream);
    steps->add(status, nullptr, 0, file->stream.position - origin);
    FUZZ_REQUIRE(steps->steps.size() <= callLimit, "no end of the data after %zu lines", steps->steps.size());
    if (status != STATUS_OK) return;
  }
}

// The input at every offset, in the code page, against the input alone.
void readAtEveryOffset(const CodePageTable* codePage, const uint8_t* data, size_t size) {
  const size_t callLimit = 2 * size + 2;
  static Steps aloneFields[2], aloneLines[2], steps;
  auto inMemory = [&](const uint8_t* bytes, size_t count, bool comma, uint16_t window, auto work) {
    withMemoryFile(bytes, count, comma, window, [&](DelimitedFile* file) {
      file->stream.codePage = codePage;
      work(file);
    });
  };
  for (int comma = 0; comma < 2; ++comma) {
    inMemory(data, size, comma, STREAM_WINDOW_SIZE,
             [&](DelimitedFile* file) { scanFields(file, 0, callLimit, &aloneFields[comma]); });
    inMemory(data, size, comma, STREAM_WINDOW_SIZE,
             [&](DelimitedFile* file) { skipLines(file, 0, callLimit, &aloneLines[comma]); });
  }
  const uint16_t window = memoryWindowByHash(data, size, 64);
  const size_t firstOffset = window - OFFSETS_BEFORE_END;
  const size_t lastOffset = window + OFFSETS_AFTER_END;

  // The longest filler, its line end and the input, made once: the block for an offset starts
  // where the filler before it is that offset less two bytes long, and every block ends where
  // this allocation ends.
  Bytes layout(lastOffset + size, 'x');
  layout[lastOffset - 2] = '\r';
  layout[lastOffset - 1] = '\n';
  if (size) std::memcpy(layout.data() + lastOffset, data, size);
  for (size_t offset = firstOffset; offset <= lastOffset; ++offset) {
    const uint8_t* placed = layout.data() + (lastOffset - offset);
    const size_t placedSize = offset + size;
    const size_t fillerSize = offset - 2;
    for (int comma = 0; comma < 2; ++comma) {
      inMemory(placed, placedSize, comma, window, [&](DelimitedFile* file) {
        uint32_t length = 0;
        Status status = readField(file, &length);
        const uint8_t* text = file->fieldText.data;
        FUZZ_REQUIRE(status == STATUS_OK && length == fillerSize && std::memcmp(text, placed, fillerSize) == 0,
                     "offset %zu: the filler reads as status %d, %u bytes", offset, int(status), length);
        status = readField(file, &length);
        FUZZ_REQUIRE(status == STATUS_END_OF_RECORD, "offset %zu: status %d after the filler", offset, int(status));
        scanFields(file, uint32_t(offset), callLimit, &steps);
        // Alone, an input without a field still ends a record of its own first; after the filler
        // the record that ended last is the filler's.
        const Steps& alone = aloneFields[comma];
        const size_t first =
            alone.steps.size() == 2 && alone.steps[0].status == STATUS_END_OF_RECORD ? 1 : 0;
        FUZZ_REQUIRE(sameSteps(alone, first, steps),
                     "offset %zu, %s format, %s code page: fields%s where the input alone gives%s", offset,
                     comma ? "comma" : "tab", codePage->leadBytes ? "double-byte" : "single-byte",
                     describe(steps).c_str(), describe(alone, first).c_str());
      });
      inMemory(placed, placedSize, comma, window, [&](DelimitedFile* file) {
        Status status = skipLine(&file->stream);
        FUZZ_REQUIRE(status == STATUS_OK && file->stream.position == offset,
                     "offset %zu: the filler's line ends at %u with status %d", offset, file->stream.position,
                     int(status));
        skipLines(file, uint32_t(offset), callLimit, &steps);
        FUZZ_REQUIRE(sameSteps(aloneLines[comma], 0, steps), "offset %zu: lines%s where the input alone gives%s",
                     offset, describe(steps).c_str(), describe(aloneLines[comma]).c_str());
      });
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INPUT_LIMIT) return -1;
  ResourceCount resources;
  for (bool doubleByte : {false, true}) readAtEveryOffset(readInCodePage(doubleByte), data, size);
  resources.requireUnchanged("reading at the window's end");
  return 0;
}
