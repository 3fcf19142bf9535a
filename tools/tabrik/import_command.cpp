// import: the records of a file as JSON Lines, streamed as the module delivers them, or as a
// table, which reads the file twice: once to measure its columns, once to write its rows, so
// that no record is held.
#include <ostream>

#include "arguments.h"
#include "block_output.h"
#include "encoding.h"
#include "json_lines_writer.h"
#include "progress_bar.h"
#include "session.h"
#include "table.h"

namespace tabrik::tool {

namespace {

// The reading that the positioning flags ask for.
ImportOptions importOptions(const Arguments& arguments) {
  ImportOptions options;
  options.header = arguments.has("--header");
  if (arguments.has("--record") && arguments.has("--last"))
    throw UsageError{"--record and --last name different records"};
  if (arguments.has("--record")) {
    const std::string text = arguments.value("--record", "");
    const bool digitsOnly =
        !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    const long number = digitsOnly ? std::stol(text) : 0;
    if (number < 1 || number > 32767) throw UsageError{"--record needs a number from 1 to 32767, not '" + text + "'"};
    options.firstMode = MODE_GO_TO;
    options.targetRecord = int16_t(number);
    options.nextMode = 0;
  } else if (arguments.has("--last") || arguments.has("--previous")) {
    options.firstMode = MODE_LAST;
    options.nextMode = 0;
  }
  if (arguments.has("--previous")) options.nextMode = MODE_PREVIOUS;
  return options;
}

int reportNoRecord(Console& console, const std::string& path, const Arguments& arguments) {
  console.err << "tabrik: " << path << ": there is no "
              << (arguments.has("--record") ? "record " + arguments.value("--record", "") : std::string("last record"))
              << "\n";
  return exitNoSuchRecord;
}

struct JsonRecords : RecordReceiver {
  explicit JsonRecords(JsonLinesWriter& writer) : writer(writer) {}
  bool receive(const RecordView& record) override {
    ++delivered;
    writer.record(record);
    return true;
  }
  JsonLinesWriter& writer;
  std::size_t delivered = 0;
};

// The cells of one record as display text, in columns by field number; a column without a
// field is empty.
class TableCellsOf {
 public:
  explicit TableCellsOf(const Encoding& encoding) : encoding_(encoding) {}

  const TableCells& cells(const RecordView& record) {
    text_.clear();
    offsets_.clear();
    std::size_t columns = 0;
    for (const FieldView& field : record) {
      offsets_.push_back(text_.size());
      encoding_.appendDisplay(text_, field.bytes, field.size);
      columns = std::max(columns, std::size_t(field.number));
    }
    offsets_.push_back(text_.size());
    cells_.assign(columns, std::string_view());
    for (std::size_t index = 0; index < record.size(); ++index)
      cells_[std::size_t(record[index].number) - 1] =
          std::string_view(text_).substr(offsets_[index], offsets_[index + 1] - offsets_[index]);
    return cells_;
  }

 private:
  const Encoding& encoding_;
  std::string text_;
  std::vector<std::size_t> offsets_;
  TableCells cells_;
};

struct MeasuredRows : RecordReceiver {
  MeasuredRows(TableLayout& layout, const Encoding& encoding) : layout(layout), cellsOf(encoding) {}
  bool receive(const RecordView& record) override {
    layout.measure(cellsOf.cells(record));
    return true;
  }
  TableLayout& layout;
  TableCellsOf cellsOf;
};

struct WrittenRows : RecordReceiver {
  WrittenRows(const TableLayout& layout, const Encoding& encoding, BlockOutput& out)
      : layout(layout), cellsOf(encoding), out(out) {}
  bool receive(const RecordView& record) override {
    ++delivered;
    layout.appendRow(out.text(), cellsOf.cells(record));
    out.appended();
    return true;
  }
  const TableLayout& layout;
  TableCellsOf cellsOf;
  BlockOutput& out;
  std::size_t delivered = 0;
};

TableCells headerCells(const std::vector<std::string>& names, const Encoding& encoding, std::string& text) {
  std::vector<std::size_t> ends;
  for (const std::string& name : names) {
    encoding.appendDisplay(text, name.data(), name.size());
    ends.push_back(text.size());
  }
  TableCells cells;
  std::size_t begin = 0;
  for (std::size_t end : ends) cells.push_back(std::string_view(text).substr(begin, end - begin)), begin = end;
  return cells;
}

}  // namespace

int runImport(Context& context, const Arguments& arguments) {
  const std::string& path = arguments.positional[0];
  const std::string output = arguments.value("--output", "json");
  if (output != "json" && output != "table") throw UsageError{"--output must be json or table, not '" + output + "'"};
  const Encoding& encoding = encodingOf(arguments, context.console);
  ImportOptions options = importOptions(arguments);
  if (!loadHost(context)) return exitNoModule;

  Console& console = context.console;
  BlockOutput out(console.out);
  ProgressBar bar(console.err, console.progressBar);
  std::size_t delivered = 0;
  if (output == "json") {
    JsonLinesWriter writer(out, encoding);
    options.progress = [&](unsigned percent) { bar.show(percent); };
    options.mapRead = [&](const FieldMap& map) { writer.names(namesOf(map)); };
    JsonRecords records(writer);
    Result<FieldMap> map = context.host->importRecords(path, options, records);
    bar.done();
    if (!map) return reportFailure(console, path, map.error());
    delivered = records.delivered;
  } else {
    // The first reading is the first half of the progress, the second the other.
    TableLayout layout;
    std::string headerText;
    TableCells header;
    options.progress = [&](unsigned percent) { bar.show(percent / 2); };
    options.mapRead = [&](const FieldMap& map) {
      header = headerCells(namesOf(map), encoding, headerText);
      layout.measure(header);
    };
    MeasuredRows measured(layout, encoding);
    Result<FieldMap> map = context.host->importRecords(path, options, measured);
    if (map) {
      options.progress = [&](unsigned percent) { bar.show(50 + percent / 2); };
      options.mapRead = [&](const FieldMap&) {
        layout.appendRow(out.text(), header);
        layout.appendRule(out.text());
      };
      WrittenRows rows(layout, encoding, out);
      map = context.host->importRecords(path, options, rows);
      delivered = rows.delivered;
    }
    bar.done();
    if (!map) return reportFailure(console, path, map.error());
  }
  out.flush();
  const bool positioned = arguments.has("--record") || arguments.has("--last") || arguments.has("--previous");
  if (positioned && delivered == 0) return reportNoRecord(console, path, arguments);
  return exitSuccess;
}

}  // namespace tabrik::tool
