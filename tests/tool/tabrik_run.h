// Tool tests: tabrik run in-process over string streams, as the program runs it over the real
// ones; what it printed and its exit code.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace tabrik::tool {

struct Outcome {
  int exit;
  std::string out;
  std::string err;
};

inline Outcome tabrik(const std::vector<std::string>& arguments, const std::string& input = "",
                      bool terminal = false, const std::string& modulePath = "", std::uint64_t inputSize = 0) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  Console console{in, out, err, terminal, modulePath, inputSize};
  const int exit = runTabrik(arguments, console);
  return {exit, out.str(), err.str()};
}

}  // namespace tabrik::tool
