// Fault control on the Linux build: every Win32 call of the process passes through the stand-in,
// whose control counts, fails and observes them; the module needs no changes of its own.
#include <standin_control.h>

#include "faultcontrol.h"

namespace faults {

namespace {

StandinCallKind standinKind(CallKind kind) {
  return kind == CallKind::Allocation ? STANDIN_ALLOCATION : STANDIN_FILE_OPERATION;
}

FileOperation operationOf(StandinFileOperation operation) {
  switch (operation) {
    case STANDIN_CREATE_FILE: return FileOperation::CreateFile;
    case STANDIN_READ_FILE: return FileOperation::ReadFile;
    case STANDIN_WRITE_FILE: return FileOperation::WriteFile;
    case STANDIN_SET_FILE_POINTER: return FileOperation::SetFilePointer;
    case STANDIN_CLOSE_HANDLE: return FileOperation::CloseHandle;
    case STANDIN_DELETE_FILE: return FileOperation::DeleteFile;
  }
  // Reached only by a value outside the six cases above.
  return FileOperation::CreateFile;
}

FileObserver observer = nullptr;
void* observerContext = nullptr;

// Calls observer without a null check: setFileObserver registers this function only together with
// a non-null observer.
void forward(const StandinFileEvent* event, void*) {
  observer({operationOf(event->operation), event->handle, event->success != FALSE}, observerContext);
}

}  // namespace

// There is no import table to patch here, so a non-null module is all it asks for; problem is left
// untouched on success.
bool attach(HMODULE module, std::string& problem) {
  if (module) return true;
  problem = "no module";
  return false;
}

void failCall(CallKind kind, unsigned nth, DWORD error, bool persistent) {
  standinFailCall(standinKind(kind), nth, error, persistent ? 1 : 0);
}

void clearFaults() { standinClearFaults(); }

bool faultFired() { return standinFaultFired() != 0; }

unsigned callCount(CallKind kind) { return standinCallCount(standinKind(kind)); }

void resetCounts() { standinResetCounts(); }

void setFileObserver(FileObserver newObserver, void* context) {
  observer = newObserver;
  observerContext = context;
  // Comes after the two assignments, so that forward finds the new observer from its first event
  // on.
  standinSetFileObserver(newObserver ? forward : nullptr, nullptr);
}

unsigned liveBlocks() { return standinLiveBlocks(); }

unsigned openFiles() { return standinOpenFiles(); }

void closeLeftOpen(HANDLE handle) { CloseHandle(handle); }

}  // namespace faults
