// The JSON that tabrik reads and writes: one value per line. Strings are sequences of code
// points; a lone surrogate, such as an escaped byte of encoding.h, is written as a \u escape, so
// the output is always valid UTF-8, and read back as that code point.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tabrik::tool {

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  std::u32string text;  // a string's code points; a number's or a literal's characters
  std::vector<JsonValue> items;
  std::vector<std::pair<std::u32string, JsonValue>> members;  // in their order in the text
};

// Parses one JSON text (RFC 8259) held in UTF-8. On failure gives false and says what is wrong
// and where.
bool parseJson(const std::string& text, JsonValue& value, std::string& error);

// Appends the string in double quotes with the escapes that JSON needs.
void appendJsonString(std::string& out, const std::u32string& text);

// What kind of value it is, for messages: "a string", "an object", ...
const char* describeKind(JsonValue::Kind kind);

}  // namespace tabrik::tool
