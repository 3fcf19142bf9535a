// The record spool. A record is stored as its number of fields (32 bits), then for each field
// its number (16 bits), its size (32 bits) and its bytes with a zero byte after them, so that
// replayed views point straight into the block.
#include "record_spool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tabrik::tool {

namespace {

template <typename Value>
void appendValue(std::string& block, Value value) {
  block.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename Value>
Value valueAt(const char* at) {
  Value value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

constexpr std::size_t FIELD_HEAD = sizeof(int16_t) + sizeof(uint32_t);

// An anonymous file in the system's folder for temporary files, gone when it is closed.
std::FILE* temporaryFile() {
#ifdef _WIN32
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH || !GetTempFileNameA(folder, "tbk", 0, name)) return nullptr;
  // T: kept in memory where the system can; D: deleted when closed.
  return std::fopen(name, "w+bTD");
#else
  const char* folder = std::getenv("TMPDIR");
  std::string name = std::string(folder && *folder ? folder : "/tmp") + "/tabrik-spool-XXXXXX";
  const int descriptor = mkstemp(&name[0]);
  if (descriptor < 0) return nullptr;
  unlink(name.c_str());
  std::FILE* file = fdopen(descriptor, "w+b");
  if (!file) close(descriptor);
  return file;
#endif
}

}  // namespace

RecordSpool::RecordSpool(std::size_t memoryLimit) : memoryLimit_(memoryLimit) {}

RecordSpool::~RecordSpool() {
  if (file_) std::fclose(file_);
}

void RecordSpool::add(const RecordView& record) {
  appendValue(block_, uint32_t(record.size()));
  for (const FieldView& field : record) {
    appendValue(block_, field.number);
    appendValue(block_, field.size);
    block_.append(field.bytes, field.size + 1);
  }
  if (block_.size() >= memoryLimit_) spill();
}

void RecordSpool::spill() {
  if (!file_ && !(file_ = temporaryFile()))
    throw SpoolError{std::string("no temporary file for the records: ") + std::strerror(errno)};
  if (std::fwrite(block_.data(), 1, block_.size(), file_) != block_.size())
    throw SpoolError{std::string("the records cannot be kept in a temporary file: ") + std::strerror(errno)};
  block_.clear();
}

std::size_t RecordSpool::replayBlock(RecordReceiver& receiver, std::size_t size, bool& stopped) {
  const char* data = block_.data();
  std::size_t at = 0;
  while (!stopped && at + sizeof(uint32_t) <= size) {
    const uint32_t count = valueAt<uint32_t>(data + at);
    std::size_t end = at + sizeof(uint32_t);
    views_.clear();
    for (uint32_t index = 0; index < count; ++index) {
      if (end + FIELD_HEAD > size) return at;
      const uint32_t fieldSize = valueAt<uint32_t>(data + end + sizeof(int16_t));
      if (end + FIELD_HEAD + fieldSize + 1 > size) return at;
      views_.push_back(FieldView{valueAt<int16_t>(data + end), fieldSize, data + end + FIELD_HEAD});
      end += FIELD_HEAD + fieldSize + 1;
    }
    stopped = !receiver.receive(RecordView{views_.data(), views_.size()});
    at = end;
  }
  return at;
}

void RecordSpool::replay(RecordReceiver& receiver) {
  bool stopped = false;
  if (!file_) {
    replayBlock(receiver, block_.size(), stopped);
    return;
  }
  spill();
  std::rewind(file_);
  // Each read fills the block after the partial record that the last one left; a record longer
  // than the block grows it.
  block_.resize(memoryLimit_);
  std::size_t kept = 0;
  while (!stopped) {
    if (kept == block_.size()) block_.resize(2 * block_.size());
    const std::size_t got = std::fread(&block_[kept], 1, block_.size() - kept, file_);
    if (got == 0) {
      if (std::ferror(file_))
        throw SpoolError{std::string("the records cannot be read back from their temporary file: ") +
                         std::strerror(errno)};
      return;
    }
    const std::size_t size = kept + got;
    const std::size_t used = replayBlock(receiver, size, stopped);
    kept = size - used;
    std::memmove(&block_[0], &block_[used], kept);
  }
}

}  // namespace tabrik::tool
