// The module at its real limits, through the entry points as a host calls them: path lengths
// around the 260-byte MAX_PATH, a folder given as the file, a file that changes size while it is
// bound, a field of 100 MB, and a record of more fields than a 16-bit field number can count.
// The files beyond 4 GiB are tried by large-files.sh, by hand.
#include <gtest/gtest.h>
#include <standin_control.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "boundary/hostrecords.h"
#include "entryhost.h"
#include "portability/status.h"
#include "testfiles.h"

namespace {

namespace fs = std::filesystem;
using entryhost::DeliveredField;
using entryhost::Report;
using entryhost::Session;

constexpr int16_t STATUS_FILENAME_TOO_LONG = 206;  // ERROR_FILENAME_EXCED_RANGE, passed on as is

class Limits : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(LoadLibraryA("KOLVEX.DLL"), nullptr) << "KOLVEX.DLL must lie beside the program";
    entryhost::clearReports();
    blocks_ = standinLiveBlocks();
    files_ = standinOpenFiles();
  }
  // Whatever a case did, the host ended its instances: nothing may be left.
  void TearDown() override {
    EXPECT_EQ(standinLiveBlocks(), blocks_) << "memory blocks left";
    EXPECT_EQ(standinOpenFiles(), files_) << "file handles left";
  }

  // The typical import from recognition to the last record, without the field map.
  static void importAll(Session& session, bool header) {
    ASSERT_EQ(session.recognize(), STATUS_OK);
    ASSERT_EQ(session.initialize(DIRECTION_READ), STATUS_OK);
    ASSERT_EQ(session.putMapInfo(header, {}), STATUS_OK);  // declares the header line only
    ASSERT_EQ(session.open(), STATUS_OK);
    readAll(session);
    EXPECT_EQ(session.close(), STATUS_OK);
    EXPECT_EQ(session.terminate(), STATUS_OK);
  }

  // getRecordZOV first, then next until 501, bounded so that a reader that never ends fails.
  static void readAll(Session& session) {
    int16_t status = session.getRecordMarked(MODE_FIRST);
    for (int calls = 0; status == STATUS_OK; ++calls) {
      ASSERT_LT(calls, 100000) << "getRecordZOV never answers 501";
      status = session.getRecordMarked(MODE_NEXT);
    }
    EXPECT_EQ(status, STATUS_END_OF_FILE);
  }

  static void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
  }

  // The texts that the host got, one string per getRecordZOV call, fields joined by '|'.
  static std::vector<std::string> recordsOf(const Session& session) {
    std::vector<std::string> records;
    for (const DeliveredField& field : session.fields) {
      if (records.size() <= field.call) records.resize(field.call + 1);
      if (!records[field.call].empty()) records[field.call] += "|";
      records[field.call] += field.text;
    }
    return records;
  }

  ScratchFolder folder_;
  unsigned blocks_ = 0;
  unsigned files_ = 0;
};

// --- Path lengths -----------------------------------------------------------------------------

// A path of exactly 259 bytes: the scratch folder's path and one file name that makes up the rest,
// within the 255 bytes that a Linux file system allows for a name.
std::string pathOf259(const ScratchFolder& folder) {
  std::string path = folder.path("");
  if (path.back() != '/') path += '/';
  const std::size_t room = 259 - path.size();
  EXPECT_LE(room, 255u);
  return path + std::string(room - 4, 'n') + ".csv";
}

TEST_F(Limits, APathOf259BytesIsReadAndWritten) {
  const std::string input = pathOf259(folder_);
  ASSERT_EQ(input.size(), 259u);
  writeFile(input, "a,b\r\nc,d\r\n");
  {
    Session session(input);
    importAll(session, false);
    EXPECT_EQ(recordsOf(session), (std::vector<std::string>{"a|b", "c|d"}));
  }
  std::string output = input;
  output.replace(output.size() - 3, 3, "out");
  ASSERT_EQ(output.size(), 259u);
  Session writer(output, FORMAT_TSV);
  ASSERT_EQ(writer.initialize(DIRECTION_WRITE), STATUS_OK);
  ASSERT_EQ(writer.open(), STATUS_OK);
  ASSERT_EQ(writer.putRecord({"x", "y"}), STATUS_OK);
  ASSERT_EQ(writer.close(), STATUS_OK);
  ASSERT_EQ(writer.terminate(), STATUS_OK);
  EXPECT_EQ(readBytes(output), "x\ty\r\n");
  EXPECT_EQ(kolvexReportCount(), 0u);
}

// The entry points that name a file, each as the host makes it.
struct Attempt {
  const char* what;
  int16_t (*make)(Session& session);
};

const Attempt attempts[] = {
    {"recognize", [](Session& session) { return session.recognize(); }},
    {"read", [](Session& session) { return session.initialize(DIRECTION_READ); }},
    {"write",
     [](Session& session) {
       int16_t initialized = session.initialize(DIRECTION_WRITE);
       return initialized != STATUS_OK ? initialized : session.open();
     }},
};

class PathTooLong : public Limits, public ::testing::WithParamInterface<std::tuple<std::size_t, Attempt>> {};

// The first 259 bytes of the long path name an existing file: a path cut to fit would read it,
// or delete it and write over it. Nothing but the refusal may happen.
TEST_P(PathTooLong, IsRefusedWith206AndTouchesNoOtherFile) {
  const std::string prefix = pathOf259(folder_);
  ASSERT_EQ(prefix.size(), 259u);
  writeFile(prefix, "kept,as it was\r\n");
  const auto& [length, attempt] = GetParam();
  const std::string path = prefix + std::string(length - prefix.size(), 'x');
  ASSERT_EQ(path.size(), length);
  const fs::path folder = fs::path(prefix).parent_path();
  std::set<std::string> before;
  for (const auto& entry : fs::directory_iterator(folder)) before.insert(entry.path().string());

  Session session(path, FORMAT_CSV);
  EXPECT_EQ(attempt.make(session), STATUS_FILENAME_TOO_LONG);
  std::vector<Report> reports = entryhost::reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].words.kind, KOLVEX_KIND_FILE);
  EXPECT_EQ(reports[0].words.code, STATUS_FILENAME_TOO_LONG);
  EXPECT_EQ(reports[0].words.osError, 206u);
  EXPECT_EQ(reports[0].fileName, prefix) << "the report names the path cut to its first 259 bytes";
  EXPECT_TRUE(session.fields.empty());
  EXPECT_EQ(session.terminate(), STATUS_OK);

  EXPECT_EQ(readBytes(prefix), "kept,as it was\r\n");
  std::set<std::string> after;
  for (const auto& entry : fs::directory_iterator(folder)) after.insert(entry.path().string());
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(PathLengths, PathTooLong,
                         ::testing::Combine(::testing::Values(260, 1000), ::testing::ValuesIn(attempts)),
                         [](const auto& info) {
                           return std::get<1>(info.param).what + std::to_string(std::get<0>(info.param));
                         });

// --- A folder given as the file ---------------------------------------------------------------

class FolderAsFile : public Limits, public ::testing::WithParamInterface<Attempt> {};

// Windows refuses to open or delete a folder as a file with ERROR_ACCESS_DENIED: permErr, after
// one report that names the folder, and the folder keeps what it holds.
TEST_P(FolderAsFile, IsRefusedWithPermErr) {
  const std::string path = folder_.path("data.csv");
  fs::create_directory(path);
  writeFile(path + "/inside.txt", "inside");
  Session session(path, FORMAT_CSV);
  EXPECT_EQ(GetParam().make(session), permErr);
  std::vector<Report> reports = entryhost::reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].words.kind, KOLVEX_KIND_FILE);
  EXPECT_EQ(reports[0].words.code, permErr);
  EXPECT_EQ(reports[0].words.osError, 5u);
  EXPECT_EQ(reports[0].fileName, path);
  EXPECT_EQ(session.terminate(), STATUS_OK);
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(readBytes(path + "/inside.txt"), "inside");
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderAsFile, ::testing::ValuesIn(attempts),
                         [](const auto& info) { return std::string(info.param.what); });

// --- A file that changes size while it is bound -----------------------------------------------

// A header line and enough records for several 32000-byte windows.
std::string recordLines(int first, int last) {
  std::string text;
  for (int row = first; row <= last; ++row)
    text += "r" + std::to_string(row) + "," + std::string(std::size_t(20 + row % 13), char('a' + row % 26)) + "\r\n";
  return text;
}

std::vector<std::string> recordTexts(int first, int last) {
  std::vector<std::string> texts;
  for (int row = first; row <= last; ++row)
    texts.push_back("r" + std::to_string(row) + "|" + std::string(std::size_t(20 + row % 13), char('a' + row % 26)));
  return texts;
}

void expectProgressWithinBounds(const Session& session) {
  for (uint16_t percent : session.progress) EXPECT_LE(percent, 100u);
}

// The size was taken when the file was bound; the records that the file holds when they are read
// are the ones delivered, and progress never passes 100.
TEST_F(Limits, AFileThatGrowsAfterItWasBoundIsReadToItsNewEnd) {
  const std::string path = folder_.write("grows.csv", "id,text\r\n" + recordLines(1, 2000));
  Session session(path);
  ASSERT_EQ(session.recognize(), STATUS_OK);
  ASSERT_EQ(session.initialize(DIRECTION_READ), STATUS_OK);
  ASSERT_EQ(session.putMapInfo(true, {}), STATUS_OK);
  ASSERT_EQ(session.open(), STATUS_OK);
  std::ofstream(path, std::ios::binary | std::ios::app) << recordLines(2001, 3000);
  readAll(session);
  EXPECT_EQ(recordsOf(session), recordTexts(1, 3000));
  expectProgressWithinBounds(session);
  EXPECT_EQ(session.progress.back(), 100u);
  EXPECT_EQ(session.close(), STATUS_OK);
  EXPECT_EQ(session.terminate(), STATUS_OK);
}

TEST_F(Limits, AFileThatShrinksAfterItWasBoundEndsEarly) {
  const std::string lines = recordLines(1, 2000);
  const std::string path = folder_.write("shrinks.csv", "id,text\r\n" + lines);
  Session session(path);
  ASSERT_EQ(session.recognize(), STATUS_OK);
  ASSERT_EQ(session.initialize(DIRECTION_READ), STATUS_OK);
  ASSERT_EQ(session.getMapInfo(false), STATUS_OK);  // the statistics count 2001 records
  ASSERT_EQ(session.putMapInfo(true, {}), STATUS_OK);
  ASSERT_EQ(session.open(), STATUS_OK);
  fs::resize_file(path, std::string("id,text\r\n" + recordLines(1, 700)).size());
  readAll(session);
  EXPECT_EQ(recordsOf(session), recordTexts(1, 700));
  expectProgressWithinBounds(session);
  // The last record by the statistics is gone: there is none to deliver.
  std::size_t delivered = session.fields.size();
  EXPECT_EQ(session.getRecordMarked(MODE_LAST), STATUS_END_OF_FILE);
  EXPECT_EQ(session.fields.size(), delivered);
  EXPECT_EQ(session.close(), STATUS_OK);
  EXPECT_EQ(session.terminate(), STATUS_OK);
}

// Cut short while a window of it is in memory: the window is read to its end and then the data
// ends; every record delivered is the file's as it was, the last one perhaps cut where the window
// ended.
TEST_F(Limits, AFileCutWhileItIsReadDeliversOnlyWhatItHeld) {
  const std::string path = folder_.write("cut.csv", "id,text\r\n" + recordLines(1, 4000));
  Session session(path);
  ASSERT_EQ(session.recognize(), STATUS_OK);
  ASSERT_EQ(session.initialize(DIRECTION_READ), STATUS_OK);
  ASSERT_EQ(session.putMapInfo(true, {}), STATUS_OK);
  ASSERT_EQ(session.open(), STATUS_OK);
  ASSERT_EQ(session.getRecordMarked(MODE_FIRST), STATUS_OK);
  fs::resize_file(path, 100);
  int16_t status = STATUS_OK;
  for (int calls = 0; status == STATUS_OK && calls < 10000; ++calls) status = session.getRecordMarked(MODE_NEXT);
  EXPECT_EQ(status, STATUS_END_OF_FILE);
  std::vector<std::string> records = recordsOf(session);
  std::vector<std::string> original = recordTexts(1, 4000);
  ASSERT_FALSE(records.empty());
  ASSERT_LT(records.size(), original.size());
  for (std::size_t index = 0; index + 1 < records.size(); ++index) EXPECT_EQ(records[index], original[index]);
  EXPECT_EQ(original[records.size() - 1].compare(0, records.back().size(), records.back()), 0)
      << "the last record is not a beginning of the file's: " << records.back();
  expectProgressWithinBounds(session);
  EXPECT_EQ(session.close(), STATUS_OK);
  EXPECT_EQ(session.terminate(), STATUS_OK);
}

// --- A field of 100 MB --------------------------------------------------------------------------

// Written by putRecordZOV and read back whole by the typical import: the field outgrows the
// field-text buffer many times over and crosses thousands of window refills, with quotation
// marks (written twice) and line ends inside it.
TEST_F(Limits, AFieldOf100MegabytesComesBackWhole) {
  std::string big(100u * 1000 * 1000, 'v');
  for (std::size_t at = 1000; at < big.size(); at += 7777777) big.replace(at, 4, "\"\r\n\"");
  const std::string path = folder_.path("big.csv");
  {
    Session writer(path, FORMAT_CSV);
    ASSERT_EQ(writer.initialize(DIRECTION_WRITE), STATUS_OK);
    ASSERT_EQ(writer.open(), STATUS_OK);
    ASSERT_EQ(writer.putMapInfo(true, {"first", "big", "last"}), STATUS_OK);
    ASSERT_EQ(writer.putRecord({"a", big, "b"}), STATUS_OK);
    ASSERT_EQ(writer.close(), STATUS_OK);
    ASSERT_EQ(writer.terminate(), STATUS_OK);
  }
  Session reader(path);
  ASSERT_EQ(reader.recognize(), STATUS_OK);
  ASSERT_EQ(reader.initialize(DIRECTION_READ), STATUS_OK);
  ASSERT_EQ(reader.openForMap(), STATUS_OK);
  ASSERT_EQ(reader.getMapInfo(true), STATUS_OK);
  ASSERT_EQ(reader.close(), STATUS_OK);
  ASSERT_EQ(reader.open(), STATUS_OK);
  readAll(reader);
  ASSERT_EQ(reader.fields.size(), 3u);
  EXPECT_EQ(reader.fields[0].text, "a");
  EXPECT_EQ(reader.fields[1].length, big.size() + 1);
  EXPECT_TRUE(reader.fields[1].text == big) << "the 100 MB field differs";
  EXPECT_EQ(reader.fields[2].text, "b");
  EXPECT_EQ(reader.progress.front(), 100u);
  EXPECT_EQ(reader.close(), STATUS_OK);
  EXPECT_EQ(reader.terminate(), STATUS_OK);
  EXPECT_EQ(kolvexReportCount(), 0u);
}

// --- A record of 40000 fields ------------------------------------------------------------------

constexpr int WIDE = 40000;

std::vector<std::string> wideTexts(const char* stem) {
  std::vector<std::string> texts;
  for (int column = 1; column <= WIDE; ++column) texts.push_back(stem + std::to_string(column));
  return texts;
}

// What a 16-bit signed field number holds for a column: the column itself up to 32767, and the
// column less 65536 beyond (32768 arrives as -32768, 40000 as -25536).
int16_t wrappedNumber(int column) { return int16_t(column <= 32767 ? column : column - 65536); }

std::string tabLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t index = 0; index < fields.size(); ++index) line += (index ? "\t" : "") + fields[index];
  return line + "\r\n";
}

// The host numbers its fields as its 16-bit FieldValue lets it, so columns past 32767 carry
// negative numbers; the writer counts its columns wider and still puts every field in its column,
// with every delimiter, in the header row as in the record.
//
// Such a file cannot be read back: its first line is longer than the 32000-byte sample that
// recognition looks at, which so holds no line end, and the file is taken for no supported format.
TEST_F(Limits, ARecordOf40000FieldsIsWrittenWithEveryDelimiter) {
  const std::string path = folder_.path("wide.tsv");
  const std::vector<std::string> names = wideTexts("n");
  const std::vector<std::string> values = wideTexts("v");
  std::vector<int16_t> numbers;
  for (int column = 1; column <= WIDE; ++column) numbers.push_back(wrappedNumber(column));
  Session writer(path, FORMAT_TSV);
  ASSERT_EQ(writer.initialize(DIRECTION_WRITE), STATUS_OK);
  ASSERT_EQ(writer.open(), STATUS_OK);
  ASSERT_EQ(writer.putMapInfo(true, names), STATUS_OK);
  ASSERT_EQ(writer.putRecord(values, numbers), STATUS_OK);
  ASSERT_EQ(writer.close(), STATUS_OK);
  ASSERT_EQ(writer.terminate(), STATUS_OK);
  EXPECT_TRUE(readBytes(path) == tabLine(names) + tabLine(values)) << "the file does not hold every field with its delimiter";

  Session reader(path);
  EXPECT_EQ(reader.initialize(DIRECTION_READ), STATUS_UNRECOGNIZED);
  ASSERT_EQ(kolvexReportCount(), 1u);
  EXPECT_EQ(entryhost::reports()[0].words.code, STATUS_UNRECOGNIZED);
  EXPECT_EQ(reader.terminate(), STATUS_OK);
}

// After a short first line that recognition can judge, a record of 40000 fields is read whole:
// every text intact and in order, each with the wrapped 16-bit number of its column. The field
// map's count of fields is held at the largest 16-bit count, so the host is told of 32767 fields
// (the most that a field definition can number), never of fewer than the first line's two.
TEST_F(Limits, ARecordOf40000FieldsIsReadWithSixteenBitFieldNumbers) {
  const std::vector<std::string> values = wideTexts("v");
  const std::string path = folder_.write("wide.tsv", tabLine({"c1", "c2"}) + tabLine(values));
  for (bool header : {false, true}) {
    Session session(path);
    ASSERT_EQ(session.recognize(), STATUS_OK);
    ASSERT_EQ(session.initialize(DIRECTION_READ), STATUS_OK);
    ASSERT_EQ(session.openForMap(), STATUS_OK);
    ASSERT_EQ(session.getMapInfo(header), STATUS_OK);
    ASSERT_EQ(session.close(), STATUS_OK);
    ASSERT_EQ(session.open(), STATUS_OK);
    readAll(session);
    ASSERT_EQ(session.close(), STATUS_OK);
    ASSERT_EQ(session.terminate(), STATUS_OK);

    ASSERT_EQ(session.definitions.size(), 32767u) << "header " << header;
    for (std::size_t index = 0; index < session.definitions.size(); ++index)
      ASSERT_EQ(session.definitions[index].number, int16_t(index + 1)) << "header " << header;
    // Generated names are the stem (this program carries no string table: "Field") and the number.
    EXPECT_EQ(session.definitions[0].name, header ? "c1" : "Field 1");
    EXPECT_EQ(session.definitions[1].name, header ? "c2" : "Field 2");
    EXPECT_EQ(session.definitions.back().name, "Field 32767");
    std::size_t first = header ? 0 : 2;  // without the header flag, c1 and c2 are a record too
    ASSERT_EQ(session.fields.size(), first + WIDE) << "header " << header;
    for (int column = 1; column <= WIDE; ++column) {
      const DeliveredField& field = session.fields[first + std::size_t(column - 1)];
      ASSERT_EQ(field.number, wrappedNumber(column)) << "column " << column;
      ASSERT_EQ(field.text, values[std::size_t(column - 1)]) << "column " << column;
    }
  }
  EXPECT_EQ(kolvexReportCount(), 0u);
}

}  // namespace
