// Character sets over the platform's converter, what both platforms share: the names, the
// exactness rule, the escaped bytes, the ASCII test. Each platform gives its converter
// (charset_posix.cpp: iconv, charset_windows.cpp: the code-page calls).
#include "charset.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "unicode.h"


namespace tabrik::tool {

namespace {

// The number that follows prefix in key, 0 when key is not prefix and digits only.
unsigned numberAfter(const std::string& key, const char* prefix) {
  const std::size_t length = std::strlen(prefix);
  // The compare also fails for a key shorter than the prefix. At most five digits may follow, so
  // the number stays at or below 99999 and cannot overflow: "windows1250" after "windows" gives
  // 1250, while "windows31j" stops at the j and gives 0.
  if (key.compare(0, length, prefix) != 0 || key.size() == length || key.size() > length + 5) return 0;
  unsigned number = 0;
  for (std::size_t at = length; at < key.size(); ++at) {
    if (!std::isdigit(static_cast<unsigned char>(key[at]))) return 0;
    number = number * 10 + unsigned(key[at] - '0');
  }
  return number;
}

struct KnownName {
  const char* key;
  unsigned codePage;
};

// Keys must be spelled as canonicalName gives them, since codePageNamed compares them for
// equality.
const KnownName KNOWN_NAMES[] = {
    {"shiftjis", 932}, {"sjis", 932},     {"mskanji", 932},   {"windows31j", 932}, {"gbk", 936},
    {"gb2312", 936},   {"big5", 950},     {"uhc", 949},       {"euckr", 51949},    {"eucjp", 20932},
    {"koi8r", 20866},  {"koi8u", 21866},  {"usascii", 20127}, {"ascii", 20127},    {"latin1", 28591},
    {"latin2", 28592}, {"latin9", 28605}, {"macintosh", 10000}, {"utf8", 65001}, {"gb18030", 54936},
};

// Only for bytes below 0x80: where char is signed, a higher byte would widen to a value such as
// 0xFFFFFF81.
std::u32string widenAscii(const std::string& bytes) { return std::u32string(bytes.begin(), bytes.end()); }

bool isAscii(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The sets whose bytes 0x00..0x7F are not ASCII both ways cannot carry delimited text.
bool keepsAscii(const PlatformCharset& charset) {
  std::string ascii;
  for (int byte = 0; byte < 0x80; ++byte) ascii += char(byte);
  std::string back;
  char32_t unwritable = 0;
  return charset.decode(ascii) == widenAscii(ascii) && charset.encode(widenAscii(ascii), back, unwritable) &&
         back == ascii;
}

}  // namespace

std::unique_ptr<PlatformCharset> PlatformCharset::open(const std::string& name, std::string& error) {
  std::unique_ptr<PlatformCharset> charset = openConverter(name, error);
  if (charset && !keepsAscii(*charset)) {
    error = "its bytes 0x00..0x7F are not ASCII, as delimited text needs them";
    return nullptr;
  }
  return charset;
}

// The number travels as a decimal name, so name() of such a set is its digits.
std::unique_ptr<PlatformCharset> PlatformCharset::forCodePage(unsigned codePage, std::string& error) {
  return open(std::to_string(codePage), error);
}

bool PlatformCharset::multiByte() const { return std::find(leadBytes_.begin(), leadBytes_.end(), true) != leadBytes_.end(); }

// Beyond a valid conversion this asks for the way back: where a set has two codes for one
// character, the code that encodeRun does not choose fails here, and decode escapes it. encodeRun
// appends, so back must start empty.
bool PlatformCharset::exact(const std::u32string& text, const std::string& bytes) const {
  if (std::any_of(text.begin(), text.end(), isControl)) return false;
  std::string back;
  char32_t unwritable = 0;
  return encodeRun(text, back, unwritable) && back == bytes;
}

// Tries the cheapest way first: plain ASCII is widened without the converter, then the whole
// string is converted at once, and only when that is not exact does the loop go character by
// character.
std::u32string PlatformCharset::decode(const std::string& bytes) const {
  if (isAscii(bytes)) return widenAscii(bytes);
  std::u32string text;
  if (convert(bytes, text) && exact(text, bytes)) return text;
  // Character by character: each that is not text, or would not come back as its own bytes,
  // leaves its first byte escaped, and what follows is read again from the next byte.
  text.clear();
  for (std::size_t at = 0; at < bytes.size();) {
    const unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      text += char32_t(byte);
      ++at;
      continue;
    }
    std::u32string character;
    const std::size_t length = decodeOne(bytes, at, character);
    // Only the first byte of a failed character is given up. If 0x81 0x2C is no character of the
    // set, 0x81 becomes U+DC81 and 0x2C is then read as a comma, so a delimiter after a stray lead
    // byte survives.
    if (length && exact(character, bytes.substr(at, length))) {
      text += character;
      at += length;
    } else {
      text += ESCAPED_BYTE_BASE + byte;
      ++at;
    }
  }
  return text;
}

// Text is gathered into runs for the converter, cut at the escaped bytes, which it must not see.
// When this gives false, bytes may already hold the runs before the failure, so callers should not
// use it.
bool PlatformCharset::encode(const std::u32string& text, std::string& bytes, char32_t& unwritable) const {
  bytes.clear();
  std::u32string run;
  auto flush = [&] {
    const bool written = encodeRun(run, bytes, unwritable);
    run.clear();
    return written;
  };
  for (char32_t codePoint : text) {
    if (isEscapedByte(codePoint)) {
      // The pending run must go out before the raw byte, or the order of the bytes would change.
      // An empty run writes nothing and succeeds.
      if (!flush()) return false;
      bytes += char(codePoint - ESCAPED_BYTE_BASE);
    } else if (isControl(codePoint)) {
      // decode gives no C1 control, since exact refuses it: a byte 0x85 that maps to U+0085
      // arrives as U+DC85. A real U+0085 would therefore not read back as itself.
      unwritable = codePoint;
      return false;
    } else {
      run += codePoint;
    }
  }
  return flush();
}

unsigned codePageNamed(const std::string& name) {
  const std::string key = canonicalName(name);
  // The limit of five digits keeps stoul within range, so it cannot throw here.
  if (!key.empty() && key.size() <= 5 && key.find_first_not_of("0123456789") == std::string::npos)
    return unsigned(std::stoul(key));
  // A prefix without a plain number after it falls through, which is how "mskanji" and
  // "windows31j" reach the table.
  for (const char* prefix : {"cp", "windows", "ibm", "ms"})
    if (unsigned number = numberAfter(key, prefix)) return number;
  // ISO 8859 parts lie in a row from 28591: "iso88592" gives 28592, the same as "latin2". A part
  // above 16 gives 0 at once.
  if (unsigned part = numberAfter(key, "iso8859")) return part <= 16 ? 28590 + part : 0;
  for (const KnownName& known : KNOWN_NAMES)
    if (key == known.key) return known.codePage;
  return 0;
}

std::string leadByteWarning(const PlatformCharset& charset) {
  const unsigned ansi = GetACP();
  // The comparison is by code page number, and a single-byte set needs no warning since it has no
  // lead bytes.
  if (!charset.multiByte() || charset.codePage() == ansi) return std::string();
  struct Locale {
    unsigned codePage;
    const char* name;
  };
  static const Locale LOCALES[] = {{932, "ja_JP"}, {936, "zh_CN"}, {949, "ko_KR"}, {950, "zh_TW"}};
  const Locale* locale = std::find_if(std::begin(LOCALES), std::end(LOCALES),
                                      [&](const Locale& each) { return each.codePage == charset.codePage(); });
  std::string how;
  // A double-byte set outside the list, such as 20932, gets the general wording, as there is no
  // locale to name.
  if (locale == std::end(LOCALES)) {
    how = "with a locale whose ANSI code page is that set";
  } else {
    how = underCodePage(locale->codePage, locale->name);
  }
  return charset.name() + " has characters of two bytes, but the module tells where a character ends by the "
         "ANSI code page " + std::to_string(ansi) + ", so it may split such a character or end a field inside it; "
         "run " + how;
}

}  // namespace tabrik::tool
