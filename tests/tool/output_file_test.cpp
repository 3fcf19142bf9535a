// The safe replacement of an output: the target changes only when the new file is put in place,
// links are followed, permissions kept, outputs that are no regular files refused, and nothing
// is left behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "file_calls.h"
#include "heldopen.h"
#include "output_file.h"
#include "tabrik/records.h"
#include "testfiles.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tabrik::tool {
namespace {

namespace fs = std::filesystem;

// What the module does with the name it is given: replace the file by one with these bytes.
void writeAsTheModule(const OutputFile& output, const std::string& bytes) {
  // The name comes from the output, not from the target, so what is written here does not touch
  // the target before the commit.
  std::ofstream out(output.moduleName(), std::ios::binary | std::ios::trunc);
  out << bytes;
  // A fatal assertion needs a function that returns nothing, and it leaves only this helper: the
  // calling test goes on after it.
  ASSERT_TRUE(out.good()) << output.moduleName();
}

// The order in which a folder is listed is not specified, so the names are sorted to make them
// comparable with a fixed list.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// This helper returns a value, so it can note a failure but not end the test. The callers
// therefore check for null themselves before they use the output.
std::unique_ptr<OutputFile> prepared(const std::string& named) {
  Failure refusal;
  std::unique_ptr<OutputFile> output = OutputFile::prepare(named, refusal);
  EXPECT_NE(output, nullptr) << named << ": " << refusal.status << " " << refusal.detail;
  return output;
}

TEST(OutputFile, TheTargetChangesOnlyWhenTheNewFileIsPutInPlace) {
  ScratchFolder folder;
  const std::string target = folder.write("out.csv", "old\r\n");
  {
    // The inner block ends the output's life before the folder is listed, so whatever its
    // destructor does is included in the check.
    std::unique_ptr<OutputFile> output = prepared(target);
    ASSERT_NE(output, nullptr);
    EXPECT_NE(output->moduleName(), target);
    writeAsTheModule(*output, "new\r\n");
    EXPECT_EQ(readBytes(target), "old\r\n") << "written, not yet in place";
    // Commit takes a stream for the case of standard output; with a file as the target nothing
    // here reads it.
    std::ostringstream unused;
    EXPECT_EQ(output->commit(unused), std::nullopt);
  }
  EXPECT_EQ(readBytes(target), "new\r\n");
  EXPECT_EQ(namesIn(folder.path("")), std::vector<std::string>{"out.csv"});
}

#ifdef _WIN32
// The failure is planted as the system's own error number, which differs between the platforms,
// while the status expected from it is the same.
const int DISK_FULL = ERROR_DISK_FULL;
#else
const int DISK_FULL = ENOSPC;
#endif

// Each of the tool's own calls on the new file and the target fails in turn, from the first on,
// until the replacement makes no call that the plan reaches: a step that fails leaves the target
// as it was, says the disk was full, and leaves no new file beside it. The permissions are kept
// where they can be: a failure to set them changes nothing else.
TEST(OutputFile, AFailureAtEachStepOfTheReplacementLeavesTheTargetAndNothingElse) {
  ScratchFolder folder;
  const std::string target = folder.write("out.csv", "old\r\n");
  unsigned failures = 0;
  // Round 1 fails the first call, round 2 the second, and so on. There is no fixed end: the loop
  // stops in the first round whose plan was not reached.
  for (unsigned nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    std::unique_ptr<OutputFile> output = prepared(target);
    ASSERT_NE(output, nullptr);
    writeAsTheModule(*output, "new\r\n");
    // The plan is set after the preparation and the module's writing, so it strikes in the append,
    // the commit or the clearing away.
    failFileCall(nth, DISK_FULL);
    std::ostringstream unused;
    std::optional<Failure> failure = output->append("\r\n");
    if (!failure) failure = output->commit(unused);
    // Destroyed before the count is read, so that calls made while clearing away are counted too.
    output.reset();
    const unsigned made = fileCallsMade();
    // The plan is ended before the folder is examined and refilled for the next round.
    failFileCall(0, 0);
    EXPECT_EQ(namesIn(folder.path("")), std::vector<std::string>{"out.csv"});
    // Either outcome must be whole: after a failure the old content, otherwise the new one with
    // the appended line end. A success also has to put the old content back, or the next round
    // would start from the wrong file.
    if (failure) {
      ++failures;
      EXPECT_EQ(failure->status, STATUS_DISK_FULL);
      EXPECT_EQ(readBytes(target), "old\r\n");
    } else {
      EXPECT_EQ(readBytes(target), "new\r\n\r\n");
      folder.write("out.csv", "old\r\n");
    }
    // If the replacement made 6 calls, round 7 would count 6, fewer than 7, and end the loop. In
    // that round no call failed, so the replacement itself must have succeeded.
    if (made < nth) {
      EXPECT_EQ(failure, std::nullopt);
      break;
    }
  }
  // The append's open and write, then the flush's open and the flush (Linux only: on Windows the
  // move writes through), and the rename.
#ifdef _WIN32
  EXPECT_EQ(failures, 3u);
#else
  EXPECT_EQ(failures, 5u);
#endif
}

TEST(OutputFile, AnOutputGivenUpLeavesTheOldFileAndNothingElse) {
  ScratchFolder folder;
  const std::string target = folder.write("out.csv", "old\r\n");
  const std::string fresh = folder.path("fresh.csv");
  {
    // Two outputs are dropped without a commit, one over an existing file and one for a name that
    // does not exist yet. The first must leave the old bytes, the second no file at all.
    std::unique_ptr<OutputFile> replacing = prepared(target);
    std::unique_ptr<OutputFile> making = prepared(fresh);
    ASSERT_NE(replacing, nullptr);
    ASSERT_NE(making, nullptr);
    writeAsTheModule(*replacing, "partial");
    writeAsTheModule(*making, "partial");
  }
  EXPECT_EQ(readBytes(target), "old\r\n");
  EXPECT_EQ(namesIn(folder.path("")), std::vector<std::string>{"out.csv"});
}

TEST(OutputFile, StandardOutputGetsTheBytesThroughAFileThatIsRemoved) {
  std::unique_ptr<OutputFile> output = prepared("-");
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(output->toStandardOutput());
  // The explicit length carries the text past its zero byte, where a string made from the literal
  // alone would end. Line ends and the zero must reach the stream unchanged.
  const std::string bytes("a,b\r\n\"c\r\nd\",\0e\r\n", 15);
  writeAsTheModule(*output, bytes);
  std::ostringstream out;
  EXPECT_EQ(output->commit(out), std::nullopt);
  EXPECT_EQ(out.str(), bytes);
  // The output still exists at this point, so it is the commit that has removed the file, not the
  // destructor.
  EXPECT_FALSE(fileExists(output->moduleName()));
}

// The write-back begun while the module still writes: the new file takes the target's place
// whole, an output given up after it leaves nothing, and standard output is as without it.
TEST(OutputFile, AWriteBackBegunEarlyChangesNothingOfWhatIsWritten) {
  ScratchFolder folder;
  std::string bytes;
  // The numbered lines make the content differ from place to place, so a stretch lost, doubled or
  // put elsewhere would show in the comparison.
  for (int line = 0; bytes.size() < 5 * WriteBack::STRETCH; ++line) bytes += std::to_string(line) + ",text\r\n";
  const std::string target = folder.write("out.csv", "old\r\n");
  for (const std::string& named : {target, folder.path("fresh.csv"), std::string("-")}) {
    SCOPED_TRACE(named);
    std::unique_ptr<OutputFile> output = prepared(named);
    ASSERT_NE(output, nullptr);
    std::ofstream module(output->moduleName(), std::ios::binary | std::ios::trunc);
    // Three stretches and 7 bytes more, so the writing pauses away from the edge of a stretch.
    module << bytes.substr(0, 3 * WriteBack::STRETCH + 7);
    // The stream's buffer has to be emptied first; otherwise some of the bytes would not yet be in
    // the file when the write-back begins.
    module.flush();
    output->writeBackEarly();
    // The second call finds nothing newly written and must do no harm.
    output->writeBackEarly();
    module << bytes.substr(3 * WriteBack::STRETCH + 7);
    // The stream is closed before the commit, since on Windows a file still open this way cannot
    // be moved.
    module.close();
    ASSERT_TRUE(module) << output->moduleName();
    std::ostringstream out;
    EXPECT_EQ(output->commit(out), std::nullopt);
    EXPECT_EQ(named == "-" ? out.str() : readBytes(named), bytes);
    EXPECT_FALSE(fileExists(output->moduleName()));
  }
  {
    std::unique_ptr<OutputFile> givenUp = prepared(target);
    ASSERT_NE(givenUp, nullptr);
    writeAsTheModule(*givenUp, bytes);
    givenUp->writeBackEarly();
  }
  EXPECT_EQ(readBytes(target), bytes);
  EXPECT_EQ(namesIn(folder.path("")), (std::vector<std::string>{"fresh.csv", "out.csv"}));
}

TEST(OutputFile, RefusesOutputsThatAreNoFilesToWrite) {
  ScratchFolder folder;
  const std::string readOnly = folder.write("read-only.csv", "kept\r\n");
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string held = folder.write("held.csv", "held\r\n");
  // Kept in an optional so that the handle can be closed in the middle of the test, before the
  // file is read again.
  std::optional<HeldOpen> holder(std::in_place, held);
  ASSERT_TRUE(holder->held());
  fs::create_directory(folder.path("sub"));
  // Each case expects both a status and a detail. The detail is empty where the status is to stand
  // alone, as for the read-only and the held file.
  struct Case {
    std::string named;
    int16_t status;
    std::string detail;
  } cases[] = {
      {folder.path("sub"), STATUS_PERMISSION, "it is a folder; name a file to write"},
      {folder.path("no-such-folder/out.csv"), STATUS_FILE_NOT_FOUND,
       "the folder " + folder.path("no-such-folder") + " does not exist"},
      {readOnly + "/out.csv", STATUS_FILE_NOT_FOUND, readOnly + " is not a folder"},
      {readOnly, STATUS_PERMISSION, ""},
      {held, STATUS_FILE_LOCKED, ""},
#ifndef _WIN32
      {"/dev/null", STATUS_PARAMETER,
       "it is a character device, not a regular file; name a regular file, or - for standard output"},
#endif
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.named);
    Failure refusal;
    EXPECT_EQ(OutputFile::prepare(each.named, refusal), nullptr);
    EXPECT_EQ(refusal.status, each.status);
    EXPECT_EQ(refusal.detail, each.detail);
  }
  // While held without sharing, the file could not be opened by readBytes either.
  holder.reset();
  EXPECT_EQ(readBytes(readOnly), "kept\r\n");
  EXPECT_EQ(readBytes(held), "held\r\n");
  // The listing shows that no refusal left a new file behind and that the missing folder was not
  // made.
  EXPECT_EQ(namesIn(folder.path("")), (std::vector<std::string>{"held.csv", "read-only.csv", "sub"}));
}

#ifndef _WIN32

TEST(OutputFile, ALinkIsFollowedAndItsTargetReplacedWithItsPermissions) {
  ScratchFolder folder;
  fs::create_directory(folder.path("data"));
  const std::string target = folder.write("data/target.csv", "old\r\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  // A relative link is resolved from the folder in which it lies, not from the current one. The
  // second link leads to the first, so two steps have to be followed.
  fs::create_symlink("data/target.csv", folder.path("link.csv"));
  fs::create_symlink("link.csv", folder.path("link-to-link.csv"));
  std::unique_ptr<OutputFile> output = prepared(folder.path("link-to-link.csv"));
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->target(), folder.path("data/target.csv"));
  writeAsTheModule(*output, "new\r\n");
  std::ostringstream unused;
  EXPECT_EQ(output->commit(unused), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(folder.path("link.csv")));
  EXPECT_TRUE(fs::is_symlink(folder.path("link-to-link.csv")));
  EXPECT_EQ(readBytes(target), "new\r\n");
  struct stat facts;
  ASSERT_EQ(stat(target.c_str(), &facts), 0);
  // The mask drops the bits for the kind of file and leaves the permissions, which must be those
  // set on the old target.
  EXPECT_EQ(facts.st_mode & 07777, 0640u);
  // The listing is of the target's folder, not that of the links: no second file may remain there.
  EXPECT_EQ(namesIn(folder.path("data")), std::vector<std::string>{"target.csv"});
  // A link that leads nowhere yet makes its target.
  fs::create_symlink("data/made.csv", folder.path("dangling.csv"));
  // The link's target does not exist yet, but its folder does, so the output is accepted and the
  // commit makes the file while the link stays a link.
  std::unique_ptr<OutputFile> making = prepared(folder.path("dangling.csv"));
  ASSERT_NE(making, nullptr);
  writeAsTheModule(*making, "made\r\n");
  EXPECT_EQ(making->commit(unused), std::nullopt);
  EXPECT_EQ(readBytes(folder.path("data/made.csv")), "made\r\n");
  EXPECT_TRUE(fs::is_symlink(folder.path("dangling.csv")));
}

TEST(OutputFile, RefusesAFifoAndALoopOfLinks) {
  ScratchFolder folder;
  const std::string fifo = folder.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The two links name each other, so following them never reaches a file.
  fs::create_symlink("b", folder.path("a"));
  fs::create_symlink("a", folder.path("b"));
  Failure refusal;
  // The refusal has to come without opening the FIFO for writing, since such an open would wait
  // for a reader.
  EXPECT_EQ(OutputFile::prepare(fifo, refusal), nullptr);
  EXPECT_EQ(refusal.detail, "it is a FIFO, not a regular file; name a regular file, or - for standard output");
  EXPECT_EQ(OutputFile::prepare(folder.path("a"), refusal), nullptr);
  EXPECT_EQ(refusal.detail, "its symbolic links go round in a loop");
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(OutputFile, ANewFileGetsThePermissionsThatTheUmaskLeaves) {
  ScratchFolder folder;
  // The umask belongs to the whole process, so the old one is kept and put back after the commit.
  // Of the usual 0666 for a new file, 027 takes away the group's write and everything for others,
  // which leaves 0640.
  const mode_t previous = umask(027);
  std::unique_ptr<OutputFile> output = prepared(folder.path("new.csv"));
  ASSERT_NE(output, nullptr);
  writeAsTheModule(*output, "x\r\n");
  std::ostringstream unused;
  EXPECT_EQ(output->commit(unused), std::nullopt);
  umask(previous);
  struct stat facts;
  ASSERT_EQ(stat(folder.path("new.csv").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 07777, 0640u);
}

#else

TEST(OutputFile, TheReplacedFileKeepsItsAttributes) {
  ScratchFolder folder;
  const std::string target = folder.write("hidden.csv", "old\r\n");
  ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  std::unique_ptr<OutputFile> output = prepared(target);
  ASSERT_NE(output, nullptr);
  writeAsTheModule(*output, "new\r\n");
  std::ostringstream unused;
  EXPECT_EQ(output->commit(unused), std::nullopt);
  EXPECT_EQ(readBytes(target), "new\r\n");
  // The attributes come as a set of bits, and only the hidden one is tested here.
  EXPECT_TRUE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

#endif

}  // namespace
}  // namespace tabrik::tool
