// Character sets of the files that tabrik reads and writes. The module passes bytes as they
// stand; the tool turns them into Unicode text for JSON and display, and back again. A byte that
// is not text in the chosen character set becomes the code point U+DC00 + byte (U+DC80..U+DCFF,
// which no valid text holds), so every byte string survives the trip through text unchanged.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tabrik::tool {

constexpr char32_t ESCAPED_BYTE_BASE = 0xDC00;

class PlatformCharset;

class Encoding {
 public:
  // UTF-8 under its usual names, or any set that the platform's converter knows (charset.h);
  // null for other names, with the reason in error. A set lives as long as the program.
  static const Encoding* named(const std::string& name, std::string& error);
  static const Encoding* named(const std::string& name);
  // A few names that every build knows, one per character set, of each kind.
  static std::vector<std::string> names();
  static const Encoding& utf8();
  // The character set of a Windows ANSI code page, or UTF-8 for a code page that the platform
  // does not know (its bytes then show as escaped bytes wherever they are not UTF-8).
  static const Encoding& forCodePage(unsigned codePage);

  Encoding(const Encoding&) = delete;
  Encoding& operator=(const Encoding&) = delete;
  ~Encoding();

  const std::string& name() const { return name_; }
  // What a set of several bytes a character whose lead bytes the module does not know makes
  // of the file, and what to do; empty for every other set.
  std::string leadByteWarning() const;
  // Every byte string decodes.
  std::u32string decode(const std::string& bytes) const;
  // False, with the first code point that the character set cannot hold, when the text cannot
  // be written.
  bool encode(const std::u32string& text, std::string& bytes, char32_t& unwritable) const;

  // The same as the text forms above, straight from bytes to bytes, a run of plain ASCII at a
  // time. appendJson appends what appendJsonString writes between the quotation marks of the
  // decoded bytes; appendDisplay what displayText gives for them.
  void appendJson(std::string& out, const char* bytes, std::size_t size) const;
  void appendDisplay(std::string& out, const char* bytes, std::size_t size) const;
  // Appends the bytes of UTF-8 text as encode would write its code points. A surrogate stands
  // in the text as its three-byte form (as a JSON reader gives a \u escape); any other byte
  // that is not UTF-8 is refused as unwritable like a surrogate.
  bool encodeUtf8(const char* text, std::size_t size, std::string& out, char32_t& unwritable) const;

 private:
  Encoding(std::string name, std::unique_ptr<PlatformCharset> charset);
  bool singleByte() const { return !upperHalf_.empty(); }

  std::string name_;
  // For a single-byte set, the code points of bytes 0x80..0xFF (0: not text); empty otherwise.
  std::u32string upperHalf_;
  // A set of several bytes a character, converted by the platform; null otherwise.
  std::unique_ptr<PlatformCharset> multiByte_;
  // For a single-byte set, bytes 0x80..0xFF as JSON and as display text.
  std::vector<std::string> upperJson_, upperDisplay_;
  // For a single-byte set, the code points that it holds above 0x7F, sorted, with their bytes.
  std::vector<std::pair<char32_t, unsigned char>> byteOf_;
};

// The bytes that need no work on their way to some output: none of 0x80 and above, none below
// 0x20, and none of a few more.
class PlainBytes {
 public:
  explicit PlainBytes(std::initializer_list<char> extra);
  // The length of the longest run of plain bytes at the start of bytes; 16 at once.
  std::size_t run(const char* bytes, std::size_t size) const;

 private:
  std::vector<char> extra_;
  bool plain_[256];
};

// Whether text is valid UTF-8 throughout.
bool isUtf8(const char* text, std::size_t size);
// The length of the run of ASCII at the start of bytes.
std::size_t asciiRun(const char* bytes, std::size_t size);

void appendUtf8(std::string& out, char32_t codePoint);
// Text for a terminal: line ends, tabs, other control characters and escaped bytes shown as
// backslash escapes, so that a table stays on its lines.
std::string displayText(const std::u32string& text);

}  // namespace tabrik::tool
