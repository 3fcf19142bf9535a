// The tool's JSON: what it accepts, where it says a text is wrong, and strings written so that
// reading them gives back the same code points.
#include <gtest/gtest.h>

#include "encoding.h"
#include "json.h"

namespace tabrik::tool {
namespace {

// These tests feed texts to parseJson, which fills a JsonValue tree and returns true, or returns
// false with a message that ends in a column. Object members keep the order of the text, and a
// number keeps its spelling as text, so -0.5e+3 is not converted. The last test passes the output
// of appendJsonString back to parseJson.
TEST(Json, ParsesTheValuesOfTheGrammar) {
  JsonValue value;
  std::string error;
  ASSERT_TRUE(parseJson(" {\"1\" : [true, null, -0.5e+3, \"x\"], \"\": {}, \"2\":[]} ", value, error)) << error;
  ASSERT_EQ(value.kind, JsonValue::Kind::object);
  ASSERT_EQ(value.members.size(), 3u);
  EXPECT_EQ(value.members[0].first, U"1");
  const JsonValue& array = value.members[0].second;
  ASSERT_EQ(array.items.size(), 4u);
  EXPECT_EQ(array.items[0].kind, JsonValue::Kind::boolean);
  EXPECT_EQ(array.items[1].kind, JsonValue::Kind::null);
  EXPECT_EQ(array.items[2].kind, JsonValue::Kind::number);
  EXPECT_EQ(array.items[2].text, U"-0.5e+3");
  EXPECT_EQ(array.items[3].text, U"x");
  EXPECT_EQ(value.members[1].second.kind, JsonValue::Kind::object);
  EXPECT_EQ(value.members[2].second.kind, JsonValue::Kind::array);
}

TEST(Json, DecodesEscapesAndSurrogates) {
  struct Case {
    const char* text;
    // A high surrogate joins only a low one right after it: D83D DE00 becomes U+1F600, while D800
    // followed by an escaped A stays two code points. Lone surrogates are kept, which lets escaped
    // bytes pass through JSON.
    std::u32string value;
  } cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", U"\"\\/\b\f\n\r\t"},
      {R"("\u0041\u0142\u20ac")", U"A\u0142\u20AC"},
      {R"("\ud83d\ude00")", U"\U0001F600"},
      {R"("\udc9f")", U"\xDC9F"},
      {R"("\ud800x")", U"\xD800x"},
      {R"("\ud800\u0041")", U"\xD800" U"A"},
      {"\"\xC5\x82\xF0\x9F\x98\x80\"", U"\u0142\U0001F600"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.text);
    JsonValue value;
    std::string error;
    ASSERT_TRUE(parseJson(each.text, value, error)) << error;
    EXPECT_EQ(value.text, each.value);
  }
}

TEST(Json, SaysWhatIsWrongAndWhere) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "missing value at column 1"},
      {"[\"a\",]", "unexpected character at column 6"},
      {"[\"a\" \"b\"]", "expected ',' at column 6"},
      {"{\"a\" 1}", "expected ':' at column 6"},
      {"{1:2}", "expected a string as the name of a member at column 2"},
      {"\"abc", "unterminated string at column 5"},
      {"\"a\tb\"", "control character in a string at column 3"},
      {"\"\\x\"", "unknown escape at column 2"},
      {"\"\\u12g4\"", "malformed \\u escape at column 6"},
      {"01", "unexpected text after the value at column 2"},
      {"-", "malformed number at column 2"},
      {"1.", "malformed number at column 3"},
      {"tru", "unexpected character at column 1"},
      {"[] []", "unexpected text after the value at column 4"},
      {"[\"\xC3\"]", "not valid UTF-8 at column 3"},
      {std::string(600, '['), "values nested too deeply at column 514"},
  };
  for (const Case& each : cases) {
    // The trace is cut to 20 characters because one case is 600 brackets long.
    SCOPED_TRACE(each.text.substr(0, 20));
    JsonValue value;
    std::string error;
    EXPECT_FALSE(parseJson(each.text, value, error));
    EXPECT_EQ(error, each.error);
  }
}

TEST(Json, WrittenStringsAreValidUtf8AndReadBackTheSame) {
  std::u32string text = U"q\"b\\s/\b\f\n\r\t\x01\x1f\x7f\u0142\u2028\U0001F600";
  for (unsigned byte = 0x80; byte < 0x100; ++byte) text += ESCAPED_BYTE_BASE + byte;
  std::string out;
  appendJsonString(out, text);
  // The slash and 0x7F are written as they are, while the other control characters are escaped.
  const std::string start = "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f";
  EXPECT_EQ(out.substr(0, start.size()), start);
  EXPECT_NE(out.find("\\udc80\\udc81"), std::string::npos);
  // Decoding turns bytes that are not valid UTF-8 into this range, so finding none proves that the
  // output is valid.
  for (char32_t c : Encoding::utf8().decode(out)) EXPECT_FALSE(c >= 0xDC80 && c <= 0xDCFF) << "raw byte in output";
  JsonValue value;
  std::string error;
  ASSERT_TRUE(parseJson(out, value, error)) << error;
  EXPECT_EQ(value.text, text);
}

}  // namespace
}  // namespace tabrik::tool
