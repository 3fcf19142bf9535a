// Plug-in interface: the frame in which every entry point runs, the module-wide state, and the
// one way failures leave the module: a check reports to the host's error handler, then unwinds
// to the entry point, which returns the status. Used by every layer; calls the portability layer.
#pragma once
#include "../portability/fileref.h"

struct InstanceState;
struct HostContext;

extern HINSTANCE ownModuleHandle;
extern InstanceState* currentInstance;

// The point to which a failed check unwinds. The try block of the entry frame in progress is
// that point; the record names it where the checks take it.
struct RecoveryPoint {};
extern RecoveryPoint recoveryPoint;

// What a check throws to reach the entry frame; it never leaves the module.
struct Unwinding {
  Status status;
};

// The record handed to the host's error handler: twelve little-endian 32-bit words.
struct ErrorReport {
  int32_t fixedOne;
  int32_t code;
  int32_t fixedTwo;
  int32_t kind;
  uint32_t osError;
  uint32_t zero20;
  const char* fileName;
  uint32_t zero28;
  uint32_t zero32;
  const char* sourceModule;
  int32_t sourceLine;
  uint32_t zero44;
};
static_assert(sizeof(ErrorReport) == 48, "ErrorReport crosses the module boundary");
static_assert(offsetof(ErrorReport, code) == 4 && offsetof(ErrorReport, kind) == 12, "ErrorReport layout");
static_assert(offsetof(ErrorReport, osError) == 16 && offsetof(ErrorReport, fileName) == 24, "ErrorReport layout");
static_assert(offsetof(ErrorReport, sourceModule) == 36 && offsetof(ErrorReport, sourceLine) == 40,
              "ErrorReport layout");

enum : int32_t { REPORT_KIND_FILE = 1, REPORT_KIND_MEMORY = 2 };

extern const char SOURCE_MODULE[];  // "DELIMZOV"

typedef int32_t(WINAPI* ErrorHandler)(ErrorReport* report);

void recordOwnModule(HINSTANCE module);

void checkFile(SizedHandle fileRef, RecoveryPoint& point, const char* sourceModule, int sourceLine);
void checkMemory(SizedHandle handle, RecoveryPoint& point, const char* sourceModule, int sourceLine);
void reportError(Status code, const char* fileName, const char* sourceModule, int sourceLine);
void fillErrorReport(ErrorReport* report, int32_t kind, Status code, const char* sourceModule, int sourceLine);
void callErrorHandler(ErrorReport* report);
[[noreturn]] void unwindTo(RecoveryPoint& point, Status status);

// Every check site names its own source line.
#define CHECK_FILE(fileRef) checkFile((fileRef), recoveryPoint, SOURCE_MODULE, __LINE__)
#define CHECK_MEMORY(handle) checkMemory((handle), recoveryPoint, SOURCE_MODULE, __LINE__)
#define REPORT_ERROR(code, fileName) reportError((code), (fileName), SOURCE_MODULE, __LINE__)

// The entry frame: arm the recovery point, run the work, and return its status, or the status
// that a failed check unwound with, in the low 16 bits.
template <typename Work>
int32_t runEntryFrame(Work work) {
  try {
    return int32_t(work());
  } catch (const Unwinding& unwinding) {
    return int32_t(unwinding.status);
  }
}

InstanceState* instanceOf(const HostContext* context);

// The frame of the entry points that work on the instance in the host's slot. A host that
// calls one of them with an empty slot gets paramErr instead of a crash.
template <typename Work>
int32_t runInstanceEntry(HostContext* context, Work work) {
  return runEntryFrame([&] {
    currentInstance = instanceOf(context);
    if (!currentInstance) return paramErr;
    return work();
  });
}
