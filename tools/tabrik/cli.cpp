// The dispatcher of the commands: the list of their tables, and the run of one command line
// against the table of its command.
#include "cli.h"

#include <algorithm>
#include <new>
#include <ostream>

#include "arguments.h"
#include "command_table.h"
#include "commands.h"
#include "help.h"
#include "session.h"

namespace tabrik::tool {

// Runs one command line against a list of command tables. runTabrik answers the general help and
// version words itself, then finds the command by its page name, parses the remaining words
// against its options, checks operands and required options, and hands the result to the command's
// run, whose return value is the exit code. The list is built on the first call and holds pointers
// only, so the commands it names must live as long as the program.
const std::vector<const Command*>& commands() {
  static const std::vector<const Command*> list = {&formatsCommand(), &recognizeCommand(), &importCommand(),
                                                   &statsCommand(),   &exportCommand(),    &convertCommand(),
                                                   &lineEndsCommand(), &prepareCommand()};
  return list;
}

int runTabrik(const std::vector<std::string>& arguments, Console& console) {
  if (arguments.empty()) {
    console.err << overview();
    return exitUsage;
  }
  const std::string& name = arguments[0];
  if (name == "--help" || name == "-h" || name == "help") {
    console.out << overview();
    return exitSuccess;
  }
  // Only when alone; with further words "--version" falls through and is reported as an unknown
  // command.
  if (name == "--version" && arguments.size() == 1) {
    Context context{console, std::nullopt};
    return runVersion(context);
  }
  auto found = std::find_if(commands().begin(), commands().end(),
                            [&](const Command* command) { return name == command->page().name; });
  if (found == commands().end()) return usageFailure(console, "", "unknown command '" + name + "'");
  const Command& command = **found;

  std::vector<Option> options;
  // An option without a value text is a flag, so the parser takes no word after it.
  for (const OptionLine& option : command.options()) options.push_back({option.name, option.value != nullptr});
  options.push_back({"--help", false});
  options.push_back({"-h", false});
  Arguments parsed;
  std::string error;
  if (!parseArguments(std::vector<std::string>(arguments.begin() + 1, arguments.end()), options, parsed, error))
    return usageFailure(console, name, error);
  // Comes before the checks of operands and required options, so help works on an otherwise
  // incomplete line, though not on one that fails to parse.
  if (parsed.has("--help") || parsed.has("-h")) {
    console.out << helpPage(command);
    return exitSuccess;
  }
  const CommandPage& page = command.page();
  if (parsed.positional.size() < page.minimumOperands) return usageFailure(console, name, "missing argument");
  // Names the first word too many: with a maximum of 2 and three operands, that is positional[2].
  if (parsed.positional.size() > page.maximumOperands)
    return usageFailure(console, name, "unexpected argument '" + parsed.positional[page.maximumOperands] + "'");
  // A required option must have choices or a value text, since one of them goes into the message;
  // flagOption never makes a flag required.
  for (const OptionLine& option : command.options())
    if (option.required && !parsed.has(option.name))
      return usageFailure(console, name, std::string(option.name) + " " + (option.choices ? option.choices : option.value) +
                                             " is needed");

  Context context{console, std::nullopt};
  // A command may find a usage error only while running, and its UsageError ends in the same
  // report as a parse error. Exceptions of other types, bad_alloc apart, pass on to the caller.
  try {
    return command.run(context, parsed);
  } catch (const UsageError& usage) {
    return usageFailure(console, name, usage.message);
  } catch (const std::bad_alloc&) {
    console.err << "tabrik: out of memory\n";
    return exitOutOfMemory;
  }
}

}  // namespace tabrik::tool
