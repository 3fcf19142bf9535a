// The tabrik subcommands run in-process against the built module: their normal paths on the
// shipped examples, their messages and exit codes for real failures, and the byte-exact trip of
// records through JSON and back.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <regex>

#include "cli.h"
#include "command_table.h"
#include "encoding.h"
#include "tabrik/module.h"
#include "heldopen.h"
#include "tabrik_run.h"
#include "testfiles.h"

#ifndef _WIN32
#include <standin_control.h>
#endif

namespace tabrik::tool {
namespace {

// Runs the tool's subcommands in-process and holds each run to its exit code, standard output,
// standard error and the files it leaves. Most tests are tables of cases: a case gives the
// arguments, the text for standard input and the exact bytes expected, and a loop passes them to
// tabrik(), whose further arguments say whether standard error is a terminal, which module to load
// and how large standard input is. Inputs come from the shipped examples or from a ScratchFolder
// of the test's own. The round-trip tests chain runs, feeding what import printed to export, so
// the ordering of their steps matters.
std::string example(const std::string& name) { return std::string(TABRIK_EXAMPLES) + "/" + name; }

// Gives the bytes of a stored result. people.jsonl is shared by three tests (the plain import, the
// import after the trip through TSV and back, and the import from standard input), so a change to
// it must hold for all three.
std::string expected(const std::string& name) { return readBytes(std::string(TABRIK_EXPECTED) + "/" + name); }

// The commands come from their tables: each has a help page that names every option of its
// table and its exit codes, and a line in the overview.
TEST(Tool, EveryCommandHasHelp) {
  // The list is compared in order, so a command that is added, renamed or moved in the table needs
  // the same change here.
  std::vector<std::string> names;
  for (const Command* command : commands()) names.push_back(command->page().name);
  EXPECT_EQ(names, (std::vector<std::string>{"formats", "recognize", "import", "stats", "export", "convert",
                                             "line-ends", "prepare"}));
  const std::string overviewText = tabrik({"--help"}).out;
  for (const Command* command : commands()) {
    const std::string name = command->page().name;
    SCOPED_TRACE(name);
    Outcome outcome = tabrik({name, "--help"});
    EXPECT_EQ(outcome.exit, exitSuccess);
    // rfind with position 0 can match at the start alone, so a result of 0 means that the page
    // begins with this text. The same idiom tests prefixes of error messages further down.
    EXPECT_EQ(outcome.out.rfind("usage: tabrik " + name, 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.err, "");
    // The line break and two blanks tie the option's name to the start of a line in the option
    // list; a mention in running text would not satisfy the search.
    for (const OptionLine& option : command->options())
      EXPECT_NE(outcome.out.find("\n  " + std::string(option.name)), std::string::npos) << option.name;
    EXPECT_NE(outcome.out.find("exit status:\n  0  success\n"), std::string::npos);
    // The blank after the name makes the match end there, so a longer name that begins the same
    // way does not count.
    EXPECT_NE(overviewText.find("\n  " + name + " "), std::string::npos);
  }
  Outcome overview = tabrik({"--help"});
  EXPECT_EQ(overview.exit, exitSuccess);
  EXPECT_NE(overview.out.find("exit status:"), std::string::npos);
  // A call without arguments gives the same text as --help, but on standard error and with the
  // usage exit code.
  Outcome bare = tabrik({});
  EXPECT_EQ(bare.exit, exitUsage);
  EXPECT_EQ(bare.err, overview.out);
}

TEST(Tool, CommandLineMistakesExitWithUsage) {
  const std::string people = example("people.csv");
  // The file people.csv exists, so what is refused is the command line and not the file.
  // 18446744073709551616 is 2^64, one more than 64 bits hold: a parser that let it wrap would see
  // 0. 32768 is one above the largest signed 16-bit number and is refused here because
  // --module-positioning is given. The output names are relative, so a case that was accepted by
  // mistake would write into the working directory.
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"list"}, "tabrik: unknown command 'list'\nTry 'tabrik --help'.\n"},
      {{"import"}, "tabrik import: missing argument\nTry 'tabrik import --help'.\n"},
      {{"import", people, "--verbose"}, "tabrik import: unknown option '--verbose'\nTry 'tabrik import --help'.\n"},
      {{"import", people, "--output"}, "tabrik import: option '--output' needs a value\nTry 'tabrik import --help'.\n"},
      {{"import", people, "--output=xml"},
       "tabrik import: --output must be json or table, not 'xml'\nTry 'tabrik import --help'.\n"},
      {{"import", people, "--header=yes"}, "tabrik import: option '--header' takes no value\nTry 'tabrik import --help'.\n"},
      {{"import", people, "--record", "0"},
       "tabrik import: --record needs a record number from 1 up, not '0'\nTry 'tabrik import --help'.\n"},
      {{"import", people, "--record", "18446744073709551616"},
       "tabrik import: --record needs a record number from 1 up, not '18446744073709551616'\n"
       "Try 'tabrik import --help'.\n"},
      {{"import", people, "--record", "32768", "--module-positioning"},
       "tabrik import: --record needs a number from 1 to 32767 with --module-positioning, not '32768'\n"
       "Try 'tabrik import --help'.\n"},
      {{"import", people, "--record", "2", "--last"},
       "tabrik import: --record and --last name different records\nTry 'tabrik import --help'.\n"},
      {{"import", people, "--encoding", "ebcdic"},
       "tabrik import: unknown encoding 'ebcdic': the system's converter knows no such character set; name "
       "utf-8, a code page number or a set that the converter knows, such as windows-1250, iso-8859-2 or shift_jis\n"
       "Try 'tabrik import --help'.\n"},
      {{"import", people, "--width", "8"},
       "tabrik import: --width shortens the cells of --output table\nTry 'tabrik import --help'.\n"},
      {{"import", people, "--output", "table", "--width", "0"},
       "tabrik import: --width needs a number of columns from 1 up, not '0'\nTry 'tabrik import --help'.\n"},
      {{"convert", people, "out.tsv", "--to", "tsv", "--force=yes"},
       "tabrik convert: option '--force' takes no value\nTry 'tabrik convert --help'.\n"},
      {{"stats", people, people}, "tabrik stats: unexpected argument '" + people + "'\nTry 'tabrik stats --help'.\n"},
      {{"export", "out.csv"}, "tabrik export: --format csv|tsv is needed\nTry 'tabrik export --help'.\n"},
      {{"export", "out.csv", "--format", "xls"},
       "tabrik export: --format must be csv or tsv, not 'xls'\nTry 'tabrik export --help'.\n"},
      {{"convert", people, "out.tsv"}, "tabrik convert: --to csv|tsv is needed\nTry 'tabrik convert --help'.\n"},
      {{"formats", "extra"}, "tabrik formats: unexpected argument 'extra'\nTry 'tabrik formats --help'.\n"},
  };
  for (const Case& each : cases) {
    // The trace names the subcommand alone, which many cases share; the message in the failed
    // comparison tells which case it was.
    SCOPED_TRACE(each.arguments[0]);
    Outcome outcome = tabrik(each.arguments);
    EXPECT_EQ(outcome.exit, exitUsage);
    EXPECT_EQ(outcome.err, each.message);
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(Tool, FormatsListsTheCatalogueInTheModulesOwnWords) {
  // The tests run with LC_ALL=pl_PL.UTF-8: the module's texts come in code page 1250.
  Outcome outcome = tabrik({"formats"});
  // The module's ś is the single byte 0x9C in code page 1250 and must arrive as the UTF-8 bytes C5
  // 9B. Columns are padded by characters, not bytes: the CSV name has 41 characters in 42 bytes
  // and gets one blank more than the 42 characters of the TSV name. The literals are split after
  // \x9B because a hexadecimal escape runs on over following hex digits, and the c of the next
  // piece is one.
  EXPECT_EQ(outcome.exit, exitSuccess);
  EXPECT_EQ(outcome.out,
            "code  name                                        filter       extension  description\n"
            "----  ------------------------------------------  -----------  ---------  "
            "---------------------------------------------------------------------------------\n"
            "CSV   Warto\xC5\x9B" "ci oddzielone przecinkami (Windows)   *.CSV;*.TXT  CSV        "
            "Plik w formacie warto\xC5\x9B" "ci oddzielonych przecinkami (CSV) z danymi systemu Windows\n"
            "TSV   Warto\xC5\x9B" "ci oddzielone tabulatorami (Windows)  *.TXT;*.TSV  TXT        "
            "Plik w formacie warto\xC5\x9B" "ci oddzielonych tabulatorami (TSV) z danymi systemu Windows\n");
}

TEST(Tool, RecognizeTellsEachFileItsFormatOrWhyNot) {
  // One run over five files shows that a failure does not stop the ones after it: the recognized
  // files go to standard output, the refused ones to standard error in the order given. The last
  // path is never created. For the picture, the byte named is the seventh of the PNG signature 89
  // 50 4E 47 0D 0A 1A 0A, at offset 6.
  ScratchFolder folder;
  const std::string missing = folder.path("missing.csv");
  Outcome outcome = tabrik({"recognize", example("people.csv"), example("people.tsv"), example("lf-only.csv"),
                            example("pixel.png"), missing});
  EXPECT_EQ(outcome.out, example("people.csv") + ": CSV\n" + example("people.tsv") + ": TSV\n");
  EXPECT_EQ(outcome.err, "tabrik: " + example("lf-only.csv") +
                             ": not delimited text (405): lines must end with CR or CR LF, and this file's lines "
                             "end with LF alone; 'tabrik prepare " + example("lf-only.csv") +
                             "' writes a copy that the module reads as meant, or 'tabrik line-ends " +
                             example("lf-only.csv") + "' rewrites them as CR LF\n"
                             "tabrik: " + example("pixel.png") +
                             ": not delimited text (405): a binary byte (0x1A) at offset 6; the first 32000 bytes "
                             "must be text\n"
                             "tabrik: " + missing + ": file not found (-43)\n");
  EXPECT_EQ(outcome.exit, exitFileFailure) << "the worst failure decides";
  // Without the missing file the same picture gives the milder code, which shows that the code
  // above came from the missing file and not from the last kind of refusal met.
  EXPECT_EQ(tabrik({"recognize", example("people.csv"), example("pixel.png")}).exit, exitNotDelimited);
}

TEST(Tool, ImportPrintsTheNamesThenOneObjectPerRecord) {
  Outcome outcome = tabrik({"import", example("people.csv"), "--header"});
  EXPECT_EQ(outcome.exit, exitSuccess);
  EXPECT_EQ(outcome.out, expected("people.jsonl"));
  EXPECT_EQ(outcome.err, "");
  // The same records in windows-1250 give the same text.
  Outcome decoded = tabrik({"import", example("people-cp1250.csv"), "--header", "--encoding", "windows-1250"});
  // Equal output means that the bytes of code page 1250 were decoded before printing, since the
  // text printed is UTF-8 in both runs.
  EXPECT_EQ(decoded.out, outcome.out);
}

TEST(Tool, ImportAsATableAlignsTheColumns) {
  Outcome outcome = tabrik({"import", example("people.csv"), "--header", "--output", "table"});
  // Widths are counted in characters: Małgorzata takes 10 columns though it has 11 bytes. The CR
  // LF inside the second record's last field is shown as the four characters \r\n, which keeps a
  // record on one line of the table. The third record has no fourth field, and its line ends
  // without padding.
  EXPECT_EQ(outcome.exit, exitSuccess);
  EXPECT_EQ(outcome.out,
            "Imi\xC4\x99        Nazwisko             Miasto   Uwagi\n"
            "----------  -------------------  -------  ------------------------------------------------\n"
            "Zofia       \xC5\x81ukasiewicz          Krak\xC3\xB3w   Pisze \"Pana Tadeusza\" od nowa\n"
            "Grzegorz    Brz\xC4\x99" "czyszczykiewicz  \xC5\x81\xC3\xB3" "d\xC5\xBA     "
            "Chrz\xC4\x85szcz brzmi w trzcinie,\\r\\nw Szczebrzeszynie\n"
            "J\xC3\xB3zef       \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87                 Gda\xC5\x84sk\n"
            "Ma\xC5\x82gorzata  \xC5\x9Al\xC4\x99zak               Wroc\xC5\x82" "aw  \xC5\xB9r\xC3\xB3" "d\xC5\x82o: "
            "ankieta\n");
}

TEST(Tool, PositioningFlagsReachTheModesOfTheModule) {
  ScratchFolder folder;
  // With --header the first line gives the names and is not counted, so record 1 is x and record 3
  // is z. One letter per record makes the order of delivery readable in the output.
  const std::string path = folder.write("letters.csv", "name\r\nx\r\ny\r\nz\r\n");
  const std::string names = "{\"names\":[\"name\"],\"width\":1}\n";
  // --previous by itself begins at the last record and goes back to the first; together with
  // --record 2 it begins there, giving y and then x. The value of --record is tried both as the
  // next argument and after an equals sign.
  struct Case {
    std::vector<std::string> flags;
    std::string records;
  } cases[] = {
      {{}, "{\"1\":\"x\"}\n{\"1\":\"y\"}\n{\"1\":\"z\"}\n"},
      {{"--record", "2"}, "{\"1\":\"y\"}\n"},
      {{"--record=1"}, "{\"1\":\"x\"}\n"},
      {{"--last"}, "{\"1\":\"z\"}\n"},
      {{"--previous"}, "{\"1\":\"z\"}\n{\"1\":\"y\"}\n{\"1\":\"x\"}\n"},
      {{"--record", "2", "--previous"}, "{\"1\":\"y\"}\n{\"1\":\"x\"}\n"},
  };
  for (const Case& each : cases) {
    std::vector<std::string> arguments = {"import", path, "--header"};
    arguments.insert(arguments.end(), each.flags.begin(), each.flags.end());
    // The first three arguments are the same in each case, so a fourth is the case's first flag;
    // the case without flags is traced as "in order".
    SCOPED_TRACE(arguments.size() > 3 ? arguments[3] : "in order");
    Outcome outcome = tabrik(arguments);
    EXPECT_EQ(outcome.exit, exitSuccess);
    EXPECT_EQ(outcome.out, names + each.records);
  }
  Outcome beyond = tabrik({"import", path, "--header", "--record", "9"});
  EXPECT_EQ(beyond.exit, exitNoSuchRecord);
  // The names line is printed before the record is looked for, so it stands on standard output
  // even when the position does not exist.
  EXPECT_EQ(beyond.out, names);
  EXPECT_EQ(beyond.err, "tabrik: " + path + ": there is no record 9\n");
  // Recognition needs a CR before the last four bytes: empty lines after the header give one.
  const std::string empty = folder.write("empty.csv", "name\r\n\r\n\r\n");
  // The file has 10 bytes with its first CR at offset 4, before the last four at offsets 6 to 9.
  // With name and one line end alone it would have 6 bytes, the CR would lie within offsets 2 to
  // 5, and the run would end in a refusal to recognize the file instead of the missing record
  // meant here.
  Outcome none = tabrik({"import", empty, "--header", "--last"});
  EXPECT_EQ(none.exit, exitNoSuchRecord);
  EXPECT_EQ(none.err, "tabrik: " + empty + ": there is no last record\n");
  Outcome all = tabrik({"import", empty, "--header"});
  EXPECT_EQ(all.exit, exitSuccess) << "a file without records is no failure";
  EXPECT_EQ(all.out, names);
}

TEST(Tool, StatsDescribesTheFieldMapAndTheRecords) {
  Outcome outcome = tabrik({"stats", example("people.csv"), "--header"});
  EXPECT_EQ(outcome.exit, exitSuccess);
  // Lengths are bytes of field text, without delimiters or enclosing quotation marks. The longest
  // field is the verse of record 2: 47 bytes, with ą counted as two and the CR LF inside it as two
  // more. Record 2 then comes to 8 + 20 + 7 + 47 = 82 bytes. The header row is not among the 4
  // records.
  EXPECT_EQ(outcome.out,
            "format: CSV\n"
            "fields: 4\n"
            "number  name\n"
            "------  --------\n"
            "1       Imi\xC4\x99\n"
            "2       Nazwisko\n"
            "3       Miasto\n"
            "4       Uwagi\n"
            "records: 4\n"
            "widest record: 4 fields (record 1)\n"
            "narrowest record: 3 fields (record 3)\n"
            "longest field: 47 bytes (record 2, field 4)\n"
            "longest record: 82 bytes (record 2)\n");
  // Without --header the first line counts as a record, hence 5 instead of 4, and the names are
  // generated as Pole 1 and so on.
  Outcome generated = tabrik({"stats", example("people.tsv")});
  EXPECT_EQ(generated.exit, exitSuccess);
  EXPECT_NE(generated.out.find("format: TSV\nfields: 4\n"), std::string::npos);
  EXPECT_NE(generated.out.find("1       Pole 1\n"), std::string::npos);
  EXPECT_NE(generated.out.find("records: 5\n"), std::string::npos);
}

TEST(Tool, ExportWritesTheRecordsOfJsonLines) {
  ScratchFolder folder;
  // In CSV a field that is absent is written as nothing and an empty string as a pair of quotation
  // marks: {"2":"b"} gives a bare comma before "b", while ["",""] gives two pairs. A header row is
  // different, its absent name being written as a pair, and it sets the width: after three names,
  // ["x"] is filled up with two commas. In the tab format quotation marks appear around a field
  // with a blank at either end, a tab or a quotation mark inside, and an empty string is written
  // as nothing.
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    std::string input;
    std::string file;
  } cases[] = {
      {"header row", {"--format", "csv", "--header"}, "[\"a\",\"b\"]\n[\"1\",\"x y\"]\n",
       "\"a\",\"b\"\r\n\"1\",\"x y\"\r\n"},
      {"tab quoting",
       {"--format", "tsv"},
       "[\"a\",\" b\",\"c \",\"d\\te\",\"q\\\"q\",\"\"]\n",
       "a\t\" b\"\t\"c \"\t\"d\te\"\t\"q\"\"q\"\t\r\n\r\n\r\n"},
      {"fields by number",
       {"--format", "csv"},
       "{\"1\":\"a\",\"3\":\"c\"}\n{\"3\":\"c\",\"1\":\"a\"}\n{\"2\":\"b\"}\n[]\n[\"\",\"\"]\n",
       "\"a\",,\"c\"\r\n\"a\",,\"c\"\r\n,\"b\"\r\n\r\n\"\",\"\"\r\n"},
      {"escaped bytes", {"--format", "csv"}, "[\"\\udc9f\\u0142\"]\n", "\"\x9F\xC5\x82\"\r\n\r\n\r\n"},
      {"windows-1250", {"--format", "csv", "--encoding", "windows-1250"}, "[\"\xC5\x81\xC3\xB3" "d\xC5\xBA\"]\n",
       "\"\xA3\xF3" "d\x9F\"\r\n\r\n\r\n"},
      {"empty lines and CR LF", {"--format", "csv"}, "\r\n[\"a\"]\r\n\n", "\"a\"\r\n\r\n\r\n"},
      {"header by number", {"--format", "csv", "--header"}, "{\"1\":\"A\",\"3\":\"C\"}\n[\"x\"]\n",
       "\"A\",\"\",\"C\"\r\n\"x\",,\r\n"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // The cases share one path, so each export also has to replace what the last one wrote; bytes
    // left over from a longer file would fail the comparison.
    const std::string path = folder.path("out.txt");
    std::vector<std::string> arguments = {"export", path};
    arguments.insert(arguments.end(), each.flags.begin(), each.flags.end());
    Outcome outcome = tabrik(arguments, each.input);
    EXPECT_EQ(outcome.exit, exitSuccess) << outcome.err;
    EXPECT_EQ(outcome.out + outcome.err, "");
    EXPECT_EQ(readBytes(path), each.file);
  }
}

TEST(Tool, ExportOfInvalidInputSaysWhereAndLeavesTheFileAlone) {
  ScratchFolder folder;
  const std::string path = folder.write("kept.csv", "kept\r\n");
  struct Case {
    std::string input;
    std::string message;
    const char* encoding;
  } cases[] = {
      {"[1]\n", "line 1, field 1: expected a string, found a number", "utf-8"},
      {"\"a\"\n", "line 1: expected an array of strings or an object of fields, found a string", "utf-8"},
      {"{\"0\":\"a\"}\n", "line 1: the key \"0\" is not a field number from 1 to 32767", "utf-8"},
      {"{\"01\":\"a\"}\n", "line 1: the key \"01\" is not a field number from 1 to 32767", "utf-8"},
      {"{\"32768\":\"a\"}\n", "line 1: the key \"32768\" is not a field number from 1 to 32767", "utf-8"},
      {"{\"1\":\"a\",\"1\":\"b\"}\n", "line 1: field 1 is given twice", "utf-8"},
      {"{\"2\":null}\n", "line 1, field 2: expected a string, found null", "utf-8"},
      {"[\"a\\u0000\"]\n", "line 1, field 1: a zero byte cannot be written to delimited text", "utf-8"},
      {"[\"\\ud800\"]\n", "line 1, field 1: the character U+D800 cannot be written in utf-8", "utf-8"},
      {"[\"\xC5\x81\"]\n", "line 1, field 1: the character U+0141 cannot be written in windows-1252", "windows-1252"},
      {"[\"a\"\n", "line 1: expected ',' at column 5", "utf-8"},
      {"[\"\xFF\"]\n", "line 1: not valid UTF-8 at column 3", "utf-8"},
      {"[\"ok\"]\n\n[\n", "line 3: missing value at column 2", "utf-8"},
      {"{\"names\":[\"a\"],\"width\":40000}\n", "line 1: the width 40000 is not a number of fields from 0 to 32767",
       "utf-8"},
      {"{\"names\":[1]}\n", "line 1, names, field 1: expected a string, found a number", "utf-8"},
      {"{\"names\":[\"a\"]}\n{\"names\":[\"b\"]}\n", "line 2: the key \"names\" is not a field number from 1 to 32767",
       "utf-8"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.input);
    Outcome outcome = tabrik({"export", path, "--format", "csv", "--encoding", each.encoding}, each.input);
    EXPECT_EQ(outcome.exit, exitInvalidInput);
    EXPECT_EQ(outcome.err, "tabrik: standard input: " + each.message + "\n");
    EXPECT_EQ(readBytes(path), "kept\r\n");
  }
}

TEST(Tool, ConvertCsvToTsvAndBackKeepsTheRecords) {
  ScratchFolder folder;
  const std::string tsv = folder.path("people.tsv");
  const std::string csv = folder.path("people.csv");
  Outcome there = tabrik({"convert", example("people.csv"), tsv, "--to", "tsv", "--header"});
  EXPECT_EQ(there.exit, exitSuccess) << there.err;
  // The shipped TSV example is thus also the expected result of this conversion: a change to
  // either example needs the other brought in line.
  EXPECT_EQ(readBytes(tsv), readBytes(example("people.tsv")));
  Outcome back = tabrik({"convert", tsv, csv, "--to", "csv", "--header"});
  EXPECT_EQ(back.exit, exitSuccess) << back.err;
  // The way back is compared with a stored file and not with the CSV example, because the writer
  // uses quotation marks of its own: x,y comes out as "x","y". That the records are still the same
  // is checked by importing the copy.
  EXPECT_EQ(readBytes(csv), expected("people-exported.csv"));
  EXPECT_EQ(tabrik({"import", csv, "--header"}).out, expected("people.jsonl"));
}

TEST(Tool, FailuresAreSaidInWordsAndNumbersWithThePath) {
  ScratchFolder folder;
  const std::string missing = folder.path("missing.csv");
  const std::string held = folder.write("held.csv", "a,b\r\n");
  const std::string readOnly = folder.write("read-only.csv", "kept\r\n");
  // The attribute makes the write fail on a file that exists, and the test can then check that its
  // old contents survived.
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string noFolder = folder.path("no-such-folder/out.csv");
  const std::string headerOnly = folder.write("header-only.csv", "name,city\r\n");
  const std::string people = example("people.csv");
  // The holder sits in an optional so that the test can let go of the file before the end of its
  // scope. The assertion stops the test if the file is not really held, since the cases about a
  // file in use would then mean nothing.
  std::optional<HeldOpen> holder(std::in_place, held);
  ASSERT_TRUE(holder->held());
  // Failures are tried on both sides: the missing and the held file as input, and the held file,
  // the read-only one and the absent folder as output, there with a good input so that the output
  // alone can be at fault. header-only.csv has 11 bytes with its CR at offset 9, inside the last
  // four at offsets 7 to 10, which is why it is not recognized.
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
    int exit;
  } cases[] = {
      {{"import", missing}, "tabrik: " + missing + ": file not found (-43)\n", exitFileFailure},
      {{"stats", missing}, "tabrik: " + missing + ": file not found (-43)\n", exitFileFailure},
      {{"convert", missing, folder.path("x.tsv"), "--to", "tsv"}, "tabrik: " + missing + ": file not found (-43)\n",
       exitFileFailure},
      {{"import", held}, "tabrik: " + held + ": file is in use by another program (-45): close it in the program that holds it open (a "
                                 "spreadsheet holds the files that it shows), or work on a copy\n", exitFileFailure},
      {{"convert", people, held, "--to", "csv"}, "tabrik: " + held + ": file is in use by another program (-45): close it in the program that holds it open (a "
                                 "spreadsheet holds the files that it shows), or work on a copy\n",
       exitFileFailure},
      {{"import", example("pixel.png")},
       "tabrik: " + example("pixel.png") +
           ": not delimited text (405): a binary byte (0x1A) at offset 6; the first 32000 bytes must be text\n",
       exitNotDelimited},
      {{"stats", example("lf-only.csv")},
       "tabrik: " + example("lf-only.csv") +
           ": not delimited text (405): lines must end with CR or CR LF, and this file's lines end with LF alone; "
           "'tabrik prepare " + example("lf-only.csv") + "' writes a copy that the module reads as meant, or "
           "'tabrik line-ends " + example("lf-only.csv") + "' rewrites them as CR LF\n",
       exitNotDelimited},
      {{"recognize", headerOnly},
       "tabrik: " + headerOnly +
           ": not delimited text (405): its first CR lies among the last four bytes read, which recognition does "
           "not examine; 'tabrik prepare " + headerOnly + "' writes a copy that the module reads as meant\n",
       exitNotDelimited},
      {{"convert", people, readOnly, "--to", "csv"}, "tabrik: " + readOnly + ": permission denied (-54)\n",
       exitFileFailure},
      {{"convert", people, noFolder, "--to", "csv"},
       "tabrik: " + noFolder + ": file not found (-43): the folder " + folder.path("no-such-folder") +
           " does not exist\n",
       exitFileFailure},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.message);
    Outcome outcome = tabrik(each.arguments);
    EXPECT_EQ(outcome.exit, each.exit);
    EXPECT_EQ(outcome.err, each.message);
    EXPECT_EQ(outcome.out, "");
  }
  // The hold ends before the files are read back, so the comparison below is not itself stopped by
  // it.
  holder.reset();
  EXPECT_EQ(readBytes(readOnly), "kept\r\n");
  EXPECT_EQ(readBytes(held), "a,b\r\n");
}

TEST(Tool, VersionNamesTheToolAndTheLoadedModule) {
  Outcome outcome = tabrik({"--version"});
  EXPECT_EQ(outcome.exit, exitSuccess);
  EXPECT_EQ(outcome.err, "");
  std::smatch match;
  // regex_match needs the whole output to fit, both lines with their line ends; the one group
  // takes the path between the parentheses. The match keeps iterators into outcome.out, so that
  // string must stay unchanged while match is used. The version number stands here twice and once
  // more below, and all three change together.
  ASSERT_TRUE(std::regex_match(outcome.out, match, std::regex("tabrik 1\\.0\\.0\\.87\nTABRIK\\.ZOV 1\\.0\\.0\\.87 \\((.*)\\)\n")))
      << outcome.out;
  // The path is that of the file loaded, not a name to look for.
  EXPECT_NE(match[1].str().find("TABRIK.ZOV"), std::string::npos);
  EXPECT_TRUE(fileExists(match[1].str())) << match[1].str();

  // A library that is not the module: the tool's own version still prints, then why not, and 6.
  const std::string other = besideProgram("KOLVEX.DLL");
  // The empty text and false stand for no input and no terminal; the last argument replaces the
  // module that would be loaded.
  Outcome unversioned = tabrik({"--version"}, "", false, other);
  EXPECT_EQ(unversioned.exit, exitNoModule);
  EXPECT_EQ(unversioned.out, "tabrik 1.0.0.87\n");
  EXPECT_NE(unversioned.err, "");
}

TEST(Tool, AModuleThatCannotBeLoadedIsNamed) {
  ScratchFolder folder;
  const std::string missing = folder.path("TABRIK.ZOV");
  // Nothing is created at this path, so loading fails in the system with error 126, module not
  // found. The next case gets further: its library exists and loads, and is refused for the entry
  // point it lacks. Both end with the same exit code.
  Outcome absent = tabrik({"formats"}, "", false, missing);
  EXPECT_EQ(absent.exit, exitNoModule);
  EXPECT_EQ(absent.err, "tabrik: cannot load the module " + missing +
                            ": system error 126: the library, or one that it needs, was not found\n");
  // A library that is not the module: the host's own error handler.
  const std::string other = besideProgram("KOLVEX.DLL");
  Outcome wrong = tabrik({"import", example("people.csv")}, "", false, other);
  EXPECT_EQ(wrong.exit, exitNoModule);
  EXPECT_EQ(wrong.err, "tabrik: cannot load the module " + other + ": it has no entry point GETFORMATSZOV\n");
}

#ifndef _WIN32
// The stand-in of the Linux build can refuse an allocation, as a machine out of memory would.
TEST(Tool, AnAllocationThatFailsIsOutOfMemory) {
  standinFailCall(STANDIN_ALLOCATION, 1, ERROR_NOT_ENOUGH_MEMORY, 1);
  Outcome outcome = tabrik({"import", example("people.csv")});
  // The answer is taken before the faults are cleared, and they are cleared before the checks, so
  // that no later test inherits a refused allocation. Without this flag a fault that was never
  // reached would look like one that the tool had survived.
  const bool fired = standinFaultFired();
  standinClearFaults();
  EXPECT_TRUE(fired);
  EXPECT_EQ(outcome.exit, exitOutOfMemory);
  EXPECT_EQ(outcome.err, "tabrik: " + example("people.csv") + ": out of memory (-108)\n");
  EXPECT_EQ(outcome.out, "");
}
#endif

// Files in the form that the module writes, so that an export gives back every byte.
TEST(Tool, ImportThenExportGivesBackBytesThatAreNotText) {
  ScratchFolder folder;
  struct Case {
    const char* name;
    const char* format;
    const char* encoding;
    std::string file;
    const char* inJson;
  } cases[] = {
      {"csv, utf-8", "csv", "utf-8",
       "\"Nazwa\",\"Opis\"\r\n\"\xA3\xF3" "d\x9F\",\"z\xFF\xC3(\xE2\x82\"\r\n\"ok\",\"\xC5\x82\xC4\"\r\n",
       "{\"1\":\"\\udca3\\udcf3d\\udc9f\",\"2\":\"z\\udcff\\udcc3(\\udce2\\udc82\"}"},
      {"tsv, utf-8", "tsv", "utf-8", "Nazwa\tOpis\r\n\xA3\xF3" "d\x9F\tz\xFF\xC3(\xE2\x82\r\nok\t\xC5\x82\xC4\r\n",
       "{\"1\":\"ok\",\"2\":\"\xC5\x82\\udcc4\"}"},
      {"csv, windows-1250", "csv", "windows-1250",
       "\"Nazwa\",\"Opis\"\r\n\"\xA3\xF3" "d\x9F\",\"\x98\x81\"\r\n",
       "{\"1\":\"\xC5\x81\xC3\xB3" "d\xC5\xBA\",\"2\":\"\\udc98\\udc81\"}"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string original = folder.write("original.txt", each.file);
    Outcome imported = tabrik({"import", original, "--header", "--encoding", each.encoding});
    ASSERT_EQ(imported.exit, exitSuccess) << imported.err;
    EXPECT_NE(imported.out.find(each.inJson), std::string::npos) << imported.out;
    // Decoding turns an invalid byte into a value in this range, so meeting one would mean that
    // import had printed a raw byte. The escapes themselves are ASCII text, a backslash and five
    // more characters, and do not fall in the range.
    for (char32_t c : Encoding::utf8().decode(imported.out))
      ASSERT_FALSE(c >= ESCAPED_BYTE_BASE + 0x80 && c <= ESCAPED_BYTE_BASE + 0xFF) << "the JSON is not valid UTF-8";
    const std::string copy = folder.path("copy.txt");
    Outcome exported =
        tabrik({"export", copy, "--format", each.format, "--header", "--encoding", each.encoding}, imported.out);
    ASSERT_EQ(exported.exit, exitSuccess) << exported.err;
    EXPECT_EQ(readBytes(copy), each.file);
  }
}

// The percentages of the progress bar's frames in what went to standard error, checked to rise
// to 100 and the bar to be wiped at the end.
std::vector<int> percentsDrawn(const std::string& err) {
  std::vector<int> percents;
  // A frame begins with a carriage return and so is drawn over the one before; the signs for the
  // part done come first in the brackets, then blanks for the rest.
  const std::regex frame("\r\\[#* *\\] +([0-9]+)%");
  for (std::sregex_iterator at(err.begin(), err.end(), frame), end; at != end; ++at)
    percents.push_back(std::stoi((*at)[1]));
  // Equal neighbours pass, so redrawing the same percentage is allowed and falling back is not.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  // With no frame at all, -1 is compared with 100 and the check fails in an orderly way; back()
  // must not be called on an empty vector.
  EXPECT_EQ(percents.empty() ? -1 : percents.back(), 100);
  const std::string wipe = "\r" + std::string(48, ' ') + "\r";
  // The length is compared first because the subtraction is unsigned: for a shorter text it would
  // wrap to a huge position and substr would throw.
  EXPECT_TRUE(err.size() >= wipe.size() && err.substr(err.size() - wipe.size()) == wipe) << "the bar is wiped at the end";
  return percents;
}

TEST(Tool, ProgressIsDrawnOnATerminalOnly) {
  ScratchFolder folder;
  std::string bytes;
  // The lines come to 90,890 bytes in all (19 for each, plus the digits of its number), enough for
  // the bar to move several times.
  for (int index = 0; index < 4000; ++index) bytes += "record " + std::to_string(index) + ",some text\r\n";
  const std::string path = folder.write("long.csv", bytes);

  Outcome quiet = tabrik({"import", path});
  EXPECT_EQ(quiet.err, "");
  Outcome drawn = tabrik({"import", path}, "", true);
  EXPECT_EQ(drawn.out, quiet.out) << "the bar goes to standard error only";
  const std::vector<int> percents = percentsDrawn(drawn.err);
  // Ends the test when there are too few frames, which also keeps front() from being called on an
  // empty vector. A first frame below 100 shows that the bar was drawn during the work and not
  // just at its end.
  ASSERT_GE(percents.size(), 3u) << "the file spans several windows of the module";
  EXPECT_LT(percents.front(), 100);
}

// export reads its input as it writes: the bar shows how much of standard input is read where
// its size is known (a regular file), and is not drawn where it is not (a pipe, a terminal).
TEST(Tool, ExportShowsTheShareOfStandardInputReadWhereItsSizeIsKnown) {
  ScratchFolder folder;
  const std::string path = folder.path("out.csv");
  // The input and the file expected from it are built side by side, line for line.
  std::string input, csv;
  for (int index = 0; index < 4000; ++index) {
    input += "[\"record " + std::to_string(index) + "\",\"some text\"]\n";
    csv += "\"record " + std::to_string(index) + "\",\"some text\"\r\n";
  }
  const std::vector<std::string> arguments = {"export", path, "--format", "csv"};

  Outcome drawn = tabrik(arguments, input, true, "", input.size());
  ASSERT_EQ(drawn.exit, exitSuccess) << drawn.err;
  EXPECT_EQ(readBytes(path), csv);
  const std::vector<int> percents = percentsDrawn(drawn.err);
  // The input has 110,890 bytes, so one percent is about 1,109 bytes, or 40 lines. Fifty frames
  // leave room for some that are skipped, but not for coarse steps: progress reported once per
  // 4,096 bytes would give 28 frames at most. A first frame below 5 percent means that drawing
  // starts within the first 5,600 bytes or so.
  ASSERT_GE(percents.size(), 50u) << "a frame for each percent read";
  EXPECT_LT(percents.front(), 5);

  // A size of 0 stands for an unknown one, and then even a terminal gets no bar. The run after it
  // has the size but no terminal, and is just as silent.
  Outcome unknown = tabrik(arguments, input, true, "", 0);
  EXPECT_EQ(unknown.exit, exitSuccess) << unknown.err;
  EXPECT_EQ(unknown.err, "") << "no share to show";
  Outcome noTerminal = tabrik(arguments, input, false, "", input.size());
  EXPECT_EQ(noTerminal.exit, exitSuccess) << noTerminal.err;
  EXPECT_EQ(noTerminal.err, "");
  EXPECT_EQ(readBytes(path), csv);
}

// The documented round trip, import into export, and convert give back the records that the file
// holds, no more, each with the width of the file's widest record (or header), as a spreadsheet
// writes it; --short-records keeps each record up to its last field.
TEST(RoundTrip, ImportIntoExportAndConvertGiveBackTheRecordsAtTheirWidth) {
  ScratchFolder folder;
  // A width counts trailing empty fields: 1,2,3,, is five fields wide, so the record 4 is written
  // with four commas after it. Records in JSON leave empty fields out, and export sees nothing but
  // import's output, so the width has to travel in the names line that import prints first.
  // convert must arrive at the same bytes straight from the file.
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> flags;  // for import and export, or for convert
    std::string written;
  } cases[] = {
      {"no names line taken for a record", "x,y\r\n1,2\r\n", {}, "\"x\",\"y\"\r\n\"1\",\"2\"\r\n"},
      {"a header row given back", "x,y\r\n1,2\r\n", {"--header"}, "\"x\",\"y\"\r\n\"1\",\"2\"\r\n"},
      {"trailing empty columns kept", "a,b,c\r\n1,,\r\n2\r\n,3\r\n", {},
       "\"a\",\"b\",\"c\"\r\n\"1\",,\r\n\"2\",,\r\n,\"3\",\r\n"},
      {"the widest record sets the width", "a\r\n1,2,3,,\r\n4\r\n", {"--header"},
       "\"a\",,,,\r\n\"1\",\"2\",\"3\",,\r\n\"4\",,,,\r\n"},
      {"short records kept on request", "a,b,c\r\n1,,\r\n", {"--short-records"}, "\"a\",\"b\",\"c\"\r\n\"1\"\r\n"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string file = folder.write("in.csv", each.file);
    std::vector<std::string> importing = {"import", file}, exporting = {"export", folder.path("out.csv"), "--format", "csv"},
                             converting = {"convert", file, folder.path("converted.csv"), "--to", "csv"};
    for (const std::string& flag : each.flags) {
      // Import always gives the records as they are; whether short ones are filled up is decided
      // where they are written, so this flag goes to export and convert alone.
      if (flag != "--short-records") importing.push_back(flag);
      exporting.push_back(flag);
      converting.push_back(flag);
    }
    Outcome imported = tabrik(importing);
    // Stops here on failure, since export is fed with this output and would only fail in turn.
    ASSERT_EQ(imported.exit, exitSuccess) << imported.err;
    Outcome exported = tabrik(exporting, imported.out);
    EXPECT_EQ(exported.exit, exitSuccess) << exported.err;
    EXPECT_EQ(readBytes(folder.path("out.csv")), each.written);
    Outcome converted = tabrik(converting);
    EXPECT_EQ(converted.exit, exitSuccess) << converted.err;
    EXPECT_EQ(readBytes(folder.path("converted.csv")), each.written);
  }
}

// A file that export or convert writes is one that the module recognizes: a short one gets the
// empty lines after its last record that recognition needs, and reads back as written.
TEST(RoundTrip, WhatExportWritesTheModuleReadsBack) {
  ScratchFolder folder;
  const std::string path = folder.path("out.txt");
  // Two empty lines are what a lone record needs. "abc" with its line end has 7 bytes, its CR at
  // offset 5 and the last four at 3 to 6; one empty line moves them to 5 to 8, which still covers
  // the CR, and a second to 7 to 10. The last case has its first CR at offset 24 of 31 bytes,
  // before the last four at 27 to 30, and gets no empty lines.
  struct Case {
    const char* format;
    std::string input;
    std::string file;
    std::string records;
  } cases[] = {
      {"csv", "[\"abc\"]\n", "\"abc\"\r\n\r\n\r\n", "{\"1\":\"abc\"}\n"},
      {"csv", "[\"a\",\"b\"]\n", "\"a\",\"b\"\r\n\r\n\r\n", "{\"1\":\"a\",\"2\":\"b\"}\n"},
      {"tsv", "[\"a\",\"b\"]\n", "a\tb\r\n\r\n\r\n", "{\"1\":\"a\",\"2\":\"b\"}\n"},
      {"csv", "[\"a long first field\",\"b\"]\n[\"c\"]\n", "\"a long first field\",\"b\"\r\n\"c\"\r\n",
       "{\"1\":\"a long first field\",\"2\":\"b\"}\n{\"1\":\"c\"}\n"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.input);
    Outcome exported = tabrik({"export", path, "--format", each.format}, each.input);
    EXPECT_EQ(exported.exit, exitSuccess) << exported.err;
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(readBytes(path), each.file);
    Outcome imported = tabrik({"import", path});
    EXPECT_EQ(imported.exit, exitSuccess) << imported.err;
    // The first line holds the generated names, which are not compared; what follows it must be
    // the records alone, so the added empty lines must not come back as records.
    EXPECT_EQ(imported.out.substr(imported.out.find('\n') + 1), each.records);
  }
  // A byte that recognition takes for binary cannot be helped: said, and written all the same.
  Outcome binary = tabrik({"export", path, "--format", "csv"}, "[\"a\\u0001\",\"b\"]\n");
  // The offset counts the opening quotation mark: it is byte 0, the a is byte 1 and the control
  // byte is byte 2. A zero byte, in contrast, is refused as invalid input.
  EXPECT_EQ(binary.exit, exitSuccess) << binary.err;
  EXPECT_EQ(binary.err, "tabrik: warning: " + path + ": the module will not read the file written back: a binary "
                        "byte (0x01) at offset 2; the first 32000 bytes must be text\n");
}

// A header row is written as the file or the names line has it: a name longer than a field map
// holds comes whole, never cut inside a character, and no generated name is added to it.
TEST(RoundTrip, AHeaderRowIsWrittenAsTheFileHasIt) {
  ScratchFolder folder;
  // 70 letters and one two-byte character make 72 bytes. The two-byte character stands last so
  // that a name cut short would lose it or be left with half of it.
  const std::string longName = std::string(70, 'N') + "\xC5\x82";
  const std::string file = folder.write("in.csv", longName + ",b\r\n1,2,3\r\n");
  // convert gives every record the width of the widest; export, which streams, the header's.
  const std::string written = "\"" + longName + "\",\"b\",\r\n\"1\",\"2\",\"3\"\r\n";
  Outcome converted = tabrik({"convert", file, folder.path("out.csv"), "--to", "csv", "--header"});
  EXPECT_EQ(converted.exit, exitSuccess) << converted.err;
  EXPECT_EQ(readBytes(folder.path("out.csv")), written);
  Outcome exported = tabrik({"export", folder.path("exported.csv"), "--format", "csv", "--header"},
                            "[\"" + longName + "\",\"b\"]\n[\"1\",\"2\",\"3\"]\n");
  EXPECT_EQ(exported.exit, exitSuccess) << exported.err;
  // The header keeps its two fields although the record after it has three, and the record's third
  // field is still written: the header's width fills up shorter records and does not cut longer
  // ones.
  EXPECT_EQ(readBytes(folder.path("exported.csv")), "\"" + longName + "\",\"b\"\r\n\"1\",\"2\",\"3\"\r\n");
}

// convert checks its input as import does; what would make the records wrong leaves the output as
// it was, unless --force writes it with the warning.
TEST(Tool, ConvertChecksItsInputAndWritesTroubleOnlyWhenForced) {
  ScratchFolder folder;
  const std::string out = folder.write("out.tsv", "kept\r\n");
  // Each of these files can be opened and read, but into other records than the ones meant. The
  // test fixes the form of the message and the file it names, not the reason given, which differs
  // from file to file.
  for (const char* name : {"semicolons.csv", "byte-order-mark.csv", "unclosed.csv"}) {
    SCOPED_TRACE(name);
    const std::string in = std::string(TABRIK_FIXTURES) + "/" + name;
    Outcome refused = tabrik({"convert", in, out, "--to", "tsv"});
    EXPECT_EQ(refused.exit, exitMisread);
    EXPECT_EQ(refused.err.rfind("tabrik: " + in + ": ", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find("tabrik: " + out + ": not written, since its records would not be the ones meant; "
                               "--force writes it all the same\n"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(readBytes(out), "kept\r\n");
    Outcome forced = tabrik({"convert", in, out, "--to", "tsv", "--force"});
    EXPECT_EQ(forced.exit, exitSuccess) << forced.err;
    // With --force the complaint about the input is still made, now as a warning, and the run
    // counts as a success.
    EXPECT_EQ(forced.err.rfind("tabrik: warning: " + in + ": ", 0), 0u) << forced.err;
    EXPECT_NE(readBytes(out), "kept\r\n");
    // The forced run has replaced the file, and the next round's refusal is judged by its old
    // contents, so they are put back.
    folder.write("out.tsv", "kept\r\n");
  }
}

// import - reads standard input, through a copy that the module can open, as export and convert
// write to standard output for -.
TEST(Tool, ImportReadsStandardInputForADash) {
  const std::string people = readBytes(example("people.csv"));
  Outcome piped = tabrik({"import", "-", "--header"}, people);
  EXPECT_EQ(piped.exit, exitSuccess) << piped.err;
  EXPECT_EQ(piped.out, expected("people.jsonl"));
  // The last record can be asked for even though the input is not a file that the caller named,
  // and the table goes through the same path.
  Outcome table = tabrik({"import", "-", "--header", "--output", "table", "--last"}, people);
  EXPECT_EQ(table.exit, exitSuccess) << table.err;
  EXPECT_NE(table.out.find("Ma\xC5\x82gorzata"), std::string::npos);
  // Three bytes without a line end are too short to be recognized. The message speaks of standard
  // input and puts FILE where a path would stand, since the user has no file name to give back.
  Outcome refused = tabrik({"import", "-"}, "a,b");
  EXPECT_EQ(refused.exit, exitNotDelimited);
  EXPECT_EQ(refused.err, "tabrik: standard input: not delimited text (405): the file is too short to hold a line; "
                         "'tabrik prepare FILE' writes a copy that the module reads as meant\n");
}

// A path too long for the system is said in words, with what to do.
TEST(Tool, APathTooLongIsSaidInWords) {
  ScratchFolder folder;
  // The name alone has 304 characters, beyond the 255 that common file systems allow for one name.
  // Nothing is created: the system refuses the path itself, with error 206, before the question of
  // whether the file exists.
  const std::string path = folder.path(std::string(300, 'c') + ".csv");
  Outcome outcome = tabrik({"import", path});
  EXPECT_EQ(outcome.exit, exitFileFailure);
  EXPECT_EQ(outcome.err, "tabrik: " + path + ": system error (206): the path is too long; move the file to a shorter "
                         "path, or shorten its name\n");
}

}  // namespace
}  // namespace tabrik::tool
