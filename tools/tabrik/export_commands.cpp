// export and convert: records written through the module. export reads JSON Lines from standard
// input into a spool first, so that nothing is written when a line is not valid; convert hands
// each record from the import straight to the export.
#include <ostream>

#include "arguments.h"
#include "encoding.h"
#include "json_lines_reader.h"
#include "progress_bar.h"
#include "record_spool.h"
#include "session.h"

namespace tabrik::tool {

namespace {

// Puts each record into an open export until one fails.
struct ExportedRecords : RecordReceiver {
  explicit ExportedRecords(Export& file) : file(file) {}
  bool receive(const RecordView& record) override {
    written = file.put(record);
    return bool(written);
  }
  Export& file;
  Completion written = std::monostate();
};

// The export side of convert: opened once the input's field map is read, so that an input that
// cannot be read leaves the output untouched, then given each record until one fails.
class Conversion : public RecordReceiver {
 public:
  Conversion(const Host& host, std::string path, ExportOptions options)
      : host_(host), path_(std::move(path)), options_(std::move(options)) {}

  void open(const FieldMap& map) {
    options_.names = namesOf(map);
    file_.emplace(host_, path_, options_);
    written_ = file_->open();
  }
  bool receive(const RecordView& record) override {
    if (written_) written_ = file_->put(record);
    return bool(written_);
  }
  // Whether the output was opened and has been written since.
  bool writing() const { return file_ && written_; }
  Completion close() {
    if (written_ && file_) written_ = file_->close();
    return written_;
  }

 private:
  const Host& host_;
  std::string path_;
  ExportOptions options_;
  std::optional<Export> file_;
  Completion written_ = std::monostate();
};

}  // namespace

int runExport(Context& context, const Arguments& arguments) {
  const std::string& path = arguments.positional[0];
  if (!arguments.has("--format")) throw UsageError{"--format csv|tsv is needed"};
  ExportOptions options;
  options.formatCode = formatNamed("--format", arguments.value("--format", ""));
  options.header = arguments.has("--header");
  const Encoding& encoding = encodingOf(arguments, context.console);
  Console& console = context.console;
  RecordSpool spool;
  try {
    JsonLinesReader reader(console.in, encoding);
    RecordView record;
    bool headerPending = options.header;
    while (reader.next(record)) {
      if (!headerPending) {
        spool.add(record);
        continue;
      }
      headerPending = false;
      for (const FieldView& field : record) {
        options.names.resize(std::size_t(field.number));
        options.names.back().assign(field.bytes, field.size);
      }
    }
  } catch (const InputError& error) {
    // Nothing is written: the output file is not touched.
    console.err << "tabrik: standard input: " << error.message << "\n";
    return exitInvalidInput;
  } catch (const SpoolError& error) {
    console.err << "tabrik: " << error.message << "\n";
    return exitFileFailure;
  }
  if (!loadHost(context)) return exitNoModule;
  Export file(*context.host, path, options);
  Completion written = file.open();
  if (written) {
    ExportedRecords records(file);
    try {
      spool.replay(records);
    } catch (const SpoolError& error) {
      console.err << "tabrik: " << error.message << "; the output file is incomplete\n";
      return exitFileFailure;
    }
    written = records.written;
  }
  if (written) written = file.close();
  return written ? exitSuccess : reportFailure(console, path, written.error());
}

int runConvert(Context& context, const Arguments& arguments) {
  const std::string& from = arguments.positional[0];
  const std::string& to = arguments.positional[1];
  if (!arguments.has("--to")) throw UsageError{"--to csv|tsv is needed"};
  ExportOptions options;
  options.formatCode = formatNamed("--to", arguments.value("--to", ""));
  options.header = arguments.has("--header");
  if (!loadHost(context)) return exitNoModule;
  Console& console = context.console;
  ProgressBar bar(console.err, console.progressBar);
  Conversion conversion(*context.host, to, options);
  ImportOptions reading;
  reading.header = options.header;
  reading.progress = [&](unsigned percent) { bar.show(percent); };
  reading.mapRead = [&](const FieldMap& map) { conversion.open(map); };
  Result<FieldMap> map = context.host->importRecords(from, reading, conversion);
  bar.done();
  if (!map) {
    const int status = reportFailure(console, from, map.error());
    if (conversion.writing()) console.err << "tabrik: " << to << ": the output file is incomplete\n";
    return status;
  }
  Completion written = conversion.close();
  return written ? exitSuccess : reportFailure(console, to, written.error());
}

}  // namespace tabrik::tool
