// export and convert: records written through the module. export puts each JSON Lines record
// from standard input as it is read; convert hands each record from the import straight to the
// export. Both write a new file beside the output, which takes the output's place only when the
// module has written and closed it with success, so that an invalid line or a failure part way
// leaves the output as it was.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <ostream>

#include "arguments.h"
#include "command_table.h"
#include "commands.h"
#include "encoding.h"
#include "json_lines_reader.h"
#include "output_file.h"
#include "progress_bar.h"
#include "session.h"

namespace tabrik::tool {

namespace {

struct ExportFields : Operands {
  std::optional<std::string> format;
  bool header = false;
  bool shortRecords = false;
  std::optional<std::string> encoding;
};

struct ConvertFields : Operands {
  std::optional<std::string> to;
  bool header = false;
  bool shortRecords = false;
  bool force = false;
  std::optional<std::string> format;
};

// A header row as a record: every column up to the last name, an empty name written as an
// empty text, as the module writes the names of a field map; copied out of the buffer that the
// next record reuses.
class HeaderRecord {
 public:
  explicit HeaderRecord(const RecordView& names) {
    int16_t highest = 0;
    for (const FieldView& field : names) highest = std::max(highest, field.number);
    std::vector<std::size_t> offsets(std::size_t(highest), std::string::npos);
    for (const FieldView& field : names) {
      offsets[std::size_t(field.number) - 1] = bytes_.size();
      bytes_.append(field.bytes, field.size).push_back('\0');
    }
    const std::size_t empty = bytes_.size();
    bytes_.push_back('\0');
    for (int16_t number = 1; number <= highest; ++number) {
      const std::size_t at = offsets[std::size_t(number) - 1];
      const std::size_t begin = at == std::string::npos ? empty : at;
      fields_.push_back(FieldView{number, uint32_t(std::strlen(bytes_.data() + begin)), nullptr});
      begins_.push_back(begin);
    }
    for (std::size_t index = 0; index < fields_.size(); ++index) fields_[index].bytes = bytes_.data() + begins_[index];
  }
  RecordView view() const { return RecordView{fields_.data(), fields_.size()}; }
  int16_t width() const { return int16_t(fields_.size()); }

 private:
  std::string bytes_;
  std::vector<FieldView> fields_;
  std::vector<std::size_t> begins_;
};

// A short output gets the empty lines that recognition needs (recognizedWritten). (A file of
// one column written as CSV is then found to be TSV, whose reading gives the same records: the
// CSV writer quotes every field.) Says so when the module would still not take the file, as a
// field with a binary byte makes it.
std::optional<Failure> makeRecognizable(Console& console, const Host& host, const std::string& path,
                                        OutputFile& output) {
  int added = 0;
  std::optional<Failure> failure;
  Result<Recognition> recognized = recognizedWritten(host, output, added, failure);
  if (failure) return failure;
  if (!recognized && recognized.error().status == STATUS_UNRECOGNIZED)
    console.err << "tabrik: warning: " << path << ": the module will not read the file written back: "
                << explainUnrecognized(output.moduleName()) << "\n";
  return std::nullopt;
}

// The output that the user named, or its refusal said.
std::unique_ptr<OutputFile> preparedOutput(Console& console, const std::string& path, int& status) {
  Failure refusal;
  std::unique_ptr<OutputFile> output = OutputFile::prepare(path, refusal);
  if (!output) status = reportFailure(console, path, refusal);
  return output;
}

// Puts the written file in place of the output, or says why it could not.
int committed(Console& console, const Host& host, const std::string& path, OutputFile& output) {
  std::optional<Failure> failure = makeRecognizable(console, host, path, output);
  if (!failure) failure = output.commit(console.out);
  return failure ? reportFailure(console, path, *failure) : exitSuccess;
}

// The export side of convert: opened once the input's field map is read, so that an input that
// cannot be read leaves the output untouched, then given each record until one fails.
class Conversion : public RecordReceiver {
 public:
  // header: the first record is the header row, written with every column up to its last
  // name; padded: every record gets the field map's width.
  Conversion(const Host& host, OutputFile& output, ExportOptions options, bool header, bool padded)
      : host_(host), output_(output), options_(std::move(options)), header_(header), padded_(padded) {}

  void open(const FieldMap& map) {
    if (padded_) options_.width = int16_t(std::min<std::size_t>(namesOf(map).size(), INT16_MAX));
    file_.emplace(host_, output_.moduleName(), options_);
    written_ = file_->open();
    if (written_) output_.writeBackEarly();
  }
  bool receive(const RecordView& record) override {
    if (!written_) return false;
    if (header_) {
      header_ = false;
      return receive(HeaderRecord(record).view());
    }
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
  bool header_;
  bool padded_;
  std::optional<Export> file_;
  Completion written_ = std::monostate();
};

int runExport(Context& context, const ExportFields& fields) {
  const std::string& path = fields.operands[0];
  ExportOptions options;
  options.formatCode = formatNamed("--format", *fields.format);
  const bool header = fields.header;
  const Encoding& encoding = encodingOf(fields.encoding, context.console);
  Console& console = context.console;
  // Whatever fails past here leaves the output as it was: the module writes a new file, which
  // is removed with output unless it is committed.
  const bool drawn = console.drawsBarWriting(path) && console.inputSize;
  ProgressBar bar(console.err, drawn);
  auto invalid = [&](const InputError& error) {
    bar.done();
    console.err << "tabrik: standard input: " << error.message << "\n";
    return exitInvalidInput;
  };
  JsonLinesReader reader(console.in, encoding);
  RecordView record;
  bool more = false;
  // The names, from the first line with --header or from import's names line: the header row,
  // with --header, and the width of every record.
  std::optional<HeaderRecord> names;
  int16_t width = 0;
  try {
    more = reader.next(record);
    if (more && (header || reader.namesLine())) {
      names.emplace(record);
      width = std::max(names->width(), int16_t(reader.namesWidth()));
      more = reader.next(record);
    }
  } catch (const InputError& error) {
    return invalid(error);
  }
  if (!loadHost(context)) return exitNoModule;
  int status = exitSuccess;
  std::unique_ptr<OutputFile> output = preparedOutput(console, path, status);
  if (!output) return status;
  if (!fields.shortRecords) options.width = width;
  Export file(*context.host, output->moduleName(), options);
  Completion written = file.open();
  if (written) output->writeBackEarly();
  if (written && names && header) written = file.put(names->view());
  try {
    for (; written && more; more = reader.next(record)) {
      written = file.put(record);
      if (drawn) bar.show(unsigned(reader.consumed() * 100 / console.inputSize));
    }
  } catch (const InputError& error) {
    return invalid(error);
  }
  if (written) written = file.close();
  bar.done();
  if (!written) return reportFailure(console, path, written.error());
  return committed(console, *context.host, path, *output);
}

int runConvert(Context& context, const ConvertFields& fields) {
  const std::string& from = fields.operands[0];
  const std::string& to = fields.operands[1];
  ExportOptions options;
  options.formatCode = formatNamed("--to", *fields.to);
  if (!loadHost(context)) return exitNoModule;
  Console& console = context.console;
  // Before the input is opened: the module holds it without sharing, and the output may be it.
  int status = exitSuccess;
  std::unique_ptr<OutputFile> output = preparedOutput(console, to, status);
  if (!output) return status;
  const bool drawn = console.drawsBarWriting(to);
  ProgressBar bar(console.err, drawn);
  // The header row is the input's first line as it stands: read as a record, so that no name
  // is cut to what a field map holds.
  Conversion conversion(*context.host, *output, options, fields.header, !fields.shortRecords);
  std::string input;
  if (!moduleInput(console, from, input)) return exitFileFailure;
  ImportOptions reading;
  if (const int refused = pickFormat(context, fields.format, input, from, reading.formatCode)) return refused;
  // No call for each record where no bar is drawn.
  if (drawn) reading.progress = [&](unsigned percent) { bar.show(percent); };
  // What would make the module read the input otherwise than it was meant, gathered as import
  // gathers it: such an output is not put in place without --force.
  std::future<std::vector<std::string>> findings;
  reading.mapRead = [&](const FieldMap& map) {
    findings = findingsBeside(from, map.formatCode, from);
    conversion.open(map);
  };
  Result<FieldMap> map = context.host->importRecords(input, reading, conversion);
  bar.done();
  // A failed reading leaves the output as it was: the new file is removed with output.
  if (!map) return reportFailure(console, from, map.error());
  Completion written = conversion.close();
  if (!written) return reportFailure(console, to, written.error());
  const std::vector<std::string> found = findings.valid() ? findings.get() : std::vector<std::string>();
  for (const std::string& finding : found)
    console.err << "tabrik: " << (fields.force ? "warning: " : "") << from << ": " << finding << "\n";
  if (!found.empty() && !fields.force) {
    console.err << "tabrik: " << to << ": not written, since its records would not be the ones meant; --force "
                                     "writes it all the same\n";
    return exitMisread;
  }
  return committed(console, *context.host, to, *output);
}

const char SHORT_RECORDS_HELP[] = "write each record only up to its last field";

}  // namespace

const Command& exportCommand() {
  static const CommandOf<ExportFields> command(
      {"export", "OUT", 1, 1, "write records read as JSON Lines from standard input",
       "Writes OUT through the module from JSON Lines on standard input: each line an array of\n"
       "strings (fields 1, 2, ...) or an object whose keys are field numbers, as import prints\n"
       "them, after import's names line if there is one. Empty lines are passed over. Every\n"
       "record gets the width of the names line (or of the header), its missing fields empty,\n"
       "as a spreadsheet writes a table. A file too short for the module to recognize gets the\n"
       "empty lines after its last record that recognition needs, which the module passes over.\n"
       "OUT is written as a new file beside it, which takes its place once it is whole: nothing\n"
       "changes when the input is not valid or the writing fails, a symbolic link is followed,\n"
       "the permissions of the file replaced are kept, and - writes to standard output.\n",
       "", {exitFileFailure, exitOutOfMemory, exitInvalidInput, exitNoModule}},
      {valueOption("--format", "FORMAT", &ExportFields::format, "csv or tsv", "csv|tsv", true),
       flagOption("--header", &ExportFields::header,
                  "the first line (or the names line) holds the field names, written\nas a header row"),
       flagOption("--short-records", &ExportFields::shortRecords, SHORT_RECORDS_HELP),
       encodingOption(&ExportFields::encoding)},
      runExport);
  return command;
}

const Command& convertCommand() {
  static const CommandOf<ConvertFields> command(
      {"convert", "IN OUT", 2, 2, "import a file and export its records",
       "Imports IN and exports its records to OUT, their bytes unchanged, each with the width of\n"
       "the widest record, as a spreadsheet writes a table (a short OUT gets empty lines, as\n"
       "export writes it). OUT is written as a new file beside it, which takes its place once\n"
       "it is whole: a failure leaves OUT as it was, OUT may be IN, a symbolic link is followed,\n"
       "the permissions of the file replaced are kept, and - writes to standard output.\n"
       "\n"
       "It checks IN as import does (a byte order mark, fields separated by semicolons or other\n"
       "delimiters than the format's, lines that end with LF alone, a quotation mark never\n"
       "closed, a lead byte of the ANSI code page that swallows a delimiter) and leaves OUT as it\n"
       "was when one of them would make the records wrong.\n",
       "", {exitNotDelimited, exitFileFailure, exitOutOfMemory, exitNoModule, exitMisread}},
      {valueOption("--to", "FORMAT", &ConvertFields::to, "csv or tsv", "csv|tsv", true),
       flagOption("--header", &ConvertFields::header,
                  "the first line of IN holds the field names: OUT gets it as its\nheader row, each name whole"),
       flagOption("--short-records", &ConvertFields::shortRecords, SHORT_RECORDS_HELP),
       flagOption("--force", &ConvertFields::force, "write OUT even when the checks of IN find trouble"),
       formatOption(&ConvertFields::format)},
      runConvert);
  return command;
}

}  // namespace tabrik::tool
