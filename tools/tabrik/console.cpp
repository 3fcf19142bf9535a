// The standard streams: WriteConsoleW and WriteFile on Windows, write(2) on Linux.
#include "console.h"

#include <algorithm>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tabrik::tool {

namespace {

constexpr std::size_t BUFFER_SIZE = 1 << 16;

#ifdef _WIN32
HANDLE handleOf(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}
#else
int descriptorOf(StandardStream stream) { return stream == StandardStream::output ? 1 : 2; }
#endif

}  // namespace

StreamFacts factsOf(StandardStream stream) {
  StreamFacts facts;
#ifdef _WIN32
  // A process has one console: every stream that is a console is the same one.
  facts.terminal = isConsole(handleOf(stream));
#else
  const int descriptor = descriptorOf(stream);
  struct stat status;
  facts.terminal = isatty(descriptor) != 0;
  if (facts.terminal && fstat(descriptor, &status) == 0) facts.device = status.st_rdev;
#endif
  return facts;
}

std::uint64_t standardInputSize() {
#ifdef _WIN32
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  LARGE_INTEGER size, at, none{};
  if (!handle || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileSizeEx(handle, &size) || !SetFilePointerEx(handle, none, &at, FILE_CURRENT))
    return 0;
  return size.QuadPart > at.QuadPart ? std::uint64_t(size.QuadPart - at.QuadPart) : 0;
#else
  struct stat status;
  if (fstat(0, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  const off_t at = lseek(0, 0, SEEK_CUR);
  return at >= 0 && status.st_size > at ? std::uint64_t(status.st_size - at) : 0;
#endif
}

bool drawsProgress(const StreamFacts& output, const StreamFacts& error) {
  return error.terminal && !(output.terminal && output.device == error.device);
}

std::size_t wholeUtf8(const char* data, std::size_t size) {
  // Only the last three bytes can belong to a cut character.
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const unsigned char byte = static_cast<unsigned char>(data[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back && byte < 0xF8 ? size - back : size;
  }
  return size;
}

StandardBuffer::StandardBuffer(StandardStream stream) {
#ifdef _WIN32
  HANDLE handle = handleOf(stream);
  handle_ = handle;
  console_ = isConsole(handle);
#else
  handle_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptorOf(stream)));
#endif
  buffer_.reserve(BUFFER_SIZE);
}

StandardBuffer::~StandardBuffer() { flushBuffer(); }

StandardBuffer::int_type StandardBuffer::overflow(int_type byte) {
  if (traits_type::eq_int_type(byte, traits_type::eof())) return flushBuffer() ? 0 : traits_type::eof();
  buffer_ += traits_type::to_char_type(byte);
  if (buffer_.size() >= BUFFER_SIZE && !flushBuffer()) return traits_type::eof();
  return byte;
}

std::streamsize StandardBuffer::xsputn(const char* data, std::streamsize size) {
  buffer_.append(data, std::size_t(size));
  if (buffer_.size() >= BUFFER_SIZE && !flushBuffer()) return 0;
  return size;
}

int StandardBuffer::sync() { return flushBuffer() ? 0 : -1; }

bool StandardBuffer::flushBuffer() {
  if (buffer_.empty()) return true;
#ifdef _WIN32
  if (console_) {
    const std::size_t whole = wholeUtf8(buffer_.data(), buffer_.size());
    bool written = true;
    if (whole) {
      const int units = MultiByteToWideChar(CP_UTF8, 0, buffer_.data(), int(whole), nullptr, 0);
      std::wstring text(std::size_t(units > 0 ? units : 0), L'\0');
      if (units > 0) MultiByteToWideChar(CP_UTF8, 0, buffer_.data(), int(whole), &text[0], units);
      for (std::size_t at = 0; written && at < text.size();) {
        DWORD count = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(text.size() - at, 8192));
        written = WriteConsoleW(static_cast<HANDLE>(handle_), text.data() + at, chunk, &count, nullptr) && count;
        at += count;
      }
    }
    buffer_.erase(0, whole);
    return written;
  }
#endif
  const bool written = writeBytes(buffer_.data(), buffer_.size());
  buffer_.clear();
  return written;
}

bool StandardBuffer::writeBytes(const char* data, std::size_t size) {
  while (size) {
#ifdef _WIN32
    DWORD count = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), data, DWORD(std::min<std::size_t>(size, 1 << 20)), &count, nullptr) ||
        !count)
      return false;
#else
    const ssize_t count = write(int(reinterpret_cast<std::intptr_t>(handle_)), data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
#endif
    data += count;
    size -= std::size_t(count);
  }
  return true;
}

StandardStreams::StandardStreams()
    : outBuffer_(StandardStream::output), errBuffer_(StandardStream::error), out_(&outBuffer_), err_(&errBuffer_),
      progressBar_(drawsProgress(factsOf(StandardStream::output), factsOf(StandardStream::error))),
      errorTerminal_(factsOf(StandardStream::error).terminal) {
  // Messages appear before what follows them, as an unbuffered standard error would give them.
  err_.setf(std::ios::unitbuf);
}

}  // namespace tabrik::tool
