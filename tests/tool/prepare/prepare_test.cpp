// tabrik prepare run in-process against the built module: one small file of each kind that
// spreadsheets and programs write, with the records that the module must read from what
// prepare made of it; the refusals; and the read-back catching a difference.
#include <gtest/gtest.h>


#include "cli.h"
#include "prepare_command.h"
#include "../tabrik_run.h"
#include "testfiles.h"

namespace tabrik::tool {
namespace {

// ASCII text in a form of UTF-16 or UTF-32 (unit bytes a character) with its byte order mark.
std::string wide(const std::string& ascii, std::size_t unit, bool bigEndian) {
  // Holds raw bytes, zero bytes included: in UTF-16 or UTF-32 each ASCII character carries at
  // least one, so the text has to travel as a std::string with its length and not as a C string.
  std::string bytes;
  // The mark is put in front as an ordinary character, so the loop gives it the same byte order as
  // the text: FF FE for UTF-16 LE, FE FF for UTF-16 BE, FF FE 00 00 for UTF-32 LE. The input must
  // be ASCII, because each char is widened as it stands; a byte above 0x7F would not become the
  // character it is part of.
  for (char32_t c : U"\uFEFF" + std::u32string(ascii.begin(), ascii.end())) {
    for (std::size_t index = 0; index < unit; ++index) {
      // Picks which byte of the character goes out at this place. For 'a' (0x61) in two bytes,
      // little endian shifts by 0 and then 8, giving 61 00; big endian shifts by 8 and then 0,
      // giving 00 61.
      const std::size_t shift = 8 * (bigEndian ? unit - 1 - index : index);
      bytes += char((c >> shift) & 0xFF);
    }
  }
  return bytes;
}
// Little endian, the form that the "UTF-16 LE with BOM" kind expects prepare to report.
std::string utf16(const std::string& ascii) { return wide(ascii, 2, false); }

// The records as `tabrik import --encoding utf-8` prints them, after its line of names.
struct Kind {
  const char* name;
  std::string bytes;
  // Placed after the fixed arguments of the run, so a kind can name its delimiter or character
  // set; empty where prepare has to find both by itself.
  std::vector<std::string> arguments;  // more for prepare
  // Compared whole, so each record ends with a line feed. Keys are field numbers from 1, and an
  // empty field has no key: the first line of the pandas index kind, ",count", is expected as
  // {"2":"count"}.
  const char* records;
  // Words that must occur somewhere in what prepare prints on its standard output.
  const char* reportHas;
};

const std::vector<Kind>& kinds() {
  // Built on the first call and kept, so the reference stays valid. A hex escape in a literal
  // takes in every hex digit after it, which is why some literals are split: "\xe1" "cs" is the
  // byte E1 and then "cs", while "\xe1cs" would take the c into the escape. Keep the split
  // wherever a letter from a to f or a digit follows.
  static const std::vector<Kind> table = {
      {"excel-pl semicolons, decimal commas, windows-1250", "Termin;Cena\r\nJab\xB3ko;3,50\r\nGruszka;4,20\r\n", {},
       "{\"1\":\"Termin\",\"2\":\"Cena\"}\n{\"1\":\"Jabłko\",\"2\":\"3,50\"}\n{\"1\":\"Gruszka\",\"2\":\"4,20\"}\n",
       "semicolons \xE2\x86\x92 commas"},
      {"excel text, tabs and decimal commas", "Nazwa\tCena\tIlo\x9C\xE6\r\nJab\xB3ko\t3,50\t1,5\r\n\xAF\xF3\xB3w\t4,20\t2\r\n", {},
       "{\"1\":\"Nazwa\",\"2\":\"Cena\",\"3\":\"Ilość\"}\n{\"1\":\"Jabłko\",\"2\":\"3,50\",\"3\":\"1,5\"}\n"
       "{\"1\":\"Żółw\",\"2\":\"4,20\",\"3\":\"2\"}\n",
       "tabs kept"},
      {"excel CSV UTF-8 with its byte order mark", "\xEF\xBB\xBFImi\xC4\x99;Miasto\r\nZofia;Krak\xC3\xB3w\r\n", {},
       "{\"1\":\"Imię\",\"2\":\"Miasto\"}\n{\"1\":\"Zofia\",\"2\":\"Kraków\"}\n", "UTF-8 with BOM"},
      {"excel Unicode Text, UTF-16 LE with tabs", utf16("Name\tNote\r\nx\t\"a\tb\"\r\ny\t\"say \"\"hi\"\"\"\r\n"), {},
       "{\"1\":\"Name\",\"2\":\"Note\"}\n{\"1\":\"x\",\"2\":\"a\\tb\"}\n{\"1\":\"y\",\"2\":\"say \\\"hi\\\"\"}\n",
       "UTF-16 LE with BOM"},
      {"UTF-16 BE with its byte order mark", wide("a;b\r\nc;d\r\n", 2, true), {},
       "{\"1\":\"a\",\"2\":\"b\"}\n{\"1\":\"c\",\"2\":\"d\"}\n", "UTF-16 BE with BOM"},
      {"UTF-32 LE with its byte order mark", wide("a,b\nc,d\n", 4, false), {},
       "{\"1\":\"a\",\"2\":\"b\"}\n{\"1\":\"c\",\"2\":\"d\"}\n", "UTF-32 LE with BOM"},
      {"pandas, LF, a line end inside quotes", "id,text\n1,\"a\nb\"\n2,\"x, y\"\n", {},
       "{\"1\":\"id\",\"2\":\"text\"}\n{\"1\":\"1\",\"2\":\"a\\nb\"}\n{\"1\":\"2\",\"2\":\"x, y\"}\n", "LF \xE2\x86\x92 CR LF"},
      {"pipes", "a|b|c\nd|e, f|g\n", {}, "{\"1\":\"a\",\"2\":\"b\",\"3\":\"c\"}\n{\"1\":\"d\",\"2\":\"e, f\",\"3\":\"g\"}\n",
       "pipes \xE2\x86\x92 commas"},
      {"excel's sep= line", "sep=;\r\na;b\r\n1,5;2\r\n", {}, "{\"1\":\"a\",\"2\":\"b\"}\n{\"1\":\"1,5\",\"2\":\"2\"}\n",
       "sep= line dropped"},
      {"backslash escapes", "a,b\n\"x \\\"y\\\"\",z\n1,2\n", {},
       "{\"1\":\"a\",\"2\":\"b\"}\n{\"1\":\"x \\\"y\\\"\",\"2\":\"z\"}\n{\"1\":\"1\",\"2\":\"2\"}\n", "backslash escapes"},
      {"one line", "Termin;Cena\r\n", {}, "{\"1\":\"Termin\",\"2\":\"Cena\"}\n", "two empty lines added"},
      {"one column of decimal commas", "Cena\r\n3,50\r\n4,20\r\n12\r\n", {},
       "{\"1\":\"Cena\"}\n{\"1\":\"3,50\"}\n{\"1\":\"4,20\"}\n{\"1\":\"12\"}\n", "TSV"},
      {"ragged rows", "a,b\nc,d,e\nf,g\n", {},
       "{\"1\":\"a\",\"2\":\"b\"}\n{\"1\":\"c\",\"2\":\"d\",\"3\":\"e\"}\n{\"1\":\"f\",\"2\":\"g\"}\n", "widest of 3"},
      {"CR line ends", "a,b\rc,d\r", {}, "{\"1\":\"a\",\"2\":\"b\"}\n{\"1\":\"c\",\"2\":\"d\"}\n", "CR \xE2\x86\x92 CR LF"},
      {"windows-1251 with semicolons", "\xC3\xEE\xF0\xEE\xE4;\xD6\xE5\xED\xE0\n\xCC\xEE\xF1\xEA\xE2\xE0;1,5\n\xCA\xE8\xE5\xE2;2,25\n",
       {},
       "{\"1\":\"Город\",\"2\":\"Цена\"}\n{\"1\":\"Москва\",\"2\":\"1,5\"}\n{\"1\":\"Киев\",\"2\":\"2,25\"}\n",
       "windows-1251"},
      {"cp932 from a Japanese Excel",
       "\x93\x8c\x8b\x9e,\x91\xe5\x8d\xe3,\x8b\x9e\x93\x73\r\n\x82\xe8\x82\xf1\x82\xb2,\x82\xc8\x82\xb5,"
       "\x83\x52\x81\x5b\x83\x71\x81\x5b\r\n",
       {},
       "{\"1\":\"東京\",\"2\":\"大阪\",\"3\":\"京都\"}\n{\"1\":\"りんご\",\"2\":\"なし\",\"3\":\"コーヒー\"}\n",
       "cp932 (guessed)"},
      {"ISO-8859-2 from a Hungarian script, read by the ANSI code page of its script",
       "N\xe9v,V\xe1ros\nKov\xe1" "cs \xc1rp\xe1" "d,Gy\xf5r\nSz\xfb" "cs,P\xe9" "cs\n", {},
       "{\"1\":\"Név\",\"2\":\"Város\"}\n{\"1\":\"Kovács Árpád\",\"2\":\"Győr\"}\n{\"1\":\"Szűcs\",\"2\":\"Pécs\"}\n",
       "windows-1250 (the ANSI code page)"},
      {"ISO-8859-2 from a Polish script, which the detector takes for another set of its script",
       "Nazwa;Ilo\xB6\xE6\n\xAC\x72\xF3\x64\xB3o;5\n\xA6\x63ie\xBF\x6B\x61;2\n", {},
       "{\"1\":\"Nazwa\",\"2\":\"Ilość\"}\n{\"1\":\"Źródło\",\"2\":\"5\"}\n{\"1\":\"Ścieżka\",\"2\":\"2\"}\n",
       "ISO-8859-2 (guessed)"},
      {"a script's TSV, whose quotation marks are text", "Term\tNote\nA\t\"Best\" offer\nB\t5\" screen\n", {},
       "{\"1\":\"Term\",\"2\":\"Note\"}\n{\"1\":\"A\",\"2\":\"\\\"Best\\\" offer\"}\n{\"1\":\"B\",\"2\":\"5\\\" screen\"}\n",
       "quoting: none"},
      {"backslash escapes of backslashes alone", "path,n\n\"C:\\\\Temp\\\\a.txt\",1\n\"D:\\\\x\",2\n", {},
       "{\"1\":\"path\",\"2\":\"n\"}\n{\"1\":\"C:\\\\Temp\\\\a.txt\",\"2\":\"1\"}\n{\"1\":\"D:\\\\x\",\"2\":\"2\"}\n",
       "backslash escapes"},
      {"semicolons between texts that hold commas as prose does",
       "Kowalski, Jan;Krak\xC3\xB3w, Polska\r\nNowak, Anna;Gda\xC5\x84sk, Polska\r\n", {},
       "{\"1\":\"Kowalski, Jan\",\"2\":\"Kraków, Polska\"}\n{\"1\":\"Nowak, Anna\",\"2\":\"Gdańsk, Polska\"}\n",
       "semicolon-separated"},
      {"a list of one column, a colon or a tab in one of its lines",
       "Termin\r\nJab\xC5\x82ko\r\nUwaga: pilne\r\nR\xC3\xB3\xC5\xBC" "a\tkwiat\r\nGruszka\r\n", {},
       "{\"1\":\"Termin\"}\n{\"1\":\"Jabłko\"}\n{\"1\":\"Uwaga: pilne\"}\n{\"1\":\"Róża\\tkwiat\"}\n{\"1\":\"Gruszka\"}\n",
       "the widest of 1 field"},
      {"ragged rows, double quotes around a comma and apostrophes inside names",
       "Name,Price,Qty\r\nO'Brien\r\n\"Smith, John\",19%\r\napple,87%,O'Brien\r\n", {},
       "{\"1\":\"Name\",\"2\":\"Price\",\"3\":\"Qty\"}\n{\"1\":\"O'Brien\"}\n{\"1\":\"Smith, John\",\"2\":\"19%\"}\n"
       "{\"1\":\"apple\",\"2\":\"87%\",\"3\":\"O'Brien\"}\n",
       "quoting: double quotes, doubled inside"},
      {"a list with a Windows path, which no backslash escaping reads better",
       "Termin\r\npear\r\n\"Smith, John\"\r\nC:\\Users\\jan\r\n\"a, b\"\r\napple\r\n", {},
       "{\"1\":\"Termin\"}\n{\"1\":\"pear\"}\n{\"1\":\"Smith, John\"}\n{\"1\":\"C:\\\\Users\\\\jan\"}\n{\"1\":\"a, b\"}\n"
       "{\"1\":\"apple\"}\n",
       "doubled inside"},
      {"pandas, its index and one column of whole numbers", ",count\n0,10\n1,22\n2,20\n3,9\n4,74\n5,77\n", {},
       "{\"2\":\"count\"}\n{\"1\":\"0\",\"2\":\"10\"}\n{\"1\":\"1\",\"2\":\"22\"}\n{\"1\":\"2\",\"2\":\"20\"}\n"
       "{\"1\":\"3\",\"2\":\"9\"}\n{\"1\":\"4\",\"2\":\"74\"}\n{\"1\":\"5\",\"2\":\"77\"}\n",
       "comma-separated"},
      {"Google Sheets, CR LF records with LF inside a quoted cell", "Nazwa,Opis\r\nA,\"jeden\ndwa\"\r\nB,\"x \"\"y\"\"\"\r\n", {},
       "{\"1\":\"Nazwa\",\"2\":\"Opis\"}\n{\"1\":\"A\",\"2\":\"jeden\\ndwa\"}\n{\"1\":\"B\",\"2\":\"x \\\"y\\\"\"}\n",
       "commas kept"},
      {"already in the module's form", "\"a\",\"b\"\r\n\"c \"\"d\"\"\",\"e\"\r\n", {},
       "{\"1\":\"a\",\"2\":\"b\"}\n{\"1\":\"c \\\"d\\\"\",\"2\":\"e\"}\n", "commas kept"},
      {"a delimiter named", "a;b,c\r\nd;e,f\r\n", {"--delimiter", "comma"},
       "{\"1\":\"a;b\",\"2\":\"c\"}\n{\"1\":\"d;e\",\"2\":\"f\"}\n", "comma-separated"},
      {"a character set named", "a,\xE9t\xE9\r\nb,c\r\n", {"--from-encoding", "windows-1252"},
       "{\"1\":\"a\",\"2\":\"été\"}\n{\"1\":\"b\",\"2\":\"c\"}\n", "windows-1252 (as given)"},
  };
  return table;
}

// Valid UTF-8 well past the sample that finds the character set, then a byte that is not.
std::string invalidFarOn() {
  std::string bytes;
  // Each line is 10 bytes, so the bad byte comes after 400000 valid ones. The literal is split
  // before the f, which would otherwise be read as part of the escape \xA9.
  for (int line = 0; line < 40000; ++line) bytes += "abc,d\xC3\xA9" "f\r\n";
  return bytes + "x\xFF,y\r\n";
}

std::string recordsOf(const std::string& jsonLines) {
  // Cuts after the first line feed. Output without one is returned whole, so a failed comparison
  // shows what was printed instead of an empty text.
  const std::size_t names = jsonLines.find('\n');
  return names == std::string::npos ? jsonLines : jsonLines.substr(names + 1);
}

TEST(Prepare, HasHelpAndIsListed) {
  const Outcome help = tabrik({"prepare", "--help"});
  EXPECT_EQ(help.exit, exitSuccess);
  // rfind with position 0 can match only at the very start, so this asks that the help begins with
  // the usage line.
  EXPECT_EQ(help.out.rfind("usage: tabrik prepare IN [OUT]", 0), 0u) << help.out;
  EXPECT_NE(tabrik({"--help"}).out.find("prepare IN [OUT]"), std::string::npos);
  EXPECT_EQ(tabrik({"prepare"}).exit, exitUsage);
  // A delimiter may be a word such as "comma", as one of the kinds gives it, but two arbitrary
  // letters are a usage error.
  EXPECT_EQ(tabrik({"prepare", "a", "--delimiter", "ab"}).exit, exitUsage);
}

TEST(Prepare, EachKindReadsAsItsAuthorMeant) {
  // One folder serves all kinds under the same two names, so from the second kind on prepare meets
  // the output of the kind before and has to replace it.
  ScratchFolder folder;
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string in = folder.write("in.txt", kind.bytes);
    const std::string out = folder.path("out.txt");
    // UTF-8 is asked for because the kinds include Cyrillic and Japanese text. Without the option
    // the output is in the ANSI code page, and a character that this cannot hold is refused.
    std::vector<std::string> arguments = {"prepare", in, out, "--encoding", "utf-8"};
    arguments.insert(arguments.end(), kind.arguments.begin(), kind.arguments.end());
    const Outcome prepared = tabrik(arguments);
    // A failed ASSERT leaves the whole test, so the kinds after this one are not run; the EXPECT
    // checks below let the loop go on.
    ASSERT_EQ(prepared.exit, exitSuccess) << prepared.err;
    EXPECT_NE(prepared.out.find(kind.reportHas), std::string::npos) << prepared.out;
    EXPECT_NE(prepared.out.find("every field read back as in the source"), std::string::npos) << prepared.out;
    // Prepare's own read-back is not taken as proof: the output is read again by the import
    // command, and its records are compared with the expected ones written out in the table.
    const Outcome imported = tabrik({"import", out, "--encoding", "utf-8"});
    ASSERT_EQ(imported.exit, exitSuccess) << imported.err;
    EXPECT_EQ(recordsOf(imported.out), kind.records);
  }
}

TEST(Prepare, WritesTheAnsiCodePageBesideTheInputByDefault) {
  ScratchFolder folder;
  const std::string in = folder.write("ceny.csv", "Termin;Cena\r\nJab\xC5\x82ko;3,50\r\n");
  const Outcome prepared = tabrik({"prepare", in});
  ASSERT_EQ(prepared.exit, exitSuccess) << prepared.err;
  // The expected set and the byte B3 below hold where the ANSI code page is windows-1250.
  EXPECT_NE(prepared.out.find("CSV in windows-1250 (the ANSI code page)"), std::string::npos) << prepared.out;
  // The name comes from the input's, with "prepared" before the extension. Every field is quoted,
  // which keeps the decimal comma of 3,50 inside its field, and the two UTF-8 bytes C5 82 become
  // the single byte B3.
  EXPECT_EQ(readBytes(folder.path("ceny.prepared.csv")), "\"Termin\",\"Cena\"\r\n\"Jab\xB3ko\",\"3,50\"\r\n");
  // The input must keep its bytes, since the output is written beside it in the same folder.
  EXPECT_EQ(readBytes(in), "Termin;Cena\r\nJab\xC5\x82ko;3,50\r\n");
}

// Each case must end with its own exit code, say the listed words and leave no output. In the
// ambiguous one, "a,b;c" splits into two fields by comma and by semicolon alike, so both choices
// must be offered. The invalid byte is tried with the default output set and with UTF-8, so a
// source already in the output's set must be checked as well.
TEST(Prepare, Refusals) {
  ScratchFolder folder;
  const struct {
    const char* name;
    std::string bytes;
    int exit;
    // Each must occur in the error output; their order there is not checked.
    std::vector<const char*> says;
    // The default lets a case leave this member out.
    std::vector<std::string> more = {};  // for prepare
  } cases[] = {
      {"a character that the output cannot hold", "a,b\r\n\xD0\x96,c\r\n", exitInvalidInput,
       {"line 2, field 1", "U+0416", "--encoding utf-8", "nothing was written"}},
      {"not text", std::string("a,b\r\n\x01\x02,c\r\n", 11), exitNotDelimited, {"not text", "U+0001"}},
      {"an ambiguous dialect", "a,b;c\r\n", exitNotDelimited, {"--delimiter ','", "--delimiter ';'"}},
      {"an empty file", "", exitNotDelimited, {"empty"}},
      {"a byte that is not UTF-8 far past the sample", invalidFarOn(), exitInvalidInput,
       {"line 40001, field 1: the byte 0xFF is not text in UTF-8", "--from-encoding"}},
      {"the same, written as UTF-8", invalidFarOn(), exitInvalidInput,
       {"line 40001, field 1: the byte 0xFF is not text in UTF-8", "--from-encoding"}, {"--encoding", "utf-8"}},
  };
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.name);
    const std::string in = folder.write("in.csv", refused.bytes);
    const std::string out = folder.path("out.csv");
    std::vector<std::string> arguments = {"prepare", in, out};
    arguments.insert(arguments.end(), refused.more.begin(), refused.more.end());
    const Outcome prepared = tabrik(arguments);
    EXPECT_EQ(prepared.exit, refused.exit);
    for (const char* words : refused.says) EXPECT_NE(prepared.err.find(words), std::string::npos) << prepared.err;
    // No case may create the output, so the shared name stays free; a file left by one case would
    // make the cases after it fail here too.
    EXPECT_FALSE(fileExists(out));
  }
}

TEST(Prepare, TheReadBackCatchesADifference) {
  ScratchFolder folder;
  const std::string in = folder.write("in.csv", "a;b\r\nc;d\r\ne;f\r\n");
  const std::string out = folder.path("out.csv");
  // Changes one field while prepare compares: record 2, field 2 goes from "d" to "dx". Records and
  // fields count from 1 and the first line counts as a record, so this is the line "c;d".
  alterComparedField([](std::uint64_t record, std::size_t field, std::string& text) {
    if (record == 2 && field == 2) text += "x";
  });
  const Outcome prepared = tabrik({"prepare", in, out});
  // Cleared before the checks, because the runs are in-process and a hook left in place would
  // alter the comparisons of later tests.
  alterComparedField(nullptr);
  EXPECT_EQ(prepared.exit, exitMisread);
  // The module's side is still "d", so the altered text is the one that stands for the source. The
  // match stops before the source's value.
  EXPECT_NE(prepared.err.find("record 2 (line 2 of the source), field 2: the module reads \"d\", the source has"),
            std::string::npos)
      << prepared.err;
  EXPECT_NE(prepared.err.find("nothing was written"), std::string::npos);
  // A difference found in the read-back must leave nothing under the requested name.
  EXPECT_FALSE(fileExists(out));
}

}  // namespace
}  // namespace tabrik::tool
