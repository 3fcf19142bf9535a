// The reference host against the built module: KOLVEX.DLL's copies of the reports, the host's
// own definitions of the records checked against what the module writes into them, and records
// that go out through the export and come back through the import unchanged.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <random>

#include "tabrik/host.h"
#include "tabrik/short_fields.h"
#include "tabrik/kolvex.h"
#include "heldopen.h"
#include "testfiles.h"

namespace tabrik {
namespace {

// TABRIK_EXAMPLES is a macro that must stand for the folder of the example files. The forward
// slash suits Windows file calls too.
std::string example(const std::string& name) { return std::string(TABRIK_EXAMPLES) + "/" + name; }

// GoogleTest builds a new fixture for each test, so a test starts with its own host and its own
// scratch folder. The list of reports is reached through free functions instead and belongs to
// neither, which is why SetUp has to empty it.
class HostTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test's body, so the tests may use host without
  // asking whether it loaded.
  void SetUp() override {
    Result<Host, LoadError> loaded = Host::load();
    ASSERT_TRUE(loaded) << "TABRIK.ZOV must lie beside the test program: " << loaded.error().path;
    host.emplace(std::move(loaded.value()));
    // The tests count reports from zero. Without this call, a report left by loading or by an
    // earlier test in the same process would shift their indexes.
    kolvexClearReports();
  }

  // Empty until SetUp fills it, because a host comes only out of a load that may fail, and the
  // fixture is constructed before that.
  std::optional<Host> host;
  ScratchFolder folder;
};

// A format that the host picks goes to the module at initialization, which takes it for lines
// of text without delimiters only: formatRead and the field map say which format is read.
TEST_F(HostTest, AFormatPickedIsTakenForLinesOfTextOnly) {
  // The commas of plain.txt do not get it read as CSV: with 0 picked it comes back as TSV, one
  // field to a line. Picking FORMAT_CSV turns the same first line into 3 fields. The other two
  // files keep their own format against a contrary pick.
  const std::string plain = folder.write("plain.txt", "A,B\",C\r\nD,E,F\r\n");
  const std::string csv = folder.write("data.csv", "a,b\r\nc,d\r\ne,f\r\n");
  const std::string tsv = folder.write("data.tsv", "a\tb\r\nc\td\r\ne\tf\r\n");
  struct Case {
    const std::string& path;
    uint32_t picked;
    uint32_t read;
    std::size_t records, fields;  // the records read, and the fields of the first
  } cases[] = {
      {plain, FORMAT_CSV, FORMAT_CSV, 2, 3}, {plain, FORMAT_TSV, FORMAT_TSV, 2, 1}, {plain, 0, FORMAT_TSV, 2, 1},
      {csv, FORMAT_TSV, FORMAT_CSV, 3, 2},   {csv, FORMAT_CSV, FORMAT_CSV, 3, 2},   {tsv, FORMAT_CSV, FORMAT_TSV, 3, 2},
  };
  // Both ways of asking must agree: formatRead tells the format beforehand, and the import's field
  // map tells what was in fact used. The counts then show that the lines were split by that
  // format, as with data.csv picked as TSV, which still gives 3 records of 2 fields.
  for (const Case& each : cases) {
    SCOPED_TRACE(each.path + " " + std::to_string(each.picked));
    Result<uint32_t> read = host->formatRead(each.path, each.picked);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), each.read);
    ImportOptions options;
    options.formatCode = each.picked;
    std::vector<Record> records;
    Result<FieldMap> map = host->importFile(each.path, options, [&](Record&& record) { records.push_back(record); });
    ASSERT_TRUE(map);
    EXPECT_EQ(map->formatCode, each.read);
    ASSERT_EQ(records.size(), each.records);
    EXPECT_EQ(records[0].size(), each.fields);
  }
  // Picking a format does not spare the file from being opened: a missing one fails with the same
  // status as in the other calls.
  Result<uint32_t> missing = host->formatRead(folder.path("missing.csv"), FORMAT_CSV);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().status, STATUS_FILE_NOT_FOUND);
}

TEST_F(HostTest, KolvexKeepsEveryWordOfAReportAndCopiesOfItsTexts) {
  const std::string missing = folder.path("missing.csv");
  Result<FieldMap> map = host->fieldMap(missing, false);
  ASSERT_FALSE(map);
  EXPECT_EQ(map.error().step, "RECOGNIZEZOV");
  EXPECT_EQ(map.error().status, STATUS_FILE_NOT_FOUND);

  // An assertion rather than an expectation, since the lines below follow the pointer that index 0
  // gives.
  ASSERT_EQ(kolvexReportCount(), 1u);
  const KolvexReport* report = kolvexReportAt(0);
  EXPECT_EQ(report->fixedOne, 1);
  EXPECT_EQ(report->code, -43);
  EXPECT_EQ(report->fixedTwo, 2);
  EXPECT_EQ(report->kind, KOLVEX_KIND_FILE);
  EXPECT_EQ(report->osError, DWORD(ERROR_FILE_NOT_FOUND));
  // The four words are joined by OR, so the result is 0 only when every one of them is 0.
  EXPECT_EQ(report->zero20 | report->zero28 | report->zero32 | report->zero44, 0u);
  EXPECT_NE(report->fileNameAddress, 0u);
  ASSERT_NE(report->fileName, nullptr);
  EXPECT_STREQ(report->fileName, missing.c_str());
  ASSERT_NE(report->sourceModule, nullptr);
  EXPECT_STREQ(report->sourceModule, "DELIMZOV");
  EXPECT_GT(report->sourceLine, 0);
  // With one report in the list, index 1 is the first past its end, and the answer there is a null
  // pointer.
  EXPECT_EQ(kolvexReportAt(1), nullptr);

  // The failure carries the same report.
  ASSERT_EQ(map.error().reports.size(), 1u);
  EXPECT_EQ(map.error().reports[0].code, -43);
  EXPECT_EQ(map.error().reports[0].fileName, missing);
  EXPECT_EQ(map.error().reports[0].sourceLine, report->sourceLine);

  // The comparisons through report stand before this call, because it empties the list that the
  // pointer leads into.
  kolvexClearReports();
  EXPECT_EQ(kolvexReportCount(), 0u);
  EXPECT_EQ(kolvexReportAt(0), nullptr);
}

TEST_F(HostTest, KolvexCopiesTextsThatLiveOnlyDuringTheCall) {
  // GetModuleHandleA finds a library already loaded in this process and adds no reference to it,
  // so the handle must not be freed here.
  HMODULE kolvex = GetModuleHandleA("KOLVEX.DLL");
  ASSERT_NE(kolvex, nullptr);
  // The handler is fetched by name, so that the test can play the module and choose the words and
  // the lifetime of the texts itself. The step through void* keeps compilers quiet about a cast
  // between unlike function types.
  auto handler = reinterpret_cast<KolvexErrorHandler>(reinterpret_cast<void*>(GetProcAddress(kolvex, "ERRORHANDLERKX")));
  ASSERT_NE(handler, nullptr);

  char fileName[] = "C:\\data\\in.csv";
  char module[] = "DELIMZOV";
  // The checks below show where the words go: index 1 is the code, 3 the kind, 4 the system error,
  // 6 the file name's address, 9 the source module's address and 10 the source line. The cast
  // carries -108 as its 32-bit pattern, which reads back as -108. Both addresses are 0 here and
  // must come back as null texts.
  uint32_t words[12] = {1, uint32_t(-108), 2, 2, 8, 0, 0, 0, 0, 0, 77, 0};
  handler(words);
  // The same array serves for the second report. The first must therefore have been copied word by
  // word, or its code would read -45 below.
  words[1] = uint32_t(-45);
  words[3] = 1;
  // The address travels in a 32-bit word, which holds a pointer whole only in a 32-bit process.
  words[6] = uint32_t(reinterpret_cast<uintptr_t>(fileName));
  words[9] = uint32_t(reinterpret_cast<uintptr_t>(module));
  handler(words);
  // The texts are overwritten up to their terminating zero. A report that had kept the address
  // instead of a copy would still find a proper string there, but one of x's, and the comparison
  // below would fail.
  std::memset(fileName, 'x', sizeof fileName - 1);
  std::memset(module, 'x', sizeof module - 1);

  ASSERT_EQ(kolvexReportCount(), 2u);
  const KolvexReport* memory = kolvexReportAt(0);
  EXPECT_EQ(memory->code, -108);
  EXPECT_EQ(memory->kind, KOLVEX_KIND_MEMORY);
  EXPECT_EQ(memory->osError, 8u);
  EXPECT_EQ(memory->sourceLine, 77);
  EXPECT_EQ(memory->fileName, nullptr);
  EXPECT_EQ(memory->sourceModule, nullptr);
  const KolvexReport* file = kolvexReportAt(1);
  EXPECT_EQ(file->code, -45);
  EXPECT_STREQ(file->fileName, "C:\\data\\in.csv");
  EXPECT_STREQ(file->sourceModule, "DELIMZOV");
}

TEST_F(HostTest, CatalogueEntriesCarryTheHostsIdAndTheModulesValues) {
  Result<std::vector<Format>> formats = host->formats();
  ASSERT_TRUE(formats) << formats.error().step;
  ASSERT_EQ(formats->size(), 2u);
  struct Expected {
    uint32_t code;
    const char* filter;
    const char* extension;
  } expected[] = {{FORMAT_CSV, "*.CSV;*.TXT", "CSV"}, {FORMAT_TSV, "*.TXT;*.TSV", "TXT"}};
  // The order counts as well: index 0 must be the CSV entry and index 1 the TSV entry.
  for (std::size_t index = 0; index < 2; ++index) {
    const Format& format = formats.value()[index];
    SCOPED_TRACE(format.filter);
    EXPECT_EQ(format.code, expected[index].code);
    EXPECT_EQ(format.entry.reserved, 0u);
    EXPECT_EQ(format.entry.hostId, HOST_ID);
    EXPECT_EQ(format.entry.engineSignature, ENGINE_SIGNATURE);
    EXPECT_EQ(format.entry.flags, 63u);
    EXPECT_EQ(format.entry.version, 0x00010113u);
    EXPECT_EQ(format.filter, expected[index].filter);
    EXPECT_EQ(format.extension, expected[index].extension);
    EXPECT_FALSE(format.name.empty());
    EXPECT_FALSE(format.description.empty());
  }
  EXPECT_NE(formats.value()[0].description, formats.value()[1].description);
  // FORMAT_CSVD is not among the codes of the two entries, yet it can be described, and gives the
  // same text as the CSV entry.
  Result<std::string> variant = host->description(FORMAT_CSVD);
  ASSERT_TRUE(variant);
  EXPECT_EQ(variant.value(), formats.value()[0].description);
  // The list was emptied in SetUp, so this covers all the calls above: asking for the catalogue
  // and a description reports nothing.
  EXPECT_EQ(kolvexReportCount(), 0u);
}

TEST_F(HostTest, RecognitionFillsTheHostsFileDesc) {
  struct Case {
    const char* file;
    uint32_t format;
  } cases[] = {{"people.csv", FORMAT_CSV}, {"people.tsv", FORMAT_TSV}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.file);
    Result<Recognition> recognition = host->recognize(example(each.file));
    ASSERT_TRUE(recognition);
    // The format is told twice, in the result and in the record that the module fills, and both
    // must name the format of the example file.
    EXPECT_EQ(recognition->formatCode, each.format);
    EXPECT_EQ(recognition->fileDesc.hostId, HOST_ID);
    EXPECT_EQ(recognition->fileDesc.engineSignature, ENGINE_SIGNATURE);
    EXPECT_EQ(recognition->fileDesc.formatCode, each.format);
    EXPECT_EQ(recognition->fileDesc.flags, 63u);
    EXPECT_EQ(recognition->fileDesc.version, 0x00010113u);
    EXPECT_EQ(recognition->request.version, 0x00010113u);
  }
}

// The file exists and can be read, so the failure differs from that of a missing one:
// STATUS_UNRECOGNIZED and a report with code 405, where a missing file gives STATUS_FILE_NOT_FOUND
// and -43.
TEST_F(HostTest, ANonDelimitedFileIsReportedOnceAndLeavesTheFileDescAlone) {
  const std::string path = example("pixel.png");
  Result<Recognition> recognition = host->recognize(path);
  ASSERT_FALSE(recognition);
  EXPECT_EQ(recognition.error().status, STATUS_UNRECOGNIZED);
  ASSERT_EQ(recognition.error().reports.size(), 1u);
  EXPECT_EQ(recognition.error().reports[0].code, 405);
  EXPECT_EQ(recognition.error().reports[0].kind, KOLVEX_KIND_FILE);
  EXPECT_EQ(recognition.error().reports[0].fileName, path);
}

TEST_F(HostTest, FieldMapOfAHeaderFileGivesItsNamesAndTheModulesDefinitionWords) {
  Result<FieldMap> map = host->fieldMap(example("people.csv"), true);
  ASSERT_TRUE(map) << map.error().step << " " << map.error().status;
  EXPECT_EQ(map->formatCode, FORMAT_CSV);
  // The bytes C4 99 are the UTF-8 form of the last letter of the first name, and names are
  // compared byte by byte. A hexadecimal escape runs on through every hexadecimal digit after it,
  // so a letter from a to f could not simply follow in the same literal.
  const char* names[] = {"Imi\xC4\x99", "Nazwisko", "Miasto", "Uwagi"};
  ASSERT_EQ(map->fields.size(), 4u);
  for (std::size_t index = 0; index < 4; ++index) {
    const FieldDefinition& field = map->fields[index];
    // Fields are numbered from 1 while the vector is indexed from 0, so index 0 holds field 1. The
    // number stands both in the host's definition and in the module's own record, and the two must
    // agree.
    EXPECT_EQ(field.number, int16_t(index + 1));
    EXPECT_EQ(field.name, names[index]);
    EXPECT_EQ(field.record.fieldNumber, field.number);
    EXPECT_EQ(field.record.word4, 1);
    EXPECT_EQ(field.record.word6, 1);
    EXPECT_EQ(field.record.word10, -4);
    EXPECT_EQ(field.record.word12, -4);
    EXPECT_EQ(field.record.word16, 256u);
    EXPECT_EQ(field.record.word28, 1);
  }
  const MapInfo& info = map->info;
  EXPECT_EQ(info.hasHeaderRow, 1);
  EXPECT_EQ(info.word2, 1);
  EXPECT_EQ(info.word4, 1);
  EXPECT_EQ(info.word6, 64);
  EXPECT_EQ(info.word8, 1);
  EXPECT_EQ(info.word14, 7);
  EXPECT_EQ(info.word18, 1);
  EXPECT_NE(info.copyFieldDef, nullptr);
}

TEST_F(HostTest, FieldMapWithoutHeaderGeneratesNamesUpToTheWidestRecord) {
  // The records have 2, 1 and 3 fields, so the widest is the last. Three names come out only if
  // the whole file is looked through; the first line alone would give two.
  const std::string path = folder.write("plain.csv", "a,b\r\nc\r\nd,e,f\r\n");
  Result<FieldMap> map = host->fieldMap(path, false);
  ASSERT_TRUE(map);
  ASSERT_EQ(map->fields.size(), 3u);
  EXPECT_EQ(map->fields[0].name, "Pole 1");
  EXPECT_EQ(map->fields[2].name, "Pole 3");
  EXPECT_EQ(map->fields[2].number, 3);
}

TEST_F(HostTest, AFileHeldOpenElsewhereFailsWithItsPathInTheReport) {
  const std::string path = folder.write("held.csv", "a,b\r\nc,d\r\n");
  // The file is written first, since nobody else can open it once this handle is held without
  // sharing. The handle is a local and closes before the fixture removes its folder.
  HeldOpen holder(path);
  // Without the handle the import would simply succeed, and the failure below would point at the
  // wrong cause.
  ASSERT_TRUE(holder.held());
  Result<FieldMap> map = host->importFile(path, ImportOptions(), [](Record&&) {});
  ASSERT_FALSE(map);
  EXPECT_EQ(map.error().status, STATUS_FILE_LOCKED);
  ASSERT_EQ(map.error().reports.size(), 1u);
  EXPECT_EQ(map.error().reports[0].osError, DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(map.error().reports[0].fileName, path);
}

TEST_F(HostTest, ImportDeliversTheNonEmptyFieldsWithTheirNumbers) {
  // Line by line: a,,c gives fields 1 and 3, the empty line gives no record, and neither do the
  // three empty fields of the third line. In the last record the doubled quote becomes one, and
  // the line end inside quotes belongs to field 2. Four lines of input thus make two records.
  const std::string path = folder.write("gaps.csv", "a,,c\r\n\r\n,,\r\n\"x\"\"y\",\"1\r\n2\"\r\n");
  std::vector<Record> records;
  std::vector<unsigned> progress;
  ImportOptions options;
  options.progress = [&](unsigned percent) { progress.push_back(percent); };
  Result<FieldMap> map = host->importFile(path, options, [&](Record&& record) { records.push_back(record); });
  ASSERT_TRUE(map);
  std::vector<Record> expected = {{{1, "a"}, {3, "c"}}, {{1, "x\"y"}, {2, "1\r\n2"}}};
  EXPECT_EQ(records, expected);
  ASSERT_FALSE(progress.empty());
  // Sorted and without equal neighbours together mean strictly rising. The assertion before makes
  // sure that there is a last element to look at.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_TRUE(std::adjacent_find(progress.begin(), progress.end()) == progress.end()) << "each percentage told once";
  EXPECT_EQ(progress.back(), 100u);
}

// Keeps the records that the host packs into its block, which it gives exactly as large as
// asked, each time a new one with the bytes kept and the rest filled, so that a longer field
// than any before needs a call, and nothing written before it is read from an old block; stops
// the import after stopAfter records when that is set.
class PackedKept : public PackedReceiver {
 public:
  // used is the number of bytes already packed for the current record, need what must fit after
  // them: with 10 used and 40 needed the new block has 50 bytes, the first 10 copied. The old
  // block goes away here, so pointers from an earlier call no longer hold.
  PackedRoom room(std::size_t used, std::size_t need) override {
    EXPECT_LE(used, block_.size());
    EXPECT_GE(need, FIELD_PADDING) << "the padding is asked for with each field";
    std::string next(used + need, '\x55');
    std::copy(block_.begin(), block_.begin() + std::ptrdiff_t(used), next.begin());
    block_ = std::move(next);
    // A used of 0 means that a record is just beginning; any other value means that the block was
    // outgrown partway through one.
    if (used) ++grownWithin;
    return PackedRoom{&block_[0], block_.size()};
  }
  bool receive(std::size_t size, std::size_t count) override {
    EXPECT_GE(block_.size(), size + FIELD_PADDING) << "the padding after the last field is the block's";
    Record record;
    const char* at = block_.data();
    for (std::size_t index = 0; index < count; ++index) {
      FieldView view;
      // unpackField fills the view and returns where the next field begins, so after count fields
      // the position must be exactly size bytes into the block.
      at = unpackField(at, view);
      // The zero after a field is not counted in its size. Since room fills new bytes with 0x55, a
      // zero found here was written and not left over.
      EXPECT_EQ(view.bytes[view.size], '\0');
      // The view points into the block, which the next call of room replaces, so the bytes are
      // copied into a string.
      record.push_back(Field{view.number, std::string(view.bytes, view.size)});
    }
    EXPECT_EQ(at, block_.data() + size) << "the fields fill the size given";
    records.push_back(record);
    // With stopAfter at 20 the answer is true for the first 19 records and false at the 20th,
    // which is kept. At 0 there is no limit.
    return !stopAfter || records.size() < stopAfter;
  }
  std::vector<Record> records;
  std::size_t grownWithin = 0;  // calls for a record already begun
  std::size_t stopAfter = 0;

 private:
  std::string block_;
};

TEST_F(HostTest, RecordsPackedIntoTheReceiversBlockAreTheRecordsThatTheCopyingImportGives) {
  // Short fields, a record of many fields, long fields (quoted, with line ends in them) that
  // outgrow any block, and lines without a field.
  std::mt19937 random(5);
  std::string bytes = "a,b,c\r\n";
  for (int line = 0; line < 400; ++line) {
    const int fields = line == 17 ? 3000 : 1 + int(random() % 12);
    for (int field = 0; field < fields; ++field) {
      if (field) bytes += ',';
      if (line % 50 == 9 && field == 1)
        bytes += "\"" + std::string(100000 + random() % 50000, 'L') + "\r\n\"\"end\"";
      else
        bytes += std::string(random() % 20, char('a' + field % 26));
    }
    bytes += line % 37 == 5 ? "\r\n\r\n" : "\r\n";
  }
  const std::string path = folder.write("packed.csv", bytes);
  std::vector<Record> copied;
  ASSERT_TRUE(host->importFile(path, ImportOptions(), [&](Record&& record) { copied.push_back(std::move(record)); }));
  // Lines whose fields all came out empty give no record, so the exact count is left open. The
  // bound keeps the comparison from passing on next to nothing and covers the 20 records used
  // further down.
  ASSERT_GT(copied.size(), 300u);
  PackedKept packed;
  ASSERT_TRUE(host->importRecords(path, ImportOptions(), packed));
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing the very long fields.
  EXPECT_TRUE(packed.records == copied);
  EXPECT_GT(packed.grownWithin, 5u) << "the block grew within records";

  // A block that cannot grow once a record has come fails the import as memory, and nothing
  // unwinds into the module.
  struct Refusing : PackedKept {
    PackedRoom room(std::size_t used, std::size_t need) override {
      // The first call for a record, with used at 0, still succeeds, and so does all growth before
      // the first record has been received. The exception thus comes in the middle of a later
      // record.
      if (used && !records.empty()) throw std::bad_alloc();
      return PackedKept::room(used, need);
    }
  } refusing;
  Result<FieldMap> refused = host->importRecords(path, ImportOptions(), refusing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().step, "field callback");
  EXPECT_EQ(refused.error().status, STATUS_MEMORY_FULL);
  EXPECT_FALSE(refusing.records.empty()) << "the records before the first that outgrew the block came";

  PackedKept stopped;
  stopped.stopAfter = 20;
  ASSERT_TRUE(host->importRecords(path, ImportOptions(), stopped));
  // With both ends given, std::equal compares the lengths too, so 19 or 21 records would fail.
  EXPECT_TRUE(std::equal(stopped.records.begin(), stopped.records.end(), copied.begin(), copied.begin() + 20));
  EXPECT_EQ(stopped.records.size(), 20u) << "false ended the import";
}

TEST_F(HostTest, ExportRefusesWhatDelimitedTextCannotCarryBeforeTouchingTheFile) {
  // The known content is the witness: after each refusal it must still be there unchanged.
  const std::string path = folder.write("kept.csv", "kept\r\n");
  // The zero bytes lie at different depths: inside a short text, as the 16th byte, and after 40
  // others. The explicit length in the first case is needed, since a string made from the literal
  // alone would end at its zero. The header name is one character longer than allowed.
  struct Case {
    const char* name;
    std::vector<Record> records;
    std::vector<std::string> names;
  } cases[] = {
      {"zero byte", {{{1, std::string("a\0b", 3)}}}, {}},
      {"zero byte, last of 16", {{{1, std::string(15, 'a') + '\0'}}}, {}},
      {"zero byte in a long field", {{{1, std::string(40, 'a') + '\0' + "b"}}}, {}},
      {"field number 0", {{{0, "a"}}}, {}},
      {"long header name", {}, {std::string(MAX_HEADER_NAME + 1, 'n')}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    ExportOptions options;
    options.header = !each.names.empty();
    options.names = each.names;
    Completion written = host->exportFile(path, options, each.records);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().step, EXPORT_REFUSED);
    EXPECT_FALSE(written.error().outputIncomplete);
    EXPECT_EQ(readBytes(path), "kept\r\n");
  }
}

TEST_F(HostTest, FieldsOfEveryLengthAroundABlockOf16GoOutAndComeBackWhole) {
  // Short fields are copied and searched 16 bytes at a time, longer ones otherwise.
  std::vector<Record> written;
  // The second field shrinks as the first grows, from 1 and 40 to 40 and 1, so both positions see
  // every length from 1 to 40. Neither is ever empty, which matters because an empty field would
  // not come back.
  for (std::size_t length = 1; length <= 40; ++length)
    written.push_back({{1, std::string(length, char('a' + length % 26))}, {2, std::string(41 - length, 'z')}});
  const std::string path = folder.path("lengths.csv");
  ASSERT_TRUE(host->exportFile(path, ExportOptions(), written));
  std::vector<Record> read;
  ASSERT_TRUE(host->importFile(path, ImportOptions(), [&](Record&& record) { read.push_back(std::move(record)); }));
  EXPECT_EQ(read, written);
}

TEST(PageBlock, StartsAtAPageBoundaryAndKeepsItsBytesAsItGrows) {
  PageBlock block;
  std::string kept;
  // The sizes only rise, from a single byte to many pages; 4097 is one more than 4096.
  for (std::size_t size : {1u, 100u, 4097u, 100000u}) {
    block.resize(size);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block.data()) % MEMORY_PAGE, 0u);
    ASSERT_EQ(block.size(), size);
    // The old bytes are checked right after growing and before new ones are written. The pointer
    // is fetched anew, as growing may move the block. In the first round there is nothing to keep
    // yet.
    EXPECT_EQ(std::string(block.data(), kept.size()), kept);
    for (std::size_t index = kept.size(); index < size; ++index) kept += char('a' + index % 26);
    std::memcpy(block.data(), kept.data(), size);
  }
}

// Texts of the bytes that recognition accepts in a file (no control bytes but BEL to CR) and
// that the field scanner gives back as they were written.
std::string randomText(std::mt19937& random) {
  static const std::string special = "\"\t\r\n, ";
  std::string text;
  // Lengths run from 0 to 11, so empty texts occur and the caller must reckon with them.
  std::size_t length = random() % 12;
  for (std::size_t index = 0; index < length; ++index) {
    // About one character in eight is drawn from the delimiters, quotes and line ends, far more
    // than even chances over all bytes would give.
    unsigned pick = random() % 8;
    if (pick == 0) {
      text += special[random() % special.size()];
    } else {
      // The range is 32 to 255: a remainder of 223 gives 255. Bytes above 127 keep their bit
      // pattern when char is signed.
      unsigned byte = 32 + random() % 224;
      text += char(byte);
    }
  }
  return text;
}

TEST_F(HostTest, RecordsWrittenAndReadBackKeepEveryNonEmptyFieldInBothFormats) {
  for (uint32_t format : {FORMAT_CSV, FORMAT_TSV}) {
    SCOPED_TRACE(format == FORMAT_CSV ? "CSV" : "TSV");
    // The format code is the seed, so the texts of each format are the same on every run.
    std::mt19937 random(format);
    std::vector<Record> written;
    std::vector<Record> expected;
    for (int index = 0; index < 300; ++index) {
      Record record;
      Record nonEmpty;
      // The first record needs a delimiter outside quotes, so that recognition sees the format.
      const int fields = index == 0 ? 2 : 1 + int(random() % 20);
      for (int number = 1; number <= fields; ++number) {
        std::string text = index == 0 ? "h" : randomText(random);
        // The number stays that of the original position: fields 1 to 3 written as x, empty, y are
        // expected back as 1 and 3.
        if (!text.empty()) nonEmpty.push_back(Field{int16_t(number), text});
        record.push_back(Field{int16_t(number), text});
      }
      written.push_back(record);
      // A record of empty fields alone is written but does not come back, so it must not be
      // expected.
      if (!nonEmpty.empty()) expected.push_back(nonEmpty);
    }
    // Both formats list *.TXT in their filters, so this extension does not decide between them.
    // The second round writes over the file of the first.
    const std::string path = folder.path("property.txt");
    ExportOptions options;
    options.formatCode = format;
    ASSERT_TRUE(host->exportFile(path, options, written));
    std::vector<Record> read;
    Result<FieldMap> map =
        host->importFile(path, ImportOptions(), [&](Record&& record) { read.push_back(std::move(record)); });
    ASSERT_TRUE(map) << map.error().step << " " << map.error().status;
    EXPECT_EQ(map->formatCode, format);
    // The loop below indexes both vectors by the size of one, so a difference has to end the test
    // here.
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t index = 0; index < read.size(); ++index) EXPECT_EQ(read[index], expected[index]) << index;
  }
}

}  // namespace
}  // namespace tabrik
