// Fuzz target: a short input reads the same wherever it lies against the 32000-byte window.
//
// Input: up to 64 bytes, placed at every offset from 31990 to 32005 of a block, after a
// filler of 'x' bytes that ends with CR LF, so that the input starts a record and a line; its CR
// LF pairs, doubled quotation marks and double-byte characters then straddle the refill at
// offset 31996 (and the re-read bytes after it) at one offset or another.
// Checks, in both formats: after the filler's own field and record end, the field scanner gives
// the statuses, texts and positions (from the input's start) that it gives for the input alone
// in a block of its own; and skipLine, past the filler's line, the same statuses and positions.
// The code page is the process's: fuzz/run.sh runs this target under both code pages.
#include "engine/fieldscanner.h"
#include "fuzzsupport.h"

namespace {

constexpr size_t INPUT_LIMIT = 64;
constexpr size_t FIRST_OFFSET = 31990;
constexpr size_t LAST_OFFSET = 32005;

struct Step {
  Status status;
  Bytes text;
  uint32_t position;
};

bool operator==(const Step& left, const Step& right) {
  return left.status == right.status && left.text == right.text && left.position == right.position;
}

std::string describe(const std::vector<Step>& steps) {
  std::string out;
  for (const Step& step : steps)
    out += " (" + std::to_string(step.status) + ", " + describeBytes(step.text) + ", @" +
           std::to_string(step.position) + ")";
  return out;
}

// The scanner's steps up to 501, positions counted from origin.
std::vector<Step> scanFields(DelimitedFile* file, uint32_t origin, size_t callLimit) {
  std::vector<Step> steps;
  for (;;) {
    uint32_t length = 0;
    Status status = readField(file, &length);
    const uint8_t* text = file->fieldText.data;
    steps.push_back({status, Bytes(text, text + length), file->stream.position - origin});
    FUZZ_REQUIRE(steps.size() <= callLimit, "no end of the data after %zu calls", steps.size());
    if (status == STATUS_END_OF_FILE) return steps;
  }
}

std::vector<Step> skipLines(DelimitedFile* file, uint32_t origin, size_t callLimit) {
  std::vector<Step> steps;
  for (;;) {
    Status status = skipLine(&file->stream);
    steps.push_back({status, Bytes(), file->stream.position - origin});
    FUZZ_REQUIRE(steps.size() <= callLimit, "no end of the data after %zu lines", steps.size());
    if (status != STATUS_OK) return steps;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INPUT_LIMIT) return -1;
  const size_t callLimit = 2 * size + 2;
  ResourceCount resources;
  std::vector<Step> aloneFields[2], aloneLines[2];
  for (int comma = 0; comma < 2; ++comma) {
    withMemoryFile(data, size, comma, [&](DelimitedFile* file) { aloneFields[comma] = scanFields(file, 0, callLimit); });
    withMemoryFile(data, size, comma, [&](DelimitedFile* file) { aloneLines[comma] = skipLines(file, 0, callLimit); });
  }

  for (size_t offset = FIRST_OFFSET; offset <= LAST_OFFSET; ++offset) {
    Bytes placed(offset - 2, 'x');
    placed.push_back('\r');
    placed.push_back('\n');
    placed.insert(placed.end(), data, data + size);
    const Bytes filler(offset - 2, 'x');
    for (int comma = 0; comma < 2; ++comma) {
      withMemoryFile(placed.data(), placed.size(), comma, [&](DelimitedFile* file) {
        uint32_t length = 0;
        Status status = readField(file, &length);
        const uint8_t* text = file->fieldText.data;
        FUZZ_REQUIRE(status == STATUS_OK && sameBytes(text, length, filler),
                     "offset %zu: the filler reads as status %d, %u bytes", offset, int(status), length);
        status = readField(file, &length);
        FUZZ_REQUIRE(status == STATUS_END_OF_RECORD, "offset %zu: status %d after the filler", offset, int(status));
        std::vector<Step> fields = scanFields(file, uint32_t(offset), callLimit);
        // Alone, an input without a field still ends a record of its own first; after the filler
        // the record that ended last is the filler's.
        std::vector<Step> expected = aloneFields[comma];
        if (expected.size() == 2 && expected[0].status == STATUS_END_OF_RECORD) expected.erase(expected.begin());
        FUZZ_REQUIRE(fields == expected, "offset %zu, %s format: fields%s where the input alone gives%s", offset,
                     comma ? "comma" : "tab", describe(fields).c_str(), describe(expected).c_str());
      });
      withMemoryFile(placed.data(), placed.size(), comma, [&](DelimitedFile* file) {
        Status status = skipLine(&file->stream);
        FUZZ_REQUIRE(status == STATUS_OK && file->stream.position == offset,
                     "offset %zu: the filler's line ends at %u with status %d", offset, file->stream.position,
                     int(status));
        std::vector<Step> lines = skipLines(file, uint32_t(offset), callLimit);
        FUZZ_REQUIRE(lines == aloneLines[comma], "offset %zu: lines%s where the input alone gives%s", offset,
                     describe(lines).c_str(), describe(aloneLines[comma]).c_str());
      });
    }
  }
  resources.requireUnchanged("reading at the window's end");
  return 0;
}
