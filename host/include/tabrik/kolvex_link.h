// KOLVEX.DLL as the reference host finds it at run time, so that a program without it can say
// what is missing instead of failing to start. It is looked for beside the program, where the
// module's own load of the bare name KOLVEX.DLL then finds the same library; once loaded it
// stays loaded for the life of the process.
#pragma once
#include <string>

#include "kolvex.h"
#include "module.h"

namespace tabrik {

// The calls that read the handler's list of reports.
struct KolvexLink {
  unsigned (*reportCount)();
  const KolvexReport* (*reportAt)(unsigned index);
  void (*clearReports)();
};

// The library at path (without one, KOLVEX.DLL beside the program), loaded by the first call that
// succeeds; every later call gives that link, whatever path it names. A library that cannot be
// loaded, or lacks the handler ERRORHANDLERKX or one of the calls, is the LoadError (its
// errorHandler set); a later call tries again.
Result<const KolvexLink*, LoadError> kolvexLink(const std::string& path);
Result<const KolvexLink*, LoadError> kolvexLink();

}  // namespace tabrik
