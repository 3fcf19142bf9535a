// The command line of one subcommand: its option table, the words parsed against it, and the
// values that several commands read from them (a format, an encoding). A mistake throws
// UsageError, which the dispatcher reports with a hint to the command's help.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli.h"

namespace tabrik::tool {

class Encoding;

struct Option {
  const char* name;
  bool takesValue;
};

struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;

  bool has(const std::string& name) const { return flags.count(name) || values.count(name); }
};

struct UsageError {
  std::string message;
};

// "--name value", "--name=value" and flags; "--" ends the options. False with the mistake.
bool parseArguments(const std::vector<std::string>& words, const std::vector<Option>& options, Arguments& parsed,
                    std::string& error);

// Says the mistake and where the help is; the exit status of a usage error.
int usageFailure(Console& console, const std::string& command, const std::string& message);

// FORMAT_CSV or FORMAT_TSV for "csv" or "tsv" given to option.
uint32_t formatNamed(const std::string& option, const std::string& name);

// The character set that --encoding names, utf-8 without it; warns on console of a set whose
// lead bytes the module does not know.
const Encoding& encodingOf(const std::optional<std::string>& named, Console& console);

}  // namespace tabrik::tool
