// The entry points of the built TABRIK.ZOV, loaded from beside the program by the reference host
// and resolved by their undecorated export names, as a host finds them: the code under test is
// the shipped module.
#include <cstdio>
#include <cstdlib>

#include "entryhost.h"

namespace entryhost {

const tabrik::Host* loadedHost() {
  static tabrik::Result<tabrik::Host, tabrik::LoadError> host = tabrik::Host::load();
  return host ? &host.value() : nullptr;
}

// A session without the module cannot make a single call: the program stops with the reason.
const tabrik::EntryPoints& entryPoints() {
  if (!loadedHost()) {
    std::fprintf(stderr, "TABRIK.ZOV does not load from %s\n", tabrik::defaultModulePath().c_str());
    std::abort();
  }
  return loadedHost()->entry();
}

HMODULE module() { return loadedHost() ? loadedHost()->module().handle() : nullptr; }

void EntryTest::SetUp() {
  ASSERT_NE(loadedHost(), nullptr) << "TABRIK.ZOV must lie beside the program: " << tabrik::defaultModulePath();
  kolvexClearReports();
}

void EntryTest::TearDown() {
  EXPECT_EQ(kolvexReportCount(), 0u) << "the module reported an error; the first report's code is "
                                     << (kolvexReportCount() ? kolvexReportAt(0)->code : 0);
}

}  // namespace entryhost
