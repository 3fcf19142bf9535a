// The tool's own calls on the files that it writes, the seam where tests make one fail. Part of
// the tool; calls the platform only (file_calls_posix.cpp, file_calls_windows.cpp). Each call
// gives false on failure with the platform's error number (errno, or the Win32 error) in error,
// and every call counts towards the failure that a test has armed.
#pragma once
#include <cstddef>
#include <string>

namespace tabrik::tool {

// Appends size bytes to the existing file at path (an open, a write and a close).
bool appendToFile(const std::string& path, const char* bytes, std::size_t size, int& error);
// The file's data on the disk (an open, a flush and a close).
bool flushFile(const std::string& path, int& error);
// from takes the place of to, which it replaces.
bool renameFile(const std::string& from, const std::string& to, int& error);
// The permission bits on POSIX, the attributes on Windows.
bool setFileMode(const std::string& path, unsigned mode, int& error);
bool removeFile(const std::string& path, int& error);

// For tests: the nth call from now (1: the next) fails with error, as do all after it when
// sticky is set; 0 disarms. Gives how many calls were made since the last arming.
void failFileCall(unsigned nth, int error, bool sticky = false);
unsigned fileCallsMade();

// Whether the call that is being made fails by the armed plan, with its error; each platform's
// calls ask it first.
bool fileCallFails(int& error);

}  // namespace tabrik::tool
