// The commands on troubled files and outputs: an output that changes only when the new file is
// whole, records counted as read, character sets of the platform, the line-ends command, and the
// findings about files that the module would read otherwise than they were meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "cli.h"
#include "tabrik_run.h"
#include "testfiles.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tabrik::tool {
namespace {

namespace fs = std::filesystem;

// Both folders come in as macros that must expand to string literals. The first operand is made a
// std::string so that + joins text and does not add to a pointer.
std::string fixture(const std::string& name) { return std::string(TABRIK_FIXTURES) + "/" + name; }
std::string example(const std::string& name) { return std::string(TABRIK_EXAMPLES) + "/" + name; }

// Gives the bare names of everything directly in the folder, subfolders included but not their
// contents. directory_iterator promises no order, so the names are sorted and a test can compare
// the whole list with a literal one. A stray temporary file then fails the comparison just as a
// missing file does. The iterator throws if the folder does not exist.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Records enough to pass the module's recognition, which reads the first 32000 bytes, then one
// whose field holds a zero byte, which no export may write.
std::string zeroByteLate() {
  std::string bytes = "id,text\r\n";
  // The size is tested before each record is added, so the loop ends at 40000 bytes or a few more.
  // The bad record therefore lies beyond the 32000 bytes of recognition, and the failure comes
  // while records are being read, not at the start.
  for (int record = 1; bytes.size() < 40000; ++record) bytes += std::to_string(record) + ",plain text\r\n";
  // The length must be given, since a string built from the literal alone would end at the zero
  // byte and hold just "0,zero". The 13 bytes are 6 before the zero, the zero itself, 4 of "byte"
  // and CR LF.
  return bytes + std::string("0,zero\0byte\r\n", 13);
}

// Input and output are the same path here, so the result must not go into the file while its
// records are still being read. The failing half shows the same rule from the other side: the old
// bytes must still be there once the error is known.
TEST(Outputs, ConvertIntoItsOwnInputWorksAndAFailureLeavesItWhole) {
  ScratchFolder folder;
  const std::string path = folder.write("people.csv", readBytes(example("people.csv")));
  Outcome converted = tabrik({"convert", path, path, "--to", "tsv", "--header"});
  EXPECT_EQ(converted.exit, exitSuccess) << converted.err;
  // The name stays people.csv although the content is now tab-separated: the format comes from
  // --to, not from the extension.
  EXPECT_EQ(readBytes(path), readBytes(example("people.tsv")));

  const std::string late = folder.write("late.csv", zeroByteLate());
  Outcome failed = tabrik({"convert", late, late, "--to", "csv", "--header"});
  EXPECT_EQ(failed.exit, exitInvalidInput);
  EXPECT_NE(failed.err.find("holds a zero byte"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("the output was not changed"), std::string::npos) << failed.err;
  // zeroByteLate gives the same bytes at each call, so a second call stands for the content before
  // the conversion.
  EXPECT_EQ(readBytes(late), zeroByteLate());
  Outcome fresh = tabrik({"convert", late, folder.path("fresh.csv"), "--to", "csv", "--header"});
  EXPECT_EQ(fresh.exit, exitInvalidInput);
  // path("") names the scratch folder itself. The list proves two things at once: fresh.csv was
  // not made, and neither failed run left a temporary file. The parentheses around the vector are
  // needed because the macro would otherwise split its arguments at the comma inside the braces.
  EXPECT_EQ(namesIn(folder.path("")), (std::vector<std::string>{"late.csv", "people.csv"})) << "nothing left behind";
}

// A conversion long enough that its new file goes to the disk while the module still writes
// it: to a new file, over an old one and to standard output, the same bytes.
TEST(Outputs, ALongConversionGivesTheSameBytesToEveryOutput) {
  ScratchFolder folder;
  std::string csv, tsv;
  // 6u << 20 is 6291456 bytes, or 6 MiB. The expected TSV grows in the same loop, record by
  // record, so the two texts differ in their separators alone. No field needs quoting, so none is
  // quoted in the result.
  for (int record = 1; csv.size() < (6u << 20); ++record) {
    const std::string number = std::to_string(record);
    csv += number + ",Łukasz " + number + ",Kraków\r\n";
    tsv += number + "\tŁukasz " + number + "\tKraków\r\n";
  }
  const std::string input = folder.write("long.csv", csv);
  const std::string old = folder.write("old.tsv", "old\r\n");
  // The first output does not exist yet and the second holds "old", so both creating and replacing
  // are covered with the same input.
  for (const std::string& output : {folder.path("new.tsv"), old}) {
    Outcome converted = tabrik({"convert", input, output, "--to", "tsv"});
    EXPECT_EQ(converted.exit, exitSuccess) << converted.err;
    EXPECT_EQ(converted.err, "");
    // EXPECT_TRUE on a comparison, and not EXPECT_EQ, keeps a failure from printing two texts of
    // about 6 MB each.
    EXPECT_TRUE(readBytes(output) == tsv) << output;
  }
  Outcome printed = tabrik({"convert", input, "-", "--to", "tsv"});
  EXPECT_EQ(printed.exit, exitSuccess) << printed.err;
  EXPECT_TRUE(printed.out == tsv);
  EXPECT_EQ(namesIn(folder.path("")), (std::vector<std::string>{"long.csv", "new.tsv", "old.tsv"}));
}

// export writes each record as it reads it: a line found invalid after the module has written
// much to its new file still leaves the output as it was, makes no file, and writes nothing to
// standard output.
TEST(Outputs, AnExportWhoseInputTurnsInvalidLateLeavesTheOutputAsItWas) {
  ScratchFolder folder;
  const std::string kept = folder.write("kept.csv", "old\r\n");
  std::string input;
  for (int record = 1; record <= 20000; ++record) input += "[\"record " + std::to_string(record) + "\",\"text\"]\n";
  // The second field of the bad line is a number where a string must stand. A good line follows
  // it, so the error has to be found on the way and not just at the end of the input.
  input += "[\"a\",1]\n[\"after\"]\n";
  for (const std::string& output : {kept, folder.path("fresh.csv"), std::string("-")}) {
    SCOPED_TRACE(output);
    Outcome outcome = tabrik({"export", output, "--format", "csv"}, input);
    EXPECT_EQ(outcome.exit, exitInvalidInput);
    EXPECT_EQ(outcome.err, "tabrik: standard input: line 20001, field 2: expected a string, found a number\n");
    EXPECT_EQ(outcome.out, "");
    // kept.csv is compared in every round, also when the output is fresh.csv or "-", so a write to
    // the wrong place would show too.
    EXPECT_EQ(readBytes(kept), "old\r\n");
    EXPECT_EQ(namesIn(folder.path("")), std::vector<std::string>{"kept.csv"}) << "nothing left behind";
  }
}

TEST(Outputs, ExportAndConvertWriteToStandardOutputForADash) {
  Outcome converted = tabrik({"convert", example("people.csv"), "-", "--to", "tsv", "--header"});
  EXPECT_EQ(converted.exit, exitSuccess) << converted.err;
  EXPECT_EQ(converted.out, readBytes(example("people.tsv")));
  Outcome exported = tabrik({"export", "-", "--format", "csv"}, "[\"a\",\"b,c\"]\n");
  EXPECT_EQ(exported.exit, exitSuccess) << exported.err;
  // The single record is followed by two empty lines, while the three lines exported in the
  // shift_jis test end with one CR LF. The first CR thus stands six bytes from the end, clear of
  // the last four bytes, which recognition does not examine and for which it refuses
  // "name,city\r\n" further down.
  EXPECT_EQ(exported.out, "\"a\",\"b,c\"\r\n\r\n\r\n");
}

TEST(Outputs, AnOutputThatIsNoFileToWriteIsRefusedInWords) {
  ScratchFolder folder;
  fs::create_directory(folder.path("sub"));
  const std::string records = "[\"a\"]\n";
  // Each message holds the words, the module's error number in parentheses and then what to do.
  // The device case differs by platform in both name and wording, hence the conditional entries.
  struct Case {
    std::string output;
    std::string message;
  } cases[] = {
      {folder.path("sub"), "permission denied (-54): it is a folder; name a file to write"},
      {folder.path("none/out.csv"), "file not found (-43): the folder " + folder.path("none") + " does not exist"},
#ifdef _WIN32
      {"NUL", "invalid parameter (-50): it is a device, not a regular file; name a regular file, or - for standard output"},
#else
      {"/dev/null",
       "invalid parameter (-50): it is a character device, not a regular file; name a regular file, or - for "
       "standard output"},
#endif
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.output);
    // export and convert must refuse the same output in identical words, so one expected message
    // serves both. The records are passed as standard input to both, though convert is given its
    // input as a file.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"export", each.output, "--format", "csv"},
          std::vector<std::string>{"convert", example("people.csv"), each.output, "--to", "csv"}}) {
      Outcome outcome = tabrik(arguments, records);
      EXPECT_EQ(outcome.exit, exitFileFailure);
      EXPECT_EQ(outcome.err, "tabrik: " + each.output + ": " + each.message + "\n");
    }
  }
  // The folder "none" must not have been created to make room for the output, and the empty "sub"
  // shows that no temporary file was left in the folder named as output.
  EXPECT_EQ(namesIn(folder.path("")), std::vector<std::string>{"sub"});
  EXPECT_TRUE(namesIn(folder.path("sub")).empty());
}

TEST(Outputs, ALinkIsFollowedAndTheReplacedFileKeepsItsPermissions) {
  ScratchFolder folder;
  const std::string target = folder.write("target.csv", "old\r\n");
#ifndef _WIN32
  // 0640 differs from the 0644 that a new file gets under the common umask 022. Finding it again
  // afterwards shows that the mode was carried over from the old file and is not a default.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
#endif
  std::error_code error;
  // The link holds a relative name, which the system resolves against the folder of the link and
  // not against the current one, so it reaches target.csv in the scratch folder.
  fs::create_symlink("target.csv", folder.path("link.csv"), error);
  // Some systems or accounts may not create links. GTEST_SKIP returns from the test here, so
  // nothing below runs without a link.
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  Outcome outcome = tabrik({"export", folder.path("link.csv"), "--format", "csv"}, "[\"new\"]\n");
  EXPECT_EQ(outcome.exit, exitSuccess) << outcome.err;
  // Renaming a new file onto the link's own name would turn the link into a regular file and leave
  // the target old. This line and the next rule out both.
  EXPECT_TRUE(fs::is_symlink(folder.path("link.csv")));
  EXPECT_EQ(readBytes(target), "\"new\"\r\n\r\n\r\n");
#ifndef _WIN32
  struct stat facts;
  ASSERT_EQ(stat(target.c_str(), &facts), 0);
  // st_mode also holds the type of the file, and the mask 07777 leaves just the permission bits
  // with set-user, set-group and sticky.
  EXPECT_EQ(facts.st_mode & 07777, 0640u);
#endif
}

TEST(Positioning, RecordsAreCountedNotLines) {
  // A quoted line end in record 1: the module's positioning, which moves by lines, misses.
  const std::string path = fixture("quoted-line-end.csv");
  const std::string names = "{\"names\":[\"id\",\"a\"],\"width\":2}\n";
  const std::string one = "{\"1\":\"1\",\"2\":\"x\\r\\ny\"}\n", two = "{\"1\":\"2\",\"2\":\"b\"}\n",
                    three = "{\"1\":\"3\",\"2\":\"c\"}\n";
  // --last gives one record, --previous gives them backwards down to record 1, and --record with
  // --previous starts the backward run at the record named. The names line comes first in each
  // case, so it is kept out of the table.
  struct Case {
    std::vector<std::string> flags;
    std::string records;
  } cases[] = {
      {{"--last"}, three},
      {{"--previous"}, three + two + one},
      {{"--record", "3"}, three},
      {{"--record", "2", "--previous"}, two + one},
      {{"--record", "1"}, one},
  };
  for (const Case& each : cases) {
    std::vector<std::string> arguments = {"import", path, "--header"};
    arguments.insert(arguments.end(), each.flags.begin(), each.flags.end());
    SCOPED_TRACE(each.flags[0] + (each.flags.size() > 1 ? " " + each.flags[1] : ""));
    Outcome outcome = tabrik(arguments);
    EXPECT_EQ(outcome.exit, exitSuccess) << outcome.err;
    EXPECT_EQ(outcome.out, names + each.records);
  }
  // The file has three records and five lines. A count by lines would find something for record 4,
  // so this number shows that records are what is counted.
  Outcome beyond = tabrik({"import", path, "--header", "--record", "4"});
  EXPECT_EQ(beyond.exit, exitNoSuchRecord);
  EXPECT_EQ(beyond.err, "tabrik: " + path + ": there is no record 4\n");
  // The module's own positioning stays at hand, and shows how a host that uses it sees the file.
  Outcome moduleLast = tabrik({"import", path, "--header", "--last", "--module-positioning"});
  EXPECT_EQ(moduleLast.out, names + two);
  Outcome moduleFourth = tabrik({"import", path, "--header", "--record", "4", "--module-positioning"});
  EXPECT_EQ(moduleFourth.out, names + three);
}

TEST(Positioning, AsATableToo) {
  const std::string path = fixture("quoted-line-end.csv");
  Outcome last = tabrik({"import", path, "--header", "--last", "--output", "table"});
  EXPECT_EQ(last.out, "id  a\n--  -\n3   c\n");
  Outcome backwards = tabrik({"import", path, "--header", "--previous", "--output", "table"});
  // In the table the CR LF inside the field appears as the four characters \r\n, so the field is 6
  // characters wide and gets 6 dashes. The widest record is printed last, yet the dashes above
  // already fit it, so the widths must be known before the first row is written.
  EXPECT_EQ(backwards.out, "id  a\n--  ------\n3   c\n2   b\n1   x\\r\\ny\n");
}

TEST(Positioning, AnyRecordOfALongFile) {
  ScratchFolder folder;
  std::string bytes;
  // Every record spans two lines, so 40000 records make 80000 lines, and a position found by lines
  // would be wrong for nearly all of them.
  for (int record = 1; record <= 40000; ++record) bytes += std::to_string(record) + ",\"a\r\nb\"\r\n";
  const std::string path = folder.write("long.csv", bytes);
  Outcome record = tabrik({"import", path, "--record", "39999"});
  EXPECT_EQ(record.exit, exitSuccess) << record.err;
  EXPECT_EQ(record.out, "{\"names\":[\"Pole 1\",\"Pole 2\"],\"width\":2}\n{\"1\":\"39999\",\"2\":\"a\\r\\nb\"}\n");
  Outcome last = tabrik({"import", path, "--last"});
  EXPECT_EQ(last.out, "{\"names\":[\"Pole 1\",\"Pole 2\"],\"width\":2}\n{\"1\":\"40000\",\"2\":\"a\\r\\nb\"}\n");
  Outcome backwards = tabrik({"import", path, "--previous"});
  // ASSERT and not EXPECT, because after a failed run the output may be shorter than `first`. The
  // subtraction below would then wrap around and substr would throw.
  ASSERT_EQ(backwards.exit, exitSuccess);
  // The first 80 bytes are the names line with 40, record 40000 with 27 and the first 13 of record
  // 39999. That is enough to show the order at the start without comparing the whole output.
  EXPECT_EQ(backwards.out.substr(0, 80), "{\"names\":[\"Pole 1\",\"Pole 2\"],\"width\":2}\n{\"1\":\"40000\",\"2\":\"a\\r\\nb\"}\n{\"1\":\"39999\",");
  // One names line and 40000 records. The line ends inside the fields are escaped in JSON and add
  // nothing to the count.
  EXPECT_EQ(std::count(backwards.out.begin(), backwards.out.end(), '\n'), 40001);
  // The leading line end ties the match to the start of a line, so the output must end with
  // exactly this record on a line of its own.
  const std::string first = "\n{\"1\":\"1\",\"2\":\"a\\r\\nb\"}\n";
  EXPECT_EQ(backwards.out.substr(backwards.out.size() - first.size()), first);
}

// Standard output that takes nothing, as /dev/full: the records printed backwards say that it
// could not be written, in the words that convert and export use for it, and not that their
// temporary file failed.
TEST(Positioning, AFullStandardOutputIsSaidAsSuch) {
  // A stream buffer without a put area sends single characters to overflow and blocks to xsputn.
  // Both have to refuse, or one of the two ways of writing would appear to succeed. The ostream
  // above it then sets its badbit, which is how the program can learn of the failure.
  struct Full : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
  };
  const std::vector<std::vector<std::string>> commands = {
      {"import", example("people.csv"), "--header", "--previous"},
      {"import", example("people.csv"), "--header", "--previous", "--output", "table"},
      {"import", example("people.csv"), "--header", "--record", "2", "--previous"},
      {"convert", example("people.csv"), "-", "--to", "tsv", "--header"},
  };
  for (const std::vector<std::string>& arguments : commands) {
    // The first command has just four arguments, so it is traced by its name. For the longer ones
    // arguments 3 and 4 are what tell them apart, such as "--record 2" and "--to tsv".
    SCOPED_TRACE(arguments.size() > 4 ? arguments[3] + " " + arguments[4] : arguments[0]);
    Full full;
    std::ostream out(&full);
    std::istringstream in;
    std::ostringstream err;
    // The console is put together by hand, and runTabrik called directly, because its output has
    // to be the refusing stream. Input is empty and errors are collected for the comparison.
    Console console{in, out, err, false, ""};
    EXPECT_EQ(runTabrik(arguments, console), exitFileFailure);
    EXPECT_EQ(err.str(), "tabrik: -: input/output error (-36): standard output could not be written\n");
  }
}

// The warning concerns the host's code page and not the reading: the exit is a success and the
// characters come out right. The expected words depend on the locale the tests run in, so another
// LC_ALL would change them.
TEST(CharacterSets, AShiftJisFileUnderAnotherAnsiCodePageIsReadAndWarnedOf) {
  // The tests run with LC_ALL=pl_PL.UTF-8: the ANSI code page is 1250.
  Outcome imported = tabrik({"import", fixture("shift-jis.csv"), "--header", "--encoding", "shift_jis"});
  EXPECT_EQ(imported.exit, exitSuccess);
  EXPECT_EQ(imported.out,
            "{\"names\":[\"\xE5\x90\x8D\xE5\x89\x8D\",\"\xE9\x83\xBD\xE5\xB8\x82\"],\"width\":2}\n"
            "{\"1\":\"\xE5\xB1\xB1\xE7\x94\xB0\",\"2\":\"\xE6\x9D\xB1\xE4\xBA\xAC\"}\n"
            "{\"1\":\"\xE3\x82\xBD\xE9\x80\xA3\",\"2\":\"\xE8\xA1\xA8\xE7\xA4\xBA\"}\n");
  EXPECT_NE(imported.err.find("tabrik: warning: shift_jis has characters of two bytes"), std::string::npos)
      << imported.err;
  EXPECT_NE(imported.err.find("ANSI code page 1250"), std::string::npos) << imported.err;
  EXPECT_NE(imported.err.find("LC_ALL=ja_JP.UTF-8"), std::string::npos) << imported.err;
  // And back: the same characters in the same bytes, the fields now quoted as the module writes them.
  ScratchFolder folder;
  const std::string copy = folder.path("copy.csv");
  // The output of the import goes back in unchanged, so export must take the names line and
  // records written as objects, not just the arrays used in other tests. The set is called
  // shift_jis on the way in and cp932 on the way out.
  Outcome exported = tabrik({"export", copy, "--format", "csv", "--header", "--encoding", "cp932"}, imported.out);
  EXPECT_EQ(exported.exit, exitSuccess) << exported.err;
  // Two characters of the last record have 0x5C, the byte of the backslash, as their second byte,
  // which goes wrong where bytes are treated one by one. Some plain letters are written as \x63
  // and \x41 because a hex escape takes in every hex digit that follows it.
  EXPECT_EQ(readBytes(copy), "\"\x96\xBC\x91O\",\"\x93s\x8Es\"\r\n\"\x8ER\x93\x63\",\"\x93\x8C\x8B\x9E\"\r\n"
                             "\"\x83\\\x98\x41\",\"\x95\\\x8E\xA6\"\r\n");
}

TEST(CharacterSets, SingleByteSetsOfThePlatform) {
  ScratchFolder folder;
  const std::string path =
      folder.write("cyrillic.csv", "\xCC\xEE\xF1\xEA\xE2\xE0,\xCA\xE8\xE5\xE2\r\n\xCC\xE8\xED\xF1\xEA,1\r\n");
  Outcome outcome = tabrik({"import", path, "--encoding", "windows-1251"});
  EXPECT_EQ(outcome.exit, exitSuccess);
  // windows-1251 is not the ANSI code page of the tests either, yet nothing is said: the warning
  // seen for shift_jis concerns characters of two bytes.
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out,
            "{\"names\":[\"Pole 1\",\"Pole 2\"],\"width\":2}\n"
            "{\"1\":\"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\",\"2\":\"\xD0\x9A\xD0\xB8\xD0\xB5\xD0\xB2\"}\n"
            "{\"1\":\"\xD0\x9C\xD0\xB8\xD0\xBD\xD1\x81\xD0\xBA\",\"2\":\"1\"}\n");
}

TEST(LineEnds, TheCommandMendsAFileThatTheModuleRefuses) {
  ScratchFolder folder;
  const std::string lfOnly = readBytes(fixture("lf-only-quoted.csv"));
  // Of the five LFs in the file, four end a line and become CR LF. The one inside "two\nlines" is
  // text and stays a bare LF, which is why the reports below say 4.
  const std::string fixed = "id,text\r\n1,\"two\nlines\"\r\n2,\"say \"\"hi\"\"\"\r\n3,c\r\n";
  const std::string path = folder.write("data.csv", lfOnly);
  Outcome refused = tabrik({"import", path, "--header"});
  EXPECT_EQ(refused.exit, exitNotDelimited);
  EXPECT_NE(refused.err.find("'tabrik line-ends " + path + "' rewrites them as CR LF"), std::string::npos)
      << refused.err;

  Outcome copied = tabrik({"line-ends", path, folder.path("copy.csv")});
  EXPECT_EQ(copied.exit, exitSuccess) << copied.err;
  // The report goes to standard output when the text goes to a file, and names the file written:
  // the copy here, the input itself when no output is given.
  EXPECT_EQ(copied.out, folder.path("copy.csv") + ": 4 line ends changed from LF to CR LF\n");
  EXPECT_EQ(readBytes(folder.path("copy.csv")), fixed);
  EXPECT_EQ(readBytes(path), lfOnly);
  Outcome shown = tabrik({"line-ends", path, "-"});
  EXPECT_EQ(shown.out, fixed);
  // With "-" the text takes standard output, so the report moves to standard error and names the
  // input. A redirected result then holds nothing but the text.
  EXPECT_EQ(shown.err, path + ": 4 line ends changed from LF to CR LF\n");
  Outcome inPlace = tabrik({"line-ends", path});
  EXPECT_EQ(inPlace.out, path + ": 4 line ends changed from LF to CR LF\n");
  EXPECT_EQ(readBytes(path), fixed);
  // A second run changes nothing: an LF that already follows a CR is not counted and does not get
  // another CR.
  EXPECT_EQ(tabrik({"line-ends", path}).out, path + ": 0 line ends changed from LF to CR LF\n");

  // The file refused at the start is now read, and the quoted LF comes back as \n alone, so
  // changing the line ends did not touch the data.
  Outcome imported = tabrik({"import", path, "--header"});
  EXPECT_EQ(imported.exit, exitSuccess) << imported.err;
  EXPECT_EQ(imported.out,
            "{\"names\":[\"id\",\"text\"],\"width\":2}\n{\"1\":\"1\",\"2\":\"two\\nlines\"}\n{\"1\":\"2\",\"2\":\"say \\\"hi\\\"\"}\n"
            "{\"1\":\"3\",\"2\":\"c\"}\n");
  Outcome missing = tabrik({"line-ends", folder.path("missing.csv")});
  EXPECT_EQ(missing.exit, exitFileFailure);
  EXPECT_EQ(missing.err, "tabrik: " + folder.path("missing.csv") + ": file not found (-43)\n");
  EXPECT_EQ(namesIn(folder.path("")), (std::vector<std::string>{"copy.csv", "data.csv"}));
}

TEST(Findings, RecognizeStatsAndImportSayWhatIsWrongAndWhatToDo) {
  struct Case {
    const char* file;
    std::string finding;
  } cases[] = {
      {"byte-order-mark.csv", "the file begins with a UTF-8 byte order mark"},
      {"semicolons.csv", "the fields of each line are separated by semicolons"},
      {"unclosed.csv", "the quotation mark at line 2 (offset 8) opens a quoted field that is never closed"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.file);
    const std::string path = fixture(each.file);
    Outcome recognized = tabrik({"recognize", path});
    EXPECT_EQ(recognized.exit, exitSuccess);
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // "begins with". The findings here are only the opening words of longer warnings, hence no
    // full comparison.
    EXPECT_EQ(recognized.out.rfind(path + ": CSV\n  warning: " + each.finding, 0), 0u) << recognized.out;
    Outcome stats = tabrik({"stats", path, "--header"});
    EXPECT_EQ(stats.exit, exitSuccess);
    EXPECT_NE(stats.out.find("\nwarning: " + each.finding), std::string::npos) << stats.out;
    Outcome imported = tabrik({"import", path, "--header"});
    EXPECT_EQ(imported.exit, exitSuccess);
    // import puts the warning on standard error, while recognize and stats print it as part of
    // their answer. The records on standard output stay free of it for a program that reads them.
    EXPECT_EQ(imported.err.rfind("tabrik: warning: " + path + ": " + each.finding, 0), 0u) << imported.err;
  }
  // The reason of a 405 for UTF-16 text, instead of a zero byte.
  Outcome utf16 = tabrik({"recognize", fixture("utf16.csv")});
  EXPECT_EQ(utf16.exit, exitNotDelimited);
  EXPECT_EQ(utf16.err.rfind("tabrik: " + fixture("utf16.csv") +
                                ": not delimited text (405): the file is UTF-16 text (little-endian)",
                            0),
            0u)
      << utf16.err;
  // A plain file has nothing to say.
  Outcome plain = tabrik({"recognize", example("people.csv")});
  EXPECT_EQ(plain.out, example("people.csv") + ": CSV\n");
  EXPECT_EQ(tabrik({"import", example("people.csv"), "--header"}).err, "");
}

// Holds for ASCII alone, where the low byte is the character and the high byte is zero: "a,b"
// becomes 61 00 2C 00 62 00. No byte order mark is added, so a caller that wants one puts it in
// front.
std::string utf16le(const std::string& ascii) {
  std::string out;
  // The braces append a list of characters, zeros included. Appending a string literal would stop
  // at the first zero.
  for (char c : ascii) out += {c, '\0'};
  return out;
}

std::string utf32le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0', '\0', '\0'};
  return out;
}

// Each file that the module refuses, and that prepare can mend, is told why and to run prepare;
// an empty file and one that is not text are told why alone.
TEST(Findings, EachRefusalThatPrepareMendsNamesIt) {
  ScratchFolder folder;
  // 40000 letters carry the first line past the 32000 bytes that recognition reads. The CR LF
  // after them is real but is never reached, so the refusal speaks of a long line and not of a
  // missing line end.
  std::string longFirstLine(40000, 'x');
  longFirstLine += "\r\nb\r\n";
  // The flags say which remedies the message must name. For "name,city\r\n" the CR is at offset 9
  // of 11 bytes, so among the last four, 7 to 10. The UTF-32 and binary cases give their lengths
  // because their literals contain zero bytes.
  struct Case {
    const char* name;
    std::string bytes;
    std::string why;
    bool prepare;
    bool lineEnds;  // line-ends mends the file too
  } cases[] = {
      {"LF line ends", "a,b\nc,d\n", "lines must end with CR or CR LF, and this file's lines end with LF alone", true,
       true},
      {"LFs only inside quotes", "id,\"two\nlines\"",
       "lines must end with CR or CR LF, and this file has no line end outside its quoted fields, whose LFs "
       "'tabrik line-ends' keeps as text",
       true, false},
      {"one line", "name,city\r\n", "its first CR lies among the last four bytes read, which recognition does not "
                                    "examine", true, false},
      {"no line end", "name,city,country", "lines must end with CR or CR LF, and there is none in the first 32000 "
                                           "bytes", true, false},
      {"a first line past 32000 bytes", longFirstLine,
       "its first line is longer than the 31996 bytes in which recognition looks for its end (the first 32000 "
       "bytes of the file, less their last four)",
       true, false},
      {"UTF-16", "\xFF\xFE" + utf16le("a,b\r\nc,d\r\n"),
       "the file is UTF-16 text (little-endian), whose characters the module cannot read: it reads text of one or "
       "two bytes a character",
       true, false},
      {"UTF-32", std::string("\xFF\xFE\0\0", 4) + utf32le("a,b\r\nc,d\r\n"),
       "the file is UTF-32 text (little-endian), whose characters the module cannot read: it reads text of one or "
       "two bytes a character",
       true, false},
      {"a binary byte", std::string("a,b\0c\r\nd,e\r\n", 12), "a binary byte (0x00) at offset 3; the first 32000 "
                                                              "bytes must be text", false, false},
      {"empty", "", "the file is empty", false, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string path = folder.write("refused.csv", each.bytes);
    std::string expected = "tabrik: " + path + ": not delimited text (405): " + each.why;
    if (each.prepare) expected += "; 'tabrik prepare " + path + "' writes a copy that the module reads as meant";
    // This clause begins with ", or" and so makes sense only after the prepare clause: a case with
    // lineEnds must have prepare set as well.
    if (each.lineEnds) expected += ", or 'tabrik line-ends " + path + "' rewrites them as CR LF";
    for (const char* command : {"recognize", "import", "stats"}) {
      SCOPED_TRACE(command);
      Outcome outcome = tabrik({command, path});
      EXPECT_EQ(outcome.exit, exitNotDelimited);
      EXPECT_EQ(outcome.err, expected + "\n");
    }
    // Standard input has no name that a user could pass on, so the advice says FILE instead of a
    // path. Where prepare cannot help, the reason alone is looked for.
    Outcome piped = tabrik({"import", "-"}, each.bytes);
    EXPECT_EQ(piped.exit, exitNotDelimited);
    EXPECT_NE(piped.err.find(each.prepare ? "'tabrik prepare FILE'" : each.why), std::string::npos) << piped.err;
  }
}

// A file that the module reads otherwise than its maker meant: recognize, stats and import warn
// of it and name prepare, and convert leaves its output unwritten.
TEST(Findings, EachMisreadingThatPrepareMendsIsWarnedOfWithIt) {
  ScratchFolder folder;
  // `format` is what recognition takes the file for, which is often not what the maker meant:
  // semicolons without a comma pass as TSV, and tabs with decimal commas such as 3,50 as CSV.
  struct Case {
    const char* name;
    std::string bytes;
    const char* format;  // as recognize tells it
    std::string finding;
  } cases[] = {
      {"a byte order mark", "\xEF\xBB\xBFid,name\r\n1,Jan\r\n", "CSV",
       "the file begins with a UTF-8 byte order mark"},
      {"semicolons without a comma", "Termin;Cena\r\nJab\xC5\x82ko;3\r\nGruszka;4\r\n", "TSV",
       "the fields of each line are separated by semicolons: the module divides fields at tabs only, so it reads "
       "each line as one field"},
      {"semicolons with tabs", "a;b;c\tx\r\n1;2;3\ty\r\n", "TSV", "the fields of each line are separated by semicolons"},
      {"vertical bars", "id|name\r\n1|Jan\r\n2|Anna\r\n", "TSV", "the fields of each line are separated by vertical bars"},
      {"colons", "a:b:c\r\n1:2:3\r\n", "TSV", "the fields of each line are separated by colons"},
      {"tabs with decimal commas", "Termin\tCena\r\nJab\xC5\x82ko\t3,50\r\nGruszka\t4,25\r\n", "CSV",
       "the fields of each line are separated by tabs: the module divides fields at commas only"},
      {"a stray quotation mark", "A,B\",C\r\nD,E,F\r\n", "TSV",
       "the fields of each line are separated by commas, which recognition did not see: the quotation mark at line 1 "
       "(offset 3)"},
      {"LF lines whose only CR is quoted", "id,text\n1,\"a\r\nb\"\n2,c\n3,d\n", "TSV",
       "its lines end with LF alone (its only CRs stand inside quoted fields)"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string path = folder.write("misread.csv", each.bytes);
    const std::string remedy = "'tabrik prepare " + path + "' writes a copy that the module reads as meant";
    Outcome recognized = tabrik({"recognize", path});
    EXPECT_EQ(recognized.exit, exitSuccess);
    // The first check asks that some warning follows the format at once. The next one lets the
    // expected finding be any of the warnings, as a file may give rise to several.
    EXPECT_EQ(recognized.out.rfind(path + ": " + each.format + "\n  warning: ", 0), 0u) << recognized.out;
    EXPECT_NE(recognized.out.find("\n  warning: " + each.finding), std::string::npos) << recognized.out;
    EXPECT_NE(recognized.out.find(remedy), std::string::npos) << recognized.out;
    Outcome stats = tabrik({"stats", path});
    EXPECT_EQ(stats.exit, exitSuccess);
    EXPECT_NE(stats.out.find("\nwarning: " + each.finding), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find(remedy), std::string::npos) << stats.out;
    Outcome imported = tabrik({"import", path});
    EXPECT_EQ(imported.exit, exitSuccess);
    EXPECT_NE(imported.err.find("tabrik: warning: " + path + ": " + each.finding), std::string::npos) << imported.err;
    EXPECT_NE(imported.err.find(remedy), std::string::npos) << imported.err;
    Outcome piped = tabrik({"import", "-"}, each.bytes);
    EXPECT_NE(piped.err.find("'tabrik prepare FILE'"), std::string::npos) << piped.err;
    Outcome converted = tabrik({"convert", path, folder.path("out.tsv"), "--to", "tsv"});
    // import reads such a file, warns and succeeds, but convert refuses it with an exit code of
    // its own: the misread fields would otherwise be written into a new file that no longer shows
    // the mistake.
    EXPECT_EQ(converted.exit, exitMisread);
    EXPECT_NE(converted.err.find(remedy), std::string::npos) << converted.err;
    EXPECT_FALSE(fs::exists(folder.path("out.tsv")));
  }
  // Files in the module's own form have nothing to say.
  for (const std::string& plain : {std::string("a\tb\r\nc\td\r\n"), std::string("time,event\r\n12:30,start\r\n"),
                                   std::string("apple\r\npear\r\nplum\r\n"), readBytes(example("people.tsv"))}) {
    SCOPED_TRACE(plain);
    const std::string path = folder.write("plain.txt", plain);
    EXPECT_EQ(tabrik({"import", path}).err, "");
    EXPECT_EQ(tabrik({"recognize", path}).out.find("warning"), std::string::npos);
  }
}

// A byte that is not text in the encoding asked shows as an escaped byte: import and stats say
// where the first stands.
TEST(Findings, AByteThatIsNotTextInTheEncodingAskedIsWarnedOf) {
  const std::string path = example("people-cp1250.csv");
  Outcome asUtf8 = tabrik({"import", path, "--header"});
  EXPECT_EQ(asUtf8.exit, exitSuccess);
  EXPECT_NE(asUtf8.err.find("tabrik: warning: " + path + ": the byte 0xEA at line 1 is not text in utf-8, the "
                            "encoding asked, and shows as \\udcea: the file is in another character set; --encoding "
                            "NAME reads it in its own; 'tabrik prepare " + path + "' writes a copy"),
            std::string::npos)
      << asUtf8.err;
  EXPECT_NE(tabrik({"stats", path}).out.find("warning: the byte 0xEA at line 1 is not text in utf-8"),
            std::string::npos);
  EXPECT_EQ(tabrik({"import", path, "--header", "--encoding", "windows-1250"}).err, "");
  // convert passes the bytes as they stand, in no encoding.
  ScratchFolder folder;
  // The bytes that import warns of do not stop convert, unlike the misread separators above: they
  // lie inside the fields and leave the division into fields as it is.
  EXPECT_EQ(tabrik({"convert", path, folder.path("out.tsv"), "--to", "tsv"}).exit, exitSuccess);
}

// --format reads a file in the format picked, as a host that lets its user pick gives it to the
// module, which takes it for lines of text without delimiters; a file that the module reads in
// the other format is refused, and nothing is written.
TEST(Format, AFormatPickedIsReadWhereTheModuleTakesIt) {
  ScratchFolder folder;
  // A stray quotation mark hides the commas from recognition, which takes the file for lines of
  // text, but not from the reading of CSV.
  const std::string stray = folder.write("stray.txt", "A,B\",C\r\nD,E,F\r\n");
  Outcome asText = tabrik({"import", stray});
  // Read as TSV, the line has no tab and is one field, with its commas and quotation mark as text.
  EXPECT_EQ(asText.out, "{\"names\":[\"Pole 1\"],\"width\":1}\n{\"1\":\"A,B\\\",C\"}\n{\"1\":\"D,E,F\"}\n");
  Outcome asCsv = tabrik({"import", stray, "--format", "csv"});
  EXPECT_EQ(asCsv.exit, exitSuccess) << asCsv.err;
  // The quotation mark stands after the B and not at the start of the field, so it opens no quoted
  // field and stays as a character, and the comma after it still divides.
  EXPECT_EQ(asCsv.out, "{\"names\":[\"Pole 1\",\"Pole 2\",\"Pole 3\"],\"width\":3}\n"
                       "{\"1\":\"A\",\"2\":\"B\\\"\",\"3\":\"C\"}\n{\"1\":\"D\",\"2\":\"E\",\"3\":\"F\"}\n");
  EXPECT_EQ(asCsv.err, "") << "the format that the file was read in has nothing to say";
  EXPECT_EQ(tabrik({"import", stray, "--format", "csv", "--output", "table"}).out,
            "Pole 1  Pole 2  Pole 3\n------  ------  ------\nA       B\"      C\nD       E       F\n");
  EXPECT_EQ(tabrik({"stats", stray, "--format", "csv"}).out.rfind("format: CSV\nfields: 3\n", 0), 0u);
  EXPECT_EQ(tabrik({"stats", stray}).out.rfind("format: TSV\nfields: 1\n", 0), 0u);
  Outcome converted = tabrik({"convert", stray, "-", "--to", "tsv", "--format", "csv"});
  EXPECT_EQ(converted.exit, exitSuccess) << converted.err;
  // The field B" is put in quotation marks and its own mark is doubled, which gives "B""".
  EXPECT_EQ(converted.out, "A\t\"B\"\"\"\tC\r\nD\tE\tF\r\n") << "the module's writer quotes a quotation mark";
  // The format recognized, picked: the same records.
  EXPECT_EQ(tabrik({"import", example("people.csv"), "--header", "--format", "csv"}).out,
            tabrik({"import", example("people.csv"), "--header"}).out);
  EXPECT_EQ(tabrik({"import", example("people.tsv"), "--header", "--format", "tsv"}).out,
            tabrik({"import", example("people.tsv"), "--header"}).out);

  // `picked` is the format asked for and `read` the one the module insists on. In decimal.txt the
  // commas of 3,50 and 4,25 make recognition say CSV, so even the choice that suits the file, tsv,
  // is refused, and the message leads to prepare.
  struct Refused {
    std::string file;
    const char* picked;
    const char* read;
  } refusals[] = {
      {example("people.csv"), "tsv", "CSV"},
      {example("people.tsv"), "csv", "TSV"},
      {folder.write("decimal.txt", "Termin\tCena\r\nJab\xC5\x82ko\t3,50\r\nGruszka\t4,25\r\n"), "tsv", "CSV"},
  };
  for (const Refused& each : refusals) {
    SCOPED_TRACE(each.file + " " + each.picked);
    const std::string message = "tabrik: " + each.file + ": the module reads the file as " + each.read +
                                ", the format that it recognizes by its content, whatever format the host picks: it "
                                "takes the host's format only for lines of text without delimiters; 'tabrik prepare " +
                                each.file + "' writes a copy that the module reads as meant\n";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"import", each.file, "--format", each.picked},
          std::vector<std::string>{"stats", each.file, "--format", each.picked},
          std::vector<std::string>{"convert", each.file, folder.path("out.csv"), "--to", "csv", "--format",
                                   each.picked}}) {
      SCOPED_TRACE(arguments[0]);
      Outcome outcome = tabrik(arguments);
      EXPECT_EQ(outcome.exit, exitMisread);
      // The whole message is compared and is the same for all three commands, so the choice of
      // format has to be judged before any record or statistic is printed.
      EXPECT_EQ(outcome.err, message);
      EXPECT_EQ(outcome.out, "");
      EXPECT_FALSE(fs::exists(folder.path("out.csv")));
    }
  }
  Outcome wrong = tabrik({"import", stray, "--format", "xls"});
  EXPECT_EQ(wrong.exit, exitUsage);
  // A wrong argument is reported under the name of the command with a hint to its help, unlike
  // failures of files, which begin with "tabrik: " and the path.
  EXPECT_EQ(wrong.err, "tabrik import: --format must be csv or tsv, not 'xls'\nTry 'tabrik import --help'.\n");
  Outcome missing = tabrik({"import", folder.path("missing.csv"), "--format", "csv"});
  EXPECT_EQ(missing.exit, exitFileFailure);
  EXPECT_EQ(missing.err, "tabrik: " + folder.path("missing.csv") + ": file not found (-43)\n");
}

// A file whose only LFs stand inside quoted fields has no line end for line-ends to change: it
// says so and names prepare, and the file stays as it was.
TEST(LineEnds, AFileWhoseOnlyLineFeedsAreQuotedLeadsToPrepare) {
  ScratchFolder folder;
  const std::string bytes = "id,\"two\nlines\"";
  const std::string path = folder.write("quoted.csv", bytes);
  Outcome outcome = tabrik({"line-ends", path});
  EXPECT_EQ(outcome.exit, exitSuccess);
  // The usual report with a count of 0 is followed by an explanation, which a file already in CR
  // LF does not get. The exit stays a success, since the command did all that it could.
  EXPECT_EQ(outcome.out, path + ": 0 line ends changed from LF to CR LF; every LF stands inside a quoted field, so "
                                "the module still finds no line end: 'tabrik prepare " + path +
                                "' writes a copy that the module reads as meant\n");
  EXPECT_EQ(readBytes(path), bytes);
}

// line-ends rewrites text of one or two bytes a character: UTF-16, UTF-32 and binary files are
// refused with the reason, and neither they nor an output are written.
TEST(LineEnds, TextThatIsNotOfOneOrTwoBytesACharacterIsRefused) {
  ScratchFolder folder;
  // In `why` a % stands for the path, which is not known until the file is written in the loop.
  // The texts without it are just the beginning of the message. In the binary case 0x1A at offset
  // 6 is reported, before the zeros at 8 and 9, while the 0x89 at offset 0 does not count as
  // binary.
  struct Case {
    const char* name;
    std::string bytes;
    std::string why;
  } cases[] = {
      {"UTF-16 with its mark", "\xFF\xFE" + utf16le("a\nb\n"),
       "the file is UTF-16 text (little-endian), whose characters the module cannot read: it reads text of one or "
       "two bytes a character; 'tabrik prepare %' writes a copy that the module reads as meant"},
      {"UTF-16 without a mark", utf16le("id,name\n1,Jan\n2,Anna\n"), "the file is UTF-16 text (little-endian)"},
      {"UTF-32", std::string("\xFF\xFE\0\0", 4) + utf32le("a\nb\n"), "the file is UTF-32 text (little-endian)"},
      {"binary", std::string("\x89PNG\r\n\x1A\n\0\0", 10), "it is not text: a binary byte (0x1A) at offset 6"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string path = folder.write("file.txt", each.bytes);
    std::string why = each.why;
    if (why.find('%') != std::string::npos) why.replace(why.find('%'), 1, path);
    // The three forms write in place, to a new file and to standard output. The refusal has to
    // come before any of them has been started.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"line-ends", path}, std::vector<std::string>{"line-ends", path, folder.path("out.txt")},
          std::vector<std::string>{"line-ends", path, "-"}}) {
      SCOPED_TRACE(arguments.size());
      Outcome outcome = tabrik(arguments);
      EXPECT_EQ(outcome.exit, exitNotDelimited);
      EXPECT_EQ(outcome.err.rfind("tabrik: " + path + ": " + why, 0), 0u) << outcome.err;
      // The reason is compared as a beginning and this clause separately, because advice about
      // prepare may stand between them.
      EXPECT_NE(outcome.err.find("; its line ends are not changed\n"), std::string::npos) << outcome.err;
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(readBytes(path), each.bytes);
      EXPECT_EQ(namesIn(folder.path("")), std::vector<std::string>{"file.txt"});
    }
  }
}

}  // namespace
}  // namespace tabrik::tool
