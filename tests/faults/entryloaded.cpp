// The entry points of the built TABRIK.ZOV, loaded from beside the program and resolved by their
// undecorated export names, as a host finds them: the code under test is the shipped module.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "entryhost.h"

namespace entryhost {

namespace {

template <typename Function>
bool resolve(HMODULE library, const char* name, Function& target) {
  FARPROC address = GetProcAddress(library, name);
  if (!address) std::fprintf(stderr, "TABRIK.ZOV exports no %s\n", name);
  target = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
  return address != nullptr;
}

struct LoadedModule {
  HMODULE handle = nullptr;
  EntryPoints entry{};
};

LoadedModule load() {
  char program[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string path(program, length < MAX_PATH ? length : 0);
  path = path.substr(0, path.find_last_of("\\/") + 1) + "TABRIK.ZOV";
  LoadedModule loaded;
  loaded.handle = LoadLibraryA(path.c_str());
  if (!loaded.handle) {
    std::fprintf(stderr, "%s does not load: error %lu\n", path.c_str(), static_cast<unsigned long>(GetLastError()));
    return loaded;
  }
  EntryPoints& entry = loaded.entry;
  // Every name is tried, so that stderr lists each one missing.
  bool complete = resolve(loaded.handle, "RECOGNIZEZOV", entry.recognizeFile) &
                  resolve(loaded.handle, "INITIALIZEZOV", entry.initialize) &
                  resolve(loaded.handle, "OPENFILEZOV", entry.openFile) &
                  resolve(loaded.handle, "OPENFILEMAPZOV", entry.openFileForMap) &
                  resolve(loaded.handle, "GETMAPINFOZOV", entry.getMapInfo) &
                  resolve(loaded.handle, "PUTMAPINFOZOV", entry.putMapInfo) &
                  resolve(loaded.handle, "GETRECORDZOV", entry.getRecord) &
                  resolve(loaded.handle, "PUTRECORDZOV", entry.putRecord) &
                  resolve(loaded.handle, "CLOSEFILEZOV", entry.closeFile) &
                  resolve(loaded.handle, "TERMINATEZOV", entry.terminate) &
                  resolve(loaded.handle, "ABORTZOV", entry.abort);
  if (!complete) loaded.handle = nullptr;
  return loaded;
}

const LoadedModule& loadedModule() {
  static const LoadedModule loaded = load();
  return loaded;
}

}  // namespace

// A session without the module cannot make a single call: the program stops with the reason.
const EntryPoints& entryPoints() {
  if (!loadedModule().handle) std::abort();
  return loadedModule().entry;
}

HMODULE module() { return loadedModule().handle; }

}  // namespace entryhost
