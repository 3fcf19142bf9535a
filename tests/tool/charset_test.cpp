// The platform's character sets as the tool uses them: text of single- and double-byte sets,
// the escaped bytes that keep every byte string whole, the characters a set cannot hold, the
// names, and the warning for a set whose lead bytes the module does not know.
#include <gtest/gtest.h>

#include "charset.h"
#include "encoding.h"

namespace tabrik::tool {
namespace {

std::u32string escaped(unsigned byte) { return std::u32string(1, ESCAPED_BYTE_BASE + byte); }

std::unique_ptr<PlatformCharset> opened(const std::string& name) {
  std::string error;
  std::unique_ptr<PlatformCharset> charset = PlatformCharset::open(name, error);
  EXPECT_NE(charset, nullptr) << name << ": " << error;
  return charset;
}

std::string encoded(const PlatformCharset& charset, const std::u32string& text) {
  std::string bytes;
  char32_t unwritable = 0;
  EXPECT_TRUE(charset.encode(text, bytes, unwritable)) << "U+" << std::hex << unsigned(unwritable);
  return bytes;
}

// Bytes of a set and the text that they are: each decodes to the other and encodes back.
struct BothWays {
  const char* name;
  std::string bytes;
  std::u32string text;
};

template <std::size_t count>
void expectBothWays(const BothWays (&cases)[count]) {
  for (const BothWays& each : cases) {
    SCOPED_TRACE(each.name);
    std::unique_ptr<PlatformCharset> charset = opened(each.name);
    ASSERT_NE(charset, nullptr);
    EXPECT_EQ(charset->decode(each.bytes), each.text);
    EXPECT_EQ(encoded(*charset, each.text), each.bytes);
  }
}

TEST(PlatformCharset, DecodesTheTextOfEachSetAndWritesItBack) {
  const BothWays cases[] = {
      {"windows-1250", "\xA3\xF3\x64\x9F, \xA5\xB9\x8C\x9C", U"\u0141\u00F3d\u017A, \u0104\u0105\u015A\u015B"},
      {"cp1251", "\xCC\xEE\xF1\xEA\xE2\xE0", U"\u041C\u043E\u0441\u043A\u0432\u0430"},
      {"iso-8859-2", "\xA3\xF3\x64\xBC", U"\u0141\u00F3d\u017A"},
      {"shift_jis", "\x93\xFA\x96\x7B\x8C\xEA,\x83\x5C", U"\u65E5\u672C\u8A9E,\u30BD"},
      {"cp932", "a\x82\xA0z", U"a\u3042z"},
      {"932", "\x88\xA4", U"\u611B"},
      {"gbk", "\xD6\xD0\xCE\xC4", U"\u4E2D\u6587"},
      {"big5", "\xA4\xA4\xA4\xE5", U"\u4E2D\u6587"},
  };
  expectBothWays(cases);
}

TEST(PlatformCharset, BytesThatAreNoTextOfTheSetAreEscapedOneByOne) {
  const BothWays cases[] = {
      // Bytes that the code page leaves without a character, and the C1 controls of ISO-8859-2.
      {"windows-1250", "\x81\x83\x88\x90\x98", escaped(0x81) + escaped(0x83) + escaped(0x88) + escaped(0x90) +
                                                   escaped(0x98)},
      {"iso-8859-2", "a\x85" "b", U"a" + escaped(0x85) + U"b"},
      // A lead byte before a byte that cannot follow it: the byte after it is read again.
      {"shift_jis", "\x82\x20\x82\xA0", escaped(0x82) + U" \u3042"},
      // A lead byte at the end.
      {"gbk", "a\xD6", U"a" + escaped(0xD6)},
      // A character that the set writes back as other bytes (an NEC sign whose code point the
      // set writes as its JIS form) would change on the way back: its bytes are escaped.
      {"cp932", "\x87\x90", escaped(0x87) + escaped(0x90)},
  };
  expectBothWays(cases);
}

TEST(PlatformCharset, EveryByteStringComesBackFromEverySet) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += char(byte);
  // Every byte after every byte from 0x80 up: each lead byte with each trail byte and more.
  std::string pairs;
  for (int lead = 0x80; lead < 256; ++lead)
    for (int next = 0x20; next < 256; next += 3) pairs += {char(lead), char(next), 'x'};
  for (const char* name : {"windows-1250", "windows-1252", "iso-8859-2", "shift_jis", "cp932", "gbk", "big5"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<PlatformCharset> charset = opened(name);
    ASSERT_NE(charset, nullptr);
    for (const std::string& bytes : {all, pairs}) EXPECT_EQ(encoded(*charset, charset->decode(bytes)), bytes);
  }
}

TEST(PlatformCharset, TextThatASetCannotHoldIsRefusedWithItsFirstCharacter) {
  struct Case {
    const char* name;
    std::u32string text;
    char32_t unwritable;
  } cases[] = {
      {"windows-1252", U"a\u0141b", 0x0141},
      {"windows-1252", U"\u0081", 0x0081},
      {"windows-1250", U"\u00E9\u20AC\u00E0", 0x00E0},
      {"shift_jis", U"\u65E5\U0001F600", 0x1F600},
      {"gbk", U"a\xD800", 0xD800},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    std::unique_ptr<PlatformCharset> charset = opened(each.name);
    ASSERT_NE(charset, nullptr);
    std::string bytes;
    char32_t unwritable = 0;
    EXPECT_FALSE(charset->encode(each.text, bytes, unwritable));
    EXPECT_EQ(unwritable, each.unwritable);
  }
}

TEST(PlatformCharset, RefusesNamesThatNameNoUsableSet) {
  std::string error;
  EXPECT_EQ(PlatformCharset::open("no-such-set", error), nullptr);
  EXPECT_EQ(error, "the system's converter knows no such character set");
  EXPECT_EQ(PlatformCharset::open("cp037", error), nullptr);  // EBCDIC
  EXPECT_EQ(error, "its bytes 0x00..0x7F are not ASCII, as delimited text needs them");
}

TEST(PlatformCharset, KnowsTheLeadBytesOfEachSet) {
  std::unique_ptr<PlatformCharset> sjis = opened("shift_jis");
  std::unique_ptr<PlatformCharset> polish = opened("windows-1250");
  ASSERT_NE(sjis, nullptr);
  ASSERT_NE(polish, nullptr);
  EXPECT_TRUE(sjis->multiByte());
  EXPECT_TRUE(sjis->leadBytes()[0x81]);
  EXPECT_TRUE(sjis->leadBytes()[0xE0]);
  EXPECT_FALSE(sjis->leadBytes()[0xA1]);  // half-width katakana stand alone
  EXPECT_FALSE(sjis->leadBytes()[0x41]);
  EXPECT_FALSE(polish->multiByte());
}

TEST(PlatformCharset, NamesStandForWindowsCodePages) {
  struct Case {
    const char* name;
    unsigned codePage;
  } cases[] = {
      {"windows-1250", 1250}, {"CP1252", 1252}, {"1251", 1251},     {"iso-8859-2", 28592}, {"ISO_8859-15", 28605},
      {"Shift_JIS", 932},     {"cp932", 932},   {"GBK", 936},       {"big5", 950},         {"euc-kr", 51949},
      {"ibm866", 866},        {"latin9", 28605}, {"cp123456", 0},   {"no-such-set", 0},    {"", 0},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(codePageNamed(each.name), each.codePage);
  }
  std::string error;
  std::unique_ptr<PlatformCharset> byNumber = PlatformCharset::forCodePage(1250, error);
  ASSERT_NE(byNumber, nullptr) << error;
  EXPECT_EQ(byNumber->decode("\xA3"), U"\u0141");
}

TEST(PlatformCharset, WarnsOfADoubleByteSetThatIsNotTheAnsiCodePage) {
  // The tests run with LC_ALL=pl_PL.UTF-8: the ANSI code page is 1250.
  std::unique_ptr<PlatformCharset> sjis = opened("shift_jis");
  ASSERT_NE(sjis, nullptr);
  const std::string warning = leadByteWarning(*sjis);
  EXPECT_NE(warning.find("shift_jis"), std::string::npos) << warning;
  EXPECT_NE(warning.find("ANSI code page 1250"), std::string::npos) << warning;
  EXPECT_NE(warning.find("LC_ALL=ja_JP.UTF-8"), std::string::npos) << warning;
  std::unique_ptr<PlatformCharset> cyrillic = opened("windows-1251");
  ASSERT_NE(cyrillic, nullptr);
  EXPECT_EQ(leadByteWarning(*cyrillic), "");
}

}  // namespace
}  // namespace tabrik::tool
