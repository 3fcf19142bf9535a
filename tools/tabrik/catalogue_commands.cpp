// formats, recognize and --version: what the module offers, what it makes of each file, and
// which versions of the tool and the module run.
#include <algorithm>
#include <ostream>

#include "arguments.h"
#include "session.h"
#include "table.h"
#include "tabrik/moduleversion.h"

namespace tabrik::tool {

// Answers three commands from the module that loadHost brings into the context, so each must load
// it before touching context.host and returns exitNoModule when that fails. Results go to the
// console's out, with text from the module passed through moduleText. Failures become an exit
// status: runFormats and runVersion stop at the first one, while runRecognize goes on to the next
// file.
int runFormats(Context& context, const Arguments&) {
  if (!loadHost(context)) return exitNoModule;
  Result<std::vector<Format>> formats = context.host->formats();
  if (!formats) return reportFailure(context.console, context.host->module().path(), formats.error());
  std::vector<TableRow> rows;
  for (const Format& format : formats.value())
    rows.push_back({formatName(format.code), moduleText(format.name), moduleText(format.filter),
                    moduleText(format.extension), moduleText(format.description)});
  context.console.out << formatTable({"code", "name", "filter", "extension", "description"}, rows);
  return exitSuccess;
}

int runRecognize(Context& context, const Arguments& arguments) {
  if (!loadHost(context)) return exitNoModule;
  // The highest status seen is kept, so a file that fails does not stop the rest, and a later
  // success cannot hide the failure.
  int worst = exitSuccess;
  for (const std::string& path : arguments.positional) {
    std::string input;
    if (!moduleInput(context.console, path, input)) {
      worst = std::max(worst, int(exitFileFailure));
      continue;
    }
    Result<Recognition> recognition = context.host->recognize(input);
    if (!recognition) {
      worst = std::max(worst, reportFailure(context.console, path, recognition.error()));
      continue;
    }
    context.console.out << path << ": " << formatName(recognition->formatCode) << "\n";
    // Findings are part of the answer about the file: they go to out below its line and leave the
    // exit status alone.
    for (const std::string& finding : findingsAbout(path, recognition->formatCode))
      context.console.out << "  warning: " << finding << "\n";
  }
  return worst;
}

int runVersion(Context& context) {
  // Written before the module is loaded, so the tool's own version appears even when loading
  // fails.
  context.console.out << "tabrik " << toolVersion() << "\n";
  if (!loadHost(context)) return exitNoModule;
  const Module& module = context.host->module();
  const std::string path = loadedPath(module);
  Result<FileVersion, std::string> version = moduleVersion(module);
  if (!version) {
    context.console.err << "tabrik: " << path << ": " << version.error() << "\n";
    return exitNoModule;
  }
  context.console.out << "TABRIK.ZOV " << version->text() << " (" << path << ")\n";
  return exitSuccess;
}

}  // namespace tabrik::tool
