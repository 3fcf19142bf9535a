// The content test of recognition: scanSample over bytes in memory, and sniffFile over files,
// which samples at most 32000 bytes and scans all but the last four of them.
#include <ostream>
#include <windows.h>

#include "codepages.h"
#include "enginetest.h"
#include "interface/recognition.h"

namespace {

// Gives the code as four characters in quotes, so a failed comparison shows readable codes instead
// of numbers.
std::string codeName(uint32_t code) {
  if (code == 0) return "none";
  std::string name = "'";
  // From the highest byte down, with shifts 24, 16, 8 and 0, so the characters appear in the order
  // in which the code spells them.
  for (int shift = 24; shift >= 0; shift -= 8) name += char((code >> shift) & 0xFF);
  return name + "'";
}

struct SampleCase {
  const char* name;
  std::string bytes;  // may go on past the scanned length: the scan looks into those bytes
  // May be shorter than bytes, and zero or negative, which must give no fit without any byte being
  // scanned.
  int32_t length;
  // 0 asks for no delimiter: one line ended by CR is then enough.
  int32_t delimiter;
  // 0 turns quoting off, as in the tab reading, where a tab between quotes still counts.
  int32_t quote;
  int32_t fits;
};

void PrintTo(const SampleCase& row, std::ostream* out) { *out << row.name; }

class ScanSample : public ::testing::TestWithParam<SampleCase> {};

TEST_P(ScanSample, FitsWhenALineEndedByCrHoldsADelimiterOutsideQuotes) {
  const SampleCase& row = GetParam();
  EXPECT_EQ(scanSample(testCodePage(1250), reinterpret_cast<const uint8_t*>(row.bytes.data()), row.length, row.delimiter,
                       row.quote),
            row.fits)
      << describeBytes(row.bytes.substr(0, size_t(row.length > 0 ? row.length : 0)));
}

const std::string commaLine = "a,b\r\n";

// A delimiter counts only once a CR ends its line, so "ab", CR, "c,d" does not fit. A quote opens
// a section even in the middle of a field, unlike in the field scanner, and a doubled quote stays
// inside: in "a"",b" the comma is hidden, while in "a""",b the third quote closes the section and
// the comma counts. A rejecting control byte overrides a line that already fitted, inside quotes
// too.
INSTANTIATE_TEST_SUITE_P(
    Samples, ScanSample,
    ::testing::Values(
        SampleCase{"CommaInALineEndedByCr", commaLine, 5, ',', '"', 1},
        SampleCase{"CrPastTheLength", commaLine, 3, ',', '"', 0},
        SampleCase{"LfAfterTheLastCrIsLookedInto", commaLine, 4, ',', '"', 1},
        SampleCase{"ZeroLength", commaLine, 0, ',', '"', 0},
        SampleCase{"NegativeLength", commaLine, -3, ',', '"', 0},
        SampleCase{"LoneLfEndsNoLine", "a,b\nc,d\n", 8, ',', '"', 0},
        SampleCase{"DelimitersAfterTheLastCrAreDropped", "ab\rc,d", 6, ',', '"', 0},
        SampleCase{"AnyLineWithADelimiterSuffices", "a\rb,c\r", 6, ',', '"', 1},
        SampleCase{"BelBsVtFfAndDelAreText", "\x07\x08\x0B\x0C\x7F,\r", 7, ',', '"', 1},
        SampleCase{"NulRejects", std::string("a,b\r\0\r", 6), 6, ',', '"', 0},
        SampleCase{"AckRejects", "a,b\r\x06\r", 6, ',', '"', 0},
        SampleCase{"ShiftOutRejects", "a,b\r\x0E\r", 6, ',', '"', 0},
        SampleCase{"CtrlZRejects", "a,b\r\x1A\r", 6, ',', '"', 0},
        SampleCase{"EscRejects", "a,b\r\x1B\r", 6, ',', '"', 0},
        SampleCase{"UnitSeparatorRejects", "a,b\r\x1F\r", 6, ',', '"', 0},
        SampleCase{"ControlInsideQuotesRejects", "a,b\r\"\x1B\"\r", 8, ',', '"', 0},
        SampleCase{"CommaInsideQuotesCountsNothing", "\"a,b\"\r", 6, ',', '"', 0},
        SampleCase{"DoubledQuoteStaysInside", "\"a\"\",b\"\r", 8, ',', '"', 0},
        SampleCase{"QuoteClosesAfterADoubledQuote", "\"a\"\"\",b\r", 8, ',', '"', 1},
        SampleCase{"QuoteOpensInsideAField", "a\"b,\"\r", 6, ',', '"', 0},
        SampleCase{"TabReadingIgnoresQuotes", "\"\t\"\r", 4, '\t', 0, 1},
        SampleCase{"PlainTextNeedsOneCr", "abc\r", 4, 0, 0, 1},
        SampleCase{"PlainTextWithLfOnly", "abc\n", 4, 0, 0, 0},
        SampleCase{"PlainTextWithoutLineEnd", "abc", 3, 0, 0, 0}),
    [](const ::testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

using SniffFile = EngineTest;

// Tests the file and checks that the test left the stream unbound and the file closed.
uint32_t sniff(const ScratchFolder& folder, const std::string& content, uint32_t codePage = 1250) {
  std::string path = folder.write("sample.txt", content);
  FileDesc fileDesc{};
  fileDesc.fileName = path.c_str();
  HostContext context{};
  uint32_t code = 0xFFFFFFFF;
  TestInstance instance(testCodePage(codePage));
  EXPECT_EQ(instance.run([&] {
    code = sniffFile(&context, &fileDesc);
    return STATUS_OK;
  }), STATUS_OK);
  EXPECT_EQ(instance.stream()->state, STREAM_UNBOUND);
  EXPECT_EQ(instance.stream()->fileRef, nullptr);
  TestInstance after;
  EXPECT_EQ(after.bindForReading(path), STATUS_OK) << "the sampled file was left open";
  return code;
}

// Four bytes that change nothing, so that the lines before them lie in the scanned part.
const std::string tail = "zzzz";

struct SniffCase {
  const char* name;
  std::string content;
  // 0 stands for a file that none of the three readings accepts.
  uint32_t code;
};

void PrintTo(const SniffCase& row, std::ostream* out) { *out << row.name; }

class SniffFileCases : public EngineTest, public ::testing::WithParamInterface<SniffCase> {};

TEST_P(SniffFileCases, TriesCommaThenTabThenPlainText) {
  const SniffCase& row = GetParam();
  // The readings are tried in order. In "x,y", a tab and z the comma is hidden by quotes, so the
  // comma reading fails; the tab reading ignores quotes and accepts the line. A file fitting both
  // is taken as comma text.
  EXPECT_EQ(codeName(sniff(folder, row.content)), codeName(row.code));
}

// Several rows turn on the four unscanned bytes. Of 5 bytes only 1 is scanned; of the 10 in "a,b"
// CR LF "c,d" CR LF, 6 are, which include the first CR. In a full sample of 32000 bytes the last
// scanned offset is 31995: "a," and 31993 letters put the CR exactly there, and one letter more
// puts it out of reach.
INSTANTIATE_TEST_SUITE_P(
    Files, SniffFileCases,
    ::testing::Values(
        SniffCase{"Empty", "", 0}, SniffCase{"OneByte", "a", 0}, SniffCase{"FourBytes", "a,b\r", 0},
        SniffCase{"FiveBytesScanOnlyTheFirst", "a,b\r\n", 0},
        SniffCase{"TenBytes", "a,b\r\nc,d\r\n", FORMAT_CSV},
        SniffCase{"LfOnlyLines", "a,b\nc\td\n" + tail, 0},
        SniffCase{"CommaBeforeTab", "a\tb,c\r\n" + tail, FORMAT_CSV},
        SniffCase{"QuotedCommaWithATab", "\"x,y\"\tz\r\n" + tail, FORMAT_TSV},
        SniffCase{"QuotedLineEndThenACommaLine", "\"a\r\nb\"\r\nc,d\r\n" + tail, FORMAT_CSV},
        SniffCase{"UnclosedQuoteHidesLaterCommas", "\"a,b\r\nc,d\r\n" + tail, FORMAT_UNTX},
        SniffCase{"UndelimitedLines", "hello\r\nworld\r\n" + tail, FORMAT_UNTX},
        SniffCase{"NulInTheScannedPart", std::string("a,b\r\nc\0d\r\n", 10) + tail, 0},
        SniffCase{"EscInTheScannedPart", "a,b\r\nc\x1B" "d\r\n" + tail, 0},
        SniffCase{"CtrlZInTheScannedPart", "a,b\r\nc\x1A" "d\r\n" + tail, 0},
        SniffCase{"NulsAmongTheLastFour", commaLine + std::string(4, '\0'), FORMAT_CSV},
        SniffCase{"EscsAmongTheLastFour", commaLine + "\x1B\x1B\x1B\x1B", FORMAT_CSV},
        SniffCase{"CtrlZAsTheLastByte", commaLine + "zzz\x1A", FORMAT_CSV},
        SniffCase{"OnlyCrAmongTheLastFour", "abc,def\r\n", 0},
        SniffCase{"FirstCrAt31995", "a," + std::string(31993, 'b') + "\r\n" + std::string(100, 'c'), FORMAT_CSV},
        SniffCase{"FirstCrAt31996", "a," + std::string(31994, 'b') + "\r\n" + std::string(100, 'c'), 0},
        SniffCase{"ControlPastTheSample", commaLine + std::string(40000, 'x') + "\x1B" + tail, FORMAT_CSV}),
    [](const ::testing::TestParamInfo<SniffCase>& info) { return std::string(info.param.name); });

TEST_F(SniffFile, FileThatCannotBeOpenedUnwindsWithItsResultCode) {
  std::string missing = folder.path("missing.txt");
  FileDesc fileDesc{};
  fileDesc.fileName = missing.c_str();
  HostContext context{};
  TestInstance instance;
  // The failure is not returned by sniffFile but unwinds to run, which passes the result code on;
  // the STATUS_OK in the lambda is never reached.
  EXPECT_EQ(instance.run([&] {
    sniffFile(&context, &fileDesc);
    return STATUS_OK;
  }), fnfErr);

  std::string held = folder.write("held.txt", commaLine + tail);
  TestInstance holder;
  // The holder keeps the file open for the rest of the test, so the sniffer's own open is refused.
  // Without this bind the next expectation would mean nothing.
  ASSERT_EQ(holder.bindForReading(held), STATUS_OK);
  fileDesc.fileName = held.c_str();
  TestInstance sniffer;
  EXPECT_EQ(sniffer.run([&] {
    sniffFile(&context, &fileDesc);
    return STATUS_OK;
  }), fLckdErr);
}

// A double-byte character is one ordinary character under 932, whatever its trail byte; under
// 1250 the same bytes are two characters.
struct CodePageSniffCase {
  const char* name;
  std::string content;
  uint32_t under1250;
  uint32_t under932;
};

void PrintTo(const CodePageSniffCase& row, std::ostream* out) { *out << row.name; }

class SniffFileByCodePage : public EngineTest, public ::testing::WithParamInterface<CodePageSniffCase> {};

TEST_P(SniffFileByCodePage, NeverTakesATrailByteForADelimiterQuoteCrOrControl) {
  const CodePageSniffCase& row = GetParam();
  for (uint32_t codePage : TEST_CODE_PAGES)
    EXPECT_EQ(codeName(sniff(folder, row.content, codePage)), codeName(codePage == 932 ? row.under932 : row.under1250))
        << "code page " << codePage;
}

// Each row hides one significant byte behind \x81. The hidden CR leaves 932 without any line end,
// so even plain text fails. The hidden quote would open a section under 1250 that covers the comma
// and leaves plain text, while under 932 the comma counts. The hidden ESC and NUL reject the file
// only under 1250.
INSTANTIATE_TEST_SUITE_P(
    Files, SniffFileByCodePage,
    ::testing::Values(CodePageSniffCase{"TrailComma", "x\x81,y\r\n" + tail, FORMAT_CSV, FORMAT_UNTX},
                      CodePageSniffCase{"TrailQuote", "\x81\"a,b\r\n" + tail, FORMAT_UNTX, FORMAT_CSV},
                      CodePageSniffCase{"TrailTab", "a\x81\tb\r\n" + tail, FORMAT_TSV, FORMAT_UNTX},
                      CodePageSniffCase{"TrailCr", "a,b\x81\r" + tail, FORMAT_CSV, 0},
                      CodePageSniffCase{"TrailEsc", "a,b\x81\x1B\r\n" + tail, 0, FORMAT_CSV},
                      CodePageSniffCase{"TrailNul", std::string("a\tb\x81\0\r\n", 7) + tail, 0, FORMAT_TSV}),
    [](const ::testing::TestParamInfo<CodePageSniffCase>& info) { return std::string(info.param.name); });

}  // namespace
