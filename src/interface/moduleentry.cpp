// Plug-in interface: the module's load notice, which records its own instance handle for the
// string-table lookups. Part of the module only, not of the test programs that link the core.
#include "entrypoints.h"
#include "frame.h"

#ifdef _WIN32

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) recordOwnModule(instance);
  return TRUE;
}

#else

#include <standin_control.h>

namespace {

const StandinString moduleStrings[] = {
#define MODULE_STRING(id, text) {id, text},
#include "../../resources/strings.inc"
#undef MODULE_STRING
};

// The stand-in's loader has no resource sections: the module hands it its string table.
__attribute__((constructor)) void announceModuleLoad() {
  HMODULE self = standinModuleOf(reinterpret_cast<const void*>(&announceModuleLoad));
  standinRegisterStrings(self, moduleStrings, sizeof moduleStrings / sizeof moduleStrings[0]);
  recordOwnModule(self);
}

}  // namespace

#endif
