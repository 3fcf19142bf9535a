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
};

enum Exit : int {
  exitSuccess = 0,
  exitNotDelimited = 1,  // status 405
  exitUsage = 2,
  exitFileFailure = 3,   // a file could not be read or written
  exitOutOfMemory = 4,
  exitInvalidInput = 5,  // records that cannot be written: bad JSON, a character or byte that cannot be
  exitNoModule = 6,
  exitNoSuchRecord = 7,
};

int runTabrik(const std::vector<std::string>& arguments, Console& console);

}  // namespace tabrik::tool
