// export and convert: records written through the module. export puts each JSON Lines record
// from standard input as it is read; convert hands each record from the import straight to the
// export. Both write a new file beside the output, which takes the output's place only when the
// module has written and closed it with success, so that an invalid line or a failure part way
// leaves the output as it was.
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

#include "arguments.h"
#include "encoding.h"
#include "json_lines_reader.h"
#include "output_file.h"
#include "progress_bar.h"
#include "session.h"

namespace tabrik::tool {

namespace {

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
  Conversion(const Host& host, OutputFile& output, ExportOptions options)
      : host_(host), output_(output), options_(std::move(options)) {}

  void open(const FieldMap& map) {
    options_.names = namesOf(map);
    file_.emplace(host_, output_.moduleName(), options_);
    written_ = file_->open();
    if (written_) output_.writeBackEarly();
  }
  bool receive(const RecordView& record) override {
    if (!written_) return false;
    // Only a failure is kept: a success leaves written_ as it is.
    Completion put = file_->put(record);
    if (put) return true;
    written_ = std::move(put);
    return false;
  }
  // Whether the output was opened and has been written since.
  bool writing() const { return file_ && written_; }
  Completion close() {
    if (written_ && file_) written_ = file_->close();
    return written_;
  }

 private:
  const Host& host_;
  OutputFile& output_;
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
  // Whatever fails past here leaves the output as it was: the module writes a new file, which
  // is removed with output unless it is committed.
  ProgressBar bar(console.err, console.progressBar && console.inputSize);
  auto invalid = [&](const InputError& error) {
    bar.done();
    console.err << "tabrik: standard input: " << error.message << "\n";
    return exitInvalidInput;
  };
  JsonLinesReader reader(console.in, encoding);
  RecordView record;
  bool more = false;
  try {
    more = reader.next(record);
    if (more && options.header) {
      for (const FieldView& field : record) {
        options.names.resize(std::size_t(field.number));
        options.names.back().assign(field.bytes, field.size);
      }
      more = reader.next(record);
    }
  } catch (const InputError& error) {
    return invalid(error);
  }
  if (!loadHost(context)) return exitNoModule;
  int status = exitSuccess;
  std::unique_ptr<OutputFile> output = preparedOutput(console, path, status);
  if (!output) return status;
  Export file(*context.host, output->moduleName(), options);
  Completion written = file.open();
  if (written) output->writeBackEarly();
  try {
    for (; written && more; more = reader.next(record)) {
      written = file.put(record);
      if (console.inputSize) bar.show(unsigned(reader.consumed() * 100 / console.inputSize));
    }
  } catch (const InputError& error) {
    return invalid(error);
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
  Conversion conversion(*context.host, *output, options);
  std::string input;
  if (!moduleInput(console, from, input)) return exitFileFailure;
  ImportOptions reading;
  reading.header = options.header;
  // No call for each record where no bar is drawn.
  if (console.progressBar) reading.progress = [&](unsigned percent) { bar.show(percent); };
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
