// Recognition through the export recognizeFileZOV: the content test seen from the host, the host's
// records written on success and left alone otherwise, one report after a 405, and nothing left
// open after a failed recognition.
#include <functional>
#include <string>
#include <vector>

#include "entry_support.h"

#ifndef _WIN32
#include <standin_control.h>
#endif

namespace entry {
namespace {

// Four bytes that a sample ends with and that change nothing: the last four bytes read are never
// scanned as characters of their own.
const std::string TAIL = "tail";

struct Case {
  const char* name;
  std::string bytes;
  int16_t status;
  uint32_t formatCode;  // when the status is OK
};

void PrintTo(const Case& given, std::ostream* out) { *out << given.name; }

std::string repeat(const std::string& text, size_t count) {
  std::string all;
  for (size_t index = 0; index < count; ++index) all += text;
  return all;
}

// A file whose first CR lies at offset crAt, with commas in every stretch before it and
// delimited lines after it, longer than one sample.
std::string firstCrAt(size_t crAt) {
  std::string bytes;
  while (bytes.size() < crAt) bytes += "a,";
  bytes.resize(crAt);
  bytes += "\r\n";
  bytes += repeat("c,d\r\n", 20);
  return bytes;
}

std::vector<Case> cases() {
  return {
      {"EmptyFile", "", UNRECOGNIZED, 0},
      {"OneByte", "a", UNRECOGNIZED, 0},
      {"TwoBytes", ",\r", UNRECOGNIZED, 0},
      {"ThreeBytes", "a,\r", UNRECOGNIZED, 0},
      {"FourBytes", "a,b\r", UNRECOGNIZED, 0},
      {"FiveBytesOnlyTheFirstScanned", "a,b\r\n", UNRECOGNIZED, 0},
      {"TenBytesTwoCommaLines", "a,b\r\nc,d\r\n", OK, CSV},
      {"LfOnlyLinesWithCommas", "a,b\nc,d\ne,f\n" + TAIL, UNRECOGNIZED, 0},
      {"LfOnlyLinesWithTabs", "a\tb\nc\td\n" + TAIL, UNRECOGNIZED, 0},
      {"LfOnlyPlainLines", "hello\nworld\n" + TAIL, UNRECOGNIZED, 0},
      {"CommaBeforeTab", "a\tb,c\r\n" + TAIL, OK, CSV},
      {"QuotedCommaWithATab", "\"x,y\"\tz\r\n" + TAIL, OK, TSV},
      {"TabLines", "a\tb\r\nc\td\r\n" + TAIL, OK, TSV},
      {"UndelimitedCrLfTextIsReportedAsTsv", "hello\r\nworld\r\n" + TAIL, OK, TSV},
      {"LoneCrLinesAreText", "hello\rworld\r" + TAIL, OK, TSV},
      {"QuotedCrLfThenACommaLine", "\"a\r\nb\"\r\nc,d\r\n" + TAIL, OK, CSV},
      {"UnclosedQuoteHidesCommasButTabsRemain", "\"a,b\tc\r\nd,e\tf\r\n" + TAIL, OK, TSV},
      {"CommasAfterTheLastCrAreDropped", "plain\r\na,b,c" + TAIL, OK, TSV},
      {"NulInTheScannedPart", std::string("a,b\r\nc\0d\r\n", 10) + TAIL, UNRECOGNIZED, 0},
      {"EscInTheScannedPart", "a,b\r\nc\x1B" "d\r\n" + TAIL, UNRECOGNIZED, 0},
      {"CtrlZInTheScannedPart", "a,b\r\nc\x1A" "d\r\n" + TAIL, UNRECOGNIZED, 0},
      {"ControlInsideQuotes", "\"a\x01\",b\r\n" + TAIL, UNRECOGNIZED, 0},
      {"BelBsVtFfAndDelAreText", "a\x07\x08\x0B\x0C\x7F,b\r\n" + TAIL, OK, CSV},
      {"NulEscCtrlZAmongTheLastFourBytes", std::string("a,b\r\n\0\x1B\x1A\0", 9), OK, CSV},
      {"CtrlZAsTheLastByte", "a,b\r\nc,d\r\n\x1A", OK, CSV},
      {"OnlyCrAmongTheLastFourBytes", "a,b,c,d\r\n", UNRECOGNIZED, 0},
      {"FirstCrAtOffset31995", firstCrAt(31995), OK, CSV},
      {"FirstCrAtOffset31996", firstCrAt(31996), UNRECOGNIZED, 0},
      {"FirstCrAtOffset31999", firstCrAt(31999), UNRECOGNIZED, 0},
  };
}

class Recognition : public EntryTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Recognition, GivesTheFormatOrOneReportOf405) {
  const Case& given = GetParam();
  std::string path = folder.write(std::string(given.name) + ".txt", given.bytes);
  Context context(0xC0FFEE01);
  FileRecord file(path, 0x13572468);
  RecognizeRecord request(file);
  const std::vector<uint8_t> fileBefore = file.bytes, requestBefore = request.bytes, contextBefore = context.bytes;
  Leaks before = liveResources();

  EXPECT_EQ(status(api.recognizeFile(context.data(), request.data())), given.status);

  EXPECT_EQ(context.bytes, contextBefore) << "the context, its pluginSlot included, is neither read nor written";
  if (given.status == OK) {
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(file.word(8), 0xC0FFEE01u) << "hostId from the context";
    EXPECT_EQ(file.word(16), TBRK);
    EXPECT_EQ(file.word(20), given.formatCode);
    EXPECT_EQ(file.word(24), FLAGS);
    EXPECT_EQ(file.word(28), VERSION);
    EXPECT_EQ(request.formatCode(), given.formatCode);
    EXPECT_EQ(request.version(), VERSION);
    EXPECT_EQ(get32(request.data(), 0), addressOf(file.data())) << "the request's fileDesc stays";
    // Every byte of the host's FileDesc but the five words written stays as the host left it.
    for (size_t offset = 0; offset < file.bytes.size(); ++offset) {
      bool written = (offset >= 8 && offset < 12) || (offset >= 16 && offset < 32);
      if (!written) {
        EXPECT_EQ(file.bytes[offset], fileBefore[offset]) << "FileDesc byte " << offset;
      }
    }
  } else {
    EXPECT_EQ(file.bytes, fileBefore) << "FileDesc untouched after a 405";
    EXPECT_EQ(request.bytes, requestBefore) << "RecognizeRequest untouched after a 405";
    std::vector<Report> got = reports();
    ASSERT_EQ(got.size(), 1u) << "exactly one report";
    EXPECT_EQ(got[0].kind, 1);
    EXPECT_EQ(got[0].code, 405);
    EXPECT_EQ(got[0].fileName, path);
    EXPECT_EQ(got[0].sourceModule, "DELIMZOV");
  }
  EXPECT_FALSE(heldOpen(path)) << "the file is closed when the call returns";
  Leaks after = liveResources();
  EXPECT_EQ(after.blocks, before.blocks) << "the temporary instance is freed";
  EXPECT_EQ(after.files, before.files);
}

INSTANTIATE_TEST_SUITE_P(Samples, Recognition, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class RecognitionFailure : public EntryTest {
 protected:
  // Recognizes path; the status, with the host's records checked to be untouched when it fails.
  int16_t recognize(const std::string& path, uint32_t* formatCode = nullptr) {
    Context context(0xAB);
    FileRecord file(path);
    RecognizeRecord request(file);
    const std::vector<uint8_t> fileBefore = file.bytes, requestBefore = request.bytes;
    int16_t result = status(api.recognizeFile(context.data(), request.data()));
    if (result != OK) {
      EXPECT_EQ(file.bytes, fileBefore);
      EXPECT_EQ(request.bytes, requestBefore);
    }
    if (formatCode) *formatCode = request.formatCode();
    return result;
  }
};

TEST_F(RecognitionFailure, AMissingFileGivesFnfErrAfterOneReportWithThePath) {
  std::string missing = folder.path("missing.csv");
  EXPECT_EQ(recognize(missing), FNF_ERR);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, 1);
  EXPECT_EQ(got[0].code, -43);
  EXPECT_EQ(got[0].fileName, missing);

  // Nothing stays behind: the next recognition works.
  std::string present = folder.write("present.csv", "a,b\r\nc,d\r\n");
  uint32_t code = 0;
  EXPECT_EQ(recognize(present, &code), OK);
  EXPECT_EQ(code, CSV);
  EXPECT_FALSE(heldOpen(present));
}

TEST_F(RecognitionFailure, AFileHeldOpenExclusivelyGivesFlckdErrAndRecognizesOnceReleased) {
  std::string path = folder.write("held.csv", "a,b\r\nc,d\r\n");
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(recognize(path), FLCKD_ERR);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, 1);
  EXPECT_EQ(got[0].code, -45);
  EXPECT_EQ(got[0].fileName, path);
  ASSERT_TRUE(CloseHandle(held));

  uint32_t code = 0;
  EXPECT_EQ(recognize(path, &code), OK);
  EXPECT_EQ(code, CSV);
  // And again: each call leaves the file closed for the next one.
  EXPECT_EQ(recognize(path, &code), OK);
  EXPECT_FALSE(heldOpen(path));
}

#ifndef _WIN32
// The file operations that one recognition makes, in order.
std::vector<StandinFileOperation> operationsOf(const std::function<void()>& call) {
  std::vector<StandinFileOperation> seen;
  standinSetFileObserver(
      [](const StandinFileEvent* event, void* context) {
        static_cast<std::vector<StandinFileOperation>*>(context)->push_back(event->operation);
      },
      &seen);
  call();
  standinSetFileObserver(nullptr, nullptr);
  return seen;
}

// A read that fails after the exclusive open unwinds; the file is closed and the
// temporary instance freed all the same, so the same file can be recognized next.
TEST_F(RecognitionFailure, AFailedReadLeavesNothingOpenAndTheNextRecognitionWorks) {
  std::string path = folder.write("sample.csv", "a,b\r\nc,d\r\n");
  std::vector<StandinFileOperation> operations = operationsOf([&] { EXPECT_EQ(recognize(path), OK); });
  size_t readAt = 0;
  while (readAt < operations.size() && operations[readAt] != STANDIN_READ_FILE) ++readAt;
  ASSERT_LT(readAt, operations.size()) << "recognition reads the sample";
  ASSERT_EQ(operations.front(), STANDIN_CREATE_FILE);

  Leaks before = liveResources();
  standinFailCall(STANDIN_FILE_OPERATION, unsigned(readAt + 1), ERROR_READ_FAULT, 0);
  int16_t failed = recognize(path);
  EXPECT_TRUE(standinFaultFired());
  EXPECT_EQ(failed, -36) << "ioErr for a read fault";
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, 1);
  EXPECT_EQ(got[0].code, failed);
  EXPECT_EQ(got[0].fileName, path);
  standinClearFaults();

  Leaks after = liveResources();
  EXPECT_EQ(after.files, before.files) << "the sample's file is closed";
  EXPECT_EQ(after.blocks, before.blocks) << "the temporary instance and its FileRef are freed";
  EXPECT_FALSE(heldOpen(path));
  uint32_t code = 0;
  EXPECT_EQ(recognize(path, &code), OK);
  EXPECT_EQ(code, CSV);
}
#endif

}  // namespace
}  // namespace entry
