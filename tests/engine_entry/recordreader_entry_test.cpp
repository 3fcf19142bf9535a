// getRecordZOV end to end: files imported by the reference host, and the positioning modes driven
// call by call on an instance set up by the typical import (recognition, initialize, the field
// map, open). Comma format and CR LF unless a case says otherwise.
#include <cstring>
#include <fstream>

#include "entryhost.h"

namespace {

using namespace entryhost;

using tabrik::MODE_FIRST;
using tabrik::MODE_GO_TO;
using tabrik::MODE_LAST;
using tabrik::MODE_NEXT;
using tabrik::MODE_PREVIOUS;
using tabrik::STATUS_END_OF_FILE;
using tabrik::STATUS_OK;

// The fields that the callback received, as a record.
std::string shown(const std::vector<Delivered>& fields) {
  tabrik::Record record;
  for (const Delivered& field : fields) record.push_back({field.value.fieldNumber, field.text});
  return entryhost::shown(record);
}

std::string shown(const std::vector<tabrik::Record>& records) {
  std::string text;
  for (const tabrik::Record& record : records) text += entryhost::shown(record);
  return text;
}

class RecordReader : public EntryTest {};

struct ImportCase {
  const char* name;
  std::string bytes;
  bool header;
  const char* records;
};

// Sequential reading as the host runs it: mode first, then next until 501.
TEST_F(RecordReader, ImportsEveryRecordInOrder) {
  const ImportCase cases[] = {
      {"two records", "a,b\r\nc\r\n", false, "[1:a 2:b][1:c]"},
      {"an empty field is counted, not delivered", "a,,c\r\nd,e\r\n", false, "[1:a 3:c][1:d 2:e]"},
      {"lines without text are passed over", "a,b\r\n\r\n,,\r\n , \r\nc\r\n\r\n", false, "[1:a 2:b][1:c]"},
      {"LF line ends and LF LF", "a,b\r\n\n\n,\nc\n", false, "[1:a 2:b][1:c]"},
      {"tab format: blank lines and lines of tabs", "a\tb\r\n\r\n\t\t\r\n\tc\r\n", false, "[1:a 2:b][2:c]"},
      {"no final line end", "a,b\r\nc,d\r\ne", false, "[1:a 2:b][1:c 2:d][1:e]"},
      {"empty last field at the end of the data", "a,b\r\nc,d\r\ne,", false, "[1:a 2:b][1:c 2:d][1:e]"},
      {"header line passed over", "name,n\r\nx,1\r\ny,2\r\n", true, "[1:x 2:1][1:y 2:2]"},
      {"quoted line end stays in its record", "\"x\r\ny\",b\r\nc,d\r\n", false, "[1:x\\x0D\\x0Ay 2:b][1:c 2:d]"},
  };
  for (const ImportCase& test : cases) {
    SCOPED_TRACE(test.name);
    std::string path = folder.write("import.csv", test.bytes);
    std::vector<tabrik::Record> records;
    std::vector<unsigned> progress;
    tabrik::ImportOptions options;
    options.header = test.header;
    options.progress = [&](unsigned percent) { progress.push_back(percent); };
    auto imported = host().importFile(path, options, [&](tabrik::Record&& record) { records.push_back(record); });
    ASSERT_TRUE(imported.ok()) << imported.error().step << " " << imported.error().status;
    EXPECT_EQ(shown(records), test.records);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100u);
  }
}

// The host reads backwards from the last record: the field statistics give the count.
TEST_F(RecordReader, ImportsFromTheLastRecordBackwards) {
  std::string path = folder.write("backwards.csv", "name,n\r\na,1\r\nb,2\r\nc,3\r\n");
  std::vector<tabrik::Record> records;
  tabrik::ImportOptions options;
  options.header = true;
  options.firstMode = MODE_LAST;
  options.nextMode = MODE_PREVIOUS;
  auto imported = host().importFile(path, options, [&](tabrik::Record&& record) { records.push_back(record); });
  ASSERT_TRUE(imported.ok()) << imported.error().step << " " << imported.error().status;
  EXPECT_EQ(shown(records), "[1:c 2:3][1:b 2:2][1:a 2:1]");
}

// One call of getRecordZOV and what it must give.
struct Step {
  int16_t mode;
  int16_t targetRecord;
  int16_t status;
  const char* fields;
  int32_t recordNumber;
};

struct Script {
  const char* name;
  std::string bytes;
  bool header;
  uint32_t option;
  std::vector<Step> steps;
};

TEST_F(RecordReader, PositionsByEveryMode) {
  const Script scripts[] = {
      {"a,b / c",
       "a,b\r\nc\r\n",
       false,
       0,
       {{MODE_FIRST, 0, STATUS_OK, "[1:a 2:b]", 1},
        {MODE_NEXT, 0, STATUS_OK, "[1:c]", 2},
        {MODE_NEXT, 0, STATUS_END_OF_FILE, "[]", 3},
        {MODE_PREVIOUS, 0, STATUS_OK, "[1:c]", 2},
        {MODE_PREVIOUS, 0, STATUS_OK, "[1:a 2:b]", 1},
        {MODE_PREVIOUS, 0, STATUS_END_OF_FILE, "[]", 0},
        {MODE_NEXT, 0, STATUS_OK, "[1:a 2:b]", 1}}},
      {"header line with go to, last and previous",
       "name,n\r\nx,1\r\ny,2\r\n",
       true,
       0,
       {{MODE_FIRST, 0, STATUS_OK, "[1:x 2:1]", 1},
        {MODE_GO_TO, 2, STATUS_OK, "[1:y 2:2]", 2},
        {MODE_GO_TO, 1, STATUS_OK, "[1:x 2:1]", 1},
        {MODE_LAST, 0, STATUS_OK, "[1:y 2:2]", 2},
        {MODE_PREVIOUS, 0, STATUS_OK, "[1:x 2:1]", 1},
        {MODE_PREVIOUS, 0, STATUS_END_OF_FILE, "[]", 0},
        {MODE_FIRST, 0, STATUS_OK, "[1:x 2:1]", 1}}},
      {"header line: go to right after opening",
       "name,n\r\nx,1\r\ny,2\r\n",
       true,
       0,
       {{MODE_GO_TO, 2, STATUS_OK, "[1:y 2:2]", 2},
        {MODE_GO_TO, 1, STATUS_OK, "[1:x 2:1]", 1},
        {MODE_NEXT, 0, STATUS_OK, "[1:y 2:2]", 2},
        {MODE_NEXT, 0, STATUS_END_OF_FILE, "[]", 3}}},
      {"continuous reading wraps around to the first record",
       "a,b\r\nc\r\n",
       false,
       tabrik::OPTION_CONTINUOUS,
       {{MODE_FIRST, 0, STATUS_OK, "[1:a 2:b]", 1},
        {MODE_NEXT, 0, STATUS_OK, "[1:c]", 2},
        {MODE_NEXT, 0, STATUS_OK, "[1:a 2:b]", 1},
        {MODE_NEXT, 0, STATUS_OK, "[1:c]", 2}}},
      {"go to forward, past the end and before the start",
       "a,1\r\nb,2\r\nc,3\r\n",
       false,
       0,
       {{MODE_FIRST, 0, STATUS_OK, "[1:a 2:1]", 1},
        {MODE_GO_TO, 3, STATUS_OK, "[1:c 2:3]", 3},
        {MODE_GO_TO, 0, STATUS_END_OF_FILE, "[]", 0},
        {MODE_GO_TO, 10, STATUS_END_OF_FILE, "[]", 10},
        {MODE_GO_TO, 2, STATUS_OK, "[1:b 2:2]", 2},
        {MODE_GO_TO, -1, STATUS_END_OF_FILE, "[]", -1},
        {MODE_FIRST, 0, STATUS_OK, "[1:a 2:1]", 1}}},
      {"no final line end",
       "a,b\r\nc,d\r\ne",
       false,
       0,
       {{MODE_FIRST, 0, STATUS_OK, "[1:a 2:b]", 1},
        {MODE_NEXT, 0, STATUS_OK, "[1:c 2:d]", 2},
        {MODE_NEXT, 0, STATUS_OK, "[1:e]", 3},
        {MODE_NEXT, 0, STATUS_END_OF_FILE, "[]", 4},
        {MODE_PREVIOUS, 0, STATUS_OK, "[1:e]", 3},
        {MODE_LAST, 0, STATUS_OK, "[1:e]", 3}}},
      // The modes other than first and next count lines, and a quoted line end is one: going back
      // lands a line early for each before the target, here inside the quoted field, whose rest
      // is then read as unquoted text. Going forward from a record read whole is exact.
      {"quoted line end: line-based modes land earlier",
       "\"x\r\ny\",b\r\nc,d\r\ne,f\r\n",
       false,
       0,
       {{MODE_FIRST, 0, STATUS_OK, "[1:x\\x0D\\x0Ay 2:b]", 1},
        {MODE_GO_TO, 3, STATUS_OK, "[1:e 2:f]", 3},
        {MODE_GO_TO, 2, STATUS_OK, "[1:y\\\" 2:b]", 2},
        {MODE_PREVIOUS, 0, STATUS_OK, "[1:x\\x0D\\x0Ay 2:b]", 1},
        {MODE_LAST, 0, STATUS_OK, "[1:c 2:d]", 3},
        {MODE_NEXT, 0, STATUS_OK, "[1:e 2:f]", 4},
        {MODE_GO_TO, 3, STATUS_OK, "[1:c 2:d]", 3}}},
      // An empty line is a line for the line-based modes, though sequential reading passes it.
      {"empty line before the target",
       "a,1\r\n\r\nb,2\r\nc,3\r\n",
       false,
       0,
       {{MODE_FIRST, 0, STATUS_OK, "[1:a 2:1]", 1},
        {MODE_NEXT, 0, STATUS_OK, "[1:b 2:2]", 2},
        {MODE_NEXT, 0, STATUS_OK, "[1:c 2:3]", 3},
        {MODE_LAST, 0, STATUS_OK, "[1:b 2:2]", 3},
        {MODE_GO_TO, 3, STATUS_OK, "[1:b 2:2]", 3},
        {MODE_PREVIOUS, 0, STATUS_OK, "[1:b 2:2]", 2}}},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    Session session(folder.write("modes.csv", script.bytes));
    ASSERT_NO_FATAL_FAILURE(session.beginImport(script.header, script.option));
    for (std::size_t index = 0; index < script.steps.size(); ++index) {
      const Step& step = script.steps[index];
      SCOPED_TRACE("step " + std::to_string(index + 1));
      Reply reply = session.getRecord(step.mode, step.targetRecord);
      EXPECT_EQ(reply.status, step.status);
      EXPECT_EQ(shown(reply.fields), step.fields);
      EXPECT_EQ(session.recordNumber(), step.recordNumber);
    }
    EXPECT_EQ(session.close(), STATUS_OK);
  }
}

// The record that the field callback receives, word by word, and the progress after each call.
TEST_F(RecordReader, HandsTheHostFieldValuesAndProgress) {
  Session session(folder.write("values.csv", "a,bc\r\nd\r\n"));
  ASSERT_NO_FATAL_FAILURE(session.beginImport(false));
  session.request().progress = 7;
  Reply first = session.getRecord(MODE_FIRST);
  ASSERT_EQ(first.status, STATUS_OK);
  ASSERT_EQ(shown(first.fields), "[1:a 2:bc]");
  for (const Delivered& field : first.fields) {
    SCOPED_TRACE(field.text);
    const tabrik::FieldValue& value = field.value;
    EXPECT_EQ(value.fixed2, 0);
    EXPECT_EQ(value.fixed4, 1);
    EXPECT_EQ(value.valueType, 1);
    EXPECT_EQ(value.fixed8, 0);
    EXPECT_EQ(value.fixed10, -4);
    EXPECT_EQ(value.fixed12, 1);
    EXPECT_EQ(value.fixed14, 0);
    EXPECT_EQ(value.fixed20[0], 0u);
    EXPECT_EQ(value.fixed20[1], 0u);
    EXPECT_EQ(value.fixed20[2], 0u);
    EXPECT_EQ(value.fixed36, 0u);
    EXPECT_TRUE(field.zeroTerminated);
  }
  EXPECT_EQ(first.fields[0].value.length, 2u);
  EXPECT_EQ(first.fields[1].value.length, 3u);
  // The first record ends after its CR LF: 6 of the file's 9 bytes.
  EXPECT_EQ(session.request().progress, 66);
  EXPECT_EQ(session.getRecord(MODE_NEXT).status, STATUS_OK);
  EXPECT_EQ(session.request().progress, 100);
  session.request().progress = 7;
  EXPECT_EQ(session.getRecord(MODE_NEXT).status, STATUS_END_OF_FILE);
  EXPECT_EQ(session.request().progress, 100);
  EXPECT_EQ(session.close(), STATUS_OK);
}

// Modes that read nothing leave the host's request as it was.
TEST_F(RecordReader, LeavesTheRequestAloneWhenItReadsNothing) {
  Session session(folder.write("untouched.csv", "a,b\r\nc\r\n"));
  ASSERT_NO_FATAL_FAILURE(session.beginImport(false));
  ASSERT_EQ(session.getRecord(MODE_FIRST).status, STATUS_OK);
  for (int16_t mode : {int16_t(0), int16_t(6), int16_t(-1)}) {
    SCOPED_TRACE(mode);
    session.request().targetRecord = 2;
    session.request().unused8 = 0xBEEF;
    session.request().progress = 0xCAFE;
    tabrik::RecordRequest before = session.request();
    before.mode = mode;
    Reply reply = session.getRecord(mode, 2);
    EXPECT_EQ(reply.status, STATUS_OK);
    EXPECT_TRUE(reply.fields.empty());
    EXPECT_EQ(std::memcmp(&before, &session.request(), sizeof before), 0);
    EXPECT_EQ(session.recordNumber(), 1);
  }
  // Nothing moved: the next record is still the second.
  EXPECT_EQ(shown(session.getRecord(MODE_NEXT).fields), "[1:c]");
  EXPECT_EQ(session.close(), STATUS_OK);
}

TEST_F(RecordReader, ReadsNothingForAWritingInstance) {
  Session session(folder.path("written.csv"));
  ASSERT_NO_FATAL_FAILURE(session.beginExport(tabrik::FORMAT_CSV));
  ASSERT_EQ(session.putRecord(ServedRecord().text(1, "a")), STATUS_OK);
  for (int16_t mode : {MODE_FIRST, MODE_NEXT, MODE_LAST}) {
    session.request().progress = 0xCAFE;
    Reply reply = session.getRecord(mode);
    EXPECT_EQ(reply.status, STATUS_OK);
    EXPECT_TRUE(reply.fields.empty());
    EXPECT_EQ(session.request().progress, 0xCAFE);
  }
  EXPECT_EQ(session.close(), STATUS_OK);
  EXPECT_EQ(readBytes(folder.path("written.csv")), "\"a\"\r\n");
}

// The module recognizes a file only when four bytes follow its first CR, so a file of a header
// line alone is recognized while it still holds a record, and loses it before it is read. Passing
// over a header line without a line end leaves the count one below the top, yet mode first still
// stands at record 1.
TEST_F(RecordReader, FindsNoRecordInAFileOfAHeaderLineOnly) {
  for (const char* header : {"name,n\r\n", "name,n"}) {
    SCOPED_TRACE(escaped(header));
    std::string path = folder.write("header.csv", "name,n\r\nx,1\r\n");
    Session session(path);
    ASSERT_NO_FATAL_FAILURE(session.recognizeAndInitialize());
    folder.write("header.csv", header);
    ASSERT_NO_FATAL_FAILURE(session.readMapAndOpen(true));
    Reply reply = session.getRecord(MODE_FIRST);
    EXPECT_EQ(reply.status, STATUS_END_OF_FILE);
    EXPECT_TRUE(reply.fields.empty());
    EXPECT_EQ(session.recordNumber(), 1);
    EXPECT_EQ(session.getRecord(MODE_NEXT).status, STATUS_END_OF_FILE);
    EXPECT_EQ(session.getRecord(MODE_LAST).status, STATUS_END_OF_FILE);
    EXPECT_EQ(session.getRecord(MODE_GO_TO, 1).status, STATUS_END_OF_FILE);
    EXPECT_EQ(session.close(), STATUS_OK);
  }
}

// A file emptied after it was recognized: nothing to read, and no progress to tell.
TEST_F(RecordReader, LeavesTheProgressAloneForAnEmptyFile) {
  std::string path = folder.write("emptied.csv", "a,b\r\nc,d\r\n");
  Session session(path);
  ASSERT_NO_FATAL_FAILURE(session.recognizeAndInitialize());
  folder.write("emptied.csv", "");
  ASSERT_NO_FATAL_FAILURE(session.readMapAndOpen(false));
  session.request().progress = 7;
  for (int16_t mode : {MODE_FIRST, MODE_NEXT, MODE_GO_TO}) {
    Reply reply = session.getRecord(mode, 1);
    EXPECT_EQ(reply.status, STATUS_END_OF_FILE);
    EXPECT_TRUE(reply.fields.empty());
    EXPECT_EQ(session.request().progress, 7);
  }
  EXPECT_EQ(session.close(), STATUS_OK);
}

// The field map leaves its binding at the top of the file, so reading on from there in mode next
// passes over the header line first.
TEST_F(RecordReader, ReadsOnFromTheFieldMapsBinding) {
  for (bool header : {false, true}) {
    SCOPED_TRACE(header ? "header flag set" : "header flag clear");
    Session session(folder.write("map.csv", "name,n\r\nx,1\r\n"));
    ASSERT_NO_FATAL_FAILURE(session.recognizeAndInitialize());
    ASSERT_EQ(session.openForMap(), STATUS_OK);
    tabrik::MapInfo map{};
    map.hasHeaderRow = header ? 1 : 0;
    std::vector<tabrik::FieldDef> definitions;
    ASSERT_EQ(session.getMapInfo(&map, definitions), STATUS_OK);
    Reply first = session.getRecord(MODE_NEXT);
    EXPECT_EQ(first.status, STATUS_OK);
    EXPECT_EQ(shown(first.fields), header ? "[1:x 2:1]" : "[1:name 2:n]");
    EXPECT_EQ(session.recordNumber(), 1);
    EXPECT_EQ(session.close(), STATUS_OK);
  }
}

// Without getMapInfoZOV there are no statistics, so the last record is unknown; the header flag
// can still be declared through putMapInfoZOV, which in the read direction only keeps the map.
TEST_F(RecordReader, KnowsNoLastRecordBeforeTheStatistics) {
  for (bool header : {false, true}) {
    SCOPED_TRACE(header ? "header declared" : "no header");
    Session session(folder.write("nostats.csv", "name,n\r\nx,1\r\ny,2\r\n"));
    ASSERT_NO_FATAL_FAILURE(session.recognizeAndInitialize());
    tabrik::MapInfo map{};
    map.hasHeaderRow = header ? 1 : 0;
    ServedNames names{{nameDef(1, "ignored")}};
    ASSERT_EQ(session.putMapInfo(&names, &map), STATUS_OK);
    EXPECT_TRUE(sourceArguments().empty()) << "reading asks for no header names";
    ASSERT_EQ(session.open(), STATUS_OK);
    session.request().progress = 7;
    Reply last = session.getRecord(MODE_LAST);
    EXPECT_EQ(last.status, STATUS_END_OF_FILE);
    EXPECT_TRUE(last.fields.empty());
    EXPECT_EQ(session.recordNumber(), 0);
    EXPECT_EQ(session.request().progress, 7);
    EXPECT_EQ(shown(session.getRecord(MODE_FIRST).fields), header ? "[1:x 2:1]" : "[1:name 2:n]");
    EXPECT_EQ(session.close(), STATUS_OK);
  }
}

#ifndef _WIN32
// The module's size of the file is taken when it is opened; a file that grows afterwards still
// shows no more than all of it. (On Windows nobody can write to the file while the module holds
// its exclusive open, so only the Linux build can make this happen.)
TEST_F(RecordReader, ShowsNoMoreThanAllOfAFileThatGrew) {
  std::string path = folder.write("grows.csv", "a,b\r\nc,d\r\n");
  Session session(path);
  ASSERT_NO_FATAL_FAILURE(session.beginImport(false));
  std::ofstream(path, std::ios::binary | std::ios::app) << "e,f\r\ng,h\r\n";
  std::vector<unsigned> progress;
  for (Reply reply = session.getRecord(MODE_FIRST); reply.status == STATUS_OK; reply = session.getRecord(MODE_NEXT))
    progress.push_back(session.request().progress);
  EXPECT_EQ(progress, (std::vector<unsigned>{50, 100, 100, 100}));
  EXPECT_EQ(session.close(), STATUS_OK);
}
#endif

}  // namespace
