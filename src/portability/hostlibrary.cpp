// Portability layer: finding the host's library by the loaded module, the program's folder and
// the system folder. Calls GetModuleHandleA, GetModuleFileNameA, GetSystemDirectoryA and
// LoadLibraryA, and GetProcAddress for its entry points.
#include "hostlibrary.h"

#include <cstring>

namespace {

const char HOST_LIBRARY[] = "KOLVEX.DLL";

#ifdef _WIN32
const char SEPARATOR = '\\';
bool isSeparator(char c) { return c == '\\' || c == '/'; }
#else
const char SEPARATOR = '/';
bool isSeparator(char c) { return c == '/'; }
#endif

// Room for any path either system gives; a path that does not fit is not used, for cut short it
// could name another file.
constexpr DWORD PATH_ROOM = 4096;

// Loads the host library from folder, the first length bytes of path, which must end in a
// separator.
HMODULE loadFrom(char (&path)[PATH_ROOM], DWORD length) {
  if (length + sizeof HOST_LIBRARY > PATH_ROOM) return nullptr;
  std::memcpy(path + length, HOST_LIBRARY, sizeof HOST_LIBRARY);
  return LoadLibraryA(path);
}

HMODULE fromProgramFolder() {
  char path[PATH_ROOM];
  DWORD length = GetModuleFileNameA(nullptr, path, PATH_ROOM);
  if (length == 0 || length >= PATH_ROOM) return nullptr;
  while (length > 0 && !isSeparator(path[length - 1])) --length;
  if (length == 0) return nullptr;
  return loadFrom(path, length);
}

HMODULE fromSystemFolder() {
  char path[PATH_ROOM];
  UINT length = GetSystemDirectoryA(path, PATH_ROOM);
  if (length == 0 || length >= PATH_ROOM - 1) return nullptr;
  if (!isSeparator(path[length - 1])) path[length++] = SEPARATOR;
  return loadFrom(path, length);
}

}  // namespace

HMODULE findHostLibrary() {
  if (HMODULE loaded = GetModuleHandleA(HOST_LIBRARY)) return loaded;
  if (HMODULE beside = fromProgramFolder()) return beside;
  return fromSystemFolder();
}

FARPROC libraryEntry(HMODULE library, const char* name) { return GetProcAddress(library, name); }
