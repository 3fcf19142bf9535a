// The field scanner, as tables of input bytes, format and the (status, text) sequence that
// readField gives up to the end of the data.
#include <ostream>
#include <windows.h>

#include "codepages.h"
#include "enginetest.h"
#include "engine/fieldscanner.h"
#include "memoryfile.h"

namespace {

enum Format { CSV, TSV };

struct Result {
  Status status;
  std::string text;
  bool operator==(const Result& other) const { return status == other.status && text == other.text; }
};

void PrintTo(const Result& result, std::ostream* out) {
  if (result.status == STATUS_OK) {
    *out << "(0, " << describeBytes(result.text) << ")";
  } else {
    *out << result.status;
  }
}

Result field(const std::string& text) { return {STATUS_OK, text}; }
const Result END_RECORD{STATUS_END_OF_RECORD, ""};
const Result END_FILE{STATUS_END_OF_FILE, ""};

// Reads the bytes with readField until 501, at most a few calls more than expected.
std::vector<Result> scan(Format format, const std::string& input, size_t expected, uint32_t codePage = 1250) {
  std::vector<Result> results;
  MemoryFile memory(input, format == CSV, STREAM_WINDOW_SIZE, testCodePage(codePage));
  Status frame = memory.run([&] {
    GrowBuffer* text = &memory.file()->fieldText;
    TextStream* stream = memory.stream();
    while (results.size() < expected + 2) {
      uint32_t length = 12345;
      Status status = readField(memory.file(), &length);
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

struct ScanCase {
  const char* name;
  Format format;
  std::string input;
  std::vector<Result> expected;
};

void PrintTo(const ScanCase& row, std::ostream* out) { *out << row.name; }

class FieldScanner : public EngineTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(FieldScanner, GivesTheFieldsOfEachRecordThenTheEnds) {
  const ScanCase& row = GetParam();
  EXPECT_EQ(scan(row.format, row.input, row.expected.size()), row.expected);
}

std::string repeated(const std::string& unit, size_t times) {
  std::string text;
  for (size_t index = 0; index < times; ++index) text += unit;
  return text;
}

const std::string a31994(31994, 'a');
const std::string a31995(31995, 'a');
const std::string a31996(31996, 'a');
const std::string q33000(33000, 'q');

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
  std::vector<Result> under1250;
  std::vector<Result> under932;
};

void PrintTo(const CodePageScanCase& row, std::ostream* out) { *out << row.name; }

class FieldScannerByCodePage : public EngineTest, public ::testing::WithParamInterface<CodePageScanCase> {};

TEST_P(FieldScannerByCodePage, StoresDoubleByteCharactersWhole) {
  const CodePageScanCase& row = GetParam();
  for (uint32_t codePage : TEST_CODE_PAGES) {
    const std::vector<Result>& expected = codePage == 932 ? row.under932 : row.under1250;
    EXPECT_EQ(scan(row.format, row.input, expected.size(), codePage), expected) << "code page " << codePage;
  }
}

std::vector<Result> leadByteFields(size_t count) {
  std::vector<Result> results(count, field("\x81"));
  results.insert(results.end(), {field("x"), END_RECORD, END_FILE});
  return results;
}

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

}  // namespace
