// Code points, UTF-8 and UTF-16, written once for every text encoding of the tool.
#include "unicode.h"

#include <emmintrin.h>

#include <cctype>

namespace tabrik::tool {

namespace {

// Converts between bytes, UTF-16 units and code points without any state between calls. The
// validity rules of UTF-8 live in utf8SequenceLength alone; decodeUtf8Sequence checks nothing and
// relies on a length obtained there first. The whole-text check alternates a fast skip over ASCII
// with that validator. Lone surrogates pass through the UTF-16 conversions unchanged, so units
// turned into code points and back come out the same.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string canonicalName(const std::string& name) {
  std::string key;
  // "UTF-8" and "utf_8" both become "utf8". The cast is needed because tolower is undefined for
  // negative char values other than EOF.
  for (char c : name)
    if (c != '-' && c != '_' && c != ' ') key += char(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::size_t utf8SequenceLength(const unsigned char* bytes, const unsigned char* end, bool surrogates) {
  // Bytes past the end read as 0, which is no continuation byte, so a cut sequence yields 0. An
  // empty range would pass as a one-byte sequence: callers must check for the end first.
  auto byte = [&](std::size_t index) -> unsigned { return bytes + index < end ? bytes[index] : 0; };
  unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  std::size_t length;
  // C0 and C1 could only begin overlong forms, so they fall through to the refusal with stray
  // continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80..9F would be overlong, and ED A0..BF would encode surrogates.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED && !surrogates) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 80..8F would be overlong, and F4 90 would already be U+110000.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t index = 2; index < length; ++index)
    if (!isContinuation(static_cast<unsigned char>(byte(index)))) return 0;
  return length;
}

char32_t decodeUtf8Sequence(const unsigned char* bytes, std::size_t length) {
  // Indexed by the length, which must be 1 to 4. E2 82 AC with length 3 gives 2, then 0x82, then
  // U+20AC.
  static const unsigned char leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t codePoint = bytes[0] & leadMask[length];
  for (std::size_t index = 1; index < length; ++index) codePoint = codePoint << 6 | (bytes[index] & 0x3F);
  return codePoint;
}

std::size_t utf8Sequence(const char* text, const char* end) {
  return utf8SequenceLength(reinterpret_cast<const unsigned char*>(text), reinterpret_cast<const unsigned char*>(end));
}

std::size_t asciiRun(const char* bytes, std::size_t size) {
  std::size_t at = 0;
  // The mask holds the top bit of each of 16 bytes, so its lowest set bit is the first non-ASCII
  // byte. Fewer than 16 remaining bytes are left to the loop below, which keeps the load inside
  // the buffer.
  for (; at + 16 <= size; at += 16)
    if (const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at))))
      return at + std::size_t(__builtin_ctz(unsigned(mask)));
  while (at < size && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at;
}

bool isUtf8(const char* text, std::size_t size) {
  const unsigned char* end = reinterpret_cast<const unsigned char*>(text) + size;
  for (std::size_t at = 0;;) {
    at += asciiRun(text + at, size - at);
    // Tested before the validator runs, which needs at least one byte. An empty text is valid.
    if (at == size) return true;
    const std::size_t length = utf8SequenceLength(reinterpret_cast<const unsigned char*>(text) + at, end);
    if (!length) return false;
    at += length;
  }
}

// Does not check its argument: a surrogate is written as three bytes. U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += char(codePoint);
  } else if (codePoint < 0x800) {
    out += char(0xC0 | codePoint >> 6);
    out += char(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += char(0xE0 | codePoint >> 12);
    out += char(0x80 | (codePoint >> 6 & 0x3F));
    out += char(0x80 | (codePoint & 0x3F));
  } else {
    out += char(0xF0 | codePoint >> 18);
    out += char(0x80 | (codePoint >> 12 & 0x3F));
    out += char(0x80 | (codePoint >> 6 & 0x3F));
    out += char(0x80 | (codePoint & 0x3F));
  }
}

std::u32string codePointsOfUtf16(const wchar_t* units, std::size_t length) {
  std::u32string text;
  for (std::size_t at = 0; at < length; ++at) {
    char32_t unit = char16_t(units[at]);
    // Only a high unit directly followed by a low one is joined, and the increment consumes the
    // second: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < length && char16_t(units[at + 1]) >= 0xDC00 &&
        char16_t(units[at + 1]) <= 0xDFFF)
      unit = 0x10000 + ((unit - 0xD800) << 10) + (char16_t(units[++at]) - 0xDC00);
    text += unit;
  }
  return text;
}

std::wstring utf16Of(const std::u32string& text) {
  std::wstring wide;
  for (char32_t codePoint : text) {
    if (codePoint >= 0x10000) {
      // The upper ten bits of the offset go first: U+1F600 has offset 0xF600, giving D83D and
      // DE00.
      wide += wchar_t(0xD800 + ((codePoint - 0x10000) >> 10));
      wide += wchar_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    } else {
      wide += wchar_t(codePoint);
    }
  }
  return wide;
}

std::u32string codePointsOfWtf8(const std::string& text) {
  std::u32string codePoints;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = bytes + text.size();
  for (const unsigned char* at = bytes; at < end;) {
    const std::size_t length = utf8SequenceLength(at, end, true);
    codePoints += length ? decodeUtf8Sequence(at, length) : char32_t(*at);
    // Moving one byte on after an invalid one keeps the loop advancing.
    at += length ? length : 1;
  }
  return codePoints;
}

}  // namespace tabrik::tool
