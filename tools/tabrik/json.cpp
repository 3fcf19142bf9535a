// A small JSON parser and string writer: a recursive descent over the grammar of RFC 8259.
#include "json.h"

#include "encoding.h"
#include "unicode.h"

namespace tabrik::tool {

namespace {

// The outermost value has depth 0, so arrays may nest 513 deep and anything inside the innermost
// is refused. Each level is a recursive call, and this bound keeps deeply nested input from using
// up the stack.
constexpr int MAX_DEPTH = 512;

// The methods share one cursor, at_: a parse method starts with it on the first character of its
// construct and, on success, leaves it just past the last. A false from them means that error_ is
// already set, so callers return at once; the value may then be partly filled.
class Parser {
 public:
  Parser(const std::u32string& text, std::string& error) : text_(text), error_(error) {}

  bool parseDocument(JsonValue& value) {
    skipBlanks();
    if (!parseValue(value, 0)) return false;
    skipBlanks();
    if (at_ != text_.size()) return fail("unexpected text after the value");
    return true;
  }

 private:
  // The column is the cursor's position in code points, counted from 1, so at_ must stand on the
  // fault when this is called. Line ends do not restart the count.
  bool fail(const std::string& what) {
    error_ = what + " at column " + std::to_string(at_ + 1);
    return false;
  }
  bool atEnd() const { return at_ >= text_.size(); }
  // Zero at the end matches no token, which spares callers a separate test. A real U+0000 looks
  // the same, so parseString asks atEnd() instead.
  char32_t peek() const { return atEnd() ? 0 : text_[at_]; }

  void skipBlanks() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }

  bool expect(char32_t wanted) {
    if (peek() != wanted) return fail(std::string("expected '") + char(wanted) + "'");
    ++at_;
    return true;
  }

  bool parseValue(JsonValue& value, int depth) {
    if (depth > MAX_DEPTH) return fail("values nested too deeply");
    switch (peek()) {
      case '{': return parseObject(value, depth);
      case '[': return parseArray(value, depth);
      case '"': value.kind = JsonValue::Kind::string; return parseString(value.text);
      case 't': return parseLiteral(value, U"true", JsonValue::Kind::boolean);
      case 'f': return parseLiteral(value, U"false", JsonValue::Kind::boolean);
      case 'n': return parseLiteral(value, U"null", JsonValue::Kind::null);
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parseNumber(value);
        return fail(atEnd() ? "missing value" : "unexpected character");
    }
  }

  bool parseLiteral(JsonValue& value, const std::u32string& literal, JsonValue::Kind kind) {
    // When fewer characters are left, the comparison is simply unequal. What follows the literal
    // is left to the caller: "truex" passes here and is refused at the x.
    if (text_.compare(at_, literal.size(), literal) != 0) return fail("unexpected character");
    at_ += literal.size();
    value.kind = kind;
    value.text = literal;
    return true;
  }

  // Sets no error, unlike the other methods; parseNumber does that.
  bool digits() {
    std::size_t start = at_;
    while (peek() >= '0' && peek() <= '9') ++at_;
    return at_ > start;
  }

  bool parseNumber(JsonValue& value) {
    std::size_t start = at_;
    if (peek() == '-') ++at_;
    // A leading zero stands alone: in "01" the number ends after the 0, and parseDocument refuses
    // the 1 at column 2.
    if (peek() == '0') {
      ++at_;
    } else if (!digits()) {
      return fail("malformed number");
    }
    if (peek() == '.') {
      ++at_;
      if (!digits()) return fail("malformed number");
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digits()) return fail("malformed number");
    }
    value.kind = JsonValue::Kind::number;
    // The characters are kept unconverted, so no precision or range is lost.
    value.text = text_.substr(start, at_ - start);
    return true;
  }

  bool hex4(char32_t& unit) {
    unit = 0;
    for (int index = 0; index < 4; ++index, ++at_) {
      char32_t c = peek();
      int digit = c >= '0' && c <= '9' ? int(c - '0')
                  : c >= 'a' && c <= 'f' ? int(c - 'a' + 10)
                  : c >= 'A' && c <= 'F' ? int(c - 'A' + 10)
                                         : -1;
      if (digit < 0) return fail("malformed \\u escape");
      // Each digit shifts the earlier ones up by four bits: 00E9 gives 0, 0, 0xE, 0xE9.
      unit = unit << 4 | char32_t(digit);
    }
    return true;
  }

  bool parseString(std::u32string& out) {
    ++at_;  // the opening quotation mark
    out.clear();
    for (;;) {
      if (atEnd()) return fail("unterminated string");
      char32_t c = text_[at_++];
      if (c == '"') return true;
      if (c < 0x20) {
        // The character was already consumed; stepping back makes the column point at it.
        --at_;
        return fail("control character in a string");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      char32_t escape = peek();
      // After a backslash that ends the text this goes one past the end; the default case brings
      // it back to the backslash.
      ++at_;
      switch (escape) {
        case '"': out += U'"'; break;
        case '\\': out += U'\\'; break;
        case '/': out += U'/'; break;
        case 'b': out += U'\b'; break;
        case 'f': out += U'\f'; break;
        case 'n': out += U'\n'; break;
        case 'r': out += U'\r'; break;
        case 't': out += U'\t'; break;
        case 'u': {
          char32_t unit;
          if (!hex4(unit)) return false;
          // A high surrogate with a low one after it is one code point; any other surrogate
          // stands for itself.
          if (unit >= 0xD800 && unit <= 0xDBFF && text_.compare(at_, 2, U"\\u") == 0) {
            std::size_t mark = at_;
            at_ += 2;
            char32_t low;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              // For example, D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
              out += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
              break;
            }
            // Returns to the second backslash, so that escape is read afresh and may itself begin
            // a pair.
            at_ = mark;
          }
          out += unit;
          break;
        }
        default:
          at_ -= 2;
          return fail("unknown escape");
      }
    }
  }

  bool parseArray(JsonValue& value, int depth) {
    ++at_;
    value.kind = JsonValue::Kind::array;
    skipBlanks();
    if (peek() == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      skipBlanks();
      // The element is parsed in place; the nested calls grow only its own lists, so the reference
      // to it stays valid.
      value.items.emplace_back();
      if (!parseValue(value.items.back(), depth + 1)) return false;
      skipBlanks();
      if (peek() == ']') {
        ++at_;
        return true;
      }
      // After a comma the loop demands another value, so "[1,]" fails at the bracket.
      if (!expect(',')) return false;
    }
  }

  bool parseObject(JsonValue& value, int depth) {
    ++at_;
    value.kind = JsonValue::Kind::object;
    skipBlanks();
    if (peek() == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      skipBlanks();
      if (peek() != '"') return fail("expected a string as the name of a member");
      std::pair<std::u32string, JsonValue> member;
      if (!parseString(member.first)) return false;
      skipBlanks();
      if (!expect(':')) return false;
      skipBlanks();
      if (!parseValue(member.second, depth + 1)) return false;
      // Repeated names are all kept; it is for the caller to refuse them or choose.
      value.members.push_back(std::move(member));
      skipBlanks();
      if (peek() == '}') {
        ++at_;
        return true;
      }
      if (!expect(',')) return false;
    }
  }

  const std::u32string& text_;
  std::string& error_;
  std::size_t at_ = 0;
};

}  // namespace

// The whole text is decoded before parsing, so invalid UTF-8 is reported even when a syntax error
// comes earlier.
bool parseJson(const std::string& text, JsonValue& value, std::string& error) {
  // JSON text is UTF-8: any byte that is not, is an error, not an escaped byte.
  std::u32string codePoints;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = bytes + text.size();
  for (const unsigned char* at = bytes; at < end;) {
    const std::size_t length = utf8SequenceLength(at, end);
    if (!length) {
      error = "not valid UTF-8 at column " + std::to_string(codePoints.size() + 1);
      return false;
    }
    codePoints += decodeUtf8Sequence(at, length);
    at += length;
  }
  // Clears what an earlier parse left, since arrays and objects append to their lists.
  value = JsonValue();
  return Parser(codePoints, error).parseDocument(value);
}

void appendJsonString(std::string& out, const std::u32string& text) {
  out += '"';
  appendJsonText(out, text);
  out += '"';
}

// The article is part of the phrase because callers put it straight after "found ".
const char* describeKind(JsonValue::Kind kind) {
  switch (kind) {
    case JsonValue::Kind::null: return "null";
    case JsonValue::Kind::boolean: return "a boolean";
    case JsonValue::Kind::number: return "a number";
    case JsonValue::Kind::string: return "a string";
    case JsonValue::Kind::array: return "an array";
    case JsonValue::Kind::object: return "an object";
  }
  return "a value";
}

}  // namespace tabrik::tool
