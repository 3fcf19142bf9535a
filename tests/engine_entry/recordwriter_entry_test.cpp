// putRecordZOV end to end: an instance set up by the typical export (initialize for writing,
// open), one record pulled from a field source, and the bytes in the file after closeFileZOV.
#include "entryhost.h"

namespace {

using namespace entryhost;

using tabrik::FORMAT_CSV;
using tabrik::FORMAT_TSV;
using tabrik::STATUS_OK;

class RecordWriter : public EntryTest {
 protected:
  // The file that the typical export leaves after one record.
  std::string written(uint32_t formatCode, const ServedRecord& record) {
    std::string path = folder.path("out.txt");
    Session session(path);
    session.beginExport(formatCode);
    EXPECT_EQ(session.putRecord(record), STATUS_OK);
    EXPECT_EQ(session.close(), STATUS_OK);
    return readBytes(path);
  }
};

struct WriteCase {
  const char* name;
  uint32_t formatCode;
  ServedRecord record;
  std::string line;
};

TEST_F(RecordWriter, WritesOneLinePerRecord) {
  const WriteCase cases[] = {
      {"comma format quotes every field", FORMAT_CSV, ServedRecord().text(1, "abc").text(2, "x"), "\"abc\",\"x\"\r\n"},
      {"tab format quotes no plain field", FORMAT_TSV, ServedRecord().text(1, "abc").text(2, "x"), "abc\tx\r\n"},
      {"comma format: an empty text", FORMAT_CSV, ServedRecord().text(1, "").text(2, "x"), "\"\",\"x\"\r\n"},
      {"tab format: an empty text", FORMAT_TSV, ServedRecord().text(1, "").text(2, "x"), "\tx\r\n"},
      {"comma format: a skipped column is empty", FORMAT_CSV, ServedRecord().text(1, "a").text(3, "c"),
       "\"a\",,\"c\"\r\n"},
      {"fields numbered 1 and 4", FORMAT_TSV, ServedRecord().text(1, "a").text(4, "d"), "a\t\t\td\r\n"},
      {"a first field numbered 3", FORMAT_TSV, ServedRecord().text(3, "c"), "\t\tc\r\n"},
      {"a first field numbered 3, comma format", FORMAT_CSV, ServedRecord().text(3, "c"), ",,\"c\"\r\n"},
      {"two fields numbered 1 take columns 1 and 2", FORMAT_TSV, ServedRecord().text(1, "a").text(1, "b"),
       "a\tb\r\n"},
      {"a number below the columns written goes next", FORMAT_CSV,
       ServedRecord().text(2, "b").text(1, "a").text(3, "c"), ",\"b\",\"a\",\"c\"\r\n"},
      {"the record designated at 502 adds empty columns", FORMAT_TSV,
       ServedRecord().text(1, "a").text(2, "b").endAt(5), "a\tb\t\t\r\n"},
      {"the same in the comma format", FORMAT_CSV, ServedRecord().text(1, "a").text(2, "b").endAt(5),
       "\"a\",\"b\",,\r\n"},
      {"a 502 record numbered within the columns adds none", FORMAT_TSV,
       ServedRecord().text(1, "a").text(2, "b").endAt(2), "a\tb\r\n"},
      {"502 at once: an empty line", FORMAT_CSV, ServedRecord(), "\r\n"},
      {"502 at once designating column 3", FORMAT_CSV, ServedRecord().endAt(3), ",\r\n"},
      {"comma format: inner quotes doubled", FORMAT_CSV, ServedRecord().text(1, "a\"b\""), "\"a\"\"b\"\"\"\r\n"},
      {"comma format: delimiters and line ends inside quotes", FORMAT_CSV, ServedRecord().text(1, "a,\tb\r\nc"),
       "\"a,\tb\r\nc\"\r\n"},
      {"bytes above 0x7F as they are", FORMAT_TSV, ServedRecord().text(1, "\x9C\xE9\xFF"), "\x9C\xE9\xFF\r\n"},
      {"'CSVD' is the comma format", tabrik::FORMAT_CSVD, ServedRecord().text(1, "a").text(2, "b"), "\"a\",\"b\"\r\n"},
      {"'TSVD' is the tab format", tabrik::FORMAT_TSVD, ServedRecord().text(1, "a").text(2, "b"), "a\tb\r\n"},
  };
  for (const WriteCase& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(escaped(written(test.formatCode, test.record)), escaped(test.line));
  }
}

struct QuotingCase {
  std::string text;
  bool quoted;
};

// The tab format quotes a text for the characters that the reader would take for structure.
TEST_F(RecordWriter, QuotesInTheTabFormatOnlyWhatNeedsIt) {
  const QuotingCase cases[] = {
      {"a\tb", true},  {"a,b", true},  {"a\rb", true}, {"a\nb", true}, {"a\"b", true},
      {" a", true},    {"a ", true},   {" ", true},    {"a b", false}, {"a\x0B\x01\x7F", false},
      {"\"", true},    {"\xA0", false},
  };
  for (const QuotingCase& test : cases) {
    SCOPED_TRACE(escaped(test.text));
    std::string inner;
    for (char byte : test.text) inner += byte == '"' ? std::string("\"\"") : std::string(1, byte);
    std::string expected = test.quoted ? "\"" + inner + "\"\r\n" : inner + "\r\n";
    EXPECT_EQ(escaped(written(FORMAT_TSV, ServedRecord().text(1, test.text))), escaped(expected));
  }
}

// Only a text value with a length is tested for quoting, and only as far as its length goes; the
// text is written whole either way, inner quotes doubled.
TEST_F(RecordWriter, TestsQuotingOnTheCharactersThatTheLengthCovers) {
  const WriteCase cases[] = {
      {"value type 2", FORMAT_TSV, ServedRecord().value(1, "a\tb", 2, 4), "a\tb\r\n"},
      {"value type 0", FORMAT_TSV, ServedRecord().value(1, " a\"b", 0, 5), " a\"\"b\r\n"},
      {"length 0", FORMAT_TSV, ServedRecord().value(1, "a\tb", 1, 0), "a\tb\r\n"},
      {"length short of the tab", FORMAT_TSV, ServedRecord().value(1, "ab\t", 1, 2), "ab\t\r\n"},
      {"length short of the trailing blank", FORMAT_TSV, ServedRecord().value(1, "ab ", 1, 2), "ab \r\n"},
      {"the last character covered is a blank", FORMAT_TSV, ServedRecord().value(1, "a b", 1, 2), "\"a b\"\r\n"},
      {"length reaching the tab", FORMAT_TSV, ServedRecord().value(1, "ab\t", 1, 3), "\"ab\t\"\r\n"},
      {"a leading blank with length 1", FORMAT_TSV, ServedRecord().value(1, " a", 1, 1), "\" a\"\r\n"},
      {"a length past the terminator stops at it", FORMAT_TSV, ServedRecord().value(1, "ab", 1, 100), "ab\r\n"},
      {"comma format quotes a value type 2 all the same", FORMAT_CSV, ServedRecord().value(1, "a", 2, 0),
       "\"a\"\r\n"},
  };
  for (const WriteCase& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(escaped(written(test.formatCode, test.record)), escaped(test.line));
  }
}

// The source is asked with 0, 0 and -4 after the pointer, until it answers 502.
TEST_F(RecordWriter, CallsTheFieldSourceWithItsFourArguments) {
  Session session(folder.path("arguments.csv"));
  ASSERT_NO_FATAL_FAILURE(session.beginExport(FORMAT_CSV));
  ASSERT_EQ(session.putRecord(ServedRecord().text(1, "a").text(2, "b")), STATUS_OK);
  ASSERT_EQ(sourceArguments().size(), 3u);
  for (const std::vector<int32_t>& arguments : sourceArguments()) {
    EXPECT_EQ(arguments[0], 0);
    EXPECT_EQ(arguments[1], 0);
    EXPECT_EQ(int16_t(uint16_t(uint32_t(arguments[2]))), -4);
  }
  EXPECT_EQ(session.close(), STATUS_OK);
}

// Records go on one after the other; output leaves in whole blocks of 32000 bytes while the file
// is open, and the rest when it is closed.
TEST_F(RecordWriter, WritesEveryByteOfALongExport) {
  std::string path = folder.path("long.tsv");
  Session session(path);
  ASSERT_NO_FATAL_FAILURE(session.beginExport(FORMAT_TSV));
  std::string expected;
  for (int index = 0; index < 9000; ++index) {
    std::string number = std::to_string(index);
    ASSERT_EQ(session.putRecord(ServedRecord().text(1, number).text(2, "x y").text(3, " " + number)), STATUS_OK);
    expected += number + "\tx y\t\" " + number + "\"\r\n";
  }
  ASSERT_GT(expected.size(), 3 * 32000u);
  std::string pending = readBytes(path);
  // A block is written when a byte arrives while a full one is pending.
  EXPECT_EQ(pending.size(), (expected.size() - 1) / 32000 * 32000);
  EXPECT_EQ(pending, expected.substr(0, pending.size()));
  ASSERT_EQ(session.close(), STATUS_OK);
  std::string all = readBytes(path);
  EXPECT_EQ(all.size(), expected.size());
  EXPECT_TRUE(all == expected) << "the closed file differs from the records written";
}

}  // namespace
