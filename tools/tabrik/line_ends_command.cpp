// line-ends: a file whose lines end with LF alone, as most programs outside Windows write them,
// rewritten with CR LF line ends, which the module needs; in place or into a new file.
#include <ostream>

#include "arguments.h"
#include "command_table.h"
#include "commands.h"
#include "line_ends.h"
#include "session.h"
#include "tabrik/records.h"

namespace tabrik::tool {

namespace {

struct LineEndsFields : Operands {
  std::optional<std::string> format;
};

int runLineEnds(Context& context, const LineEndsFields& fields) {
  const std::string& from = fields.operands[0];
  const std::string to = fields.operands.size() > 1 ? fields.operands[1] : std::string();
  const bool comma = formatNamed("--format", fields.format.value_or("csv")) == FORMAT_CSV;
  Console& console = context.console;
  std::uint64_t changed = 0;
  std::optional<Failure> failure = rewriteLineEndsOf(from, to, comma, changed, console.out);
  if (failure) return reportFailure(console, failure->step == "input" || to.empty() ? from : to, *failure);
  // The count goes where the records do not.
  std::ostream& report = to == "-" ? console.err : console.out;
  report << (to.empty() || to == "-" ? from : to) << ": " << changed << (changed == 1 ? " line end" : " line ends")
         << " changed from LF to CR LF\n";
  return exitSuccess;
}

}  // namespace

const Command& lineEndsCommand() {
  static const CommandOf<LineEndsFields> command(
      {"line-ends", "FILE [OUT]", 1, 2, "rewrite lines that end with LF alone to end with CR LF",
       "Rewrites each line end of LF alone as CR LF, as the module needs them: a CR LF stays, a\n"
       "lone CR stays, and an LF inside a quoted field stays, so that the module reads the fields\n"
       "that a reader of RFC 4180 reads from the original. Without OUT, FILE itself is replaced\n"
       "once the new text is whole (and left alone when nothing needs a change); - as OUT writes\n"
       "to standard output. Says how many line ends it changed.\n",
       "", {exitFileFailure}},
      {valueOption("--format", "FORMAT", &LineEndsFields::format,
                   "csv (the default) or tsv: where fields begin, so where quoted fields do", "csv|tsv")},
      runLineEnds);
  return command;
}

}  // namespace tabrik::tool
