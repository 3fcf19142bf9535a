// The table of a command, where everything about it is declared once: its operands, its options
// as typed fields of a struct of its own that the parser fills, the lines of its help page and
// the exit codes that it gives. The dispatcher (cli.cpp) parses a command line against it and
// runs it; the help pages (help.cpp) and the tests' list of commands are made from it.
//
// A command is added in a file of its own: a struct of its fields deriving from Operands, a
// function const Command& nameCommand() that returns a static CommandOf<Fields> built from its
// page, its options and its run function, declared in commands.h and listed in commands() in
// cli.cpp.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "cli.h"

namespace tabrik::tool {

struct Context;

// The words of a command line that are no options; every command's fields hold them.
struct Operands {
  std::vector<std::string> operands;
};

// An option as the help page and the parser see it, whatever the fields that it fills.
struct OptionLine {
  const char* name;
  const char* value;    // what it takes, on its help line ("N", "FORMAT"); nullptr: a flag
  const char* choices;  // the values it takes, in the usage ("csv|tsv"); nullptr: any
  std::string help;     // its text on the help page; a line end starts an indented line
  bool required;        // the command needs it: shown without brackets, and missing is a usage error
};

// One option of a command whose fields are Fields: a flag sets a bool, an option with a value
// an optional text, which the command reads as it needs (a number, a format, an encoding).
template <class Fields>
struct OptionOf {
  OptionLine line;
  bool Fields::*flag;
  std::optional<std::string> Fields::*text;
};

template <class Fields>
OptionOf<Fields> flagOption(const char* name, bool Fields::*field, std::string help) {
  return {{name, nullptr, nullptr, std::move(help), false}, field, nullptr};
}

template <class Fields>
OptionOf<Fields> valueOption(const char* name, const char* value, std::optional<std::string> Fields::*field,
                             std::string help, const char* choices = nullptr, bool required = false) {
  return {{name, value, choices, std::move(help), required}, nullptr, field};
}

// The text of --encoding on the help pages of the commands that take it.
extern const char ENCODING_HELP[];

template <class Fields>
OptionOf<Fields> encodingOption(std::optional<std::string> Fields::*field) {
  return valueOption("--encoding", "NAME", field, ENCODING_HELP);
}

// The text of --format on the help pages of the commands that read a file in a format picked.
extern const char FORMAT_HELP[];

template <class Fields>
OptionOf<Fields> formatOption(std::optional<std::string> Fields::*field) {
  return valueOption("--format", "FORMAT", field, FORMAT_HELP, "csv|tsv");
}

// What the help pages show of a command besides its options.
struct CommandPage {
  const char* name;
  const char* operands;          // "FILE [OUT]"; "" for none
  std::size_t minimumOperands;
  std::size_t maximumOperands;   // SIZE_MAX: any number
  const char* summary;           // its line in the overview
  std::string description;       // the paragraphs before the options
  std::string notes;             // after the options; may be empty
  std::vector<Exit> exits;       // what it may give besides success and a usage error
};

class Command {
 public:
  virtual ~Command() = default;
  const CommandPage& page() const { return page_; }
  virtual std::vector<OptionLine> options() const = 0;
  // Fills the command's fields from the parsed words and runs it.
  virtual int run(Context& context, const Arguments& parsed) const = 0;

 protected:
  explicit Command(CommandPage page) : page_(std::move(page)) {}

 private:
  CommandPage page_;
};

template <class Fields>
class CommandOf : public Command {
 public:
  CommandOf(CommandPage page, std::vector<OptionOf<Fields>> options, int (*run)(Context&, const Fields&))
      : Command(std::move(page)), options_(std::move(options)), run_(run) {}

  std::vector<OptionLine> options() const override {
    std::vector<OptionLine> lines;
    for (const OptionOf<Fields>& option : options_) lines.push_back(option.line);
    return lines;
  }

  int run(Context& context, const Arguments& parsed) const override {
    Fields fields;
    fields.operands = parsed.positional;
    for (const OptionOf<Fields>& option : options_) {
      if (option.flag) {
        fields.*option.flag = parsed.has(option.line.name);
      } else if (auto found = parsed.values.find(option.line.name); found != parsed.values.end()) {
        fields.*option.text = found->second;
      }
    }
    return run_(context, fields);
  }

 private:
  std::vector<OptionOf<Fields>> options_;
  int (*run_)(Context&, const Fields&);
};

// The commands in the order of the overview.
const std::vector<const Command*>& commands();

}  // namespace tabrik::tool
