// The safe replacement of an output, what both platforms share: the statuses of its refusals,
// the new file given up or added to, and standard output through the new file. Each platform
// makes the new file and puts it in place (output_file_posix.cpp, output_file_windows.cpp); the
// tool's own calls on files go through file_calls, where tests make them fail.
#include "output_file.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <ostream>
#include <vector>

#include "file_calls.h"
#include "file_names.h"
#include "output_file_platform.h"
#include "tabrik/records.h"

namespace tabrik::tool {

Failure refusedOutput(int16_t status, std::string detail) { return Failure{"output", status, {}, std::move(detail), false}; }

// A Win32 error as the module's status would carry it.
int16_t statusOfSystemError(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return STATUS_FILE_NOT_FOUND;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return STATUS_FILE_LOCKED;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return STATUS_PERMISSION;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return STATUS_DISK_FULL;
    default: return int16_t(error);
  }
}

Failure standardOutputFailure() { return refusedOutput(STATUS_IO, "standard output could not be written"); }

// A second call does nothing. The WriteBack works on the temporary file by name, so commit and the
// destructor let go of it before they move or delete that file.
void OutputFile::writeBackEarly() {
  if (toStandardOutput() || writeBack_) return;
  writeBack_ = std::make_unique<WriteBack>(temporary_);
  writeBack_->start();
}

int16_t statusOfCError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return STATUS_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return STATUS_PERMISSION;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return STATUS_DISK_FULL;
    case EBUSY:
    case ETXTBSY: return STATUS_FILE_LOCKED;
    default: return STATUS_IO;
  }
}

OutputFile::~OutputFile() {
  writeBack_.reset();
  int error = 0;
  if (!done_ && !temporary_.empty()) removeFile(temporary_, error);
}

std::optional<Failure> OutputFile::append(const std::string& bytes) {
  int error = 0;
  if (appendToFile(temporary_, bytes.data(), bytes.size(), error)) return std::nullopt;
  return refusedBySystem(error, "the new file could not be written");
}

std::optional<Failure> OutputFile::commit(std::ostream& standardOutput) {
  done_ = true;
  writeBack_.reset();
  if (toStandardOutput()) {
    std::FILE* file = openFile(temporary_, "rb");
    bool copied = file != nullptr;
    std::vector<char> buffer(1 << 16);
    while (copied) {
      const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file);
      if (count) copied = bool(standardOutput.write(buffer.data(), std::streamsize(count)));
      if (count < buffer.size()) break;
    }
    if (file) {
      copied = copied && !std::ferror(file);
      std::fclose(file);
    }
    standardOutput.flush();
    int error = 0;
    removeFile(temporary_, error);
    if (!copied || !standardOutput) return standardOutputFailure();
    return std::nullopt;
  }
  return replaceTarget();
}

}  // namespace tabrik::tool
