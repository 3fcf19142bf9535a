// The entry points of the module's layers linked into the program: the code under test runs in
// the program itself, which carries no string table of its own.
#include "entryhost.h"

namespace entryhost {

const EntryPoints& entryPoints() {
  static const EntryPoints linked{recognizeFileZOV, initializeZOV, openFileZOV, openFileForMapZOV,
                                  getMapInfoZOV,    putMapInfoZOV, getRecordZOV, putRecordZOV,
                                  closeFileZOV,     terminateZOV,  abortZOV};
  return linked;
}

HMODULE module() { return GetModuleHandleA(nullptr); }

}  // namespace entryhost
