// The record spool. A record is stored as its number of fields, then for each field its number
// and its size, each of these as a variable-length number (seven bits a byte, the high bit set
// on all but the last), then its bytes with a zero byte after them, so that replayed views point
// straight into the block; a short field costs three bytes beside its own.
#include "record_spool.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tabrik/short_fields.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tabrik::tool {

namespace {

// The most that one variable-length number takes.
constexpr std::size_t NUMBER_MOST = 5;

char* putNumber(char* at, uint32_t value) {
  for (; value >= 0x80; value >>= 7) *at++ = char(value | 0x80);
  *at++ = char(value);
  return at;
}

// False when the number does not end before end.
bool getNumber(const char*& at, const char* end, uint32_t& value) {
  value = 0;
  for (unsigned shift = 0; at < end && shift < 35; shift += 7) {
    const unsigned char byte = static_cast<unsigned char>(*at++);
    value |= uint32_t(byte & 0x7F) << shift;
    if (byte < 0x80) return true;
  }
  return false;
}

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

void RecordSpool::reserve(std::size_t size) {
  if (block_.size() >= size) return;
  // Doubling, but never far past the limit, which a full block reaches only by its last record.
  std::vector<char> larger(std::max(std::min(2 * block_.size() + 4096, memoryLimit_ + 4096), size));
  std::copy_n(block_.data(), used_, larger.data());
  block_.swap(larger);
}

void RecordSpool::add(const RecordView& record) {
  std::size_t most = NUMBER_MOST;
  for (const FieldView& field : record) most += 2 * NUMBER_MOST + field.size + 1;
  most += 16;  // what a short copy may write past the last
  reserve(used_ + most);
  char* at = block_.data() + used_;
  at = putNumber(at, uint32_t(record.size()));
  for (const FieldView& field : record) {
    at = putNumber(at, uint16_t(field.number));
    at = putNumber(at, field.size);
    copyShort(at, field.bytes, field.size);
    at[field.size] = '\0';
    at += field.size + 1;
  }
  used_ = std::size_t(at - block_.data());
  if (used_ >= memoryLimit_) spill();
}

void RecordSpool::spill() {
  if (!file_ && !(file_ = temporaryFile()))
    throw SpoolError{std::string("no temporary file for the records: ") + std::strerror(errno)};
  if (std::fwrite(block_.data(), 1, used_, file_) != used_)
    throw SpoolError{std::string("the records cannot be kept in a temporary file: ") + std::strerror(errno)};
  used_ = 0;
}

std::size_t RecordSpool::replayBlock(RecordReceiver& receiver, std::size_t size, bool& stopped) {
  const char* const data = block_.data();
  const char* const end = data + size;
  const char* record = data;
  while (!stopped && record < end) {
    const char* at = record;
    uint32_t count;
    if (!getNumber(at, end, count)) break;
    views_.clear();
    for (uint32_t index = 0; index < count; ++index) {
      uint32_t number, fieldSize;
      if (!getNumber(at, end, number) || !getNumber(at, end, fieldSize) || std::size_t(end - at) < fieldSize + 1)
        return std::size_t(record - data);
      // Member by member, as the host's import does, not through a copy of a whole view.
      FieldView& view = views_.emplace_back();
      view.number = int16_t(uint16_t(number));
      view.size = fieldSize;
      view.bytes = at;
      at += fieldSize + 1;
    }
    stopped = !receiver.receive(RecordView{views_.data(), views_.size()});
    record = at;
  }
  return std::size_t(record - data);
}

void RecordSpool::replay(RecordReceiver& receiver) {
  bool stopped = false;
  if (!file_) {
    replayBlock(receiver, used_, stopped);
    return;
  }
  spill();
  std::rewind(file_);
  // Each read fills the block after the partial record that the last one left; a record longer
  // than the block grows it.
  reserve(memoryLimit_);
  std::size_t kept = 0;
  while (!stopped) {
    if (kept == block_.size()) reserve(2 * block_.size());
    const std::size_t got = std::fread(block_.data() + kept, 1, block_.size() - kept, file_);
    if (got == 0) {
      if (std::ferror(file_))
        throw SpoolError{std::string("the records cannot be read back from their temporary file: ") +
                         std::strerror(errno)};
      return;
    }
    const std::size_t size = kept + got;
    const std::size_t used = replayBlock(receiver, size, stopped);
    kept = size - used;
    std::memmove(block_.data(), block_.data() + used, kept);
  }
}

}  // namespace tabrik::tool
