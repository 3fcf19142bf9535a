// The entry points of the module's layers linked into the program: the code under test runs in
// the program itself, which carries no string table of its own. The module's records and the host
// library's are two writings of the same layouts (tests/interface_entry holds both to their
// offsets), so each entry point is called through the host library's type for it.
#include "entryhost.h"
#include "interface/entrypoints.h"

namespace entryhost {

namespace {

// Through the function type that matches every other, so that the compiler takes the change of
// record types as meant.
template <typename HostEntry, typename ModuleEntry>
HostEntry hostEntry(ModuleEntry entry) {
  return reinterpret_cast<HostEntry>(reinterpret_cast<void (*)()>(entry));
}

}  // namespace

const tabrik::EntryPoints& entryPoints() {
  using Entry = tabrik::EntryPoints;
  static const Entry linked{
      hostEntry<decltype(Entry::getFormatList)>(getFormatListZOV),
      hostEntry<decltype(Entry::recognizeFile)>(recognizeFileZOV),
      hostEntry<decltype(Entry::initialize)>(initializeZOV),
      hostEntry<decltype(Entry::openFile)>(openFileZOV),
      hostEntry<decltype(Entry::openFileForMap)>(openFileForMapZOV),
      hostEntry<decltype(Entry::getMapInfo)>(getMapInfoZOV),
      hostEntry<decltype(Entry::putMapInfo)>(putMapInfoZOV),
      hostEntry<decltype(Entry::getRecord)>(getRecordZOV),
      hostEntry<decltype(Entry::putRecord)>(putRecordZOV),
      hostEntry<decltype(Entry::closeFile)>(closeFileZOV),
      hostEntry<decltype(Entry::terminate)>(terminateZOV),
      hostEntry<decltype(Entry::abort)>(abortZOV),
      hostEntry<decltype(Entry::getFormatDesc)>(getFormatDescZOV),
      hostEntry<decltype(Entry::getDefaultFile)>(getDefaultFileZOV),
  };
  return linked;
}

HMODULE module() { return GetModuleHandleA(nullptr); }

}  // namespace entryhost
