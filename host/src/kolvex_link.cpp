// Loading KOLVEX.DLL by path and resolving the calls of its report list.
#include "tabrik/kolvex_link.h"

#include <windows.h>

#include "resolve.h"

namespace tabrik {

namespace {

// The link once found; every step of the host reads the list through it.
KolvexLink link{};

}  // namespace

Result<const KolvexLink*, LoadError> kolvexLink() {
  if (link.reportCount) return &link;
  return kolvexLink(besideProgram("KOLVEX.DLL"));
}

Result<const KolvexLink*, LoadError> kolvexLink(const std::string& path) {
  if (link.reportCount) return &link;
  HMODULE library = LoadLibraryA(path.c_str());
  if (!library) return LoadError{path, std::string(), GetLastError(), true};
  KolvexLink found{};
  KolvexErrorHandler handler = nullptr;
  std::string missing;
  const bool complete = resolve(library, "ERRORHANDLERKX", handler, missing) &&
                        resolve(library, "kolvexReportCount", found.reportCount, missing) &&
                        resolve(library, "kolvexReportAt", found.reportAt, missing) &&
                        resolve(library, "kolvexClearReports", found.clearReports, missing);
  if (!complete) {
    const DWORD error = GetLastError();
    FreeLibrary(library);
    return LoadError{path, missing, error, true};
  }
  link = found;
  return &link;
}

}  // namespace tabrik
