// Fault control for the sweeps: a countdown that makes the module's Nth allocation or file
// operation fail with a chosen Win32 error, the counts of those calls, an observer of the file
// operations, and the blocks and handles that the module holds. One countdown decides on both builds
// (src/platform/fault_countdown.h); what it makes fail differs: on Linux every call of the process
// passes through the Win32 stand-in, whose control holds it (faultcontrol_standin.cpp); on Windows
// the loaded module's import table, whose entries for these calls are pointed at wrappers that ask
// it (faultcontrol_imports.cpp).
#pragma once
#include <windows.h>

#include <string>

namespace faults {

enum class CallKind {
  Allocation,     // GlobalAlloc, GlobalReAlloc
  FileOperation,  // CreateFileA, ReadFile, WriteFile, SetFilePointer, CloseHandle, DeleteFileA
};

enum class FileOperation { CreateFile, ReadFile, WriteFile, SetFilePointer, CloseHandle, DeleteFile };

struct FileEvent {
  FileOperation operation;
  // The handle operated on; for CreateFileA the new one, INVALID_HANDLE_VALUE when it failed.
  HANDLE handle;
  bool success;
};

typedef void (*FileObserver)(const FileEvent& event, void* context);

// Takes control of the calls that module makes; true when it has, else problem says why. Once is
// enough for the life of the process. A program that links the module's layers attaches itself
// (GetModuleHandleA(nullptr)): every call of its own code then counts.
bool attach(HMODULE module, std::string& problem);

// Arms one fault, replacing any armed before: the nth call of that kind from now on (1 = the
// next) fails with error and does nothing else; when persistent, every later call of that kind
// fails too. An nth of 0 arms nothing.
void failCall(CallKind kind, unsigned nth, DWORD error, bool persistent);
// Disarms the fault and forgets whether it fired.
void clearFaults();
// True once the armed fault has made a call fail.
bool faultFired();
// Calls of that kind since the last resetCounts.
unsigned callCount(CallKind kind);
void resetCounts();

// Called after every file operation, failed or not, with the call's last error kept; null stops.
void setFileObserver(FileObserver observer, void* context);

// Global-memory blocks allocated and not yet freed, and file handles open.
unsigned liveBlocks();
unsigned openFiles();
// Closes a handle that the module left open, so that the next run starts clean.
void closeLeftOpen(HANDLE handle);

}  // namespace faults
