// Character sets of the files that tabrik reads and writes. The module passes bytes as they
// stand; the tool turns them into Unicode text for JSON and display, and back again. A byte that
// is not text in the chosen character set becomes the code point U+DC00 + byte (U+DC80..U+DCFF,
// which no valid text holds), so every byte string survives the trip through text unchanged.
#pragma once
#include <emmintrin.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "unicode.h"

namespace tabrik::tool {

class PlatformCharset;

// The most that one byte of text becomes in a JSON string (a \u escape), and the room after
// the last that whole 16-byte stores need.
constexpr std::size_t JSON_ROOM_PER_BYTE = 6;
constexpr std::size_t JSON_ROOM_AFTER = 16;

// The bytes of a block of 16 (bit n for byte n) that a JSON string cannot hold as they stand:
// control characters, the quotation mark, the backslash, and the bytes from 0x80 up, but with
// pairs not those of a two-byte UTF-8 sequence that lies whole among the bytes within.
inline unsigned jsonSpecials(__m128i block, bool pairs, unsigned within = 0xFFFF) {
  const unsigned high = unsigned(_mm_movemask_epi8(block));
  // Signed, the bytes from 0x80 up are below 0x20 too.
  const __m128i low = _mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(0x20)),
                                   _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                                _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
  const unsigned special = unsigned(_mm_movemask_epi8(low));
  if (!high || !pairs) return special;
  // Signed again: leads 0xC2..0xDF lie between 0xC1 and 0xE0, continuations below 0xC0.
  const unsigned lead = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(char(0xC1))),
                                                                 _mm_cmplt_epi8(block, _mm_set1_epi8(char(0xE0)))))) & within;
  const unsigned continuation = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(block, _mm_set1_epi8(char(0xC0))))) & within;
  const unsigned paired = (lead & (continuation >> 1)) | (continuation & (lead << 1));
  return special & ~paired;
}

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
  // Whether each character is one byte (windows-1250, windows-1252, iso-8859-2, ...).
  bool singleByte() const { return !upperHalf_.empty(); }
  // Whether characters are of one or more bytes that only the platform's converter tells apart.
  bool multiByte() const { return multiByte_ != nullptr; }
  // Every byte string decodes.
  std::u32string decode(const std::string& bytes) const;
  // False, with the first code point that the character set cannot hold, when the text cannot
  // be written.
  bool encode(const std::u32string& text, std::string& bytes, char32_t& unwritable) const;

  // The same as the text forms above, straight from bytes to bytes, a run of plain ASCII at a
  // time. appendJson appends what appendJsonText appends for the
  // decoded bytes; appendDisplay what displayText gives for them.
  void appendJson(std::string& out, const char* bytes, std::size_t size) const;
  // Writes at out what appendJson appends, and gives where it ends. out must have room for
  // JSON_ROOM_PER_BYTE bytes per byte of text and JSON_ROOM_AFTER more, which the writing may
  // overwrite. With padded, the 16 bytes after the text may be read too (as FIELD_PADDING
  // gives them), so that no text ends in a load of fewer than 16 bytes.
  char* writeJson(char* out, const char* bytes, std::size_t size, bool padded) const {
    if (multiByte_) return writeMultiByteJson(out, bytes, size, padded);
    return writeJsonRuns(out, bytes, size, padded);
  }

  // How much of the size bytes at text to take as one piece, at most most (4 or more): all of
  // them, or as many as end where no character is cut in two. A set of several bytes a
  // character is taken whole: only its converter knows where its characters end.
  std::size_t piece(const char* text, std::size_t size, std::size_t most) const {
    return size <= most || multiByte_ ? size : longPiece(text, most);
  }

  void appendDisplay(std::string& out, const char* bytes, std::size_t size) const;
  // Appends the bytes of UTF-8 text as encode would write its code points. A surrogate stands
  // in the text as its three-byte form (as a JSON reader gives a \u escape); any other byte
  // that is not UTF-8 is refused as unwritable like a surrogate.
  bool encodeUtf8(const char* text, std::size_t size, std::string& out, char32_t& unwritable) const;

 private:
  Encoding(std::string name, std::unique_ptr<PlatformCharset> charset);

  // writeJson of UTF-8 or a single-byte set.
  char* writeJsonRuns(char* out, const char* bytes, std::size_t size, bool padded) const {
    const char* at = bytes;
    const char* const end = bytes + size;
    for (;;) {
      // Sixteen bytes at once are copied as they stand, and the output moves on by as many of
      // them as are plain; the first that is not is written again on its own.
      const std::size_t left = std::size_t(end - at);
      __m128i block;
      if (padded || left >= 16) {
        block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      } else {
        alignas(16) char tail[16] = {};
        std::memcpy(tail, at, left);
        block = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
      const unsigned within = left < 16 ? (1u << left) - 1 : 0xFFFF;
      const unsigned mask = jsonSpecials(block, !singleByte(), within) | (within + 1);
      if (mask == 0x10000) {
        at += 16;
        out += 16;
        continue;
      }
      const unsigned run = unsigned(__builtin_ctz(mask));
      at += run;
      out += run;
      if (at == end) return out;
      // A two-byte UTF-8 sequence that the end of a block split, as it stands.
      const unsigned char lead = static_cast<unsigned char>(*at);
      if (!singleByte() && lead >= 0xC2 && lead <= 0xDF && end - at >= 2 && (static_cast<unsigned char>(at[1]) & 0xC0) == 0x80) {
        out[0] = at[0];
        out[1] = at[1];
        out += 2;
        at += 2;
        continue;
      }
      out = writeSpecialJson(out, at, end);
    }
  }
  // writeJson of a set of several bytes a character: a trail byte may look like ASCII, so text
  // that is not all ASCII is decoded whole.
  char* writeMultiByteJson(char* out, const char* bytes, std::size_t size, bool padded) const;

  // piece() of a text longer than most.
  std::size_t longPiece(const char* text, std::size_t most) const;
  // Writes the byte or sequence at at, which is not plain, and moves at past it.
  char* writeSpecialJson(char* out, const char*& at, const char* end) const;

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

// Appends text as a JSON string holds it between its quotation marks: the escapes that JSON
// needs, and a lone surrogate (an escaped byte among them) as a \u escape, so that the output
// is always valid UTF-8.
void appendJsonText(std::string& out, const std::u32string& text);

// Text for a terminal: line ends, tabs, other control characters and escaped bytes shown as
// backslash escapes, so that a table stays on its lines.
std::string displayText(const std::u32string& text);

}  // namespace tabrik::tool
