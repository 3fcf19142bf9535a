// A planted KOLVEX.DLL: its start-up code leaves KOLVEX-RAN.txt beside the library, which is all a
// test needs to see that it was loaded.
// Both builds; on Linux the Win32 calls are the stand-in's.
#include <windows.h>

#include <string>

#ifndef _WIN32
#include <standin_control.h>
#endif

namespace {

void leaveMarker(HMODULE self) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(self, path, sizeof path);
  if (length == 0 || length >= sizeof path) return;
  std::string marker(path, length);
  marker = marker.substr(0, marker.find_last_of("\\/") + 1) + "KOLVEX-RAN.txt";
  HANDLE file = CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace

#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) leaveMarker(self);
  return TRUE;
}
#else
namespace {
__attribute__((constructor)) void atLoad() { leaveMarker(standinModuleOf(reinterpret_cast<const void*>(&atLoad))); }
}  // namespace
#endif
