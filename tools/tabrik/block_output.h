// Output gathered in a block and handed to the stream when the block is full, so that writing a
// record costs a few stores into memory, not a call of the stream. A writer asks for room for
// the most that it may write, writes there, and says where it ended.
#pragma once
#include <memory>
#include <ostream>
#include <string>

namespace tabrik::tool {

// On cache lines of its own (64 bytes on every x86): the import writes it on the work's thread
// while the reading thread works on what lies beside it.
class alignas(64) BlockOutput {
 public:
  explicit BlockOutput(std::ostream& out) : out_(out), block_(new char[BLOCK]), capacity_(BLOCK) {}
  ~BlockOutput() { flush(); }
  BlockOutput(const BlockOutput&) = delete;
  BlockOutput& operator=(const BlockOutput&) = delete;

  // Where at most most bytes can be written next; wrote() with where they end.
  char* room(std::size_t most) {
    if (capacity_ - used_ < most) makeRoom(most);
    return block_.get() + used_;
  }
  void wrote(const char* end) {
    used_ = std::size_t(end - block_.get());
    if (used_ >= BLOCK / 2) flush();
  }

  // Text to append as a string, for writers that build it so; appended() after each piece.
  std::string& text() { return text_; }
  void appended() {
    char* at = room(text_.size());
    text_.copy(at, text_.size());
    wrote(at + text_.size());
    text_.clear();
  }

  void flush() {
    out_.write(block_.get(), std::streamsize(used_));
    used_ = 0;
  }

 private:
  // Half a block is written at a time; a piece larger than the other half gets a block of its own.
  static constexpr std::size_t BLOCK = 1 << 18;

  void makeRoom(std::size_t most) {
    flush();
    if (most > capacity_) {
      block_.reset(new char[most]);
      capacity_ = most;
    }
  }

  std::ostream& out_;
  std::unique_ptr<char[]> block_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  std::string text_;
};

}  // namespace tabrik::tool
