// Benchmark: host sequences over the module's entry points.
#include "module_runs.h"

using namespace tabrik;

namespace {

// The callbacks take no context argument, so what they add up lives here, as in a host.
Tally callbackTally;

int32_t WINAPI addFieldLength(const FieldValue* field) {
  callbackTally.lengthSum += field->length;
  return 0;
}

int32_t WINAPI countFieldDef(const FieldDef*) {
  callbackTally.records += 1;
  return 0;
}

// The export's field source walks the records in memory, six fields and then 502 per record.
struct ExportCursor {
  // Start of the next field's bytes; one terminator byte follows each field.
  const char* text;
  const uint32_t* length;
  // Fields already given from the current record, 0 to COLUMNS.
  int16_t column;
  // Lent out by pointer and overwritten by the next field, so it has to outlive the call that
  // filled it.
  FieldValue value;
};
ExportCursor exportCursor;

}  // namespace

// The cursor borrows the records' text and lengths, so they must stay alive and unchanged until
// the last nextField call.
void startFieldSource(const Records& records) {
  callbackTally = Tally();
  exportCursor = ExportCursor{records.text.data(), records.lengths.data(), 0, tabrik::textFieldValue()};
}

Tally fieldSourceTally() { return callbackTally; }

// Each call gives one field and advances the cursor. With lengths 3 and then 0, the first call
// reports 4 and moves the text by 4, the second reports 1 and moves it by 1, and the sum is 5.
// Records are not counted here; that is left to the caller.
int32_t WINAPI nextField(const FieldValue** field, int32_t, int32_t, int32_t) {
  ExportCursor& cursor = exportCursor;
  // Tested before the lengths are touched, so the call that ends the final record reads nothing
  // past the arrays.
  if (cursor.column == COLUMNS) {
    // The pointer keeps designating the last field, whose number asks for no empty columns.
    cursor.column = 0;
    return STATUS_END_OF_RECORD;
  }
  cursor.value.fieldNumber = ++cursor.column;
  cursor.value.length = *cursor.length + 1;
  cursor.value.text = cursor.text;
  callbackTally.lengthSum += cursor.value.length;
  cursor.text += *cursor.length + 1;
  ++cursor.length;
  *field = &cursor.value;
  return STATUS_OK;
}

namespace {

// Compares only the status that statusOf takes out of the result. fail does not return, so a
// caller that gets past this call has the expected status.
int16_t expectStatus(int32_t result, int16_t expected, const char* call) {
  const int16_t status = statusOf(result);
  if (status != expected) fail("%s returned %d, expected %d", call, status, expected);
  return status;
}

// What one host keeps between calls, zeroed at the start. The same object has to go to every call
// from initialize to end.
struct Session {
  HostContext context{};
  FileDesc fileDesc{};
  MapInfo map{};
};

// Stores a pointer into path, which must therefore outlive the session. Only fileName is written,
// so a formatCode set beforehand survives.
void initialize(const ModuleEntryPoints& module, Session& session, const std::string& path, uint32_t direction) {
  session.fileDesc.fileName = path.c_str();
  expectStatus(module.initialize(&session.context, &session.fileDesc, 0, direction), STATUS_OK, "initializeZOV");
}

void end(const ModuleEntryPoints& module, Session& session) {
  expectStatus(module.closeFile(&session.context, 0, 0), STATUS_OK, "closeFileZOV");
  expectStatus(module.terminate(&session.context), STATUS_OK, "terminateZOV");
}

// Leaves the file open: the caller closes it, either through end or, to open it again for reading,
// with closeFile. Each definition that reaches countFieldDef raises callbackTally.records.
void readFieldMap(const ModuleEntryPoints& module, Session& session) {
  expectStatus(module.openFileForMap(&session.context, &session.fileDesc), STATUS_OK, "openFileForMapZOV");
  expectStatus(module.getMapInfo(&session.context, countFieldDef, &session.map), STATUS_OK, "getMapInfoZOV");
}

}  // namespace

const ModuleEntryPoints& loadModule() {
  // The static local loads the module on the first call only and keeps the returned reference
  // valid afterwards.
  static const Module module = [] {
    Result<Module, LoadError> loaded = Module::load();
    if (!loaded) {
      const LoadError& error = loaded.error();
      // An empty missingEntryPoint means that the load itself failed; otherwise the next line
      // names the export that was not found.
      if (error.missingEntryPoint.empty()) fail("cannot load %s (error %lu)", error.path.c_str(), error.osError);
      fail("%s exports no %s", error.path.c_str(), error.missingEntryPoint.c_str());
    }
    return std::move(loaded.value());
  }();
  return module.entry();
}

// With three records getRecord runs four times: the fourth call reports the end of the file and is
// not counted.
Run moduleImport(const ModuleEntryPoints& module, const std::string& path) {
  Run run;
  callbackTally = Tally();
  const double start = secondsNow();
  Session session;
  initialize(module, session, path, DIRECTION_READ);
  expectStatus(module.openFile(&session.context, &session.fileDesc, 0), STATUS_OK, "openFileZOV");
  RecordRequest request{};
  request.fieldCallback = addFieldLength;
  request.mode = MODE_FIRST;
  for (;;) {
    const int32_t result = module.getRecord(&session.context, &request);
    // Tested ahead of expectStatus, which would take the normal end of the loop for a failure.
    if (statusOf(result) == STATUS_END_OF_FILE) break;
    expectStatus(result, STATUS_OK, "getRecordZOV");
    ++callbackTally.records;
    request.mode = MODE_NEXT;
  }
  end(module, session);
  run.seconds = secondsNow() - start;
  run.tally = callbackTally;
  return run;
}

// No field callback is passed, so lengthSum stays 0 and the tally holds only the number of
// definitions.
Run moduleFieldMap(const ModuleEntryPoints& module, const std::string& path) {
  Run run;
  callbackTally = Tally();
  const double start = secondsNow();
  Session session;
  initialize(module, session, path, DIRECTION_READ);
  readFieldMap(module, session);
  end(module, session);
  run.seconds = secondsNow() - start;
  run.tally = callbackTally;
  return run;
}

Run moduleGoToEnd(const ModuleEntryPoints& module, const std::string& path) {
  Run run;
  callbackTally = Tally();
  Session session;
  initialize(module, session, path, DIRECTION_READ);
  expectStatus(module.openFile(&session.context, &session.fileDesc, 0), STATUS_OK, "openFileZOV");
  RecordRequest request{};
  request.fieldCallback = addFieldLength;
  request.mode = MODE_GO_TO;
  request.targetRecord = 0;
  const double start = secondsNow();
  // Here the end of the file is the expected result, and STATUS_OK would end the benchmark.
  expectStatus(module.getRecord(&session.context, &request), STATUS_END_OF_FILE, "getRecordZOV MODE_GO_TO 0");
  run.seconds = secondsNow() - start;
  // Checked once the clock has stopped, so that a call that gave up early cannot pass for a fast
  // one.
  if (request.progress != 100) fail("MODE_GO_TO 0 ended at %u%% of the file", request.progress);
  end(module, session);
  run.tally = callbackTally;
  return run;
}

Run moduleLast(const ModuleEntryPoints& module, const std::string& path) {
  Run run;
  callbackTally = Tally();
  Session session;
  initialize(module, session, path, DIRECTION_READ);
  readFieldMap(module, session);
  // Closes the file opened for the map but does not terminate, so the same context carries over to
  // the open that follows.
  expectStatus(module.closeFile(&session.context, 0, 0), STATUS_OK, "closeFileZOV");
  expectStatus(module.openFile(&session.context, &session.fileDesc, 0), STATUS_OK, "openFileZOV");
  // Drops the definitions that readFieldMap counted, leaving only what the last record delivers.
  callbackTally = Tally();
  RecordRequest request{};
  request.fieldCallback = addFieldLength;
  request.mode = MODE_LAST;
  const double start = secondsNow();
  expectStatus(module.getRecord(&session.context, &request), STATUS_OK, "getRecordZOV MODE_LAST");
  run.seconds = secondsNow() - start;
  end(module, session);
  // addFieldLength adds lengths only, so the one record delivered is entered by hand.
  callbackTally.records = 1;
  run.tally = callbackTally;
  return run;
}

Run moduleExport(const ModuleEntryPoints& module, const Records& records, const std::string& path, uint32_t format) {
  Run run;
  startFieldSource(records);
  const double start = secondsNow();
  Session session;
  // Has to be set before initialize, which passes fileDesc to the module.
  session.fileDesc.formatCode = format;
  initialize(module, session, path, DIRECTION_WRITE);
  expectStatus(module.openFile(&session.context, &session.fileDesc, 0), STATUS_OK, "openFileZOV");
  expectStatus(module.putMapInfo(&session.context, nullptr, &session.map), STATUS_OK, "putMapInfoZOV");
  for (uint32_t record = 0; record < records.count; ++record) {
    expectStatus(module.putRecord(&session.context, nextField), STATUS_OK, "putRecordZOV");
    ++callbackTally.records;
  }
  end(module, session);
  run.seconds = secondsNow() - start;
  // The lengths were added by nextField as the module pulled the fields, the records by the loop
  // above.
  run.tally = callbackTally;
  return run;
}
