// The standard streams, what both platforms share: the progress bar's rule, the buffer, and
// text for a console held back until its characters are whole. Each platform gives the facts of
// its streams and their writing (console_posix.cpp: write(2); console_windows.cpp: WriteFile,
// and WriteConsoleW for a console).
#include "console.h"

#include <algorithm>
#include <cstdint>

namespace tabrik::tool {

bool drawsProgress(const StreamFacts& output, const StreamFacts& error) {
  return error.terminal && !(output.terminal && output.device == error.device);
}

std::size_t wholeUtf8(const char* data, std::size_t size) {
  // Only the last three bytes can belong to a cut character.
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const unsigned char byte = static_cast<unsigned char>(data[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
    // The lead byte tells the full length. For a tail E2 82, back is 2 and the length 3, so both
    // bytes are held back; with E2 82 AC back is 3 and nothing is. Bytes from F8 up begin no
    // character and are not held.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back && byte < 0xF8 ? size - back : size;
  }
  return size;
}

StandardBuffer::~StandardBuffer() { flushBuffer(); }

StandardBuffer::int_type StandardBuffer::overflow(int_type byte) {
  // An eof argument asks for a flush without a byte to add; success must return something other
  // than eof, hence 0.
  if (traits_type::eq_int_type(byte, traits_type::eof())) return flushBuffer() ? 0 : traits_type::eof();
  buffer_ += traits_type::to_char_type(byte);
  if (buffer_.size() >= BUFFER_SIZE && !flushBuffer()) return traits_type::eof();
  return byte;
}

std::streamsize StandardBuffer::xsputn(const char* data, std::streamsize size) {
  // The whole piece is appended before the size is checked, so the buffer can grow past
  // BUFFER_SIZE. Returning 0 after a failed flush makes the ostream set badbit.
  buffer_.append(data, std::size_t(size));
  if (buffer_.size() >= BUFFER_SIZE && !flushBuffer()) return 0;
  return size;
}

int StandardBuffer::sync() { return flushBuffer() ? 0 : -1; }

bool StandardBuffer::flushBuffer() {
  if (buffer_.empty()) return true;
  if (console_) {
    // A character that the buffer's end cuts waits for the rest of its bytes.
    const std::size_t whole = wholeUtf8(buffer_.data(), buffer_.size());
    const bool written = !whole || writeConsole(buffer_.data(), whole);
    buffer_.erase(0, whole);
    return written;
  }
  const bool written = writeBytes(buffer_.data(), buffer_.size());
  buffer_.clear();
  return written;
}

StandardStreams::StandardStreams()
    : outBuffer_(StandardStream::output), errBuffer_(StandardStream::error), out_(&outBuffer_), err_(&errBuffer_),
      progressBar_(drawsProgress(factsOf(StandardStream::output), factsOf(StandardStream::error))),
      errorTerminal_(factsOf(StandardStream::error).terminal) {
  // Messages appear before what follows them, as an unbuffered standard error would give them.
  err_.setf(std::ios::unitbuf);
}

}  // namespace tabrik::tool
