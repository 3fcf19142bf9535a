// Character sets that the platform's converter knows: glibc's iconv on Linux, the code pages of
// MultiByteToWideChar and WideCharToMultiByte on Windows. Part of the tool, over unicode; calls
// the platform only. Decoding is lossless in the manner of encoding.h: a byte that does not begin a character
// of the set, or whose character would be written back as other bytes, becomes U+DC00 + byte,
// and encoding writes such a code point back as that byte.
#pragma once
#include <array>
#include <memory>
#include <string>

namespace tabrik::tool {

class PlatformCharset {
 public:
  // The set of that name: a converter's name (windows-1250, iso-8859-2, shift_jis, cp932, gbk,
  // big5, ...) or a Windows code page number. Null, with the reason in error, when the platform
  // knows no such set or its bytes 0x00..0x7F are not ASCII, which delimited text needs.
  static std::unique_ptr<PlatformCharset> open(const std::string& name, std::string& error);
  // The set of a Windows code page, such as the one that GetACP names.
  static std::unique_ptr<PlatformCharset> forCodePage(unsigned codePage, std::string& error);

  virtual ~PlatformCharset() = default;
  PlatformCharset(const PlatformCharset&) = delete;
  PlatformCharset& operator=(const PlatformCharset&) = delete;

  // The name as the user gave it.
  const std::string& name() const { return name_; }
  // The Windows code page of the set, 0 when the name names none that the tool knows.
  unsigned codePage() const { return codePage_; }
  // The bytes that begin a character of two or more bytes; none for a single-byte set.
  const std::array<bool, 256>& leadBytes() const { return leadBytes_; }
  bool multiByte() const;

  // Every byte string decodes.
  std::u32string decode(const std::string& bytes) const;
  // False, with the first code point that the set cannot hold, when the text cannot be written.
  bool encode(const std::u32string& text, std::string& bytes, char32_t& unwritable) const;

 protected:
  PlatformCharset(std::string name, unsigned codePage) : name_(std::move(name)), codePage_(codePage) {}

  // The platform's part. convert: the whole of bytes to code points; false when some byte
  // sequence is not text in the set. decodeOne: the first character of bytes[at..] and the
  // number of bytes it takes, 0 when none begins there. encodeRun: code points without escaped
  // bytes to bytes; false with the first that cannot be written.
  virtual bool convert(const std::string& bytes, std::u32string& text) const = 0;
  virtual std::size_t decodeOne(const std::string& bytes, std::size_t at, std::u32string& character) const = 0;
  virtual bool encodeRun(const std::u32string& text, std::string& bytes, char32_t& unwritable) const = 0;

  // The platform's converter for the set of that name (charset_posix.cpp, charset_windows.cpp);
  // null, with the reason in error, when it knows none.
  static std::unique_ptr<PlatformCharset> openConverter(const std::string& name, std::string& error);

  std::array<bool, 256> leadBytes_{};

 private:
  // Sets that map the bytes 0x80..0x9F to the C1 controls hold no text there: the published
  // tables of the Windows code pages leave such bytes undefined, Windows fills them in.
  static bool isControl(char32_t codePoint) { return codePoint >= 0x80 && codePoint <= 0x9F; }
  bool exact(const std::u32string& text, const std::string& bytes) const;

  std::string name_;
  unsigned codePage_;
};

// The Windows code page that a set's name stands for, 0 when the tool knows of none: a number,
// cpNNN, windows-NNNN, iso-8859-N, and the usual names of the double-byte sets.
unsigned codePageNamed(const std::string& name);

// How to run under the ANSI code page of a locale (ja_JP, ...), in the platform's words.
std::string underCodePage(unsigned codePage, const char* locale);

// A warning for a set of several-byte characters whose lead bytes are not those of the ANSI
// code page that the module reads and writes by; empty when there is nothing to warn of.
std::string leadByteWarning(const PlatformCharset& charset);

}  // namespace tabrik::tool
