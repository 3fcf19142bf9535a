// Fault control on the Windows build: the loaded module's import address table is rewritten so
// that its calls of the allocation and file functions land in wrappers here. A wrapper counts the
// call, fails it when the countdown says so (the error set, the failure value returned, nothing
// else done) or else makes the real call, and keeps the blocks and handles that the module holds.
// The countdown that decides is the Win32 stand-in's (fault_countdown.h), so both builds count
// and fail alike.
// Only the attached module's own table changes: the C runtime and KOLVEX.DLL call the real
// functions as before, and so does the test program unless it is attached itself (a test that
// links the module's layers attaches the program, whose own calls then count too, as every call
// of the process does on Linux).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>

#include "fault_countdown.h"
#include "faultcontrol.h"

namespace faults {

namespace {

static_assert(unsigned(CallKind::Allocation) == faultcountdown::KIND_ALLOCATION &&
                  unsigned(CallKind::FileOperation) == faultcountdown::KIND_FILE_OPERATION,
              "the call kinds are the countdown's");

// The countdown is the stand-in's own; the blocks, handles and observer are this control's.
faultcountdown::Countdown countdown;
std::mutex controlMutex;
std::set<HGLOBAL> blocks;
std::set<HANDLE> handles;
FileObserver observer = nullptr;
void* observerContext = nullptr;

// The real functions, as the first table attached held them: when the program itself is
// attached, its own table leads to the wrappers, which then must not call through it.
struct RealCalls {
  decltype(&GlobalAlloc) globalAlloc = nullptr;
  decltype(&GlobalReAlloc) globalReAlloc = nullptr;
  decltype(&GlobalFree) globalFree = nullptr;
  decltype(&CreateFileA) createFile = nullptr;
  decltype(&ReadFile) readFile = nullptr;
  decltype(&WriteFile) writeFile = nullptr;
  decltype(&SetFilePointer) setFilePointer = nullptr;
  decltype(&CloseHandle) closeHandle = nullptr;
  decltype(&DeleteFileA) deleteFile = nullptr;
};
RealCalls real;

// Counts the call; true, with the last error set, when it is the one to fail.
bool injected(CallKind kind) {
  uint32_t error = 0;
  if (!countdown.take(unsigned(kind), error)) return false;
  SetLastError(error);
  return true;
}

// The bookkeeping after a real call may allocate: the call's last error is what the module sees.
class KeptLastError {
 public:
  KeptLastError() : error_(GetLastError()) {}
  ~KeptLastError() { SetLastError(error_); }

 private:
  DWORD error_;
};

void notify(FileOperation operation, HANDLE handle, bool success) {
  KeptLastError kept;
  FileObserver current;
  void* context;
  {
    std::lock_guard<std::mutex> guard(controlMutex);
    current = observer;
    context = observerContext;
  }
  if (current) current({operation, handle, success}, context);
}

HGLOBAL WINAPI wrappedGlobalAlloc(UINT flags, SIZE_T bytes) {
  if (injected(CallKind::Allocation)) return nullptr;
  HGLOBAL block = real.globalAlloc(flags, bytes);
  KeptLastError kept;
  std::lock_guard<std::mutex> guard(controlMutex);
  if (block) blocks.insert(block);
  return block;
}

HGLOBAL WINAPI wrappedGlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
  if (injected(CallKind::Allocation)) return nullptr;
  HGLOBAL moved = real.globalReAlloc(block, bytes, flags);
  KeptLastError kept;
  std::lock_guard<std::mutex> guard(controlMutex);
  if (moved && moved != block && blocks.erase(block)) blocks.insert(moved);
  return moved;
}

// Not a call that the countdown fails: it only tells which blocks are gone.
HGLOBAL WINAPI wrappedGlobalFree(HGLOBAL block) {
  HGLOBAL left = real.globalFree(block);
  KeptLastError kept;
  std::lock_guard<std::mutex> guard(controlMutex);
  if (!left) blocks.erase(block);
  return left;
}

HANDLE WINAPI wrappedCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD attributes, HANDLE tmpl) {
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!injected(CallKind::FileOperation)) {
    file = real.createFile(name, access, share, security, disposition, attributes, tmpl);
    KeptLastError kept;
    std::lock_guard<std::mutex> guard(controlMutex);
    if (file != INVALID_HANDLE_VALUE) handles.insert(file);
  }
  notify(FileOperation::CreateFile, file, file != INVALID_HANDLE_VALUE);
  return file;
}

BOOL WINAPI wrappedReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD done, LPOVERLAPPED overlapped) {
  if (done) *done = 0;
  BOOL success = !injected(CallKind::FileOperation) && real.readFile(file, buffer, bytes, done, overlapped);
  notify(FileOperation::ReadFile, file, success);
  return success;
}

BOOL WINAPI wrappedWriteFile(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD done, LPOVERLAPPED overlapped) {
  if (done) *done = 0;
  BOOL success = !injected(CallKind::FileOperation) && real.writeFile(file, buffer, bytes, done, overlapped);
  notify(FileOperation::WriteFile, file, success);
  return success;
}

DWORD WINAPI wrappedSetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  DWORD position = INVALID_SET_FILE_POINTER;
  bool success = false;
  if (!injected(CallKind::FileOperation)) {
    position = real.setFilePointer(file, distance, distanceHigh, method);
    // With a high part the failure value is also a valid low half, told apart by the last error.
    success = position != INVALID_SET_FILE_POINTER || (distanceHigh && GetLastError() == NO_ERROR);
  }
  notify(FileOperation::SetFilePointer, file, success);
  return position;
}

BOOL WINAPI wrappedCloseHandle(HANDLE object) {
  BOOL success = FALSE;
  if (!injected(CallKind::FileOperation)) {
    success = real.closeHandle(object);
    KeptLastError kept;
    std::lock_guard<std::mutex> guard(controlMutex);
    if (success) handles.erase(object);
  }
  notify(FileOperation::CloseHandle, object, success);
  return success;
}

BOOL WINAPI wrappedDeleteFileA(LPCSTR name) {
  BOOL success = !injected(CallKind::FileOperation) && real.deleteFile(name);
  notify(FileOperation::DeleteFile, nullptr, success);
  return success;
}

struct Replacement {
  const char* name;
  DWORD wrapper;
  // Where the real function is kept, as a word: the entries of a table are words too.
  DWORD* real;
};

template <typename Function>
DWORD* realSlot(Function*& slot) {
  static_assert(sizeof slot == sizeof(DWORD), "a 32-bit table");
  return reinterpret_cast<DWORD*>(&slot);
}

template <typename Function>
DWORD address(Function* function) {
  return DWORD(reinterpret_cast<uintptr_t>(function));
}

const Replacement replacements[] = {
    {"GlobalAlloc", address(wrappedGlobalAlloc), realSlot(real.globalAlloc)},
    {"GlobalReAlloc", address(wrappedGlobalReAlloc), realSlot(real.globalReAlloc)},
    {"GlobalFree", address(wrappedGlobalFree), realSlot(real.globalFree)},
    {"CreateFileA", address(wrappedCreateFileA), realSlot(real.createFile)},
    {"ReadFile", address(wrappedReadFile), realSlot(real.readFile)},
    {"WriteFile", address(wrappedWriteFile), realSlot(real.writeFile)},
    {"SetFilePointer", address(wrappedSetFilePointer), realSlot(real.setFilePointer)},
    {"CloseHandle", address(wrappedCloseHandle), realSlot(real.closeHandle)},
    {"DeleteFileA", address(wrappedDeleteFileA), realSlot(real.deleteFile)},
};

bool writeThunk(IMAGE_THUNK_DATA32& thunk, DWORD target) {
  DWORD protection;
  if (!VirtualProtect(&thunk, sizeof thunk, PAGE_READWRITE, &protection)) return false;
  thunk.u1.Function = target;
  DWORD ignored;
  VirtualProtect(&thunk, sizeof thunk, protection, &ignored);
  return true;
}

}  // namespace

// The module may name a function under KERNEL32.dll or under an api-ms-* set: every descriptor is
// walked, and a function is known by the name in its lookup table, whatever the library.
bool attach(HMODULE module, std::string& problem) {
  if (!module) {
    problem = "no module";
    return false;
  }
  auto base = reinterpret_cast<const BYTE*>(module);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
    problem = "no DOS header";
    return false;
  }
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
    problem = "no PE32 header";
    return false;
  }
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!directory.VirtualAddress) {
    problem = "no import directory";
    return false;
  }

  std::set<std::string> replaced;
  for (auto descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       descriptor->Name; ++descriptor) {
    // Without a lookup table the names are gone once the loader has filled the address table.
    if (!descriptor->OriginalFirstThunk) continue;
    auto names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + descriptor->OriginalFirstThunk);
    auto addresses = reinterpret_cast<IMAGE_THUNK_DATA32*>(const_cast<BYTE*>(base) + descriptor->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++addresses) {
      if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
      auto byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      const char* name = reinterpret_cast<const char*>(byName->Name);
      auto found = std::find_if(std::begin(replacements), std::end(replacements),
                                [&](const Replacement& entry) { return std::strcmp(entry.name, name) == 0; });
      if (found == std::end(replacements)) continue;
      // A table attached before already leads here; another keeps the real function first.
      if (addresses->u1.Function != found->wrapper && !*found->real) *found->real = addresses->u1.Function;
      if (addresses->u1.Function != found->wrapper && !writeThunk(*addresses, found->wrapper)) {
        problem = std::string("VirtualProtect refused the entry of ") + name;
        return false;
      }
      replaced.insert(name);
    }
  }
  for (const Replacement& entry : replacements) {
    if (!replaced.count(entry.name)) problem += std::string(problem.empty() ? "" : ", ") + entry.name;
  }
  if (!problem.empty()) {
    problem = "the module imports none of: " + problem;
    return false;
  }
  return true;
}

void failCall(CallKind kind, unsigned nth, DWORD error, bool persistent) {
  countdown.arm(unsigned(kind), nth, error, persistent);
}

void clearFaults() { countdown.clear(); }

bool faultFired() { return countdown.fired(); }

unsigned callCount(CallKind kind) { return countdown.count(unsigned(kind)); }

void resetCounts() { countdown.resetCounts(); }

void setFileObserver(FileObserver newObserver, void* context) {
  std::lock_guard<std::mutex> guard(controlMutex);
  observer = newObserver;
  observerContext = context;
}

unsigned liveBlocks() {
  std::lock_guard<std::mutex> guard(controlMutex);
  return unsigned(blocks.size());
}

unsigned openFiles() {
  std::lock_guard<std::mutex> guard(controlMutex);
  return unsigned(handles.size());
}

void closeLeftOpen(HANDLE handle) {
  // Before any attach nothing leads to the wrappers.
  if (!(real.closeHandle ? real.closeHandle : &CloseHandle)(handle)) return;
  std::lock_guard<std::mutex> guard(controlMutex);
  handles.erase(handle);
}

}  // namespace faults
