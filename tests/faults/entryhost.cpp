/*
 * Drives the module's entry points as a host would and records what comes back. A Session owns the
 * host records and passes them to each entry call. The module answers or asks through callbacks
 * that take no context, so the methods that need them first set the file-level pointers below,
 * make the call and then null the pointers. That makes the sessions share state: one such call at
 * a time, on one thread.
 */
#include "entryhost.h"

#include <cstring>

namespace entryhost {

namespace {

// The callbacks carry no context of their own: the module calls them inside one entry call, and
// these say for which session and with which records.
Session* receiving = nullptr;
unsigned receivingCall = 0;
std::vector<FieldValue>* outgoingFields = nullptr;
std::vector<FieldDef>* outgoingNames = nullptr;
// One cursor serves both sendField and sendName, so putRecord and putMapInfo each set it back to 0
// before their call.
std::size_t outgoingNext = 0;

// The text is copied by its length: a NUL in the file is a byte of the field like any other.
int16_t WINAPI receiveField(FieldValue* value) {
  if (receiving->fieldObserver) {
    receiving->fieldObserver(*value);
    return 0;
  }
  // The length counts the terminating zero, so a length of 4 keeps 3 bytes of text.
  receiving->fields.push_back(
      {receivingCall, value->fieldNumber, value->length, std::string(value->text, value->length - 1)});
  return 0;
}

int16_t WINAPI receiveDefinition(FieldDef* definition) {
  receiving->definitions.push_back({definition->fieldNumber, std::string(definition->name)});
  return 0;
}

// At the end of the record the pointer stays on the last field, which asks for no empty columns.
int16_t WINAPI sendField(FieldValue** field, int32_t, int32_t, int32_t) {
  if (outgoingNext == outgoingFields->size()) return STATUS_END_OF_RECORD;
  *field = &(*outgoingFields)[outgoingNext++];
  return 0;
}

int16_t WINAPI sendName(FieldDef** definition, int32_t) {
  if (outgoingNext == outgoingNames->size()) return STATUS_END_OF_RECORD;
  *definition = &(*outgoingNames)[outgoingNext++];
  return 0;
}

// Keeps only the low 16 bits, read as signed: 0xFFFFFF94 and 0x0000FF94 both give -108.
int16_t statusOf(int32_t result) { return int16_t(uint16_t(uint32_t(result))); }

}  // namespace

std::vector<Report> reports() {
  std::vector<Report> all;
  for (unsigned index = 0; index < kolvexReportCount(); ++index) {
    const KolvexReport* kept = kolvexReportAt(index);
    Report report;
    report.words = *kept;
    report.hasFileName = kept->fileName != nullptr;
    if (kept->fileName) report.fileName = kept->fileName;
    if (kept->sourceModule) report.sourceModule = kept->sourceModule;
    // The struct copy brought the kept report's own pointers along. They are nulled so that a
    // Report relies only on its strings and stays usable after clearReports; hasFileName still
    // tells a null name from an empty one.
    report.words.fileName = nullptr;
    report.words.sourceModule = nullptr;
    all.push_back(report);
  }
  return all;
}

void clearReports() { kolvexClearReports(); }

Session::Session(std::string path, uint32_t formatCode) : path_(std::move(path)) {
  context_.hostId = fourCharCode("KOLV");
  fileDesc_.formatCode = formatCode;
  // Points into path_, which no method changes; the deleted copy operations keep the pointer from
  // ending up in another Session.
  fileDesc_.fileName = path_.c_str();
}

int16_t Session::recognize() {
  recognized = RecognizeRequest{};
  recognized.fileDesc = &fileDesc_;
  return statusOf(entryPoints().recognizeFile(&context_, &recognized));
}

int16_t Session::initialize(uint16_t direction, uint16_t option) {
  return statusOf(entryPoints().initialize(&context_, &fileDesc_, option, direction));
}

int16_t Session::openForMap() { return statusOf(entryPoints().openFileForMap(&context_, &fileDesc_)); }

int16_t Session::open() { return statusOf(entryPoints().openFile(&context_, &fileDesc_, 0)); }

int16_t Session::getMapInfo(bool header) {
  map_ = MapInfo{};
  map_.hasHeaderRow = header ? 1 : 0;
  receiving = this;
  int16_t status = statusOf(entryPoints().getMapInfo(&context_, receiveDefinition, &map_));
  receiving = nullptr;
  return status;
}

int16_t Session::putMapInfo(bool header, const std::vector<std::string>& names) {
  // The records start zeroed and the copy below stops one byte short of the name's size, so a
  // longer name is cut but still ends in a zero.
  std::vector<FieldDef> records(names.size());
  for (std::size_t index = 0; index < names.size(); ++index) {
    records[index].fieldNumber = int16_t(index + 1);
    std::strncpy(records[index].name, names[index].c_str(), sizeof records[index].name - 1);
  }
  map_ = MapInfo{};
  map_.hasHeaderRow = header ? 1 : 0;
  outgoingNames = &records;
  outgoingNext = 0;
  int16_t status = statusOf(entryPoints().putMapInfo(&context_, sendName, &map_));
  outgoingNames = nullptr;
  return status;
}

int16_t Session::getRecord(int16_t mode, int16_t targetRecord) {
  RecordRequest request{};
  request.fieldCallback = receiveField;
  request.mode = mode;
  request.targetRecord = targetRecord;
  request.progress = PROGRESS_UNTOUCHED;
  receiving = this;
  // Numbers the calls from 0 within this session; a field delivered during the third call carries
  // 2.
  receivingCall = getRecordCalls_++;
  int16_t status = statusOf(entryPoints().getRecord(&context_, &request));
  receiving = nullptr;
  // Stored whatever the status, so progress grows by one entry per call and a failed read can be
  // checked for PROGRESS_UNTOUCHED.
  progress.push_back(request.progress);
  return status;
}

int16_t Session::putRecord(const std::vector<std::string>& fields, const std::vector<int16_t>& numbers) {
  std::vector<FieldValue> values(fields.size());
  for (std::size_t index = 0; index < fields.size(); ++index) {
    FieldValue& value = values[index];
    // When numbers is not empty it must hold an entry for each field.
    value.fieldNumber = numbers.empty() ? int16_t(index + 1) : numbers[index];
    value.valueType = VALUE_TYPE_TEXT;
    value.length = uint32_t(fields[index].size() + 1);
    // Borrowed from the caller's strings, which outlive the call; the length above counts the zero
    // that c_str supplies, so "abc" goes out as 4.
    value.text = fields[index].c_str();
  }
  outgoingFields = &values;
  outgoingNext = 0;
  int16_t status = statusOf(entryPoints().putRecord(&context_, sendField));
  outgoingFields = nullptr;
  return status;
}

int16_t Session::close() { return statusOf(entryPoints().closeFile(&context_, 0, 0)); }

int16_t Session::terminate() { return statusOf(entryPoints().terminate(&context_)); }

int16_t Session::abort() { return statusOf(entryPoints().abort(&context_)); }

}  // namespace entryhost
