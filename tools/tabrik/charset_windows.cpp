// The character sets of the code-page calls of Windows: MultiByteToWideChar and
// WideCharToMultiByte, the lead bytes that GetCPInfo gives.
#include <windows.h>

#include <memory>

#include "charset.h"
#include "unicode.h"

namespace tabrik::tool {

namespace {

// The text as UTF-16 for the converter, or empty with the first code point that no character
// set holds (a surrogate, or one beyond U+10FFFF).
std::wstring writableUtf16Of(const std::u32string& text, char32_t& unwritable) {
  // A lone surrogate has no valid UTF-16 form, so it is stopped before the conversion. The empty
  // result means failure only because encodeWhole has already dealt with empty text.
  for (char32_t codePoint : text)
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
      unwritable = codePoint;
      return std::wstring();
    }
  return utf16Of(text);
}

class CodePageCharset final : public PlatformCharset {
 public:
  CodePageCharset(std::string name, unsigned codePage, const CPINFO& info) : PlatformCharset(std::move(name), codePage) {
    // LeadByte holds pairs of first and last byte, both included, ended by a zero. For code page
    // 932 the pairs 0x81..0x9F and 0xE0..0xFC mark 31 and 29 entries.
    for (int range = 0; range + 1 < MAX_LEADBYTES && info.LeadByte[range]; range += 2)
      for (int byte = info.LeadByte[range]; byte <= info.LeadByte[range + 1]; ++byte) leadBytes_[byte] = true;
  }

 protected:
  bool convert(const std::string& bytes, std::u32string& text) const override {
    // MultiByteToWideChar treats a size of 0 as an error, so empty input is answered here.
    if (bytes.empty()) return true;
    const int size = int(bytes.size());
    // The first call only measures, the second fills. MB_ERR_INVALID_CHARS makes an invalid
    // sequence fail instead of turning into a substitute character.
    int length = MultiByteToWideChar(codePage(), MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0) return false;
    std::wstring wide(std::size_t(length), L'\0');
    length = MultiByteToWideChar(codePage(), MB_ERR_INVALID_CHARS, bytes.data(), size, &wide[0], length);
    if (length <= 0) return false;
    text = codePointsOfUtf16(wide.data(), std::size_t(length));
    return true;
  }

  std::size_t decodeOne(const std::string& bytes, std::size_t at, std::u32string& character) const override {
    // Two bytes at most, which openCodePage ensures by refusing longer sets. A lead byte at the
    // very end has no partner and gives 0, so decode escapes it.
    const std::size_t length = leadBytes_[static_cast<unsigned char>(bytes[at])] ? 2 : 1;
    if (at + length > bytes.size()) return 0;
    wchar_t wide[4];
    const int units = MultiByteToWideChar(codePage(), MB_ERR_INVALID_CHARS, bytes.data() + at, int(length), wide, 4);
    if (units <= 0) return 0;
    character = codePointsOfUtf16(wide, std::size_t(units));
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
    // Reached when each character passes alone but the run does not; the first is named so that
    // unwritable is set. The text is not empty here, because encodeWhole accepts empty text.
    unwritable = text.front();
    return false;
  }

 private:
  // Appends to bytes, and on failure leaves them at their former length, so encode keeps what
  // earlier runs wrote.
  bool encodeWhole(const std::u32string& text, std::string& bytes, char32_t& unwritable) const {
    if (text.empty()) return true;
    const std::wstring wide = writableUtf16Of(text, unwritable);
    if (wide.empty()) return false;
    const int size = int(wide.size());
    // WideCharToMultiByte does not fail on a character that the set lacks: it writes a default one
    // and sets this flag. WC_NO_BEST_FIT_CHARS also keeps it from picking a look-alike, which
    // would pass as success.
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
  // codePageNamed gives 0 for an unknown name, but Windows reads 0 as CP_ACP, the system's ANSI
  // code page, so 0 must be refused before the calls.
  if (!codePage || !IsValidCodePage(codePage) || !GetCPInfo(codePage, &info)) {
    error = "the system's converter knows no such character set";
    return nullptr;
  }
  // decodeOne takes one or two bytes by the lead byte alone, so sets such as UTF-8 (65001) or
  // GB18030 (54936) cannot pass.
  if (info.MaxCharSize > 2) {
    error = "it has characters of more than two bytes, which the tool reads in UTF-8 alone";
    return nullptr;
  }
  return std::make_unique<CodePageCharset>(name, codePage, info);
}

}  // namespace

std::unique_ptr<PlatformCharset> PlatformCharset::openConverter(const std::string& name, std::string& error) {
  return openCodePage(name, codePageNamed(name), error);
}

std::string underCodePage(unsigned codePage, const char* locale) {
  return "with the system locale's ANSI code page " + std::to_string(codePage) + " (under Wine: LC_ALL=" + locale +
         ".UTF-8)";
}

}  // namespace tabrik::tool
