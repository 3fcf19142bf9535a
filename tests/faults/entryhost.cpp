#include "entryhost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace entryhost {

namespace {

// The entry points that the sessions call, by their undecorated export names.
struct EntryPoints {
  decltype(&recognizeFileZOV) recognizeFile;
  decltype(&initializeZOV) initialize;
  decltype(&openFileZOV) openFile;
  decltype(&openFileForMapZOV) openFileForMap;
  decltype(&getMapInfoZOV) getMapInfo;
  decltype(&putMapInfoZOV) putMapInfo;
  decltype(&getRecordZOV) getRecord;
  decltype(&putRecordZOV) putRecord;
  decltype(&closeFileZOV) closeFile;
  decltype(&terminateZOV) terminate;
  decltype(&abortZOV) abort;
};

template <typename Function>
bool resolve(HMODULE library, const char* name, Function& target) {
  FARPROC address = GetProcAddress(library, name);
  if (!address) std::fprintf(stderr, "TABRIK.ZOV exports no %s\n", name);
  target = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
  return address != nullptr;
}

struct LoadedModule {
  HMODULE handle = nullptr;
  EntryPoints entry{};
};

LoadedModule load() {
  char program[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string path(program, length < MAX_PATH ? length : 0);
  path = path.substr(0, path.find_last_of("\\/") + 1) + "TABRIK.ZOV";
  LoadedModule loaded;
  loaded.handle = LoadLibraryA(path.c_str());
  if (!loaded.handle) {
    std::fprintf(stderr, "%s does not load: error %lu\n", path.c_str(), static_cast<unsigned long>(GetLastError()));
    return loaded;
  }
  EntryPoints& entry = loaded.entry;
  bool complete = resolve(loaded.handle, "RECOGNIZEZOV", entry.recognizeFile) &
                  resolve(loaded.handle, "INITIALIZEZOV", entry.initialize) &
                  resolve(loaded.handle, "OPENFILEZOV", entry.openFile) &
                  resolve(loaded.handle, "OPENFILEMAPZOV", entry.openFileForMap) &
                  resolve(loaded.handle, "GETMAPINFOZOV", entry.getMapInfo) &
                  resolve(loaded.handle, "PUTMAPINFOZOV", entry.putMapInfo) &
                  resolve(loaded.handle, "GETRECORDZOV", entry.getRecord) &
                  resolve(loaded.handle, "PUTRECORDZOV", entry.putRecord) &
                  resolve(loaded.handle, "CLOSEFILEZOV", entry.closeFile) &
                  resolve(loaded.handle, "TERMINATEZOV", entry.terminate) &
                  resolve(loaded.handle, "ABORTZOV", entry.abort);
  if (!complete) loaded.handle = nullptr;
  return loaded;
}

const LoadedModule& loadedModule() {
  static const LoadedModule loaded = load();
  return loaded;
}

// A session without the module cannot make a single call: the program stops with the reason.
const EntryPoints& entry() {
  if (!loadedModule().handle) std::abort();
  return loadedModule().entry;
}

// The callbacks carry no context of their own: the module calls them inside one entry call, and
// these say for which session and with which records.
Session* receiving = nullptr;
unsigned receivingCall = 0;
std::vector<FieldValue>* outgoingFields = nullptr;
std::vector<FieldDef>* outgoingNames = nullptr;
std::size_t outgoingNext = 0;

// The text is copied by its length: a NUL in the file is a byte of the field like any other.
int16_t WINAPI receiveField(FieldValue* value) {
  if (receiving->fieldObserver) {
    receiving->fieldObserver(*value);
    return 0;
  }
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

int16_t statusOf(int32_t result) { return int16_t(uint16_t(uint32_t(result))); }

}  // namespace

HMODULE module() { return loadedModule().handle; }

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

Session::Session(std::string path, uint32_t formatCode) : path_(std::move(path)) {
  context_.hostId = fourCharCode("KOLV");
  fileDesc_.formatCode = formatCode;
  fileDesc_.fileName = path_.c_str();
}

int16_t Session::recognize() {
  recognized = RecognizeRequest{};
  recognized.fileDesc = &fileDesc_;
  return statusOf(entry().recognizeFile(&context_, &recognized));
}

int16_t Session::initialize(uint16_t direction, uint16_t option) {
  return statusOf(entry().initialize(&context_, &fileDesc_, option, direction));
}

int16_t Session::openForMap() { return statusOf(entry().openFileForMap(&context_, &fileDesc_)); }

int16_t Session::open() { return statusOf(entry().openFile(&context_, &fileDesc_, 0)); }

int16_t Session::getMapInfo(bool header) {
  map_ = MapInfo{};
  map_.hasHeaderRow = header ? 1 : 0;
  receiving = this;
  int16_t status = statusOf(entry().getMapInfo(&context_, receiveDefinition, &map_));
  receiving = nullptr;
  return status;
}

int16_t Session::putMapInfo(bool header, const std::vector<std::string>& names) {
  std::vector<FieldDef> records(names.size());
  for (std::size_t index = 0; index < names.size(); ++index) {
    records[index].fieldNumber = int16_t(index + 1);
    std::strncpy(records[index].name, names[index].c_str(), sizeof records[index].name - 1);
  }
  map_ = MapInfo{};
  map_.hasHeaderRow = header ? 1 : 0;
  outgoingNames = &records;
  outgoingNext = 0;
  int16_t status = statusOf(entry().putMapInfo(&context_, sendName, &map_));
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
  receivingCall = getRecordCalls_++;
  int16_t status = statusOf(entry().getRecord(&context_, &request));
  receiving = nullptr;
  progress.push_back(request.progress);
  return status;
}

int16_t Session::putRecord(const std::vector<std::string>& fields, const std::vector<int16_t>& numbers) {
  std::vector<FieldValue> values(fields.size());
  for (std::size_t index = 0; index < fields.size(); ++index) {
    FieldValue& value = values[index];
    value.fieldNumber = numbers.empty() ? int16_t(index + 1) : numbers[index];
    value.valueType = VALUE_TYPE_TEXT;
    value.length = uint32_t(fields[index].size() + 1);
    value.text = fields[index].c_str();
  }
  outgoingFields = &values;
  outgoingNext = 0;
  int16_t status = statusOf(entry().putRecord(&context_, sendField));
  outgoingFields = nullptr;
  return status;
}

int16_t Session::close() { return statusOf(entry().closeFile(&context_, 0, 0)); }

int16_t Session::terminate() { return statusOf(entry().terminate(&context_)); }

int16_t Session::abort() { return statusOf(entry().abort(&context_)); }

}  // namespace entryhost
