// Helpers for the tests of the portability layer: lock counts read through the Win32 calls alone,
// a copy of a FileRef record, and paths of an exact length. Both builds.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "portability/fileref.h"
#include "portability/growbuffer.h"
#include "portability/sizedhandle.h"

#ifndef _WIN32
#include <standin_control.h>
#endif

namespace portability_test {

// The number of locks that the block holds now, found by unlocking it to zero (GlobalUnlock is
// non-zero while the block stays locked) and then locking it again as often. Touches the last
// error; callers that care set it afterwards.
inline unsigned lockCount(HGLOBAL handle) {
  if (!GlobalLock(handle)) return ~0u;
  unsigned count = 0;
  while (GlobalUnlock(handle)) ++count;
  for (unsigned relock = 0; relock < count; ++relock) GlobalLock(handle);
  return count;
}

// The record as it stands between operations (locked and unlocked again for the copy).
inline FileRef recordOf(SizedHandle fileRef) {
  FileRef copy;
  std::memset(&copy, 0xA5, sizeof copy);
  const FileRef* ref = reinterpret_cast<const FileRef*>(lockSizedHandle(fileRef));
  EXPECT_NE(ref, nullptr);
  if (ref) {
    std::memcpy(&copy, ref, sizeof copy);
    unlockSizedHandle(fileRef);
  }
  return copy;
}

// Pads a folder's path (ending in its separator, as ScratchFolder::path("") gives it) with a
// file name so that the whole path is exactly `length` bytes long.
inline std::string pathOfLength(const std::string& folderPrefix, size_t length) {
  std::string path = folderPrefix;
  EXPECT_LT(path.size(), length) << "the scratch folder's path is too long for this test";
  while (path.size() < length) path += char('a' + path.size() % 26);
  return path;
}

// A FileRef made as the file binding makes it, freed at the end of the scope (closed first if open).
class ScopedFileRef {
 public:
  explicit ScopedFileRef(const std::string& path) : handle_(makeFileRef(path.c_str(), 0, 0, 0, 1001)) {
    EXPECT_NE(handle_, nullptr);
  }
  ~ScopedFileRef() {
    if (!handle_) return;
    if (recordOf(handle_).osHandle != 0) fileClose(handle_);
    freeFileRef(handle_);
  }
  ScopedFileRef(const ScopedFileRef&) = delete;
  ScopedFileRef& operator=(const ScopedFileRef&) = delete;
  SizedHandle get() const { return handle_; }
  operator SizedHandle() const { return handle_; }
  FileRef record() const { return recordOf(handle_); }

 private:
  SizedHandle handle_;
};

}  // namespace portability_test
