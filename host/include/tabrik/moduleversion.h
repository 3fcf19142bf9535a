// Versions as the reference host reports them: its own (which is the tool's) and the one that a
// module's file carries, read from its version resource on Windows and, on Linux, from the same
// numbers in the module's version section.
#pragma once
#include <cstdint>
#include <string>

#include "module.h"
#include "result.h"

namespace tabrik {

struct FileVersion {
  uint16_t major = 0, minor = 0, patch = 0, build = 0;
  std::string text() const;  // such as "1.0.0.87"
  bool operator==(const FileVersion& other) const {
    return major == other.major && minor == other.minor && patch == other.patch && build == other.build;
  }
};

// The version that this host library (and the tabrik tool built with it) was built as.
const char* toolVersion();

// The file version that the file at path carries; the error says why there is none.
Result<FileVersion, std::string> fileVersion(const std::string& path);

// The file version of the module as loaded: read from the file that the process loaded.
Result<FileVersion, std::string> moduleVersion(const Module& module);

// The full path of the file that the process loaded for module.
std::string loadedPath(const Module& module);

}  // namespace tabrik
