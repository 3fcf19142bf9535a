// The character sets of glibc's iconv.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "charset.h"
#include "unicode.h"

namespace tabrik::tool {

namespace {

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

std::unique_ptr<PlatformCharset> PlatformCharset::openConverter(const std::string& name, std::string& error) {
  // A bare number is a Windows code page, which glibc knows as CPnnn.
  const std::string key = canonicalName(name);
  const bool number = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
  auto charset = std::make_unique<IconvCharset>(name, number ? "CP" + key : name);
  if (!charset->valid()) {
    error = "the system's converter knows no such character set";
    return nullptr;
  }
  return charset;
}

std::string underCodePage(unsigned codePage, const char* locale) {
  return std::string("with LC_ALL=") + locale + ".UTF-8, whose ANSI code page is " + std::to_string(codePage);
}

}  // namespace tabrik::tool
