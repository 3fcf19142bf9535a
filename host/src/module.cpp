// Loading TABRIK.ZOV and resolving its entry points by their undecorated names.
#include "tabrik/module.h"

#include <utility>

#include "resolve.h"

namespace tabrik {

std::string besideProgram(const std::string& name) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // GetModuleFileNameA returns 0 on failure and MAX_PATH when the path is cut short; both leave
  // program empty, so a truncated path is never used.
  std::string program(path, length < MAX_PATH ? length : 0);
  std::string::size_type separator = program.find_last_of("\\/");
  // The separator is kept: for C:\app\tool.exe it is found at 6, and the first 7 characters,
  // C:\app\, go before name. With no separator the result is name alone, which LoadLibraryA looks
  // up in its own search order.
  return (separator == std::string::npos ? std::string() : program.substr(0, separator + 1)) + name;
}

std::string defaultModulePath() { return besideProgram("TABRIK.ZOV"); }

Module::Module(HMODULE handle, const EntryPoints& entry, std::string path)
    : handle_(handle), entry_(entry), path_(std::move(path)) {}

// The null left in other keeps its destructor from unloading the library that this object now
// owns.
Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), entry_(other.entry_), path_(std::move(other.path_)) {}

Module& Module::operator=(Module&& other) noexcept {
  // Without this test a self-assignment would free the library and then keep its dead handle and
  // entry points.
  if (this != &other) {
    if (handle_) FreeLibrary(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    entry_ = other.entry_;
    path_ = std::move(other.path_);
  }
  return *this;
}

Module::~Module() {
  if (handle_) FreeLibrary(handle_);
}

Result<Module, LoadError> Module::load(const std::string& path) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (!library) return LoadError{path, std::string(), GetLastError()};
  EntryPoints entry{};
  std::string missing;
  // The chain stops at the first lookup that fails, so a module lacking even one entry point is
  // refused whole.
  bool complete = resolve(library, "GETFORMATSZOV", entry.getFormatList, missing) &&
                  resolve(library, "RECOGNIZEZOV", entry.recognizeFile, missing) &&
                  resolve(library, "INITIALIZEZOV", entry.initialize, missing) &&
                  resolve(library, "OPENFILEZOV", entry.openFile, missing) &&
                  resolve(library, "OPENFILEMAPZOV", entry.openFileForMap, missing) &&
                  resolve(library, "GETMAPINFOZOV", entry.getMapInfo, missing) &&
                  resolve(library, "PUTMAPINFOZOV", entry.putMapInfo, missing) &&
                  resolve(library, "GETRECORDZOV", entry.getRecord, missing) &&
                  resolve(library, "PUTRECORDZOV", entry.putRecord, missing) &&
                  resolve(library, "CLOSEFILEZOV", entry.closeFile, missing) &&
                  resolve(library, "TERMINATEZOV", entry.terminate, missing) &&
                  resolve(library, "ABORTZOV", entry.abort, missing) &&
                  resolve(library, "GETFORMATDESCZOV", entry.getFormatDesc, missing) &&
                  resolve(library, "GETDEFAULTFILEZOV", entry.getDefaultFile, missing);
  if (!complete) {
    // Read before FreeLibrary, which may overwrite the thread's last error.
    DWORD error = GetLastError();
    FreeLibrary(library);
    return LoadError{path, missing, error};
  }
  // From here the Module owns the handle; the entry points are valid only while it stays loaded.
  return Module(library, entry, path);
}

}  // namespace tabrik
