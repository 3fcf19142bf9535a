// Parsing of a subcommand's words against its option table.
#include "arguments.h"

#include <algorithm>
#include <ostream>

#include "encoding.h"
#include "tabrik/records.h"

namespace tabrik::tool {

// Sorts a subcommand's words into positionals, values and flags by its option table, and turns two
// option values into a format code and a character set. Mistakes leave by two routes:
// parseArguments returns false with a text, while formatNamed and encodingOf throw UsageError.
// usageFailure prints the message it is given with a pointer to --help and returns the usage exit
// status.
int usageFailure(Console& console, const std::string& command, const std::string& message) {
  console.err << "tabrik" << (command.empty() ? "" : " " + command) << ": " << message << "\n"
              << "Try 'tabrik " << (command.empty() ? "" : command + " ") << "--help'.\n";
  return exitUsage;
}

// Stops at the first mistake, so parsed may already hold the words before it. An option given
// twice keeps its last value.
bool parseArguments(const std::vector<std::string>& words, const std::vector<Option>& options, Arguments& parsed,
                    std::string& error) {
  bool optionsEnded = false;
  for (std::size_t index = 0; index < words.size(); ++index) {
    const std::string& word = words[index];
    // A lone "-" or an empty word is too short to be an option and is positional; "-5" is looked
    // up as one.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      parsed.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    // Only the first '=' splits: "--a=b=c" gives "--a" and "b=c". Without one, npos makes substr
    // take the whole word.
    const std::string::size_type equals = word.find('=');
    const std::string name = word.substr(0, equals);
    auto option = std::find_if(options.begin(), options.end(), [&](const Option& o) { return name == o.name; });
    if (option == options.end()) {
      error = "unknown option '" + name + "'";
      return false;
    }
    if (!option->takesValue) {
      if (equals != std::string::npos) {
        error = "option '" + name + "' takes no value";
        return false;
      }
      parsed.flags.insert(name);
    } else if (equals != std::string::npos) {
      parsed.values[name] = word.substr(equals + 1);
    } else if (index + 1 < words.size()) {
      // The next word is the value whatever it looks like, even "--"; the increment keeps the loop
      // from parsing it again.
      parsed.values[name] = words[++index];
    } else {
      error = "option '" + name + "' needs a value";
      return false;
    }
  }
  return true;
}

uint32_t formatNamed(const std::string& option, const std::string& name) {
  if (name == "csv") return FORMAT_CSV;
  if (name == "tsv") return FORMAT_TSV;
  throw UsageError{option + " must be csv or tsv, not '" + name + "'"};
}

const Encoding& encodingOf(const std::optional<std::string>& named, Console& console) {
  const std::string name = named.value_or("utf-8");
  std::string error;
  const Encoding* encoding = Encoding::named(name, error);
  if (!encoding)
    throw UsageError{"unknown encoding '" + name + "': " + error +
                     "; name utf-8, a code page number or a set that the converter knows, such as windows-1250, "
                     "iso-8859-2 or shift_jis"};
  const std::string warning = encoding->leadByteWarning();
  if (!warning.empty()) console.err << "tabrik: warning: " << warning << "\n";
  return *encoding;
}

}  // namespace tabrik::tool
