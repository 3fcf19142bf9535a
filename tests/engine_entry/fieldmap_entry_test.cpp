// getMapInfoZOV and putMapInfoZOV end to end: the field map that the reference host reads on
// import, the MapInfo block and copyFieldDef as the host receives them, and the header row that
// the typical export writes.
#include <cstring>

#include "entryhost.h"

namespace {

using namespace entryhost;

using tabrik::FORMAT_CSV;
using tabrik::FORMAT_TSV;
using tabrik::STATUS_END_OF_FILE;
using tabrik::STATUS_END_OF_RECORD;
using tabrik::STATUS_OK;

// Adds nothing to EntryTest; its own name groups the tests below into one suite that shares that
// fixture.
class FieldMap : public EntryTest {};

// The definitions as "1:Name 2:Age".
std::string shown(const std::vector<tabrik::FieldDef>& definitions) {
  std::string text;
  // A blank goes before each definition but the first. strnlen stops at the end of the name array,
  // so a name without a zero byte is still read within bounds. An empty name leaves just the
  // number and colon, which is why the empty header cell shows as "2:" in "1:Name 2: 3:Age".
  for (const tabrik::FieldDef& definition : definitions)
    text += (text.empty() ? "" : " ") + std::to_string(definition.fieldNumber) + ":" +
            escaped(std::string(definition.name, strnlen(definition.name, sizeof definition.name)));
  return text;
}

// Everything but the number and the name is the module's default; the name is zero-padded.
void expectDefaultWords(const tabrik::FieldDef& definition) {
  // word4 has to be 1 here, so a caller whose record rightly carries another value checks that
  // first and then sets it to 1, as the copyFieldDef test does.
  EXPECT_EQ(definition.word2, 0);
  EXPECT_EQ(definition.word4, 1);
  EXPECT_EQ(definition.word6, 1);
  EXPECT_EQ(definition.word8, 0);
  EXPECT_EQ(definition.word10, -4);
  EXPECT_EQ(definition.word12, -4);
  EXPECT_EQ(definition.word14, 0);
  EXPECT_EQ(definition.word16, 256u);
  EXPECT_EQ(definition.word28, 1);
  for (uint8_t byte : definition.zero20) EXPECT_EQ(byte, 0);
  for (uint8_t byte : definition.zero30) EXPECT_EQ(byte, 0);
  std::size_t length = strnlen(definition.name, sizeof definition.name);
  EXPECT_LE(length, 62u);
  // The check runs from the first zero byte to the end of the array, so bytes left behind the name
  // fail it, such as the 0xEE fill of the copyFieldDef test.
  for (std::size_t index = length; index < sizeof definition.name; ++index) EXPECT_EQ(definition.name[index], 0);
}

// One file and the definitions expected from it, written in the form that shown() gives.
struct NamesCase {
  const char* name;
  std::string bytes;
  bool header;
  const char* definitions;
};

TEST_F(FieldMap, NamesHeaderCellsThenGeneratedColumns) {
  // The number of definitions follows the widest record and not the header. In the first case the
  // header has two cells and "a,b,c" has three fields, so column 3 gets the generated name "Pole
  // 3". In the comma case only the blank before Age is dropped; the one after it stays, hence the
  // two blanks before "3:" in the expected text.
  const NamesCase cases[] = {
      {"header names, then one generated for the widest record", "Name,Age\r\na,b,c\r\nd\r\n", true,
       "1:Name 2:Age 3:Pole 3"},
      {"no header: generated names only", "a,b\r\nc\r\n", false, "1:Pole 1 2:Pole 2"},
      {"an empty header cell keeps its number", "Name,,Age\r\na,b\r\n", true, "1:Name 2: 3:Age"},
      {"the header line counts as the widest record", "A,B,C\r\nx\r\ny\r\n", true, "1:A 2:B 3:C"},
      {"comma format: quotes removed, leading blanks dropped", "\"N,1\", Age \r\na,b,c\r\n", true,
       "1:N,1 2:Age  3:Pole 3"},
      {"tab format: blanks are name text", "Name\t Age \r\na\tb\tc\r\n", true, "1:Name 2: Age  3:Pole 3"},
      {"names in the ANSI code page's bytes", "Wiek,Miasto\xB9\r\na,b\r\n", true, "1:Wiek 2:Miasto\\xB9"},
  };
  for (const NamesCase& test : cases) {
    SCOPED_TRACE(test.name);
    auto map = host().fieldMap(folder.write("map.csv", test.bytes), test.header);
    ASSERT_TRUE(map.ok()) << map.error().step << " " << map.error().status;
    std::vector<tabrik::FieldDef> definitions;
    // shown() takes bare FieldDef records, so the record is taken out of each field that the host
    // returns.
    for (const tabrik::FieldDefinition& field : map->fields) definitions.push_back(field.record);
    EXPECT_EQ(shown(definitions), test.definitions);
    for (const tabrik::FieldDef& definition : definitions) expectDefaultWords(definition);
  }
}

TEST_F(FieldMap, CutsAHeaderNameTo62Bytes) {
  std::string cell;
  // The letters run A to Z over and over, so neighbouring bytes differ and a shifted copy would
  // show. The last byte kept is index 61, and 61 % 26 = 9 gives 'J'.
  for (int index = 0; index < 70; ++index) cell += char('A' + index % 26);
  auto map = host().fieldMap(folder.write("long.csv", cell + ",b\r\nc,d\r\n"), true);
  ASSERT_TRUE(map.ok()) << map.error().step << " " << map.error().status;
  ASSERT_EQ(map->fields.size(), 2u);
  EXPECT_EQ(map->fields[0].name, cell.substr(0, 62));
  // Besides the default words this proves that the bytes from offset 62 on are zero, so the cut
  // name leaves no rest of the cell behind.
  expectDefaultWords(map->fields[0].record);
  EXPECT_EQ(map->fields[1].name, "b");
}

// The expected counts stand in the order record count, longest field, longest record, most fields,
// fewest fields.
struct StatisticsCase {
  const char* name;
  std::string bytes;
  bool header;
  Statistics statistics;
  const char* definitions;
};

// The statistics that the module keeps for the reader, read through the plug-in slot; the stream
// stands at the top of the file afterwards.
TEST_F(FieldMap, GathersTheStatisticsOfEveryRecord) {
  // Lengths count field text alone, without separators or enclosing quotes. In the last case the
  // first record holds abc and a single quote mark, so the longest field is 3 and the longest
  // record 3 + 1 = 4. The second record has four fields, two of them empty, which gives 4 as the
  // most fields and 2 as the fewest.
  const StatisticsCase cases[] = {
      {"an empty line is no record", "a,b\r\n\r\nc\r\n", false, {2, 1, 2, 2, 1}, "1:Pole 1 2:Pole 2"},
      {"the header line is a record", "A,B,C\r\nx\r\ny\r\n", true, {3, 1, 3, 3, 1}, "1:A 2:B 3:C"},
      {"quoted text counts without its quotes", "\"abc\",\"\"\"\"\r\nd,,,e\r\n", false, {2, 3, 4, 4, 2},
       "1:Pole 1 2:Pole 2 3:Pole 3 4:Pole 4"},
  };
  for (const StatisticsCase& test : cases) {
    SCOPED_TRACE(test.name);
    Session session(folder.write("stats.csv", test.bytes));
    // A fatal assertion inside a helper returns only from that helper. The macro ends this test as
    // well, so the calls below do not run on an instance that was not set up.
    ASSERT_NO_FATAL_FAILURE(session.recognizeAndInitialize());
    ASSERT_EQ(session.openForMap(), STATUS_OK);
    tabrik::MapInfo map{};
    // The flag is input to getMapInfo and must be set before the call; it decides whether the
    // first line gives names.
    map.hasHeaderRow = test.header ? 1 : 0;
    std::vector<tabrik::FieldDef> definitions;
    ASSERT_EQ(session.getMapInfo(&map, definitions), STATUS_OK);
    EXPECT_EQ(shown(definitions), test.definitions);
    Statistics stats = session.statistics();
    EXPECT_EQ(stats.recordCount, test.statistics.recordCount);
    EXPECT_EQ(stats.longestField, test.statistics.longestField);
    EXPECT_EQ(stats.longestRecord, test.statistics.longestRecord);
    EXPECT_EQ(stats.maxFields, test.statistics.maxFields);
    EXPECT_EQ(stats.minFields, test.statistics.minFields);
    EXPECT_EQ(session.recordNumber(), 0);
    EXPECT_EQ(session.streamPosition(), 0u);
    EXPECT_EQ(session.close(), STATUS_OK);
  }
}

// The module recognizes no empty file, so the instance is made while the file still holds a line,
// and the file is emptied before the map is read.
TEST_F(FieldMap, GivesNoDefinitionForAnEmptyFile) {
  for (bool header : {false, true}) {
    SCOPED_TRACE(header ? "header flag set" : "header flag clear");
    std::string path = folder.write("empty.csv", "a,b\r\nc,d\r\n");
    Session session(path);
    ASSERT_NO_FATAL_FAILURE(session.recognizeAndInitialize());
    // The session already exists and keeps the path, so the file that openForMap finds next is the
    // empty one.
    folder.write("empty.csv", "");
    ASSERT_EQ(session.openForMap(), STATUS_OK);
    tabrik::MapInfo map{};
    map.hasHeaderRow = header ? 1 : 0;
    std::vector<tabrik::FieldDef> definitions;
    ASSERT_EQ(session.getMapInfo(&map, definitions), STATUS_OK);
    EXPECT_EQ(shown(definitions), "");
    Statistics stats = session.statistics();
    EXPECT_EQ(stats.recordCount, 0u);
    EXPECT_EQ(stats.longestField, 0u);
    EXPECT_EQ(stats.longestRecord, 0u);
    EXPECT_EQ(stats.maxFields, 0);
    // The smallest field count must come out as 0 too, not as some high starting value of a search
    // for the minimum.
    EXPECT_EQ(stats.minFields, 0);
    EXPECT_EQ(session.close(), STATUS_OK);
  }
}

// The host's map: the module's words where it writes them, the host's bytes everywhere else.
void expectMapWords(const tabrik::MapInfo& map, uint8_t hostByte) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&map);
  // Puts a word together from two bytes, low byte first, so the check rests on offsets in the
  // block and not on the member names.
  auto word = [&](std::size_t offset) { return uint16_t(bytes[offset] | bytes[offset + 1] << 8); };
  // Multiplying by 0x101 repeats the byte in both halves: 0xA5 becomes 0xA5A5, the value of a word
  // that the module left alone.
  const uint16_t hostWord = uint16_t(hostByte * 0x101);
  EXPECT_EQ(word(0), hostWord);
  EXPECT_EQ(word(2), 1);
  EXPECT_EQ(word(4), 1);
  EXPECT_EQ(word(6), 64);
  EXPECT_EQ(word(8), 1);
  EXPECT_EQ(word(10), hostWord) << "the header flag is the host's";
  EXPECT_EQ(word(12), 0);
  EXPECT_EQ(word(14), 7);
  EXPECT_EQ(word(16), 0);
  EXPECT_EQ(word(18), 1);
  // The address has no fixed value to compare with, so only its presence is checked here;
  // OffersCopyFieldDefToTheHost calls through it.
  EXPECT_NE(map.copyFieldDef, nullptr);
  // The three loops meet at 52 and 566, so a zeroed area that starts or ends one byte off fails in
  // one of them. The offset is printed to tell which byte it was.
  for (std::size_t offset = 24; offset < 52; ++offset) EXPECT_EQ(bytes[offset], hostByte) << offset;
  for (std::size_t offset = 52; offset < 566; ++offset) EXPECT_EQ(bytes[offset], 0) << offset;
  for (std::size_t offset = 566; offset < sizeof map; ++offset) EXPECT_EQ(bytes[offset], hostByte) << offset;
}

TEST_F(FieldMap, WritesItsWordsIntoTheHostsMap) {
  // Reading, with the header flag set by the host's pattern (not 0).
  Session reading(folder.write("words.csv", "a,b\r\nc,d\r\n"));
  ASSERT_NO_FATAL_FAILURE(reading.recognizeAndInitialize());
  ASSERT_EQ(reading.openForMap(), STATUS_OK);
  tabrik::MapInfo map;
  std::memset(&map, 0xA5, sizeof map);
  std::vector<tabrik::FieldDef> definitions;
  ASSERT_EQ(reading.getMapInfo(&map, definitions), STATUS_OK);
  expectMapWords(map, 0xA5);
  // The names come from the first line because the flag word 0xA5A5 is not 0. With the flag clear
  // the same file would give "Pole 1" and "Pole 2".
  EXPECT_EQ(shown(definitions), "1:a 2:b");
  EXPECT_EQ(reading.close(), STATUS_OK);

  // Writing: the same words, no definition goes to the sink, and the output goes on untouched.
  Session writing(folder.path("words.tsv"));
  ASSERT_NO_FATAL_FAILURE(writing.beginExport(FORMAT_TSV));
  // One record goes out before getMapInfo and one after it, so anything the call added to the
  // output or disturbed in it would show in the file's bytes.
  ASSERT_EQ(writing.putRecord(ServedRecord().text(1, "a").text(2, "b")), STATUS_OK);
  // A second pattern also catches a module write that happened to equal the first one.
  std::memset(&map, 0x5A, sizeof map);
  // The vector still holds the two definitions from reading and would fail the check for emptiness
  // below.
  definitions.clear();
  ASSERT_EQ(writing.getMapInfo(&map, definitions), STATUS_OK);
  expectMapWords(map, 0x5A);
  EXPECT_TRUE(definitions.empty());
  ASSERT_EQ(writing.putRecord(ServedRecord().text(1, "c")), STATUS_OK);
  EXPECT_EQ(writing.close(), STATUS_OK);
  EXPECT_EQ(readBytes(folder.path("words.tsv")), "a\tb\r\nc\r\n");
}

// copyFieldDef, called by the host through the address in its map, builds a default record
// with the source's number and name, and the source's word at offset 4.
TEST_F(FieldMap, OffersCopyFieldDefToTheHost) {
  Session session(folder.path("copy.csv"));
  ASSERT_NO_FATAL_FAILURE(session.beginExport(FORMAT_CSV));
  tabrik::MapInfo map{};
  std::vector<tabrik::FieldDef> definitions;
  ASSERT_EQ(session.getMapInfo(&map, definitions), STATUS_OK);
  ASSERT_NE(map.copyFieldDef, nullptr);

  tabrik::FieldDef source;
  // The source's other words become 0x3333, so a plain copy of the whole record would fail the
  // default checks. The target's different fill shows whatever the call leaves unwritten.
  std::memset(&source, 0x33, sizeof source);
  source.fieldNumber = 7;
  source.word4 = 0;
  // Seven bytes take the closing zero along. Behind it the source still holds 0x33, so the copy
  // has to stop at the zero and pad the rest itself.
  std::memcpy(source.name, "Miasto", 7);
  tabrik::FieldDef copy;
  std::memset(&copy, 0xEE, sizeof copy);
  EXPECT_EQ(tabrik::statusOf(map.copyFieldDef(&source, &copy)), 0);
  EXPECT_EQ(copy.fieldNumber, 7);
  EXPECT_EQ(copy.word4, 0);
  // The source's 0 has been checked just above; with 1 put in its place the shared check can cover
  // the remaining words.
  copy.word4 = 1;
  expectDefaultWords(copy);
  EXPECT_STREQ(copy.name, "Miasto");

  std::string longName(70, 'n');
  // The 70 letters and their closing zero go in; the copy must keep 62 of them. The target is not
  // refilled and still holds "Miasto" from the first call.
  std::memcpy(source.name, longName.c_str(), longName.size() + 1);
  source.word4 = 1;
  EXPECT_EQ(tabrik::statusOf(map.copyFieldDef(&source, &copy)), 0);
  expectDefaultWords(copy);
  EXPECT_EQ(std::string(copy.name), longName.substr(0, 62));
  EXPECT_EQ(session.close(), STATUS_OK);
}

// The source serves the names in order and then answers with finalStatus. With nullSource set, no
// source is passed at all.
struct HeaderRowCase {
  const char* name;
  uint32_t formatCode;
  bool header;
  bool nullSource;
  std::vector<std::pair<int16_t, std::string>> names;
  int32_t finalStatus;
  std::string row;
};

// The header row that putMapInfoZOV writes at the top of a new file.
TEST_F(FieldMap, WritesTheHeaderRowFromTheNameSource) {
  // A skipped number and an empty name differ in comma format: numbers 1 and 3 leave nothing
  // between the commas, while an empty name for number 1 is written as a pair of quotes. The final
  // status decides the line end: 502 after a name closes the row with CR LF, 501 leaves it open.
  const HeaderRowCase cases[] = {
      {"comma format", FORMAT_CSV, true, false, {{1, "A"}, {2, "B"}}, STATUS_END_OF_RECORD, "\"A\",\"B\"\r\n"},
      {"tab format", FORMAT_TSV, true, false, {{1, "A"}, {2, "B"}}, STATUS_END_OF_RECORD, "A\tB\r\n"},
      {"names 1 and 3, comma format", FORMAT_CSV, true, false, {{1, "A"}, {3, "C"}}, STATUS_END_OF_RECORD,
       "\"A\",,\"C\"\r\n"},
      {"names 1 and 3, tab format", FORMAT_TSV, true, false, {{1, "A"}, {3, "C"}}, STATUS_END_OF_RECORD,
       "A\t\tC\r\n"},
      {"a first name numbered 3", FORMAT_TSV, true, false, {{3, "C"}}, STATUS_END_OF_RECORD, "\t\tC\r\n"},
      {"tab format quotes what needs it", FORMAT_TSV, true, false, {{1, " A"}, {2, "a\"b"}, {3, "x,y"}, {4, "p q"}},
       STATUS_END_OF_RECORD, "\" A\"\t\"a\"\"b\"\t\"x,y\"\tp q\r\n"},
      {"an empty name, comma format", FORMAT_CSV, true, false, {{1, ""}, {2, "B"}}, STATUS_END_OF_RECORD,
       "\"\",\"B\"\r\n"},
      {"502 at once writes nothing", FORMAT_CSV, true, false, {}, STATUS_END_OF_RECORD, ""},
      {"a null source writes nothing", FORMAT_CSV, true, true, {}, STATUS_END_OF_RECORD, ""},
      {"501 after one name: no line end, comma format", FORMAT_CSV, true, false, {{1, "A"}}, STATUS_END_OF_FILE,
       "\"A\""},
      {"501 after one name: no line end, tab format", FORMAT_TSV, true, false, {{1, "A"}}, STATUS_END_OF_FILE, "A"},
      {"header flag clear writes nothing", FORMAT_CSV, false, false, {{1, "A"}}, STATUS_END_OF_RECORD, ""},
  };
  for (const HeaderRowCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case uses the same path, so those that expect an empty row also need the bytes of the
    // case before them to be gone.
    std::string path = folder.path("header.out");
    {
      Session session(path);
      ASSERT_NO_FATAL_FAILURE(session.beginExport(test.formatCode));
      ServedNames names;
      for (const auto& name : test.names) names.names.push_back(nameDef(name.first, name.second));
      names.finalStatus = test.finalStatus;
      tabrik::MapInfo map;
      std::memset(&map, 0xA5, sizeof map);
      map.hasHeaderRow = test.header ? 1 : 0;
      // The snapshot is taken after the flag is set, so the comparison below sees only what
      // putMapInfo itself changes.
      tabrik::MapInfo before = map;
      EXPECT_EQ(session.putMapInfo(test.nullSource ? nullptr : &names, &map), STATUS_OK);
      EXPECT_EQ(std::memcmp(&before, &map, sizeof map), 0) << "putMapInfoZOV writes nothing into the map";
      for (const std::vector<int32_t>& arguments : sourceArguments())
        EXPECT_EQ(int16_t(uint16_t(uint32_t(arguments[0]))), -4);
      EXPECT_EQ(session.close(), STATUS_OK);
    }
    // The inner block has ended, so the session is closed and destroyed before the file is read.
    EXPECT_EQ(escaped(readBytes(path)), escaped(test.row));
  }
}

// The typical export with a header row, then the typical import of the file with the header flag:
// names and records come back.
TEST_F(FieldMap, ExportsAndImportsAHeaderRow) {
  struct Case {
    uint32_t formatCode;
    std::string file;
  };
  // Comma format quotes all names and values here. Tab format quotes only "Wiek ", whose blank at
  // the end calls for it, and that blank must survive the way back.
  const Case cases[] = {
      {FORMAT_CSV, "\"Name\",\"Wiek \"\r\n\"a\",\"1\"\r\n\"b\",\"2\"\r\n"},
      {FORMAT_TSV, "Name\t\"Wiek \"\r\na\t1\r\nb\t2\r\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(escaped(test.file));
    std::string path = folder.path("people.txt");
    tabrik::ExportOptions options;
    options.formatCode = test.formatCode;
    options.header = true;
    options.names = {"Name", "Wiek "};
    std::vector<tabrik::Record> records = {{{1, "a"}, {2, "1"}}, {{1, "b"}, {2, "2"}}};
    auto exported = host().exportFile(path, options, records);
    ASSERT_TRUE(exported.ok()) << exported.error().step << " " << exported.error().status;
    EXPECT_EQ(escaped(readBytes(path)), escaped(test.file));

    // Only the header flag is given. No format is named, so the format code checked below is the
    // one that the import found in the file.
    tabrik::ImportOptions import;
    import.header = true;
    std::vector<tabrik::Record> read;
    auto imported = host().importFile(path, import, [&](tabrik::Record&& record) { read.push_back(record); });
    ASSERT_TRUE(imported.ok()) << imported.error().step << " " << imported.error().status;
    EXPECT_EQ(imported->formatCode, test.formatCode);
    ASSERT_EQ(imported->fields.size(), 2u);
    EXPECT_EQ(imported->fields[0].name, "Name");
    EXPECT_EQ(imported->fields[1].name, "Wiek ");
    EXPECT_TRUE(read == records);
  }
}

}  // namespace
