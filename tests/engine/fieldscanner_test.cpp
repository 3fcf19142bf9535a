// The field scanner and the record reader, as tables of input bytes, format and the (status,
// text) sequence that readField gives up to the end of the data; each row runs through readField,
// the plain reader and the record reader, at windows of 32, 33, 287 and 32000 bytes, in both
// code pages.
#include <ostream>
#include <windows.h>

#include "codepages.h"
#include "enginetest.h"
#include "engine/fieldscanner.h"
#include "engine/fieldmap.h"
#include "engine/recordreader.h"
#include "memoryfile.h"

namespace {

// Selects the separator and the treatment of blanks; scan turns it into the comma flag of the
// memory file.
enum Format { CSV, TSV };

// One outcome of readField. The text has meaning only with STATUS_OK; for the other statuses scan
// stores an empty one, so that equality rests on the status alone.
struct Result {
  Status status;
  std::string text;
  bool operator==(const Result& other) const { return status == other.status && text == other.text; }
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Result. Without it
// a mismatch would be printed as raw object bytes.
void PrintTo(const Result& result, std::ostream* out) {
  if (result.status == STATUS_OK) {
    *out << "(0, " << describeBytes(result.text) << ")";
  } else {
    *out << result.status;
  }
}

Result field(const std::string& text) { return {STATUS_OK, text}; }
// The two ends are separate results: the last record is closed by END_RECORD first, and END_FILE
// comes from the call after it.
const Result END_RECORD{STATUS_END_OF_RECORD, ""};
const Result END_FILE{STATUS_END_OF_FILE, ""};

// The three readers that a table of fields runs through: readField, which takes the common fields
// through the fast tiers; the plain reader alone, one character at a time; and the record reader,
// whose records follow from the fields (below).
enum class Reader { Fast, Plain, Record };

const char* nameOf(Reader reader) {
  return reader == Reader::Fast ? "readField" : reader == Reader::Plain ? "the plain reader" : "the record reader";
}

// The windows that every table runs through: the shortest, one more, an odd one and a file's.
const uint16_t WINDOWS[] = {STREAM_SHORTEST_WINDOW, 33, 287, STREAM_WINDOW_SIZE};

// The plain reader as readField would be without the fast tiers: the end of a record is reported
// by the call after its line end, which reads nothing.
Status readPlainly(DelimitedFile* file, uint32_t* length) {
  TextStream* stream = &file->stream;
  if (stream->lastTerminator == '\r' && stream->lastStatus == STATUS_OK) {
    growBufferClear(&file->fieldText);
    *length = 0;
    stream->lastStatus = STATUS_END_OF_RECORD;
    return STATUS_END_OF_RECORD;
  }
  return readFieldByCharacters(file, length);
}

// Reads the bytes field by field until 501, at most a few calls more than expected.
std::vector<Result> scan(Format format, const std::string& input, size_t expected, uint32_t codePage = 1250,
                         uint16_t window = STREAM_WINDOW_SIZE, Reader reader = Reader::Fast) {
  std::vector<Result> results;
  MemoryFile memory(input, format == CSV, window, testCodePage(codePage));
  Status frame = memory.run([&] {
    GrowBuffer* text = &memory.file()->fieldText;
    TextStream* stream = memory.stream();
    while (results.size() < expected + 2) {
      uint32_t length = 12345;
      Status status = reader == Reader::Fast ? readField(memory.file(), &length) : readPlainly(memory.file(), &length);
      // The progress figure reads position: it must follow the cursor and never pass the size.
      EXPECT_EQ(stream->position, stream->windowFilePosition + uint32_t(stream->cursor - stream->windowStart));
      EXPECT_LE(stream->position, stream->fileSize);
      if (status == STATUS_END_OF_FILE) {
        EXPECT_EQ(stream->position, stream->fileSize);
      }
      if (status == STATUS_OK) {
        EXPECT_LT(length, text->capacity);
        if (length >= text->capacity) break;
        EXPECT_EQ(text->data[length], 0) << "no zero after the text of field " << results.size();
        results.push_back(field(std::string(reinterpret_cast<const char*>(text->data), length)));
      } else {
        EXPECT_EQ(length, 0u) << "status " << status;
        results.push_back({status, ""});
      }
      if (status == STATUS_END_OF_FILE) break;
    }
    return STATUS_OK;
  });
  EXPECT_EQ(frame, STATUS_OK);
  return results;
}

// A record as the record reader delivers it: its fields with text, each with its number.
struct RecordField {
  int16_t number;
  std::string text;
  bool operator==(const RecordField& other) const { return number == other.number && text == other.text; }
};
using Record = std::vector<RecordField>;

std::string shown(const std::vector<Record>& records) {
  std::string text;
  for (const Record& record : records) {
    text += "[";
    for (const RecordField& one : record)
      text += (&one == &record.front() ? "" : " ") + std::to_string(one.number) + ":" + describeBytes(one.text);
    text += "]";
  }
  return text;
}

// The records that the fields make: every field counts in the numbering, only those with text
// are delivered, and a line without text is no record.
std::vector<Record> recordsOf(const std::vector<Result>& results) {
  std::vector<Record> records;
  Record record;
  int16_t number = 0;
  for (const Result& result : results) {
    if (result.status == STATUS_OK) {
      ++number;
      if (!result.text.empty()) record.push_back({number, result.text});
    } else if (result.status == STATUS_END_OF_RECORD) {
      if (!record.empty()) records.push_back(record);
      record.clear();
      number = 0;
    }
  }
  return records;
}

// The records of the bytes, read one at a time until 501 (at most `limit` of them), the header
// row passed over first where there is one.
std::vector<Record> readRecords(Format format, const std::string& input, size_t limit, uint32_t codePage = 1250,
                                uint16_t window = STREAM_WINDOW_SIZE, bool header = false) {
  std::vector<Record> records;
  MemoryFile memory(input, format == CSV, window, testCodePage(codePage));
  memory.file()->hasHeaderRow = header;
  Record record;
  auto sink = [&](int16_t number, const uint8_t* text, uint32_t length) {
    EXPECT_EQ(text, memory.file()->fieldText.data);
    EXPECT_EQ(text[length], 0) << "no zero after the text of field " << number;
    record.push_back({number, std::string(reinterpret_cast<const char*>(text), length)});
  };
  Status frame = memory.run([&] {
    for (Status status = STATUS_OK; status == STATUS_OK && records.size() <= limit;) {
      record.clear();
      uint16_t progress = 0xFFFF;
      status = readNextRecord(memory.file(), sink, &progress);
      // An empty file leaves the figure as it was.
      if (input.empty())
        EXPECT_EQ(progress, 0xFFFF);
      else
        EXPECT_LE(progress, 100) << "progress of record " << records.size() + 1;
      EXPECT_TRUE(status == STATUS_OK || status == STATUS_END_OF_FILE) << "status " << status;
      if (status == STATUS_OK) records.push_back(record);
      if (status == STATUS_END_OF_FILE) EXPECT_TRUE(record.empty()) << "fields delivered with the 501";
    }
    return STATUS_OK;
  });
  EXPECT_EQ(frame, STATUS_OK);
  return records;
}

// The fields through every reader, window and code page given, as expected.
void expectThroughEveryReader(Format format, const std::string& input, const std::vector<Result>& expected,
                              std::initializer_list<uint32_t> codePages) {
  const std::string records = shown(recordsOf(expected));
  for (uint32_t codePage : codePages)
    for (uint16_t window : WINDOWS)
      for (Reader reader : {Reader::Fast, Reader::Plain, Reader::Record}) {
        SCOPED_TRACE(testing::Message() << nameOf(reader) << ", window " << window << ", code page " << codePage);
        if (reader == Reader::Record)
          EXPECT_EQ(shown(readRecords(format, input, expected.size(), codePage, window)), records);
        else
          EXPECT_EQ(scan(format, input, expected.size(), codePage, window, reader), expected);
      }
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique within its instantiation. The input is a std::string with its own length, so
// it may contain zeros.
struct ScanCase {
  const char* name;
  Format format;
  std::string input;
  std::vector<Result> expected;
};

// Prints the name alone; the inputs run to tens of thousands of bytes.
void PrintTo(const ScanCase& row, std::ostream* out) { *out << row.name; }

// Each row runs as a test of its own, with its own leak check from EngineTest.
class FieldScanner : public EngineTest, public ::testing::WithParamInterface<ScanCase> {};

// Every reader through every window, in both code pages: these bytes read alike in each.
TEST_P(FieldScanner, GivesTheFieldsOfEachRecordThenTheEnds) {
  const ScanCase& row = GetParam();
  expectThroughEveryReader(row.format, row.input, row.expected, {1250, 932});
}

std::string repeated(const std::string& unit, size_t times) {
  std::string text;
  for (size_t index = 0; index < times; ++index) text += unit;
  return text;
}

// These lengths place a chosen byte at the refill mark, offset 31996. After 31995 letters the next
// byte is at offset 31995 and the one after it at 31996, so a CR LF placed there is split by the
// refill. With an opening quote in front, 31994 letters give the same offsets.
const std::string a31994(31994, 'a');
const std::string a31995(31995, 'a');
const std::string a31996(31996, 'a');
// Longer than the 32000-byte starting capacity, so two of these in one quoted field need a larger
// text buffer and more than one refill.
const std::string q33000(33000, 'q');

// A separator before a line end promises one more field, but before the end of the data it does
// not: "a," followed by CR LF gives a and an empty field, while "a," alone gives only a. CR LF and
// LF CR each count as one line end, whereas CR CR and LF LF count as two with an empty field
// between them. Leading blanks are dropped, so a quote after them still opens a section; once
// closed, that section does not reopen and later quotes are data. An empty file still gives
// END_RECORD before END_FILE.
INSTANTIATE_TEST_SUITE_P(
    Comma, FieldScanner,
    ::testing::Values(
        ScanCase{"TwoRecords", CSV, "a,b\r\nc\r\n", {field("a"), field("b"), END_RECORD, field("c"), END_RECORD, END_FILE}},
        ScanCase{"LastLineWithoutLineEnd", CSV, "a,b\r\nc",
                 {field("a"), field("b"), END_RECORD, field("c"), END_RECORD, END_FILE}},
        ScanCase{"EmptyMiddleField", CSV, "a,,c\r\n", {field("a"), field(""), field("c"), END_RECORD, END_FILE}},
        ScanCase{"EmptyLastFieldBeforeALineEnd", CSV, "a,\r\n", {field("a"), field(""), END_RECORD, END_FILE}},
        ScanCase{"EmptyLastFieldAtTheEndIsNotDelivered", CSV, "a,", {field("a"), END_RECORD, END_FILE}},
        ScanCase{"BlanksAtTheEndAreNoField", CSV, "a,  ", {field("a"), END_RECORD, END_FILE}},
        ScanCase{"EmptyQuotedSectionAtTheEndIsNoField", CSV, "a,\"\"", {field("a"), END_RECORD, END_FILE}},
        ScanCase{"DoubledQuoteStandsOnce", CSV, "\"x\"\"y\",z", {field("x\"y"), field("z"), END_RECORD, END_FILE}},
        ScanCase{"QuotedComma", CSV, "\"a,b\",c", {field("a,b"), field("c"), END_RECORD, END_FILE}},
        ScanCase{"QuotedLineEndIsText", CSV, "\"a\r\nb\",c\r\nd",
                 {field("a\r\nb"), field("c"), END_RECORD, field("d"), END_RECORD, END_FILE}},
        ScanCase{"EmptyQuotedField", CSV, "\"\",x", {field(""), field("x"), END_RECORD, END_FILE}},
        ScanCase{"TextAfterTheClosingQuoteJoins", CSV, "\"ab\"c,x", {field("abc"), field("x"), END_RECORD, END_FILE}},
        ScanCase{"ClosedSectionNeverReopens", CSV, "\"a\"b\"c,x", {field("ab\"c"), field("x"), END_RECORD, END_FILE}},
        ScanCase{"QuoteInsideAFieldIsData", CSV, "a\"b,x", {field("a\"b"), field("x"), END_RECORD, END_FILE}},
        ScanCase{"LeadingBlanksDroppedTrailingKept", CSV, "  a ,x", {field("a "), field("x"), END_RECORD, END_FILE}},
        ScanCase{"BlanksBeforeTheOpeningQuoteDropped", CSV, " \"a,b\",x",
                 {field("a,b"), field("x"), END_RECORD, END_FILE}},
        ScanCase{"FieldOfBlanksIsEmpty", CSV, "   \r\n", {field(""), END_RECORD, END_FILE}},
        ScanCase{"TabIsText", CSV, "a\tb,c\r\n", {field("a\tb"), field("c"), END_RECORD, END_FILE}},
        ScanCase{"UnclosedQuoteAtTheEnd", CSV, "\"ab", {field("ab"), END_RECORD, END_FILE}},
        ScanCase{"UnclosedQuoteEndingInADoubledQuote", CSV, "x,\"a\"\"",
                 {field("x"), field("a\""), END_RECORD, END_FILE}},
        ScanCase{"EmptyFile", CSV, "", {END_RECORD, END_FILE}},
        ScanCase{"CrCrIsTwoLineEnds", CSV, "a\r\rb",
                 {field("a"), END_RECORD, field(""), END_RECORD, field("b"), END_RECORD, END_FILE}},
        ScanCase{"LfLfIsTwoLineEnds", CSV, "a\n\nb",
                 {field("a"), END_RECORD, field(""), END_RECORD, field("b"), END_RECORD, END_FILE}},
        ScanCase{"LfCrIsOneLineEnd", CSV, "a\n\rb", {field("a"), END_RECORD, field("b"), END_RECORD, END_FILE}},
        ScanCase{"LoneCrAtTheEnd", CSV, "a\r", {field("a"), END_RECORD, END_FILE}},
        ScanCase{"EmptyLineIsOneEmptyField", CSV, "\r\nx", {field(""), END_RECORD, field("x"), END_RECORD, END_FILE}},
        ScanCase{"NulIsStored", CSV, std::string("a\0b,c", 5),
                 {field(std::string("a\0b", 3)), field("c"), END_RECORD, END_FILE}},
        // The text of a field must end with a zero even where a longer field stood before.
        ScanCase{"ShortFieldsAfterLongerOnes", CSV, "abcdef,x\r\n\"quoted long\",\"y\"",
                 {field("abcdef"), field("x"), END_RECORD, field("quoted long"), field("y"), END_RECORD, END_FILE}},
        // The first field of a file is read before the first refill; later ones may be taken whole.
        ScanCase{"LaterFieldEndedByLfCr", CSV, "x,a\n\rb",
                 {field("x"), field("a"), END_RECORD, field("b"), END_RECORD, END_FILE}},
        ScanCase{"LaterFieldEndedByLfLf", CSV, "x,a\n\nb",
                 {field("x"), field("a"), END_RECORD, field(""), END_RECORD, field("b"), END_RECORD, END_FILE}},
        ScanCase{"LaterFieldEndedByCrCr", CSV, "x,a\r\rb",
                 {field("x"), field("a"), END_RECORD, field(""), END_RECORD, field("b"), END_RECORD, END_FILE}},
        ScanCase{"LaterFieldWithLeadingBlanks", CSV, "x,  a ,y",
                 {field("x"), field("a "), field("y"), END_RECORD, END_FILE}},
        ScanCase{"LaterQuotedField", CSV, "x,\"a,b\",y", {field("x"), field("a,b"), field("y"), END_RECORD, END_FILE}},
        ScanCase{"LaterFieldWithQuoteAndTab", CSV, "x,a\"\tb,y",
                 {field("x"), field("a\"\tb"), field("y"), END_RECORD, END_FILE}},
        ScanCase{"FieldLongerThanTheBuffer", CSV, std::string(40000, 'x') + ",y\r\n",
                 {field(std::string(40000, 'x')), field("y"), END_RECORD, END_FILE}},
        ScanCase{"QuotedFieldOverTwoRefills", CSV, "\"" + q33000 + "\"\"\r\n" + q33000 + "\",z\r\n",
                 {field(q33000 + "\"\r\n" + q33000), field("z"), END_RECORD, END_FILE}},
        ScanCase{"CrLfSplitByTheRefill", CSV, a31995 + "\r\nb\r\n",
                 {field(a31995), END_RECORD, field("b"), END_RECORD, END_FILE}},
        ScanCase{"LfCrSplitByTheRefill", CSV, a31995 + "\n\rb\r\n",
                 {field(a31995), END_RECORD, field("b"), END_RECORD, END_FILE}},
        ScanCase{"CrCrSplitByTheRefill", CSV, a31995 + "\r\rb\r\n",
                 {field(a31995), END_RECORD, field(""), END_RECORD, field("b"), END_RECORD, END_FILE}},
        ScanCase{"FieldStartingAtTheRefillMark", CSV, a31995 + ",b,c\r\n",
                 {field(a31995), field("b"), field("c"), END_RECORD, END_FILE}},
        ScanCase{"DoubledQuoteSplitByTheRefill", CSV, "\"" + a31994 + "\"\"b\",c\r\n",
                 {field(a31994 + "\"b"), field("c"), END_RECORD, END_FILE}},
        ScanCase{"FieldStraddlingTheRefill", CSV, std::string(31990, 'a') + ",straddling,z\r\n",
                 {field(std::string(31990, 'a')), field("straddling"), field("z"), END_RECORD, END_FILE}},
        ScanCase{"OpeningQuoteAtTheRefillMark", CSV, a31995 + ",\"x,y\",z",
                 {field(a31995), field("x,y"), field("z"), END_RECORD, END_FILE}},
        ScanCase{"BlankAtTheRefillMarkDropped", CSV, a31995 + ", b", {field(a31995), field("b"), END_RECORD, END_FILE}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// The tab format shares the line-end and end-of-data rules but keeps blanks. A quote therefore
// opens a section only as the very first byte of a field: in a blank followed by "a", the blank
// already belongs to the text and both quotes stay as data.
INSTANTIATE_TEST_SUITE_P(
    Tab, FieldScanner,
    ::testing::Values(
        ScanCase{"TwoRecords", TSV, "a\tb\r\nc", {field("a"), field("b"), END_RECORD, field("c"), END_RECORD, END_FILE}},
        ScanCase{"CommaIsText", TSV, "a,b\tc\r\n", {field("a,b"), field("c"), END_RECORD, END_FILE}},
        ScanCase{"BlanksAreKept", TSV, "  a \tx", {field("  a "), field("x"), END_RECORD, END_FILE}},
        ScanCase{"QuoteAfterABlankIsData", TSV, " \"a\"\tx", {field(" \"a\""), field("x"), END_RECORD, END_FILE}},
        ScanCase{"QuotedTab", TSV, "\"a\tb\"\tc", {field("a\tb"), field("c"), END_RECORD, END_FILE}},
        ScanCase{"FieldOfBlanksIsKept", TSV, "   \r\n", {field("   "), END_RECORD, END_FILE}},
        ScanCase{"EmptyLastFieldAtTheEndIsNotDelivered", TSV, "a\t", {field("a"), END_RECORD, END_FILE}},
        ScanCase{"EmptyFile", TSV, "", {END_RECORD, END_FILE}},
        ScanCase{"CrCrIsTwoLineEnds", TSV, "a\r\rb",
                 {field("a"), END_RECORD, field(""), END_RECORD, field("b"), END_RECORD, END_FILE}},
        ScanCase{"LfCrIsOneLineEnd", TSV, "a\n\rb", {field("a"), END_RECORD, field("b"), END_RECORD, END_FILE}},
        ScanCase{"UnclosedQuoteAtTheEnd", TSV, "x\t\"a\tb", {field("x"), field("a\tb"), END_RECORD, END_FILE}},
        ScanCase{"LaterFieldEndedByLfCr", TSV, "x\ta\n\rb",
                 {field("x"), field("a"), END_RECORD, field("b"), END_RECORD, END_FILE}},
        ScanCase{"LaterFieldWithBlanksAndComma", TSV, "x\t a,b \ty",
                 {field("x"), field(" a,b "), field("y"), END_RECORD, END_FILE}},
        ScanCase{"FieldLongerThanTheBuffer", TSV, std::string(40000, 'x') + "\ty",
                 {field(std::string(40000, 'x')), field("y"), END_RECORD, END_FILE}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// Bytes above 0x7F read differently by code page: under 1250 each is a character of its own,
// under 932 a lead byte takes the next byte with it, whatever that byte is.
struct CodePageScanCase {
  const char* name;
  Format format;
  std::string input;
  // The two expectations differ wherever the byte after a lead byte is a separator, quote or line
  // end: here that byte acts as such, in the other column it is text.
  std::vector<Result> under1250;
  std::vector<Result> under932;
};

void PrintTo(const CodePageScanCase& row, std::ostream* out) { *out << row.name; }

// A separate fixture because the expectation depends on the process's code page, which a test
// cannot switch.
class FieldScannerByCodePage : public EngineTest, public ::testing::WithParamInterface<CodePageScanCase> {};

TEST_P(FieldScannerByCodePage, StoresDoubleByteCharactersWhole) {
  const CodePageScanCase& row = GetParam();
  expectThroughEveryReader(row.format, row.input, row.under1250, {1250});
  expectThroughEveryReader(row.format, row.input, row.under932, {932});
}

// What 1250 gives for count pairs of \x81 and a comma followed by x: each comma ends a field of
// one byte, and the x is a last field without a separator.
std::vector<Result> leadByteFields(size_t count) {
  std::vector<Result> results(count, field("\x81"));
  results.insert(results.end(), {field("x"), END_RECORD, END_FILE});
  return results;
}

// In the first row 932 joins \x81 with the comma and then \x81 with the quote, so the first real
// separator is the comma before x: two fields where 1250 gives three. Inside quotes the effect
// turns round: after \x81, 1250 sees a doubled quote and the section runs to the end of the data,
// while 932 takes the first quote as a trail byte and the second closes the section. A lead byte
// with nothing after it stands alone under both.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FieldScannerByCodePage,
    ::testing::Values(
        CodePageScanCase{"TrailCommaAndTrailQuote", CSV, "\x81,\x81\",x\r\n",
                         {field("\x81"), field("\x81\""), field("x"), END_RECORD, END_FILE},
                         {field("\x81,\x81\""), field("x"), END_RECORD, END_FILE}},
        CodePageScanCase{"TrailQuoteInsideQuotes", CSV, "\"\x81\"\",b\r\n",
                         {field("\x81\",b\r\n"), END_RECORD, END_FILE},
                         {field("\x81\""), field("b"), END_RECORD, END_FILE}},
        CodePageScanCase{"TrailTab", TSV, "\x81\tz\tq\r\n",
                         {field("\x81"), field("z"), field("q"), END_RECORD, END_FILE},
                         {field("\x81\tz"), field("q"), END_RECORD, END_FILE}},
        CodePageScanCase{"TrailCr", CSV, "\x81\ra\r\nb",
                         {field("\x81"), END_RECORD, field("a"), END_RECORD, field("b"), END_RECORD, END_FILE},
                         {field("\x81\ra"), END_RECORD, field("b"), END_RECORD, END_FILE}},
        CodePageScanCase{"LeadByteAsTheLastByte", CSV, "a,\x81", {field("a"), field("\x81"), END_RECORD, END_FILE},
                         {field("a"), field("\x81"), END_RECORD, END_FILE}},
        CodePageScanCase{"TrailCommaInALaterField", CSV, "x,\x81,y\r\n",
                         {field("x"), field("\x81"), field("y"), END_RECORD, END_FILE},
                         {field("x"), field("\x81,y"), END_RECORD, END_FILE}},
        CodePageScanCase{"KatakanaIsOneByte", CSV, "\xB1,\xB2\r\n", {field("\xB1"), field("\xB2"), END_RECORD, END_FILE},
                         {field("\xB1"), field("\xB2"), END_RECORD, END_FILE}},
        CodePageScanCase{"TrailCommaSplitByTheRefill", CSV, a31995 + "\x81,b\r\n",
                         {field(a31995 + "\x81"), field("b"), END_RECORD, END_FILE},
                         {field(a31995 + "\x81,b"), END_RECORD, END_FILE}},
        CodePageScanCase{"QuotedTrailQuoteJustBelowTheMark", CSV, "\"" + a31994 + "\x81\"\",d\r\n",
                         {field(a31994 + "\x81\",d\r\n"), END_RECORD, END_FILE},
                         {field(a31994 + "\x81\""), field("d"), END_RECORD, END_FILE}},
        CodePageScanCase{"QuotedTrailQuoteAtTheMark", CSV, "\"" + a31995 + "\x81\"\",d\r\n",
                         {field(a31995 + "\x81\",d\r\n"), END_RECORD, END_FILE},
                         {field(a31995 + "\x81\""), field("d"), END_RECORD, END_FILE}},
        CodePageScanCase{"LongFieldOfDoubleByteCharacters", CSV, repeated("\x81,", 20000) + "x",
                         leadByteFields(20000),
                         {field(repeated("\x81,", 20000) + "x"), END_RECORD, END_FILE}}),
    [](const ::testing::TestParamInfo<CodePageScanCase>& info) { return std::string(info.param.name); });

// The header row is passed over as the record that it is: a line end inside its quotes is text.
// A header without one ends where its line ends, one more CR or LF going with it, as skipLine
// takes a line; the count of records stays (a header that runs to the end counts -1).
TEST_F(EngineTest, SkipHeaderPassesTheHeaderRecordWithoutCountingIt) {
  struct Row {
    std::string input;
    Format format;
    Status status;
    int32_t recordNumber;
    uint32_t position;
    uint32_t positionUnder932;  // where it differs, else 0
  };
  const Row rows[] = {
      {"h1,h2\r\nx\r\n", TSV, STATUS_OK, 0, 7, 0},
      {"h1,h2", TSV, STATUS_OK, -1, 5, 0},  // the header runs to the end: not counted by skipLine, uncounted all the same
      {"", TSV, STATUS_END_OF_FILE, 0, 0, 0},
      {"h1,h2\r\nx\r\n", CSV, STATUS_OK, 0, 7, 0},
      {"h\r\rx", CSV, STATUS_OK, 0, 3, 0},
      {"h\n\nx", CSV, STATUS_OK, 0, 3, 0},
      {"h\r\n\r\nx", CSV, STATUS_OK, 0, 3, 0},
      {"h\n\rx", CSV, STATUS_OK, 0, 3, 0},
      {"\"a\r\nb\",c\r\nx", CSV, STATUS_OK, 0, 10, 0},
      {"a,\"b\r\nc\"\r\nx", CSV, STATUS_OK, 0, 10, 0},
      {"\"a\"\"\r\nb\"\r\nx", CSV, STATUS_OK, 0, 10, 0},
      {"\"a\tb\r\nc\"\tz\r\n\r\nx", TSV, STATUS_OK, 0, 12, 0},
      {" \"a\nb\"\nx", CSV, STATUS_OK, 0, 7, 0},  // blanks before the opening quotation mark are dropped
      {" \"a\nb\"\nx", TSV, STATUS_OK, 0, 4, 0},  // kept: the quotation mark is text
      {"x\"a\nb\"\nx", CSV, STATUS_OK, 0, 4, 0},  // a quotation mark inside a field opens nothing
      {"\"abc\r\ndef", CSV, STATUS_OK, -1, 9, 0},
      // Under 932 the trail byte of a double-byte character is no quotation mark.
      {"\"\x81\"\r\nb\"\r\nx", CSV, STATUS_OK, 0, 5, 9},
  };
  for (const Row& row : rows) {
    for (uint32_t codePage : TEST_CODE_PAGES) {
      SCOPED_TRACE(testing::Message() << describeBytes(row.input) << (row.format == CSV ? ", comma" : ", tab")
                                      << ", code page " << codePage);
      TestInstance instance(testCodePage(codePage));
      ASSERT_EQ(instance.bindForReading(folder.write("header.txt", row.input)), STATUS_OK);
      instance.instance()->file.commaFlag = row.format == CSV;
      Status status = -1;
      instance.run([&] {
        status = skipHeader(&instance.instance()->file);
        return STATUS_OK;
      });
      EXPECT_EQ(status, row.status);
      EXPECT_EQ(instance.stream()->recordNumber, row.recordNumber);
      EXPECT_EQ(instance.stream()->position,
                codePage == 932 && row.positionUnder932 != 0 ? row.positionUnder932 : row.position);
    }
  }
}

// Records as the record reader reads them one after another, the header row passed over first
// where there is one; every row through every window, in both code pages.
struct RecordCase {
  const char* name;
  Format format;
  bool header;
  std::string input;
  const char* records;
  const char* under932 = nullptr;  // where it differs
};

void PrintTo(const RecordCase& row, std::ostream* out) { *out << row.name; }

class RecordReading : public EngineTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordReading, DeliversTheFieldsWithTextAndPassesOverLinesWithout) {
  const RecordCase& row = GetParam();
  for (uint32_t codePage : TEST_CODE_PAGES)
    for (uint16_t window : WINDOWS) {
      SCOPED_TRACE(testing::Message() << "window " << window << ", code page " << codePage);
      const char* expected = codePage == 932 && row.under932 ? row.under932 : row.records;
      EXPECT_EQ(shown(readRecords(row.format, row.input, 64, codePage, window, row.header)), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, RecordReading,
    ::testing::Values(
        RecordCase{"EmptyFieldCountedNotDelivered", CSV, false, "a,,c\r\nd,e\r\n", "[1:\"a\" 3:\"c\"][1:\"d\" 2:\"e\"]"},
        RecordCase{"LinesWithoutTextPassedOver", CSV, false, "a,b\r\n\r\n,,\r\n , \r\nc\r\n\r\n",
                   "[1:\"a\" 2:\"b\"][1:\"c\"]"},
        RecordCase{"LfLineEndsAndLfLf", CSV, false, "a,b\r\n\n\n,\nc\n", "[1:\"a\" 2:\"b\"][1:\"c\"]"},
        RecordCase{"TabBlankLinesAndLinesOfTabs", TSV, false, "a\tb\r\n\r\n\t\t\r\n\tc\r\n",
                   "[1:\"a\" 2:\"b\"][2:\"c\"]"},
        RecordCase{"QuotedLineEndStaysInItsRecord", CSV, false, "\"x\r\ny\",b\r\nc,d\r\n",
                   "[1:\"x\\x0D\\x0Ay\" 2:\"b\"][1:\"c\" 2:\"d\"]"},
        RecordCase{"HeaderPassedOver", CSV, true, "name,n\r\nx,1\r\ny,2\r\n", "[1:\"x\" 2:\"1\"][1:\"y\" 2:\"2\"]"},
        RecordCase{"HeaderOnly", CSV, true, "h1,h2\r\n", ""},
        RecordCase{"HeaderWithoutLineEnd", CSV, true, "h1,h2", ""},
        RecordCase{"HeaderThenAnEmptyLine", CSV, true, "h\r\n\r\nx\r\n", "[1:\"x\"]"},
        // Its quoted line end is text of the header, not the end of a line.
        RecordCase{"HeaderWithAQuotedLineEnd", CSV, true, "\"first\r\nname\",second\r\nx,1\r\ny,2\r\n",
                   "[1:\"x\" 2:\"1\"][1:\"y\" 2:\"2\"]"},
        RecordCase{"TabHeaderWithAQuotedLineEnd", TSV, true, "\"first\r\nname\"\tsecond\r\nx\t1\r\n",
                   "[1:\"x\" 2:\"1\"]"},
        RecordCase{"HeaderWithLineEndsInTwoNames", CSV, true, "a,\"b\nc\",\"d\r\r\"\r\nx\r\n", "[1:\"x\"]"},
        RecordCase{"HeaderLongerThanTheWindow", CSV, true, "\"" + std::string(40000, 'h') + "\r\n\",z\r\nx\r\n",
                   "[1:\"x\"]"},
        RecordCase{"HeaderWithATrailQuote", CSV, true, "\"\x81\"\r\nb\"\r\nx\r\n", "[1:\"b\"\"][1:\"x\"]",
                   "[1:\"x\"]"}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// The header row with a quoted line end is passed over as a record by every mode that passes it
// over, exactly as a header without one is: each mode reaches the same records.
TEST(RecordModes, PassOverAHeaderWithAQuotedLineEndAsOverAnyHeader) {
  enum Mode { First, Next, Previous, Last, GoTo };
  struct Step {
    Mode mode;
    int32_t target;
    Status status;
    const char* record;
    int32_t recordNumber;
  };
  const Step script[] = {
      {First, 0, STATUS_OK, "[1:\"x\" 2:\"1\"]", 1},     {GoTo, 2, STATUS_OK, "[1:\"y\" 2:\"2\"]", 2},
      {GoTo, 1, STATUS_OK, "[1:\"x\" 2:\"1\"]", 1},      {Last, 0, STATUS_OK, "[1:\"y\" 2:\"2\"]", 2},
      {Previous, 0, STATUS_OK, "[1:\"x\" 2:\"1\"]", 1},  {Previous, 0, STATUS_END_OF_FILE, "[]", 0},
      {First, 0, STATUS_OK, "[1:\"x\" 2:\"1\"]", 1},     {Next, 0, STATUS_OK, "[1:\"y\" 2:\"2\"]", 2},
      {Next, 0, STATUS_END_OF_FILE, "[]", 3},              {GoTo, 2, STATUS_OK, "[1:\"y\" 2:\"2\"]", 2},
  };
  const std::string bodies = "x,1\r\ny,2\r\n";
  for (const std::string& header : {std::string("name,second\r\n"), std::string("\"first\r\nname\",second\r\n"),
                                    std::string("\"first\nname\",\"sec\r\rond\"\n")})
    for (uint32_t codePage : TEST_CODE_PAGES)
      for (uint16_t window : WINDOWS) {
        SCOPED_TRACE(testing::Message() << describeBytes(header) << ", window " << window << ", code page " << codePage);
        MemoryFile memory(header + bodies, true, window, testCodePage(codePage));
        DelimitedFile* file = memory.file();
        file->hasHeaderRow = 1;
        Record record;
        auto sink = [&](int16_t number, const uint8_t* text, uint32_t length) {
          record.push_back({number, std::string(reinterpret_cast<const char*>(text), length)});
        };
        ASSERT_EQ(memory.run([&] {
          computeFieldStats(file);
          return STATUS_OK;
        }), STATUS_OK);
        for (const Step& step : script) {
          record.clear();
          uint16_t progress = 0;
          Status status = memory.run([&] {
            switch (step.mode) {
              case First: return readRecordAfterMove(file, RecordMove::First, 0, sink, &progress);
              case Previous: return readRecordAfterMove(file, RecordMove::Previous, 0, sink, &progress);
              case Last: return readRecordAfterMove(file, RecordMove::Last, 0, sink, &progress);
              case GoTo: return readRecordAfterMove(file, RecordMove::GoTo, step.target, sink, &progress);
              case Next: break;
            }
            return readNextRecord(file, sink, &progress);
          });
          EXPECT_EQ(status, step.status) << "step " << &step - script;
          EXPECT_EQ(shown({record}), step.record) << "step " << &step - script;
          EXPECT_EQ(file->stream.recordNumber, step.recordNumber) << "step " << &step - script;
        }
      }
}

}  // namespace
