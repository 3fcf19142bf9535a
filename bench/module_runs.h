// Benchmark: the module driven through its entry points as a host drives it, over the reference
// host's records and entry table. Portable: the Linux benchmark and the Windows runner share it.
#pragma once
#include <string>

#include "generated_data.h"
#include "measure.h"
#include "tabrik/module.h"

using ModuleEntryPoints = tabrik::EntryPoints;

// TABRIK.ZOV from the folder of the program, as a host finds the module it ships beside it. It
// stays loaded until the program ends.
const ModuleEntryPoints& loadModule();

// initializeZOV, openFileZOV, getRecordZOV first and then next until 501, closeFileZOV,
// terminateZOV; the field callback adds up the FieldValue lengths. All of it is timed.
Run moduleImport(const ModuleEntryPoints& module, const std::string& path);

// initializeZOV, openFileForMapZOV, getMapInfoZOV, closeFileZOV, terminateZOV, all timed;
// records counts the field definitions that reached the sink.
Run moduleFieldMap(const ModuleEntryPoints& module, const std::string& path);

// From a fresh open, getRecordZOV MODE_GO_TO with targetRecord 0: the line skipping runs over
// every line to the end of the data. Only that call is timed.
Run moduleGoToEnd(const ModuleEntryPoints& module, const std::string& path);

// From a fresh open after the field map has counted the records, getRecordZOV MODE_LAST: the
// last record; lengthSum is what it delivered. Only that call is timed.
Run moduleLast(const ModuleEntryPoints& module, const std::string& path);

// initializeZOV for writing, openFileZOV, putMapInfoZOV without a header row, putRecordZOV once
// per record from the records in memory, closeFileZOV, terminateZOV; all timed.
// The export's field source over records in memory, as a host's: six fields and then 502 a
// record, each field's length and terminator added up. startFieldSource rewinds it to the first
// record and clears the sum that fieldSourceTally gives.
void startFieldSource(const Records& records);
int32_t WINAPI nextField(const tabrik::FieldValue** field, int32_t, int32_t, int32_t);
Tally fieldSourceTally();

Run moduleExport(const ModuleEntryPoints& module, const Records& records, const std::string& path, uint32_t format);
