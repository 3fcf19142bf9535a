// The call-by-call test host: the sessions, their callbacks and the reports kept. The entry
// points come from entryloaded.cpp or entrylinked.cpp.
#include "entryhost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "interface/instance.h"

namespace entryhost {

namespace {

// The module hands its callbacks nothing of the host's, so the call in progress is kept here.
Session* receiving = nullptr;
// The session's getRecord number for the call in progress, counted from 0; receiveField stamps it
// on each field it keeps.
unsigned receivingCall = 0;
std::vector<Delivered>* deliveredFields = nullptr;
std::vector<tabrik::FieldDef>* receivedDefinitions = nullptr;
// The records that the field source serves, and the one it designates at 502 (or null).
const std::vector<tabrik::FieldValue>* servedFields = nullptr;
const tabrik::FieldValue* servedEnd = nullptr;
const ServedNames* servedNames = nullptr;
// Shared by serveField and serveName, and set back to 0 by putRecord and putMapInfo before they
// call the module, so just one source can be in use at a time.
std::size_t nextServed = 0;
std::vector<std::vector<int32_t>> servedArguments;

// The text is copied by its length: a NUL in the file is a byte of the field like any other.
int32_t WINAPI receiveField(const tabrik::FieldValue* field) {
  // An observed field is copied nowhere, so neither the reply nor the session's fields grow while
  // a large file is read.
  if (receiving->fieldObserver) {
    receiving->fieldObserver(*field);
    return tabrik::STATUS_OK;
  }
  // The length counts the terminating zero: 4 means three bytes of text. A length of 0 is taken as
  // no text, because subtracting 1 from it would wrap to a huge size.
  std::size_t size = field->length ? field->length - 1 : 0;
  std::string text(field->text, size);
  receiving->fields.push_back({receivingCall, field->fieldNumber, field->length, text});
  // This comes after the push above because it moves text away. The terminator is looked at only
  // when the length is not 0; otherwise there is no byte that belongs to the field.
  deliveredFields->push_back(Delivered{*field, std::move(text), field->length != 0 && field->text[size] == 0});
  return tabrik::STATUS_OK;
}

int32_t WINAPI receiveDefinition(const tabrik::FieldDef* definition) {
  receivedDefinitions->push_back(*definition);
  return tabrik::STATUS_OK;
}

// The arguments are logged before the end is tested, so the call that gets the end status is
// logged too: a record of two fields read to its end leaves three entries in servedArguments.
int32_t WINAPI serveField(const tabrik::FieldValue** field, int32_t zero1, int32_t zero2, int32_t minusFour) {
  servedArguments.push_back({zero1, zero2, minusFour});
  if (nextServed == servedFields->size()) {
    if (servedEnd) *field = servedEnd;
    return tabrik::STATUS_END_OF_RECORD;
  }
  *field = &(*servedFields)[nextServed++];
  return tabrik::STATUS_OK;
}

// Past the last name the pointer is left alone and the status is the test's own choice, so a case
// can let the source fail instead of ending normally.
int32_t WINAPI serveName(const tabrik::FieldDef** definition, int32_t minusFour) {
  servedArguments.push_back({minusFour});
  if (nextServed == servedNames->names.size()) return servedNames->finalStatus;
  *definition = &servedNames->names[nextServed++];
  return tabrik::STATUS_OK;
}

// Reads the module's own record through the slot without a null test, so recordNumber,
// streamPosition and statistics may be called only while the session has an instance.
const InstanceState* instanceOf(const tabrik::HostContext& context) {
  return static_cast<const InstanceState*>(context.pluginSlot);
}

// The value borrows text and does not copy it; the bytes have to outlive every use of the value.
tabrik::FieldValue fieldValue(int16_t number, const char* text, uint16_t valueType, uint32_t length) {
  tabrik::FieldValue value = tabrik::textFieldValue();
  value.fieldNumber = number;
  value.valueType = valueType;
  value.length = length;
  value.text = text;
  return value;
}

}  // namespace

// This is the live log, not a copy: the next putRecord or putMapInfo of any session clears it.
const std::vector<std::vector<int32_t>>& sourceArguments() { return servedArguments; }

// The texts are copied into strings and the copied pointers then set to null, so a Report holds
// nothing that points into the kept reports. hasFileName keeps a null file name apart from an
// empty one.
std::vector<Report> reports() {
  std::vector<Report> all;
  for (unsigned index = 0; index < kolvexReportCount(); ++index) {
    const KolvexReport* kept = kolvexReportAt(index);
    Report report;
    report.words = *kept;
    report.hasFileName = kept->fileName != nullptr;
    if (kept->fileName) report.fileName = kept->fileName;
    if (kept->sourceModule) report.sourceModule = kept->sourceModule;
    report.words.fileName = nullptr;
    report.words.sourceModule = nullptr;
    all.push_back(report);
  }
  return all;
}

void clearReports() { kolvexClearReports(); }

// The length includes the terminating zero, so "ab" is served with length 3.
ServedRecord& ServedRecord::text(int16_t number, const std::string& bytes) {
  return value(number, bytes, 1, uint32_t(bytes.size() + 1));
}

// The length is taken as given and not compared with the bytes, which lets a case serve a length
// that disagrees with its text.
ServedRecord& ServedRecord::value(int16_t number, const std::string& bytes, uint16_t valueType, uint32_t length) {
  fields_.push_back(Field{number, bytes, valueType, length});
  return *this;
}

ServedRecord& ServedRecord::endAt(int16_t number) {
  endNumber_ = number;
  return *this;
}

// Copies at most one byte less than the name array holds, so a longer name is cut and the array's
// last byte stays as fieldDefinition set it.
tabrik::FieldDef nameDef(int16_t number, const std::string& name) {
  tabrik::FieldDef definition = tabrik::fieldDefinition();
  definition.fieldNumber = number;
  std::memcpy(definition.name, name.data(), std::min(name.size(), sizeof definition.name - 1));
  return definition;
}

// fileName points into path_, the session's own copy, and not into the argument. The pointer stays
// good because a Session cannot be copied and path_ is not changed afterwards.
Session::Session(std::string path, uint32_t formatCode) : entry_(entryPoints()), path_(std::move(path)) {
  context_.hostId = tabrik::HOST_ID;
  fileDesc_.formatCode = formatCode;
  fileDesc_.fileName = path_.c_str();
}

Session::~Session() {
  if (!context_.pluginSlot) return;
  if (bound_) entry_.abort(&context_);
  entry_.terminate(&context_);
}

int16_t Session::recognize() {
  tabrik::RecognizeRequest request{&fileDesc_, 0, 0};
  return tabrik::statusOf(entry_.recognizeFile(&context_, &request));
}

// The entry point takes the option before the direction, the reverse of the order here. A replaced
// format code stays in fileDesc_ for the later calls.
int16_t Session::initialize(uint32_t direction, uint32_t option, uint32_t formatCode) {
  if (formatCode) fileDesc_.formatCode = formatCode;
  return tabrik::statusOf(entry_.initialize(&context_, &fileDesc_, option, direction));
}

// bound_ records whether the destructor has to abort before it terminates.
int16_t Session::openForMap() {
  int16_t status = tabrik::statusOf(entry_.openFileForMap(&context_, &fileDesc_));
  bound_ = status == tabrik::STATUS_OK;
  return status;
}

int16_t Session::open() {
  int16_t status = tabrik::statusOf(entry_.openFile(&context_, &fileDesc_, 0));
  bound_ = status == tabrik::STATUS_OK;
  return status;
}

// A close that fails leaves bound_ as it was, so the destructor still aborts the binding;
// terminate and abort below keep the same rule.
int16_t Session::close() {
  int16_t status = tabrik::statusOf(entry_.closeFile(&context_, 0, 0));
  if (status == tabrik::STATUS_OK) bound_ = false;
  return status;
}

int16_t Session::terminate() {
  int16_t status = tabrik::statusOf(entry_.terminate(&context_));
  if (status == tabrik::STATUS_OK) bound_ = false;
  return status;
}

int16_t Session::abort() {
  int16_t status = tabrik::statusOf(entry_.abort(&context_));
  if (status == tabrik::STATUS_OK) bound_ = false;
  return status;
}

// receiveDefinition gets no context from the module, so the caller's vector is reachable through
// the global for just the length of this call.
int16_t Session::getMapInfo(tabrik::MapInfo* map, std::vector<tabrik::FieldDef>& received) {
  receivedDefinitions = &received;
  int16_t status = tabrik::statusOf(entry_.getMapInfo(&context_, receiveDefinition, map));
  receivedDefinitions = nullptr;
  return status;
}

int16_t Session::getMapInfo(bool header) {
  tabrik::MapInfo map{};
  map.hasHeaderRow = header ? 1 : 0;
  std::vector<tabrik::FieldDef> received;
  int16_t status = getMapInfo(&map, received);
  // Whatever arrived is kept even when the status is a failure. Each name is read up to its first
  // zero.
  for (const tabrik::FieldDef& definition : received)
    definitions.push_back({definition.fieldNumber, std::string(definition.name)});
  return status;
}

int16_t Session::putMapInfo(const ServedNames* names, tabrik::MapInfo* map) {
  servedNames = names;
  nextServed = 0;
  servedArguments.clear();
  int16_t status = tabrik::statusOf(entry_.putMapInfo(&context_, names ? serveName : nullptr, map));
  servedNames = nullptr;
  return status;
}

int16_t Session::putMapInfo(bool header, const std::vector<std::string>& names) {
  ServedNames served;
  for (std::size_t index = 0; index < names.size(); ++index) served.names.push_back(nameDef(int16_t(index + 1), names[index]));
  tabrik::MapInfo map{};
  map.hasHeaderRow = header ? 1 : 0;
  return putMapInfo(&served, &map);
}

// The globals that receiveField needs are set before the entry point runs and cleared after it.
// The call number rises for failed calls too, and each call adds one entry to progress, so the two
// stay in step.
Reply Session::getRecord(int16_t mode, int16_t targetRecord) {
  Reply reply{};
  request_.fieldCallback = receiveField;
  request_.mode = mode;
  request_.targetRecord = targetRecord;
  receiving = this;
  receivingCall = getRecordCalls_++;
  deliveredFields = &reply.fields;
  reply.status = tabrik::statusOf(entry_.getRecord(&context_, &request_));
  deliveredFields = nullptr;
  receiving = nullptr;
  progress.push_back(request_.progress);
  return reply;
}

// The values point into the strings of record, which is why the loop takes its fields by
// reference. The vector is filled completely before servedFields is set, so the addresses that
// serveField hands out do not move during the call.
int16_t Session::putRecord(const ServedRecord& record) {
  std::vector<tabrik::FieldValue> fields;
  for (const ServedRecord::Field& field : record.fields())
    fields.push_back(fieldValue(field.number, field.bytes.c_str(), field.valueType, field.length));
  tabrik::FieldValue end = fieldValue(record.endNumber(), "", 1, 1);
  servedFields = &fields;
  servedEnd = record.endNumber() ? &end : nullptr;
  nextServed = 0;
  servedArguments.clear();
  int16_t status = tabrik::statusOf(entry_.putRecord(&context_, serveField));
  servedFields = nullptr;
  servedEnd = nullptr;
  return status;
}

int16_t Session::getRecordMarked(int16_t mode, int16_t targetRecord) {
  request_.progress = PROGRESS_UNTOUCHED;
  return getRecord(mode, targetRecord).status;
}

// When numbers is not empty it needs at least one entry per field: fields {"a", "b"} with numbers
// {3, 5} are served as 3 and 5, without numbers as 1 and 2.
int16_t Session::putRecord(const std::vector<std::string>& fields, const std::vector<int16_t>& numbers) {
  ServedRecord record;
  for (std::size_t index = 0; index < fields.size(); ++index)
    record.text(numbers.empty() ? int16_t(index + 1) : numbers[index], fields[index]);
  return putRecord(record);
}

int32_t Session::recordNumber() const { return instanceOf(context_)->file.stream.recordNumber; }

uint32_t Session::streamPosition() const { return instanceOf(context_)->file.stream.position; }

Statistics Session::statistics() const {
  const FieldStats& stats = instanceOf(context_)->file.fieldStats;
  return Statistics{stats.recordCount, stats.longestField, stats.longestRecord, stats.maxFields, stats.minFields};
}

// A failed ASSERT returns only from the function it stands in, so each step is wrapped to stop
// here as well. A test that calls this needs the same wrapping to stop itself.
void Session::beginImport(bool header, uint32_t option) {
  ASSERT_NO_FATAL_FAILURE(recognizeAndInitialize(option));
  ASSERT_NO_FATAL_FAILURE(readMapAndOpen(header));
}

void Session::recognizeAndInitialize(uint32_t option) {
  ASSERT_EQ(recognize(), tabrik::STATUS_OK) << path_;
  ASSERT_EQ(initialize(tabrik::DIRECTION_READ, option), tabrik::STATUS_OK) << path_;
}

// The map's binding is closed before the file is opened for its records. The local definitions
// hides the member of that name, so the session's own list gains nothing here.
void Session::readMapAndOpen(bool header) {
  ASSERT_EQ(openForMap(), tabrik::STATUS_OK);
  tabrik::MapInfo map{};
  map.hasHeaderRow = header ? 1 : 0;
  std::vector<tabrik::FieldDef> definitions;
  ASSERT_EQ(getMapInfo(&map, definitions), tabrik::STATUS_OK);
  ASSERT_EQ(close(), tabrik::STATUS_OK);
  ASSERT_EQ(open(), tabrik::STATUS_OK);
}

void Session::beginExport(uint32_t formatCode) {
  ASSERT_EQ(initialize(tabrik::DIRECTION_WRITE, 0, formatCode), tabrik::STATUS_OK);
  ASSERT_EQ(open(), tabrik::STATUS_OK);
}

// Going through unsigned char keeps bytes from 0x80 up positive, so 0xE9 comes out as \xE9 and not
// as a sign-extended number.
std::string escaped(const std::string& bytes) {
  std::string shown;
  for (unsigned char byte : bytes) {
    if (byte == '\\' || byte == '"') {
      shown += '\\';
      shown += char(byte);
    } else if (byte >= 0x20 && byte < 0x7F) {
      shown += char(byte);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      shown += code;
    }
  }
  return shown;
}

std::string shown(const tabrik::Record& record) {
  std::string text;
  for (const tabrik::Field& field : record)
    text += (text.empty() ? "" : " ") + std::to_string(field.number) + ":" + escaped(field.bytes);
  return "[" + text + "]";
}

}  // namespace entryhost
