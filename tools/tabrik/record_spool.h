// Records kept between reading and writing, in bounded memory: export reads all of its input
// before it touches the output, so that invalid input leaves the output as it was. The records
// gather in a block of memory; past memoryLimit the block goes to a temporary file, which is
// read back in blocks of the same size when the records are replayed.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "tabrik/host.h"

namespace tabrik::tool {

// The temporary file could not be made, written or read.
struct SpoolError {
  std::string message;
};

class RecordSpool {
 public:
  explicit RecordSpool(std::size_t memoryLimit = 8 << 20);
  ~RecordSpool();
  RecordSpool(const RecordSpool&) = delete;
  RecordSpool& operator=(const RecordSpool&) = delete;

  void add(const RecordView& record);
  // Hands each record to receiver in the order they were added, as views valid until the next
  // one, and stops where receiver gives false. Once.
  void replay(RecordReceiver& receiver);
  // Whether the records went to a temporary file.
  bool spilled() const { return file_ != nullptr; }

 private:
  void spill();
  // Room in the block for size bytes from its start.
  void reserve(std::size_t size);
  // The records whole at the start of block_[0..size); gives where the first partial one begins.
  std::size_t replayBlock(RecordReceiver& receiver, std::size_t size, bool& stopped);

  std::size_t memoryLimit_;
  std::vector<char> block_;
  std::size_t used_ = 0;
  std::FILE* file_ = nullptr;
  std::vector<FieldView> views_;
};

}  // namespace tabrik::tool
