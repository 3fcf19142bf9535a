// The character sets of prepare: the source's, decoded block by block to UTF-8, and the output's,
// encoded from UTF-8. Part of the tool; the one place where prepare reaches the tool's character
// set conversions (encoding.h, over the platform's converter), beside its own decoding of the
// UTF-16 and UTF-32 forms, which the module never reads and those conversions do not take.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tabrik::tool {

class Encoding;

class TextCharset {
 public:
  // UTF-8, UTF-16LE, UTF-16BE, UTF-32LE, UTF-32BE, or any set that the platform's converter
  // knows; null with the reason in error.
  static std::unique_ptr<TextCharset> named(const std::string& name, std::string& error);
  // The set of the ANSI code page, which a host on this machine reads and writes by.
  static std::unique_ptr<TextCharset> ansi();

  const std::string& name() const { return name_; }
  // Whether text in it can be written for the module: bytes 0x00..0x7F are ASCII, a character
  // takes one or two bytes (every set but the UTF-16 and UTF-32 forms).
  bool asciiBased() const { return unit_ == 1; }

  // Appends the UTF-8 text of the leading bytes of bytes[0..size) and says how many it took: all
  // of them when last, else up to where no character is cut. False, with the offset of the
  // first byte that is not text in the set, when one is met.
  bool toUtf8(const char* bytes, std::size_t size, bool last, std::string& out, std::size_t& consumed,
              std::size_t& bad) const;
  bool isUtf8() const { return form_ == Form::utf8; }
  // Whether the bytes are UTF-8 throughout; false with the offset of the first that is not.
  bool validUtf8(const char* bytes, std::size_t size, std::size_t& bad) const;
  // The length of the leading bytes of UTF-8 text that no character is cut from: all when last.
  std::size_t wholeUtf8(const char* bytes, std::size_t size, bool last) const;
  // Appends the bytes of UTF-8 text in the set; false, with the first code point that it
  // cannot hold, or with a byte that is not UTF-8 (undecodedByte tells which).
  bool fromUtf8(const char* text, std::size_t size, std::string& out, char32_t& unwritable) const;
  // Whether fromUtf8 gives the text's own bytes: UTF-8 out, or ASCII text.
  bool holdsAsIs(std::string_view text) const;

 private:
  enum class Form { utf8, utf16le, utf16be, utf32le, utf32be, singleByte, multiByte };
  TextCharset(std::string name, Form form, const Encoding* encoding);

  bool wideToUtf8(const char* bytes, std::size_t size, bool last, std::string& out, std::size_t& consumed,
                  std::size_t& bad) const;

  std::string name_;
  Form form_;
  unsigned unit_;
  const Encoding* encoding_;
  // A single-byte set: the UTF-8 of each byte from 0x80 up, empty where the byte is not text.
  std::vector<std::string> upperHalf_;
};

// Whether what fromUtf8 could not write is a byte of the text that is not UTF-8, and which.
bool undecodedByte(char32_t unwritable, unsigned char& byte);

// A character as messages name it: 'ł' (U+0142).
std::string characterName(char32_t codePoint);

}  // namespace tabrik::tool
