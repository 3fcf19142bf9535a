// The host library's own lookup of a library's export by name, for the module and for
// KOLVEX.DLL alike. Internal to the host library.
#pragma once
#include <windows.h>

#include <string>

namespace tabrik {

// Sets target to the export name of library; names it in missing when it is absent.
template <typename Function>
bool resolve(HMODULE library, const char* name, Function& target, std::string& missing) {
  FARPROC address = GetProcAddress(library, name);
  if (!address) {
    missing = name;
    return false;
  }
  target = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
  return true;
}

}  // namespace tabrik
