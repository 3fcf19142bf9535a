// formats, recognize and --version: what the module offers, what it makes of each file, and
// which versions of the tool and the module run.
#include <algorithm>
#include <ostream>

#include "command_table.h"
#include "commands.h"
#include "session.h"
#include "table.h"
#include "tabrik/moduleversion.h"

namespace tabrik::tool {

namespace {

// Answers questions about the module without converting anything: its catalogue, its verdict on
// each file, and its version. formatsCommand and recognizeCommand each tie a help entry to a run
// function, while runVersion stands outside that scheme and takes only the context. All three run
// functions call loadHost before they touch context.host, and return exitNoModule when it fails.
// Results go to the console's out.
struct FormatsFields : Operands {};
struct RecognizeFields : Operands {};

int runFormats(Context& context, const FormatsFields&) {
  if (!loadHost(context)) return exitNoModule;
  Result<std::vector<Format>> formats = context.host->formats();
  if (!formats) return reportFailure(context.console, context.host->module().path(), formats.error());
  std::vector<TableRow> rows;
  // The cells follow the order of the header given to formatTable below; a change to one needs the
  // same change to the other.
  for (const Format& format : formats.value())
    rows.push_back({formatName(format.code), moduleText(format.name), moduleText(format.filter),
                    moduleText(format.extension), moduleText(format.description)});
  context.console.out << formatTable({"code", "name", "filter", "extension", "description"}, rows);
  return exitSuccess;
}

// One bad file does not stop the rest: its failure is kept in worst and the loop goes on. The
// status returned is the numerically largest one met, so the values of the exit codes decide which
// failure wins.
int runRecognize(Context& context, const RecognizeFields& fields) {
  if (!loadHost(context)) return exitNoModule;
  int worst = exitSuccess;
  for (const std::string& path : fields.operands) {
    std::string input;
    if (!moduleInput(context.console, path, input)) {
      // The cast gives both arguments of std::max the same type, which its template deduction
      // requires.
      worst = std::max(worst, int(exitFileFailure));
      continue;
    }
    Result<Recognition> recognition = context.host->recognize(input);
    if (!recognition) {
      worst = std::max(worst, reportFailure(context.console, path, recognition.error()));
      continue;
    }
    context.console.out << path << ": " << formatName(recognition->formatCode) << "\n";
    // Findings are printed beneath the file's format and leave worst alone, so a file that only
    // has warnings still counts as a success.
    for (const std::string& finding : findingsAbout(path, recognition->formatCode, path))
      context.console.out << "  warning: " << finding << "\n";
  }
  return worst;
}

}  // namespace

const Command& formatsCommand() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const CommandOf<FormatsFields> command(
      {"formats", "", 0, 0, "the formats that the module offers",
       "Lists the module's catalogue: each format's code, name, file-name filter, default\n"
       "extension and description.\n",
       "", {exitNoModule}},
      {}, runFormats);
  return command;
}

const Command& recognizeCommand() {
  static const CommandOf<RecognizeFields> command(
      {"recognize", "FILE...", 1, SIZE_MAX, "the format of each file, or why it has none",
       "Tells the format of each file by its content: CSV or TSV (lines of text without\n"
       "delimiters count as TSV). For a file that is not delimited text it says why, and for\n"
       "one that the module would read otherwise than it was meant (a byte order mark, fields\n"
       "separated by semicolons, vertical bars, colons or other delimiters than the format's,\n"
       "lines that end with LF alone, a quotation mark that is never closed) what to do: for\n"
       "most, 'tabrik prepare FILE', which writes a copy that the module reads as meant.\n",
       "", {exitNotDelimited, exitFileFailure, exitNoModule}},
      {}, runRecognize);
  return command;
}

int runVersion(Context& context) {
  // Printed before the module is loaded, so the tool's own version appears even when the module
  // cannot be.
  context.console.out << "tabrik " << toolVersion() << "\n";
  if (!loadHost(context)) return exitNoModule;
  const Module& module = context.host->module();
  const std::string path = loadedPath(module);
  Result<FileVersion, std::string> version = moduleVersion(module);
  // A module that loads but whose version cannot be read ends with the same status as one that
  // does not load.
  if (!version) {
    context.console.err << "tabrik: " << path << ": " << version.error() << "\n";
    return exitNoModule;
  }
  context.console.out << "TABRIK.ZOV " << version->text() << " (" << path << ")\n";
  return exitSuccess;
}

}  // namespace tabrik::tool
