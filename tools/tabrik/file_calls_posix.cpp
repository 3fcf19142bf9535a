// The file calls of file_calls.h over POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "file_calls.h"

namespace tabrik::tool {

namespace {

// A call of the C library, unless the armed plan fails it first.
template <typename Call>
bool made(int& error, Call call) {
  // An armed failure returns before call runs, so the file stays as it was and error holds the
  // planned number.
  if (fileCallFails(error)) return false;
  if (call()) return true;
  // errno is taken at once, since a later call such as the caller's close may overwrite it.
  error = errno;
  return false;
}

int opened(const std::string& path, int flags, int& error) {
  int file = -1;
  // file stays -1 when the plan fails the open, so callers test the descriptor alone.
  made(error, [&] { return (file = open(path.c_str(), flags)) >= 0; });
  return file;
}

}  // namespace

bool appendToFile(const std::string& path, const char* bytes, std::size_t size, int& error) {
  const int file = opened(path, O_WRONLY | O_APPEND, error);
  if (file < 0) return false;
  bool written = true;
  // write may take fewer bytes than asked, so the loop goes on from at. Each round counts as a
  // call: 10 bytes taken as 6 and 4 make three with the open. With size 0 nothing is written.
  for (std::size_t at = 0; written && at < size;) {
    ssize_t count = 0;
    written = made(error, [&] { return (count = write(file, bytes + at, size - at)) >= 0; });
    at += written ? std::size_t(count) : 0;
  }
  close(file);
  return written;
}

bool flushFile(const std::string& path, int& error) {
  const int file = opened(path, O_RDONLY, error);
  if (file < 0) return false;
  const bool flushed = made(error, [&] { return fsync(file) == 0; });
  close(file);
  return flushed;
}

bool renameFile(const std::string& from, const std::string& to, int& error) {
  return made(error, [&] { return std::rename(from.c_str(), to.c_str()) == 0; });
}

bool setFileMode(const std::string& path, unsigned mode, int& error) {
  return made(error, [&] { return chmod(path.c_str(), mode_t(mode)) == 0; });
}

bool removeFile(const std::string& path, int& error) {
  return made(error, [&] { return unlink(path.c_str()) == 0; });
}

}  // namespace tabrik::tool
