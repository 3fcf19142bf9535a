// Fuzz target: the record reader through the entry points, over an arbitrary file with an
// arbitrary sequence of positioning modes and target numbers.
//
// Most inputs are read in memory: the process's one instance, set back to what initializeZOV
// leaves, is bound to the bytes where openFileForMapZOV and openFileZOV would bind a file, and
// recognition reads the same first bytes in memory; getMapInfoZOV, putMapInfoZOV, getRecordZOV
// and closeFileZOV are the entry points themselves. One input in 32, chosen by a hash of its
// bytes, goes through a file of its own instead, for the life of the instance around the
// reading: initializeZOV recognizing the file, the binds, abortZOV and terminateZOV, and the
// stream's refill from a file.
//
// Input: a byte of choices, a byte with the number of requests (its low five bits, up to 31) and
// the code page (bit 5: 932, else 1250, fuzz_codepages.h; through a file the process's ANSI code
// page, which the module's instances read in),
// three bytes per request (the mode, 0 to 6, then the target number, 16-bit little-endian),
// then the file.
// Choices: bits 0-1 the host's format code in the FileDesc (none, 'CSV ', 'TSV ', 'TSVD');
// bit 2 option 99 (continuous reading); bit 3 the field map is read first (openFileForMapZOV,
// getMapInfoZOV, closeFileZOV), which gives the record count of the last-record mode; bit 4 the
// first line holds names; bit 5 the host gives the format itself, so that a file that
// recognition refuses is read all the same (initializeZOV otherwise); bit 6 the file's bytes are
// repeated until it outgrows the stream's window (a file's 32000 bytes; in memory 32000 or a
// short one, fuzzsupport.h), so that reading meets the refill; bit 7 the
// host ends with abortZOV (through a file) instead of closeFileZOV and terminateZOV.
// Field numbers are 16-bit: a record of more than 32767 fields is a known limit of the module,
// not fuzzed here, so the file is kept below 32767 bytes.
// Checks: the format recognized is the rules' (in memory, the content test's own answer; through
// a file, initializeZOV's), every status is 0 or 501 (405 only for a file in no format), every
// FieldValue is well formed, the fields, the status and the progress of each request are those of
// the rules read character by character (support/model.h), the request's other words are
// untouched, and after the input the stand-in counts no more memory blocks or open files than
// before.
#include <algorithm>
#include <cstring>

#include "engine/recordreader.h"
#include "fuzz_codepages.h"
#include "fuzzsupport.h"
#include "interface/entrypoints.h"
#include "interface/fielddefs.h"
#include "model.h"
#include "portability/codepage.h"

namespace {

constexpr uint16_t PROGRESS_UNSET = 0xBEEF;
constexpr uint16_t UNUSED_WORD = 0x1234;

FieldList delivered;
size_t fileSize;

int16_t WINAPI collectField(FieldValue* field) {
  FUZZ_REQUIRE(field->fieldNumber > 0, "field number %d", int(field->fieldNumber));
  FUZZ_REQUIRE(field->word2 == 0 && field->word4 == 1 && field->valueType == VALUE_TYPE_TEXT && field->word8 == 0 &&
                   field->word10 == -4 && field->word12 == 1 && field->word14 == 0 && field->word20 == 0 &&
                   field->word24 == 0 && field->word28 == 0 && field->word36 == 0,
               "field %d: the fixed words are wrong", int(field->fieldNumber));
  FUZZ_REQUIRE(field->text != nullptr && field->length >= 2 && field->length - 1 <= fileSize,
               "field %d: length %u from a file of %zu bytes", int(field->fieldNumber), field->length, fileSize);
  FUZZ_REQUIRE(field->text[field->length - 1] == 0, "field %d: text not zero-terminated at its length",
               int(field->fieldNumber));
  FUZZ_REQUIRE(delivered.empty() || delivered.back().number < field->fieldNumber,
               "field %d after field %d of the same record", int(field->fieldNumber), int(delivered.back().number));
  const uint8_t* text = reinterpret_cast<const uint8_t*>(field->text);
  delivered.add(field->fieldNumber, text, field->length - 1);
  return 0;
}

constexpr size_t FILE_LIMIT = 32766;

Bytes fileFor(const uint8_t* bytes, size_t size, bool repeat, uint16_t window) {
  if (!repeat || size == 0) return Bytes(bytes, bytes + size);
  // The end of the file moves with the length of the bytes, not only by whole repetitions, up to
  // a few windows past the first.
  const size_t longest = window * size_t(4) < FILE_LIMIT ? window * size_t(4) : FILE_LIMIT;
  return repeatedBytes(bytes, size, window + size % (longest - window));
}

std::vector<FieldDef> definitions;

int16_t WINAPI collectDefinition(FieldDef* definition) {
  definitions.push_back(*definition);
  return 0;
}

// The names of the field map: the first line's, cut at a zero byte and at the name limit, then
// generated ones up to the widest record. Gives the statistics of the records.
ModelText::Stats requireDefinitions(ModelText* model, bool header) {
  std::vector<Bytes> names;
  if (header) names = model->headerNames();
  const ModelText::Stats stats = model->fieldStats();
  const size_t count = names.size() > size_t(stats.maxFields) ? names.size() : size_t(stats.maxFields);
  FUZZ_REQUIRE(definitions.size() == count, "the map has %zu fields where %zu are due", definitions.size(), count);
  for (size_t index = 0; index < count; ++index) {
    const FieldDef& definition = definitions[index];
    FUZZ_REQUIRE(definition.fieldNumber == int16_t(index + 1), "field definition %zu is numbered %d", index + 1,
                 int(definition.fieldNumber));
    FUZZ_REQUIRE(strnlen(definition.name, sizeof definition.name) <= FIELD_NAME_LIMIT, "name %zu too long", index + 1);
    if (index < names.size()) {
      const Bytes& name = names[index];
      Bytes cut(name.begin(), std::find(name.begin(), name.end(), 0));
      if (cut.size() > FIELD_NAME_LIMIT) cut.resize(FIELD_NAME_LIMIT);
      FUZZ_REQUIRE(sameBytes(reinterpret_cast<const uint8_t*>(definition.name),
                             strnlen(definition.name, sizeof definition.name), cut),
                   "header name %zu is %s where the first line gives %s", index + 1,
                   describeBytes(reinterpret_cast<const uint8_t*>(definition.name), strlen(definition.name)).c_str(),
                   describeBytes(name).c_str());
    } else {
      const std::string suffix = " " + std::to_string(index + 1);
      const std::string name(definition.name);
      FUZZ_REQUIRE(name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0,
                   "generated name %zu is \"%s\"", index + 1, definition.name);
    }
  }
  return stats;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t choices = data[0];
  static const uint32_t hostFormats[] = {0, FORMAT_CSV, FORMAT_TSV, FORMAT_TSVD};
  const uint32_t hostFormat = hostFormats[choices & 3];
  const bool continuous = choices & 4;
  const bool readMap = choices & 8;
  const bool header = choices & 16;
  const bool hostGivesFormat = choices & 32;
  const bool abortAtEnd = choices & 128;
  struct Request {
    int16_t mode;
    int16_t target;
  };
  std::vector<Request> requests;
  size_t at = 2;
  for (unsigned count = data[1] % 32; count > 0 && at + 3 <= size; --count, at += 3)
    requests.push_back({int16_t(data[at] % 7), int16_t(data[at + 1] | (data[at + 2] << 8))});
  const bool throughFile = throughFileByHash(data, size, 32);
  const CodePageTable* codePage = &moduleCodePage;
  if (throughFile)
    modelUseCodePage(ansiCodePage());
  else
    codePage = readInCodePage(data[1] & 32);
  const uint16_t window = throughFile ? STREAM_WINDOW_SIZE : memoryWindowByHash(data, size, 32);
  const Bytes file = fileFor(data + at, size - at, choices & 64, window);
  if (file.size() > FILE_LIMIT) return -1;
  const uint8_t* bytes = file.data();
  fileSize = file.size();
  std::string path;
  if (throughFile) {
    path = scratchPath("records.txt");
    writeScratchFile(path, bytes, fileSize);
  }

  ResourceCount resources;
  HostContext context{};
  context.hostId = 0x486F7374;
  FileDesc fileDesc{};
  fileDesc.formatCode = hostFormat;
  fileDesc.fileName = path.c_str();
  const uint16_t option = continuous ? OPTION_CONTINUOUS : 0;
  static MemoryInstance memory;
  MemoryBlock block{const_cast<uint8_t*>(bytes), uint32_t(fileSize), 0};

  // The format that recognition gives the file, else the host's.
  uint32_t format = hostFormat;
  if (!hostGivesFormat) {
    const uint32_t recognized = modelSniff(bytes, fileSize);
    if (!throughFile) {
      const uint32_t read = sniffMemory(codePage, bytes, fileSize);
      FUZZ_REQUIRE(read == recognized, "recognition gives 0x%08X where the rules give 0x%08X", read, recognized);
    }
    format = recognized == FORMAT_UNTX ? hostFormat : recognized;
  }
  const bool readable = hostGivesFormat || format != 0;
  if (throughFile) {
    const int32_t status = hostGivesFormat ? initializeWithFormat(&context, hostFormat, option)
                                           : initializeZOV(&context, &fileDesc, option, DIRECTION_READ);
    if (!readable) {
      FUZZ_REQUIRE(status == STATUS_UNRECOGNIZED, "initializeZOV returned %d for a file in no format", int(status));
    } else {
      FUZZ_REQUIRE(status == STATUS_OK, "initializeZOV returned %d for format 0x%08X", int(status), format);
      FUZZ_REQUIRE(context.pluginSlot != nullptr && context.pluginSlot->formatCode == format,
                   "the instance's format is not 0x%08X", format);
    }
  } else if (readable) {
    memory.begin(&context, DIRECTION_READ, format, option);
    context.pluginSlot->file.stream.codePage = codePage;
  }
  if (readable) {
    ModelText model(bytes, fileSize, format == FORMAT_CSV || format == FORMAT_CSVD);
    uint32_t recordCount = 0;
    MapInfo map{};
    map.hasHeaderRow = header;
    if (readMap) {
      definitions.clear();
      if (throughFile)
        FUZZ_REQUIRE(openFileForMapZOV(&context, &fileDesc) == STATUS_OK, "openFileForMapZOV failed");
      else
        memory.openForMap(&block, window);
      FUZZ_REQUIRE(getMapInfoZOV(&context, collectDefinition, &map) == STATUS_OK, "getMapInfoZOV failed");
      FUZZ_REQUIRE(closeFileZOV(&context, 0, 0) == STATUS_OK, "closeFileZOV after the map failed");
      recordCount = requireDefinitions(&model, header).recordCount;
    } else if (header) {
      FUZZ_REQUIRE(putMapInfoZOV(&context, nullptr, &map) == STATUS_OK, "putMapInfoZOV failed");
    }

    if (throughFile)
      FUZZ_REQUIRE(openFileZOV(&context, &fileDesc, 0) == STATUS_OK, "openFileZOV failed");
    else
      memory.open(&block, window);
    model.rewind();
    if (header) model.skipHeader();
    for (size_t index = 0; index < requests.size(); ++index) {
      const Request& wanted = requests[index];
      RecordRequest request;
      request.fieldCallback = collectField;
      request.mode = wanted.mode;
      request.targetRecord = wanted.target;
      request.unused8 = UNUSED_WORD;
      request.progress = PROGRESS_UNSET;
      delivered.clear();
      const int32_t status = getRecordZOV(&context, &request);

      static FieldList expected;
      expected.clear();
      uint16_t expectedProgress = PROGRESS_UNSET;
      const Status expectedStatus =
          model.getRecord(wanted.mode, wanted.target, header, recordCount, continuous, &expected, &expectedProgress);
      FUZZ_REQUIRE(status == STATUS_OK || status == STATUS_END_OF_FILE, "request %zu (mode %d, target %d): status %d",
                   index + 1, int(wanted.mode), int(wanted.target), int(status));
      FUZZ_REQUIRE(status == expectedStatus, "request %zu (mode %d, target %d): status %d where the rules give %d",
                   index + 1, int(wanted.mode), int(wanted.target), int(status), int(expectedStatus));
      FUZZ_REQUIRE(request.fieldCallback == collectField && request.mode == wanted.mode &&
                       request.targetRecord == wanted.target && request.unused8 == UNUSED_WORD,
                   "request %zu: the plug-in wrote a word that it only reads", index + 1);
      FUZZ_REQUIRE(request.progress == PROGRESS_UNSET || request.progress <= 100, "request %zu: progress %u", index + 1,
                   request.progress);
      FUZZ_REQUIRE(request.progress == expectedProgress, "request %zu (mode %d): progress %u where the rules give %u",
                   index + 1, int(wanted.mode), request.progress, expectedProgress);
      FUZZ_REQUIRE(delivered == expected, "request %zu (mode %d, target %d): fields%s where the rules give%s",
                   index + 1, int(wanted.mode), int(wanted.target), describeFields(delivered).c_str(),
                   describeFields(expected).c_str());
    }
    if (!abortAtEnd || !throughFile) FUZZ_REQUIRE(closeFileZOV(&context, 0, 0) == STATUS_OK, "closeFileZOV failed");
  }
  // In memory the instance stays for the next input.
  if (throughFile && abortAtEnd)
    FUZZ_REQUIRE(abortZOV(&context) == STATUS_OK && context.pluginSlot == nullptr, "abortZOV failed");
  else if (throughFile)
    FUZZ_REQUIRE(terminateZOV(&context) == STATUS_OK && context.pluginSlot == nullptr, "terminateZOV failed");
  resources.requireUnchanged("the end of the instance");
  return 0;
}
