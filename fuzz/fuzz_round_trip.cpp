// Fuzz target: records written by putRecordZOV and read back by getRecordZOV.
//
// Most inputs are written into memory and read back from it: the process's one instance, set back
// to what initializeZOV leaves, is bound to a block where openFileZOV and openFileForMapZOV would
// bind a file; putMapInfoZOV, putRecordZOV, getMapInfoZOV, getRecordZOV and closeFileZOV are the
// entry points themselves. One input in 32, chosen by a hash of its bytes, goes through a
// file of its own instead, for the life of the instances around the records (initializeZOV, the
// binds, terminateZOV) and the file's blocks.
//
// Input: a byte of choices, then the records. Choices: bit 0 the comma format (else tab); bit 1
// the variant code ('CSVD', 'TSVD'); bits 2-3 empty columns that the field source asks for after
// each record's last field; bit 4 the records are written over and over until the output passes
// the stream's block (a file's 32000 bytes; in memory 32000 or a short one, fuzzsupport.h); bit 5 the first record's texts are written as a header row first, and
// read back as the names of the field map. The records: the bytes of a field up to a zero byte;
// after the zero, 0 ends the record; any other byte X ends the field, and the next field is
// numbered past (X - 1) mod 4 skipped columns, or, when X has bit 7 set, is numbered 1, which
// puts it into the next column all the same. The end of the input ends the last field and record.
// Checks: every record read back holds exactly the non-empty fields written, with their column
// numbers and bytes, in order; then the data ends; the header names come back in their columns;
// nothing is left behind.
//
// What legitimately does not come back, and is therefore not expected:
// - an empty field: the reader counts it in the numbering but delivers nothing;
// - a record without a non-empty field: written as an empty line (or delimiters, or empty
//   quotations only), which the reader passes over as a line without text;
// - a zero byte in a field: the writer writes a text up to its terminating zero, so no field
//   holds one;
// - a lead byte of a double-byte code page: the writer quotes and doubles quotation marks byte
//   by byte, the reader takes a lead byte and its trail as one character, so a field ending in
//   a lead byte would swallow the closing quotation mark; the target reads and writes only where
//   no byte is a lead byte (code page 1250: in memory its table, through a file the process's,
//   which must be one without lead bytes);
// - a column beyond 32767: field numbers are 16-bit; such inputs are ignored;
// - a header name past its first 62 bytes: a name comes back cut there. (A name may hold line
//   ends: the header row is passed over as the record that it is.)
#include <cstring>

#include "engine/recordreader.h"
#include "fuzz_codepages.h"
#include "fuzzsupport.h"
#include "interface/entrypoints.h"
#include "interface/fielddefs.h"
#include "model.h"

namespace {

// A field's text lies in the process's copy of the input, where the zero byte that ends it (or
// one after the input) terminates it.
struct WrittenField {
  int16_t givenNumber;
  int16_t column;
  const char* text;
  size_t length;
};

// The fields of all records of an input, one after the other; a record is a run of them.
std::vector<WrittenField> writtenFields;

struct Record {
  size_t first;
  size_t count;
  const WrittenField* begin() const { return writtenFields.data() + first; }
  const WrittenField* end() const { return begin() + count; }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  const WrittenField& back() const { return end()[-1]; }
  const WrittenField& operator[](size_t index) const { return begin()[index]; }
};

constexpr int32_t COLUMN_LIMIT = 32767;

// The records of the input, each field with the number the source gives it and the column in
// which the writer puts it. False when a column would pass the limit.
bool decodeRecords(const Bytes& input, std::vector<Record>* records) {
  const uint8_t* bytes = input.data();
  const size_t size = input.size() - 1;  // past the zero byte added
  writtenFields.clear();
  records->clear();
  size_t first = 0;
  size_t textStart = 0;
  int32_t givenNumber = 1;
  int32_t columns = 0;
  bool inRecord = false;
  auto endField = [&](size_t textEnd) {
    // A field numbered above the columns written so far lands in that column, else in the next.
    const int32_t column = givenNumber > columns ? givenNumber : columns + 1;
    if (column > COLUMN_LIMIT) return false;
    writtenFields.push_back({int16_t(givenNumber), int16_t(column), reinterpret_cast<const char*>(bytes + textStart),
                             textEnd - textStart});
    columns = column;
    return true;
  };
  auto endRecord = [&] {
    records->push_back({first, writtenFields.size() - first});
    first = writtenFields.size();
  };
  for (size_t at = 0; at < size; ++at) {
    if (!inRecord) textStart = at;
    inRecord = true;
    if (bytes[at] != 0) continue;
    const size_t textEnd = at;
    const uint8_t next = at + 1 < size ? bytes[++at] : 0;
    if (!endField(textEnd)) return false;
    textStart = at + 1;
    if (next == 0) {
      endRecord();
      columns = 0;
      givenNumber = 1;
      inRecord = false;
    } else {
      givenNumber = next & 0x80 ? 1 : columns + 1 + (next - 1) % 4;
    }
  }
  if (inRecord) {
    if (!endField(size)) return false;
    endRecord();
  }
  return true;
}

// The field source of putRecordZOV over one record.
const Record* sourceRecord;
size_t sourceNext;
int32_t trailingColumns;
FieldValue sourceValue;
int16_t sourceColumns;

int16_t WINAPI giveField(FieldValue** field, int32_t zero1, int32_t zero2, int32_t minusFour) {
  FUZZ_REQUIRE(zero1 == 0 && zero2 == 0 && int16_t(minusFour) == -4, "the field source got %d, %d, %d", int(zero1),
               int(zero2), int(int16_t(minusFour)));
  if (sourceNext == sourceRecord->size()) {
    // Asks for empty columns after the last one written, or for none.
    std::memset(&sourceValue, 0, sizeof sourceValue);
    sourceValue.fieldNumber = int16_t(sourceColumns + 1 + trailingColumns);
    sourceValue.text = "";
    *field = trailingColumns ? &sourceValue : nullptr;
    return STATUS_END_OF_RECORD;
  }
  const WrittenField& written = (*sourceRecord)[sourceNext++];
  std::memset(&sourceValue, 0, sizeof sourceValue);
  sourceValue.fieldNumber = written.givenNumber;
  sourceValue.valueType = VALUE_TYPE_TEXT;
  sourceValue.length = uint32_t(written.length + 1);
  sourceValue.text = written.text;
  sourceColumns = written.column;
  *field = &sourceValue;
  return STATUS_OK;
}

// The header-name source of putMapInfoZOV over the names, each in its column.
std::vector<FieldDef> headerNames;
size_t headerNext;

int16_t WINAPI giveName(FieldDef** definition, int32_t minusFour) {
  FUZZ_REQUIRE(int16_t(minusFour) == -4, "the name source got %d", int(int16_t(minusFour)));
  if (headerNext == headerNames.size()) return STATUS_END_OF_RECORD;
  *definition = &headerNames[headerNext++];
  return STATUS_OK;
}

// The first record's texts as names: without line ends, as long as a FieldDef holds them.
void makeHeaderNames(const Record& record) {
  headerNames.clear();
  for (const WrittenField& field : record) {
    FieldDef definition;
    std::memset(&definition, 0, sizeof definition);
    definition.fieldNumber = field.column;
    size_t length = 0;
    for (const char* byte = field.text; byte != field.text + field.length; ++byte)
      if (length + 1 < sizeof definition.name) definition.name[length++] = *byte;
    headerNames.push_back(definition);
  }
}

std::vector<FieldDef> definitions;

int16_t WINAPI collectDefinition(FieldDef* definition) {
  definitions.push_back(*definition);
  return 0;
}

// The map read back: numbered from 1, the header names in their columns and empty names in the
// columns between them.
void requireHeaderNames() {
  const int32_t columns = headerNames.back().fieldNumber;
  FUZZ_REQUIRE(definitions.size() >= size_t(columns), "%zu names for a header row of %d columns", definitions.size(),
               int(columns));
  size_t next = 0;
  for (int32_t column = 1; column <= columns; ++column) {
    const FieldDef& definition = definitions[size_t(column - 1)];
    std::string expected;
    if (headerNames[next].fieldNumber == column)
      expected = std::string(headerNames[next++].name).substr(0, FIELD_NAME_LIMIT);
    FUZZ_REQUIRE(definition.fieldNumber == column && expected == definition.name,
                 "name %d: number %d, %s where %s was written", int(column), int(definition.fieldNumber),
                 describeBytes(reinterpret_cast<const uint8_t*>(definition.name), strlen(definition.name)).c_str(),
                 describeBytes(reinterpret_cast<const uint8_t*>(expected.data()), expected.size()).c_str());
  }
}

FieldList delivered;

int16_t WINAPI collectField(FieldValue* field) {
  FUZZ_REQUIRE(field->length >= 1 && field->text[field->length - 1] == 0, "field %d is not well formed",
               int(field->fieldNumber));
  const uint8_t* text = reinterpret_cast<const uint8_t*>(field->text);
  delivered.add(field->fieldNumber, text, field->length - 1);
  return 0;
}

// Room for everything that the writer can make of the records: each field quoted with every
// byte doubled, a delimiter for every column up to the last and the empty ones asked for after it,
// and the line end; the header row likewise.
size_t outputBound(const std::vector<Record>& records, size_t passes, bool header) {
  size_t pass = 0;
  for (const Record& record : records) {
    pass += size_t(record.empty() ? 0 : record.back().column) + size_t(trailingColumns) + 2;
    for (const WrittenField& field : record) pass += 2 * field.length + 2;
  }
  size_t names = 0;
  if (header) {
    names = size_t(headerNames.back().fieldNumber) + 2;
    for (const FieldDef& definition : headerNames) names += 2 * strlen(definition.name) + 2;
  }
  return passes * pass + names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FUZZ_REQUIRE(!modelCodePageHasLeadBytes(), "run this target where no byte is a lead byte (LC_ALL=pl_PL.UTF-8)");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool comma = data[0] & 1;
  const uint32_t format = comma ? (data[0] & 2 ? FORMAT_CSVD : FORMAT_CSV) : (data[0] & 2 ? FORMAT_TSVD : FORMAT_TSV);
  const bool throughFile = throughFileByHash(data, size, 32);
  const uint16_t window = throughFile ? STREAM_WINDOW_SIZE : memoryWindowByHash(data, size, 32);
  trailingColumns = (data[0] >> 2) & 3;
  // The records' texts stay in this copy, each ended by a zero byte.
  static Bytes input;
  input.assign(data + 1, data + size);
  input.push_back(0);
  static std::vector<Record> records;
  if (!decodeRecords(input, &records)) return -1;
  for (const Record& record : records)
    if (!record.empty() && record.back().column + trailingColumns > COLUMN_LIMIT) return -1;

  // Enough passes for more than one block of output, each field taking at least a byte and each
  // line two.
  size_t passes = 1;
  if (data[0] & 16) {
    size_t leastOutput = 0;
    for (const Record& record : records) {
      leastOutput += 2;
      for (const WrittenField& field : record) leastOutput += field.length + 1;
    }
    passes = leastOutput == 0 ? 1 : window / leastOutput + 1;
  }
  const bool header = (data[0] & 32) && !records.empty() && !records.front().empty();
  if (header) makeHeaderNames(records.front());

  std::string path;
  if (throughFile) path = scratchPath("round-trip.txt");
  static Bytes output;
  // One byte more: never empty, so that the block has an address.
  if (!throughFile) output.resize(outputBound(records, passes, header) + 1);
  static MemoryInstance memory;
  ResourceCount resources;
  HostContext context{};
  FileDesc fileDesc{};
  fileDesc.formatCode = format;
  fileDesc.fileName = path.c_str();
  MapInfo map{};
  map.hasHeaderRow = header;
  MemoryBlock block{output.data(), uint32_t(output.size()), 0};
  if (throughFile) {
    FUZZ_REQUIRE(initializeZOV(&context, &fileDesc, 0, DIRECTION_WRITE) == STATUS_OK, "initializeZOV to write failed");
    FUZZ_REQUIRE(openFileZOV(&context, &fileDesc, 0) == STATUS_OK, "openFileZOV to write failed");
  } else {
    memory.begin(&context, DIRECTION_WRITE, format, 0);
    context.pluginSlot->file.stream.codePage = readInCodePage(false);
    memory.open(&block, window);
  }
  headerNext = 0;
  FUZZ_REQUIRE(putMapInfoZOV(&context, header ? giveName : nullptr, &map) == STATUS_OK, "putMapInfoZOV failed");
  for (size_t pass = 0; pass < passes; ++pass)
    for (const Record& record : records) {
      sourceRecord = &record;
      sourceNext = 0;
      sourceColumns = 0;
      FUZZ_REQUIRE(putRecordZOV(&context, giveField) == STATUS_OK, "putRecordZOV failed");
      FUZZ_REQUIRE(sourceNext == record.size(), "putRecordZOV took %zu of %zu fields", sourceNext, record.size());
    }
  FUZZ_REQUIRE(closeFileZOV(&context, 0, 0) == STATUS_OK, "closeFileZOV after writing failed");
  // What was written, for the messages of failed requirements.
  auto writtenText = [&] {
    return throughFile ? describeBytes(readScratchFile(path)) : describeBytes(output.data(), block.position);
  };

  // Recognition may well take the file for another format or for none (a field may hold any
  // byte); the host knows what it wrote.
  if (throughFile) {
    FUZZ_REQUIRE(terminateZOV(&context) == STATUS_OK, "terminateZOV after writing failed");
    FUZZ_REQUIRE(initializeWithFormat(&context, format, 0) == STATUS_OK, "no instance to read with");
  } else {
    memory.begin(&context, DIRECTION_READ, format, 0);
    context.pluginSlot->file.stream.codePage = readInCodePage(false);
    block.size = block.position;
  }
  if (header) {
    definitions.clear();
    if (throughFile)
      FUZZ_REQUIRE(openFileForMapZOV(&context, &fileDesc) == STATUS_OK, "openFileForMapZOV failed");
    else
      memory.openForMap(&block, window);
    FUZZ_REQUIRE(getMapInfoZOV(&context, collectDefinition, &map) == STATUS_OK, "getMapInfoZOV failed");
    FUZZ_REQUIRE(closeFileZOV(&context, 0, 0) == STATUS_OK, "closeFileZOV after the map failed");
    requireHeaderNames();
  }
  if (throughFile)
    FUZZ_REQUIRE(openFileZOV(&context, &fileDesc, 0) == STATUS_OK, "openFileZOV to read failed");
  else
    memory.open(&block, window);
  size_t number = 0;
  int16_t mode = MODE_FIRST;
  for (size_t pass = 0; pass < passes; ++pass)
    for (const Record& record : records) {
      static FieldList expected;
      expected.clear();
      for (const WrittenField& field : record)
        if (field.length != 0) expected.add(field.column, reinterpret_cast<const uint8_t*>(field.text), field.length);
      if (expected.empty()) continue;
      ++number;
      RecordRequest request{collectField, mode, 0, 0, 0};
      delivered.clear();
      Status status = getRecordZOV(&context, &request);
      mode = MODE_NEXT;
      FUZZ_REQUIRE(status == STATUS_OK && delivered == expected,
                   "record %zu: status %d, fields%s where%s were written, in the file %s", number, int(status),
                   describeFields(delivered).c_str(), describeFields(expected).c_str(), writtenText().c_str());
    }
  RecordRequest request{collectField, mode, 0, 0, 0};
  delivered.clear();
  Status status = getRecordZOV(&context, &request);
  FUZZ_REQUIRE(status == STATUS_END_OF_FILE && delivered.empty(),
               "after the %zu records written: status %d, fields%s, in the file %s", number, int(status),
               describeFields(delivered).c_str(), writtenText().c_str());
  FUZZ_REQUIRE(closeFileZOV(&context, 0, 0) == STATUS_OK, "closeFileZOV after reading failed");
  // In memory the instance stays for the next input.
  if (throughFile) FUZZ_REQUIRE(terminateZOV(&context) == STATUS_OK, "terminateZOV after reading failed");
  resources.requireUnchanged("the round trip");
  return 0;
}
