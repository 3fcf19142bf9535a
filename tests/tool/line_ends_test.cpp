// Line ends rewritten for the module: which LFs get a CR, the quotation state that decides it,
// found the same however the bytes arrive, and the module reading the fields of the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>

#include "line_ends.h"
#include "tabrik/host.h"
#include "tabrik/records.h"
#include "testfiles.h"

namespace tabrik::tool {
namespace {

// Runs the line end rewriting at three depths and holds the results against one another. Small
// inputs go through rewriteLineEnds between two files in a scratch folder and come back as bytes
// with a count of changes. The scanner is also driven alone, one object fed the pieces in turn,
// and its findings on undivided bytes are the yardstick for smaller pieces, for scans without
// watched bytes and for the large file. Later tests call rewriteLineEndsOf on paths, where the
// second argument decides between in place, another file and the stream.
std::string rewritten(const std::string& bytes, bool comma, std::uint64_t& changed) {
  ScratchFolder folder;
  const std::string from = folder.write("in.csv", bytes);
  const std::string to = folder.path("out.csv");
  std::FILE* in = std::fopen(from.c_str(), "rb");
  std::FILE* out = std::fopen(to.c_str(), "wb");
  std::string error;
  // An ASSERT returns without a value, which a function giving back a string cannot do; a failure
  // is noted and both files are still closed.
  EXPECT_TRUE(rewriteLineEnds(in, out, comma, changed, error)) << error;
  std::fclose(in);
  // Must come before the bytes are read back: what stdio holds in its buffer reaches the file at
  // the close.
  std::fclose(out);
  return readBytes(to);
}

// The count is of LFs that got a CR. The first case has four LFs and the one between x and y
// stays, so 3. In "a"b"c the second mark closes the section and the third stands inside a field,
// so it opens nothing and both LFs change.
TEST(LineEnds, EachLoneLfOutsideQuotesGetsACr) {
  struct Case {
    const char* name;
    std::string bytes;
    bool comma;
    std::string expected;
    std::uint64_t changed;
  } cases[] = {
      {"an LF in a quoted field stays", "id,a\n1,\"x\ny\"\n2,b\n", true, "id,a\r\n1,\"x\ny\"\r\n2,b\r\n", 3},
      {"CR LF and a lone CR stay", "a\r\nb\rc\nd", true, "a\r\nb\rc\r\nd", 1},
      {"LF CR is two line ends", "a\n\rb\n", true, "a\r\n\rb\r\n", 2},
      {"doubled quotation marks stay inside", "\"a\"\"\nb\",c\n", true, "\"a\"\"\nb\",c\r\n", 1},
      {"a quotation mark inside a field is data", "a\"b\nc\n", true, "a\"b\r\nc\r\n", 2},
      {"a closed section is not reopened", "\"a\"b\"c\nd\n", true, "\"a\"b\"c\r\nd\r\n", 2},
      {"blanks before the quotation mark in the comma format", "x,  \"a\nb\"\n", true, "x,  \"a\nb\"\r\n", 1},
      {"a blank before it in the tab format is data", "x\t \"a\nb\"\n", false, "x\t \"a\r\nb\"\r\n", 2},
      {"a comma starts no field in the tab format", "x,\"a\nb\n", false, "x,\"a\r\nb\r\n", 2},
      {"an LF at the very start", "\n\na\n", true, "\r\n\r\na\r\n", 3},
      {"a file that is right already", "a,b\r\n\"c\r\nd\"\r\n", true, "a,b\r\n\"c\r\nd\"\r\n", 0},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Starts at a value no case expects, so the file that is right already passes only if the
    // count is set to 0.
    std::uint64_t changed = 99;
    EXPECT_EQ(rewritten(each.bytes, each.comma, changed), each.expected);
    EXPECT_EQ(changed, each.changed);
  }
}

// The scanner's findings over the bytes given at once and given a few at a time: the LFs outside
// quoted sections.
struct Findings {
  std::vector<std::uint64_t> lineFeeds;
  bool inQuotes;
  std::uint64_t openedAt;
  bool operator==(const Findings& other) const {
    // Where a section opened matters just while it is open; otherwise two scans may differ in it
    // and still be equal.
    return lineFeeds == other.lineFeeds && inQuotes == other.inQuotes && (!inQuotes || openedAt == other.openedAt);
  }
};

// One scanner sees all the pieces, so the quotation state carries from scan to scan. A piece of 0
// would never advance the loop unless the bytes are empty.
Findings scanned(const std::string& bytes, bool comma, std::size_t piece) {
  QuoteScanner scanner(comma);
  Findings findings{{}, false, 0};
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    std::vector<std::size_t> lineFeeds;
    const std::size_t size = std::min(piece, bytes.size() - at);
    scanner.scan(bytes.data() + at, size, "\n", &lineFeeds);
    // The scanner gives indexes within the piece: with pieces of 3, index 1 of the second piece is
    // 3 + 1 = 4 in the whole.
    for (std::size_t index : lineFeeds) findings.lineFeeds.push_back(at + index);
  }
  findings.inQuotes = scanner.inQuotes();
  findings.openedAt = scanner.openedAt();
  return findings;
}

TEST(LineEnds, TheQuotationStateIsTheSameHoweverTheBytesArrive) {
  const std::string samples[] = {
      "a,\"b\nc\"\"\n\",d\n \"e\nf\"\ng\"h\n",
      "x,\"unclosed\nrest\n",
      "\"\"\"\n\"\n\"a\"\"\"\n",
      "  \"a\"  \"b\n,\r\n\"c\r\"\n",
  };
  for (const std::string& bytes : samples) {
    for (bool comma : {true, false}) {
      SCOPED_TRACE(bytes);
      const Findings whole = scanned(bytes, comma, bytes.size());
      // Pieces of 1 part every doubled quotation mark, so the scanner has to remember the byte
      // before across calls.
      for (std::size_t piece : {1u, 2u, 3u, 5u}) EXPECT_TRUE(scanned(bytes, comma, piece) == whole) << piece;
    }
  }
  const Findings unclosed = scanned("x,\"unclosed\nrest\n", true, 4);
  EXPECT_TRUE(unclosed.inQuotes);
  // The mark is at offset 2 and later pieces of 4 follow it, so the offset has to count from the
  // start of the input, not of a piece.
  EXPECT_EQ(unclosed.openedAt, 2u);
  EXPECT_TRUE(unclosed.lineFeeds.empty());
  EXPECT_FALSE(scanned("a,\"b\"\"\n\"\n", true, 1).inQuotes);
}

// Without watched bytes the scanner jumps sixteen bytes at a time: random text of the bytes
// that matter, in pieces of every kind of size, ends in the state found byte by byte.
TEST(LineEnds, TheQuotationStateWithoutWatchedBytesIsTheSameAsWithThem) {
  std::mt19937 random(5);
  for (int sample = 0; sample < 400; ++sample) {
    std::string bytes(random() % 300, 'a');
    // Nine bytes, three of them quotation marks; the remainder by 9 keeps the literal's closing
    // zero out.
    for (char& byte : bytes) byte = "\"\"\",\t \r\na"[random() % 9];
    for (bool comma : {true, false}) {
      SCOPED_TRACE(bytes);
      const Findings watched = scanned(bytes, comma, bytes.size() + 1);
      // 15, 16 and 17 fall just short of a jump, on it and just past it; 40 leaves 8 over after
      // two. The added 1 keeps the last size above 0 for an empty sample.
      for (std::size_t piece : {std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(17), std::size_t(40), bytes.size() + 1}) {
        QuoteScanner scanner(comma);
        for (std::size_t at = 0; at < bytes.size(); at += piece)
          scanner.scan(bytes.data() + at, std::min(piece, bytes.size() - at));
        ASSERT_EQ(scanner.inQuotes(), watched.inQuotes) << piece;
        if (watched.inQuotes) {
          ASSERT_EQ(scanner.openedAt(), watched.openedAt) << piece;
        }
      }
    }
  }
}

TEST(LineEnds, ALargeFileIsRewrittenAcrossTheReadsAsItWouldBeWhole) {
  // Quoted fields with LFs in them lie across the tool's 1 MiB reads.
  std::string bytes;
  // The run of x goes from 0 to 96 and starts again, so the reads cut the records at varying
  // places. Each record has three LFs, and just the last is outside quotes.
  for (int record = 0; bytes.size() < (3u << 20); ++record)
    bytes += std::to_string(record) + ",\"line one\nline \"\"two\"\"\n\",plain " + std::string(record % 97, 'x') + "\n";
  std::uint64_t changed = 0;
  const std::string result = rewritten(bytes, true, changed);
  const Findings expected = scanned(bytes, true, bytes.size());
  EXPECT_EQ(changed, expected.lineFeeds.size());
  std::string reference;
  std::size_t from = 0;
  for (std::uint64_t lineFeed : expected.lineFeeds) {
    reference.append(bytes, from, std::size_t(lineFeed) - from).append(1, '\r');
    // The LF is not skipped but begins the next stretch. With LFs at 1 and 3 in a LF b LF, the
    // parts are a CR, then LF b CR, and after the loop the last LF.
    from = std::size_t(lineFeed);
  }
  reference.append(bytes, from, std::string::npos);
  // Compared as a truth value, so a mismatch does not print megabytes of text.
  EXPECT_TRUE(result == reference);
}

TEST(LineEnds, TheModuleReadsFromTheNewFileTheFieldsOfTheOld) {
  Result<Host, LoadError> host = Host::load();
  ASSERT_TRUE(host) << host.error().path;
  ScratchFolder folder;
  const std::string lfOnly = "id,text\n1,\"two\nlines\"\n2,\"say \"\"hi\"\"\"\n3,c\n";
  std::uint64_t changed = 0;
  const std::string path = folder.write("fixed.csv", rewritten(lfOnly, true, changed));
  // Of the five LFs, the one between two and lines is data and stays.
  EXPECT_EQ(changed, 4u);
  std::vector<Record> records;
  ImportOptions options;
  options.header = true;
  Result<FieldMap> map = host->importFile(path, options, [&](Record&& record) { records.push_back(record); });
  ASSERT_TRUE(map) << map.error().status;
  // As an RFC 4180 reader reads the original.
  const std::vector<Record> expected = {{{1, "1"}, {2, "two\nlines"}}, {{1, "2"}, {2, "say \"hi\""}}, {{1, "3"}, {2, "c"}}};
  EXPECT_EQ(records, expected);
}

}  // namespace
}  // namespace tabrik::tool

namespace tabrik::tool {
namespace {

TEST(LineEnds, AFileIsRewrittenInPlaceIntoAnotherOrToStandardOutput) {
  ScratchFolder folder;
  const std::string lfOnly = "a,\"b\nc\"\nd\n";
  const std::string fixed = "a,\"b\nc\"\r\nd\r\n";
  const std::string inPlace = folder.write("in-place.csv", lfOnly);
  const std::string source = folder.write("source.csv", lfOnly);
  const std::string right = folder.write("right.csv", fixed);
  std::ostringstream out;
  std::uint64_t changed = 0;
  EXPECT_EQ(rewriteLineEndsOf(inPlace, "", true, changed, out), std::nullopt);
  EXPECT_EQ(changed, 2u);
  EXPECT_EQ(readBytes(inPlace), fixed);
  EXPECT_EQ(rewriteLineEndsOf(source, folder.path("copy.csv"), true, changed, out), std::nullopt);
  EXPECT_EQ(readBytes(folder.path("copy.csv")), fixed);
  EXPECT_EQ(readBytes(source), lfOnly);
  EXPECT_EQ(rewriteLineEndsOf(right, "", true, changed, out), std::nullopt);
  // The count was 2 before, so 0 shows that a file with nothing to change sets it too.
  EXPECT_EQ(changed, 0u);
  EXPECT_EQ(readBytes(right), fixed);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(rewriteLineEndsOf(source, "-", true, changed, out), std::nullopt);
  EXPECT_EQ(out.str(), fixed);
  std::vector<std::string> names;
  // The order of iteration is unspecified, hence the sort. The full list shows that no helper file
  // stays behind, also not after the output to the stream.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path(""))) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"copy.csv", "in-place.csv", "right.csv", "source.csv"}));
}

TEST(LineEnds, AFailureSaysWhichSideAndLeavesTheFilesAsTheyWere) {
  ScratchFolder folder;
  const std::string source = folder.write("source.csv", "a\nb\n");
  std::ostringstream out;
  std::uint64_t changed = 0;
  std::optional<Failure> missing = rewriteLineEndsOf(folder.path("missing.csv"), "", true, changed, out);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->step, "input");
  EXPECT_EQ(missing->status, STATUS_FILE_NOT_FOUND);
  // The source is good here, so the failure has to be laid to the output.
  std::optional<Failure> noFolder = rewriteLineEndsOf(source, folder.path("none/out.csv"), true, changed, out);
  ASSERT_TRUE(noFolder);
  EXPECT_EQ(noFolder->step, "output");
  EXPECT_EQ(noFolder->detail, "the folder " + folder.path("none") + " does not exist");
  EXPECT_EQ(readBytes(source), "a\nb\n");
}

}  // namespace
}  // namespace tabrik::tool
