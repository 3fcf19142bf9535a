// The mechanisms that let the tool stream: text escaped and decoded a run at a time (checked
// against the code-point forms at every position of a run), JSON Lines read in blocks that split
// lines, and the record spool that spills to a file and splits records across its blocks.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "encoding.h"
#include "json.h"
#include "json_lines_reader.h"
#include "record_spool.h"

namespace tabrik::tool {
namespace {

// Bytes that each need work somewhere: quotation mark, backslash, control bytes, DEL, a lead
// byte with its continuation, a lone continuation byte, a byte that no set holds.
const std::vector<std::string> SPECIALS = {"\"", "\\", "\n", "\r", "\t", "\x01", "\x1F", "\x7F",
                                           "\xC5\x82", "\x80", "\xFF", "\xE2\x82\xAC", "\xED\xA0\x80"};

TEST(Runs, EveryByteNeedingWorkIsFoundAtEveryPositionOfARun) {
  for (const std::string& name : Encoding::names()) {
    const Encoding& encoding = *Encoding::named(name);
    for (const std::string& special : SPECIALS) {
      for (std::size_t position = 0; position <= 40; ++position) {
        std::string bytes(40, 'a');
        bytes.insert(position, special);
        SCOPED_TRACE(name + " at " + std::to_string(position));
        const std::u32string text = encoding.decode(bytes);
        std::string json = "\"";
        encoding.appendJson(json, bytes.data(), bytes.size());
        json += '"';
        std::string expected;
        appendJsonString(expected, text);
        EXPECT_EQ(json, expected);
        std::string display;
        encoding.appendDisplay(display, bytes.data(), bytes.size());
        EXPECT_EQ(display, displayText(text));
      }
    }
  }
}

TEST(Runs, TextFromJsonIsEncodedAsTheCodePointsWouldBe) {
  // UTF-8 as a JSON reader gives it, with surrogates from \u escapes in their three-byte form.
  const struct {
    std::string utf8;
    char32_t codePoint;
  } pieces[] = {{"\xC5\x82", 0x142},   {"\xC3\xB3", 0xF3},        {"\xE2\x82\xAC", 0x20AC},
                {"\xED\xB2\x9F", 0xDC9F}, {"\xED\xA0\x80", 0xD800}, {"\xF0\x9F\x98\x80", 0x1F600},
                {"\x01", 0x01}};
  for (const std::string& name : Encoding::names()) {
    const Encoding& encoding = *Encoding::named(name);
    for (const auto& piece : pieces) {
      for (std::size_t position = 0; position <= 34; ++position) {
        SCOPED_TRACE(name + " at " + std::to_string(position));
        const std::string utf8 = std::string(position, 'z') + piece.utf8 + std::string(34 - position, 'z');
        const std::u32string text = std::u32string(position, U'z') + piece.codePoint + std::u32string(34 - position, U'z');
        std::string expected, bytes;
        char32_t expectedUnwritable = 0, unwritable = 0;
        const bool expectedOk = encoding.encode(text, expected, expectedUnwritable);
        const bool ok = encoding.encodeUtf8(utf8.data(), utf8.size(), bytes, unwritable);
        ASSERT_EQ(ok, expectedOk);
        if (ok)
          EXPECT_EQ(bytes, expected);
        else
          EXPECT_EQ(unwritable, expectedUnwritable);
      }
    }
  }
}

std::vector<Record> recordsOf(JsonLinesReader& reader) {
  std::vector<Record> records;
  RecordView view;
  while (reader.next(view)) {
    Record record;
    for (const FieldView& field : view) {
      EXPECT_EQ(field.bytes[field.size], '\0') << "each field is followed by a zero byte";
      record.push_back(Field{field.number, std::string(field.bytes, field.size)});
    }
    records.push_back(record);
  }
  return records;
}

TEST(JsonLines, LinesSplitAcrossBlocksAreReadWhole) {
  std::string input;
  std::vector<Record> expected;
  std::mt19937 random(5);
  for (int index = 0; index < 200; ++index) {
    const std::string text(random() % 40, char('a' + index % 26));
    const std::string bytes = "x" + text + "\xC5\x82";
    input += index % 3 ? "[\"x" + text + "\\u0142\",\"" + std::to_string(index) + "\"]"
                       : "{\"2\":\"" + std::to_string(index) + "\",\"1\":\"x" + text + "\xC5\x82\"}";
    input += index % 5 ? "\n" : "\r\n\n";
    expected.push_back({{1, bytes}, {2, std::to_string(index)}});
  }
  input += "[\"last, without a line end\"]";
  expected.push_back({{1, "last, without a line end"}});
  for (std::size_t block : {1u, 7u, 64u, 1u << 20}) {
    SCOPED_TRACE(block);
    std::istringstream in(input);
    JsonLinesReader reader(in, Encoding::utf8(), block);
    EXPECT_EQ(recordsOf(reader), expected);
  }
}

TEST(JsonLines, AFaultyLineIsNamedByItsNumberWhereverTheBlocksEnd) {
  const std::string input = "[\"a\"]\n\n[\"b\"]\r\n[\"c\",1]\n[\"d\"]\n";
  for (std::size_t block : {1u, 3u, 1u << 20}) {
    std::istringstream in(input);
    JsonLinesReader reader(in, Encoding::utf8(), block);
    RecordView view;
    ASSERT_TRUE(reader.next(view));
    ASSERT_TRUE(reader.next(view));
    try {
      reader.next(view);
      ADD_FAILURE() << "line 4 is not a record of strings";
    } catch (const InputError& error) {
      EXPECT_EQ(error.message, "line 4, field 2: expected a string, found a number");
    }
  }
}

TEST(JsonLines, LinesThatOnlyTheToolsOwnParserTakesGiveTheSameRecord) {
  // A zero byte escaped, a lone high surrogate refused later by the encoding, an object whose
  // keys are escaped digits, and a record that is the same either way.
  struct Case {
    std::string line;
    Record record;
  } cases[] = {
      {"{\"\\u0031\":\"a\"}", {{1, "a"}}},
      {"[\"\\udcff\\u0041\"]", {{1, "\xFF" "A"}}},
      {"  [ \"a\" , \"\" ]  ", {{1, "a"}, {2, ""}}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.line);
    std::istringstream in(each.line + "\n");
    JsonLinesReader reader(in, Encoding::utf8());
    EXPECT_EQ(recordsOf(reader), std::vector<Record>{each.record});
  }
}

struct Collected : RecordReceiver {
  bool receive(const RecordView& view) override {
    Record record;
    for (const FieldView& field : view) {
      EXPECT_EQ(field.bytes[field.size], '\0');
      record.push_back(Field{field.number, std::string(field.bytes, field.size)});
    }
    records.push_back(record);
    return records.size() != stopAfter;
  }
  std::vector<Record> records;
  std::size_t stopAfter = 0;
};

std::vector<Record> spooledRecords() {
  std::vector<Record> records;
  std::mt19937 random(11);
  for (int index = 0; index < 300; ++index) {
    Record record;
    for (int number = 1 + int(random() % 3); number <= int(random() % 6); ++number)
      record.push_back(Field{int16_t(number), std::string(random() % 30, char('A' + number))});
    if (index == 150) record.push_back(Field{7, std::string(5000, 'L')});  // longer than a block
    records.push_back(record);
  }
  return records;
}

void addAll(RecordSpool& spool, const std::vector<Record>& records) {
  for (const Record& record : records) {
    std::vector<FieldView> views;
    for (const Field& field : record) views.push_back(FieldView{field.number, uint32_t(field.bytes.size()), field.bytes.c_str()});
    spool.add(RecordView{views.data(), views.size()});
  }
}

TEST(Spool, RecordsComeBackInOrderFromMemoryAndFromItsFile) {
  const std::vector<Record> records = spooledRecords();
  for (std::size_t limit : {std::size_t(1) << 24, std::size_t(100), std::size_t(1)}) {
    SCOPED_TRACE(limit);
    RecordSpool spool(limit);
    addAll(spool, records);
    EXPECT_EQ(spool.spilled(), limit < 1000);
    Collected collected;
    spool.replay(collected);
    EXPECT_EQ(collected.records, records);
  }
}

TEST(Spool, AReceiverCanStopTheReplay) {
  const std::vector<Record> records = spooledRecords();
  RecordSpool spool(100);
  addAll(spool, records);
  Collected collected;
  collected.stopAfter = 160;
  spool.replay(collected);
  ASSERT_EQ(collected.records.size(), 160u);
  EXPECT_EQ(collected.records.back(), records[159]);
}

}  // namespace
}  // namespace tabrik::tool
