// The standard streams: when the progress bar is drawn, and how text for a console is cut
// between writes so that no character is split.
#include <gtest/gtest.h>

#include "console.h"

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace tabrik::tool {
namespace {

TEST(Console, TheBarIsDrawnOnlyOnATerminalThatTheRecordsDoNotGoTo) {
  // The second value tells one terminal from another. Output 5 with error 5 gives no bar, while
  // output 6 with error 5 does. The first argument is standard output and the second standard
  // error, where the bar would go.
  const StreamFacts file{false, 0}, terminal{true, 5}, otherTerminal{true, 6};
  EXPECT_FALSE(drawsProgress(terminal, terminal)) << "records and the bar on one terminal";
  EXPECT_TRUE(drawsProgress(file, terminal));
  EXPECT_TRUE(drawsProgress(otherTerminal, terminal));
  EXPECT_FALSE(drawsProgress(file, file));
  EXPECT_FALSE(drawsProgress(terminal, file));
}

TEST(Console, AWriteEndsWithAWholeCharacter) {
  struct Case {
    std::string bytes;
    // The number of leading bytes that can be written now. For x and three bytes of a character of
    // four it is 1: x goes out and the three wait for the last byte. Bytes that can never become a
    // character, such as 0xFF, are counted in, or they would wait forever.
    std::size_t whole;
  } cases[] = {
      {"abc", 3},
      {"a\xC5", 1},
      {"a\xC5\x81", 3},
      {"\xE2\x82", 0},
      {"\xE2\x82\xAC", 3},
      {"x\xF0\x9F\x98", 1},
      {"\xF0\x9F\x98\x80", 4},
      {"\x80\x80\x80\x80", 4},  // no character to wait for
      {"a\xFF", 2},
      {"", 0},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.bytes);
    EXPECT_EQ(wholeUtf8(each.bytes.data(), each.bytes.size()), each.whole);
  }
}

#ifndef _WIN32

// Runs facts with standard output and error on the descriptors given, and puts them back.
template <typename Facts>
auto withStreams(int output, int error, Facts facts) {
  const int savedOutput = dup(1), savedError = dup(2);
  dup2(output, 1);
  dup2(error, 2);
  // The result is kept until the streams are back, so the caller checks it, and prints any
  // failure, on the real ones.
  auto result = facts();
  dup2(savedOutput, 1);
  dup2(savedError, 2);
  close(savedOutput);
  close(savedError);
  return result;
}

TEST(Console, ARealTerminalIsToldFromAFileAndFromAnotherTerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  int otherMaster = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_GE(otherMaster, 0);
  // Each call gives 0 on success and -1 on failure, so the combined value is 0 only if all four
  // succeeded. Both steps must be done before the other side of a terminal can be opened.
  ASSERT_EQ(grantpt(master) | unlockpt(master) | grantpt(otherMaster) | unlockpt(otherMaster), 0);
  // ptsname may use the same buffer at its next call, so each name is used at once.
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  const int otherTerminal = open(ptsname(otherMaster), O_RDWR | O_NOCTTY);
  const int file = open("/dev/null", O_WRONLY);
  ASSERT_GE(terminal, 0);
  ASSERT_GE(otherTerminal, 0);
  auto draws = [] { return drawsProgress(factsOf(StandardStream::output), factsOf(StandardStream::error)); };
  EXPECT_FALSE(withStreams(terminal, terminal, draws));
  EXPECT_TRUE(withStreams(file, terminal, draws));
  EXPECT_TRUE(withStreams(otherTerminal, terminal, draws));
  EXPECT_FALSE(withStreams(terminal, file, draws));
  for (int descriptor : {terminal, otherTerminal, file, master, otherMaster}) close(descriptor);
}

#endif

}  // namespace
}  // namespace tabrik::tool
