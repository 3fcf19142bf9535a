// Module boundary: the checks, the report path to the host and the unwinding.
#include "report.h"

#include <cstring>

#include "../portability/hostlibrary.h"
#include "../portability/oserror.h"

// Turns a failed file or memory operation into a report for the host's handler. The checks and
// reportError fill the record through fillErrorReport, add the system error and pass it to
// callErrorHandler, which returns quietly when the library or its handler is absent. The checks
// then throw the status to the entry frame, whether or not a report was delivered.
const char SOURCE_MODULE[] = "DELIMZOV";

void fillErrorReport(ErrorReport* report, int32_t kind, Status code, const char* sourceModule, int sourceLine) {
  std::memset(report, 0, sizeof *report);
  report->fixedOne = REPORT_FIXED_ONE;
  report->fixedTwo = REPORT_FIXED_TWO;
  report->code = code;
  report->kind = kind;
  report->sourceModule = sourceModule;
  report->sourceLine = int16_t(sourceLine);
}

void callErrorHandler(ErrorReport* report) {
  // Looked up afresh for every report: the host may load or replace its library at any time.
  HMODULE library = findHostLibrary();
  if (!library) return;
  ErrorHandler handler = reinterpret_cast<ErrorHandler>(reinterpret_cast<void*>(libraryEntry(library, "ERRORHANDLERKX")));
  if (!handler) return;
  handler(report);
}

void unwind(Status status) { throw Unwinding{status}; }

void checkFile(SizedHandle fileRef, const char* sourceModule, int sourceLine) {
  FileRef* ref = reinterpret_cast<FileRef*>(lockSizedHandle(fileRef));
  if (!ref) return;
  Status code = Status(ref->result);
  if (code == STATUS_OK) {
    unlockSizedHandle(fileRef);
    return;
  }
  ErrorReport report;
  fillErrorReport(&report, REPORT_KIND_FILE, code, sourceModule, sourceLine);
  report.osError = lastOsError();
  report.fileName = ref->name;
  callErrorHandler(&report);
  unlockSizedHandle(fileRef);
  unwind(code);
}

void checkMemory(SizedHandle handle, const char* sourceModule, int sourceLine) {
  Status code = handle ? resultFromLastError() : memFullErr;
  if (code == STATUS_OK) return;
  ErrorReport report;
  fillErrorReport(&report, REPORT_KIND_MEMORY, code, sourceModule, sourceLine);
  report.osError = lastOsError();
  callErrorHandler(&report);
  unwind(code);
}

void reportError(Status code, const char* fileName, const char* sourceModule, int sourceLine) {
  if (code == STATUS_OK) return;
  ErrorReport report;
  fillErrorReport(&report, REPORT_KIND_FILE, code, sourceModule, sourceLine);
  report.osError = lastOsError();
  report.fileName = fileName;
  callErrorHandler(&report);
}
