// line-ends: a file whose lines end with LF alone, as most programs outside Windows write them,
// rewritten with CR LF line ends, which the module needs; in place or into a new file. A file
// whose bytes are not text of one or two bytes a character is refused: its LFs are no line ends
// of such text, and a CR before them would break its characters.
#include <cstdio>
#include <ostream>

#include "arguments.h"
#include "command_table.h"
#include "commands.h"
#include "diagnosis.h"
#include "file_names.h"
#include "line_ends.h"
#include "session.h"
#include "tabrik/host.h"
#include "tabrik/records.h"

namespace tabrik::tool {

namespace {

struct LineEndsFields : Operands {
  std::optional<std::string> format;
};

// The first bytes of the file at path; none when it cannot be read, which the rewrite says.
std::string startOf(const std::string& path) {
  std::string start(32000, '\0');
  std::FILE* file = openFile(path, "rb");
  start.resize(file ? std::fread(&start[0], 1, start.size(), file) : 0);
  if (file) std::fclose(file);
  return start;
}

// Why the line ends of the file that begins with start cannot be rewritten: UTF-16 or UTF-32
// text, or a binary byte; empty when they can.
std::string notText(const std::string& start, const std::string& path) {
  for (const Diagnosis& finding : diagnoseStart(start))
    if (finding.kind == Diagnosis::Kind::utf16 || finding.kind == Diagnosis::Kind::utf32)
      return adviceOf(finding, path);
  const std::size_t binary = firstBinaryByte(start);
  if (binary == std::string::npos) return std::string();
  return "it is not text: a binary byte (" + hexByte(static_cast<unsigned char>(start[binary])) + ") at offset " +
         std::to_string(binary);
}

int runLineEnds(Context& context, const LineEndsFields& fields) {
  const std::string& from = fields.operands[0];
  const std::string to = fields.operands.size() > 1 ? fields.operands[1] : std::string();
  const bool comma = formatNamed("--format", fields.format.value_or("csv")) == FORMAT_CSV;
  Console& console = context.console;
  const std::string start = startOf(from);
  if (const std::string why = notText(start, from); !why.empty()) {
    console.err << "tabrik: " << from << ": " << why << "; its line ends are not changed\n";
    return exitNotDelimited;
  }
  std::uint64_t changed = 0;
  std::optional<Failure> failure = rewriteLineEndsOf(from, to, comma, changed, console.out);
  if (failure) return reportFailure(console, failure->step == "input" || to.empty() ? from : to, *failure);
  // The count goes where the records do not.
  std::ostream& report = to == "-" ? console.err : console.out;
  report << (to.empty() || to == "-" ? from : to) << ": " << changed << (changed == 1 ? " line end" : " line ends")
         << " changed from LF to CR LF";
  // LFs in quoted fields alone: the module still finds no line end, which prepare gives it.
  if (!changed && start.find('\n') != std::string::npos && start.find('\r') == std::string::npos)
    report << "; every LF stands inside a quoted field, so the module still finds no line end: "
           << prepareRemedy(from);
  report << "\n";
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
       "to standard output. Says how many line ends it changed. UTF-16, UTF-32 and binary files\n"
       "are refused, and nothing is written.\n",
       "", {exitNotDelimited, exitFileFailure}},
      {valueOption("--format", "FORMAT", &LineEndsFields::format,
                   "csv (the default) or tsv: where fields begin, so where quoted fields do", "csv|tsv")},
      runLineEnds);
  return command;
}

}  // namespace tabrik::tool
