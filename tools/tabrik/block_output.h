// Output gathered in a block and handed to the stream when the block is full, so that writing a
// record costs an append, not a call of the stream.
#pragma once
#include <ostream>
#include <string>

namespace tabrik::tool {

class BlockOutput {
 public:
  explicit BlockOutput(std::ostream& out) : out_(out) { text_.reserve(2 * BLOCK); }
  ~BlockOutput() { flush(); }
  BlockOutput(const BlockOutput&) = delete;
  BlockOutput& operator=(const BlockOutput&) = delete;

  // Where the next text is appended; appended() after each piece.
  std::string& text() { return text_; }
  void appended() {
    if (text_.size() >= BLOCK) flush();
  }
  void flush() {
    out_.write(text_.data(), std::streamsize(text_.size()));
    text_.clear();
  }

 private:
  static constexpr std::size_t BLOCK = 1 << 16;
  std::ostream& out_;
  std::string text_;
};

}  // namespace tabrik::tool
