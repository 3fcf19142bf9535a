// The text stream: the refill of the 32000-byte window, character values, line skipping,
// rewinding, and output in blocks of 32000 bytes.
#include <algorithm>
#include <cstring>
#include <ostream>

#include <windows.h>

#include "codepages.h"
#include "enginetest.h"
#include "faultcontrol.h"
#include "engine/fieldscanner.h"
#include "memoryfile.h"

namespace {

// A snapshot of the stream's window as a refill left it. Tests compare lists of these to pin down
// where each refill started and how much it brought.
struct Window {
  // Offset in the stream of the window's first byte, not of the next character to be read.
  uint32_t filePosition;
  // Bytes that the refill actually brought, which is less than the window's size when the data
  // runs out.
  uint16_t count;
  bool operator==(const Window& other) const { return filePosition == other.filePosition && count == other.count; }
};

// GoogleTest finds this overload by the type of its argument and uses it in failure messages, in
// place of a dump of raw bytes.
void PrintTo(const Window& window, std::ostream* out) {
  *out << "(at " << window.filePosition << ", " << window.count << " bytes)";
}

// What reading a stream to its end gave: each character with the position after it, and the
// window that each refill brought.
struct Reading {
  // Runs parallel to positions: entry n of both describes the same readChar call. The 0 returned
  // at the end of the data is not stored.
  std::vector<int32_t> values;
  std::vector<uint32_t> positions;
  std::vector<Window> windows;
};

// The runner is a TestInstance over a file or a MemoryFile over bytes: the stream reads alike.
template <typename Runner>
Reading readToEnd(Runner& instance) {
  Reading reading;
  TextStream* stream = instance.stream();
  // The lambda works inside run, so a failure raised by a stream call comes back as the status
  // checked below.
  Status status = instance.run([&] {
    // Bounded, so that a stream that never ends fails the test instead of hanging it.
    while (reading.values.size() <= stream->fileSize + 8) {
      Window before{stream->windowFilePosition, stream->windowCount};
      // refillMark is null until the first refill. An empty stream has the window (0, 0) both
      // before and after its first refill, so only the change from null shows that a refill took
      // place.
      bool refilledBefore = stream->refillMark != nullptr;
      int32_t value = readChar(stream);
      Window after{stream->windowFilePosition, stream->windowCount};
      bool refilled = stream->refillMark && (!refilledBefore || !(after == before));
      // Recorded before the atEnd test, because the refill that finds no data sets atEnd in the
      // same call. The other way round, the empty file would give no window at all.
      if (refilled) reading.windows.push_back(after);
      // Leaves before storing: this value is the 0 that stands for the end, not a character of the
      // stream.
      if (stream->atEnd) break;
      reading.values.push_back(value);
      reading.positions.push_back(stream->position);
    }
    return STATUS_OK;
  });
  EXPECT_EQ(status, STATUS_OK);
  EXPECT_TRUE(stream->atEnd) << "the stream never reached its end";
  return reading;
}

// Any byte pattern with every byte value in it, NUL, CR and LF included.
std::string patternBytes(size_t size) {
  std::string bytes(size, '\0');
  // 131 is odd, so 256 consecutive bytes take all 256 values; the sequence starts 7, 138, 13.
  // Contents shorter than 256 bytes hold only some of the values.
  for (size_t index = 0; index < size; ++index) bytes[index] = char((index * 131 + 7) & 0xFF);
  return bytes;
}

// Character values of text in a single-byte code page: each byte, signed.
std::vector<int32_t> singleByteValues(const std::string& bytes) {
  std::vector<int32_t> values;
  // The cast makes bytes from 0x80 up negative, as readChar returns them: 0x81 becomes -127. This
  // matches the stream only under a code page without lead bytes, since a lead byte would join
  // with the byte after it into one value.
  for (char byte : bytes) values.push_back(int8_t(byte));
  return values;
}

// The positions 1 to size, one past each byte, as they come out when every character is one byte
// long. Size 0 gives an empty list.
std::vector<uint32_t> positionsUpTo(uint32_t size) {
  std::vector<uint32_t> positions;
  for (uint32_t position = 1; position <= size; ++position) positions.push_back(position);
  return positions;
}

// Both bytes count as signed, so a trail byte from 0x80 up lowers the result. 0x81 with a comma
// gives -127 * 256 + 44 = -32468, and 0x82 with 0xA0 gives -126 * 256 - 96 = -32352.
int32_t doubleByte(uint8_t lead, uint8_t trail) { return int32_t(int8_t(lead)) * 256 + int8_t(trail); }

// After the end, reading gives 0 and moves nothing; so does peeking.
void expectStaysAtEnd(TestInstance& instance, uint32_t size) {
  TextStream* stream = instance.stream();
  int32_t again = -1, peeked = -1;
  instance.run([&] {
    again = readChar(stream);
    peeked = peekChar(stream);
    return STATUS_OK;
  });
  EXPECT_EQ(again, 0);
  EXPECT_EQ(peeked, 0);
  EXPECT_TRUE(stream->atEnd);
  EXPECT_EQ(stream->position, size);
}

#ifndef _WIN32
// One read per window, and every byte read once: a refill keeps the bytes not yet consumed at the
// window's front and reads on after them, for the rest of the window. Only the first window asks
// where the file stands; nothing moves it.
void expectOneReadPerWindow(const FileOperationLog& log, const std::vector<Window>& windows) {
  std::vector<StandinFileEvent> reads = log.of(STANDIN_READ_FILE);
  ASSERT_EQ(reads.size(), windows.size());
  for (size_t index = 0; index < windows.size(); ++index) {
    uint32_t kept = 0;
    if (index > 0) kept = windows[index - 1].filePosition + windows[index - 1].count - windows[index].filePosition;
    EXPECT_EQ(reads[index].requested, 32000u - kept);
    EXPECT_EQ(reads[index].result, windows[index].count - kept);
  }
  EXPECT_EQ(log.of(STANDIN_SET_FILE_POINTER).size(), 1u) << "the first window's query";
}
#endif

// A file of size bytes, or a block of memory read through a window of `window` bytes, and the
// windows that its stream fills.
struct RefillCase {
  // Becomes part of the test's name through caseName, so it may hold only letters, digits and
  // underscores and must be unique within its instantiation.
  const char* name;
  uint32_t size;
  std::vector<Window> windows;
  // Used only by the tests over memory; StreamRefill reads files and ignores it. Rows that leave
  // it out get the full window.
  uint16_t window = STREAM_WINDOW_SIZE;
};

void PrintTo(const RefillCase& row, std::ostream* out) { *out << row.name; }

std::string caseName(const ::testing::TestParamInfo<RefillCase>& info) { return info.param.name; }

// Every byte read once, in order, each position one past the byte consumed, through the windows
// of the row.
void expectEveryByteOnce(const Reading& reading, const std::string& content, const RefillCase& row) {
  // Compared inside EXPECT_TRUE, so that a failure prints one sentence and not tens of thousands
  // of numbers.
  EXPECT_TRUE(reading.values == singleByteValues(content)) << "the characters differ from the stream's bytes";
  EXPECT_TRUE(reading.positions == positionsUpTo(row.size)) << "position is not one past each byte consumed";
  EXPECT_EQ(reading.windows, row.windows);
}

// A full window has its refill mark four bytes before its end, at 31996, and the next window
// starts there. 32000 bytes therefore need a second window of 32000 - 31996 = 4 bytes, while 31999
// bytes do not fill the first and need no other. For 64000 bytes the third window starts at 31996
// + 31996 = 63992 and holds 8.
const RefillCase fileSizes[] = {RefillCase{"Empty", 0, {{0, 0}}}, RefillCase{"OneByte", 1, {{0, 1}}},
                                RefillCase{"OneByteShortOfAWindow", 31999, {{0, 31999}}},
                                RefillCase{"OneWindow", 32000, {{0, 32000}, {31996, 4}}},
                                RefillCase{"OneWindowAndAByte", 32001, {{0, 32000}, {31996, 5}}},
                                RefillCase{"TwoWindows", 64000, {{0, 32000}, {31996, 32000}, {63992, 8}}}};

class StreamRefill : public EngineTest, public ::testing::WithParamInterface<RefillCase> {};

TEST_P(StreamRefill, ReadsEveryByteOnceWithFourKeptAtEachRefill) {
  const RefillCase& row = GetParam();
  std::string content = patternBytes(row.size);
  std::string path = folder.write("data.txt", content);
  TestInstance instance;
  ASSERT_EQ(instance.bindForReading(path), STATUS_OK);
#ifndef _WIN32
  FileOperationLog log;
#endif
  Reading reading = readToEnd(instance);
  expectEveryByteOnce(reading, content, row);
  expectStaysAtEnd(instance, row.size);
#ifndef _WIN32
  expectOneReadPerWindow(log, row.windows);
#endif
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamRefill, ::testing::ValuesIn(fileSizes), caseName);

// A failed read that had moved part of its bytes, as a read that fails midway may: the rest of
// the window after the bytes kept (all that the read asked for) is overwritten.
TextStream* scribbledStream;
void scribbleOnFailedRead(const faults::FileEvent& event, void*) {
  if (event.operation != faults::FileOperation::ReadFile || event.success) return;
  TextStream* stream = scribbledStream;
  const uint32_t kept = uint32_t(stream->windowEnd - stream->cursor);
  std::memset(stream->window + kept, 'Z', stream->windowSize - kept);
}

// A refill whose file call fails, whichever it is and whatever a failed read wrote, reports the
// failure and leaves the stream where it stood: the next reading refills again and goes on with
// the byte after the last one taken, each byte once. The call fails through the fault seam of the
// sweeps, on both builds.
TEST_F(EngineTest, ReadingGoesOnWholeAfterARefillThatFailed) {
  std::string problem;
  ASSERT_TRUE(faults::attach(GetModuleHandleA(nullptr), problem)) << "no control of the program's calls: " << problem;
  const std::string content = patternBytes(70000);
  std::string path = folder.write("data.txt", content);
  for (unsigned failing = 1; failing <= 3; ++failing) {
    SCOPED_TRACE(testing::Message() << "file call " << failing << " from the refill on fails");
    TestInstance instance;
    ASSERT_EQ(instance.bindForReading(path), STATUS_OK);
    TextStream* stream = instance.stream();
    scribbledStream = stream;
    faults::setFileObserver(scribbleOnFailedRead, nullptr);
    std::vector<int32_t> values;
    std::vector<uint32_t> positions;
    auto readUpTo = [&](size_t count) {
      return instance.run([&] {
        while (values.size() < count && !stream->atEnd) {
          const int32_t value = readChar(stream);
          if (stream->atEnd) break;
          values.push_back(value);
          positions.push_back(stream->position);
        }
        return STATUS_OK;
      });
    };
    ASSERT_EQ(readUpTo(31996), STATUS_OK);
    // The next character refills.
    faults::failCall(faults::CallKind::FileOperation, failing, ERROR_READ_FAULT, false);
    Status status = readUpTo(content.size() + 8);
    const bool fired = faults::faultFired();
    faults::clearFaults();
    faults::setFileObserver(nullptr, nullptr);
    // The refill's read is its first file call.
    if (failing == 1) EXPECT_TRUE(fired) << "the read of the refill did not fail";
    if (fired) {
      EXPECT_EQ(status, ioErr);
      status = readUpTo(content.size() + 8);
    }
    EXPECT_EQ(status, STATUS_OK);
    EXPECT_TRUE(values == singleByteValues(content)) << "a byte was lost or read twice";
    EXPECT_TRUE(positions == positionsUpTo(uint32_t(content.size())));
  }
}

class MemoryRefill : public EngineTest, public ::testing::WithParamInterface<RefillCase> {};

// A block of memory fills the same windows, from the same positions, as a file of its bytes; a
// short window refills as a file's 32000 bytes do: four bytes before the end of a full window,
// those four kept.
TEST_P(MemoryRefill, FillsTheWindowsThatAFileOfItsBytesFills) {
  const RefillCase& row = GetParam();
  std::string content = patternBytes(row.size);
  // For the rows in fileSizes row.window is the full window, so these must give the very windows
  // that StreamRefill expects from a file.
  MemoryFile memory(content, true, row.window);
  Reading reading = readToEnd(memory);
  expectEveryByteOnce(reading, content, row);
  EXPECT_EQ(memory.stream()->fileSize, row.size);
}

INSTANTIATE_TEST_SUITE_P(FileSizes, MemoryRefill, ::testing::ValuesIn(fileSizes), caseName);
// Each full window of w bytes moves the start on by w - 4. With 32 the starts are 0, 28 and 56,
// which leaves 70 - 56 = 14 bytes for the last. With 287 they are 0, 283 and 566, which leaves 600
// - 566 = 34. The row of 31 bytes never fills its window and is not refilled.
INSTANTIATE_TEST_SUITE_P(
    ShortWindows, MemoryRefill,
    ::testing::Values(RefillCase{"ShorterThanTheWindow", 31, {{0, 31}}, 32},
                      RefillCase{"OneWindow", 32, {{0, 32}, {28, 4}}, 32},
                      RefillCase{"SeveralWindows", 70, {{0, 32}, {28, 32}, {56, 14}}, 32},
                      RefillCase{"OddWindow", 600, {{0, 287}, {283, 287}, {566, 34}}, 287}),
    caseName);

// The field scanner gives the same fields, statuses and positions through any window: quoted line
// ends, doubled quotation marks and CR LF pairs fall across the refills of the short ones.
TEST(ShortWindowFields, ReadAsThroughTheFullWindow) {
  // The last field opens a quotation mark that is never closed, so the data ends inside quotes.
  const std::string text =
      "id,\"a \"\"quoted\"\" text\",plain\r\n\"two\r\nlines\",x,,last field here\r\n"
      "  blank,\"\",end\n\r\n\"unclosed, at the end";
  // Reads the whole text through one window size and gives one string per readField call, in the
  // form status:text@position. Comparing the lists then compares all three at once.
  auto fieldsThrough = [&](uint16_t window) {
    MemoryFile memory(text, true, window);
    std::vector<std::string> steps;
    Status status = memory.run([&] {
      // Stops at the end-of-file status, or after 200 calls so that a scanner that never gets
      // there fails the test and does not hang it.
      for (Status each = STATUS_OK; each != STATUS_END_OF_FILE && steps.size() < 200;) {
        uint32_t length = 0;
        each = readField(memory.file(), &length);
        steps.push_back(std::to_string(each) + ":" +
                        std::string(reinterpret_cast<const char*>(memory.file()->fieldText.data), length) + "@" +
                        std::to_string(memory.stream()->position));
      }
      return STATUS_OK;
    });
    EXPECT_EQ(status, STATUS_OK) << "window " << window;
    return steps;
  };
  const std::vector<std::string> full = fieldsThrough(STREAM_WINDOW_SIZE);
  // Checked before the comparison: if each reading merely ran into the limit of 200 steps, the
  // lists could agree without the end having been reached. 501 is the value of STATUS_END_OF_FILE.
  ASSERT_EQ(full.back().substr(0, 4), "501:") << "the reading never ended";
  // Trying every size up to 64 shifts the refills byte by byte over the text, so they meet its
  // line ends and quotation marks at many different offsets.
  for (uint16_t window = STREAM_SHORTEST_WINDOW; window <= 64; ++window)
    EXPECT_EQ(fieldsThrough(window), full) << "window " << window;
}

// Output through a short window goes out a window's worth at a time, when the next byte arrives.
TEST(ShortWindowOutput, IsWrittenInBlocksOfTheWindow) {
  // There are no quotation marks, so 100 bytes go in and 100 come out: three blocks of 32 make 96,
  // and the last 4 stay pending until the flush.
  std::string text(100, 'z');
  MemoryFile memory(1000, true, 32);
  TextStream* stream = memory.stream();
  ASSERT_EQ(memory.run([&] {
    putQuotedText(stream, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    return STATUS_OK;
  }), STATUS_OK);
  EXPECT_EQ(memory.written().size(), 96u) << "three full blocks, each written when the next byte arrived";
  ASSERT_EQ(memory.run([&] {
    flushOutput(stream);
    return STATUS_OK;
  }), STATUS_OK);
  EXPECT_EQ(memory.written(), text);
}

// After every refill the stream marks the last line end behind which the record reader's plain
// runs may go: a CR or LF whose next byte the window's run still holds, with 32 bytes of the window
// after it and fewer than STREAM_MARK_SPAN before it; none in a window without one, and none
// before the first refill or after a rewind. Windows from the shortest to the full one, with line
// ends rare, dense and absent.
TEST(LastLineEndMark, IsTheLastLineEndWithTheRunAndRoomAfterIt) {
  auto expectedMark = [](const TextStream* stream) -> const uint8_t* {
    const uint8_t* const runEnd = stream->dataEnd == stream->windowEnd ? stream->refillMark : stream->dataEnd;
    const uint8_t* mark = nullptr;
    for (const uint8_t* at = stream->window; at + 1 < runEnd; ++at)
      if ((*at == '\r' || *at == '\n') && stream->windowEnd - at > 32 && uint32_t(at - stream->window) < STREAM_MARK_SPAN)
        mark = at;
    return mark;
  };
  uint32_t seed = 20270102;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (uint16_t window : {uint16_t(STREAM_SHORTEST_WINDOW), uint16_t(33), uint16_t(64), uint16_t(100),
                          uint16_t(287), uint16_t(STREAM_WINDOW_SIZE)}) {
    for (uint32_t lineEvery : {0u, 3u, 40u, 900u}) {
      std::string text;
      for (size_t i = 0; i < 3 * size_t(window) + 77; ++i)
        text += lineEvery != 0 && next() % lineEvery == 0 ? "\r\n"[next() % 2] : char('a' + next() % 26);
      MemoryFile memory(text, true, window);
      TextStream* stream = memory.stream();
      EXPECT_EQ(stream->lastLineEnd, nullptr) << "window " << window << ", before the first refill";
      size_t checked = 0;
      ASSERT_EQ(memory.run([&] {
        uint32_t windowAt = UINT32_MAX;
        while (readChar(stream), !stream->atEnd) {
          if (stream->windowFilePosition == windowAt) continue;
          windowAt = stream->windowFilePosition;
          ++checked;
          EXPECT_EQ(stream->lastLineEnd, expectedMark(stream))
              << "window " << window << ", line ends 1 in " << lineEvery << ", window at " << windowAt;
        }
        rewindStream(stream);
        return STATUS_OK;
      }), STATUS_OK);
      EXPECT_GE(checked, 3u) << "window " << window;
      EXPECT_EQ(stream->lastLineEnd, nullptr) << "window " << window << ", after the rewind";
    }
  }
}

using TextStreamTest = EngineTest;

TEST_F(TextStreamTest, NulReadsAsZeroWithAtEndClear) {
  TestInstance instance;
  // The explicit length keeps the NUL and the b; built from the literal alone, the string would
  // stop after the a.
  ASSERT_EQ(instance.bindForReading(folder.write("zero.txt", std::string("a\0b", 3))), STATUS_OK);
  TextStream* stream = instance.stream();
  instance.run([&] {
    EXPECT_EQ(readChar(stream), 'a');
    EXPECT_EQ(readChar(stream), 0);
    EXPECT_FALSE(stream->atEnd);
    EXPECT_EQ(stream->position, 2u);
    EXPECT_EQ(readChar(stream), 'b');
    // The same value as for the NUL above. Only atEnd tells the two apart, so a caller must test
    // it before taking 0 for the end.
    EXPECT_EQ(readChar(stream), 0);
    EXPECT_TRUE(stream->atEnd);
    return STATUS_OK;
  });
}

TEST_F(TextStreamTest, CrLfSplitByTheRefillIsPeekedInTheOldWindowAndReadFromTheNew) {
  TestInstance instance;
  // The CR lies at offset 31995, the last byte below the refill mark, and the LF at 31996, exactly
  // on it. The file has 32098 bytes, which leaves 32098 - 31996 = 102 for the second window.
  ASSERT_EQ(instance.bindForReading(folder.write("crlf.txt", std::string(31995, 'a') + "\r\nz" + std::string(100, 'y'))), STATUS_OK);
  TextStream* stream = instance.stream();
  instance.run([&] {
    for (int index = 0; index < 31995; ++index) readChar(stream);
    EXPECT_EQ(readChar(stream), '\r');
    EXPECT_EQ(stream->cursor - stream->windowStart, 31996);
    // The LF is already in the old window, among the four bytes from the mark on, so peeking can
    // return it without a refill.
    EXPECT_EQ(peekChar(stream), '\n');
    EXPECT_EQ(stream->windowFilePosition, 0u) << "peeking must not refill";
    // The cursor is at the mark, so this read refills first and takes the LF as the first byte of
    // the new window.
    EXPECT_EQ(readChar(stream), '\n');
    EXPECT_EQ(stream->windowFilePosition, 31996u);
    EXPECT_EQ(stream->windowCount, 102u);
    EXPECT_EQ(stream->position, 31997u);
    EXPECT_EQ(readChar(stream), 'z');
    return STATUS_OK;
  });
}

// Reading on after the file was unbound: what is left in the window is still read, and the
// refill, whose read cannot succeed, ends the data instead of bringing bytes.
TEST_F(TextStreamTest, ReadingWithoutAFileRefEndsAtTheRefill) {
  TestInstance instance;
  ASSERT_EQ(instance.bindForReading(folder.write("data.txt", patternBytes(40000))), STATUS_OK);
  TextStream* stream = instance.stream();
  instance.run([&] {
    for (int index = 0; index < 10; ++index) readChar(stream);
    return STATUS_OK;
  });
  // Unbinding clears fileRef but leaves the window and the cursor, which is why the reading below
  // can go on.
  ASSERT_EQ(instance.unbind(), STATUS_OK);
  ASSERT_EQ(stream->fileRef, nullptr);
  uint32_t readAfterUnbinding = 0;
  instance.run([&] {
    for (;;) {
      readChar(stream);
      // The limit is the size of the whole file, so a stream that never reports its end cannot
      // loop forever.
      if (stream->atEnd || readAfterUnbinding > 40000) break;
      ++readAfterUnbinding;
    }
    return STATUS_OK;
  });
  // The mark is at 31996 and 10 bytes were read before the unbind: 31996 - 10 = 31986. The four
  // bytes from the mark on are not delivered, as they would have come from the refill.
  EXPECT_EQ(readAfterUnbinding, 31986u) << "only the bytes left below the refill mark may be read";
  EXPECT_EQ(stream->windowCount, 0u);
  EXPECT_LE(stream->dataEnd, stream->windowEnd);
  uint32_t length = 99;
  Status ends[2] = {};
  instance.run([&] {
    // The scanner reports the end in two steps: the first call ends the record that was open, and
    // only the second gives the end of the file.
    ends[0] = readField(&instance.instance()->file, &length);
    ends[1] = readField(&instance.instance()->file, &length);
    return STATUS_OK;
  });
  EXPECT_EQ(ends[0], STATUS_END_OF_RECORD);
  EXPECT_EQ(ends[1], STATUS_END_OF_FILE);
}

struct LineStep {
  // What skipLine returned; the other two fields are read from the stream right after that call.
  Status status;
  int32_t recordNumber;
  uint32_t position;
  bool operator==(const LineStep& other) const {
    return status == other.status && recordNumber == other.recordNumber && position == other.position;
  }
};

void PrintTo(const LineStep& step, std::ostream* out) {
  *out << "(" << step.status << ", record " << step.recordNumber << ", at " << step.position << ")";
}

struct SkipLineCase {
  const char* name;
  std::string input;
  std::vector<LineStep> steps;  // one per skipLine, up to the 501
};

void PrintTo(const SkipLineCase& row, std::ostream* out) { *out << row.name; }

class SkipLine : public EngineTest, public ::testing::WithParamInterface<SkipLineCase> {};

TEST_P(SkipLine, EndsALineAtAnyCrOrLfAndTakesOneMoreWithIt) {
  const SkipLineCase& row = GetParam();
  TestInstance instance;
  ASSERT_EQ(instance.bindForReading(folder.write("lines.txt", row.input)), STATUS_OK);
  std::vector<LineStep> steps;
  instance.run([&] {
    // Allows one call more than the row lists, so a skipLine that misses the end adds a surplus
    // step and fails the comparison without looping forever.
    for (size_t count = 0; count <= row.steps.size(); ++count) {
      Status status = skipLine(instance.stream());
      steps.push_back({status, instance.stream()->recordNumber, instance.stream()->position});
      if (status == STATUS_END_OF_FILE) break;
    }
    return STATUS_OK;
  });
  EXPECT_EQ(steps, row.steps);
}

// Each step is status, record count, position. In "a\n\n\nb" the first call takes two LFs and
// stops at 3, the third LF ends an empty line at 4, and the b without a line end gives status 0 at
// 5 with the count still 2. Only the call after that returns 501. Quotation marks have no meaning
// here: in "x\ny" the LF between them ends the line.
INSTANTIATE_TEST_SUITE_P(
    Inputs, SkipLine,
    ::testing::Values(
        SkipLineCase{"CrLf", "ab\r\nc", {{0, 1, 4}, {0, 1, 5}, {501, 1, 5}}},
        SkipLineCase{"LfLfIsOneLineEnd", "a\n\nb", {{0, 1, 3}, {0, 1, 4}, {501, 1, 4}}},
        SkipLineCase{"LfCr", "a\n\rb", {{0, 1, 3}, {0, 1, 4}, {501, 1, 4}}},
        SkipLineCase{"CrCrIsOneLineEnd", "a\r\rb", {{0, 1, 3}, {0, 1, 4}, {501, 1, 4}}},
        SkipLineCase{"ThirdLfEndsAnEmptyLine", "a\n\n\nb", {{0, 1, 3}, {0, 2, 4}, {0, 2, 5}, {501, 2, 5}}},
        SkipLineCase{"LineEndInsideQuotes", "\"x\ny\"\n", {{0, 1, 3}, {0, 2, 6}, {501, 2, 6}}},
        SkipLineCase{"LastLineWithoutEndIsNotCounted", "ab", {{0, 0, 2}, {501, 0, 2}}},
        SkipLineCase{"EmptyFile", "", {{501, 0, 0}}},
        SkipLineCase{"LineLongerThanTheWindow", std::string(70000, 'x') + "\r\ny",
                     {{0, 1, 70002}, {0, 1, 70003}, {501, 1, 70003}}},
        SkipLineCase{"CrLfAcrossTheRefill", std::string(31995, 'a') + "\r\n" + std::string(100, 'z'),
                     {{0, 1, 31997}, {0, 1, 32097}, {501, 1, 32097}}}),
    [](const ::testing::TestParamInfo<SkipLineCase>& info) { return std::string(info.param.name); });

struct CodePageLineCase {
  const char* name;
  std::string input;
  // Under 1250 the byte 0x81 stands alone, so the CR or LF after it ends the line.
  uint32_t positionUnder1250;  // after the first skipLine
  // Under 932 the byte 0x81 takes the next byte as its trail, so the line runs on to a later line
  // end.
  uint32_t positionUnder932;
};

void PrintTo(const CodePageLineCase& row, std::ostream* out) { *out << row.name; }

class SkipLineByCodePage : public EngineTest, public ::testing::WithParamInterface<CodePageLineCase> {};

TEST_P(SkipLineByCodePage, NeverTakesATrailByteForALineEnd) {
  const CodePageLineCase& row = GetParam();
  for (uint32_t codePage : TEST_CODE_PAGES) {
    SCOPED_TRACE(testing::Message() << "code page " << codePage);
    TestInstance instance(testCodePage(codePage));
    ASSERT_EQ(instance.bindForReading(folder.write("lines.txt", row.input)), STATUS_OK);
    Status status = -1;
    instance.run([&] {
      status = skipLine(instance.stream());
      return STATUS_OK;
    });
    EXPECT_EQ(status, STATUS_OK);
    EXPECT_EQ(instance.stream()->recordNumber, 1);
    EXPECT_EQ(instance.stream()->position, codePage == 932 ? row.positionUnder932 : row.positionUnder1250);
  }
}

// In "\x81\nb\r\nc" 1250 ends the line at the LF, position 2, while 932 passes over it and ends
// after the CR LF, position 5. In the last row the lead byte is at 31995, just below the refill
// mark, and its trail byte on the mark, so the pair has to be taken from the old window.
INSTANTIATE_TEST_SUITE_P(
    Inputs, SkipLineByCodePage,
    ::testing::Values(CodePageLineCase{"TrailLf", "\x81\nb\r\nc", 2, 5},
                      CodePageLineCase{"TrailCrBeforeCrLf", "\x81\r\r\nz", 3, 4},
                      CodePageLineCase{"TrailLfAtTheRefill", std::string(31995, 'a') + "\x81\nb\r\n" + std::string(100, 'c'),
                                       31997, 32000}),
    [](const ::testing::TestParamInfo<CodePageLineCase>& info) { return std::string(info.param.name); });

TEST_F(TextStreamTest, RewindStreamStartsAgainFromTheTopWithTheScannerReset) {
  std::string content = "a,b\r\n" + patternBytes(40000);
  TestInstance instance;
  ASSERT_EQ(instance.bindForReading(folder.write("data.txt", content)), STATUS_OK);
  instance.instance()->file.commaFlag = 1;
  TextStream* stream = instance.stream();
  uint32_t length = 0;
  instance.run([&] {
    skipLine(instance.stream());
    return readField(&instance.instance()->file, &length);
  });
  // These two checks make sure that there is something to reset; without them the zeros expected
  // after the rewind would prove nothing.
  ASSERT_EQ(stream->recordNumber, 1);
  ASSERT_NE(stream->lastTerminator, 0);
  // Reads through to the end, so that the rewind starts with atEnd set and a later window loaded.
  readToEnd(instance);

  ASSERT_EQ(instance.run([&] {
    rewindStream(stream);
    return STATUS_OK;
  }), STATUS_OK);
  EXPECT_FALSE(stream->atEnd);
  EXPECT_EQ(stream->recordNumber, 0);
  EXPECT_EQ(stream->lastStatus, 0);
  EXPECT_EQ(stream->lastTerminator, 0);
  EXPECT_EQ(stream->position, 0u);
  EXPECT_EQ(stream->fileSize, content.size());
  EXPECT_EQ(stream->state, STREAM_READING);
  // Holds just after the rewind because rewinding does not refill; the first window comes with the
  // next readChar.
  EXPECT_TRUE(std::all_of(stream->window, stream->window + STREAM_WINDOW_SIZE, [](uint8_t byte) { return byte == 0; }))
      << "the window must be zeroed";

  Reading again = readToEnd(instance);
  EXPECT_TRUE(again.values == singleByteValues(content)) << "the second reading differs from the file";
  // The content is 5 + 40000 = 40005 bytes, which leaves 40005 - 31996 = 8009 for the second
  // window.
  EXPECT_EQ(again.windows, (std::vector<Window>{{0, 32000}, {31996, 8009}}));
}

TEST_F(TextStreamTest, RewindOverMemoryStartsAgainAtTheFirstByte) {
  std::string content = "a,b\r\n" + patternBytes(70000);
  MemoryFile memory(content, true);
  Reading first = readToEnd(memory);
  ASSERT_EQ(memory.run([&] {
    rewindStream(memory.stream());
    return STATUS_OK;
  }), STATUS_OK);
  EXPECT_FALSE(memory.stream()->atEnd);
  EXPECT_EQ(memory.stream()->position, 0u);
  Reading again = readToEnd(memory);
  EXPECT_TRUE(again.values == first.values) << "the second reading differs from the first";
  // Equal windows show that the second pass refills from offset 0 and at the same places as the
  // first.
  EXPECT_EQ(again.windows, first.windows);
}

TEST_F(TextStreamTest, OutputIntoMemoryIsWrittenInBlocksAndFlushed) {
  std::string text;
  // The letters change from byte to byte, so a block written twice or out of place would show in
  // the comparison.
  for (int index = 0; index < 40000; ++index) text += char('a' + index % 26);
  text += "\"q\"";
  MemoryFile memory(100000, true);
  TextStream* stream = memory.stream();
  ASSERT_EQ(memory.run([&] {
    putQuotedText(stream, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    return STATUS_OK;
  }), STATUS_OK);
  // With both quotation marks doubled the output is 40005 bytes: 32000 have been written and 8005
  // are still pending.
  EXPECT_EQ(memory.written().size(), 32000u) << "one full block, written when the next byte arrived";
  ASSERT_EQ(memory.run([&] {
    flushOutput(stream);
    return STATUS_OK;
  }), STATUS_OK);
  EXPECT_EQ(memory.written(), text.substr(0, 40000) + "\"\"q\"\"");
}

// A block that cannot take what is written fails as a full disk: nothing of the block goes in.
TEST_F(TextStreamTest, OutputPastTheEndOfTheMemoryFailsAsAFullDisk) {
  // One byte less than a block, so the first write already fails to fit.
  MemoryFile memory(31999, false);
  TextStream* stream = memory.stream();
  Status status = memory.run([&] {
    // The first 32000 calls only fill the window; the call after them has to write the block and
    // fails. The failure comes back from run although the lambda itself would return STATUS_OK.
    for (int index = 0; index < 32001; ++index) putChar(stream, 'x');
    return STATUS_OK;
  });
  EXPECT_EQ(status, dskFulErr);
  EXPECT_EQ(memory.written(), "");
  EXPECT_EQ(stream->pendingCount, 32000u) << "the block is kept";
}

TEST_F(TextStreamTest, PutQuotedTextDoublesEveryQuotationMarkAndNothingElse) {
  std::string path = folder.path("out.txt");
  TestInstance instance;
  ASSERT_EQ(instance.bindForWriting(path, FORMAT_CSV), STATUS_OK);
  TextStream* stream = instance.stream();
  instance.run([&] {
    putQuotedText(stream, reinterpret_cast<const uint8_t*>("a\"b"), 3);
    // a, two quotation marks and b: three bytes in, four pending.
    EXPECT_EQ(stream->pendingCount, 4u);
    // The length alone decides how much is put, so a length of 0 adds nothing, whatever the
    // pointer points to.
    putQuotedText(stream, reinterpret_cast<const uint8_t*>("zzz"), 0);
    EXPECT_EQ(stream->pendingCount, 4u);
    putQuotedText(stream, reinterpret_cast<const uint8_t*>("\"\"\t,\r\n"), 6);
    return STATUS_OK;
  });
  ASSERT_EQ(instance.unbind(), STATUS_OK);
  EXPECT_EQ(describeBytes(readBytes(path)), describeBytes("a\"\"b\"\"\"\"\t,\r\n"));
}

// The expected output, worked out independently of the stream: each quotation mark byte is written
// twice and all other bytes once, with no regard to code pages.
std::string doubledQuotes(const std::string& text) {
  std::string doubled;
  for (char byte : text) {
    if (byte == '"') doubled += '"';
    doubled += byte;
  }
  return doubled;
}

// The same blocks whether the bytes come one by one or as quoted text.
TEST_F(TextStreamTest, OutputIsWrittenInBlocksOf32000WhenTheNextByteArrives) {
  std::string block(32000, 'x');
  // Varies the bytes so that a shifted block would be noticed, and uses letters only, so that
  // putQuotedText and putChar must give identical output.
  for (int index = 0; index < 32000; index += 7) block[index] = char('a' + index % 26);
  for (bool asQuotedText : {false, true}) {
    SCOPED_TRACE(asQuotedText ? "putQuotedText" : "putChar");
    std::string path = folder.path(asQuotedText ? "quoted.txt" : "bytes.txt");
    TestInstance instance;
    ASSERT_EQ(instance.bindForWriting(path, FORMAT_CSV), STATUS_OK);
    TextStream* stream = instance.stream();
#ifndef _WIN32
    FileOperationLog log;
#endif
    // Sends the same bytes by either route. Each call is a run of its own, so the state can be
    // checked in between, and pending bytes carry over from one call to the next.
    auto put = [&](const std::string& bytes) {
      return instance.run([&] {
        if (asQuotedText) {
          putQuotedText(stream, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
        } else {
          for (char byte : bytes) putChar(stream, uint8_t(byte));
        }
        return STATUS_OK;
      });
    };
    auto flush = [&] {
      return instance.run([&] {
        flushOutput(stream);
        return STATUS_OK;
      });
    };
    ASSERT_EQ(put(block), STATUS_OK);
    EXPECT_EQ(stream->pendingCount, 32000u);
    EXPECT_EQ(readBytes(path).size(), 0u) << "a full block is written only when the next byte comes";
    // This byte finds the window full: the block is written first, and the byte then becomes the
    // first one of the next block, so pendingCount is 1.
    ASSERT_EQ(put("!"), STATUS_OK);
    EXPECT_EQ(stream->pendingCount, 1u);
    EXPECT_TRUE(readBytes(path) == block);
    ASSERT_EQ(flush(), STATUS_OK);
    EXPECT_EQ(stream->pendingCount, 0u);
    // The second flush has nothing pending and must succeed without a write, as the count of
    // writes below confirms.
    ASSERT_EQ(flush(), STATUS_OK);
    EXPECT_TRUE(readBytes(path) == block + "!");
#ifndef _WIN32
    std::vector<StandinFileEvent> writes = log.of(STANDIN_WRITE_FILE);
    ASSERT_EQ(writes.size(), 2u) << "flushing with nothing pending must write nothing";
    EXPECT_EQ(writes[0].requested, 32000u);
    EXPECT_EQ(writes[1].requested, 1u);
#endif
  }
}

// Quotation marks at the edges of blocks, a doubled pair split between two blocks among them.
TEST_F(TextStreamTest, PutQuotedTextOverManyBlocksWritesEveryByteInOrder) {
  std::string text(70000, 'q');
  for (size_t at : {0, 1, 31998, 31999, 63990, 69999}) text[at] = '"';
  std::string path = folder.path("out.txt");
  TestInstance instance;
  ASSERT_EQ(instance.bindForWriting(path, FORMAT_CSV), STATUS_OK);
#ifndef _WIN32
  FileOperationLog log;
#endif
  ASSERT_EQ(instance.run([&] {
    putQuotedText(instance.stream(), reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    return STATUS_OK;
  }), STATUS_OK);
  // There is no flushOutput call here: unbinding writes the last, partly filled block.
  ASSERT_EQ(instance.unbind(), STATUS_OK);
  std::string written = readBytes(path);
  // 70000 bytes and one more for each of the six quotation marks. Two full blocks take 64000 of
  // them, which leaves 6006 for the third write.
  EXPECT_EQ(written.size(), 70006u);
  EXPECT_TRUE(written == doubledQuotes(text)) << "the file differs from the text with its quotes doubled";
#ifndef _WIN32
  std::vector<StandinFileEvent> writes = log.of(STANDIN_WRITE_FILE);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].requested, 32000u);
  EXPECT_EQ(writes[1].requested, 32000u);
  EXPECT_EQ(writes[2].requested, 6006u);
#endif
}

// Putting on after the file was unbound: the block cannot be written, and the call says so
// instead of dropping the block as if it had been written.
TEST_F(TextStreamTest, WritingWithoutAFileRefFailsAndKeepsTheBlock) {
  std::string path = folder.path("out.txt");
  TestInstance instance;
  ASSERT_EQ(instance.bindForWriting(path, FORMAT_CSV), STATUS_OK);
  TextStream* stream = instance.stream();
  instance.run([&] {
    putQuotedText(stream, reinterpret_cast<const uint8_t*>("abc"), 3);
    return STATUS_OK;
  });
  // The unbind writes "abc" and leaves nothing pending, so the window can then take a full 32000
  // bytes.
  ASSERT_EQ(instance.unbind(), STATUS_OK);
  ASSERT_EQ(stream->fileRef, nullptr);

  Status filling = instance.run([&] {
    for (int index = 0; index < 32000; ++index) putChar(stream, 'x');
    return STATUS_OK;
  });
  EXPECT_EQ(filling, STATUS_OK) << "nothing is written before the block is full";
  // In a run of its own, so that its failure is not mixed up with the status of the filling.
  Status overflowing = instance.run([&] {
    putChar(stream, 'y');
    return STATUS_OK;
  });
  EXPECT_NE(overflowing, STATUS_OK);
  EXPECT_EQ(stream->pendingCount, 32000u);
  // The y must not have been stored over the start of the block that is still waiting.
  EXPECT_EQ(stream->window[0], 'x');
  Status flushing = instance.run([&] {
    flushOutput(stream);
    return STATUS_OK;
  });
  EXPECT_NE(flushing, STATUS_OK);
  // A failed flush keeps the block too: pendingCount drops only when a write succeeds.
  EXPECT_EQ(stream->pendingCount, 32000u);
  EXPECT_EQ(readBytes(path), "abc");
}

using TextStreamCodePage932 = CodePage932Test;

TEST_F(TextStreamCodePage932, TrailBytesThatEqualDelimitersAreTakenWithTheirLeadByte) {
  TestInstance instance(testCodePage(932));
  ASSERT_EQ(instance.bindForReading(folder.write("dbcs.txt", "\x81,\x81\"\x81\r\xB1,")), STATUS_OK);
  int32_t peeked = 0;
  TextStream* stream = instance.stream();
  instance.run([&] {
    readChar(stream);
    peeked = peekChar(stream);
    return STATUS_OK;
  });
  EXPECT_EQ(peeked, doubleByte(0x81, '"'));
  ASSERT_EQ(instance.run([&] {
    rewindStream(stream);
    return STATUS_OK;
  }), STATUS_OK);
  Reading reading = readToEnd(instance);
  // 0xB1 is a single-byte katakana: not a lead byte, so the comma after it is a comma.
  EXPECT_EQ(reading.values,
            (std::vector<int32_t>{doubleByte(0x81, ','), doubleByte(0x81, '"'), doubleByte(0x81, '\r'), -79, ','}));
  EXPECT_EQ(reading.positions, (std::vector<uint32_t>{2, 4, 6, 7, 8}));
}

struct DoubleByteRefillCase {
  const char* name;
  // Offset in the file of the lead byte; the trail byte follows at leadOffset + 1.
  uint32_t leadOffset;
  std::vector<Window> windows;
};

void PrintTo(const DoubleByteRefillCase& row, std::ostream* out) { *out << row.name; }

class DoubleByteRefillCodePage932 : public CodePage932Test,
                                    public ::testing::WithParamInterface<DoubleByteRefillCase> {};

// A character that begins below the mark is read whole from the old window, one that begins at
// the mark from the new one: never split.
TEST_P(DoubleByteRefillCodePage932, IsNeverSplitByTheRefill) {
  const DoubleByteRefillCase& row = GetParam();
  std::string content = std::string(row.leadOffset, 'a') + "\x82\xA0";
  content += std::string(32000 - content.size(), 'b');
  TestInstance instance(testCodePage(932));
  ASSERT_EQ(instance.bindForReading(folder.write("dbcs.txt", content)), STATUS_OK);
#ifndef _WIN32
  FileOperationLog log;
#endif
  Reading reading = readToEnd(instance);
  std::vector<int32_t> values(row.leadOffset, 'a');
  std::vector<uint32_t> positions = positionsUpTo(row.leadOffset);
  values.push_back(doubleByte(0x82, 0xA0));
  positions.push_back(row.leadOffset + 2);
  for (uint32_t position = row.leadOffset + 3; position <= 32000; ++position) {
    values.push_back('b');
    positions.push_back(position);
  }
  EXPECT_TRUE(reading.values == values);
  EXPECT_TRUE(reading.positions == positions);
  EXPECT_EQ(reading.windows, row.windows);
#ifndef _WIN32
  expectOneReadPerWindow(log, row.windows);
#endif
}

// With the lead byte at 31995 the character ends at 31997, already past the mark, so the refill
// starts there and brings 32000 - 31997 = 3 bytes. With it at 31996 the refill comes first and
// brings the usual 4.
INSTANTIATE_TEST_SUITE_P(
    LeadOffsets, DoubleByteRefillCodePage932,
    ::testing::Values(DoubleByteRefillCase{"JustBelowTheMark", 31995, {{0, 32000}, {31997, 3}}},
                      DoubleByteRefillCase{"AtTheMark", 31996, {{0, 32000}, {31996, 4}}}),
    [](const ::testing::TestParamInfo<DoubleByteRefillCase>& info) { return std::string(info.param.name); });

// A lead byte with nothing after it in the file is that byte alone. In the second case the
// window byte after the data is left from the previous window, which must not become a trail.
TEST_F(TextStreamCodePage932, LeadByteAsTheLastByteOfTheDataStandsAlone) {
  const std::string inputs[] = {"ab\x81", std::string(31999, 'x') + "\x81"};
  for (const std::string& content : inputs) {
    SCOPED_TRACE(describeBytes(content));
    TestInstance instance(testCodePage(932));
    ASSERT_EQ(instance.bindForReading(folder.write("lead.txt", content)), STATUS_OK);
    TextStream* stream = instance.stream();
    int32_t peeked = 0;
    instance.run([&] {
      for (size_t index = 0; index + 1 < content.size(); ++index) readChar(stream);
      peeked = peekChar(stream);
      return STATUS_OK;
    });
    EXPECT_EQ(peeked, -127);
    ASSERT_EQ(instance.run([&] {
      rewindStream(stream);
      return STATUS_OK;
    }), STATUS_OK);
    Reading reading = readToEnd(instance);
    ASSERT_EQ(reading.values.size(), content.size());
    EXPECT_EQ(reading.values.back(), -127);
    EXPECT_EQ(reading.positions.back(), content.size());
    expectStaysAtEnd(instance, uint32_t(content.size()));
  }
}

TEST_F(TextStreamCodePage932, PutQuotedTextDoublesQuotationMarksByByteEvenAsTrailBytes) {
  std::string path = folder.path("out.txt");
  TestInstance instance(testCodePage(932));
  ASSERT_EQ(instance.bindForWriting(path, FORMAT_CSV), STATUS_OK);
  instance.run([&] {
    putQuotedText(instance.stream(), reinterpret_cast<const uint8_t*>("\x81\"x"), 3);
    return STATUS_OK;
  });
  ASSERT_EQ(instance.unbind(), STATUS_OK);
  EXPECT_EQ(describeBytes(readBytes(path)), describeBytes("\x81\"\"x"));
}

}  // namespace
