// The texts of --help, laid out from the tables of the commands (command_table.h) and the
// meanings of the exit codes (cli.h).
#include "help.h"

#include "command_table.h"

namespace tabrik::tool {

const char ENCODING_HELP[] =
    "the character set of the file: utf-8 (the default), or any that the\n"
    "system's converter knows (iconv on Linux, the code pages on Windows),\n"
    "by name (windows-1250, iso-8859-2, shift_jis, gbk, big5, ...) or by\n"
    "code page number. A byte that is not text in it stands in JSON as\n"
    "\\udc80..\\udcff (U+DC00 plus the byte), which export writes back as\n"
    "that byte, so that import and export give back the same bytes. The\n"
    "module tells where a character of two bytes ends by the ANSI code\n"
    "page alone: a set of such characters warns unless it is that page.";

const char FORMAT_HELP[] =
    "csv or tsv: read the file in this format, as a host that lets its\n"
    "user pick the format does. The module takes it for lines of text\n"
    "without delimiters; a file that it recognizes as the other format it\n"
    "reads so, which is refused (exit status 8).";

namespace {

// Where the texts of the options begin, and the widest line of a usage.
constexpr std::size_t HELP_COLUMN = 19;
constexpr std::size_t USAGE_WIDTH = 92;

// text with each line after the first indented by indent spaces.
std::string indented(const std::string& text, std::size_t indent) {
  std::string out;
  for (char byte : text) {
    out += byte;
    if (byte == '\n') out.append(indent, ' ');
  }
  return out;
}

// The option as a usage shows it (its choices), or as its help line does (its value).
std::string optionWord(const OptionLine& option, bool usage = true) {
  const char* value = usage && option.choices ? option.choices : option.value;
  return std::string(option.name) + (value ? std::string(" ") + value : std::string());
}

// The command's name, its operands and its required options, as the overview shows it.
std::string synopsis(const Command& command) {
  std::string text = command.page().name;
  if (*command.page().operands) text += std::string(" ") + command.page().operands;
  for (const OptionLine& option : command.options())
    if (option.required) text += " " + optionWord(option);
  return text;
}

std::string exitLines(const std::vector<Exit>& codes) {
  std::string out = "exit status:\n";
  for (const ExitMeaning& exit : EXIT_MEANINGS) {
    bool listed = codes.empty();
    for (Exit code : codes) listed = listed || code == exit.code;
    if (listed) out += "  " + std::to_string(int(exit.code)) + "  " + indented(exit.meaning, 5) + "\n";
  }
  return out;
}

}  // namespace

std::string overview() {
  std::string out =
      "usage: tabrik COMMAND [ARGUMENTS]\n"
      "\n"
      "Reads and writes delimited text (CSV, TSV) through the module TABRIK.ZOV beside this program.\n"
      "\n"
      "commands:\n";
  for (const Command* command : commands()) {
    std::string line = "  " + synopsis(*command);
    line.append(line.size() < 31 ? 31 - line.size() : 2, ' ');
    out += line + command->page().summary + "\n";
  }
  out +=
      "\n"
      "'tabrik COMMAND --help' describes a command; 'tabrik --version' prints the versions of the\n"
      "tool and of the module.\n"
      "\n";
  return out + exitLines({});
}

std::string helpPage(const Command& command) {
  const CommandPage& page = command.page();
  // The usage: the name and operands, then each option, wrapped under the first.
  std::string usage = "usage: tabrik " + std::string(page.name);
  if (*page.operands) usage += std::string(" ") + page.operands;
  const std::size_t hanging = std::string("usage: tabrik ").size() + std::string(page.name).size() + 1;
  std::size_t lineStart = 0;
  for (const OptionLine& option : command.options()) {
    const std::string word = option.required ? optionWord(option) : "[" + optionWord(option) + "]";
    if (usage.size() - lineStart + 1 + word.size() > USAGE_WIDTH) {
      usage += "\n";
      lineStart = usage.size();
      usage.append(hanging - 1, ' ');
    }
    usage += " " + word;
  }
  std::string out = usage + "\n\n" + page.description;
  if (!command.options().empty()) out += "\n";
  for (const OptionLine& option : command.options()) {
    std::string line = "  " + optionWord(option, false);
    if (line.size() + 2 <= HELP_COLUMN)
      line.append(HELP_COLUMN - line.size(), ' ');
    else
      line += "\n" + std::string(HELP_COLUMN, ' ');
    out += line + indented(option.help, HELP_COLUMN) + "\n";
  }
  if (!page.notes.empty()) out += "\n" + page.notes;
  std::vector<Exit> codes = {exitSuccess, exitUsage};
  codes.insert(codes.end(), page.exits.begin(), page.exits.end());
  return out + "\n" + exitLines(codes);
}

}  // namespace tabrik::tool
