// The lifecycle through the exports: the lifecycle's state table as one table of call sequences, then
// each entry point's cases. The instance is read through the host's pluginSlot with the module's
// own layout (src/interface/instance.h), which only a test may rely on. The Linux build adds the
// cases that need the stand-in's fault control and its counters of live blocks and open files.
#include <string>
#include <vector>

#include "entry_support.h"
#include "interface/instance.h"

#ifndef _WIN32
#include <standin_control.h>
#endif

namespace entry {
namespace {

const std::string HEADER_LINE = "Name,Age\r\n";
const std::string CSV_TEXT = HEADER_LINE + "Ann,31\r\nBob,42\r\n";

// The host's field source for putRecordZOV: hands out the texts of sourceTexts as fields 1, 2, ...
// of one record, then 502.
std::vector<std::string> sourceTexts;
size_t sourceNext = 0;
uint8_t sourceField[40];

int16_t WINAPI fieldSource(void** field, int32_t, int32_t, int32_t) {
  if (sourceNext >= sourceTexts.size()) return END_OF_RECORD;
  const std::string& text = sourceTexts[sourceNext++];
  std::memset(sourceField, 0, sizeof sourceField);
  put16(sourceField, 0, uint16_t(sourceNext));      // fieldNumber
  put16(sourceField, 4, 1);
  put16(sourceField, 6, 1);                         // valueType: text
  put16(sourceField, 10, 0xFFFC);
  put16(sourceField, 12, 1);
  put32(sourceField, 16, uint32_t(text.size() + 1));  // length, with the terminator
  put32(sourceField, 32, addressOf(text.c_str()));
  *field = sourceField;
  return OK;
}

// The record that putRecord writes, in the comma format: "abc","x" CR LF.
const std::string PUT_RECORD = "\"abc\",\"x\"\r\n";

class Lifecycle : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    baseline = liveResources();
  }

  InstanceState* instance() const { return reinterpret_cast<InstanceState*>(uintptr_t(context.slot())); }

  int16_t initialize(FileRecord& file, uint32_t option, uint32_t direction) {
    return status(api.initialize(context.data(), file.data(), option, direction));
  }
  int16_t setHeaderRow(bool hasHeaderRow) {
    MapRecord map(hasHeaderRow);
    return status(api.putMapInfo(context.data(), nullptr, map.data()));
  }
  int16_t putRecord() {
    sourceTexts = {"abc", "x"};
    sourceNext = 0;
    return status(api.putRecord(context.data(), fieldSource));
  }
  int16_t openFile(FileRecord& file) { return status(api.openFile(context.data(), file.data(), 0x5A5A5A5A)); }
  int16_t openFileForMap(FileRecord& file) { return status(api.openFileForMap(context.data(), file.data())); }
  int16_t closeFile() { return status(api.closeFile(context.data(), 0x12345678, 0x9ABCDEF0)); }
  int16_t terminate() { return status(api.terminate(context.data())); }
  int16_t abort() { return status(api.abort(context.data())); }

  // The one report that the last calls made.
  void expectOneFileReport(int32_t code, const std::string& path) {
    std::vector<Report> got = reports();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 1);
    EXPECT_EQ(got[0].code, code);
    EXPECT_EQ(got[0].fileName, path);
    EXPECT_EQ(got[0].sourceModule, "DELIMZOV");
    clearReports();
  }

  // Nothing of the module's is left: no instance in the slot, and on Linux every block and every
  // file of the test's calls released.
  void expectNothingLeft() {
    EXPECT_EQ(context.slot(), 0u);
    Leaks now = liveResources();
    EXPECT_EQ(now.blocks, baseline.blocks) << "blocks still allocated";
    EXPECT_EQ(now.files, baseline.files) << "files still open";
  }

  Context context;
  Leaks baseline{};
};

// ---------------------------------------------------------------------------------------------
// The lifecycle's state table, row by row: a sequence of calls from "no instance", the status of
// the last one, and the state that the host then finds.

enum class Call {
  INIT_READ,            // initializeZOV reading the comma-separated file
  INIT_READ_NO_FORMAT,  // initializeZOV reading a file in no supported format
  INIT_READ_MISSING,    // initializeZOV reading a missing file
  INIT_WRITE,           // initializeZOV writing, format 'CSV '
  INIT_WRITE_CONTINUOUS,
  HEADER_ROW,           // putMapInfoZOV with the header-row flag set
  OPEN_FOR_MAP,         // openFileForMapZOV of the file of the direction
  OPEN,                 // openFileZOV of the file of the direction
  PUT,                  // putRecordZOV of one record
  CLOSE,
  TERMINATE,
  ABORT,
};

struct Row {
  const char* name;
  std::vector<Call> calls;
  int16_t lastStatus;
  // "no instance"; "no file bound"; "failed bind" (state 0 holding the FileRef that did not
  // open); "reading at N" (bound for reading, position N, recordNumber 0); "writing".
  std::string state;
  // What the written file then holds on disk; "-" when the row writes nothing.
  std::string written;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

using C = Call;
const Row stateTable[] = {
    {"InitializeSucceeds", {C::INIT_READ}, OK, "no file bound", "-"},
    {"InitializeWritingSucceeds", {C::INIT_WRITE}, OK, "no file bound", "-"},
    {"InitializeGives405", {C::INIT_READ_NO_FORMAT}, UNRECOGNIZED, "no file bound", "-"},
    {"InitializeFailsAfterCreatingTheInstance", {C::INIT_READ_MISSING}, FNF_ERR, "failed bind", "-"},
    {"OpenForMapReading", {C::INIT_READ, C::OPEN_FOR_MAP}, OK, "reading at 0", "-"},
    {"OpenForMapReadingSkipsNoHeader", {C::INIT_READ, C::HEADER_ROW, C::OPEN_FOR_MAP}, OK, "reading at 0", "-"},
    {"OpenReading", {C::INIT_READ, C::OPEN}, OK, "reading at 0", "-"},
    {"OpenReadingPastTheHeader", {C::INIT_READ, C::HEADER_ROW, C::OPEN}, OK, "reading at 10", "-"},
    {"OpenWriting", {C::INIT_WRITE, C::OPEN}, OK, "writing", ""},
    {"CloseReading", {C::INIT_READ, C::OPEN, C::CLOSE}, OK, "no file bound", "-"},
    {"CloseWriting", {C::INIT_WRITE, C::OPEN, C::PUT, C::CLOSE}, OK, "no file bound", PUT_RECORD},
    {"CloseContinuousWritingStaysBound", {C::INIT_WRITE_CONTINUOUS, C::OPEN, C::PUT, C::CLOSE}, OK, "writing", ""},
    {"TerminateWithoutInstance", {C::TERMINATE}, OK, "no instance", "-"},
    {"TerminateUnbound", {C::INIT_READ, C::TERMINATE}, OK, "no instance", "-"},
    {"TerminateBoundForReading", {C::INIT_READ, C::OPEN, C::TERMINATE}, OK, "no instance", "-"},
    {"TerminateAfter405", {C::INIT_READ_NO_FORMAT, C::TERMINATE}, OK, "no instance", "-"},
    {"TerminateAfterAFailedInitialize", {C::INIT_READ_MISSING, C::TERMINATE}, OK, "no instance", "-"},
    {"TerminateContinuousWritingWritesAndCloses",
     {C::INIT_WRITE_CONTINUOUS, C::OPEN, C::PUT, C::CLOSE, C::TERMINATE}, OK, "no instance", PUT_RECORD},
    {"TerminateWritingWithoutClose", {C::INIT_WRITE, C::OPEN, C::PUT, C::TERMINATE}, OK, "no instance", PUT_RECORD},
    {"AbortUnbound", {C::INIT_READ, C::ABORT}, OK, "no instance", "-"},
    {"AbortBoundForReading", {C::INIT_READ, C::OPEN, C::ABORT}, OK, "no instance", "-"},
    {"AbortWriting", {C::INIT_WRITE, C::OPEN, C::PUT, C::ABORT}, OK, "no instance", PUT_RECORD},
    {"AbortContinuousWriting", {C::INIT_WRITE_CONTINUOUS, C::OPEN, C::PUT, C::CLOSE, C::ABORT}, OK, "no instance",
     PUT_RECORD},
    {"AbortAfterClose", {C::INIT_WRITE, C::OPEN, C::PUT, C::CLOSE, C::ABORT}, OK, "no instance", PUT_RECORD},
};

class StateTable : public Lifecycle, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    Lifecycle::SetUp();
    csvPath = folder.write("people.csv", CSV_TEXT);
    noFormatPath = folder.write("lines.txt", "a,b\nc,d\n" + std::string("tail"));
    outPath = folder.write("out.csv", "old content\r\n");
  }

  // The state as the host's slot and the module's instance show it.
  std::string state() const {
    InstanceState* held = instance();
    if (!held) return "no instance";
    const TextStream& stream = held->file.stream;
    if (stream.state == STREAM_READING) {
      EXPECT_EQ(stream.recordNumber, 0);
      return "reading at " + std::to_string(stream.position);
    }
    if (stream.state == STREAM_WRITING) return "writing";
    if (stream.state == STREAM_UNBOUND_NEVER && stream.fileRef) return "failed bind";
    EXPECT_EQ(stream.fileRef, nullptr) << "an unbound stream holds no FileRef";
    return "no file bound";
  }

  int16_t run(Call call) {
    switch (call) {
      case C::INIT_READ: return initialize(csvFile, 0, READ);
      case C::INIT_READ_NO_FORMAT: return initialize(noFormatFile, 0, READ);
      case C::INIT_READ_MISSING: return initialize(missingFile, 0, READ);
      case C::INIT_WRITE: return initialize(outFile, 0, WRITE);
      case C::INIT_WRITE_CONTINUOUS: return initialize(outFile, CONTINUOUS, WRITE);
      case C::HEADER_ROW: return setHeaderRow(true);
      case C::OPEN_FOR_MAP: return openFileForMap(fileOfDirection());
      case C::OPEN: return openFile(fileOfDirection());
      case C::PUT: return putRecord();
      case C::CLOSE: return closeFile();
      case C::TERMINATE: return terminate();
      case C::ABORT: return abort();
    }
    return -1;
  }

  FileRecord& fileOfDirection() { return instance() && instance()->direction == WRITE ? outFile : csvFile; }

  std::string csvPath, noFormatPath, outPath;
  FileRecord csvFile{folder.path("people.csv")};
  FileRecord noFormatFile{folder.path("lines.txt")};
  FileRecord missingFile{folder.path("missing.csv")};
  FileRecord outFile{folder.path("out.csv"), CSV};
};

TEST_P(StateTable, Row) {
  const Row& row = GetParam();
  int16_t last = 0;
  for (size_t index = 0; index < row.calls.size(); ++index) {
    last = run(row.calls[index]);
    if (index + 1 < row.calls.size()) {
      // A setup call of the row: only the initializations that fail on purpose may fail.
      Call call = row.calls[index];
      if (call != C::INIT_READ_NO_FORMAT && call != C::INIT_READ_MISSING) {
        ASSERT_EQ(last, OK) << "call " << index;
      }
    }
  }
  EXPECT_EQ(last, row.lastStatus);
  EXPECT_EQ(state(), row.state);

  // The files agree with the state: only a bound file is held open.
  EXPECT_EQ(heldOpen(csvPath), row.state.rfind("reading", 0) == 0);
  EXPECT_EQ(heldOpen(outPath), row.state == "writing");
  // "-": no write touched the file. (A file bound for writing is shared for reading; one bound
  // for reading is not, so it is read back only once the instance has gone.)
  EXPECT_EQ(contents(outPath), row.written == "-" ? std::string("old content\r\n") : row.written);

  // Whatever the row left, terminateZOV ends it and nothing remains.
  EXPECT_EQ(terminate(), OK);
  expectNothingLeft();
  EXPECT_FALSE(heldOpen(csvPath));
  EXPECT_FALSE(heldOpen(outPath));
  EXPECT_EQ(contents(csvPath), CSV_TEXT) << "reading never changes the file";
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, StateTable, ::testing::ValuesIn(stateTable),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// initializeZOV

TEST_F(Lifecycle, InitializeReadingACsvFile) {
  std::string path = folder.write("people.csv", CSV_TEXT);
  FileRecord file(path, TSV);
  const std::vector<uint8_t> fileBefore = file.bytes;
  EXPECT_EQ(initialize(file, 7, READ), OK);
  ASSERT_NE(instance(), nullptr) << "the instance is in the pluginSlot";
  EXPECT_EQ(instance()->formatCode, CSV) << "the content decides, not the FileDesc";
  EXPECT_EQ(instance()->file.commaFlag, 1);
  EXPECT_EQ(instance()->option, 7);
  EXPECT_EQ(instance()->direction, READ);
  EXPECT_EQ(instance()->file.stream.state, STREAM_UNBOUND) << "the sniffing opened and closed the file";
  EXPECT_EQ(instance()->file.stream.fileRef, nullptr);
  EXPECT_FALSE(heldOpen(path));
  EXPECT_EQ(file.bytes, fileBefore) << "initializeZOV writes nothing into the FileDesc";
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(terminate(), OK);
  expectNothingLeft();
}

TEST_F(Lifecycle, InitializeReadingATabFile) {
  std::string path = folder.write("people.tsv", "Name\tAge\r\nAnn\t31\r\n");
  FileRecord file(path, CSV);
  EXPECT_EQ(initialize(file, 0, READ), OK);
  ASSERT_NE(instance(), nullptr);
  EXPECT_EQ(instance()->formatCode, TSV);
  EXPECT_EQ(instance()->file.commaFlag, 0);
  EXPECT_EQ(terminate(), OK);
}

TEST_F(Lifecycle, InitializeReadingUndelimitedTextTakesTheFileDescsFormat) {
  std::string path = folder.write("lines.txt", "hello\r\nworld\r\ntail");
  {
    FileRecord file(path, TSV);
    EXPECT_EQ(initialize(file, 0, READ), OK);
    ASSERT_NE(instance(), nullptr);
    EXPECT_EQ(instance()->formatCode, TSV);
    EXPECT_EQ(instance()->file.commaFlag, 0);
    EXPECT_EQ(terminate(), OK);
  }
  {
    FileRecord file(path, CSVD);
    EXPECT_EQ(initialize(file, 0, READ), OK);
    ASSERT_NE(instance(), nullptr);
    EXPECT_EQ(instance()->formatCode, CSVD);
    EXPECT_EQ(instance()->file.commaFlag, 1);
    EXPECT_EQ(terminate(), OK);
  }
  EXPECT_TRUE(reports().empty());
  {
    FileRecord file(path, 0);
    EXPECT_EQ(initialize(file, 0, READ), UNRECOGNIZED) << "the host gave no format for plain text";
    expectOneFileReport(405, path);
    ASSERT_NE(instance(), nullptr) << "the instance stays in the slot";
    EXPECT_EQ(instance()->formatCode, 0u);
    EXPECT_EQ(instance()->file.commaFlag, 0);
    EXPECT_EQ(terminate(), OK);
  }
  expectNothingLeft();
}

TEST_F(Lifecycle, InitializeReadingAFileInNoFormatReportsOnceAndKeepsTheInstance) {
  std::string path = folder.write("lines.txt", "a,b\nc,d\ntail");
  FileRecord file(path, CSV);
  EXPECT_EQ(initialize(file, 0, READ), UNRECOGNIZED);
  expectOneFileReport(405, path);
  ASSERT_NE(instance(), nullptr);
  EXPECT_EQ(instance()->formatCode, 0u) << "the sniffing's answer, not the FileDesc's";
  EXPECT_EQ(instance()->file.commaFlag, 0);
  EXPECT_EQ(instance()->file.stream.state, STREAM_UNBOUND);
  EXPECT_FALSE(heldOpen(path));
  EXPECT_EQ(terminate(), OK);
  expectNothingLeft();
}

TEST_F(Lifecycle, InitializeWritingWithCsvdTouchesNoFile) {
  std::string path = folder.path("new.csv");
  FileRecord file(path, CSVD);
#ifndef _WIN32
  standinResetCounts();
#endif
  EXPECT_EQ(initialize(file, 0, WRITE), OK);
#ifndef _WIN32
  EXPECT_EQ(standinCallCount(STANDIN_FILE_OPERATION), 0u);
#endif
  EXPECT_FALSE(fileExists(path));
  ASSERT_NE(instance(), nullptr);
  EXPECT_EQ(instance()->formatCode, CSVD);
  EXPECT_EQ(instance()->file.commaFlag, 1);
  EXPECT_EQ(instance()->direction, WRITE);
  EXPECT_EQ(instance()->file.stream.state, STREAM_UNBOUND_NEVER);
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(terminate(), OK);
  expectNothingLeft();
}

TEST_F(Lifecycle, InitializeWritingWithFormatZeroGives405AfterAReport) {
  std::string path = folder.path("new.csv");
  FileRecord file(path, 0);
  EXPECT_EQ(initialize(file, 0, WRITE), UNRECOGNIZED);
  expectOneFileReport(405, path);
  EXPECT_FALSE(fileExists(path));
  ASSERT_NE(instance(), nullptr);
  EXPECT_EQ(terminate(), OK);
  expectNothingLeft();
}

TEST_F(Lifecycle, InitializeReadingAMissingFileGivesFnfErrAfterOneReportWithThePath) {
  std::string path = folder.path("missing.csv");
  FileRecord file(path, CSV);
  EXPECT_EQ(initialize(file, 3, READ), FNF_ERR);
  expectOneFileReport(-43, path);
  ASSERT_NE(instance(), nullptr) << "the instance was created before the sniffing failed";
  EXPECT_EQ(instance()->option, 3);
  EXPECT_EQ(instance()->direction, READ);
  EXPECT_EQ(instance()->formatCode, 0u);
  EXPECT_EQ(instance()->file.stream.state, STREAM_UNBOUND_NEVER);
  EXPECT_NE(instance()->file.stream.fileRef, nullptr) << "the FileRef that did not open";
  EXPECT_EQ(terminate(), OK);
  expectNothingLeft();
}

TEST_F(Lifecycle, OnlyTheLow16BitsOfOptionAndDirectionCount) {
  std::string path = folder.write("out.csv", "old");
  FileRecord file(path, CSV);
  EXPECT_EQ(initialize(file, 0xABCD0000u | CONTINUOUS, 0x12340000u | WRITE), OK);
  ASSERT_NE(instance(), nullptr);
  EXPECT_EQ(instance()->option, CONTINUOUS);
  EXPECT_EQ(instance()->direction, WRITE);
  ASSERT_EQ(openFile(file), OK);
  ASSERT_EQ(putRecord(), OK);
  EXPECT_EQ(closeFile(), OK);
  EXPECT_TRUE(heldOpen(path)) << "continuous writing: the close leaves the file open";
  EXPECT_EQ(abort(), OK);
  EXPECT_EQ(contents(path), PUT_RECORD);
  expectNothingLeft();
}

// ---------------------------------------------------------------------------------------------
// openFileZOV and openFileForMapZOV

TEST_F(Lifecycle, OpenFileWithTheHeaderRowFlagPassesOverTheHeaderLine) {
  std::string path = folder.write("people.csv", CSV_TEXT);
  FileRecord file(path);
  ASSERT_EQ(initialize(file, 0, READ), OK);
  // In the read direction putMapInfoZOV only keeps the map: the flag, for the open.
  ASSERT_EQ(setHeaderRow(true), OK);
  EXPECT_EQ(instance()->mapInfo.hasHeaderRow, 1);
  EXPECT_EQ(instance()->file.stream.state, STREAM_UNBOUND) << "putMapInfoZOV opened nothing";
  EXPECT_EQ(openFile(file), OK);
  const TextStream& stream = instance()->file.stream;
  EXPECT_EQ(stream.state, STREAM_READING);
  EXPECT_EQ(stream.position, HEADER_LINE.size()) << "at the start of the second line";
  EXPECT_EQ(stream.recordNumber, 0) << "the header is not counted";
  EXPECT_EQ(stream.fileSize, CSV_TEXT.size());
  EXPECT_TRUE(heldOpen(path));
  EXPECT_EQ(closeFile(), OK);
  EXPECT_FALSE(heldOpen(path));

  // With the flag clear the stream stays at the first line.
  ASSERT_EQ(setHeaderRow(false), OK);
  EXPECT_EQ(openFile(file), OK);
  EXPECT_EQ(instance()->file.stream.position, 0u);
  EXPECT_EQ(closeFile(), OK);
  EXPECT_EQ(terminate(), OK);
  EXPECT_TRUE(reports().empty());
  expectNothingLeft();
}

TEST_F(Lifecycle, OpenFileOfAnEmptyFileWithTheHeaderRowFlagSucceeds) {
  FileRecord csv(folder.write("people.csv", CSV_TEXT));
  FileRecord empty(folder.write("empty.csv", ""));
  ASSERT_EQ(initialize(csv, 0, READ), OK);
  ASSERT_EQ(setHeaderRow(true), OK);
  EXPECT_EQ(openFile(empty), OK) << "the status of the header skip is ignored";
  EXPECT_EQ(instance()->file.stream.state, STREAM_READING);
  EXPECT_EQ(instance()->file.stream.fileSize, 0u);
  EXPECT_EQ(instance()->file.stream.recordNumber, 0);
  EXPECT_EQ(closeFile(), OK);
  EXPECT_EQ(terminate(), OK);
  EXPECT_TRUE(reports().empty());
  expectNothingLeft();
}

TEST_F(Lifecycle, OpenFileForMapReadsFromTheFirstLineWhateverTheFlag) {
  std::string path = folder.write("people.csv", CSV_TEXT);
  FileRecord file(path);
  ASSERT_EQ(initialize(file, 0, READ), OK);
  ASSERT_EQ(setHeaderRow(true), OK);
  EXPECT_EQ(openFileForMap(file), OK);
  EXPECT_EQ(instance()->file.stream.state, STREAM_READING);
  EXPECT_EQ(instance()->file.stream.position, 0u);
  EXPECT_TRUE(heldOpen(path));
  EXPECT_EQ(closeFile(), OK);
  EXPECT_EQ(terminate(), OK);
  expectNothingLeft();
}

TEST_F(Lifecycle, OpenFileWritingOverAnExistingFileLeavesItEmptyAndOpen) {
  std::string path = folder.write("out.tsv", "old content\r\nmore\r\n");
  FileRecord file(path, TSV);
  ASSERT_EQ(initialize(file, 0, WRITE), OK);
  EXPECT_EQ(openFile(file), OK);
  EXPECT_TRUE(fileExists(path));
  EXPECT_EQ(contents(path), "") << "the old content is gone";
  EXPECT_TRUE(heldOpen(path));
  EXPECT_EQ(instance()->file.stream.state, STREAM_WRITING);
  EXPECT_EQ(instance()->formatCode, TSV);
  EXPECT_EQ(instance()->file.commaFlag, 0);
  EXPECT_EQ(closeFile(), OK);
  EXPECT_EQ(contents(path), "");
  EXPECT_FALSE(heldOpen(path));
  EXPECT_EQ(terminate(), OK);
  expectNothingLeft();
}

TEST_F(Lifecycle, OpenFileForMapOfAWritingInstanceTouchesNoFile) {
  std::string path = folder.path("new.csv");
  FileRecord file(path, CSV);
  ASSERT_EQ(initialize(file, 0, WRITE), OK);
#ifndef _WIN32
  standinResetCounts();
#endif
  EXPECT_EQ(openFileForMap(file), OK);
#ifndef _WIN32
  EXPECT_EQ(standinCallCount(STANDIN_FILE_OPERATION), 0u);
#endif
  EXPECT_FALSE(fileExists(path));
  EXPECT_EQ(instance()->file.stream.state, STREAM_UNBOUND_NEVER);
  EXPECT_EQ(terminate(), OK);
  expectNothingLeft();
}

// ---------------------------------------------------------------------------------------------
// closeFileZOV, terminateZOV, abortZOV

TEST_F(Lifecycle, CloseOfContinuousWritingLeavesTheOutputPendingAndAbortWritesIt) {
  std::string path = folder.path("out.csv");
  FileRecord file(path, CSV);
  ASSERT_EQ(initialize(file, CONTINUOUS, WRITE), OK);
  ASSERT_EQ(openFile(file), OK);
  ASSERT_EQ(putRecord(), OK);
  EXPECT_EQ(closeFile(), OK);
  EXPECT_EQ(instance()->file.stream.state, STREAM_WRITING) << "still bound";
  EXPECT_EQ(instance()->file.stream.pendingCount, PUT_RECORD.size()) << "nothing flushed";
  EXPECT_EQ(contents(path), "") << "the pending output is not written yet";
  EXPECT_TRUE(heldOpen(path));
  // Later records go on appending to the same output.
  ASSERT_EQ(putRecord(), OK);
  EXPECT_EQ(closeFile(), OK);
  EXPECT_EQ(contents(path), "");

  EXPECT_EQ(abort(), OK);
  EXPECT_EQ(contents(path), PUT_RECORD + PUT_RECORD);
  EXPECT_FALSE(heldOpen(path));
  EXPECT_TRUE(reports().empty());
  expectNothingLeft();
}

TEST_F(Lifecycle, ASecondCloseAndACloseWithoutABoundFileSucceed) {
  std::string path = folder.write("people.csv", CSV_TEXT);
  FileRecord file(path);
  ASSERT_EQ(initialize(file, 0, READ), OK);
  EXPECT_EQ(closeFile(), OK) << "nothing bound since the sniffing";
  ASSERT_EQ(openFile(file), OK);
  EXPECT_EQ(closeFile(), OK);
  EXPECT_EQ(closeFile(), OK) << "a second close";
  EXPECT_EQ(instance()->file.stream.state, STREAM_UNBOUND);
  EXPECT_EQ(terminate(), OK);

  FileRecord out(folder.path("out.csv"), CSV);
  ASSERT_EQ(initialize(out, 0, WRITE), OK);
  EXPECT_EQ(closeFile(), OK) << "a writing instance that never bound a file";
  EXPECT_EQ(closeFile(), OK);
  EXPECT_FALSE(fileExists(out.path()));
  EXPECT_EQ(terminate(), OK);
  EXPECT_TRUE(reports().empty());
  expectNothingLeft();
}

TEST_F(Lifecycle, TerminateWithAnEmptySlotSucceeds) {
  ASSERT_EQ(context.slot(), 0u);
  EXPECT_EQ(terminate(), OK);
  EXPECT_EQ(terminate(), OK);
  EXPECT_EQ(context.slot(), 0u);
  EXPECT_TRUE(reports().empty());
  expectNothingLeft();
}

TEST_F(Lifecycle, AbortOfAWritingInstanceWritesFreesAndClearsTheSlot) {
  std::string path = folder.path("out.csv");
  FileRecord file(path, CSV);
  ASSERT_EQ(initialize(file, 0, WRITE), OK);
  ASSERT_EQ(openFile(file), OK);
  ASSERT_EQ(putRecord(), OK);
  EXPECT_EQ(contents(path), "");
  EXPECT_EQ(abort(), OK);
  EXPECT_EQ(contents(path), PUT_RECORD);
  EXPECT_FALSE(heldOpen(path));
  expectNothingLeft();
}

// terminateZOV with a file still bound writes what the host put and closes
// the file before the instance goes.
TEST_F(Lifecycle, TerminateOfContinuousWritingWritesThePendingOutputAndCloses) {
  std::string path = folder.path("out.csv");
  FileRecord file(path, CSV);
  ASSERT_EQ(initialize(file, CONTINUOUS, WRITE), OK);
  ASSERT_EQ(openFile(file), OK);
  ASSERT_EQ(putRecord(), OK);
  ASSERT_EQ(closeFile(), OK);
  ASSERT_TRUE(heldOpen(path));
  EXPECT_EQ(terminate(), OK);
  EXPECT_EQ(contents(path), PUT_RECORD);
  EXPECT_FALSE(heldOpen(path));
  EXPECT_TRUE(reports().empty());
  expectNothingLeft();
  // The same file can be written again at once.
  ASSERT_EQ(initialize(file, 0, WRITE), OK);
  EXPECT_EQ(openFile(file), OK);
  EXPECT_EQ(terminate(), OK);
  EXPECT_EQ(contents(path), "");
}

TEST_F(Lifecycle, TerminateOfAReadingInstanceStillBoundClosesTheFile) {
  std::string path = folder.write("people.csv", CSV_TEXT);
  FileRecord file(path);
  ASSERT_EQ(initialize(file, 0, READ), OK);
  ASSERT_EQ(openFile(file), OK);
  ASSERT_TRUE(heldOpen(path));
  EXPECT_EQ(terminate(), OK);
  EXPECT_FALSE(heldOpen(path));
  EXPECT_EQ(contents(path), CSV_TEXT);
  expectNothingLeft();
  // The next instance can open it exclusively again.
  ASSERT_EQ(initialize(file, 0, READ), OK);
  EXPECT_EQ(openFile(file), OK);
  EXPECT_EQ(abort(), OK);
  expectNothingLeft();
}

#ifndef _WIN32
// A lost write is never reported as success: terminateZOV returns the failing status after one
// report, and still frees the instance, clears the slot and closes the file.
TEST_F(Lifecycle, TerminateWhoseWriteFailsReturnsTheStatusAndStillClearsTheSlot) {
  std::string path = folder.path("out.csv");
  FileRecord file(path, CSV);
  ASSERT_EQ(initialize(file, CONTINUOUS, WRITE), OK);
  ASSERT_EQ(openFile(file), OK);
  ASSERT_EQ(putRecord(), OK);
  ASSERT_EQ(closeFile(), OK);
  // The next file operation is the write of the pending output: the disk is full.
  standinFailCall(STANDIN_FILE_OPERATION, 1, ERROR_DISK_FULL, 0);
  EXPECT_EQ(terminate(), DSK_FUL_ERR);
  EXPECT_TRUE(standinFaultFired());
  expectOneFileReport(-34, path);
  EXPECT_EQ(context.slot(), 0u) << "the slot is cleared either way";
  EXPECT_FALSE(heldOpen(path)) << "the file is closed all the same";
  EXPECT_EQ(contents(path), "") << "the write did fail";
  expectNothingLeft();
  EXPECT_EQ(terminate(), OK) << "and the host can go on";
}

TEST_F(Lifecycle, AbortWhoseWriteFailsReturnsTheStatusAndKeepsTheInstance) {
  std::string path = folder.path("out.csv");
  FileRecord file(path, CSV);
  ASSERT_EQ(initialize(file, 0, WRITE), OK);
  ASSERT_EQ(openFile(file), OK);
  ASSERT_EQ(putRecord(), OK);
  standinFailCall(STANDIN_FILE_OPERATION, 1, ERROR_DISK_FULL, 0);
  EXPECT_EQ(abort(), DSK_FUL_ERR);
  expectOneFileReport(-34, path);
  ASSERT_NE(instance(), nullptr) << "a failed flush leaves the instance in the slot";
  EXPECT_EQ(instance()->file.stream.state, STREAM_WRITING);
  EXPECT_TRUE(heldOpen(path));
  standinClearFaults();
  // The output stayed pending, and a successful write records its success: a second abort
  // writes it and ends the instance.
  EXPECT_EQ(abort(), OK);
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(contents(path), PUT_RECORD);
  EXPECT_FALSE(heldOpen(path));
  expectNothingLeft();
}
#endif

// Each entry point is exported twice; on Windows the decorated names and the ordinals lead to
// the same code, so a whole export runs through each of them.
#ifdef _WIN32
TEST_F(Lifecycle, AWholeExportRunsThroughTheDecoratedNamesAndTheOrdinals) {
  for (Naming naming : {Naming::DECORATED, Naming::ORDINAL}) {
    EntryPoints other = resolveEntryPoints(naming);
    ASSERT_NE(other.terminate, nullptr);
    std::string path = folder.path(naming == Naming::DECORATED ? "decorated.csv" : "ordinal.csv");
    FileRecord file(path, CSV);
    ASSERT_EQ(status(other.initialize(context.data(), file.data(), CONTINUOUS, WRITE)), OK);
    ASSERT_EQ(status(other.openFile(context.data(), file.data(), 0)), OK);
    // Two records, so that the first line end lies in the part that recognition scans.
    for (int record = 0; record < 2; ++record) {
      sourceTexts = {"abc", "x"};
      sourceNext = 0;
      ASSERT_EQ(status(other.putRecord(context.data(), fieldSource)), OK);
    }
    ASSERT_EQ(status(other.closeFile(context.data(), 0, 0)), OK);
    EXPECT_EQ(contents(path), "");
    EXPECT_EQ(status(other.abort(context.data())), OK);
    EXPECT_EQ(contents(path), PUT_RECORD + PUT_RECORD);
    EXPECT_EQ(context.slot(), 0u);

    Context recognizing(0x77);
    FileRecord written(path);
    RecognizeRecord request(written);
    EXPECT_EQ(status(other.recognizeFile(recognizing.data(), request.data())), OK);
    EXPECT_EQ(request.formatCode(), CSV);
    char buffer[8] = "x";
    EXPECT_EQ(status(other.getFormatDesc(0, CSV, buffer, sizeof buffer)), OK);
    EXPECT_EQ(std::string(buffer), "Plik w ") << "7 characters";
    EXPECT_EQ(status(other.terminate(context.data())), OK);
  }
}
#endif

}  // namespace
}  // namespace entry
