// export and convert: records written through the module. export reads JSON Lines from standard
// input into a spool first, so that nothing is written when a line is not valid; convert hands
// each record from the import straight to the export. Both write a new file beside the output,
// which takes the output's place only when the module has written and closed it with success.
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

#include "arguments.h"
#include "encoding.h"
#include "json_lines_reader.h"
#include "output_file.h"
#include "progress_bar.h"
#include "record_spool.h"
#include "session.h"

namespace tabrik::tool {

namespace {

// Puts each record into an open export until one fails, with the share of the records written
// as the progress.
struct ExportedRecords : RecordReceiver {
  ExportedRecords(Export& file, ProgressBar& bar, std::uint64_t total) : file(file), bar(bar), total(total) {}
  bool receive(const RecordView& record) override {
    written = file.put(record);
    bar.show(unsigned(++count * 100 / total));
    return bool(written);
  }
  Export& file;
  ProgressBar& bar;
  std::uint64_t total;
  std::uint64_t count = 0;
  Completion written = std::monostate();
};

// The output that the user named, or its refusal said.
std::unique_ptr<OutputFile> preparedOutput(Console& console, const std::string& path, int& status) {
  Failure refusal;
  std::unique_ptr<OutputFile> output = OutputFile::prepare(path, refusal);
  if (!output) status = reportFailure(console, path, refusal);
  return output;
}

// Puts the written file in place of the output, or says why it could not.
int committed(Console& console, const std::string& path, OutputFile& output) {
  std::optional<Failure> failure = output.commit(console.out);
  return failure ? reportFailure(console, path, *failure) : exitSuccess;
}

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
  std::uint64_t total = 0;
  try {
    JsonLinesReader reader(console.in, encoding);
    RecordView record;
    bool headerPending = options.header;
    while (reader.next(record)) {
      if (!headerPending) {
        spool.add(record);
        ++total;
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
  int status = exitSuccess;
  std::unique_ptr<OutputFile> output = preparedOutput(console, path, status);
  if (!output) return status;
  ProgressBar bar(console.err, console.progressBar);
  Export file(*context.host, output->moduleName(), options);
  Completion written = file.open();
  if (written) {
    ExportedRecords records(file, bar, total ? total : 1);
    try {
      spool.replay(records);
    } catch (const SpoolError& error) {
      bar.done();
      console.err << "tabrik: " << error.message << "; the output was not changed\n";
      return exitFileFailure;
    }
    written = records.written;
  }
  if (written) written = file.close();
  bar.done();
  if (!written) return reportFailure(console, path, written.error());
  return committed(console, path, *output);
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
  // Before the input is opened: the module holds it without sharing, and the output may be it.
  int status = exitSuccess;
  std::unique_ptr<OutputFile> output = preparedOutput(console, to, status);
  if (!output) return status;
  ProgressBar bar(console.err, console.progressBar);
  Conversion conversion(*context.host, output->moduleName(), options);
  std::string input;
  if (!moduleInput(console, from, input)) return exitFileFailure;
  ImportOptions reading;
  reading.header = options.header;
  reading.progress = [&](unsigned percent) { bar.show(percent); };
  reading.mapRead = [&](const FieldMap& map) { conversion.open(map); };
  Result<FieldMap> map = context.host->importRecords(input, reading, conversion);
  bar.done();
  // A failed reading leaves the output as it was: the new file is removed with output.
  if (!map) return reportFailure(console, from, map.error());
  Completion written = conversion.close();
  if (!written) return reportFailure(console, to, written.error());
  return committed(console, to, *output);
}

}  // namespace tabrik::tool
