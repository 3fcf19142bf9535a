// The standard streams on Linux: write(2) of the bytes as they stand, a terminal's included.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "console.h"

namespace tabrik::tool {

namespace {

int descriptorOf(StandardStream stream) { return stream == StandardStream::output ? 1 : 2; }

}  // namespace

StreamFacts factsOf(StandardStream stream) {
  StreamFacts facts;
  const int descriptor = descriptorOf(stream);
  struct stat status;
  facts.terminal = isatty(descriptor) != 0;
  if (facts.terminal && fstat(descriptor, &status) == 0) facts.device = status.st_rdev;
  return facts;
}

std::uint64_t standardInputSize() {
  struct stat status;
  if (fstat(0, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  const off_t at = lseek(0, 0, SEEK_CUR);
  return at >= 0 && status.st_size > at ? std::uint64_t(status.st_size - at) : 0;
}

// A terminal takes UTF-8 as it stands: no stream is a console in the Windows sense.
StandardBuffer::StandardBuffer(StandardStream stream) {
  handle_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptorOf(stream)));
  buffer_.reserve(BUFFER_SIZE);
}

bool StandardBuffer::writeConsole(const char* data, std::size_t size) { return writeBytes(data, size); }

bool StandardBuffer::writeBytes(const char* data, std::size_t size) {
  while (size) {
    const ssize_t count = write(int(reinterpret_cast<std::intptr_t>(handle_)), data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    data += count;
    size -= std::size_t(count);
  }
  return true;
}

}  // namespace tabrik::tool
