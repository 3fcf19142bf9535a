// The findings about a file: each trouble found in a small fixture that shows it, none in files
// that have none, and the place of a quotation mark that is never closed.
#include <gtest/gtest.h>

#include <algorithm>

#include "diagnosis.h"
#include "testfiles.h"

namespace tabrik::tool {
namespace {

using Kind = Diagnosis::Kind;

// Writes the bytes to a scratch file and returns what diagnoseFile finds in it. The check is
// EXPECT_TRUE because gtest's ASSERT macros cannot stand in a function that returns a value, so
// after a failed read the caller still gets the list as it stands. With the default ansi no lead
// bytes are set by the test, as for a code page of one byte.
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
  // The bytes from 0xA0 to 0xDF are left out: in 932 they are characters of one byte. So 0xC4 and
  // 0xC5, which begin the Polish letters of the fixtures below, are not lead bytes, and it is
  // their second byte, such as 0x99 or 0x82, that can take the byte after it.
  for (int byte = 0x81; byte <= 0x9F; ++byte) ansi.leadBytes[std::size_t(byte)] = true;
  for (int byte = 0xE0; byte <= 0xFC; ++byte) ansi.leadBytes[std::size_t(byte)] = true;
  return ansi;
}

// Keeps order and repeats, so a comparison with an expected list also checks how many findings
// there are and which comes first.
std::vector<Kind> kindsOf(const std::vector<Diagnosis>& found) {
  std::vector<Kind> kinds;
  for (const Diagnosis& each : found) kinds.push_back(each.kind);
  return kinds;
}

// Right for ASCII alone, where the high byte of each unit is zero: 'a' becomes 61 00. It adds no
// byte order mark; a case that wants one puts FF FE in front.
std::string utf16le(const std::string& ascii) {
  std::string out;
  // The braces append two chars by count, so the zero byte is kept, which a C string would end at.
  for (char c : ascii) out += {c, '\0'};
  return out;
}

std::string utf32(const std::string& ascii, bool little) {
  std::string out;
  // Both arms are spelled as std::string because a braced list cannot be an operand of the
  // conditional. 'a' gives 61 00 00 00 when little, otherwise 00 00 00 61.
  for (char c : ascii) out += little ? std::string{c, '\0', '\0', '\0'} : std::string{'\0', '\0', '\0', c};
  return out;
}

TEST(Diagnosis, EachTroubleIsFoundInTheFileThatShowsIt) {
  struct Case {
    const char* name;
    std::string bytes;
    // How the file is taken: true as CSV, divided at commas, false as text divided at tabs. The
    // same bytes can be sound under one and a finding under the other.
    bool comma;
    // The findings expected, in the order they are reported; empty for a file without trouble.
    std::vector<Kind> kinds;
  } cases[] = {
      {"a byte order mark", "\xEF\xBB\xBFImi\xC4\x99,Nazwisko\r\nJan,Kowalski\r\n", true, {Kind::byteOrderMark}},
      {"semicolons and decimal commas", "Imi\xC4\x99;Kwota;Data\r\nJan;12,50;2024-01-02\r\nAnna;7,25;2024-02-03\r\n",
       true, {Kind::otherDelimiter}},
      {"semicolons, a quoted one among them", "a;b\r\n\"x;y\";2,5\r\nz;\"3,5\"\r\n", true, {Kind::otherDelimiter}},
      {"UTF-16 with its mark", "\xFF\xFE" + utf16le("id,name\r\n1,Jan\r\n"), true, {Kind::utf16}},
      {"UTF-16 without a mark", utf16le("id,name\r\n1,Jan\r\n2,Anna\r\n"), true, {Kind::utf16}},
      {"an unclosed quotation mark", "id,a\r\n1,\"x\r\n2,b\r\n3,c\r\n", true, {Kind::unclosedQuote}},
      {"a mark and semicolons", "\xEF\xBB\xBF" "a;b\r\n1;2,5\r\n", true, {Kind::byteOrderMark, Kind::otherDelimiter}},
      {"a plain file", "id,name\r\n1,\"Jan; Anna\"\r\n2,\"say \"\"hi\"\"\"\r\n", true, {}},
      {"semicolons in the text of a file with commas", "name,note\r\nJan,a;b\r\nAnna,c;d\r\n", true, {}},
      {"semicolons in a file taken as TSV", "a;b\r\n1;2,5\r\n", false, {Kind::otherDelimiter}},
      {"semicolons read as one field a line", "Termin;Cena\r\nJab\xC5\x82ko;3\r\nGruszka;4\r\n", false,
       {Kind::otherDelimiter}},
      {"semicolons beside tabs", "a;b;c\tx\r\n1;2;3\ty\r\n", false, {Kind::otherDelimiter}},
      {"vertical bars", "id|name\r\n1|Jan\r\n2|Anna\r\n", false, {Kind::otherDelimiter}},
      {"colons", "a:b:c\r\n1:2:3\r\n4:5:6\r\n", false, {Kind::otherDelimiter}},
      {"tabs in a file taken as CSV", "Termin\tCena\r\nJab\xC5\x82ko\t3,50\r\nGruszka\t4,25\r\n", true,
       {Kind::otherDelimiter}},
      {"a stray quotation mark that made the file plain text", "A,B\",C\r\nD,E,F\r\nG,H,I\r\n", false,
       {Kind::otherDelimiter}},
      {"UTF-32 with its mark", std::string("\xFF\xFE\0\0", 4) + utf32("id,name\r\n1,Jan\r\n", true), true,
       {Kind::utf32}},
      {"UTF-32 without a mark", utf32("id,name\r\n1,Jan\r\n", false), true, {Kind::utf32}},
      {"LF lines whose only CR is quoted, taken as plain text", "id,text\n1,\"a\r\nb\"\n2,c\n3,d\n", false,
       {Kind::otherDelimiter, Kind::lineFeedsAlone}},
      {"LF lines and one CR LF", "a,b\nc,d\r\n", true, {Kind::lineFeedsAlone}},
      {"CR LF lines, an LF quoted", "a,\"x\ny\"\r\nb,c\r\n", true, {}},
      {"a tab-separated file", "a\tb\r\nc\td\r\n", false, {}},
      {"colons in the text of a file with commas", "time,event\r\n12:30,start\r\n13:45,end\r\n", true, {}},
      {"one column of words", "apple\r\npear\r\nplum\r\n", false, {}},
      {"a quotation mark inside a field", "a,b\"c\r\nd,e\r\n", true, {}},
      {"a quoted tab field closed", "a\t\"b\tc\"\r\n", false, {}},
      {"an empty file", "", true, {}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // An EXPECT, so one failing case does not keep the later ones from running; the trace names
    // the case that failed.
    EXPECT_EQ(kindsOf(diagnosed(each.bytes, each.comma)), each.kinds);
  }
}

TEST(Diagnosis, SaysWhereTheUnclosedQuotationMarkStandsAndWhatItTakes) {
  // The first line takes 6 bytes, then '1' is at 6, the comma at 7 and the quotation mark at 8.
  // The file has 22 bytes, so 22 - 9 = 13 follow the mark.
  std::vector<Diagnosis> found = diagnosed("id,a\r\n1,\"x\r\n2,b\r\n3,c\r\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].message.find("the quotation mark at line 2 (offset 8) opens a quoted field that is never "
                                  "closed, so the module reads the rest of the file, 13 bytes, as that one field"),
            std::string::npos)
      << found[0].message;
  // Far into a large file, past the sample and the reads.
  std::string large;
  // Each record holds a quoted line end, so the fixture also shows that closed fields over two
  // lines raise no finding. The size is tested before a record is added, so the text ends after a
  // whole record, at 3 MiB or just past it.
  for (int record = 0; large.size() < (3u << 20); ++record) large += std::to_string(record) + ",\"q\r\nuoted\"\r\n";
  // Counts the line feeds inside quoted fields too: the place in the message is a line of the
  // file, not a record.
  const std::size_t lines = std::size_t(std::count(large.begin(), large.end(), '\n'));
  // Must be taken before the last record is appended; the 2 steps over "x," to the quotation mark.
  const std::size_t offset = large.size() + 2;
  large += "x,\"open\r\nrest\r\n";
  found = diagnosed(large);
  ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::unclosedQuote});
  EXPECT_NE(found[0].message.find("at line " + std::to_string(lines + 1) + " (offset " + std::to_string(offset) + ")"),
            std::string::npos)
      << found[0].message;
}

TEST(Diagnosis, TheMessagesSayWhatToDo) {
  // The literal is in two parts because a hex escape takes as many hex digits as follow: in one
  // piece, \xBF would swallow the 'a'.
  const std::vector<Diagnosis> mark = diagnosed("\xEF\xBB\xBF" "a,b\r\n");
  ASSERT_EQ(mark.size(), 1u);
  EXPECT_NE(mark[0].message.find("\\ufeff"), std::string::npos);
  EXPECT_EQ(adviceOf(mark[0], "in.csv"), mark[0].message + "; 'tabrik prepare in.csv' writes a copy that the module "
                                                            "reads as meant");
  const std::vector<Diagnosis> big = diagnosed("\xFE\xFF" "\0a\0,\0b", true);
  ASSERT_EQ(big.size(), 1u);
  EXPECT_NE(big[0].message.find("UTF-16 text (big-endian)"), std::string::npos) << big[0].message;
  EXPECT_NE(diagnosed(utf32("a,b\r\n", false))[0].message.find("UTF-32 text (big-endian)"), std::string::npos);
  // The 2,5 matters here: divided at commas, the second line becomes "1;2" and "5", which is what
  // the message about decimal commas describes.
  const std::vector<Diagnosis> semicolons = diagnosed("a;b\r\n1;2,5\r\n");
  ASSERT_EQ(semicolons.size(), 1u);
  EXPECT_NE(semicolons[0].message.find("so it splits numbers at their decimal commas"), std::string::npos);
  // Each finding that prepare mends says so; the others say what to do themselves.
  for (const std::string& bytes :
       {std::string("\xEF\xBB\xBF" "a,b\r\n"), "\xFF\xFE" + utf16le("a,b\r\n"), utf32("a,b\r\n", true),
        std::string("a;b\r\n1;2\r\n"), std::string("a\tb\r\n1\t2,5\r\n"), std::string("a,b\n1,\"x\r\ny\"\n")}) {
    SCOPED_TRACE(bytes);
    // Picks the reading under which each fixture is in trouble. The files that begin with a mark
    // and the one with tabs are taken as CSV; the UTF-32, semicolon and LF fixtures begin with 'a'
    // and hold no tab, so they are taken as divided at tabs.
    const std::vector<Diagnosis> found = diagnosed(bytes, bytes.find('\t') != std::string::npos || bytes[0] != 'a');
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(found[0].prepareMends);
  }
  EXPECT_FALSE(diagnosed("id,a\r\n1,\"x\r\n2,b\r\n")[0].prepareMends) << "a quotation mark never closed";
}

// What the module makes of a file separated otherwise, as it reads it: each line one field, or
// fields divided at the format's delimiter in the text.
TEST(Diagnosis, AnotherDelimiterIsSaidWithWhatTheModuleMakesOfIt) {
  struct Case {
    const char* name;
    std::string bytes;
    bool comma;
    // The whole message, compared for equality and not searched for a part, so a change of wording
    // in the diagnosis has to be made here too.
    std::string says;
  } cases[] = {
      {"semicolons, plain text", "Termin;Cena\r\nJab\xC5\x82ko;3\r\n", false,
       "the fields of each line are separated by semicolons: the module divides fields at tabs only, so it reads "
       "each line as one field"},
      {"semicolons, read as CSV", "Termin;Cena\r\nJab\xC5\x82ko;3\r\n", true,
       "the fields of each line are separated by semicolons, as spreadsheets save \"CSV\" in locales with a "
       "decimal comma: the module divides fields at commas only, so it reads each line as one field"},
      {"vertical bars beside tabs", "a|b|c\tx\r\n1|2|3\ty\r\n", false,
       "the fields of each line are separated by vertical bars (|): the module divides fields at tabs only, so "
       "the vertical bars (|) stay in the text of its fields"},
      {"tabs taken as CSV", "Termin\tCena\r\nJab\xC5\x82ko\t3,50\r\n", true,
       "the fields of each line are separated by tabs: the module divides fields at commas only, so it splits "
       "numbers at their decimal commas"},
      {"a stray quotation mark", "A,B\",C\r\nD,E,F\r\n", false,
       "the fields of each line are separated by commas, which recognition did not see: the quotation mark at "
       "line 1 (offset 3) stands inside a field, and recognition takes it to open a quoted stretch that hides "
       "the commas after it, so the module reads each line as one field; --format csv reads the file as CSV"},
      {"LF lines whose only CR is quoted", "id,text\n1,\"a\r\nb\"\n2,c\n", true,
       "its lines end with LF alone (its only CRs stand inside quoted fields), which the module reads as text: it "
       "ends a line only at a CR, so the records run into each other"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const std::vector<Diagnosis> found = diagnosed(each.bytes, each.comma);
    // Stops the test when the count differs, since the next line reads the first element.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].message, each.says);
  }
}

// Under a code page of characters of two bytes, a byte of UTF-8 that is one of its lead bytes
// takes the delimiter, quotation mark or line end after it: found with its place. Text of that
// code page never has such a trail byte, and a code page of one byte finds nothing.
TEST(Diagnosis, ALeadByteOfTheAnsiCodePageThatSwallowsADelimiterIsFound) {
  // Three letters end in a lead byte of 932, but only the first stands before a delimiter: 0x81
  // takes the 'u' of the surname and the last 0x82 takes a 'y', neither of which divides anything.
  // Hence one finding, at offset 4, after "imi" and 0xC4.
  const std::string polish = "imi\xC4\x99,nazwisko\r\nZofia,\xC5\x81ukasiewicz\r\nJan,Ma\xC5\x82y\r\nx,y\r\n";
  const std::vector<Diagnosis> found = diagnosed(polish, true, shiftJis());
  ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::swallowedByLeadByte});
  EXPECT_NE(found[0].message.find("the ANSI code page is 932"), std::string::npos) << found[0].message;
  // U+0119 is C4 99: 0x99 is a lead byte of 932 and takes the comma after it.
  EXPECT_NE(found[0].message.find("the byte 0x99 at line 1 (offset 4) begins one of them and swallows the comma"),
            std::string::npos)
      << found[0].message;
  EXPECT_NE(found[0].message.find("pl_PL.UTF-8"), std::string::npos);
  // 0x82 pairs with 0xA0 and 0x83 with 0x41, so the comma and the line end each come after a
  // complete character.
  EXPECT_EQ(kindsOf(diagnosed("\x82\xA0,\x83\x41\r\na,b\r\n", true, shiftJis())), std::vector<Kind>{})
      << "Shift JIS text itself";
  // The same bytes as above without lead bytes: the finding depends on the code page as well as on
  // the file.
  EXPECT_EQ(kindsOf(diagnosed(polish)), std::vector<Kind>{}) << "a code page of one byte";
  // U+0142 is C5 82: 0x82 takes the CR that ends the line.
  EXPECT_NE(diagnosed("x,Ma\xC5\x82\r\nc,d\r\n", true, shiftJis())[0].message.find("0x82 at line 1 (offset 5) begins one "
                                                                              "of them and swallows the line end"),
            std::string::npos);
  // Here the byte taken is a quotation mark, and the swallowed mark is the one finding reported.
  EXPECT_EQ(kindsOf(diagnosed("a\x82\"b\r\nc,d\r\n", true, shiftJis())), std::vector<Kind>{Kind::swallowedByLeadByte});
}

TEST(Diagnosis, AFileThatCannotBeReadIsSaidSo) {
  ScratchFolder folder;
  std::vector<Diagnosis> found;
  std::string error;
  // Calls diagnoseFile itself, because diagnosed() expects the read to succeed. The path is only
  // named and nothing is written there, so opening it fails and the reason comes back in error.
  EXPECT_FALSE(diagnoseFile(folder.path("missing.csv"), true, AnsiCodePage{}, found, error));
  EXPECT_EQ(error, "the file cannot be opened");
}

}  // namespace
}  // namespace tabrik::tool
