// The findings about a file: each trouble found in a small fixture that shows it, none in files
// that have none, and the place of a quotation mark that is never closed.
#include <gtest/gtest.h>

#include <algorithm>

#include "diagnosis.h"
#include "testfiles.h"

namespace tabrik::tool {
namespace {

using Kind = Diagnosis::Kind;

std::vector<Diagnosis> diagnosed(const std::string& bytes, bool comma = true, const AnsiCodePage& ansi = {}) {
  ScratchFolder folder;
  std::vector<Diagnosis> found;
  std::string error;
  EXPECT_TRUE(diagnoseFile(folder.write("file.csv", bytes), comma, ansi, found, error)) << error;
  return found;
}

// The lead bytes of code page 932.
AnsiCodePage shiftJis() {
  AnsiCodePage ansi;
  ansi.number = 932;
  for (int byte = 0x81; byte <= 0x9F; ++byte) ansi.leadBytes[std::size_t(byte)] = true;
  for (int byte = 0xE0; byte <= 0xFC; ++byte) ansi.leadBytes[std::size_t(byte)] = true;
  return ansi;
}

std::vector<Kind> kindsOf(const std::vector<Diagnosis>& found) {
  std::vector<Kind> kinds;
  for (const Diagnosis& each : found) kinds.push_back(each.kind);
  return kinds;
}

std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0'};
  return out;
}

TEST(Diagnosis, EachTroubleIsFoundInTheFileThatShowsIt) {
  struct Case {
    const char* name;
    std::string bytes;
    bool comma;
    std::vector<Kind> kinds;
  } cases[] = {
      {"a byte order mark", "\xEF\xBB\xBFImi\xC4\x99,Nazwisko\r\nJan,Kowalski\r\n", true, {Kind::byteOrderMark}},
      {"semicolons and decimal commas", "Imi\xC4\x99;Kwota;Data\r\nJan;12,50;2024-01-02\r\nAnna;7,25;2024-02-03\r\n",
       true, {Kind::semicolons}},
      {"semicolons, a quoted one among them", "a;b\r\n\"x;y\";2,5\r\nz;\"3,5\"\r\n", true, {Kind::semicolons}},
      {"UTF-16 with its mark", "\xFF\xFE" + utf16le("id,name\r\n1,Jan\r\n"), true, {Kind::utf16}},
      {"UTF-16 without a mark", utf16le("id,name\r\n1,Jan\r\n2,Anna\r\n"), true, {Kind::utf16}},
      {"an unclosed quotation mark", "id,a\r\n1,\"x\r\n2,b\r\n3,c\r\n", true, {Kind::unclosedQuote}},
      {"a mark and semicolons", "\xEF\xBB\xBF" "a;b\r\n1;2,5\r\n", true, {Kind::byteOrderMark, Kind::semicolons}},
      {"a plain file", "id,name\r\n1,\"Jan; Anna\"\r\n2,\"say \"\"hi\"\"\"\r\n", true, {}},
      {"semicolons in the text of a file with commas", "name,note\r\nJan,a;b\r\nAnna,c;d\r\n", true, {}},
      {"semicolons in a TSV file", "a;b\r\n1;2,5\r\n", false, {}},
      {"a quotation mark inside a field", "a,b\"c\r\nd,e\r\n", true, {}},
      {"a quoted tab field closed", "a\t\"b\tc\"\r\n", false, {}},
      {"an empty file", "", true, {}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(kindsOf(diagnosed(each.bytes, each.comma)), each.kinds);
  }
}

TEST(Diagnosis, SaysWhereTheUnclosedQuotationMarkStandsAndWhatItTakes) {
  std::vector<Diagnosis> found = diagnosed("id,a\r\n1,\"x\r\n2,b\r\n3,c\r\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].message.find("the quotation mark at line 2 (offset 8) opens a quoted field that is never "
                                  "closed, so the module reads the rest of the file, 13 bytes, as that one field"),
            std::string::npos)
      << found[0].message;
  // Far into a large file, past the sample and the reads.
  std::string large;
  for (int record = 0; large.size() < (3u << 20); ++record) large += std::to_string(record) + ",\"q\r\nuoted\"\r\n";
  const std::size_t lines = std::size_t(std::count(large.begin(), large.end(), '\n'));
  const std::size_t offset = large.size() + 2;
  large += "x,\"open\r\nrest\r\n";
  found = diagnosed(large);
  ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::unclosedQuote});
  EXPECT_NE(found[0].message.find("at line " + std::to_string(lines + 1) + " (offset " + std::to_string(offset) + ")"),
            std::string::npos)
      << found[0].message;
}

TEST(Diagnosis, TheMessagesSayWhatToDo) {
  const std::vector<Diagnosis> mark = diagnosed("\xEF\xBB\xBF" "a,b\r\n");
  ASSERT_EQ(mark.size(), 1u);
  EXPECT_NE(mark[0].message.find("\\ufeff"), std::string::npos);
  EXPECT_NE(mark[0].message.find("save the file as UTF-8 without a byte order mark"), std::string::npos);
  const std::vector<Diagnosis> big = diagnosed("\xFE\xFF" "\0a\0,\0b", true);
  ASSERT_EQ(big.size(), 1u);
  EXPECT_NE(big[0].message.find("UTF-16 text (big-endian)"), std::string::npos) << big[0].message;
  EXPECT_NE(big[0].message.find("save the file as UTF-8"), std::string::npos);
  const std::vector<Diagnosis> semicolons = diagnosed("a;b\r\n1;2,5\r\n");
  ASSERT_EQ(semicolons.size(), 1u);
  EXPECT_NE(semicolons[0].message.find("save the file as CSV with commas"), std::string::npos);
}

// Under a code page of characters of two bytes, a byte of UTF-8 that is one of its lead bytes
// takes the delimiter, quotation mark or line end after it: found with its place. Text of that
// code page never has such a trail byte, and a code page of one byte finds nothing.
TEST(Diagnosis, ALeadByteOfTheAnsiCodePageThatSwallowsADelimiterIsFound) {
  const std::string polish = "imi\xC4\x99,nazwisko\r\nZofia,\xC5\x81ukasiewicz\r\nJan,Ma\xC5\x82y\r\nx,y\r\n";
  const std::vector<Diagnosis> found = diagnosed(polish, true, shiftJis());
  ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::swallowedByLeadByte});
  EXPECT_NE(found[0].message.find("the ANSI code page is 932"), std::string::npos) << found[0].message;
  // U+0119 is C4 99: 0x99 is a lead byte of 932 and takes the comma after it.
  EXPECT_NE(found[0].message.find("the byte 0x99 at line 1 (offset 4) begins one of them and swallows the comma"),
            std::string::npos)
      << found[0].message;
  EXPECT_NE(found[0].message.find("pl_PL.UTF-8"), std::string::npos);
  EXPECT_EQ(kindsOf(diagnosed("\x82\xA0,\x83\x41\r\na,b\r\n", true, shiftJis())), std::vector<Kind>{})
      << "Shift JIS text itself";
  EXPECT_EQ(kindsOf(diagnosed(polish)), std::vector<Kind>{}) << "a code page of one byte";
  // U+0142 is C5 82: 0x82 takes the CR that ends the line.
  EXPECT_NE(diagnosed("x,Ma\xC5\x82\r\nc,d\r\n", true, shiftJis())[0].message.find("0x82 at line 1 (offset 5) begins one "
                                                                              "of them and swallows the line end"),
            std::string::npos);
  EXPECT_EQ(kindsOf(diagnosed("a\x82\"b\r\nc,d\r\n", true, shiftJis())), std::vector<Kind>{Kind::swallowedByLeadByte});
}

TEST(Diagnosis, AFileThatCannotBeReadIsSaidSo) {
  ScratchFolder folder;
  std::vector<Diagnosis> found;
  std::string error;
  EXPECT_FALSE(diagnoseFile(folder.path("missing.csv"), true, AnsiCodePage{}, found, error));
  EXPECT_EQ(error, "the file cannot be opened");
}

}  // namespace
}  // namespace tabrik::tool
