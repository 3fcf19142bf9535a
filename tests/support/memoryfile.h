// Test support: a file of the engine over bytes in memory, for the engine's own tests: no entry
// frame, no instance and no file on disk.
#pragma once
#include <memory>
#include <string>

#include "boundary/report.h"
#include "engine/delimitedfile.h"
#include "interface/frame.h"

class MemoryFile {
 public:
  // Reads these bytes, in the comma format or the tab format, through a window of that size, in
  // the code page given (by default the module's, the process's ANSI code page).
  MemoryFile(const std::string& bytes, bool comma, uint16_t window = STREAM_WINDOW_SIZE,
             const CodePageTable* codePage = &moduleCodePage);
  // Writes into a block of this many bytes, a window's worth at a time.
  MemoryFile(size_t room, bool comma, uint16_t window = STREAM_WINDOW_SIZE,
             const CodePageTable* codePage = &moduleCodePage);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  DelimitedFile* file() { return file_.get(); }
  TextStream* stream() { return &file_->stream; }
  // What has been written into the block so far.
  std::string written() const;

  // Runs work, which gives a Status; gives that, or the status that a failed check unwound with.
  template <typename Work>
  Status run(Work work) {
    try {
      return Status(work());
    } catch (const Unwinding& unwinding) {
      return unwinding.status;
    }
  }

 private:
  void open(bool comma, uint16_t window, const CodePageTable* codePage);

  std::string bytes_;
  MemoryBlock block_{};
  std::unique_ptr<DelimitedFile> file_;
};
