// stats: the field map of a file and figures of its records.
#include "statistics.h"

#include <algorithm>
#include <ostream>

#include "arguments.h"
#include "command_table.h"
#include "commands.h"
#include "encoding.h"
#include "progress_bar.h"
#include "session.h"
#include "table.h"

namespace tabrik::tool {

namespace {

// Collects figures of the records while the host parses a file, then renders them as text together
// with the field map. The command object ties the option fields to runStats, which loads the host,
// reads the input and settles the format before it starts the import. The import fills a
// RecordFigures record by record, and describe reads it only after the import has succeeded. The
// text is built whole and written at the end, so a failed import prints no partial figures.
std::string plural(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

// The count goes up before anything is compared, so positions start at 1. Strict comparisons keep
// the first of equals: widths 3, 5, 5 give a widest of 5 at record 2.
bool RecordFigures::receive(const RecordView& record) {
  ++records;
  int width = 0;
  std::size_t length = 0;
  for (const FieldView& field : record) {
    // The highest number counts, not how many fields there are: a record with fields 1 and 4 alone
    // has width 4, and one with none has width 0.
    width = std::max(width, int(field.number));
    length += field.size;
    if (field.size > longestField) {
      longestField = field.size;
      longestFieldAt = records;
      longestFieldNumber = field.number;
    }
  }
  if (width > widest) widest = width, widestAt = records;
  // The first record must set this unconditionally, since no width is below the initial 0.
  if (records == 1 || width < narrowest) narrowest = width, narrowestAt = records;
  if (length > longestRecord) longestRecord = length, longestRecordAt = records;
  return true;
}

std::string describe(const FieldMap& map, const RecordFigures& figures, const Encoding& encoding) {
  std::vector<TableRow> fields;
  for (const FieldDefinition& field : map.fields)
    fields.push_back({std::to_string(field.number), displayText(encoding.decode(field.name))});
  std::string out = "format: " + formatName(map.formatCode) + "\n";
  out += "fields: " + std::to_string(map.fields.size()) + "\n";
  out += formatTable({"number", "name"}, fields);
  out += "records: " + std::to_string(figures.records) + "\n";
  // Without records the positions are still 0 and name no record, so only the count is printed.
  if (figures.records) {
    out += "widest record: " + plural(std::size_t(figures.widest), "field") + " (record " +
           std::to_string(figures.widestAt) + ")\n";
    out += "narrowest record: " + plural(std::size_t(figures.narrowest), "field") + " (record " +
           std::to_string(figures.narrowestAt) + ")\n";
    out += "longest field: " + plural(figures.longestField, "byte") + " (record " +
           std::to_string(figures.longestFieldAt) + ", field " + std::to_string(figures.longestFieldNumber) + ")\n";
    out += "longest record: " + plural(figures.longestRecord, "byte") + " (record " +
           std::to_string(figures.longestRecordAt) + ")\n";
  }
  return out;
}

namespace {

// statsCommand binds its options to these members by pointer; an empty optional means that the
// option was not given.
struct StatsFields : Operands {
  bool header = false;
  std::optional<std::string> encoding;
  std::optional<std::string> format;
};

int runStats(Context& context, const StatsFields& fields) {
  // Taken without a check: an operand must be present before this runs.
  const std::string& path = fields.operands[0];
  const Encoding& encoding = encodingOf(fields.encoding, context.console);
  if (!loadHost(context)) return exitNoModule;
  Console& console = context.console;
  std::string input;
  if (!moduleInput(console, path, input)) return exitFileFailure;
  ImportOptions options;
  // A nonzero result is already the exit code; on zero, the import below uses the format code in
  // options.
  if (const int refused = pickFormat(context, fields.format, input, path, options.formatCode)) return refused;
  ProgressBar bar(console.err, console.progressBar);
  options.header = fields.header;
  options.progress = [&](unsigned percent) { bar.show(percent); };
  RecordFigures figures;
  Result<FieldMap> map = context.host->importRecords(input, options, figures);
  // Ends the bar on success and failure alike, before either outcome is reported.
  bar.done();
  if (!map) return reportFailure(console, path, map.error());
  std::string out = describe(map.value(), figures, encoding);
  // Warnings follow the figures on the same output and leave the exit code at success.
  for (const std::string& finding : findingsAbout(path, map->formatCode, path, &encoding)) out += "warning: " + finding + "\n";
  console.out << out;
  return exitSuccess;
}

}  // namespace

const Command& statsCommand() {
  static const CommandOf<StatsFields> command(
      {"stats", "FILE", 1, 1, "the field map and figures of the records",
       "Prints the field map of FILE (the header's names, then generated names up to the widest\n"
       "record) and figures of its records: their number, the widest and the narrowest, the\n"
       "longest field and the longest record. A record's width is the number of its last\n"
       "non-empty field; lengths count the bytes of the fields' texts.\n",
       "", {exitNotDelimited, exitFileFailure, exitOutOfMemory, exitNoModule, exitMisread}},
      {flagOption("--header", &StatsFields::header, "the first line of FILE holds the field names"),
       encodingOption(&StatsFields::encoding), formatOption(&StatsFields::format)},
      runStats);
  return command;
}

}  // namespace tabrik::tool
