// The program's standard output and error. Part of the tool; calls the platform only
// (console_posix.cpp, console_windows.cpp). Text for
// a Windows console goes to it through WriteConsoleW as UTF-16, so that it shows as written
// whatever the console's code page; to a file or a pipe, and on Linux, the bytes go unchanged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace tabrik::tool {

enum class StandardStream { output, error };

// What the platform says of one of the standard streams.
struct StreamFacts {
  bool terminal = false;          // a console or a terminal
  unsigned long long device = 0;  // which terminal, where the platform tells them apart
};
StreamFacts factsOf(StandardStream stream);

// The bytes left to read on standard input when it is a regular file (not a pipe, a terminal or
// a device), from where it stands; 0 when that is not known.
std::uint64_t standardInputSize();

// The progress bar is drawn on standard error only when that is a terminal on which standard
// output does not write too: records and the bar would run into each other.
bool drawsProgress(const StreamFacts& output, const StreamFacts& error);

// The length of the longest start of UTF-8 text that ends with a whole character: the bytes of
// a character that a write cuts wait for the next.
std::size_t wholeUtf8(const char* data, std::size_t size);

// A stream buffer over one of the standard streams, written through as the stream's kind asks.
class StandardBuffer : public std::streambuf {
 public:
  explicit StandardBuffer(StandardStream stream);
  ~StandardBuffer() override;
  StandardBuffer(const StandardBuffer&) = delete;
  StandardBuffer& operator=(const StandardBuffer&) = delete;

  bool console() const { return console_; }

 protected:
  int_type overflow(int_type byte) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  // What the buffer holds goes out, in the platform's part: to a console as text (whole UTF-8
  // characters), to anything else as bytes.
  static constexpr std::size_t BUFFER_SIZE = 1 << 16;
  bool flushBuffer();
  bool writeConsole(const char* data, std::size_t size);
  bool writeBytes(const char* data, std::size_t size);

  void* handle_;  // the platform's handle of the stream
  bool console_ = false;
  std::string buffer_;
};

// Standard output and error as ostreams over StandardBuffer.
class StandardStreams {
 public:
  StandardStreams();
  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }
  bool progressBar() const { return progressBar_; }
  bool errorTerminal() const { return errorTerminal_; }

 private:
  StandardBuffer outBuffer_;
  StandardBuffer errBuffer_;
  std::ostream out_;
  std::ostream err_;
  bool progressBar_;
  bool errorTerminal_;
};

}  // namespace tabrik::tool
