// Decoding and encoding of UTF-8 and of the single-byte Windows code pages that tabrik knows.
#include "encoding.h"

#include <emmintrin.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tabrik::tool {

namespace {

// Bytes 0x80..0xFF of windows-1250, as the code page's published mapping gives them.
const char16_t WINDOWS_1250[128] = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// Bytes 0x80..0xFF of windows-1252; from 0xA0 on they equal their code points.
const char16_t WINDOWS_1252[128] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,  // 88
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

struct Alias {
  const char* name;
  unsigned codePage;
};

// Names are compared without case, and without hyphens and underscores.
const Alias ALIASES[] = {
    {"utf8", 65001},        {"cp65001", 65001},
    {"windows1250", 1250},  {"cp1250", 1250},
    {"windows1252", 1252},  {"cp1252", 1252},
};

std::string canonical(const std::string& name) {
  std::string key;
  for (char c : name)
    if (c != '-' && c != '_') key += char(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at bytes, which end at end, or 0 when there is none:
// overlong forms, surrogates and code points above U+10FFFF are not valid. With surrogates set,
// the three-byte forms of U+D800..U+DFFF count as valid too.
std::size_t validSequence(const unsigned char* bytes, const unsigned char* end, bool surrogates = false) {
  auto byte = [&](std::size_t index) -> unsigned { return bytes + index < end ? bytes[index] : 0; };
  unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  std::size_t length;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED && !surrogates) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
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

std::size_t validSequence(const std::string& bytes, std::size_t at) {
  const unsigned char* start = reinterpret_cast<const unsigned char*>(bytes.data());
  return validSequence(start + at, start + bytes.size());
}

char32_t decodeSequence(const unsigned char* bytes, std::size_t length) {
  static const unsigned char leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t codePoint = bytes[0] & leadMask[length];
  for (std::size_t index = 1; index < length; ++index) codePoint = codePoint << 6 | (bytes[index] & 0x3F);
  return codePoint;
}

char32_t decodeSequence(const std::string& bytes, std::size_t at, std::size_t length) {
  return decodeSequence(reinterpret_cast<const unsigned char*>(bytes.data()) + at, length);
}

const char HEX[] = "0123456789abcdef";

void appendEscapedByteJson(std::string& out, unsigned byte) {
  const char escape[] = {'\\', 'u', 'd', 'c', HEX[byte >> 4], HEX[byte & 15]};
  out.append(escape, sizeof escape);
}

void appendEscapedByteDisplay(std::string& out, unsigned byte) {
  const char escape[] = {'\\', 'x', HEX[byte >> 4], HEX[byte & 15]};
  out.append(escape, sizeof escape);
}

bool isEscapedByte(char32_t codePoint) { return codePoint >= ESCAPED_BYTE_BASE + 0x80 && codePoint <= ESCAPED_BYTE_BASE + 0xFF; }

}  // namespace

const Encoding* Encoding::named(const std::string& name) {
  const std::string key = canonical(name);
  for (const Alias& alias : ALIASES)
    if (alias.name == key) return &forCodePage(alias.codePage);
  return nullptr;
}

std::vector<std::string> Encoding::names() { return {"utf-8", "windows-1250", "windows-1252"}; }

Encoding::Encoding(std::string name, const char16_t* upperHalf) : name_(std::move(name)), upperHalf_(upperHalf) {
  if (!upperHalf_) return;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    const char16_t mapped = upperHalf_[byte - 0x80];
    std::string json, display;
    if (mapped) {
      appendUtf8(json, mapped);
      display = json;
      byteOf_.emplace_back(mapped, static_cast<unsigned char>(byte));
    } else {
      appendEscapedByteJson(json, byte);
      appendEscapedByteDisplay(display, byte);
    }
    upperJson_.push_back(json);
    upperDisplay_.push_back(display);
  }
  std::sort(byteOf_.begin(), byteOf_.end());
}

const Encoding& Encoding::utf8() {
  static const Encoding encoding("utf-8", nullptr);
  return encoding;
}

const Encoding& Encoding::forCodePage(unsigned codePage) {
  static const Encoding windows1250("windows-1250", WINDOWS_1250);
  static const Encoding windows1252("windows-1252", WINDOWS_1252);
  switch (codePage) {
    case 1250: return windows1250;
    case 1252: return windows1252;
    default: return utf8();
  }
}

std::u32string Encoding::decode(const std::string& bytes) const {
  std::u32string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      text += char32_t(byte);
      ++at;
    } else if (upperHalf_) {
      char16_t mapped = upperHalf_[byte - 0x80];
      text += mapped ? char32_t(mapped) : ESCAPED_BYTE_BASE + byte;
      ++at;
    } else if (std::size_t length = validSequence(bytes, at)) {
      text += decodeSequence(bytes, at, length);
      at += length;
    } else {
      // Only this byte is escaped: what follows it may begin a valid sequence.
      text += ESCAPED_BYTE_BASE + byte;
      ++at;
    }
  }
  return text;
}

bool Encoding::encode(const std::u32string& text, std::string& bytes, char32_t& unwritable) const {
  bytes.clear();
  for (char32_t codePoint : text) {
    if (isEscapedByte(codePoint)) {
      bytes += char(codePoint - ESCAPED_BYTE_BASE);
    } else if (codePoint < 0x80) {
      bytes += char(codePoint);
    } else if (upperHalf_) {
      const char16_t* end = upperHalf_ + 128;
      const char16_t* found = codePoint <= 0xFFFF ? std::find(upperHalf_, end, char16_t(codePoint)) : end;
      if (found == end) {
        unwritable = codePoint;
        return false;
      }
      bytes += char(0x80 + (found - upperHalf_));
    } else if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
      unwritable = codePoint;
      return false;
    } else {
      appendUtf8(bytes, codePoint);
    }
  }
  return true;
}

PlainBytes::PlainBytes(std::initializer_list<char> extra) : extra_(extra) {
  for (unsigned byte = 0; byte < 256; ++byte) plain_[byte] = byte >= 0x20 && byte < 0x80;
  for (char byte : extra_) plain_[static_cast<unsigned char>(byte)] = false;
}

std::size_t PlainBytes::run(const char* bytes, std::size_t size) const {
  std::size_t at = 0;
  const __m128i space = _mm_set1_epi8(0x20);
  for (; at + 16 <= size; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    // Signed, the bytes from 0x80 up are below 0x20 too.
    __m128i special = _mm_cmplt_epi8(block, space);
    for (char byte : extra_) special = _mm_or_si128(special, _mm_cmpeq_epi8(block, _mm_set1_epi8(byte)));
    if (const int mask = _mm_movemask_epi8(special)) return at + std::size_t(__builtin_ctz(unsigned(mask)));
  }
  while (at < size && plain_[static_cast<unsigned char>(bytes[at])]) ++at;
  return at;
}

std::size_t asciiRun(const char* bytes, std::size_t size) {
  std::size_t at = 0;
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
    if (at == size) return true;
    const std::size_t length = validSequence(reinterpret_cast<const unsigned char*>(text) + at, end);
    if (!length) return false;
    at += length;
  }
}

std::size_t utf8Sequence(const char* text, const char* end) {
  return validSequence(reinterpret_cast<const unsigned char*>(text), reinterpret_cast<const unsigned char*>(end));
}

std::size_t Encoding::longPiece(const char* text, std::size_t most) const {
  if (upperHalf_) return most;
  // No sequence goes on past a byte that is not a continuation byte; and a continuation byte
  // after three more belongs to no valid sequence (which holds three at the most), so that none
  // is cut before it either.
  for (std::size_t end = most; end + 3 >= most; --end)
    if (!isContinuation(static_cast<unsigned char>(text[end]))) return end;
  return most;
}

void Encoding::appendJson(std::string& out, const char* bytes, std::size_t size) const {
  const std::size_t start = out.size();
  out.resize(start + JSON_ROOM_PER_BYTE * size + JSON_ROOM_AFTER);
  char* end = writeJson(&out[start], bytes, size, false);
  out.resize(std::size_t(end - out.data()));
}

char* Encoding::writeSpecialJson(char* out, const char*& at, const char* end) const {
  const unsigned char* here = reinterpret_cast<const unsigned char*>(at);
  const unsigned byte = *here;
  std::size_t length = 1;
  auto put = [&](const char* text, std::size_t count) {
    std::memcpy(out, text, count);
    out += count;
  };
  switch (byte) {
    case '"': put("\\\"", 2); break;
    case '\\': put("\\\\", 2); break;
    case '\n': put("\\n", 2); break;
    case '\r': put("\\r", 2); break;
    case '\t': put("\\t", 2); break;
    case '\b': put("\\b", 2); break;
    case '\f': put("\\f", 2); break;
    default:
      if (byte < 0x20) {
        const char escape[] = {'\\', 'u', '0', '0', HEX[byte >> 4], HEX[byte & 15]};
        put(escape, sizeof escape);
      } else if (upperHalf_) {
        const std::string& text = upperJson_[byte - 0x80];
        put(text.data(), text.size());
      } else if ((length = validSequence(here, reinterpret_cast<const unsigned char*>(end)))) {
        put(at, length);
      } else {
        const char escape[] = {'\\', 'u', 'd', 'c', HEX[byte >> 4], HEX[byte & 15]};
        put(escape, sizeof escape);
        length = 1;
      }
  }
  at += length;
  return out;
}

void Encoding::appendDisplay(std::string& out, const char* bytes, std::size_t size) const {
  static const PlainBytes plain{'\\', 0x7F};
  const unsigned char* end = reinterpret_cast<const unsigned char*>(bytes) + size;
  for (std::size_t at = 0;;) {
    const std::size_t run = plain.run(bytes + at, size - at);
    out.append(bytes + at, run);
    at += run;
    if (at == size) return;
    const unsigned char* here = reinterpret_cast<const unsigned char*>(bytes) + at;
    const unsigned byte = *here;
    std::size_t length = 1;
    if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\\') {
      out += "\\\\";
    } else if (byte < 0x80) {
      appendEscapedByteDisplay(out, byte);
    } else if (upperHalf_) {
      out += upperDisplay_[byte - 0x80];
    } else if ((length = validSequence(here, end))) {
      out.append(reinterpret_cast<const char*>(here), length);
    } else {
      appendEscapedByteDisplay(out, byte);
      length = 1;
    }
    at += length;
  }
}

bool Encoding::encodeUtf8(const char* text, std::size_t size, std::string& out, char32_t& unwritable) const {
  const unsigned char* end = reinterpret_cast<const unsigned char*>(text) + size;
  for (std::size_t at = 0;;) {
    const std::size_t run = asciiRun(text + at, size - at);
    out.append(text + at, run);
    at += run;
    if (at == size) return true;
    const unsigned char* here = reinterpret_cast<const unsigned char*>(text) + at;
    const std::size_t length = validSequence(here, end, true);
    if (!length) {
      unwritable = ESCAPED_BYTE_BASE + *here;
      return false;
    }
    const char32_t codePoint = decodeSequence(here, length);
    if (isEscapedByte(codePoint)) {
      out += char(codePoint - ESCAPED_BYTE_BASE);
    } else if (upperHalf_) {
      auto found = std::lower_bound(byteOf_.begin(), byteOf_.end(), std::make_pair(codePoint, static_cast<unsigned char>(0)));
      if (found == byteOf_.end() || found->first != codePoint) {
        unwritable = codePoint;
        return false;
      }
      out += char(found->second);
    } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
      unwritable = codePoint;
      return false;
    } else {
      out.append(reinterpret_cast<const char*>(here), length);
    }
    at += length;
  }
}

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

std::string displayText(const std::u32string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (char32_t codePoint : text) {
    if (codePoint == '\r') {
      out += "\\r";
    } else if (codePoint == '\n') {
      out += "\\n";
    } else if (codePoint == '\t') {
      out += "\\t";
    } else if (codePoint == '\\') {
      out += "\\\\";
    } else if (codePoint < 0x20 || codePoint == 0x7F || isEscapedByte(codePoint)) {
      unsigned byte = unsigned(isEscapedByte(codePoint) ? codePoint - ESCAPED_BYTE_BASE : codePoint);
      out += "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 15];
    } else {
      appendUtf8(out, codePoint);
    }
  }
  return out;
}

}  // namespace tabrik::tool
