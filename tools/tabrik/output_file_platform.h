// What the common part of the safe replacement (output_file.cpp) and each platform's part
// (output_file_posix.cpp, output_file_windows.cpp) give each other. Part of the tool.
#pragma once
#include <cstdint>
#include <string>

#include "output_file.h"
#include "tabrik/result.h"

namespace tabrik::tool {

// What is kept of the file that an output replaces, to be given to the new file.
struct OutputFile::Replaced {
  unsigned long permissions;  // the mode on POSIX, the attributes on Windows
  unsigned long owner;        // POSIX only
  unsigned long group;
};

// A refusal of the output, in the module's statuses with the reason in words.
Failure refusedOutput(int16_t status, std::string detail);
// A Win32 error number (the stand-in's on Linux) as the module's status would carry it.
int16_t statusOfSystemError(unsigned long error);
// A file call of file_calls that failed with the platform's error number (errno on Linux, the
// Win32 error on Windows), as a refusal that says what.
Failure refusedBySystem(int error, const std::string& what);

}  // namespace tabrik::tool
