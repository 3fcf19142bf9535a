// prepare: the source's character set and dialect found from a sample, its records written
// through the module's writer in the output's set, the written file read back through the
// module and compared field by field with a second reading of the source, and only then put in
// place of the output. Both passes over the source and the read-back stream, so memory stays
// the same for any size.
#include "prepare_command.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <system_error>

#include "command_table.h"
#include "commands.h"
#include "file_names.h"
#include "output_file.h"
#include "prepare_charset.h"
#include "prepare_source.h"
#include "session.h"
#include "sniff_charset.h"
#include "sniff_dialect.h"

namespace tabrik::tool {

namespace {

// Rewrites a delimited file so that the module reads it with the same fields, and proves it before
// the output is replaced. runPrepare takes a sample to settle the character set and dialect, then
// streams the source through SourceRecords and Writing into the temporary file of an OutputFile.
// Once the module recognizes that file, Comparison receives the module's records and holds each
// against a second pass over the source. The commit comes after all of this, so an earlier refusal
// leaves the output as it was. The function held here is shared state: alterComparedField sets it,
// and Comparison applies it to the expected text.
std::function<void(std::uint64_t, std::size_t, std::string&)>& comparedFieldAlteration() {
  static std::function<void(std::uint64_t, std::size_t, std::string&)> alter;
  return alter;
}

// 262144 bytes. Character set, dialect and record width are judged from this much of the source;
// the rest is first seen when the records are written.
constexpr std::size_t SAMPLE_BYTES = 256 * 1024;

// Turns the option's value into one byte. The quotation mark, CR, LF and the backslash are
// refused, as is a byte from 0x80 up, so a character such as "§" ends in the usage error. A tab
// may come as the word, as a backslash and t, or as the character itself.
char delimiterNamed(const std::string& name) {
  if (name == "tab" || name == "\\t" || name == "\t") return '\t';
  if (name == "comma") return ',';
  if (name == "semicolon") return ';';
  if (name == "pipe") return '|';
  if (name == "colon") return ':';
  if (name.size() == 1 && name[0] != '"' && name[0] != '\r' && name[0] != '\n' && name[0] != '\\' &&
      static_cast<unsigned char>(name[0]) < 0x80)
    return name[0];
  throw UsageError{"--delimiter takes one ASCII character or tab, comma, semicolon, pipe, colon, not '" + name + "'"};
}

// Spells the option as the user can type it: the semicolon and the pipe are quoted because a shell
// would act on them, and the tab goes by its word because it would not be visible.
std::string delimiterOption(char delimiter) {
  switch (delimiter) {
    case '\t': return "--delimiter tab";
    case ';': return "--delimiter ';'";
    case '|': return "--delimiter '|'";
    default: return std::string("--delimiter '") + delimiter + "'";
  }
}

// Text for a message: line ends and tabs as escapes, at most 40 characters' worth.
std::string shown(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (out.size() > 60) return out + "...\"";
    const char c = text[at];
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

// Replaces the extension, if there is one: "out/rows.csv" gives "out/rows.prepared.csv". A dot in
// a folder's name does not count, so "a.b/rows" gives "a.b/rows.prepared.csv", and neither does
// the dot that begins a name after a folder, as in "out/.rows".
std::string besideInput(const std::string& input, uint32_t format) {
  const std::size_t folder = input.find_last_of("/\\");
  const std::size_t dot = input.rfind('.');
  const std::string stem = dot != std::string::npos && (folder == std::string::npos || dot > folder + 1)
                               ? input.substr(0, dot) : input;
  return stem + (format == FORMAT_TSV ? ".prepared.tsv" : ".prepared.csv");
}

// The records of the source, written through the module one by one.
class Writing {
 public:
  explicit Writing(Export& file) : file_(file) {}

  // Returns false at the first record that the module refuses and keeps the reason in failure_,
  // which runPrepare asks for after its loop. written_ counts accepted records, while widest_ also
  // takes in the refused one.
  bool put(const SourceRecords::Record& record) {
    widest_ = std::max(widest_, record.width);
    Completion put = file_.put(record.fields);
    if (!put) {
      failure_ = put.error();
      return false;
    }
    ++written_;
    return true;
  }

  // An empty line, which the module passes over when it reads.
  const std::optional<Failure>& failure() const { return failure_; }
  std::uint64_t written() const { return written_; }
  std::size_t widest() const { return widest_; }

 private:
  Export& file_;
  std::optional<Failure> failure_;
  std::uint64_t written_ = 0;
  std::size_t widest_ = 0;
};

// The module's reading of the written file held against a second reading of the source.
class Comparison : public RecordReceiver {
 public:
  Comparison(const std::string& source, const SourceReading& reading, const TextCharset& output)
      : source_(source, reading, output), output_(output), alter_(comparedFieldAlteration()) {}

  // Called once for each record that the module reads, and takes one record from the source in
  // step with it. Fields are compared by number as well as by bytes, so a text that moved to
  // another column is a difference even when it is the same text. A false return goes with a
  // filled difference_, and the first difference is the one reported.
  bool receive(const RecordView& record) override {
    ++records_;
    SourceRecords::Record expected;
    // next returns false both at the end of the source and on an error; an empty error() means the
    // end, and then the module has a record too many.
    if (!source_.next(expected))
      return differs(source_.error().empty() ? "the module reads more records than the source holds" : source_.error());
    const RecordView& fields = expected.fields;
    for (std::size_t index = 0; index < fields.size(); ++index) {
      std::string_view wanted(fields[index].bytes, fields[index].size);
      // The changed copy stands in for the source's text, so an installed function can make the
      // comparison fail at a chosen record and field. altered_ is a member because wanted goes on
      // pointing into it.
      if (alter_) {
        altered_.assign(wanted);
        alter_(records_, std::size_t(fields[index].number), altered_);
        wanted = altered_;
      }
      // If the module's record ends early or its next field has a higher number, the source's
      // field is missing from it. With source fields 1, 2, 3 and module fields 1, 3, the second
      // step compares 3 with 2 and reports field 2.
      if (index == record.size() || record[index].number != fields[index].number)
        return differs(where(expected, fields[index].number) + ": the module reads no text there, the source has " +
                       decoded(wanted));
      const std::string_view read(record[index].bytes, record[index].size);
      if (read != wanted)
        return differs(where(expected, fields[index].number) + ": the module reads " + decoded(read) +
                       ", the source has " + decoded(wanted));
    }
    // The fields up to here agree in number and bytes, so the first one beyond the source's count
    // is text that the module alone sees.
    if (fields.size() < record.size())
      return differs(where(expected, record[fields.size()].number) + ": the module reads " +
                     decoded(std::string_view(record[fields.size()].bytes, record[fields.size()].size)) +
                     " where the source has none");
    return true;
  }

  // After the module's last record: the source has none left either.
  void finish() {
    // A difference that receive has found stands: the source was left in the middle then, and its
    // remaining records would say nothing new.
    if (!difference_.empty()) return;
    SourceRecords::Record more;
    if (source_.next(more)) differs("the module reads " + std::to_string(records_) + " records, the source holds more");
    else if (!source_.error().empty()) differs(source_.error());
  }

  const std::string& difference() const { return difference_; }

 private:
  std::string where(const SourceRecords::Record& expected, int16_t field) const {
    return "record " + std::to_string(records_) + " (line " + std::to_string(expected.line) + " of the source), field " +
           std::to_string(field);
  }
  bool differs(std::string what) {
    difference_ = std::move(what);
    return false;
  }
  std::string decoded(std::string_view bytes) const {
    std::string text;
    std::size_t consumed = 0, bad = 0;
    // A field is complete in itself, so last is true and a character cut at its end counts as
    // bytes that are not text.
    if (!output_.toUtf8(bytes.data(), bytes.size(), true, text, consumed, bad)) return "bytes that are not text";
    return shown(text);
  }

  SourceRecords source_;
  const TextCharset& output_;
  const std::function<void(std::uint64_t, std::size_t, std::string&)>& alter_;
  std::string altered_;
  std::uint64_t records_ = 0;
  std::string difference_;
};

// What the sample told about the source. reading holds a plain pointer to sourceCharset, so this
// object has to outlive every SourceRecords and Comparison made from it.
struct Found {
  CharsetGuess charset;
  std::unique_ptr<TextCharset> sourceCharset;
  DialectChoice dialect;
  SourceReading reading;
  bool whole = false;
};

}  // namespace

// Sets the function for Comparison objects, which refer to the one shared function; an empty
// function turns the alteration off again.
void alterComparedField(std::function<void(std::uint64_t record, std::size_t field, std::string& text)> alter) {
  comparedFieldAlteration() = std::move(alter);
}

namespace {

struct PrepareFields : Operands {
  std::optional<std::string> fromEncoding, delimiter, to, encoding;
};

// Returns the exit code, or throws UsageError for a bad option value. The delimiter, format and
// output set are checked before the source is opened, and the module is loaded after the sample
// has been accepted, so those errors show without it.
int runPrepare(Context& context, const PrepareFields& arguments) {
  Console& console = context.console;
  const std::string& input = arguments.operands[0];
  // Zero stands for no given delimiter, which works because delimiterNamed does not accept an
  // empty value.
  const char forcedDelimiter = arguments.delimiter ? delimiterNamed(*arguments.delimiter) : 0;
  std::optional<uint32_t> forcedFormat;
  if (arguments.to) forcedFormat = formatNamed("--to", *arguments.to);
  std::string error;
  std::unique_ptr<TextCharset> outputCharset =
      arguments.encoding ? TextCharset::named(*arguments.encoding, error) : TextCharset::ansi();
  if (!outputCharset) throw UsageError{"--encoding: " + error};
  // The module's files need ASCII bytes as they are, so a UTF-16 or UTF-32 output is refused here,
  // before fromUtf8 could meet a set without an encoding_.
  if (!outputCharset->asciiBased())
    throw UsageError{"--encoding: the module reads no " + outputCharset->name() + "; utf-8 holds every character"};
  auto refuse = [&](int exit, const std::string& why) {
    console.err << "tabrik: " << input << ": " << why << "\n";
    return exit;
  };

  // The sample, from which the character set and the dialect are found.
  Found found;
  std::string sample(SAMPLE_BYTES, '\0');
  {
    std::FILE* file = openFile(input, "rb");
    if (!file) return refuse(exitFileFailure, std::string("cannot be read: ") + std::strerror(errno));
    sample.resize(std::fread(&sample[0], 1, sample.size(), file));
    // A file of exactly 262144 bytes fills the sample without reaching its end, so whole stays
    // false and the sample is handled as one that may be cut.
    found.whole = std::feof(file) != 0;
    std::fclose(file);
  }
  if (sample.empty()) return refuse(exitNotDelimited, "the file is empty");
  const std::unique_ptr<TextCharset> ansi = TextCharset::ansi();
  // Runs even when --from-encoding is given: the length of the byte order mark is still taken from
  // the guess, so that the mark does not become part of the first field.
  const CharsetGuess guessed = sniffCharset(sample, found.whole, ansi->name());
  if (arguments.fromEncoding) {
    found.charset.name = *arguments.fromEncoding;
    found.charset.how = "as given";
    found.charset.markBytes = guessed.markBytes;
  } else {
    found.charset = guessed;
    if (found.charset.name.empty())
      return refuse(exitNotDelimited, "not text in any character set that the tool knows (" + found.charset.how +
                                          "); --from-encoding NAME names it");
  }
  found.sourceCharset = TextCharset::named(found.charset.name, error);
  if (!found.sourceCharset) throw UsageError{"--from-encoding: " + error};
  std::string text;
  std::size_t consumed = 0, bad = 0;
  const std::string_view marked = std::string_view(sample).substr(found.charset.markBytes);
  // whole is passed as last, so a character cut by the sample's end is no error unless the file
  // ends there too. The mark's length is added to bad to make it an offset in the file.
  if (!found.sourceCharset->toUtf8(marked.data(), marked.size(), found.whole, text, consumed, bad))
    return refuse(exitInvalidInput, "the byte at offset " + std::to_string(found.charset.markBytes + bad) +
                                        " is not text in " + found.sourceCharset->name() +
                                        "; --from-encoding NAME reads the file in another character set");
  for (std::size_t at = 0; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // Refuses 0 to 6 and 14 to 31 and lets 7 to 13 through, the range that holds tab, LF and CR.
    // The offset in the message counts bytes of the decoded text, not of the file.
    if (c <= 6 || (c >= 14 && c <= 31))
      return refuse(exitNotDelimited, "not text: the control character " + characterName(c) + " at offset " +
                                          std::to_string(at) + " of its text; the module reads no such file");
  }

  found.dialect = sniffDialect(text, found.whole, forcedDelimiter);
  // Two delimiters that fit equally well are not decided by chance: the user gets both options to
  // choose from. A given delimiter settles the matter beforehand.
  if (found.dialect.tied && !forcedDelimiter)
    return refuse(exitNotDelimited, "its rows read as well with a " + delimiterName(found.dialect.dialect.delimiter) +
                                        " as with a " + delimiterName(found.dialect.close->delimiter) +
                                        " between the fields; " + delimiterOption(found.dialect.dialect.delimiter) +
                                        " or " + delimiterOption(found.dialect.close->delimiter) + " chooses");
  // Both passes read by this same description, so the mark and the sep= line are left out of the
  // writing and of the comparison alike.
  found.reading = {found.sourceCharset.get(), found.charset.markBytes, found.dialect.dialect, found.dialect.sepLineBytes};

  if (!loadHost(context)) return exitNoModule;
  const Host& host = *context.host;

  // Without --to: TSV for tabs and for a column alone (whose plain lines the module takes as
  // TSV without quotation marks), else CSV.
  uint32_t format = forcedFormat.value_or(
      found.dialect.dialect.delimiter == '\t' || found.dialect.widest == 1 ? FORMAT_TSV : FORMAT_CSV);
  const std::string output = arguments.operands.size() > 1 ? arguments.operands[1] : "";

  // The records written, with the empty lines that recognition needs after a short file (a
  // file of one line, whose line end it does not look at), and written again as TSV where the
  // module does not recognize the CSV file (one whose start has no line of two fields).
  std::unique_ptr<OutputFile> file;
  std::string outputName;
  std::uint64_t written = 0;
  std::size_t widest = 0;
  int emptyLines = 0;
  // Runs at most twice: a second pass happens only when a CSV format that was not forced goes
  // unrecognized, and by then the format is TSV, which either passes or refuses.
  for (;;) {
    // With OUT given, the second pass writes to the same temporary file. Without it the name
    // depends on the format, so the file was reset and is prepared again, now ending in
    // .prepared.tsv.
    if (!file) {
      outputName = output.empty() ? besideInput(input, format) : output;
      Failure refusal;
      file = OutputFile::prepare(outputName, refusal);
      if (!file) return reportFailure(console, outputName, refusal);
    }
    ExportOptions options;
    options.formatCode = format;
    // Every record as wide as the sample's widest, as the spreadsheet that saved the source
    // writes its rows and as convert writes them: other programs refuse rows of other widths.
    options.width = int16_t(std::min<std::size_t>(found.dialect.widest, INT16_MAX - 1));
    Export exported(host, file->moduleName(), options);
    Completion opened = exported.open();
    if (!opened) return reportFailure(console, outputName, opened.error());
    Writing writing(exported);
    {
      SourceRecords source(input, found.reading, *outputCharset);
      SourceRecords::Record record;
      // UTF-8 in and out is checked here, beside the module's writing, not on the cutting thread.
      const bool checkUtf8 = found.sourceCharset->isUtf8() && outputCharset->isUtf8();
      std::string invalid;
      // The order matters: a record is checked before it is put, so text that is not UTF-8 does
      // not reach the module. The loop can end in four ways, and the tests below tell a bad byte,
      // a refused record and a source error from the plain end.
      while (source.next(record) && (!checkUtf8 || SourceRecords::checkUtf8(record, *outputCharset, invalid)) &&
             writing.put(record)) {
      }
      if (!invalid.empty()) return refuse(exitInvalidInput, invalid + "; nothing was written");
      if (writing.failure()) return reportFailure(console, outputName, *writing.failure());
      // The exit code hangs on the wording: an error that begins with "cannot" counts as a file
      // failure, any other as invalid input. Changing those messages in SourceRecords changes the
      // code that scripts see.
      if (!source.error().empty())
        return refuse(source.error().rfind("cannot", 0) == 0 ? exitFileFailure : exitInvalidInput,
                      source.error() + "; nothing was written");
    }
    // Recognition and the read-back open the file by name, so the export has to be closed, and its
    // closing checked, before either of them starts.
    Completion closed = exported.close();
    if (!closed) return reportFailure(console, outputName, closed.error());
    written = writing.written();
    widest = writing.widest();
    std::optional<Failure> failure;
    Result<Recognition> recognized = recognizedWritten(host, *file, emptyLines, failure);
    if (failure) return reportFailure(console, outputName, *failure);
    // Being recognized is not enough: the format must be the one written, or the module would
    // split the fields by another delimiter.
    if (recognized && recognized.value().formatCode == format) break;
    if (format == FORMAT_CSV && !forcedFormat) {
      format = FORMAT_TSV;
      // Dropping the object makes the next pass choose a new name; with OUT given the name does
      // not change and the object is kept.
      if (output.empty()) file.reset();
    } else {
      return refuse(exitNotDelimited, "the module would not take the prepared file as " + formatName(format) + ": " +
                                          (recognized ? "it recognizes " + formatName(recognized.value().formatCode)
                                                      : explainUnrecognized(file->moduleName())) +
                                          "; nothing was written");
    }
  }

  // The read-back: the module's reading of what was written, field by field against the source.
  Comparison comparison(input, found.reading, *outputCharset);
  ImportOptions reading;
  Result<FieldMap> map = host.importRecords(file->moduleName(), reading, comparison);
  // A failed import with a difference on record is the stop that receive asked for, and is
  // reported further down as a misreading. Without a difference the failure is the module's own.
  if (!map && comparison.difference().empty()) return reportFailure(console, outputName, map.error());
  // Catches the opposite case to receive: if the module stops after 9 records and the source holds
  // 10, each of the 9 matched and this call alone finds the missing one.
  comparison.finish();
  if (!comparison.difference().empty())
    return refuse(exitMisread, "the module reads the prepared file otherwise than the source: " +
                                        comparison.difference() + "; nothing was written");

  // Until this point the records are in the temporary file, so the refusals above could say that
  // nothing was written.
  std::optional<Failure> committed = file->commit(console.out);
  if (committed) return reportFailure(console, outputName, *committed);

  // The report: to standard error when the file went to standard output.
  std::ostream& report = file->toStandardOutput() ? console.err : console.out;
  const Dialect& dialect = found.dialect.dialect;
  const std::string sourceSet = found.sourceCharset->name() + (found.charset.markBytes ? " with BOM" : "");
  report << input << ": " << sourceSet << " (" << found.charset.how << "), " << delimiterName(dialect.delimiter)
         << "-separated" << (found.dialect.sepLine ? " (named by its sep= line)" : "") << ", quoting: "
         << quotingName(dialect) << ", line ends: " << found.dialect.lineEnds.describe() << "\n";
  report << "  " << written << (written == 1 ? " record" : " records") << ", the widest of " << widest
         << (widest == 1 ? " field" : " fields") << "\n";
  std::vector<std::string> changes;
  // A mark counts as a change even when the sets are the same, because it was skipped in reading:
  // UTF-8 with BOM to UTF-8 is listed.
  if (found.sourceCharset->name() != outputCharset->name() || found.charset.markBytes)
    changes.push_back(sourceSet + " \xE2\x86\x92 " + outputCharset->name());
  const char outputDelimiter = format == FORMAT_TSV ? '\t' : ',';
  changes.push_back(dialect.delimiter == outputDelimiter ? delimiterName(dialect.delimiter) + "s kept"
                                                         : delimiterName(dialect.delimiter) + "s \xE2\x86\x92 " +
                                                               delimiterName(outputDelimiter) + "s");
  const LineEndCounts& ends = found.dialect.lineEnds;
  // A source with CR LF throughout has both counts at zero and gets no entry; one lone LF or CR is
  // enough for it.
  if (ends.lf || ends.cr) changes.push_back(ends.describe() + " \xE2\x86\x92 CR LF");
  if (found.dialect.sepLine) changes.push_back("sep= line dropped");
  if (emptyLines)
    changes.push_back(std::string(emptyLines == 1 ? "an empty line" : "two empty lines") +
                      " added, so that the module recognizes the file");
  report << "  written: " << (file->toStandardOutput() ? std::string("standard output") : outputName) << ", "
         << formatName(format) << " in " << outputCharset->name()
         << (arguments.encoding ? "" : " (the ANSI code page)") << "; ";
  // The list has at least one entry, since the delimiter is named as kept or changed for each
  // file; semicolons appear between entries and not before the first.
  for (std::size_t index = 0; index < changes.size(); ++index) report << (index ? "; " : "") << changes[index];
  report << "\n";
  // A close second reading that did not tie is no reason to stop, but the user learns of it and of
  // the option that selects it. With --delimiter given the note is left out.
  if (found.dialect.close && !forcedDelimiter)
    report << "  read with a " << delimiterName(dialect.delimiter) << "; a " << delimiterName(found.dialect.close->delimiter)
           << " reads it almost as well: " << delimiterOption(found.dialect.close->delimiter) << " takes that reading\n";
  report << "  every field read back as in the source\n";
  return exitSuccess;
}

}  // namespace

// The command is built on the first call and the same object is returned after that. The bounds 1
// and 2 are the operands IN and OUT; runPrepare relies on the lower one when it takes operands[0]
// without a test.
const Command& prepareCommand() {
  static const CommandOf<PrepareFields> command(
      {"prepare", "IN [OUT]", 1, 2, "any delimited text made one that the module reads, proved",
       "Makes of any delimited text (a spreadsheet's CSV with semicolons, UTF-16 \"Unicode Text\",\n"
       "LF line ends, pipes, a byte order mark, a sep= line, ...) a file that the module reads as\n"
       "the source means it, written through the module itself with CR LF line ends, then reads\n"
       "that file back through the module and compares every field with the source. Without OUT\n"
       "the file goes beside IN as NAME.prepared.csv (or .tsv); - writes to standard output.\n"
       "Nothing is written when a field would come back otherwise.\n",
       "",
       {exitNotDelimited, exitFileFailure, exitOutOfMemory, exitInvalidInput, exitNoModule, exitMisread}},
      {valueOption("--from-encoding", "NAME", &PrepareFields::fromEncoding,
                   "the source's character set; without it a byte order mark, valid\n"
                   "UTF-8, or a guess that prefers the ANSI code page decides"),
       valueOption("--delimiter", "C", &PrepareFields::delimiter,
                   "the source's delimiter (a character, or tab, comma, semicolon,\n"
                   "pipe, colon); without it the most regular reading of the rows"),
       valueOption("--to", "FORMAT", &PrepareFields::to,
                   "the output's format; without it TSV for tab-separated and\n"
                   "one-column sources, else CSV",
                   "csv|tsv"),
       valueOption("--encoding", "NAME", &PrepareFields::encoding,
                   "the output's character set; without it the ANSI code page that a\n"
                   "host on this machine reads. A character that it cannot hold stops\n"
                   "prepare (exit 5); utf-8 holds every character")},
      runPrepare);
  return command;
}

}  // namespace tabrik::tool
