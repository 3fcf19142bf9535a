// Unicode text as the tool holds it, beneath every character set: code points, UTF-8, UTF-16 and
// the escaped bytes. Part of the tool, at the bottom of its text encodings (unicode, then the
// platform's converter in charset, then the tool's encodings in encoding, JSON over those);
// calls nothing.
#pragma once
#include <cstddef>
#include <string>

namespace tabrik::tool {

// A byte that is not text in a file's character set stands as U+DC00 + byte (U+DC80..U+DCFF,
// which no valid text holds), so that every byte string survives the trip through text.
constexpr char32_t ESCAPED_BYTE_BASE = 0xDC00;
inline bool isEscapedByte(char32_t codePoint) {
  return codePoint >= ESCAPED_BYTE_BASE + 0x80 && codePoint <= ESCAPED_BYTE_BASE + 0xFF;
}

// A character set's name as it is compared: lower case, without '-', '_' and blanks.
std::string canonicalName(const std::string& name);

// The length of the valid UTF-8 sequence at bytes, which end at end, or 0 when there is none:
// overlong forms, surrogates and code points above U+10FFFF are not valid. With surrogates set,
// the three-byte forms of U+D800..U+DFFF count as valid too.
std::size_t utf8SequenceLength(const unsigned char* bytes, const unsigned char* end, bool surrogates = false);
// The code point of a sequence of that length.
char32_t decodeUtf8Sequence(const unsigned char* bytes, std::size_t length);
// The length of the valid UTF-8 sequence at the start of text, which ends at end; 0 for none.
std::size_t utf8Sequence(const char* text, const char* end);
// The length of the run of ASCII at the start of bytes.
std::size_t asciiRun(const char* bytes, std::size_t size);
// Whether text is valid UTF-8 throughout.
bool isUtf8(const char* text, std::size_t size);
void appendUtf8(std::string& out, char32_t codePoint);

// UTF-16 units (a Windows wchar_t) to code points: a surrogate pair makes one, a lone surrogate
// stays as its own code point.
std::u32string codePointsOfUtf16(const wchar_t* units, std::size_t length);
// Code points to UTF-16 units, a surrogate code point as a unit alone.
std::wstring utf16Of(const std::u32string& text);
// UTF-8 whose surrogates stand alone (WTF-8, as the tool holds Windows file names) to code
// points; a byte that begins no sequence is taken as its own code point.
std::u32string codePointsOfWtf8(const std::string& text);

}  // namespace tabrik::tool
