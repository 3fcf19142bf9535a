// The writer and the reader hold together: random records exported by the reference host through
// putRecordZOV and imported again through getRecordZOV give back every non-empty field with its
// number and its bytes, in both formats. The texts use every byte value from 1 to 255 (code page
// 1250 is single-byte, so every byte is a character of its own), begin and end with blanks, hold
// delimiters, quotation marks and line ends; records run up to a few hundred fields, with empty
// fields and skipped columns among them. The seed is fixed; a longer run is the fuzzer's.
#include <algorithm>
#include <random>
#include <set>

#include "entryhost.h"

namespace {

using namespace entryhost;

constexpr int RECORDS_PER_FORMAT = 2500;
// The content test reads the first 32000 bytes of a file before the module reads it at all.
constexpr std::size_t RECOGNIZED_SAMPLE = 32000;
constexpr uint32_t COMMA_SEED = 20261222;
constexpr uint32_t TAB_SEED = 20261223;

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  // Columns numbered from 1, some left out (written as empty columns), some with an empty text;
  // anyByte false keeps to the bytes that the content test accepts in a file's first 32000.
  tabrik::Record record(bool anyByte) {
    int columns = columnCount();
    tabrik::Record record;
    if (chance(3)) {
      // A record without text: no field at all, or empty texts only.
      if (chance(50))
        for (int16_t number = 1; number <= columns; ++number) record.push_back({number, ""});
      return record;
    }
    for (int16_t number = 1; number <= columns; ++number) {
      if (chance(10)) continue;
      record.push_back({number, chance(15) ? std::string() : text(anyByte)});
    }
    return record;
  }

  // Two short fields with text: a delimiter outside quotes and a line end early in the file.
  tabrik::Record firstRecord() { return {{1, bytes(false, between(1, 12))}, {2, bytes(false, between(1, 12))}}; }

 private:
  bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random_) < percent; }
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  int columnCount() {
    int kind = between(0, 99);
    if (kind < 60) return between(1, 8);
    if (kind < 92) return between(9, 40);
    return between(41, 400);
  }

  char byte(bool anyByte) {
    // The content test rejects the control bytes 1 to 6 and 14 to 31.
    for (;;) {
      int value = between(1, 255);
      if (anyByte || (value >= 7 && value <= 13) || value >= 32) return char(value);
    }
  }

  std::string bytes(bool anyByte, int count) {
    std::string text;
    for (int index = 0; index < count; ++index) text += byte(anyByte);
    return text;
  }

  std::string text(bool anyByte) {
    static const char structure[] = {'\t', '\r', '\n', '"', ',', ' ', 'a'};
    switch (between(0, 9)) {
      case 0:
      case 1:
      case 2:
      case 3: return bytes(anyByte, between(1, 12));
      case 4:
      case 5: {
        std::string text;
        for (int count = between(1, 8); count > 0; --count) text += structure[between(0, sizeof structure - 1)];
        return text;
      }
      case 6: {
        std::string inner = bytes(anyByte, between(0, 6));
        int edges = between(1, 3);
        return (edges & 1 ? " " : "") + inner + (edges & 2 ? " " : "");
      }
      case 7: return "\"" + bytes(anyByte, between(0, 6)) + "\"";
      case 8:
        // Now and then a field longer than the reader's 32000-byte window and field buffer.
        if (between(0, 999) == 0) return bytes(anyByte, between(32001, 70000));
        return chance(10) ? bytes(anyByte, between(100, 3000)) : bytes(anyByte, between(13, 40));
      default: return std::string(1, byte(anyByte));
    }
  }

  std::mt19937 random_;
};

// What the import gives back of a record: its non-empty fields, since the reader counts an empty
// field in the numbering but delivers nothing for it. A record without any is written as a line
// without text (an empty line, or delimiters and empty quotes only), which the reader passes
// over: it gives back no record at all.
std::vector<tabrik::Record> readable(const std::vector<tabrik::Record>& records) {
  std::vector<tabrik::Record> kept;
  for (const tabrik::Record& record : records) {
    tabrik::Record fields;
    for (const tabrik::Field& field : record)
      if (!field.bytes.empty()) fields.push_back(field);
    if (!fields.empty()) kept.push_back(fields);
  }
  return kept;
}

// The columns that the reader's statistics count for the record's line: up to its last field,
// and the one empty field of an empty line.
int16_t columnsOf(const tabrik::Record& record) { return record.empty() ? 1 : record.back().number; }

// The file begins with records of the bytes that the content test accepts, as many as fill its
// sample (the bytes of their texts and delimiters alone already do), so that the module takes the
// file for what it is; the first record's delimiter names the format. The rest use every byte.
std::vector<tabrik::Record> randomRecords(uint32_t seed) {
  Generator generator(seed);
  std::vector<tabrik::Record> records;
  std::size_t leadIn = 0;
  for (tabrik::Record record = generator.firstRecord(); leadIn < RECOGNIZED_SAMPLE; record = generator.record(false)) {
    for (const tabrik::Field& field : record) leadIn += field.bytes.size() + 1;
    records.push_back(record);
  }
  while (records.size() < std::size_t(RECORDS_PER_FORMAT)) records.push_back(generator.record(true));
  return records;
}

// The records hold what the property claims to cover.
void expectCoverage(const std::vector<tabrik::Record>& records) {
  std::set<unsigned char> values;
  bool leadingBlank = false, trailingBlank = false, emptyAmongFields = false, recordWithoutText = false,
       longerThanTheWindow = false;
  int16_t widest = 0;
  for (const tabrik::Record& record : records) {
    bool text = false;
    for (const tabrik::Field& field : record) {
      values.insert(field.bytes.begin(), field.bytes.end());
      text = text || !field.bytes.empty();
      leadingBlank = leadingBlank || (!field.bytes.empty() && field.bytes.front() == ' ');
      trailingBlank = trailingBlank || (!field.bytes.empty() && field.bytes.back() == ' ');
      emptyAmongFields = emptyAmongFields || (field.bytes.empty() && record.size() > 1);
      longerThanTheWindow = longerThanTheWindow || field.bytes.size() > 32000;
    }
    recordWithoutText = recordWithoutText || !text;
    widest = std::max(widest, columnsOf(record));
  }
  EXPECT_EQ(values.size(), 255u) << "every byte value from 1 to 255";
  EXPECT_TRUE(leadingBlank && trailingBlank && emptyAmongFields && recordWithoutText && longerThanTheWindow);
  EXPECT_GE(widest, 300);
}

class RoundTrip : public EntryTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RoundTrip, GivesBackEveryNonEmptyField) {
  const uint32_t formatCode = GetParam();
  const std::vector<tabrik::Record> records = randomRecords(formatCode == tabrik::FORMAT_CSV ? COMMA_SEED : TAB_SEED);
  ASSERT_NO_FATAL_FAILURE(expectCoverage(records));
  std::string path = folder.path("roundtrip.txt");

  tabrik::ExportOptions exportOptions;
  exportOptions.formatCode = formatCode;
  auto exported = host().exportFile(path, exportOptions, records);
  ASSERT_TRUE(exported.ok()) << exported.error().step << " " << exported.error().status << " "
                             << exported.error().detail;

  std::vector<tabrik::Record> imported;
  std::vector<unsigned> progress;
  tabrik::ImportOptions importOptions;
  importOptions.progress = [&](unsigned percent) { progress.push_back(percent); };
  auto map = host().importFile(path, importOptions, [&](tabrik::Record&& record) { imported.push_back(record); });
  ASSERT_TRUE(map.ok()) << map.error().step << " " << map.error().status;
  EXPECT_EQ(map->formatCode, formatCode);

  const std::vector<tabrik::Record> expected = readable(records);
  EXPECT_EQ(imported.size(), expected.size());
  auto differ = std::mismatch(expected.begin(), expected.end(), imported.begin(), imported.end());
  if (differ.first != expected.end() || differ.second != imported.end()) {
    std::size_t index = std::size_t(differ.first - expected.begin());
    ADD_FAILURE() << "record " << index + 1 << " of those with text differs:\n  written "
                  << (differ.first != expected.end() ? shown(*differ.first) : "nothing") << "\n  read    "
                  << (differ.second != imported.end() ? shown(*differ.second) : "nothing");
  }

  // One generated name per column of the widest line.
  int16_t widest = 0;
  for (const tabrik::Record& record : records) widest = std::max(widest, columnsOf(record));
  ASSERT_EQ(map->fields.size(), std::size_t(widest));
  for (std::size_t index = 0; index < map->fields.size(); ++index) {
    EXPECT_EQ(map->fields[index].number, int16_t(index + 1));
    EXPECT_EQ(map->fields[index].name, "Pole " + std::to_string(index + 1));
  }

  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100u);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, RoundTrip, ::testing::Values(tabrik::FORMAT_CSV, tabrik::FORMAT_TSV),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return std::string(info.param == tabrik::FORMAT_CSV ? "Comma" : "Tab");
                         });

}  // namespace
