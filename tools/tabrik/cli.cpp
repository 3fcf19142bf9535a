// The dispatcher of the subcommands: the table of commands with their options, and the run of
// one command line against it.
#include "cli.h"

#include <algorithm>
#include <new>
#include <ostream>

#include "arguments.h"
#include "help.h"
#include "prepare_command.h"
#include "session.h"

namespace tabrik::tool {

namespace {

struct Command {
  const char* name;
  const std::string& help;
  std::vector<Option> options;
  std::size_t minimumPositional;
  std::size_t maximumPositional;
  int (*run)(Context& context, const Arguments& arguments);
};

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"formats", FORMATS_HELP, {}, 0, 0, runFormats},
      {"recognize", RECOGNIZE_HELP, {}, 1, SIZE_MAX, runRecognize},
      {"import", IMPORT_HELP,
       {{"--header", false}, {"--output", true}, {"--record", true}, {"--last", false}, {"--previous", false},
        {"--module-positioning", false}, {"--encoding", true}},
       1, 1, runImport},
      {"stats", STATS_HELP, {{"--header", false}, {"--encoding", true}}, 1, 1, runStats},
      {"export", EXPORT_HELP,
       {{"--format", true}, {"--header", false}, {"--encoding", true}}, 1, 1, runExport},
      {"convert", CONVERT_HELP, {{"--to", true}, {"--header", false}}, 2, 2, runConvert},
      {"line-ends", LINE_ENDS_HELP, {{"--format", true}}, 1, 2, runLineEnds},
      {"prepare", PREPARE_HELP,
       {{"--from-encoding", true}, {"--delimiter", true}, {"--to", true}, {"--encoding", true}}, 1, 2, runPrepare},
  };
  return table;
}

}  // namespace

int runTabrik(const std::vector<std::string>& arguments, Console& console) {
  if (arguments.empty()) {
    console.err << OVERVIEW;
    return exitUsage;
  }
  const std::string& name = arguments[0];
  if (name == "--help" || name == "-h" || name == "help") {
    console.out << OVERVIEW;
    return exitSuccess;
  }
  if (name == "--version" && arguments.size() == 1) {
    Context context{console, std::nullopt};
    return runVersion(context);
  }
  auto command = std::find_if(commands().begin(), commands().end(), [&](const Command& c) { return name == c.name; });
  if (command == commands().end()) return usageFailure(console, "", "unknown command '" + name + "'");

  std::vector<Option> options = command->options;
  options.push_back({"--help", false});
  options.push_back({"-h", false});
  Arguments parsed;
  std::string error;
  if (!parseArguments(std::vector<std::string>(arguments.begin() + 1, arguments.end()), options, parsed, error))
    return usageFailure(console, name, error);
  if (parsed.has("--help") || parsed.has("-h")) {
    console.out << command->help;
    return exitSuccess;
  }
  if (parsed.positional.size() < command->minimumPositional)
    return usageFailure(console, name, "missing argument");
  if (parsed.positional.size() > command->maximumPositional)
    return usageFailure(console, name, "unexpected argument '" + parsed.positional[command->maximumPositional] + "'");

  Context context{console, std::nullopt};
  try {
    return command->run(context, parsed);
  } catch (const UsageError& usage) {
    return usageFailure(console, name, usage.message);
  } catch (const std::bad_alloc&) {
    console.err << "tabrik: out of memory\n";
    return exitOutOfMemory;
  }
}

}  // namespace tabrik::tool
