// The mechanisms that let the tool stream: text escaped and decoded a run at a time (checked
// against the code-point forms at every position of a run, read past its end in whole blocks,
// and written in pieces when it is long), JSON Lines read in blocks that split lines and by a
// shortcut that must agree with the parsers, counting the bytes of the lines handed out.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "block_output.h"
#include "encoding.h"
#include "json.h"
#include "json_lines_reader.h"
#include "json_lines_writer.h"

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

TEST(Runs, TextReadInWholeBlocksPastItsEndIsEscapedAsTextReadToItsEnd) {
  // What follows the text in its padding must change nothing: continuation bytes there must not
  // complete a lead byte at the end of the text, nor quotation marks end a run early.
  std::vector<std::string> specials = SPECIALS;
  specials.push_back("\xC5");
  specials.push_back("\xC5\xC5\x82");
  for (const std::string& name : Encoding::names()) {
    const Encoding& encoding = *Encoding::named(name);
    for (const std::string& special : specials) {
      for (std::size_t position = 0; position <= 40; ++position) {
        for (char padding : {'\x82', '"', 'a'}) {
          std::string bytes(40, 'a');
          bytes.insert(position, special);
          bytes = bytes.substr(0, position + special.size());
          SCOPED_TRACE(name + " at " + std::to_string(position) + " before " + std::to_string(padding & 0xFF));
          std::string expected;
          appendJsonString(expected, encoding.decode(bytes));
          std::string json = "\"";
          encoding.appendJson(json, bytes.data(), bytes.size());
          EXPECT_EQ(json + '"', expected);
          const std::string padded = bytes + std::string(16, padding);
          std::string room(JSON_ROOM_PER_BYTE * bytes.size() + JSON_ROOM_AFTER, '\0');
          char* end = encoding.writeJson(&room[0], padded.data(), bytes.size(), true);
          EXPECT_EQ('"' + std::string(&room[0], end) + '"', expected);
        }
      }
    }
  }
}

TEST(Runs, ALongFieldIsWrittenInPiecesThatCutNoCharacter) {
  // Each pattern, shifted by each of its offsets, puts every byte of it at the end of a piece.
  const std::vector<std::string> patterns = {"a\xC5\x82\xE2\x82\xAC", "\xF0\x9F\x98\x80zz\xC5", "\x82\x82\x82\x82\x82q\"",
                                             "\xE2\x82\xC5\x82\xF0\x9F\x98\x80\x80\n"};
  for (const std::string& name : Encoding::names()) {
    const Encoding& encoding = *Encoding::named(name);
    for (const std::string& pattern : patterns) for (std::size_t shift = 0; shift < pattern.size(); ++shift) {
      SCOPED_TRACE(name + " " + std::to_string(pattern.size()) + " shifted by " + std::to_string(shift));
      std::string text(shift, 'a');
      while (text.size() < 40000) text += pattern;
      std::string expected = "{\"1\":\"";
      encoding.appendJson(expected, text.data(), text.size());
      expected += "\",\"2\":\"x\"}\n";
      const std::string padded = text + std::string(FIELD_PADDING, '\x82') + "x" + std::string(FIELD_PADDING, '\x82');
      const FieldView fields[] = {{1, uint32_t(text.size()), padded.data()}, {2, 1, padded.data() + text.size() + FIELD_PADDING}};
      std::ostringstream out;
      {
        BlockOutput block(out);
        JsonLinesWriter writer(block, encoding);
        writer.record(RecordView{fields, 2});
      }
      EXPECT_TRUE(out.str() == expected);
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

TEST(JsonLines, TheBytesConsumedEndWithEachRecordsLineWhereverTheBlocksEnd) {
  // Empty lines before a record count with it; the last line has no line end.
  const std::string input = "[\"a\"]\n\n\r\n{\"1\":\"bc\"}\r\n[\"" + std::string(300, 'd') + "\"]\n[\"e\"]";
  const std::vector<std::uint64_t> ends = {6, 9 + 12, 9 + 12 + 305, input.size()};
  for (std::size_t block : {1u, 5u, 64u, 1u << 20}) {
    SCOPED_TRACE(block);
    std::istringstream in(input);
    JsonLinesReader reader(in, Encoding::utf8(), block);
    EXPECT_EQ(reader.consumed(), 0u);
    RecordView view;
    std::vector<std::uint64_t> consumed;
    while (reader.next(view)) consumed.push_back(reader.consumed());
    EXPECT_EQ(consumed, ends);
    EXPECT_EQ(reader.consumed(), input.size());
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

// The records of input, or the message of the error that it ends with, after them.
std::string readAll(const std::string& input, const Encoding& encoding) {
  std::istringstream in(input);
  JsonLinesReader reader(in, encoding, 256);
  std::string out;
  try {
    for (const Record& record : recordsOf(reader)) {
      for (const Field& field : record) out += std::to_string(field.number) + "=" + field.bytes + ";";
      out += "\n";
    }
  } catch (const InputError& error) {
    out += "error: " + error.message;
  }
  return out;
}

TEST(JsonLines, LinesOfTheCommonShapeGiveWhatTheParsersGive) {
  // A line that begins with a space is never read by the shortcut, so the parsers decide it;
  // the same line without the space may be taken by the shortcut, and must come out the same.
  const std::vector<std::string> pieces = {"a",     "\\\"",   "\\\\",   "\\/",     "\\b\\f\\n\\r\\t", "\xC5\x82",
                                           "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC5",  "\x82", "\\u0142", "\\u0000",
                                           "\x01",  "\\x",    "\xED\xB2\x80", "0123456789abcdef"};
  std::mt19937 random(3);
  auto text = [&] {
    std::string value;
    for (std::size_t count = random() % 6; count; --count) value += pieces[random() % pieces.size()];
    return value;
  };
  std::vector<std::string> lines = {"{}", "[]", "{\"32767\":\"a\"}", "{\"32768\":\"a\"}", "{\"01\":\"a\"}",
                                    "{\"123456\":\"a\"}", "{\"1\":\"a\",\"1\":\"b\"}", "{\"2\":\"b\",\"1\":\"a\"}",
                                    "{\"1\":\"a\"} ", "{\"1\":\"a\"}x", "{\"1\":\"a\",}", "[\"a\",\"b\"", "{\"1\":1}",
                                    "{\"\":\"a\"}", "[[\"a\"]]", "{\"1\" :\"a\"}"};
  for (int index = 0; index < 400; ++index) {
    const bool object = index % 2;
    std::string line(1, object ? '{' : '[');
    int number = 0;
    for (std::size_t count = random() % 5; count; --count) {
      if (line.size() > 1) line += ',';
      number += 1 + int(random() % (index % 7 ? 3 : 40000));
      if (object) line += "\"" + std::to_string(index % 11 ? number : int(random() % 4) + 1) + "\":";
      line += "\"" + text() + "\"";
    }
    lines.push_back(line + (object ? '}' : ']'));
  }
  for (const std::string& name : Encoding::names()) {
    const Encoding& encoding = *Encoding::named(name);
    for (const std::string& line : lines) {
      SCOPED_TRACE(name + ": " + line);
      const std::string parsed = readAll(" " + line + "\n", encoding);
      // The parsers count the columns of an error from the space.
      std::string expected = parsed;
      const std::size_t column = expected.find(" at column ");
      if (column != std::string::npos) expected = expected.substr(0, column);
      std::string taken = readAll(line + "\n", encoding);
      if (column != std::string::npos) taken = taken.substr(0, taken.find(" at column "));
      EXPECT_EQ(taken, expected);
    }
  }
  EXPECT_EQ(readAll("{\"1\":\"a\\\"b\\\\c\\/d\\te\xC5\x82\",\"3\":\"\"}\n[\"x\"]\n", Encoding::utf8()),
            "1=a\"b\\c/d\te\xC5\x82;3=;\n1=x;\n");
}

}  // namespace
}  // namespace tabrik::tool
