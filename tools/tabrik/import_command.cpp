// import: the records of a file as JSON Lines, streamed as the module delivers them, or as a
// table, which reads the file twice: once to measure its columns, once to write its rows, so
// that no record is held. The module reads on the calling thread; what is done with the
// records that the selection passes goes through a RecordPipe to a thread of its own.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>

#include "arguments.h"
#include "backwards.h"
#include "command_table.h"
#include "commands.h"
#include "block_output.h"
#include "diagnosis.h"
#include "encoding.h"
#include "json_lines_writer.h"
#include "output_file.h"
#include "progress_bar.h"
#include "record_pipe.h"
#include "session.h"
#include "table.h"

namespace tabrik::tool {

namespace {

struct ImportFields : Operands {
  bool header = false;
  std::optional<std::string> output;
  std::optional<std::string> record;
  bool last = false;
  bool previous = false;
  bool modulePositioning = false;
  std::optional<std::string> encoding;
  std::optional<std::string> width;
  std::optional<std::string> format;
};

// Which records import prints. By default it counts the records as it reads them forward, so
// that record N is the Nth record whatever line ends its fields hold; --module-positioning hands
// the choice to the module's own positioning, which goes by lines.
struct Selection {
  bool modulePositioning = false;
  bool backwards = false;     // --previous
  bool last = false;          // --last, or --previous without --record
  std::uint64_t record = 0;   // --record N; 0 without it

  bool any() const { return backwards || last || record; }
  // Whether the record at this count (from 1) is printed, and whether reading ends after it.
  bool selects(std::uint64_t count) const { return record ? (backwards ? count <= record : count == record) : true; }
  bool endsAfter(std::uint64_t count) const { return record && count >= record; }
};

std::uint64_t recordNumber(const std::string& text, std::uint64_t highest) {
  std::uint64_t number = 0;
  bool valid = !text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string::npos;
  for (std::size_t at = 0; valid && at < text.size(); ++at) {
    const unsigned digit = unsigned(text[at] - '0');
    valid = number <= (highest - digit) / 10;
    number = number * 10 + digit;
  }
  return valid ? number : 0;
}

Selection selectionOf(const ImportFields& fields) {
  if (fields.record && fields.last) throw UsageError{"--record and --last name different records"};
  Selection selection;
  selection.modulePositioning = fields.modulePositioning;
  selection.backwards = fields.previous;
  if (fields.record) {
    const std::string& text = *fields.record;
    selection.record = recordNumber(text, selection.modulePositioning ? 32767 : UINT64_MAX);
    if (!selection.record)
      throw UsageError{selection.modulePositioning
                           ? "--record needs a number from 1 to 32767 with --module-positioning, not '" + text + "'"
                           : "--record needs a record number from 1 up, not '" + text + "'"};
  } else {
    selection.last = fields.last || selection.backwards;
  }
  return selection;
}

// The module's own positioning: the first record by MODE_GO_TO or MODE_LAST, then backwards by
// MODE_PREVIOUS when asked.
ImportOptions moduleOptions(const Selection& selection) {
  ImportOptions options;
  if (selection.record) {
    options.firstMode = MODE_GO_TO;
    options.targetRecord = int16_t(selection.record);
    options.nextMode = 0;
  } else if (selection.last) {
    options.firstMode = MODE_LAST;
    options.nextMode = 0;
  }
  if (selection.backwards) options.nextMode = MODE_PREVIOUS;
  return options;
}

int reportNoRecord(Console& console, const std::string& path, const ImportFields& fields) {
  console.err << "tabrik: " << path << ": there is no "
              << (fields.record ? "record " + *fields.record : std::string("last record")) << "\n";
  return exitNoSuchRecord;
}

// One record copied out of the import's reused buffer, to be printed once reading has ended.
class KeptRecord {
 public:
  void keep(const RecordView& record) {
    bytes_.clear();
    for (const FieldView& field : record) bytes_.append(field.bytes, field.size + 1);
    fields_.assign(record.begin(), record.end());
    std::size_t at = 0;
    for (FieldView& field : fields_) field.bytes = bytes_.data() + at, at += field.size + 1;
    kept_ = true;
  }
  bool kept() const { return kept_; }
  RecordView view() const { return RecordView{fields_.data(), fields_.size()}; }

 private:
  std::string bytes_;
  std::vector<FieldView> fields_;
  bool kept_ = false;
};

// Hands the records that a selection prints to a pipe, in the file's order, counting them as
// they come; for --last without --previous only the last is kept, and handed on by finish().
class SelectedRecords : public RecordReceiver {
 public:
  SelectedRecords(const Selection& selection, RecordPipe& next) : selection_(selection), next_(next) {}

  // The import of the file: when every record is printed, the host packs them straight into
  // the pipe, and none passes here.
  Result<FieldMap> read(const Host& host, const std::string& path, const ImportOptions& options) {
    if (selection_.any()) return host.importRecords(path, options, static_cast<RecordReceiver&>(*this));
    return host.importRecords(path, options, static_cast<PackedReceiver&>(next_));
  }

  bool receive(const RecordView& record) override {
    ++count_;
    if (!selection_.modulePositioning && selection_.last && !selection_.backwards) {
      last_.keep(record);
      return true;
    }
    if (selection_.modulePositioning || selection_.selects(count_)) {
      ++delivered_;
      if (!next_.receive(record)) return false;
    }
    return selection_.modulePositioning || !selection_.endsAfter(count_);
  }
  void finish() {
    if (last_.kept()) {
      ++delivered_;
      next_.receive(last_.view());
    }
  }
  // Whether the record that the selection names was there.
  bool found() const { return selection_.record && !selection_.modulePositioning ? count_ >= selection_.record : delivered_ > 0; }

 private:
  const Selection& selection_;
  RecordPipe& next_;
  std::uint64_t count_ = 0;
  std::uint64_t delivered_ = 0;
  KeptRecord last_;
};

struct JsonRecords : RecordWork {
  explicit JsonRecords(JsonLinesWriter& writer) : writer(writer) {}
  void take(const RecordView& record) override { writer.record(record); }
  JsonLinesWriter& writer;
};

// Text that a writer appends to a block, taken off line by line into the lines that go out
// backwards. Written on the pipe's thread: on cache lines of its own, as RecordWork.
class alignas(64) BackwardText {
 public:
  BackwardText() : block_(sink_) {}
  BlockOutput& block() { return block_; }
  // After each line: the line, wherever the writer put it, goes to the backward store.
  void taken() {
    block_.appended();
    block_.flush();
    lines_.add(sink_.str());
    sink_.str(std::string());
  }
  bool writeBackwards(std::ostream& out) { return lines_.good() && lines_.writeBackwards(out); }
  // False once the temporary file has failed.
  bool good() const { return lines_.good(); }

 private:
  std::ostringstream sink_;  // each line, on its way from the block to the store
  BlockOutput block_;
  BackwardLines lines_;
};

struct BackwardJsonRecords : RecordWork {
  BackwardJsonRecords(BackwardText& text, const Encoding& encoding) : text(text), writer(text.block(), encoding) {}
  void take(const RecordView& record) override {
    writer.record(record);
    text.taken();
  }
  BackwardText& text;
  JsonLinesWriter writer;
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

struct MeasuredRows : RecordWork {
  MeasuredRows(TableLayout& layout, const Encoding& encoding) : layout(layout), cellsOf(encoding) {}
  void take(const RecordView& record) override { layout.measure(cellsOf.cells(record)); }
  TableLayout& layout;
  TableCellsOf cellsOf;
};

struct WrittenRows : RecordWork {
  WrittenRows(const TableLayout& layout, const Encoding& encoding, BlockOutput& out, BackwardText* backwards)
      : layout(layout), cellsOf(encoding), out(backwards ? backwards->block() : out), backwards(backwards) {}
  void take(const RecordView& record) override {
    layout.appendRow(out.text(), cellsOf.cells(record));
    if (backwards)
      backwards->taken();
    else
      out.appended();
  }
  const TableLayout& layout;
  TableCellsOf cellsOf;
  BlockOutput& out;
  BackwardText* backwards;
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

int runImport(Context& context, const ImportFields& fields) {
  // Standard input is read from a copy, named in messages as what it is.
  const bool standardInput = fields.operands[0] == "-";
  const std::string path = standardInput ? "standard input" : fields.operands[0];
  const std::string output = fields.output.value_or("json");
  if (output != "json" && output != "table") throw UsageError{"--output must be json or table, not '" + output + "'"};
  if (fields.width && output != "table") throw UsageError{"--width shortens the cells of --output table"};
  const Encoding& encoding = encodingOf(fields.encoding, context.console);
  const Selection selection = selectionOf(fields);
  ImportOptions options = selection.modulePositioning ? moduleOptions(selection) : ImportOptions();
  options.header = fields.header;
  if (!loadHost(context)) return exitNoModule;

  Console& console = context.console;
  std::string input;
  StandardInputFile copied;
  if (standardInput && !copied.keep(console)) return exitFileFailure;
  const std::string file = standardInput ? copied.name() : path;
  if (!moduleInput(console, file, input)) return exitFileFailure;
  const std::string shown = remedyName(path, file);
  if (const int refused = pickFormat(context, fields.format, input, path, options.formatCode, file)) return refused;
  BlockOutput out(console.out);
  ProgressBar bar(console.err, console.progressBar);
  // Counted backwards: the lines gather in a temporary file and go out from the last.
  const bool backwards = selection.backwards && !selection.modulePositioning;
  std::optional<BackwardText> reversed;
  if (backwards) reversed.emplace();
  bool found = false;
  // Begun once the module has read the field map, and so knows the format.
  std::future<std::vector<std::string>> findings;
  auto gatherFindings = [&](const FieldMap& map) {
    if (!findings.valid()) findings = findingsBeside(file, map.formatCode, shown, &encoding);
  };
  if (output == "json") {
    JsonLinesWriter writer(out, encoding);
    options.progress = [&](unsigned percent) { bar.show(percent); };
    options.mapRead = [&](const FieldMap& map) {
      gatherFindings(map);
      std::vector<std::string> names = namesOf(map);
      const std::size_t width = names.size();
      // The header's names alone: the columns past it have the module's generated names.
      if (options.header) names.resize(std::min(width, fieldsOfFirstLine(file, map.formatCode == FORMAT_CSV)));
      writer.names(names, width);
    };
    JsonRecords forward(writer);
    std::optional<BackwardJsonRecords> backward;
    if (backwards) backward.emplace(*reversed, encoding);
    RecordPipe pipe(backwards ? static_cast<RecordWork&>(*backward) : forward);
    SelectedRecords records(selection, pipe);
    Result<FieldMap> map = records.read(*context.host, input, options);
    if (map) records.finish();
    // Every record written before anything is said or done after the reading.
    pipe.finish();
    bar.done();
    if (!map) return reportFailure(console, path, map.error(), file);
    found = records.found();
  } else {
    // The first reading is the first half of the progress, the second the other; --last counts
    // the records first, so that the readings know which is the last.
    Selection chosen = selection;
    if (selection.last && !selection.backwards && !selection.modulePositioning) {
      struct Counter : RecordReceiver {
        bool receive(const RecordView&) override { return ++count, true; }
        std::uint64_t count = 0;
      } counter;
      Result<FieldMap> counted = context.host->importRecords(input, options, counter);
      if (!counted) return reportFailure(console, path, counted.error(), file);
      chosen.last = false;
      chosen.record = counter.count;
      if (!counter.count) return reportNoRecord(console, path, fields);
    }
    TableLayout layout;
    if (fields.width) {
      const std::uint64_t columns = recordNumber(*fields.width, 1000000);
      if (!columns) throw UsageError{"--width needs a number of columns from 1 up, not '" + *fields.width + "'"};
      layout.shortenTo(std::size_t(columns));
    }
    std::string headerText;
    TableCells header;
    options.progress = [&](unsigned percent) { bar.show(percent / 2); };
    options.mapRead = [&](const FieldMap& map) {
      gatherFindings(map);
      header = headerCells(namesOf(map), encoding, headerText);
      layout.measure(header);
    };
    MeasuredRows measured(layout, encoding);
    RecordPipe measuring(measured);
    SelectedRecords measuredSelection(chosen, measuring);
    Result<FieldMap> map = measuredSelection.read(*context.host, input, options);
    measuring.finish();
    if (map) {
      options.progress = [&](unsigned percent) { bar.show(50 + percent / 2); };
      options.mapRead = [&](const FieldMap&) {
        layout.appendRow(out.text(), header);
        layout.appendRule(out.text());
        out.appended();
      };
      WrittenRows rows(layout, encoding, out, backwards ? &*reversed : nullptr);
      RecordPipe writing(rows);
      SelectedRecords written(chosen, writing);
      map = written.read(*context.host, input, options);
      written.finish();
      writing.finish();
      found = written.found();
    }
    bar.done();
    if (!map) return reportFailure(console, path, map.error(), file);
  }
  for (const std::string& finding : findings.get())
    console.err << "tabrik: warning: " << path << ": " << finding << "\n";
  if (selection.any() && !found) return reportNoRecord(console, path, fields);
  out.flush();
  if (backwards && !(reversed->writeBackwards(console.out) && console.out.flush())) {
    // The temporary file is sound when it was standard output that failed.
    if (reversed->good()) return reportFailure(console, "-", standardOutputFailure());
    console.err << "tabrik: the records cannot be kept in a temporary file to be printed backwards\n";
    return exitFileFailure;
  }
  return exitSuccess;
}

}  // namespace

const Command& importCommand() {
  static const CommandOf<ImportFields> command(
      {"import", "FILE", 1, 1, "the records, as JSON Lines or as a table",
       "Prints the records of FILE; - reads standard input. As JSON Lines (the default) the\n"
       "first line is the names line, {\"names\":[...],\"width\":N}: the names of the header\n"
       "line with --header, else the module's generated names, and the number of columns of\n"
       "the widest record; each record follows as an object whose keys are field numbers;\n"
       "empty fields are left out. export takes the names line back: its width, and its\n"
       "names with --header.\n",
       "Without --module-positioning the records are counted as the file is read forward, so\n"
       "record N is the Nth record whatever line ends its fields hold.\n",
       {exitNotDelimited, exitFileFailure, exitOutOfMemory, exitNoModule, exitNoSuchRecord, exitMisread}},
      {flagOption("--header", &ImportFields::header, "the first line of FILE holds the field names"),
       valueOption("--output", "FORMAT", &ImportFields::output, "json (the default) or table", "json|table"),
       valueOption("--record", "N", &ImportFields::record, "only record N, counted from 1 after the header line"),
       flagOption("--last", &ImportFields::last, "only the last record"),
       flagOption("--previous", &ImportFields::previous, "backwards, from the last record (or record N) to the first"),
       flagOption("--module-positioning", &ImportFields::modulePositioning,
                  "find the records of --record, --last and --previous with the module's\n"
                  "own positioning, as a host that asks for them sees them: it moves by\n"
                  "lines, so an empty line or a line end inside a quoted field before the\n"
                  "record lands it that many lines earlier, and N runs up to 32767"),
       encodingOption(&ImportFields::encoding), formatOption(&ImportFields::format),
       valueOption("--width", "N", &ImportFields::width,
                   "with --output table: cells wider than N columns are cut to N, their\nend shown by \xE2\x80\xA6")},
      runImport);
  return command;
}

}  // namespace tabrik::tool
