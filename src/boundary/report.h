// Module boundary: the checks that follow every file and memory operation, the error report to
// the host's handler, and the unwinding to the entry frame in progress. Used by the interface and
// the engine; calls the portability layer and, for the handler, the Win32 loader.
#pragma once
#include "../portability/fileref.h"
#include "hostrecords.h"

// What a failed check throws to reach the entry frame, which catches it and returns the status;
// it never leaves the module. Nothing else is needed to unwind: the entry frame's try block is
// the point that it reaches.
struct Unwinding {
  Status status;
};

extern const char SOURCE_MODULE[];  // "DELIMZOV"

typedef int32_t(WINAPI* ErrorHandler)(ErrorReport* report);

void checkFile(SizedHandle fileRef, const char* sourceModule, int sourceLine);
void checkMemory(SizedHandle handle, const char* sourceModule, int sourceLine);
void reportError(Status code, const char* fileName, const char* sourceModule, int sourceLine);
void fillErrorReport(ErrorReport* report, int32_t kind, Status code, const char* sourceModule, int sourceLine);
void callErrorHandler(ErrorReport* report);
[[noreturn]] void unwind(Status status);

// Every check site names its own source line.
#define CHECK_FILE(fileRef) checkFile((fileRef), SOURCE_MODULE, __LINE__)
#define CHECK_MEMORY(handle) checkMemory((handle), SOURCE_MODULE, __LINE__)
#define REPORT_ERROR(code, fileName) reportError((code), (fileName), SOURCE_MODULE, __LINE__)
