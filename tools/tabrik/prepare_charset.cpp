// The source decoded to UTF-8 and the output encoded from it, over encoding.h.
#include "prepare_charset.h"

#include <windows.h>

#include <algorithm>

#include "encoding.h"

namespace tabrik::tool {

// Converts source bytes to UTF-8 block by block, and UTF-8 text to the bytes of the output's set.
// A TextCharset settles its form when it is made by name, and toUtf8 branches on that form: UTF-8
// is checked and copied, a single-byte set goes through a table built here, a multi-byte set goes
// through Encoding, and the UTF-16 and UTF-32 forms are decoded by wideToUtf8. Bytes past consumed
// belong at the head of the next call, and last says that no more will follow.
TextCharset::TextCharset(std::string name, Form form, const Encoding* encoding)
    : name_(std::move(name)), form_(form), encoding_(encoding) {
  unit_ = form == Form::utf16le || form == Form::utf16be ? 2 : form == Form::utf32le || form == Form::utf32be ? 4 : 1;
  if (form_ != Form::singleByte) return;
  // Each upper byte is decoded once, here, so that toUtf8 needs a lookup per byte: in windows-1250
  // the byte 0xB3 has its "ł" at index 0x33. A byte that gives no single character keeps an empty
  // string, which toUtf8 refuses.
  upperHalf_.resize(128);
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    const std::u32string text = encoding_->decode(std::string(1, char(byte)));
    if (text.size() == 1 && !isEscapedByte(text[0])) appendUtf8(upperHalf_[byte - 0x80], text[0]);
  }
}

// The wide names are matched before Encoding is asked, and their objects carry a null encoding_. A
// bare "utf16" or "utf32" means little-endian.
std::unique_ptr<TextCharset> TextCharset::named(const std::string& name, std::string& error) {
  const std::string key = canonicalName(name);
  const struct {
    const char* key;
    const char* name;
    Form form;
  } wide[] = {{"utf16le", "UTF-16 LE", Form::utf16le}, {"utf16be", "UTF-16 BE", Form::utf16be},
              {"utf16", "UTF-16 LE", Form::utf16le},   {"utf32le", "UTF-32 LE", Form::utf32le},
              {"utf32be", "UTF-32 BE", Form::utf32be}, {"utf32", "UTF-32 LE", Form::utf32le}};
  for (const auto& form : wide)
    if (key == form.key) return std::unique_ptr<TextCharset>(new TextCharset(form.name, form.form, nullptr));
  const Encoding* encoding = Encoding::named(name, error);
  if (!encoding) return nullptr;
  // UTF-8 is told by the address of the shared object, not by its name, so Encoding has to hand
  // out that same object for it.
  const Form form = encoding == &Encoding::utf8() ? Form::utf8 : encoding->singleByte() ? Form::singleByte : Form::multiByte;
  return std::unique_ptr<TextCharset>(new TextCharset(form == Form::utf8 ? "UTF-8" : encoding->name(), form, encoding));
}

std::unique_ptr<TextCharset> TextCharset::ansi() {
  const Encoding& encoding = Encoding::forCodePage(GetACP());
  std::string error;
  return named(&encoding == &Encoding::utf8() ? "utf-8" : encoding.name(), error);
}

// On failure consumed is not set, and out may already hold the text before the bad byte, so a
// caller should use neither.
bool TextCharset::toUtf8(const char* bytes, std::size_t size, bool last, std::string& out, std::size_t& consumed,
                         std::size_t& bad) const {
  switch (form_) {
    case Form::utf8: {
      // Cutting before checking keeps a character split by the end of the block from being
      // reported as bad; with last set nothing is held back, and a stump is refused.
      const std::size_t take = wholeUtf8(bytes, size, last);
      if (!validUtf8(bytes, take, bad)) return false;
      out.append(bytes, take);
      consumed = take;
      return true;
    }
    case Form::singleByte:
      for (std::size_t at = 0; at < size;) {
        const std::size_t run = asciiRun(bytes + at, size - at);
        out.append(bytes + at, run);
        at += run;
        if (at == size) break;
        const std::string& text = upperHalf_[static_cast<unsigned char>(bytes[at]) - 0x80];
        if (text.empty()) {
          bad = at;
          return false;
        }
        out += text;
        ++at;
      }
      consumed = size;
      return true;
    case Form::multiByte: {
      // A byte below 0x40 is never the second of a character in the double-byte code pages:
      // the block is cut after the last such byte.
      std::size_t take = size;
      if (!last) {
        while (take > 0 && static_cast<unsigned char>(bytes[take - 1]) >= 0x40) --take;
        if (take == 0) take = size;
      }
      const std::u32string text = encoding_->decode(std::string(bytes, take));
      std::size_t offset = 0;
      for (char32_t codePoint : text) {
        if (isEscapedByte(codePoint)) {
          // Where it stands: every character before it encodes back to its own bytes.
          std::string before;
          char32_t unwritable = 0;
          std::string prefix;
          for (std::size_t index = 0; index < offset; ++index) appendUtf8(prefix, text[index]);
          encoding_->encodeUtf8(prefix.data(), prefix.size(), before, unwritable);
          // bad has to be a byte offset, while offset counts characters: after three double-byte
          // characters, offset is 3 and bad is 6.
          bad = before.size();
          return false;
        }
        appendUtf8(out, codePoint);
        ++offset;
      }
      consumed = take;
      return true;
    }
    default:
      return wideToUtf8(bytes, size, last, out, consumed, bad);
  }
}

bool TextCharset::validUtf8(const char* bytes, std::size_t size, std::size_t& bad) const {
  for (std::size_t at = 0; at < size;) {
    at += asciiRun(bytes + at, size - at);
    if (at == size) break;
    const std::size_t length = utf8Sequence(bytes + at, bytes + size);
    if (!length) {
      bad = at;
      return false;
    }
    at += length;
  }
  return true;
}

std::size_t TextCharset::wholeUtf8(const char* bytes, std::size_t size, bool last) const {
  if (last) return size;
  // Up to the last whole sequence: a lead byte among the last three may wait for the rest.
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const unsigned char byte = static_cast<unsigned char>(bytes[size - back]);
    if ((byte & 0xC0) == 0x80) continue;
    if (byte >= 0xC0) {
      // For a block ending in E2 82, back = 1 meets a continuation byte and back = 2 meets E2,
      // which needs three bytes; size - 2 is returned and both bytes wait for the next block.
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      if (length > back) return size - back;
    }
    break;
  }
  // A complete last character, or three continuation bytes with no lead among them, is left in for
  // validUtf8 to judge.
  return size;
}

bool TextCharset::wideToUtf8(const char* bytes, std::size_t size, bool last, std::string& out, std::size_t& consumed,
                             std::size_t& bad) const {
  const bool big = form_ == Form::utf16be || form_ == Form::utf32be;
  // Puts a unit together in the set's byte order: 3D D8 in little-endian and D8 3D in big-endian
  // both give 0xD83D.
  auto unitAt = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (unsigned index = 0; index < unit_; ++index) {
      const std::uint32_t byte = static_cast<unsigned char>(bytes[at + index]);
      value |= byte << (8 * (big ? unit_ - 1 - index : index));
    }
    return value;
  };
  std::size_t at = 0;
  const std::size_t whole = size - size % unit_;
  while (at < whole) {
    std::uint32_t codePoint = unitAt(at);
    std::size_t length = unit_;
    if (unit_ == 2 && codePoint >= 0xD800 && codePoint <= 0xDBFF) {
      if (at + 4 > whole) {
        // The second half of the pair may come with the next block, so at stays on the first half
        // and consumed ends before it.
        if (!last) break;
        bad = at;
        return false;
      }
      const std::uint32_t low = unitAt(at + 2);
      if (low < 0xDC00 || low > 0xDFFF) {
        bad = at;
        return false;
      }
      // D83D DE00: 0x3D shifted by ten is 0xF400, the low half adds 0x200, and with 0x10000 the
      // code point is U+1F600.
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
      length = 4;
    } else if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
      bad = at;
      return false;
    }
    appendUtf8(out, char32_t(codePoint));
    at += length;
  }
  // What is left is a unit cut short, such as the odd last byte of a UTF-16 file; before the last
  // block it waits instead.
  if (last && at < size) {
    bad = at;
    return false;
  }
  consumed = at;
  return true;
}

// The text is UTF-8 already, as toUtf8 made it; ASCII is the same in every set.
bool TextCharset::holdsAsIs(std::string_view text) const {
  return form_ == Form::utf8 || asciiRun(text.data(), text.size()) == text.size();
}

// encoding_ is null for the UTF-16 and UTF-32 forms, so the output's set must be ASCII-based;
// runPrepare checks asciiBased before it uses one.
bool TextCharset::fromUtf8(const char* text, std::size_t size, std::string& out, char32_t& unwritable) const {
  if (holdsAsIs(std::string_view(text, size))) {
    out.append(text, size);
    return true;
  }
  return encoding_->encodeUtf8(text, size, out, unwritable);
}

// A byte that could not be decoded travels through the text as ESCAPED_BYTE_BASE plus its value;
// subtracting the base gives the byte back.
bool undecodedByte(char32_t unwritable, unsigned char& byte) {
  if (!isEscapedByte(unwritable)) return false;
  byte = static_cast<unsigned char>(unwritable - ESCAPED_BYTE_BASE);
  return true;
}

// Writes four hexadecimal digits up to U+FFFF and six above: for U+0142 the shifts 12, 8, 4 and 0
// pick 0, 1, 4 and 2.
std::string characterName(char32_t codePoint) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (int shift = codePoint > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) hex += digits[(codePoint >> shift) & 15];
  std::string character;
  appendUtf8(character, codePoint);
  return "'" + character + "' (U+" + hex + ")";
}

}  // namespace tabrik::tool
