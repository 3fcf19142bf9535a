// The commands on troubled files and outputs: an output that changes only when the new file is
// whole, records counted as read, character sets of the platform, the line-ends command, and the
// findings about files that the module would read otherwise than they were meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "cli.h"
#include "testfiles.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tabrik::tool {
namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) { return std::string(TABRIK_FIXTURES) + "/" + name; }
std::string example(const std::string& name) { return std::string(TABRIK_EXAMPLES) + "/" + name; }

struct Outcome {
  int exit;
  std::string out;
  std::string err;
};

Outcome tabrik(const std::vector<std::string>& arguments, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  Console console{in, out, err, false, ""};
  const int exit = runTabrik(arguments, console);
  return {exit, out.str(), err.str()};
}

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
  for (int record = 1; bytes.size() < 40000; ++record) bytes += std::to_string(record) + ",plain text\r\n";
  return bytes + std::string("0,zero\0byte\r\n", 13);
}

TEST(Outputs, ConvertIntoItsOwnInputWorksAndAFailureLeavesItWhole) {
  ScratchFolder folder;
  const std::string path = folder.write("people.csv", readBytes(example("people.csv")));
  Outcome converted = tabrik({"convert", path, path, "--to", "tsv", "--header"});
  EXPECT_EQ(converted.exit, exitSuccess) << converted.err;
  EXPECT_EQ(readBytes(path), readBytes(example("people.tsv")));

  const std::string late = folder.write("late.csv", zeroByteLate());
  Outcome failed = tabrik({"convert", late, late, "--to", "csv", "--header"});
  EXPECT_EQ(failed.exit, exitInvalidInput);
  EXPECT_NE(failed.err.find("holds a zero byte"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("the output was not changed"), std::string::npos) << failed.err;
  EXPECT_EQ(readBytes(late), zeroByteLate());
  Outcome fresh = tabrik({"convert", late, folder.path("fresh.csv"), "--to", "csv", "--header"});
  EXPECT_EQ(fresh.exit, exitInvalidInput);
  EXPECT_EQ(namesIn(folder.path("")), (std::vector<std::string>{"late.csv", "people.csv"})) << "nothing left behind";
}

// A conversion long enough that its new file goes to the disk while the module still writes
// it: to a new file, over an old one and to standard output, the same bytes.
TEST(Outputs, ALongConversionGivesTheSameBytesToEveryOutput) {
  ScratchFolder folder;
  std::string csv, tsv;
  for (int record = 1; csv.size() < (6u << 20); ++record) {
    const std::string number = std::to_string(record);
    csv += number + ",Łukasz " + number + ",Kraków\r\n";
    tsv += number + "\tŁukasz " + number + "\tKraków\r\n";
  }
  const std::string input = folder.write("long.csv", csv);
  const std::string old = folder.write("old.tsv", "old\r\n");
  for (const std::string& output : {folder.path("new.tsv"), old}) {
    Outcome converted = tabrik({"convert", input, output, "--to", "tsv"});
    EXPECT_EQ(converted.exit, exitSuccess) << converted.err;
    EXPECT_EQ(converted.err, "");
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
  input += "[\"a\",1]\n[\"after\"]\n";
  for (const std::string& output : {kept, folder.path("fresh.csv"), std::string("-")}) {
    SCOPED_TRACE(output);
    Outcome outcome = tabrik({"export", output, "--format", "csv"}, input);
    EXPECT_EQ(outcome.exit, exitInvalidInput);
    EXPECT_EQ(outcome.err, "tabrik: standard input: line 20001, field 2: expected a string, found a number\n");
    EXPECT_EQ(outcome.out, "");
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
  EXPECT_EQ(exported.out, "\"a\",\"b,c\"\r\n\r\n\r\n");
}

TEST(Outputs, AnOutputThatIsNoFileToWriteIsRefusedInWords) {
  ScratchFolder folder;
  fs::create_directory(folder.path("sub"));
  const std::string records = "[\"a\"]\n";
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
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"export", each.output, "--format", "csv"},
          std::vector<std::string>{"convert", example("people.csv"), each.output, "--to", "csv"}}) {
      Outcome outcome = tabrik(arguments, records);
      EXPECT_EQ(outcome.exit, exitFileFailure);
      EXPECT_EQ(outcome.err, "tabrik: " + each.output + ": " + each.message + "\n");
    }
  }
  EXPECT_EQ(namesIn(folder.path("")), std::vector<std::string>{"sub"});
  EXPECT_TRUE(namesIn(folder.path("sub")).empty());
}

TEST(Outputs, ALinkIsFollowedAndTheReplacedFileKeepsItsPermissions) {
  ScratchFolder folder;
  const std::string target = folder.write("target.csv", "old\r\n");
#ifndef _WIN32
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
#endif
  std::error_code error;
  fs::create_symlink("target.csv", folder.path("link.csv"), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  Outcome outcome = tabrik({"export", folder.path("link.csv"), "--format", "csv"}, "[\"new\"]\n");
  EXPECT_EQ(outcome.exit, exitSuccess) << outcome.err;
  EXPECT_TRUE(fs::is_symlink(folder.path("link.csv")));
  EXPECT_EQ(readBytes(target), "\"new\"\r\n\r\n\r\n");
#ifndef _WIN32
  struct stat facts;
  ASSERT_EQ(stat(target.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 07777, 0640u);
#endif
}

TEST(Positioning, RecordsAreCountedNotLines) {
  // A quoted line end in record 1: the module's positioning, which moves by lines, misses.
  const std::string path = fixture("quoted-line-end.csv");
  const std::string names = "{\"names\":[\"id\",\"a\"],\"width\":2}\n";
  const std::string one = "{\"1\":\"1\",\"2\":\"x\\r\\ny\"}\n", two = "{\"1\":\"2\",\"2\":\"b\"}\n",
                    three = "{\"1\":\"3\",\"2\":\"c\"}\n";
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
  EXPECT_EQ(backwards.out, "id  a\n--  ------\n3   c\n2   b\n1   x\\r\\ny\n");
}

TEST(Positioning, AnyRecordOfALongFile) {
  ScratchFolder folder;
  std::string bytes;
  for (int record = 1; record <= 40000; ++record) bytes += std::to_string(record) + ",\"a\r\nb\"\r\n";
  const std::string path = folder.write("long.csv", bytes);
  Outcome record = tabrik({"import", path, "--record", "39999"});
  EXPECT_EQ(record.exit, exitSuccess) << record.err;
  EXPECT_EQ(record.out, "{\"names\":[\"Pole 1\",\"Pole 2\"],\"width\":2}\n{\"1\":\"39999\",\"2\":\"a\\r\\nb\"}\n");
  Outcome last = tabrik({"import", path, "--last"});
  EXPECT_EQ(last.out, "{\"names\":[\"Pole 1\",\"Pole 2\"],\"width\":2}\n{\"1\":\"40000\",\"2\":\"a\\r\\nb\"}\n");
  Outcome backwards = tabrik({"import", path, "--previous"});
  ASSERT_EQ(backwards.exit, exitSuccess);
  EXPECT_EQ(backwards.out.substr(0, 80), "{\"names\":[\"Pole 1\",\"Pole 2\"],\"width\":2}\n{\"1\":\"40000\",\"2\":\"a\\r\\nb\"}\n{\"1\":\"39999\",");
  EXPECT_EQ(std::count(backwards.out.begin(), backwards.out.end(), '\n'), 40001);
  const std::string first = "\n{\"1\":\"1\",\"2\":\"a\\r\\nb\"}\n";
  EXPECT_EQ(backwards.out.substr(backwards.out.size() - first.size()), first);
}

// Standard output that takes nothing, as /dev/full: the records printed backwards say that it
// could not be written, in the words that convert and export use for it, and not that their
// temporary file failed.
TEST(Positioning, AFullStandardOutputIsSaidAsSuch) {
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
    SCOPED_TRACE(arguments.size() > 4 ? arguments[3] + " " + arguments[4] : arguments[0]);
    Full full;
    std::ostream out(&full);
    std::istringstream in;
    std::ostringstream err;
    Console console{in, out, err, false, ""};
    EXPECT_EQ(runTabrik(arguments, console), exitFileFailure);
    EXPECT_EQ(err.str(), "tabrik: -: input/output error (-36): standard output could not be written\n");
  }
}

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
  Outcome exported = tabrik({"export", copy, "--format", "csv", "--header", "--encoding", "cp932"}, imported.out);
  EXPECT_EQ(exported.exit, exitSuccess) << exported.err;
  EXPECT_EQ(readBytes(copy), "\"\x96\xBC\x91O\",\"\x93s\x8Es\"\r\n\"\x8ER\x93\x63\",\"\x93\x8C\x8B\x9E\"\r\n"
                             "\"\x83\\\x98\x41\",\"\x95\\\x8E\xA6\"\r\n");
}

TEST(CharacterSets, SingleByteSetsOfThePlatform) {
  ScratchFolder folder;
  const std::string path =
      folder.write("cyrillic.csv", "\xCC\xEE\xF1\xEA\xE2\xE0,\xCA\xE8\xE5\xE2\r\n\xCC\xE8\xED\xF1\xEA,1\r\n");
  Outcome outcome = tabrik({"import", path, "--encoding", "windows-1251"});
  EXPECT_EQ(outcome.exit, exitSuccess);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out,
            "{\"names\":[\"Pole 1\",\"Pole 2\"],\"width\":2}\n"
            "{\"1\":\"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\",\"2\":\"\xD0\x9A\xD0\xB8\xD0\xB5\xD0\xB2\"}\n"
            "{\"1\":\"\xD0\x9C\xD0\xB8\xD0\xBD\xD1\x81\xD0\xBA\",\"2\":\"1\"}\n");
}

TEST(LineEnds, TheCommandMendsAFileThatTheModuleRefuses) {
  ScratchFolder folder;
  const std::string lfOnly = readBytes(fixture("lf-only-quoted.csv"));
  const std::string fixed = "id,text\r\n1,\"two\nlines\"\r\n2,\"say \"\"hi\"\"\"\r\n3,c\r\n";
  const std::string path = folder.write("data.csv", lfOnly);
  Outcome refused = tabrik({"import", path, "--header"});
  EXPECT_EQ(refused.exit, exitNotDelimited);
  EXPECT_NE(refused.err.find("'tabrik line-ends " + path + "' rewrites them as CR LF"), std::string::npos)
      << refused.err;

  Outcome copied = tabrik({"line-ends", path, folder.path("copy.csv")});
  EXPECT_EQ(copied.exit, exitSuccess) << copied.err;
  EXPECT_EQ(copied.out, folder.path("copy.csv") + ": 4 line ends changed from LF to CR LF\n");
  EXPECT_EQ(readBytes(folder.path("copy.csv")), fixed);
  EXPECT_EQ(readBytes(path), lfOnly);
  Outcome shown = tabrik({"line-ends", path, "-"});
  EXPECT_EQ(shown.out, fixed);
  EXPECT_EQ(shown.err, path + ": 4 line ends changed from LF to CR LF\n");
  Outcome inPlace = tabrik({"line-ends", path});
  EXPECT_EQ(inPlace.out, path + ": 4 line ends changed from LF to CR LF\n");
  EXPECT_EQ(readBytes(path), fixed);
  EXPECT_EQ(tabrik({"line-ends", path}).out, path + ": 0 line ends changed from LF to CR LF\n");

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
    EXPECT_EQ(recognized.out.rfind(path + ": CSV\n  warning: " + each.finding, 0), 0u) << recognized.out;
    Outcome stats = tabrik({"stats", path, "--header"});
    EXPECT_EQ(stats.exit, exitSuccess);
    EXPECT_NE(stats.out.find("\nwarning: " + each.finding), std::string::npos) << stats.out;
    Outcome imported = tabrik({"import", path, "--header"});
    EXPECT_EQ(imported.exit, exitSuccess);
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

}  // namespace
}  // namespace tabrik::tool
