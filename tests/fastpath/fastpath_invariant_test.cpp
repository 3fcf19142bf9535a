// The readers take runs of ordinary bytes at once. This keeps them honest: on random inputs that
// cross refills, they must give exactly what reading one character at a time gives — every
// status, length, text, terminator, position, record number and file read. The one-character
// reader is the reference of tests/support/referencereader.h (the fuzz models' too), here over
// the stream's readChar/peekChar. Every case runs in each format and in each test code page, the
// engine and the reference in the same one.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/fastfields.h"
#include "engine/fieldmap.h"
#include "engine/textstream.h"
#include "fastpathcases.h"
#include "interface/exchange.h"
#include "instancefixture.h"
#include "referencereader.h"
#include "testfiles.h"

#ifndef _WIN32
#include <standin_control.h>
#endif

namespace {

// The engine's own stream as the reference reader's source: the reference reads through the same
// window, refills and file reads as the fast paths.
struct StreamCharacters {
  TextStream* stream;
  int32_t readChar() { return ::readChar(stream); }
  int32_t peekChar() { return ::peekChar(stream); }
  bool atEnd() const { return stream->atEnd != 0; }
};

// The double-byte characters that the reference reader has stored: the stream's code page tells
// its readChar a lead byte, so the reference reads in the same code page as the engine beside it.
uint64_t doubleByteCharacters;

// A case in the double-byte code page reads a lead byte and its trail as one character, which its
// random texts give often; one in the single-byte code page never does. Else the case did not read
// in the code page that it names.
void expectDoubleByteReading(uint32_t codePage) {
  if (codePage == 932)
    EXPECT_GT(doubleByteCharacters, 0u) << "no double-byte character read in code page 932";
  else
    EXPECT_EQ(doubleByteCharacters, 0u) << "double-byte characters read in code page " << codePage;
}

// The reference reader over the instance's stream, storing the text as the scanner does: into the
// field buffer, cleared first, grown by the module's own calls.
Status referenceReadField(uint32_t* length) {
  InstanceState* instance = currentInstance;
  TextStream* stream = &instance->file.stream;
  GrowBuffer* text = &instance->file.fieldText;
  std::memset(text->data, 0, text->capacity);
  uint32_t stored = 0;
  StreamCharacters characters{stream};
  const Status status = reference::readField(characters, *stream, instance->file.commaFlag == 1, [&](int32_t c) {
    if (growBufferEnsure(text, stored) == 1) CHECK_MEMORY(text->handle);
    const uint32_t width = reference::characterWidth(c);
    if (width == 2) ++doubleByteCharacters;
    std::memcpy(text->data + stored, stream->cursor - width, width);
    stored += width;
  });
  *length = status == STATUS_OK ? stored : 0;
  return status;
}

Status referenceSkipLine() {
  TextStream* stream = &currentInstance->file.stream;
  StreamCharacters characters{stream};
  return reference::skipLine(characters, stream->recordNumber);
}

// Everything that one step leaves for the caller to see.
struct Observation {
  Status status;
  uint32_t length;
  std::string text;
  int32_t lastTerminator;
  uint32_t position;
  int32_t recordNumber;
  uint32_t windowFilePosition;
  uint16_t windowCount;
  bool zeroAfterText;  // the field buffer holds nothing but zeros past the text (or past 0 without one)
  bool operator==(const Observation& other) const {
    return status == other.status && length == other.length && text == other.text &&
           lastTerminator == other.lastTerminator && position == other.position &&
           recordNumber == other.recordNumber && windowFilePosition == other.windowFilePosition &&
           windowCount == other.windowCount && zeroAfterText == other.zeroAfterText;
  }
};

std::ostream& operator<<(std::ostream& out, const Observation& o) {
  return out << "{status " << o.status << ", length " << o.length << ", terminator " << o.lastTerminator
             << ", position " << o.position << ", record " << o.recordNumber << ", window at "
             << o.windowFilePosition << " holding " << o.windowCount << ", zeros after the text "
             << o.zeroAfterText << "}";
}

#ifndef _WIN32
// The file reads and repositionings, in order.
std::vector<std::string>* fileEvents;
void recordFileEvent(const StandinFileEvent* event, void*) {
  if (!fileEvents || (event->operation != STANDIN_READ_FILE && event->operation != STANDIN_SET_FILE_POINTER)) return;
  fileEvents->push_back(std::to_string(event->operation) + ":" + std::to_string(event->requested) + ":" +
                        std::to_string(event->mode) + ":" + std::to_string(event->result));
}
#endif

// Binds test's instance for reading path in format, with the file's reads and repositionings
// recorded into events on the build that can observe them. The binding keeps the code page that
// the instance was made with: the engine and the reference both read in that one.
void bindObserved(TestInstance& test, const CodePageTable* codePage, const std::string& path, uint32_t format,
                  std::vector<std::string>* events) {
  EXPECT_EQ(test.run([&] {
    currentInstance->formatCode = format;
    setCommaFlag();
    return STATUS_OK;
  }), STATUS_OK);
  EXPECT_EQ(test.bindForReading(path), STATUS_OK);
  EXPECT_EQ(test.stream()->codePage, codePage) << "the stream reads in the code page of its case";
#ifndef _WIN32
  fileEvents = events;
  standinSetFileObserver(recordFileEvent, nullptr);
#else
  (void)events;
#endif
}

void stopObserving() {
#ifndef _WIN32
  standinSetFileObserver(nullptr, nullptr);
  fileEvents = nullptr;
#endif
}

enum class Step { Field, Line };

// Who reads the fields: the one-character reader above, readField call by call, or one
// FieldReader kept across the fields (renewed after each skipLine, as its users do).
enum class Reader { Reference, ReadField, KeptFieldReader };

// Past the text, the bytes a padded copy or a shorter field could leave behind; now and then the
// whole payload.
bool zeroAfter(const GrowBuffer& text, uint32_t from, bool whole) {
  const uint32_t end = whole ? text.capacity : std::min(text.capacity, from + 2 * GROW_BUFFER_HEADROOM);
  for (uint32_t at = from; at < end; ++at)
    if (text.data[at] != 0) return false;
  return true;
}

std::vector<Observation> runSteps(const CodePageTable* codePage, const std::string& path, uint32_t format,
                                  const std::vector<Step>& steps, Reader reader, std::vector<std::string>* events) {
  TestInstance test(codePage);
  bindObserved(test, codePage, path, format, events);
  std::optional<FieldReader> fields;
  fields.emplace(&test.instance()->file);
  std::vector<Observation> seen;
  for (Step step : steps) {
    Observation o{};
    Status status = test.run([&] {
      if (step == Step::Line) {
        Status skipped = reader == Reader::Reference ? referenceSkipLine() : skipLine(test.stream());
        fields.emplace(&test.instance()->file);
        return skipped;
      }
      switch (reader) {
        case Reader::Reference: return referenceReadField(&o.length);
        case Reader::ReadField: return readField(&test.instance()->file, &o.length);
        case Reader::KeptFieldReader: {
          // Its users bring the stream up to date before they look at it.
          const Status read =
              inFieldFormat(&test.instance()->file, [&](auto format) { return fields->next(format, &o.length); });
          fields->commit();
          return read;
        }
      }
      return Status(-1);
    });
    TextStream* stream = test.stream();
    o.status = status;
    const GrowBuffer& text = test.instance()->file.fieldText;
    const bool withText = step == Step::Field && status == STATUS_OK;
    if (withText) o.text.assign(reinterpret_cast<const char*>(text.data), o.length);
    o.zeroAfterText = step == Step::Line || zeroAfter(text, withText ? o.length : 0, seen.size() % 97 == 0);
    o.lastTerminator = stream->lastTerminator;
    o.position = stream->position;
    o.recordNumber = stream->recordNumber;
    o.windowFilePosition = stream->windowFilePosition;
    o.windowCount = stream->windowCount;
    seen.push_back(o);
    if (step == Step::Field && status == STATUS_END_OF_FILE) break;
  }
  stopObserving();
  EXPECT_EQ(test.unbind(), STATUS_OK);
  return seen;
}

// Bytes that matter to the readers, often; the rest stands for ordinary text. 0x81 and 0xE9 are
// lead bytes in the double-byte code page and ordinary in the single-byte one; 0x40 and 0x2C can
// be their trail; 0xB1 is a character of its own in both.
std::string randomText(std::mt19937& random, size_t size) {
  static const char alphabet[] = {',', '\t', '"', '"', '\r', '\n', ' ', ' ', 'a', 'b', 'c', 'x', 'y', 'z',
                                  '\x81', '\x40', '\xE9', '\xB1', '\0', '1', '2'};
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
  std::uniform_int_distribution<int> runLength(0, 40);
  std::string text;
  while (text.size() < size) {
    // Long ordinary runs, as real text has, between the bytes that matter; half the time none, so
    // that those bytes also come next to each other (a closing quotation mark and a delimiter).
    int ordinary = random() % 2 ? 0 : runLength(random);
    for (int i = 0; i < ordinary && text.size() < size; ++i) text += char('a' + random() % 26);
    text += alphabet[pick(random)];
  }
  text.resize(size);
  return text;
}

class FastPathInvariant : public FormatAndCodePageTest {};

TEST_P(FastPathInvariant, RunsReadExactlyAsOneCharacterAtATime) {
  const uint32_t format = formatCode();
  doubleByteCharacters = 0;
  ScratchFolder folder;
  std::mt19937 random(format ^ 20261222u);
  const size_t sizes[] = {0, 1, 5, 31995, 31996, 31997, 32000, 32001, 63992, 70000, 100000};
  for (size_t round = 0; round < 60; ++round) {
    size_t size = round < std::size(sizes) ? sizes[round] : 1000 + random() % 90000;
    std::string bytes = randomText(random, size);
    std::string fast = folder.write("fast.txt", bytes), slow = folder.write("slow.txt", bytes);
    // Every third round reads fields only, so that one FieldReader goes through every refill.
    const bool lines = round % 3 != 2;
    std::vector<Step> steps;
    for (size_t i = 0; i < size + 20; ++i) steps.push_back(lines && random() % 8 == 0 ? Step::Line : Step::Field);

    std::vector<std::string> slowEvents;
    std::vector<Observation> expected = runSteps(table(), slow, format, steps, Reader::Reference, &slowEvents);
    for (Reader reader : {Reader::ReadField, Reader::KeptFieldReader}) {
      const char* name = reader == Reader::ReadField ? "readField" : "a kept FieldReader";
      std::vector<std::string> fastEvents;
      std::vector<Observation> actual = runSteps(table(), fast, format, steps, reader, &fastEvents);
      ASSERT_EQ(actual.size(), expected.size()) << name << ", round " << round << ", size " << size;
      for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(actual[i], expected[i]) << name << ", round " << round << ", size " << size << ", step " << i;
      EXPECT_EQ(fastEvents, slowEvents) << name << ", round " << round;
    }
#ifndef _WIN32
    EXPECT_FALSE(slowEvents.empty()) << "the observer sees the reads";
#endif
  }
  expectDoubleByteReading(codePageNumber());
}

// A record as the host sees it: each field its callback got, with what the buffer held past the
// text at that moment, then what the record's call leaves.
struct DeliveredField {
  int16_t number;
  uint32_t length;
  std::string text;
  bool zeroAfterText;
  bool operator==(const DeliveredField& other) const {
    return number == other.number && length == other.length && text == other.text &&
           zeroAfterText == other.zeroAfterText;
  }
};
struct RecordObservation {
  Status status;
  std::vector<DeliveredField> fields;
  uint16_t progress;
  Observation stream;  // status and length unused
  bool operator==(const RecordObservation& other) const {
    return status == other.status && fields == other.fields && progress == other.progress && stream == other.stream;
  }
};

std::vector<DeliveredField>* deliveredFields;
const GrowBuffer* deliveringBuffer;

int16_t WINAPI collectDelivered(FieldValue* value) {
  const uint32_t length = value->length - 1;
  deliveredFields->push_back({value->fieldNumber, value->length, std::string(value->text, length),
                              value->text == reinterpret_cast<const char*>(deliveringBuffer->data) &&
                                  zeroAfter(*deliveringBuffer, length, deliveredFields->size() % 31 == 0)});
  return 0;
}

// The record reader's rules over the one-character reader: every non-empty field goes to the
// callback with its number, a line without text is passed over, then the progress and the count.
Status referenceReadRecord(RecordRequest* request) {
  TextStream* stream = &currentInstance->file.stream;
  const Status status = reference::readRecordFields([](uint32_t& length) { return referenceReadField(&length); },
                                                    [&](int16_t number, uint32_t length) {
                                                      FieldValue value = FIELD_VALUE_TEMPLATE;
                                                      value.fieldNumber = number;
                                                      value.length = length + 1;
                                                      value.text = reinterpret_cast<const char*>(
                                                          currentInstance->file.fieldText.data);
                                                      request->fieldCallback(&value);
                                                    });
  if (stream->fileSize != 0) {
    const uint64_t share = uint64_t(stream->position) * 100 / stream->fileSize;
    request->progress = uint16_t(share < 100 ? share : 100);
  }
  stream->recordNumber += 1;
  return status;
}

std::vector<RecordObservation> runRecords(const CodePageTable* codePage, const std::string& path, uint32_t format,
                                          const std::vector<Step>& steps, bool reference,
                                          std::vector<std::string>* events) {
  TestInstance test(codePage);
  bindObserved(test, codePage, path, format, events);
  deliveringBuffer = &test.instance()->file.fieldText;
  std::vector<RecordObservation> seen;
  for (Step step : steps) {
    RecordObservation o{};
    RecordRequest request{};
    request.fieldCallback = collectDelivered;
    request.progress = 0xBEEF;
    deliveredFields = &o.fields;
    o.status = test.run([&] {
      if (step == Step::Line) return reference ? referenceSkipLine() : skipLine(test.stream());
      return reference ? referenceReadRecord(&request) : readRecord(&test.instance()->file, &request);
    });
    deliveredFields = nullptr;
    o.progress = request.progress;
    TextStream* stream = test.stream();
    // Skipping a line leaves the buffer as it was, which before the first field is a new block.
    o.stream.zeroAfterText =
        step == Step::Line || zeroAfter(test.instance()->file.fieldText, 0, seen.size() % 13 == 0);
    o.stream.lastTerminator = stream->lastTerminator;
    o.stream.position = stream->position;
    o.stream.recordNumber = stream->recordNumber;
    o.stream.windowFilePosition = stream->windowFilePosition;
    o.stream.windowCount = stream->windowCount;
    o.stream.status = Status(stream->lastStatus);
    seen.push_back(o);
    if (step == Step::Field && o.status == STATUS_END_OF_FILE) break;
  }
  stopObserving();
  EXPECT_EQ(test.unbind(), STATUS_OK);
  return seen;
}

// Records read by the record reader, whose field reader keeps the stream's cursor, terminator and
// status to itself until the record ends, against the same rules over the one-character reader:
// every field handed to the callback, the buffer past its text, the progress, and everything the
// stream shows after each record, with lines skipped between the records now and then.
TEST_P(FastPathInvariant, RecordsReadExactlyAsOneCharacterAtATime) {
  const uint32_t format = formatCode();
  doubleByteCharacters = 0;
  ScratchFolder folder;
  std::mt19937 random(format ^ 20261224u);
  const size_t sizes[] = {0, 1, 7, 31996, 32000, 32001, 70000};
  for (size_t round = 0; round < 40; ++round) {
    size_t size = round < std::size(sizes) ? sizes[round] : 1000 + random() % 90000;
    std::string bytes = randomText(random, size);
    // Now and then long stretches of plain fields, as real files have, so that many fields share
    // one record and one mask.
    for (size_t at = 0; round % 2 == 1 && at + 200 < bytes.size(); at += 400 + random() % 600)
      for (size_t i = 0; i < 200; ++i) {
        const char plain[] = "abcdefgh12,,\r\n,;xyz\t\t";
        bytes[at + i] = plain[random() % (sizeof plain - 1)];
      }
    std::string fast = folder.write("fast.txt", bytes), slow = folder.write("slow.txt", bytes);
    std::vector<Step> steps;
    for (size_t i = 0; i < size / 4 + 20; ++i) steps.push_back(random() % 10 == 0 ? Step::Line : Step::Field);
    std::vector<std::string> slowEvents, fastEvents;
    std::vector<RecordObservation> expected = runRecords(table(), slow, format, steps, true, &slowEvents);
    std::vector<RecordObservation> actual = runRecords(table(), fast, format, steps, false, &fastEvents);
    ASSERT_EQ(actual.size(), expected.size()) << "round " << round << ", size " << size;
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(actual[i].fields.size(), expected[i].fields.size()) << "round " << round << ", record " << i;
      for (size_t field = 0; field < expected[i].fields.size(); ++field)
        ASSERT_EQ(actual[i].fields[field], expected[i].fields[field])
            << "round " << round << ", record " << i << ", field " << field;
      ASSERT_EQ(actual[i], expected[i]) << "round " << round << ", size " << size << ", record " << i << ": "
                                        << actual[i].stream << " where " << expected[i].stream;
    }
    EXPECT_EQ(fastEvents, slowEvents) << "round " << round;
  }
  expectDoubleByteReading(codePageNumber());
}

// After a field longer than the window the buffer has room for more than a window holds: the
// records after it, plain and across refills, read as one character at a time reads them.
TEST_P(FastPathInvariant, RecordsAfterTheBufferGrewReadExactlyAsOneCharacterAtATime) {
  const uint32_t format = formatCode();
  const char delimiter = format == fourCharCode("CSV ") ? ',' : '\t';
  ScratchFolder folder;
  std::mt19937 random(format ^ 1226u);
  std::string bytes = std::string("a") + delimiter + "b\r\n" + std::string(40000, 'x') + delimiter + "y\r\n";
  while (bytes.size() < 150000) {
    for (int field = 0; field < 6; ++field) {
      if (field > 0) bytes += delimiter;
      bytes += std::string(random() % 12, char('a' + random() % 26));
    }
    bytes += "\r\n";
  }
  const std::string fast = folder.write("fast.txt", bytes), slow = folder.write("slow.txt", bytes);
  const std::vector<Step> steps(bytes.size() / 20, Step::Field);
  std::vector<std::string> slowEvents, fastEvents;
  const std::vector<RecordObservation> expected = runRecords(table(), slow, format, steps, true, &slowEvents);
  const std::vector<RecordObservation> actual = runRecords(table(), fast, format, steps, false, &fastEvents);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(actual[i], expected[i]) << "record " << i << ": " << actual[i].stream << " where " << expected[i].stream;
  EXPECT_EQ(fastEvents, slowEvents);
}

// Short plain fields shifted byte by byte against the windows' ends, so that a field ends at every
// distance from the run's limit, the one just before it included: the records read as one
// character at a time reads them.
TEST_P(FastPathInvariant, PlainFieldsAtEveryDistanceFromTheLimitReadExactlyAsOneCharacterAtATime) {
  const uint32_t format = formatCode();
  const char delimiter = format == fourCharCode("CSV ") ? ',' : '\t';
  ScratchFolder folder;
  std::string line = std::string("a") + delimiter + "bc" + delimiter + delimiter + "def" + delimiter + "g\r\n";
  for (size_t shift = 0; shift < 2 * line.size() + 3; ++shift) {
    std::string bytes(shift, 'x');
    bytes += "\r\n";
    while (bytes.size() < 40000) bytes += line;
    const std::string fast = folder.write("fast.txt", bytes), slow = folder.write("slow.txt", bytes);
    const std::vector<Step> steps(bytes.size() / line.size() + 3, Step::Field);
    std::vector<std::string> slowEvents, fastEvents;
    const std::vector<RecordObservation> expected = runRecords(table(), slow, format, steps, true, &slowEvents);
    const std::vector<RecordObservation> actual = runRecords(table(), fast, format, steps, false, &fastEvents);
    ASSERT_EQ(actual.size(), expected.size()) << "shift " << shift;
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(actual[i], expected[i]) << "shift " << shift << ", record " << i << ": " << actual[i].stream
                                        << " where " << expected[i].stream;
    EXPECT_EQ(fastEvents, slowEvents) << "shift " << shift;
  }
}

// The field map's pass, which leaves the text of plain fields out of the buffer, against the same
// counting over the one-character reader: the statistics, every file read, and a buffer of
// nothing but zeros afterwards, as the text of every field would have left it.
TEST_P(FastPathInvariant, FieldStatisticsCountExactlyAsOneCharacterAtATime) {
  const uint32_t format = formatCode();
  doubleByteCharacters = 0;
  ScratchFolder folder;
  std::mt19937 random(format ^ 1225u);
  for (size_t round = 0; round < 30; ++round) {
    const size_t size = round == 0 ? 0 : 1000 + random() % 90000;
    std::string bytes = randomText(random, size);
    for (size_t at = 0; round % 2 == 1 && at + 300 < bytes.size(); at += 500 + random() % 500)
      for (size_t i = 0; i < 300; ++i) {
        const char plain[] = "abcdefgh12345678,\r\n\t";
        bytes[at + i] = plain[random() % (sizeof plain - 1)];
      }
    const std::string path = folder.write("map.txt", bytes);
    FieldStats stats[2];
    std::vector<std::string> events[2];
    for (int fast = 0; fast < 2; ++fast) {
      TestInstance test(table());
      bindObserved(test, table(), path, format, &events[fast]);
      EXPECT_EQ(test.run([&] {
        DelimitedFile* file = &currentInstance->file;
        if (fast) {
          computeFieldStats(file);
          return STATUS_OK;
        }
        FieldStats& counted = file->fieldStats;
        counted = FieldStats{};
        rewindStream(&file->stream);
        for (;;) {
          int32_t fields = 0;
          uint32_t sum = 0, length;
          Status status;
          while ((status = referenceReadField(&length)) == STATUS_OK) {
            sum += length;
            counted.longestField = std::max(counted.longestField, length);
            ++fields;
          }
          if (status != STATUS_END_OF_RECORD) break;
          const int16_t wide = int16_t(std::min<int32_t>(fields, INT16_MAX));
          counted.maxFields = std::max(counted.maxFields, wide);
          counted.minFields = counted.minFields == 0 || wide < counted.minFields ? wide : counted.minFields;
          counted.longestRecord = std::max(counted.longestRecord, sum);
          if (sum != 0) counted.recordCount += 1;
        }
        rewindStream(&file->stream);
        return STATUS_OK;
      }), STATUS_OK);
      stopObserving();
      stats[fast] = test.instance()->file.fieldStats;
      EXPECT_TRUE(zeroAfter(test.instance()->file.fieldText, 0, true)) << "round " << round << (fast ? ", fast" : "");
      EXPECT_EQ(test.unbind(), STATUS_OK);
    }
    EXPECT_EQ(stats[1].recordCount, stats[0].recordCount) << "round " << round;
    EXPECT_EQ(stats[1].longestField, stats[0].longestField) << "round " << round;
    EXPECT_EQ(stats[1].longestRecord, stats[0].longestRecord) << "round " << round;
    EXPECT_EQ(stats[1].maxFields, stats[0].maxFields) << "round " << round;
    EXPECT_EQ(stats[1].minFields, stats[0].minFields) << "round " << round;
    EXPECT_EQ(events[1], events[0]) << "round " << round;
  }
  expectDoubleByteReading(codePageNumber());
}

// The 16-byte scan against a byte loop over the classes, from every start to every limit of a
// buffer of the bytes that matter (and, in the double-byte code page, lead bytes and high bytes that
// are not lead bytes), in each code page.
class ScanRun : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ScanRun, FindsWhatAByteLoopFinds) {
  std::mt19937 random(7);
  const CodePageTable* codePage = testCodePage(GetParam());
  const StopBytes* sets[] = {&codePage->commaFieldStops, &codePage->tabFieldStops, &codePage->quotedStops,
                             &codePage->lineStops, &codePage->quoteMarks};
  std::string bytes = randomText(random, 300);
  for (size_t i = 0; i < bytes.size(); i += 7) bytes[i] = char(0x80 + random() % 128);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  for (const StopBytes* stops : sets) {
    for (size_t from = 0; from < 80; ++from) {
      for (size_t limit = from; limit <= bytes.size(); ++limit) {
        const uint8_t* expected = data + from;
        while (expected < data + limit && !(codePage->byteClasses[*expected] & stops->classes)) ++expected;
        ASSERT_EQ(scanRun(codePage, data + from, data + limit, *stops) - data, expected - data)
            << "classes " << int(stops->classes) << ", from " << from << " to " << limit;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachCodePage, ScanRun, ::testing::ValuesIn(TEST_CODE_PAGES),
                         [](const auto& info) { return "CodePage" + std::to_string(info.param); });

// The progress figure is kept with the range of positions that give it. Whatever way the position
// moves (forward a little, back to the start, across the end) and whatever the size does, it
// must be what the share of the file says, and 100 at most.
TEST(Progress, IsTheShareOfTheFileWherePositionsMoveAndSizesChange) {
  std::mt19937 random(1224);
  TextStream* stream = new TextStream;
  initStream(stream);
  const uint32_t sizes[] = {1, 2, 3, 99, 100, 101, 199, 32000, 42949673, 100000018, 0xFFFFFFFFu};
  for (int round = 0; round < 400; ++round) {
    const uint32_t size = round < int(std::size(sizes)) ? sizes[round] : uint32_t(random()) % 5000000 + 1;
    stream->fileSize = size;
    const uint32_t step = size / 300 + 1;
    uint32_t position = 0;
    for (int move = 0; move < 2000; ++move) {
      switch (random() % 8) {
        case 0: position = 0; break;
        case 1: position = uint32_t(random()); break;
        case 2: position = size - uint32_t(random() % 3); break;
        case 3: position = size + uint32_t(random() % 3); break;
        default: position += uint32_t(random()) % step; break;
      }
      stream->position = position;
      const uint64_t share = uint64_t(position) * 100 / size;
      ASSERT_EQ(progressOf(stream), share < 100 ? share : 100) << "position " << position << " of " << size;
    }
  }
  delete stream;
}

INSTANTIATE_TEST_SUITE_P(EachFormatAndCodePage, FastPathInvariant, everyFormatAndCodePage(), formatAndCodePageName);

}  // namespace
