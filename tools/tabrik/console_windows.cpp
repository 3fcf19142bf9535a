// The standard streams on Windows: WriteFile, and WriteConsoleW for a console, which shows text
// as written whatever its code page.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "console.h"

namespace tabrik::tool {

namespace {

HANDLE handleOf(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  // GetStdHandle gives null when the process has no such stream and INVALID_HANDLE_VALUE when it
  // fails, so both are ruled out first. GetConsoleMode succeeds for a console handle only, so a
  // stream redirected to a file or a pipe counts as none.
  return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

StreamFacts factsOf(StandardStream stream) {
  StreamFacts facts;
  // A process has one console: every stream that is a console is the same one.
  facts.terminal = isConsole(handleOf(stream));
  // device stays 0 here, so drawsProgress finds two console streams equal and draws no bar; with
  // output sent to a file, the bar is drawn.
  return facts;
}

std::uint64_t standardInputSize() {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  LARGE_INTEGER size, at, none{};
  // A move by zero from the current position changes nothing and reports that position in at.
  if (!handle || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileSizeEx(handle, &size) || !SetFilePointerEx(handle, none, &at, FILE_CURRENT))
    return 0;
  return size.QuadPart > at.QuadPart ? std::uint64_t(size.QuadPart - at.QuadPart) : 0;
}

StandardBuffer::StandardBuffer(StandardStream stream) {
  HANDLE handle = handleOf(stream);
  handle_ = handle;
  console_ = isConsole(handle);
  buffer_.reserve(BUFFER_SIZE);
}

bool StandardBuffer::writeConsole(const char* data, std::size_t size) {
  // The first call only counts the UTF-16 units, the second fills the string. flushBuffer passes
  // whole characters, so none is converted in halves.
  const int units = MultiByteToWideChar(CP_UTF8, 0, data, int(size), nullptr, 0);
  std::wstring text(std::size_t(units > 0 ? units : 0), L'\0');
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, data, int(size), &text[0], units);
  bool written = true;
  for (std::size_t at = 0; written && at < text.size();) {
    DWORD count = 0;
    const DWORD chunk = DWORD(std::min<std::size_t>(text.size() - at, 8192));
    // A call that succeeds but takes no units counts as a failure; otherwise at would stand still
    // and the loop would not end.
    written = WriteConsoleW(static_cast<HANDLE>(handle_), text.data() + at, chunk, &count, nullptr) && count;
    at += count;
  }
  return written;
}

bool StandardBuffer::writeBytes(const char* data, std::size_t size) {
  while (size) {
    DWORD count = 0;
    // The cap of 1 MiB a call keeps the size within a DWORD; a short write is continued from where
    // it stopped.
    if (!WriteFile(static_cast<HANDLE>(handle_), data, DWORD(std::min<std::size_t>(size, 1 << 20)), &count, nullptr) ||
        !count)
      return false;
    data += count;
    size -= std::size_t(count);
  }
  return true;
}

}  // namespace tabrik::tool
