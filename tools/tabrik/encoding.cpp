// Decoding and encoding of UTF-8, and of the other character sets through the platform's
// converter: a single-byte set as a table of its upper half that the converter fills, a set of
// several bytes a character through the converter itself.
#include "encoding.h"

#include <emmintrin.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "charset.h"

namespace tabrik::tool {

namespace {

bool isUtf8Name(const std::string& name) {
  // These names are answered by the decoder in this file, so they do not reach the platform's
  // converter; 65001 is the number that Windows gives UTF-8 as a code page.
  const std::string key = canonicalName(name);
  return key == "utf8" || key == "cp65001" || key == "65001";
}

// The name that a set is known by: the Windows code pages by their usual names, other sets as
// the user gave them.
std::string displayName(const std::string& name, unsigned codePage) {
  // Code page 1250 gives "windows-1250" whatever spelling the user chose, and a name of digits
  // alone with code page 932 gives "cp932". named() makes its key from this name, so a change here
  // also changes which spellings share one set.
  if (codePage == 874 || (codePage >= 1250 && codePage <= 1258)) return "windows-" + std::to_string(codePage);
  if (codePage && canonicalName(name).find_first_not_of("0123456789") == std::string::npos)
    return "cp" + std::to_string(codePage);
  return name;
}

// The sets made so far, by code page or by name, for the life of the program.
std::map<std::string, std::unique_ptr<const Encoding>>& madeSets() {
  // The map owns the sets and nothing here removes one, so the pointers and references that
  // named() and forCodePage() hand out stay valid while the program runs.
  static std::map<std::string, std::unique_ptr<const Encoding>> sets;
  return sets;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::size_t validSequence(const std::string& bytes, std::size_t at) {
  const unsigned char* start = reinterpret_cast<const unsigned char*>(bytes.data());
  return utf8SequenceLength(start + at, start + bytes.size());
}

char32_t decodeSequence(const std::string& bytes, std::size_t at, std::size_t length) {
  return decodeUtf8Sequence(reinterpret_cast<const unsigned char*>(bytes.data()) + at, length);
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

}  // namespace

const Encoding* Encoding::named(const std::string& name) {
  std::string error;
  return named(name, error);
}

const Encoding* Encoding::named(const std::string& name, std::string& error) {
  if (isUtf8Name(name)) return &utf8();
  const unsigned codePage = codePageNamed(name);
  // The key is made from the display name, so two spellings that lead to one code page find the
  // same entry. A set that fails to open is not remembered: the next call tries again and fills
  // error again.
  const std::string key = canonicalName(displayName(name, codePage));
  auto& sets = madeSets();
  auto found = sets.find(key);
  if (found != sets.end()) return found->second.get();
  std::unique_ptr<PlatformCharset> charset = PlatformCharset::open(name, error);
  if (!charset) return nullptr;
  const Encoding* made = new Encoding(displayName(name, codePage), std::move(charset));
  sets[key].reset(made);
  return made;
}

std::vector<std::string> Encoding::names() {
  return {"utf-8", "windows-1250", "windows-1251", "windows-1252", "iso-8859-2", "shift_jis", "gbk", "big5"};
}

Encoding::Encoding(std::string name, std::unique_ptr<PlatformCharset> charset) : name_(std::move(name)) {
  // Without a converter the set is UTF-8: multiByte_ and upperHalf_ both stay empty, and the other
  // methods fall through to their UTF-8 branches.
  if (!charset) return;
  if (charset->multiByte()) {
    // A set of several bytes a character keeps its converter, as no table by byte could hold it.
    // For a single-byte set the converter is needed only until the tables below are filled.
    multiByte_ = std::move(charset);
    return;
  }
  // A single-byte set: its upper half, byte by byte, as the converter reads each.
  upperHalf_.assign(128, U'\0');
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    const std::u32string text = charset->decode(std::string(1, char(byte)));
    // A byte counts as mapped only when the converter reads it as exactly one character that is
    // not an escape. 0 marks the others, which is free to use because bytes from 0x80 up are not
    // expected to mean U+0000.
    const char32_t mapped = text.size() == 1 && !isEscapedByte(text[0]) ? text[0] : 0;
    upperHalf_[byte - 0x80] = mapped;
    std::string json, display;
    if (mapped) {
      appendUtf8(json, mapped);
      display = json;
      byteOf_.emplace_back(mapped, static_cast<unsigned char>(byte));
    } else {
      appendEscapedByteJson(json, byte);
      appendEscapedByteDisplay(display, byte);
    }
    // Both lists get one entry for each byte, mapped or not, so that byte - 0x80 indexes them
    // directly: 0xA5 is entry 37.
    upperJson_.push_back(json);
    upperDisplay_.push_back(display);
  }
  // Sorted for the binary search in encodeUtf8. Where two bytes mean one character the lower comes
  // first, which is also the one that encode() finds in upperHalf_, so both ways of encoding
  // agree.
  std::sort(byteOf_.begin(), byteOf_.end());
}

Encoding::~Encoding() = default;

const Encoding& Encoding::utf8() {
  static const Encoding encoding("utf-8", nullptr);
  return encoding;
}

const Encoding& Encoding::forCodePage(unsigned codePage) {
  if (codePage == 65001) return utf8();
  // The number is turned into its display name first, so a code page asked for here and one named
  // by the user share a set. When the platform cannot open it, UTF-8 stands in and the caller is
  // not told.
  const Encoding* encoding = named(displayName(std::to_string(codePage), codePage));
  return encoding ? *encoding : utf8();
}

std::string Encoding::leadByteWarning() const { return multiByte_ ? tool::leadByteWarning(*multiByte_) : std::string(); }

// Does not fail: a byte that has no reading becomes ESCAPED_BYTE_BASE plus its value, which
// encode() turns back into that byte. Outside the sets that the converter handles, text decoded
// and encoded again keeps such bytes.
std::u32string Encoding::decode(const std::string& bytes) const {
  if (multiByte_) return multiByte_->decode(bytes);
  std::u32string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      text += char32_t(byte);
      ++at;
    } else if (singleByte()) {
      const char32_t mapped = upperHalf_[byte - 0x80];
      text += mapped ? mapped : ESCAPED_BYTE_BASE + byte;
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

// On false, unwritable holds the first character that the set lacks, and outside the converter's
// branch bytes holds what was encoded before it.
bool Encoding::encode(const std::u32string& text, std::string& bytes, char32_t& unwritable) const {
  if (multiByte_) return multiByte_->encode(text, bytes, unwritable);
  bytes.clear();
  for (char32_t codePoint : text) {
    // Escaped bytes are tested first because they lie among the surrogates, which the UTF-8 branch
    // refuses.
    if (isEscapedByte(codePoint)) {
      bytes += char(codePoint - ESCAPED_BYTE_BASE);
    } else if (codePoint < 0x80) {
      bytes += char(codePoint);
    } else if (singleByte()) {
      // Code points below 0x80 were taken above, so U+0000 is not looked up here and cannot match
      // the 0 of an unmapped byte. In windows-1250, U+0104 is found at 37 and gives 0x80 + 37 =
      // 0xA5.
      const std::size_t found = upperHalf_.find(codePoint);
      if (found == std::u32string::npos) {
        unwritable = codePoint;
        return false;
      }
      bytes += char(0x80 + found);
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
  // Plain are the bytes 0x20 to 0x7F less the extra ones. The table serves the tail in run(),
  // whose vector loop tests the same rule by comparison; a change to one must be made to the
  // other.
  for (unsigned byte = 0; byte < 256; ++byte) plain_[byte] = byte >= 0x20 && byte < 0x80;
  for (char byte : extra_) plain_[static_cast<unsigned char>(byte)] = false;
}

std::size_t PlainBytes::run(const char* bytes, std::size_t size) const {
  std::size_t at = 0;
  const __m128i space = _mm_set1_epi8(0x20);
  // Blocks are read only while 16 bytes remain, so nothing past the end is touched; the table
  // takes the last 0 to 15 bytes.
  for (; at + 16 <= size; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    // Signed, the bytes from 0x80 up are below 0x20 too.
    __m128i special = _mm_cmplt_epi8(block, space);
    for (char byte : extra_) special = _mm_or_si128(special, _mm_cmpeq_epi8(block, _mm_set1_epi8(byte)));
    // The mask has one bit a byte, the lowest for the first, so the count of trailing zeros is the
    // place of the first special byte: 0b1000 gives at + 3. The count is undefined for zero, which
    // the condition excludes.
    if (const int mask = _mm_movemask_epi8(special)) return at + std::size_t(__builtin_ctz(unsigned(mask)));
  }
  while (at < size && plain_[static_cast<unsigned char>(bytes[at])]) ++at;
  return at;
}

std::size_t Encoding::longPiece(const char* text, std::size_t most) const {
  // With one byte a character, a cut at any place is a whole one. Below, text[most] itself is
  // read, so the text must go on past most, and most must be at least 3, as end is unsigned and
  // counts down by up to three. For most = 100 and a character in bytes 98 to 101, the result is
  // 98.
  if (singleByte()) return most;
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

char* Encoding::writeMultiByteJson(char* out, const char* bytes, std::size_t size, bool padded) const {
  // Text that is ASCII throughout takes the quick way. Otherwise it is decoded as a whole, because
  // a trail byte may look like ASCII: in Shift_JIS it can be 0x5C, which a scan by bytes would
  // escape as a backslash. The caller must have left enough room at out.
  if (asciiRun(bytes, size) == size) return writeJsonRuns(out, bytes, size, padded);
  std::string text;
  appendJsonText(text, multiByte_->decode(std::string(bytes, size)));
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

void appendJsonText(std::string& out, const std::u32string& text) {
  static const char digits[] = "0123456789abcdef";
  for (char32_t c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF)) {
          out += "\\u";
          for (int shift = 12; shift >= 0; shift -= 4) out += digits[(c >> shift) & 15];
        } else {
          appendUtf8(out, c);
        }
    }
  }
}

// Writes the one byte or character at which a plain run stopped, moves at past it and returns the
// new end of the output. It must be called only at a quotation mark, a backslash, a control byte
// or a byte from 0x80 up: another ASCII byte would index upperJson_ below its start.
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
      } else if (singleByte()) {
        const std::string& text = upperJson_[byte - 0x80];
        put(text.data(), text.size());
      } else if ((length = utf8SequenceLength(here, reinterpret_cast<const unsigned char*>(end)))) {
        put(at, length);
      } else {
        const char escape[] = {'\\', 'u', 'd', 'c', HEX[byte >> 4], HEX[byte & 15]};
        put(escape, sizeof escape);
        // The failed test above left length at 0; with 1, at moves on and the byte after is tried
        // as the start of a sequence of its own.
        length = 1;
      }
  }
  at += length;
  return out;
}

void Encoding::appendDisplay(std::string& out, const char* bytes, std::size_t size) const {
  // As in writeMultiByteJson, bytes that may be trail bytes cannot be judged one by one, so the
  // whole text goes through the converter and displayText.
  if (multiByte_ && asciiRun(bytes, size) < size) {
    out += displayText(multiByte_->decode(std::string(bytes, size)));
    return;
  }
  // The backslash stops a run because it is doubled, so that a shown \n always means a line feed
  // and not two characters of the text; 0x7F because it does not print.
  static const PlainBytes plain{'\\', 0x7F};
  const unsigned char* end = reinterpret_cast<const unsigned char*>(bytes) + size;
  for (std::size_t at = 0;;) {
    const std::size_t run = plain.run(bytes + at, size - at);
    out.append(bytes + at, run);
    at += run;
    // The run may be empty, between two special bytes, but the end is tested after each one, so
    // empty text and text that ends in a special byte both leave here.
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
      // What is left below 0x80 are control bytes without a short form and 0x7F, shown as \x01 or
      // \x7f.
      appendEscapedByteDisplay(out, byte);
    } else if (singleByte()) {
      out += upperDisplay_[byte - 0x80];
    } else if ((length = utf8SequenceLength(here, end))) {
      out.append(reinterpret_cast<const char*>(here), length);
    } else {
      appendEscapedByteDisplay(out, byte);
      length = 1;
    }
    at += length;
  }
}

// Adds to out, where encode() clears its result first. If it fails on the path by runs, out keeps
// what was added before the character at fault; on the converter's path out is changed only after
// all of the text was encoded.
bool Encoding::encodeUtf8(const char* text, std::size_t size, std::string& out, char32_t& unwritable) const {
  const unsigned char* end = reinterpret_cast<const unsigned char*>(text) + size;
  if (multiByte_ && asciiRun(text, size) < size) {
    std::u32string codePoints;
    for (const unsigned char* here = reinterpret_cast<const unsigned char*>(text); here < end;) {
      const std::size_t length = utf8SequenceLength(here, end, true);
      if (!length) {
        // An invalid byte is reported as its escape code point, so a caller can tell it from a
        // real character that the set lacks.
        unwritable = ESCAPED_BYTE_BASE + *here;
        return false;
      }
      codePoints += decodeUtf8Sequence(here, length);
      here += length;
    }
    std::string bytes;
    if (!multiByte_->encode(codePoints, bytes, unwritable)) return false;
    out += bytes;
    return true;
  }
  for (std::size_t at = 0;;) {
    const std::size_t run = asciiRun(text + at, size - at);
    out.append(text + at, run);
    at += run;
    if (at == size) return true;
    const unsigned char* here = reinterpret_cast<const unsigned char*>(text) + at;
    const std::size_t length = utf8SequenceLength(here, end, true);
    if (!length) {
      unwritable = ESCAPED_BYTE_BASE + *here;
      return false;
    }
    const char32_t codePoint = decodeUtf8Sequence(here, length);
    if (isEscapedByte(codePoint)) {
      // An escaped byte in the text goes out as the raw byte it stands for, whatever the set, so
      // this test has to come before the search and before the refusal of surrogates.
      out += char(codePoint - ESCAPED_BYTE_BASE);
    } else if (singleByte()) {
      // Paired with byte 0, which is below every stored byte, the search lands on the first entry
      // of that character if there is one, and otherwise on a neighbour that the next test
      // rejects.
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

std::string displayText(const std::u32string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (char32_t codePoint : text) {
    // These escapes have to match those of appendDisplay, which uses this function for the
    // converter's sets and its own loop for the rest; otherwise the same field would show
    // differently from set to set.
    if (codePoint == '\r') {
      out += "\\r";
    } else if (codePoint == '\n') {
      out += "\\n";
    } else if (codePoint == '\t') {
      out += "\\t";
    } else if (codePoint == '\\') {
      out += "\\\\";
    } else if (codePoint < 0x20 || codePoint == 0x7F || isEscapedByte(codePoint)) {
      // Either way the value is below 0x100, so two digits hold it: an escaped 0x81 shows as \x81
      // and U+0001 as \x01.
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
