// The JSON Lines writer of import.
#include "json_lines_writer.h"

#include <emmintrin.h>

#include <algorithm>
#include <charconv>

#include "encoding.h"

namespace tabrik::tool {

namespace {

// The opening of a field, its separator, key and quotation mark: `,"-32768":"` at the most.
constexpr std::size_t OPENING = 11;

// The most bytes of a text escaped at once.
constexpr std::size_t PIECE = 1 << 14;

}  // namespace

JsonLinesWriter::JsonLinesWriter(BlockOutput& out, const Encoding& encoding) : out_(out), encoding_(encoding) {
  for (int number = 0; number < int(OPENINGS); ++number)
    openings_[number].size = std::size_t(opening(openings_[number].text, number) - openings_[number].text);
}

char* JsonLinesWriter::opening(char* at, int number) {
  *at++ = ',';
  *at++ = '"';
  // A field number has at most five digits: room enough.
  at = std::to_chars(at, at + 8, number).ptr;
  return std::copy_n("\":\"", 3, at);
}

void JsonLinesWriter::names(const std::vector<std::string>& names, std::size_t width) {
  const std::string closing = "],\"width\":" + std::to_string(width) + "}\n";
  std::size_t most = sizeof NAMES_OPENING + closing.size() + JSON_ROOM_AFTER;
  for (const std::string& name : names) most += 3 + JSON_ROOM_PER_BYTE * name.size();
  char* at = out_.room(most);
  at = std::copy_n(NAMES_OPENING, sizeof NAMES_OPENING - 1, at);
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (index) *at++ = ',';
    *at++ = '"';
    at = encoding_.writeJson(at, names[index].data(), names[index].size(), false);
    *at++ = '"';
  }
  at = std::copy_n(closing.data(), closing.size(), at);
  out_.wrote(at);
}

void JsonLinesWriter::record(const RecordView& record) {
  bool first = true;
  for (const FieldView& field : record) {
    // A long text goes in pieces, so that the room asked for stays small.
    const char* text = field.bytes;
    std::size_t left = field.size;
    std::size_t piece = encoding_.piece(text, left, PIECE);
    char* at = out_.room(1 + OPENING + JSON_ROOM_PER_BYTE * piece + JSON_ROOM_AFTER);
    char* const opened = at;
    if (field.number >= 0 && std::size_t(field.number) < OPENINGS) {
      // One 16-byte store, of which the opening's length counts.
      const Opening& known = openings_[field.number];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(known.text)));
      at += known.size;
    } else {
      at = opening(at, field.number);
    }
    if (first) *opened = '{';
    first = false;
    for (;;) {
      at = encoding_.writeJson(at, text, piece, true);
      text += piece;
      left -= piece;
      if (!left) break;
      out_.wrote(at);
      piece = encoding_.piece(text, left, PIECE);
      at = out_.room(1 + JSON_ROOM_PER_BYTE * piece + JSON_ROOM_AFTER);
    }
    *at++ = '"';
    out_.wrote(at);
  }
  char* at = out_.room(3);
  if (first) *at++ = '{';
  *at++ = '}';
  *at++ = '\n';
  out_.wrote(at);
}

}  // namespace tabrik::tool
