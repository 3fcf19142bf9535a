// The pipe that takes an import's records to the work on another thread: every record taken
// once, in order, with its bytes and its padding, whatever the size of the batches (down to
// sizes that hand each record over alone); records larger than a batch handed over uncopied;
// what the work throws stops it and comes back. Then import over files that fill many batches:
// the same bytes as the writer gives on the reading thread, the selections and the table in
// agreement with the plain output, and a failure of the module part way leaving the same
// prefix and message.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "block_output.h"
#include "cli.h"
#include "encoding.h"
#include "json_lines_writer.h"
#include "record_pipe.h"
#include "session.h"
#include "tabrik_run.h"
#include "testfiles.h"

#ifndef _WIN32
#include <standin_control.h>
#endif

namespace tabrik::tool {
namespace {

// Records with fields of every short size, empty ones, zero bytes and quotation marks in them,
// records without fields, and every so often one field longer than the small batches.
std::vector<Record> madeRecords(std::size_t count) {
  std::mt19937 random(11);
  std::vector<Record> records;
  for (std::size_t index = 0; index < count; ++index) {
    Record record;
    const std::size_t fields = index % 17 == 0 ? 0 : 1 + random() % 9;
    for (std::size_t field = 0; field < fields; ++field) {
      std::size_t size = random() % 40;
      if (index % 53 == 7 && field == 0) size = 3000 + random() % 5000;
      std::string bytes(size, 'a');
      for (char& byte : bytes) byte = "ab\"\0,\xC5\x82\n"[random() % 8];
      record.push_back(Field{int16_t(1 + field * (1 + random() % 3)), bytes});
    }
    records.push_back(record);
  }
  return records;
}

// Keeps what it takes, checks the zero byte after each field and that it never runs on two
// threads at once, and notes which records it was handed without a copy.
class Kept : public RecordWork {
 public:
  void take(const RecordView& record) override {
    EXPECT_EQ(inside_.fetch_add(1), 0) << "the work runs on one thread at a time";
    Record copy;
    for (const FieldView& field : record) {
      EXPECT_EQ(field.bytes[field.size], '\0');
      copy.push_back(Field{field.number, std::string(field.bytes, field.size)});
    }
    records.push_back(copy);
    firstBytes.push_back(record.size() ? record[0].bytes : nullptr);
    if (std::this_thread::get_id() != reader) ++elsewhere;
    if (throwAt && records.size() == throwAt) {
      inside_.fetch_sub(1);
      throw std::runtime_error("record " + std::to_string(throwAt));
    }
    inside_.fetch_sub(1);
  }
  std::vector<Record> records;
  std::vector<const char*> firstBytes;
  std::size_t throwAt = 0;
  std::size_t elsewhere = 0;
  const std::thread::id reader = std::this_thread::get_id();

 private:
  std::atomic<int> inside_{0};
};

// The records as views of their own bytes, each field followed by a zero byte and padding.
struct Views {
  explicit Views(const std::vector<Record>& records) {
    for (const Record& record : records) {
      std::vector<FieldView> fields;
      for (const Field& field : record) {
        storage.push_back(std::make_unique<std::string>(field.bytes + std::string(FIELD_PADDING, '\0')));
        fields.push_back(FieldView{field.number, uint32_t(field.bytes.size()), storage.back()->data()});
      }
      views.push_back(fields);
    }
  }
  RecordView operator[](std::size_t index) const { return RecordView{views[index].data(), views[index].size()}; }
  std::vector<std::unique_ptr<std::string>> storage;
  std::vector<std::vector<FieldView>> views;
};

TEST(Pipe, TakesEveryRecordOnceInOrderWhateverTheBatchSize) {
  const std::vector<Record> records = madeRecords(3000);
  const Views views(records);
  for (std::size_t batch :
       {std::size_t(1), std::size_t(16), std::size_t(100), std::size_t(4096), RecordPipe::BATCH_BYTES}) {
    SCOPED_TRACE(batch);
    Kept kept;
    {
      RecordPipe pipe(kept, batch);
      for (std::size_t index = 0; index < records.size(); ++index) ASSERT_TRUE(pipe.receive(views[index]));
      pipe.finish();
    }
    ASSERT_EQ(kept.records.size(), records.size());
    EXPECT_TRUE(kept.records == records);
    std::size_t uncopied = 0;
    for (std::size_t index = 0; index < records.size(); ++index) {
      std::size_t bytes = 0;
      for (const Field& field : records[index]) bytes += field.bytes.size() + 1;
      // A record larger than a batch reaches the work as it was received; one that leaves room
      // for what the batch keeps of each field beside its bytes is copied.
      if (bytes > batch) {
        EXPECT_EQ(kept.firstBytes[index], records[index].empty() ? nullptr : views[index][0].bytes) << index;
        ++uncopied;
      } else if (!records[index].empty() && bytes + 16 * (records[index].size() + 1) <= batch) {
        EXPECT_NE(kept.firstBytes[index], views[index][0].bytes) << index;
      }
    }
    EXPECT_EQ(uncopied > 0, batch <= 4096) << "the made records reach 8000 bytes";
    if (batch >= 100) {
      EXPECT_GT(kept.elsewhere, 0u) << "batches were handed to the work's thread";
    }
  }
}

// Packs a record into the pipe as the host's field callback does, asking for room field by
// field; false when the pipe's block moved while the record was built.
bool packInto(RecordPipe& pipe, const Record& record) {
  PackedRoom room = pipe.room(0, FIELD_PADDING);
  const char* const first = room.bytes;
  std::size_t used = 0;
  for (const Field& field : record) {
    const std::size_t need = PACKED_FIELD_HEAD + field.bytes.size() + 1 + FIELD_PADDING;
    if (room.size - used < need) room = pipe.room(used, need);
    used = std::size_t(packField(room.bytes + used, field.number, field.bytes.data(), field.bytes.size()) - room.bytes);
  }
  pipe.receive(used, record.size());
  return room.bytes == first;
}

// The same records packed by the reading thread into the pipe's own block: the same records
// taken, also those larger than a batch, which are taken from that block.
TEST(Pipe, PackedRecordsAreTakenAsTheirViewsWouldBe) {
  std::vector<Record> records = madeRecords(3000);
  // One record of fields that together outgrow the block several times.
  records[1500] = Record(2000, Field{7, std::string(300, 'p')});
  for (std::size_t batch : {std::size_t(1), std::size_t(100), std::size_t(4096), RecordPipe::BATCH_BYTES}) {
    SCOPED_TRACE(batch);
    Kept kept;
    std::size_t moved = 0;
    {
      RecordPipe pipe(kept, batch);
      for (const Record& record : records) moved += !packInto(pipe, record);
      pipe.finish();
    }
    EXPECT_TRUE(kept.records == records);
    EXPECT_GT(moved, 0u) << "the block grew within a record";
  }
}

TEST(Pipe, RecordsThatFillNoBatchAreTakenByFinish) {
  const std::vector<Record> records = madeRecords(5);
  const Views views(records);
  Kept kept;
  RecordPipe pipe(kept);
  for (std::size_t index = 0; index < records.size(); ++index) pipe.receive(views[index]);
  EXPECT_TRUE(kept.records.empty());
  pipe.finish();
  EXPECT_TRUE(kept.records == records);
  pipe.finish();
  EXPECT_EQ(kept.records.size(), records.size()) << "a second finish takes nothing again";
}

TEST(Pipe, WhatTheWorkThrowsComesBackAndItIsGivenNoMore) {
  const std::vector<Record> records = madeRecords(2000);
  const Views views(records);
  for (std::size_t batch : {std::size_t(1), std::size_t(64), std::size_t(4096), RecordPipe::BATCH_BYTES}) {
    for (std::size_t throwAt : {std::size_t(1), std::size_t(700), std::size_t(2000)}) {
      SCOPED_TRACE(std::to_string(batch) + ", throwing at " + std::to_string(throwAt));
      Kept kept;
      kept.throwAt = throwAt;
      std::string caught;
      std::size_t received = 0;
      try {
        RecordPipe pipe(kept, batch);
        for (; received < records.size(); ++received) pipe.receive(views[received]);
        pipe.finish();
      } catch (const std::runtime_error& error) {
        caught = error.what();
      }
      EXPECT_EQ(caught, "record " + std::to_string(throwAt));
      ASSERT_EQ(kept.records.size(), throwAt) << "no record after the one that threw";
      EXPECT_TRUE(std::equal(kept.records.begin(), kept.records.end(), records.begin()));
    }
  }
}

TEST(Pipe, AReadingThatEndsByAnExceptionStillHasItsRecordsTaken) {
  const std::vector<Record> records = madeRecords(1000);
  const Views views(records);
  Kept kept;
  try {
    RecordPipe pipe(kept, 256);
    for (std::size_t index = 0; index < records.size(); ++index) pipe.receive(views[index]);
    throw std::logic_error("the reading failed");
  } catch (const std::logic_error&) {
  }
  EXPECT_TRUE(kept.records == records);
}

// The module's records of a file written as JSON Lines by the writer on the reading thread, and
// through pipes with batches of several sizes: the same bytes.
TEST(Pipe, TheWriterGivesTheSameBytesThroughThePipe) {
  Result<Host, LoadError> host = Host::load();
  ASSERT_TRUE(host) << host.error().path;
  ScratchFolder folder;
  std::string bytes = "id,text,more\r\n";
  for (int record = 1; bytes.size() < 300000; ++record)
    bytes += std::to_string(record) + ",\"say \"\"" + std::string(record % 300, 'x') + "\"\"\r\nand \xC5\x82\"," +
             (record % 7 ? "plain" : "") + "\r\n";
  const std::string path = folder.write("records.csv", bytes);
  struct Written : RecordWork, RecordReceiver {
    explicit Written(std::ostream& stream) : out(stream), writer(out, Encoding::utf8()) {}
    void take(const RecordView& record) override { writer.record(record); }
    bool receive(const RecordView& record) override { return take(record), true; }
    BlockOutput out;
    JsonLinesWriter writer;
  };
  std::ostringstream direct;
  {
    Written written(direct);
    ASSERT_TRUE(host->importRecords(path, ImportOptions(), written));
  }
  ASSERT_GT(direct.str().size(), 300000u);
  for (std::size_t batch : {std::size_t(1), std::size_t(500), std::size_t(8192), RecordPipe::BATCH_BYTES}) {
    for (bool packed : {false, true}) {
      SCOPED_TRACE(std::to_string(batch) + (packed ? ", packed" : ", views"));
      std::ostringstream piped;
      {
        Written written(piped);
        RecordPipe pipe(written, batch);
        if (packed)
          ASSERT_TRUE(host->importRecords(path, ImportOptions(), static_cast<PackedReceiver&>(pipe)));
        else
          ASSERT_TRUE(host->importRecords(path, ImportOptions(), static_cast<RecordReceiver&>(pipe)));
        pipe.finish();
      }
      EXPECT_TRUE(piped.str() == direct.str());
    }
  }
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A file of many batches, with a quoted line end in some records and, when asked, fields longer
// than a batch in a few.
std::string manyBatches(bool longFields, int* count = nullptr) {
  std::string bytes = "number,name,remark\r\n";
  for (int record = 1; bytes.size() < 8000000; ++record, count && ++*count) {
    const std::string remark = record % 11 ? std::string(record % 90, 'r') : "two\r\nlines";
    const std::size_t longer = longFields && record % 4999 == 0 ? RecordPipe::BATCH_BYTES + 100000 : 0;
    bytes += std::to_string(record) + ",name " + std::to_string(record * 7 % 1000) + ",\"" + remark +
             std::string(longer, 'L') + "\"\r\n";
  }
  return bytes;
}

TEST(Pipe, ImportOfAFileOfManyBatchesAgreesWithItselfInEveryForm) {
  ScratchFolder folder;
  int count = 0;
  const std::string path = folder.write("many.csv", manyBatches(true, &count));
  Outcome forward = tabrik({"import", path, "--header"});
  ASSERT_EQ(forward.exit, exitSuccess) << forward.err;
  EXPECT_EQ(forward.err, "");
  const std::vector<std::string> lines = linesOf(forward.out);
  ASSERT_GT(count, 20000);
  ASSERT_EQ(lines.size(), std::size_t(count) + 1);
  EXPECT_EQ(lines[0], "{\"names\":[\"number\",\"name\",\"remark\"],\"width\":3}");
  for (std::size_t index = 1; index < lines.size(); ++index)
    ASSERT_EQ(lines[index].compare(0, 7 + std::to_string(index).size(), "{\"1\":\"" + std::to_string(index) + "\""), 0)
        << "record " << index << " in its place";

  Outcome backward = tabrik({"import", path, "--header", "--previous"});
  ASSERT_EQ(backward.exit, exitSuccess) << backward.err;
  std::vector<std::string> reversed(lines.rbegin(), lines.rend() - 1);
  reversed.insert(reversed.begin(), lines[0]);
  EXPECT_TRUE(linesOf(backward.out) == reversed);

  Outcome last = tabrik({"import", path, "--header", "--last"});
  EXPECT_EQ(last.out, lines[0] + "\n" + lines.back() + "\n");
  const std::size_t middle = lines.size() / 2;
  Outcome one = tabrik({"import", path, "--header", "--record", std::to_string(middle)});
  EXPECT_EQ(one.out, lines[0] + "\n" + lines[middle] + "\n");

  // The table: a header, a rule, then one row a record (a quoted line end shows as an escape);
  // without the long fields, each of which the rows of its column would be padded to.
  int shorterCount = 0;
  const std::string shorter = folder.write("shorter.csv", manyBatches(false, &shorterCount));
  Outcome table = tabrik({"import", shorter, "--header", "--output", "table"});
  ASSERT_EQ(table.exit, exitSuccess) << table.err;
  const std::vector<std::string> rows = linesOf(table.out);
  ASSERT_EQ(rows.size(), std::size_t(shorterCount) + 2);
  const std::size_t names = rows[1].find("  -") + 2, remarks = rows[1].rfind("  -") + 2;
  for (std::size_t index = 2; index < rows.size(); ++index) {
    const std::string& row = rows[index];
    ASSERT_EQ(row.compare(0, std::to_string(index - 1).size() + 1, std::to_string(index - 1) + " "), 0) << index;
    // Each column where the widest cell of the file puts it.
    ASSERT_EQ(row.compare(names - 2, 7, "  name "), 0) << index;
    if (row.size() > remarks) {
      ASSERT_TRUE(row[remarks - 1] == ' ' && row[remarks] != ' ') << index;
    }
  }
  Outcome tableBackward = tabrik({"import", shorter, "--header", "--output", "table", "--previous"});
  std::vector<std::string> reversedRows(rows.rbegin(), rows.rend() - 2);
  reversedRows.insert(reversedRows.begin(), rows.begin(), rows.begin() + 2);
  EXPECT_TRUE(linesOf(tableBackward.out) == reversedRows);
}

#ifndef _WIN32
// The stand-in fails one of the module's reads part way: the records read before it are
// written, as the writer on the reading thread writes them, then the failure is said.
TEST(Pipe, AReadThatFailsPartWayLeavesTheRecordsBeforeItAndTheMessage) {
  ScratchFolder folder;
  const std::string path = folder.write("many.csv", manyBatches(true));
  standinResetCounts();
  Outcome whole = tabrik({"import", path, "--header"});
  ASSERT_EQ(whole.exit, exitSuccess) << whole.err;
  const unsigned operations = standinCallCount(STANDIN_FILE_OPERATION);
  ASSERT_GT(operations, 40u) << "the module reads the file in many windows";

  Result<Host, LoadError> host = Host::load();
  ASSERT_TRUE(host) << host.error().path;
  for (unsigned nth : {operations * 3 / 4, operations - 5}) {
    SCOPED_TRACE(nth);
    standinFailCall(STANDIN_FILE_OPERATION, nth, ERROR_READ_FAULT, 0);
    std::ostringstream expected;
    int16_t status = 0;
    {
      BlockOutput out(expected);
      JsonLinesWriter writer(out, Encoding::utf8());
      ImportOptions options;
      options.header = true;
      options.mapRead = [&](const FieldMap& map) { writer.names(namesOf(map), namesOf(map).size()); };
      struct Direct : RecordReceiver {
        explicit Direct(JsonLinesWriter& writer) : writer(writer) {}
        bool receive(const RecordView& record) override { return writer.record(record), true; }
        JsonLinesWriter& writer;
      } direct(writer);
      Result<FieldMap> map = host->importRecords(path, options, direct);
      ASSERT_FALSE(map);
      status = map.error().status;
    }
    ASSERT_TRUE(standinFaultFired());
    standinFailCall(STANDIN_FILE_OPERATION, nth, ERROR_READ_FAULT, 0);
    Outcome failed = tabrik({"import", path, "--header"});
    ASSERT_TRUE(standinFaultFired());
    standinClearFaults();
    EXPECT_EQ(failed.exit, exitFileFailure);
    EXPECT_EQ(failed.err, "tabrik: " + path + ": " + statusText(status) + " (" + std::to_string(status) + ")\n");
    EXPECT_GT(failed.out.size(), 100000u) << failed.err;
    EXPECT_LT(failed.out.size(), whole.out.size());
    EXPECT_TRUE(failed.out == expected.str());
  }
}
#endif

}  // namespace
}  // namespace tabrik::tool
