// Character sets of the tool: exact decoding, the escaped bytes that make every byte string
// survive the trip through text, and the characters that a set cannot hold.
#include <gtest/gtest.h>

#include "encoding.h"

namespace tabrik::tool {
namespace {

// Each test builds its expected text, with escaped() standing for a byte that has no character
// (0x80 becomes U+DC80), and compares it with what decode returns. Most then encode the text again
// and expect the first bytes back. An encode that must fail returns false and leaves the refused
// character in its third argument. Sets are reached through utf8(), by name or by code page
// number.
std::u32string escaped(unsigned byte) { return std::u32string(1, ESCAPED_BYTE_BASE + byte); }

TEST(Encoding, Utf8DecodesValidSequencesAndEscapesEveryOtherByteAlone) {
  // A byte that starts no valid sequence is escaped alone, and decoding goes on at the very next
  // byte. In C4 C4 85 the first C4 is escaped, while the second joins 85 to give U+0105.
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string text;
  } cases[] = {
      {"ascii with controls", std::string("a\0\x1f\x7f", 4), std::u32string(U"a\0\x1f\x7f", 4)},
      {"two, three and four bytes", "\xC5\x81\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u0141\u20AC\U0001F600"},
      {"lone continuation", "\x80z", escaped(0x80) + U"z"},
      {"overlong slash", "\xC0\xAF", escaped(0xC0) + escaped(0xAF)},
      {"overlong three bytes", "\xE0\x80\xAF", escaped(0xE0) + escaped(0x80) + escaped(0xAF)},
      {"encoded surrogate", "\xED\xA0\x80", escaped(0xED) + escaped(0xA0) + escaped(0x80)},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", escaped(0xF4) + escaped(0x90) + escaped(0x80) + escaped(0x80)},
      {"truncated before a valid one", "\xC4\xC4\x85", escaped(0xC4) + U"\u0105"},
      {"truncated at the end", "a\xE2\x82", U"a" + escaped(0xE2) + escaped(0x82)},
      {"bytes that never begin one", "\xF5\xFF\xFE", escaped(0xF5) + escaped(0xFF) + escaped(0xFE)},
      {"windows-1250 text", "\xA3\xF3\x64\x9F", escaped(0xA3) + escaped(0xF3) + U"d" + escaped(0x9F)},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(Encoding::utf8().decode(each.bytes), each.text);
    std::string back;
    char32_t unwritable = 0;
    // Encoding must turn each escape into its single raw byte, not into the UTF-8 form of a
    // surrogate; otherwise the malformed cases would come back longer than they went in.
    ASSERT_TRUE(Encoding::utf8().encode(each.text, back, unwritable));
    EXPECT_EQ(back, each.bytes);
  }
}

TEST(Encoding, EveryByteStringComesBackFromEverySet) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += char(byte);
  // Pairs of every lead byte with every byte after it reach the UTF-8 decoder's edge cases.
  std::string pairs;
  // The second byte runs from 0x70 to 0xC7, so it lies below, inside and above the continuation
  // range 0x80 to 0xBF. The 'x' cuts short the sequences that need three or four bytes.
  for (int lead = 0xC0; lead < 256; ++lead)
    for (int next = 0x70; next < 0xC8; ++next) pairs += {char(lead), char(next), 'x'};
  for (const std::string& name : Encoding::names()) {
    SCOPED_TRACE(name);
    const Encoding* encoding = Encoding::named(name);
    ASSERT_NE(encoding, nullptr);
    for (const std::string& bytes : {all, pairs}) {
      std::string back;
      char32_t unwritable = 0;
      ASSERT_TRUE(encoding->encode(encoding->decode(bytes), back, unwritable));
      EXPECT_EQ(back, bytes);
    }
  }
}

TEST(Encoding, Windows1250HoldsThePolishLetters) {
  const Encoding* encoding = Encoding::named("windows-1250");
  ASSERT_NE(encoding, nullptr);
  const std::string bytes = "\xA5\xB9\xC6\xE6\xCA\xEA\xA3\xB3\xD1\xF1\xD3\xF3\x8C\x9C\x8F\x9F\xAF\xBF";
  // The letters stand in the order of the bytes above, capital before small: 0xA5 is U+0104, 0xB9
  // is U+0105.
  const std::u32string text = U"\u0104\u0105\u0106\u0107\u0118\u0119\u0141\u0142\u0143\u0144\u00D3\u00F3"
                              U"\u015A\u015B\u0179\u017A\u017B\u017C";
  EXPECT_EQ(encoding->decode(bytes), text);
  std::string back;
  char32_t unwritable = 0;
  ASSERT_TRUE(encoding->encode(text, back, unwritable));
  EXPECT_EQ(back, bytes);
  // The five bytes that the code page leaves without a character are escaped.
  EXPECT_EQ(encoding->decode("\x81\x83\x88\x90\x98"),
            escaped(0x81) + escaped(0x83) + escaped(0x88) + escaped(0x90) + escaped(0x98));
}

TEST(Encoding, TextThatASetCannotHoldIsRefusedWithItsFirstCharacter) {
  struct Case {
    const char* encoding;
    std::u32string text;
    // The first character that fails is the one reported: windows-1250 holds U+00E9 and U+20AC, so
    // the third, U+00E0, is expected. UTF-8 refuses U+DC7F because it lies just below the escapes,
    // which begin at U+DC80.
    char32_t unwritable;
  } cases[] = {
      {"windows-1252", U"a\u0141b", 0x0141},
      {"windows-1250", U"\u00E9\u20AC\u00E0", 0x00E0},
      {"windows-1250", U"\U0001F600", 0x1F600},
      {"utf-8", U"a\xD800", 0xD800},
      {"utf-8", U"\xDC7F", 0xDC7F},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.encoding);
    std::string bytes;
    char32_t unwritable = 0;
    EXPECT_FALSE(Encoding::named(each.encoding)->encode(each.text, bytes, unwritable));
    EXPECT_EQ(unwritable, each.unwritable);
  }
}

TEST(Encoding, NamesAreFoundWhateverTheirSpelling) {
  // Comparing addresses shows that a lookup by name gives the one shared object of a set, not an
  // equal copy.
  EXPECT_EQ(Encoding::named("UTF8"), &Encoding::utf8());
  EXPECT_EQ(Encoding::named("cp1250"), Encoding::named("Windows_1250"));
  EXPECT_EQ(Encoding::named("CP1252")->name(), "windows-1252");
  EXPECT_EQ(Encoding::named("no-such-set"), nullptr);
  EXPECT_EQ(Encoding::named("latin9")->decode("\xA4"), U"\u20AC");
  EXPECT_EQ(Encoding::forCodePage(1250).name(), "windows-1250");
  EXPECT_EQ(Encoding::forCodePage(932).name(), "cp932");
  // Two bytes become one character here, so this set cannot be decoded byte by byte.
  EXPECT_EQ(Encoding::forCodePage(932).decode("\x93\xFA"), U"\u65E5");
}

TEST(Encoding, DisplayTextKeepsATableOnItsLines) {
  // The backslash is doubled so that a typed \n and a real line end stay distinct in the output.
  EXPECT_EQ(displayText(U"a\r\nb\tc\\" + escaped(0xFF) + U"\x01\u0142"), "a\\r\\nb\\tc\\\\\\xff\\x01\xC5\x82");
}

}  // namespace
}  // namespace tabrik::tool
