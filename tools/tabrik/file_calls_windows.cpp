// The file calls of file_calls.h over the wide Win32 calls.
#include <windows.h>

#include "file_calls.h"
#include "file_names.h"

namespace tabrik::tool {

namespace {

// A Win32 call, unless the armed plan fails it first.
template <typename Call>
bool made(int& error, Call call) {
  if (fileCallFails(error)) return false;
  if (call()) return true;
  // The error is read before the callers' CloseHandle, which could change the thread's last error.
  error = int(GetLastError());
  return false;
}

HANDLE opened(const std::string& path, DWORD access, int& error) {
  HANDLE file = INVALID_HANDLE_VALUE;
  made(error, [&] {
    // Share mode 0 keeps others from opening the file while this handle is open, and fails if a
    // handle is open elsewhere. OPEN_EXISTING makes a missing file an error instead of creating
    // it.
    file = CreateFileW(wideOf(path).c_str(), access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE;
  });
  return file;
}

}  // namespace

bool appendToFile(const std::string& path, const char* bytes, std::size_t size, int& error) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes each write land at the end of the file, so no
  // seek is needed.
  HANDLE file = opened(path, FILE_APPEND_DATA, error);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = true;
  for (std::size_t at = 0; written && at < size;) {
    DWORD count = 0;
    written = made(error, [&] { return WriteFile(file, bytes + at, DWORD(size - at), &count, nullptr) != 0; });
    // count is still 0 when the plan fails the write before WriteFile runs, so at moves only by
    // bytes written.
    at += count;
  }
  CloseHandle(file);
  return written;
}

bool flushFile(const std::string& path, int& error) {
  // FlushFileBuffers needs a handle with write access, though nothing is written here.
  HANDLE file = opened(path, GENERIC_WRITE, error);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool flushed = made(error, [&] { return FlushFileBuffers(file) != 0; });
  CloseHandle(file);
  return flushed;
}

bool renameFile(const std::string& from, const std::string& to, int& error) {
  return made(error, [&] {
    // Without MOVEFILE_COPY_ALLOWED, moving a file to another volume fails rather than turning
    // into a copy.
    return MoveFileExW(wideOf(from).c_str(), wideOf(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  });
}

bool setFileMode(const std::string& path, unsigned mode, int& error) {
  return made(error, [&] { return SetFileAttributesW(wideOf(path).c_str(), DWORD(mode)) != 0; });
}

bool removeFile(const std::string& path, int& error) {
  return made(error, [&] { return DeleteFileW(wideOf(path).c_str()) != 0; });
}

}  // namespace tabrik::tool
