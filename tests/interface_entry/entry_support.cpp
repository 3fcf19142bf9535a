/*
 * Loads the module once per process, turns its exports into a table of callable pointers, and
 * gives tests ways to observe what a call left behind: reports, file bytes, open handles and live
 * resources. The fixture's api member asks for the shared table while the fixture is constructed,
 * so loading and resolving come before SetUp checks the handles. Reports are process-wide state,
 * which is why they are cleared around each test.
 */
#include "entry_support.h"

#include <fstream>
#include <iterator>
#include <string>

#include "../module/exporttable.h"

#ifndef _WIN32
#include <standin_control.h>
#endif

namespace entry {

namespace {

// The entry points of EntryPoints in its order, by their undecorated names; their decorated
// names and ordinals come from the module's export table.
const char* const entryOrder[] = {
    "GETFORMATSZOV", "GETFORMATDESCZOV", "GETDEFAULTFILEZOV", "RECOGNIZEZOV", "INITIALIZEZOV", "OPENFILEZOV",
    "OPENFILEMAPZOV", "CLOSEFILEZOV",  "TERMINATEZOV",      "ABORTZOV",     "PUTRECORDZOV",  "PUTMAPINFOZOV",
};
// Compares the count only: 12 names need 12 pointers, 48 bytes at 4 bytes each. Swapping two names
// would still compile and bind the wrong functions.
static_assert(sizeof(EntryPoints) == sizeof entryOrder / sizeof entryOrder[0] * sizeof(void*),
              "one name per entry point");

const ExportedEntry* exportOf(const char* undecorated) {
  for (const ExportedEntry& entry : exportedEntries)
    if (std::string(entry.undecorated) == undecorated) return &entry;
  return nullptr;
}

}  // namespace

HMODULE moduleHandle() {
  // A bare name, as the host gives it: found in the folder of this program on both builds.
  static HMODULE module = LoadLibraryA("TABRIK.ZOV");
  return module;
}

EntryPoints resolveEntryPoints(Naming naming) {
  // Zeroed first, so an entry that cannot be resolved stays null.
  EntryPoints table{};
  FARPROC* slots = reinterpret_cast<FARPROC*>(&table);
  HMODULE module = moduleHandle();
  if (!module) {
    ADD_FAILURE() << "TABRIK.ZOV could not be loaded beside the program, error " << GetLastError();
    return table;
  }
  for (size_t index = 0; index < sizeof entryOrder / sizeof entryOrder[0]; ++index) {
    const ExportedEntry* found = exportOf(entryOrder[index]);
    if (!found) {
      ADD_FAILURE() << entryOrder[index] << " is not in the export table";
      continue;
    }
    const ExportedEntry& name = *found;
    // GetProcAddress takes an ordinal in the pointer argument itself, with the high bits zero:
    // ordinal 5 is passed as address 5.
    const char* key = naming == Naming::UNDECORATED ? name.undecorated
                      : naming == Naming::DECORATED ? name.decorated
                                                    : reinterpret_cast<const char*>(uintptr_t(name.undecoratedOrdinal));
    slots[index] = GetProcAddress(module, key);
    if (!slots[index]) ADD_FAILURE() << "no export " << name.undecorated << " (" << name.decorated << ")";
  }
  return table;
}

const EntryPoints& zov() {
  // Resolution failures are recorded only in the test that triggers this first call; later tests
  // get the same table.
  static EntryPoints table = resolveEntryPoints(Naming::UNDECORATED);
  return table;
}

std::vector<Report> reports() {
  std::vector<Report> all;
  for (unsigned index = 0; index < kolvexReportCount(); ++index) {
    const KolvexReport* kept = kolvexReportAt(index);
    // A null file name becomes an empty text, and hasFileName keeps the two apart.
    all.push_back(Report{kept->code, kept->kind, kept->fileName ? kept->fileName : "", kept->fileName != nullptr,
                         kept->sourceModule ? kept->sourceModule : ""});
  }
  return all;
}

void clearReports() { kolvexClearReports(); }

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<cannot open>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool heldOpen(const std::string& path) {
  HANDLE probe = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Other failures, such as a missing file, count as not held.
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(probe);
  return false;
}

Leaks liveResources() {
#ifdef _WIN32
  return Leaks{0, 0};
#else
  return Leaks{standinLiveBlocks(), standinOpenFiles()};
#endif
}

void EntryTest::SetUp() {
  ASSERT_NE(moduleHandle(), nullptr) << "TABRIK.ZOV must lie beside the program";
  // GetModuleHandleA loads nothing; it only finds a DLL already in the process.
  ASSERT_NE(GetModuleHandleA("KOLVEX.DLL"), nullptr) << "the test host's KOLVEX.DLL must be loaded";
  clearReports();
}

void EntryTest::TearDown() {
#ifndef _WIN32
  // A fault that never fired would otherwise hit the next test.
  standinClearFaults();
  standinSetFileObserver(nullptr, nullptr);
#endif
  clearReports();
}

}  // namespace entry
