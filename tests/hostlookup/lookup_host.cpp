// A host that loads only TABRIK.ZOV, from its own folder by full path, and makes the module report
// twice: initializeZOV on a missing file, twice, each followed by terminateZOV. It checks what a host sees and exits non-zero,
// saying why, when anything differs.
//   lookup_host MISSING none         no KOLVEX.DLL may be loaded afterwards
//   lookup_host MISSING beside       the KOLVEX.DLL beside this program got both reports
//   lookup_host MISSING own PATH     the KOLVEX.DLL loaded first from PATH got both reports
// Both builds; on Linux every Win32 call is the stand-in's.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

typedef int32_t(WINAPI* Initialize)(void* context, void* fileDesc, uint32_t option, uint32_t direction);
typedef int32_t(WINAPI* Terminate)(void* context);

struct EntryPoints {
  Initialize initialize;
  Terminate terminate;
};
typedef unsigned (*ReportCount)(void);
typedef const int32_t* (*ReportAt)(unsigned index);

const int16_t FNF_ERR = -43;
const uint32_t READ = 1;

int failures = 0;

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "lookup_host: %s\n", what);
  ++failures;
}

std::string moduleFileName(HMODULE module) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(module, path, sizeof path);
  return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

std::string programFolder() {
  std::string program = moduleFileName(nullptr);
  return program.substr(0, program.find_last_of("\\/") + 1);
}

template <typename Function>
Function procedure(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
}

// One initializeZOV on the missing file, its status as a host reads it; then terminateZOV, which
// ends the instance that a failed initialization leaves, as a host does.
int16_t initializeMissing(const EntryPoints& zov, const char* missing) {
  uint8_t context[64] = {};
  uint8_t fileDesc[64] = {};
  const uint32_t name = uint32_t(reinterpret_cast<uintptr_t>(missing));
  std::memcpy(fileDesc + 40, &name, sizeof name);
  const int16_t status = int16_t(uint16_t(uint32_t(zov.initialize(context, fileDesc, 0, READ)) & 0xFFFF));
  zov.terminate(context);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lookup_host MISSING none|beside|own PATH\n");
    return 2;
  }
  const char* missing = argv[1];
  const std::string mode = argv[2];
  HMODULE own = nullptr;
  if (mode == "own") {
    if (argc < 4) return 2;
    own = LoadLibraryA(argv[3]);
    check(own != nullptr, "the host's own KOLVEX.DLL could not be loaded");
  }

  HMODULE module = LoadLibraryA((programFolder() + "TABRIK.ZOV").c_str());
  if (!module) {
    std::fprintf(stderr, "lookup_host: TABRIK.ZOV not loaded from %s\n", programFolder().c_str());
    return 1;
  }
  const EntryPoints zov{procedure<Initialize>(module, "INITIALIZEZOV"), procedure<Terminate>(module, "TERMINATEZOV")};
  check(zov.initialize && zov.terminate, "no INITIALIZEZOV or TERMINATEZOV");
  if (!zov.initialize || !zov.terminate) return 1;
  // Each report looks the library up afresh; both must go the same way.
  check(initializeMissing(zov, missing) == FNF_ERR, "the first call did not return file not found");
  check(initializeMissing(zov, missing) == FNF_ERR, "the second call did not return file not found");

  HMODULE kolvex = GetModuleHandleA("KOLVEX.DLL");
  if (mode == "none") {
    check(kolvex == nullptr, ("a KOLVEX.DLL was loaded: " + moduleFileName(kolvex)).c_str());
  } else {
    check(kolvex != nullptr, "no KOLVEX.DLL is loaded");
    if (mode == "own") check(kolvex == own, "another KOLVEX.DLL than the host's own is loaded");
    if (mode == "beside") {
      check(moduleFileName(kolvex) == programFolder() + "KOLVEX.DLL",
            ("the KOLVEX.DLL loaded is not the program's: " + moduleFileName(kolvex)).c_str());
    }
    ReportCount count = kolvex ? procedure<ReportCount>(kolvex, "kolvexReportCount") : nullptr;
    ReportAt at = kolvex ? procedure<ReportAt>(kolvex, "kolvexReportAt") : nullptr;
    check(count && at, "the KOLVEX.DLL loaded keeps no reports");
    if (count && at) {
      check(count() == 2, ("reports received: " + std::to_string(count()) + ", expected 2").c_str());
      for (unsigned index = 0; index < count(); ++index) check(at(index)[1] == FNF_ERR, "a report of another code");
    }
  }
  return failures == 0 ? 0 : 1;
}
