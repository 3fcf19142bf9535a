// The tabrik command line, runnable in-process: the program's main and the tests call
// runTabrik with the arguments after the program name and the three standard streams.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tabrik::tool {

struct Console {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool progressBar;        // standard error is a terminal that standard output does not write to
  std::string modulePath;  // where TABRIK.ZOV is; empty: beside the program
  std::uint64_t inputSize = 0;  // the bytes left to read on standard input; 0: not known
  // Standard error is a terminal, perhaps the one that standard output writes to: a command that
  // writes nothing to standard output draws its bar there all the same.
  bool errorTerminal = false;

  // Whether a command whose output goes to output ("-": standard output) draws the bar.
  bool drawsBarWriting(const std::string& output) const { return progressBar || (errorTerminal && output != "-"); }
};

enum Exit : int {
  exitSuccess = 0,
  exitNotDelimited = 1,
  exitUsage = 2,
  exitFileFailure = 3,
  exitOutOfMemory = 4,
  exitInvalidInput = 5,
  exitNoModule = 6,
  exitNoSuchRecord = 7,
  exitMisread = 8,
};

// What each exit code means, on the help pages; a line end starts an indented line.
struct ExitMeaning {
  Exit code;
  const char* meaning;
};
inline constexpr ExitMeaning EXIT_MEANINGS[] = {
    {exitSuccess, "success"},
    {exitNotDelimited, "a file is not delimited text (405)"},
    {exitUsage, "the command line is wrong"},
    {exitFileFailure, "a file could not be read or written"},
    {exitOutOfMemory, "out of memory"},
    {exitInvalidInput,
     "the records cannot be written (input that is not JSON Lines of strings,\n"
     "a character that the encoding cannot hold, a zero byte)"},
    {exitNoModule, "the module or KOLVEX.DLL, beside it, could not be loaded"},
    {exitNoSuchRecord, "there is no such record (--record, --last, --previous)"},
    {exitMisread, "the module would read the input otherwise than it was meant (convert\n"
                  "without --force, a --format that the module does not take, prepare\n"
                  "whose read-back differs)"},
};
static_assert(sizeof EXIT_MEANINGS / sizeof EXIT_MEANINGS[0] == exitMisread + 1, "every exit code has its meaning");

int runTabrik(const std::vector<std::string>& arguments, Console& console);

}  // namespace tabrik::tool
