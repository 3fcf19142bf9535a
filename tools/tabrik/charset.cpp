// Character sets over the platform's converter: iconv on Linux, the code-page calls on Windows.
// The exactness rule and the names are shared; each platform gives the three conversions.
#include "charset.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "encoding.h"

#ifndef _WIN32
#include <iconv.h>
#endif

namespace tabrik::tool {

namespace {

std::string canonical(const std::string& name) {
  std::string key;
  for (char c : name)
    if (c != '-' && c != '_' && c != ' ') key += char(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// The number that follows prefix in key, 0 when key is not prefix and digits only.
unsigned numberAfter(const std::string& key, const char* prefix) {
  const std::size_t length = std::strlen(prefix);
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

const KnownName KNOWN_NAMES[] = {
    {"shiftjis", 932}, {"sjis", 932},     {"mskanji", 932},   {"windows31j", 932}, {"gbk", 936},
    {"gb2312", 936},   {"big5", 950},     {"uhc", 949},       {"euckr", 51949},    {"eucjp", 20932},
    {"koi8r", 20866},  {"koi8u", 21866},  {"usascii", 20127}, {"ascii", 20127},    {"latin1", 28591},
    {"latin2", 28592}, {"latin9", 28605}, {"macintosh", 10000}, {"utf8", 65001}, {"gb18030", 54936},
};

std::u32string widenAscii(const std::string& bytes) { return std::u32string(bytes.begin(), bytes.end()); }

bool isAscii(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isEscapedByte(char32_t codePoint) {
  return codePoint >= ESCAPED_BYTE_BASE + 0x80 && codePoint <= ESCAPED_BYTE_BASE + 0xFF;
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

#ifdef _WIN32

std::wstring utf16Of(const std::u32string& text, char32_t& unwritable) {
  std::wstring wide;
  for (char32_t codePoint : text) {
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
      unwritable = codePoint;
      return std::wstring();
    }
    if (codePoint >= 0x10000) {
      wide += wchar_t(0xD800 + ((codePoint - 0x10000) >> 10));
      wide += wchar_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    } else {
      wide += wchar_t(codePoint);
    }
  }
  return wide;
}

std::u32string utf32Of(const wchar_t* wide, int length) {
  std::u32string text;
  for (int at = 0; at < length; ++at) {
    char32_t unit = char16_t(wide[at]);
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < length && wide[at + 1] >= 0xDC00 && wide[at + 1] <= 0xDFFF)
      unit = 0x10000 + ((unit - 0xD800) << 10) + (char16_t(wide[++at]) - 0xDC00);
    text += unit;
  }
  return text;
}

class CodePageCharset final : public PlatformCharset {
 public:
  CodePageCharset(std::string name, unsigned codePage, const CPINFO& info) : PlatformCharset(std::move(name), codePage) {
    for (int range = 0; range + 1 < MAX_LEADBYTES && info.LeadByte[range]; range += 2)
      for (int byte = info.LeadByte[range]; byte <= info.LeadByte[range + 1]; ++byte) leadBytes_[byte] = true;
  }

 protected:
  bool convert(const std::string& bytes, std::u32string& text) const override {
    if (bytes.empty()) return true;
    const int size = int(bytes.size());
    int length = MultiByteToWideChar(codePage(), MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0) return false;
    std::wstring wide(std::size_t(length), L'\0');
    length = MultiByteToWideChar(codePage(), MB_ERR_INVALID_CHARS, bytes.data(), size, &wide[0], length);
    if (length <= 0) return false;
    text = utf32Of(wide.data(), length);
    return true;
  }

  std::size_t decodeOne(const std::string& bytes, std::size_t at, std::u32string& character) const override {
    const std::size_t length = leadBytes_[static_cast<unsigned char>(bytes[at])] ? 2 : 1;
    if (at + length > bytes.size()) return 0;
    wchar_t wide[4];
    const int units = MultiByteToWideChar(codePage(), MB_ERR_INVALID_CHARS, bytes.data() + at, int(length), wide, 4);
    if (units <= 0) return 0;
    character = utf32Of(wide, units);
    return length;
  }

  bool encodeRun(const std::u32string& text, std::string& bytes, char32_t& unwritable) const override {
    if (encodeWhole(text, bytes, unwritable)) return true;
    // Which character it was: the first that fails alone.
    for (char32_t codePoint : text) {
      std::string one;
      if (!encodeWhole(std::u32string(1, codePoint), one, unwritable)) {
        unwritable = codePoint;
        return false;
      }
    }
    unwritable = text.front();
    return false;
  }

 private:
  bool encodeWhole(const std::u32string& text, std::string& bytes, char32_t& unwritable) const {
    if (text.empty()) return true;
    const std::wstring wide = utf16Of(text, unwritable);
    if (wide.empty()) return false;
    const int size = int(wide.size());
    BOOL usedDefault = FALSE;
    int length = WideCharToMultiByte(codePage(), WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr,
                                     &usedDefault);
    if (length <= 0 || usedDefault) return false;
    const std::size_t start = bytes.size();
    bytes.resize(start + std::size_t(length));
    length = WideCharToMultiByte(codePage(), WC_NO_BEST_FIT_CHARS, wide.data(), size, &bytes[start], length, nullptr,
                                 &usedDefault);
    if (length > 0 && !usedDefault) return true;
    bytes.resize(start);
    return false;
  }
};

std::unique_ptr<PlatformCharset> openCodePage(const std::string& name, unsigned codePage, std::string& error) {
  CPINFO info{};
  if (!codePage || !IsValidCodePage(codePage) || !GetCPInfo(codePage, &info)) {
    error = "the system's converter knows no such character set";
    return nullptr;
  }
  if (info.MaxCharSize > 2) {
    error = "it has characters of more than two bytes, which the tool reads in UTF-8 alone";
    return nullptr;
  }
  return std::make_unique<CodePageCharset>(name, codePage, info);
}

}  // namespace

std::unique_ptr<PlatformCharset> PlatformCharset::open(const std::string& name, std::string& error) {
  std::unique_ptr<PlatformCharset> charset = openCodePage(name, codePageNamed(name), error);
  if (charset && !keepsAscii(*charset)) {
    error = "its bytes 0x00..0x7F are not ASCII, as delimited text needs them";
    return nullptr;
  }
  return charset;
}

std::unique_ptr<PlatformCharset> PlatformCharset::forCodePage(unsigned codePage, std::string& error) {
  return open(std::to_string(codePage), error);
}

#else

// One iconv descriptor, reset before each conversion: the sets that are accepted keep no state
// between characters that matters here.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}
  ~Iconv() {
    if (valid()) iconv_close(descriptor_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool valid() const { return descriptor_ != iconv_t(-1); }

  // Converts in[0..inSize) into out, which grows as needed unless outLimit bounds it. Gives 0,
  // or the errno of the stop (EILSEQ, EINVAL, E2BIG); consumed tells how far it got.
  int run(const char* in, std::size_t inSize, std::string& out, std::size_t& consumed, std::size_t outLimit = 0) {
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    char* input = const_cast<char*>(in);
    std::size_t inputLeft = inSize;
    out.resize(outLimit ? outLimit : inSize * 4 + 16);
    std::size_t produced = 0;
    int stop = 0;
    for (;;) {
      char* output = &out[produced];
      std::size_t outputLeft = out.size() - produced;
      const std::size_t result = iconv(descriptor_, &input, &inputLeft, &output, &outputLeft);
      stop = result == std::size_t(-1) ? errno : 0;
      produced = out.size() - outputLeft;
      if (stop != E2BIG || outLimit) break;
      out.resize(out.size() * 2);
    }
    consumed = inSize - inputLeft;
    out.resize(produced);
    return stop;
  }

 private:
  iconv_t descriptor_;
};

std::u32string codePointsOf(const std::string& utf32) {
  std::u32string text(utf32.size() / 4, U'\0');
  std::memcpy(&text[0], utf32.data(), text.size() * 4);
  return text;
}

class IconvCharset final : public PlatformCharset {
 public:
  IconvCharset(std::string name, const std::string& iconvName)
      : PlatformCharset(name, codePageNamed(name)), toText_("UTF-32LE", iconvName.c_str()),
        fromText_(iconvName.c_str(), "UTF-32LE") {
    if (!valid()) return;
    // A byte that the converter finds incomplete alone begins a longer character.
    for (int byte = 0x80; byte < 0x100; ++byte) {
      const char lone = char(byte);
      std::string out;
      std::size_t consumed = 0;
      leadBytes_[byte] = toText_.run(&lone, 1, out, consumed) == EINVAL;
    }
  }

  bool valid() const { return toText_.valid() && fromText_.valid(); }

 protected:
  bool convert(const std::string& bytes, std::u32string& text) const override {
    std::string out;
    std::size_t consumed = 0;
    if (toText_.run(bytes.data(), bytes.size(), out, consumed)) return false;
    text = codePointsOf(out);
    return true;
  }

  std::size_t decodeOne(const std::string& bytes, std::size_t at, std::u32string& character) const override {
    // Room for one code point, then two: a few sets give a character as a base and a mark.
    for (std::size_t room = 4; room <= 8; room += 4) {
      std::string out;
      std::size_t consumed = 0;
      const std::size_t available = std::min<std::size_t>(bytes.size() - at, 8);
      const int stop = toText_.run(bytes.data() + at, available, out, consumed, room);
      if (consumed) {
        character = codePointsOf(out);
        return consumed;
      }
      if (stop != E2BIG) return 0;
    }
    return 0;
  }

  bool encodeRun(const std::u32string& text, std::string& bytes, char32_t& unwritable) const override {
    std::string out;
    std::size_t consumed = 0;
    if (fromText_.run(reinterpret_cast<const char*>(text.data()), text.size() * 4, out, consumed)) {
      unwritable = text[std::min(consumed / 4, text.size() - 1)];
      return false;
    }
    bytes += out;
    return true;
  }

 private:
  mutable Iconv toText_;
  mutable Iconv fromText_;
};

}  // namespace

std::unique_ptr<PlatformCharset> PlatformCharset::open(const std::string& name, std::string& error) {
  // A bare number is a Windows code page, which glibc knows as CPnnn.
  const std::string key = canonical(name);
  const bool number = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
  auto charset = std::make_unique<IconvCharset>(name, number ? "CP" + key : name);
  if (!charset->valid()) {
    error = "the system's converter knows no such character set";
    return nullptr;
  }
  if (!keepsAscii(*charset)) {
    error = "its bytes 0x00..0x7F are not ASCII, as delimited text needs them";
    return nullptr;
  }
  return charset;
}

std::unique_ptr<PlatformCharset> PlatformCharset::forCodePage(unsigned codePage, std::string& error) {
  return open(std::to_string(codePage), error);
}

#endif

bool PlatformCharset::multiByte() const { return std::find(leadBytes_.begin(), leadBytes_.end(), true) != leadBytes_.end(); }

bool PlatformCharset::exact(const std::u32string& text, const std::string& bytes) const {
  if (std::any_of(text.begin(), text.end(), isControl)) return false;
  std::string back;
  char32_t unwritable = 0;
  return encodeRun(text, back, unwritable) && back == bytes;
}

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
      if (!flush()) return false;
      bytes += char(codePoint - ESCAPED_BYTE_BASE);
    } else if (isControl(codePoint)) {
      unwritable = codePoint;
      return false;
    } else {
      run += codePoint;
    }
  }
  return flush();
}

unsigned codePageNamed(const std::string& name) {
  const std::string key = canonical(name);
  if (!key.empty() && key.size() <= 5 && key.find_first_not_of("0123456789") == std::string::npos)
    return unsigned(std::stoul(key));
  for (const char* prefix : {"cp", "windows", "ibm", "ms"})
    if (unsigned number = numberAfter(key, prefix)) return number;
  if (unsigned part = numberAfter(key, "iso8859")) return part <= 16 ? 28590 + part : 0;
  for (const KnownName& known : KNOWN_NAMES)
    if (key == known.key) return known.codePage;
  return 0;
}

std::string leadByteWarning(const PlatformCharset& charset) {
  const unsigned ansi = GetACP();
  if (!charset.multiByte() || charset.codePage() == ansi) return std::string();
  struct Locale {
    unsigned codePage;
    const char* name;
  };
  static const Locale LOCALES[] = {{932, "ja_JP"}, {936, "zh_CN"}, {949, "ko_KR"}, {950, "zh_TW"}};
  const Locale* locale = std::find_if(std::begin(LOCALES), std::end(LOCALES),
                                      [&](const Locale& each) { return each.codePage == charset.codePage(); });
  std::string how;
  if (locale == std::end(LOCALES)) {
    how = "with a locale whose ANSI code page is that set";
  } else {
#ifdef _WIN32
    how = "with the system locale's ANSI code page " + std::to_string(locale->codePage) + " (under Wine: LC_ALL=" +
          locale->name + ".UTF-8)";
#else
    how = std::string("with LC_ALL=") + locale->name + ".UTF-8, whose ANSI code page is " +
          std::to_string(locale->codePage);
#endif
  }
  return charset.name() + " has characters of two bytes, but the module tells where a character ends by the "
         "ANSI code page " + std::to_string(ansi) + ", so it may split such a character or end a field inside it; "
         "run " + how;
}

}  // namespace tabrik::tool
