// The subcommands of tabrik over the reference host: argument parsing, the output of records as
// JSON Lines or tables, the input of records as JSON Lines, messages and exit codes.
#include "cli.h"

#include <windows.h>

#include <algorithm>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "encoding.h"
#include "json.h"
#include "table.h"
#include "tabrik/host.h"

namespace tabrik::tool {

namespace {

const char OVERVIEW[] =
    "usage: tabrik COMMAND [ARGUMENTS]\n"
    "\n"
    "Reads and writes delimited text (CSV, TSV) through the module TABRIK.ZOV beside this program.\n"
    "\n"
    "commands:\n"
    "  formats                      the formats that the module offers\n"
    "  recognize FILE...            the format of each file, or why it has none\n"
    "  import FILE                  the records, as JSON Lines or as a table\n"
    "  stats FILE                   the field map and figures of the records\n"
    "  export OUT --format csv|tsv  write records read as JSON Lines from standard input\n"
    "  convert IN OUT --to csv|tsv  import a file and export its records\n"
    "\n"
    "'tabrik COMMAND --help' describes a command.\n"
    "\n"
    "exit status:\n"
    "  0  success\n"
    "  1  a file is not delimited text (405)\n"
    "  2  the command line is wrong\n"
    "  3  a file could not be read or written\n"
    "  4  out of memory\n"
    "  5  the records cannot be written (input that is not JSON Lines of strings,\n"
    "     a character that the encoding cannot hold, a zero byte)\n"
    "  6  the module could not be loaded\n"
    "  7  there is no such record (--record, --last, --previous)\n";

const char ENCODING_HELP[] =
    "  --encoding NAME  the character set of the file: utf-8 (the default), windows-1250\n"
    "                   or windows-1252. A byte that is not text in it stands in JSON as\n"
    "                   \\udc80..\\udcff (U+DC00 plus the byte), which export writes back as\n"
    "                   that byte, so that import and export give back the same bytes.\n";

struct Option {
  const char* name;
  bool takesValue;
};

struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;

  bool has(const std::string& name) const { return flags.count(name) || values.count(name); }
  std::string value(const std::string& name, const std::string& otherwise) const {
    auto found = values.find(name);
    return found == values.end() ? otherwise : found->second;
  }
};

struct Context {
  Console& console;
  std::optional<Host> host;
};

struct Command {
  const char* name;
  std::string help;
  std::vector<Option> options;
  std::size_t minimumPositional;
  std::size_t maximumPositional;
  int (*run)(Context& context, const Arguments& arguments);
};

// Usage errors

struct UsageError {
  std::string message;
};

int usageFailure(Console& console, const std::string& command, const std::string& message) {
  console.err << "tabrik" << (command.empty() ? "" : " " + command) << ": " << message << "\n"
              << "Try 'tabrik " << (command.empty() ? "" : command + " ") << "--help'.\n";
  return exitUsage;
}

bool parseArguments(const std::vector<std::string>& words, const std::vector<Option>& options, Arguments& parsed,
                    std::string& error) {
  bool optionsEnded = false;
  for (std::size_t index = 0; index < words.size(); ++index) {
    const std::string& word = words[index];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      parsed.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    const std::string::size_type equals = word.find('=');
    const std::string name = word.substr(0, equals);
    auto option = std::find_if(options.begin(), options.end(), [&](const Option& o) { return name == o.name; });
    if (option == options.end()) {
      error = "unknown option '" + name + "'";
      return false;
    }
    if (!option->takesValue) {
      if (equals != std::string::npos) {
        error = "option '" + name + "' takes no value";
        return false;
      }
      parsed.flags.insert(name);
    } else if (equals != std::string::npos) {
      parsed.values[name] = word.substr(equals + 1);
    } else if (index + 1 < words.size()) {
      parsed.values[name] = words[++index];
    } else {
      error = "option '" + name + "' needs a value";
      return false;
    }
  }
  return true;
}

uint32_t formatNamed(const std::string& option, const std::string& name) {
  if (name == "csv") return FORMAT_CSV;
  if (name == "tsv") return FORMAT_TSV;
  throw UsageError{option + " must be csv or tsv, not '" + name + "'"};
}

const Encoding& encodingOf(const Arguments& arguments) {
  const std::string name = arguments.value("--encoding", "utf-8");
  if (const Encoding* encoding = Encoding::named(name)) return *encoding;
  std::string known;
  for (const std::string& each : Encoding::names()) known += (known.empty() ? "" : ", ") + each;
  throw UsageError{"unknown encoding '" + name + "' (known: " + known + ")"};
}

// Messages and exit codes of failures

std::string formatName(uint32_t code) {
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) name += char(code >> shift & 0xFF);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

int exitFor(const Failure& failure) {
  if (failure.status == STATUS_UNRECOGNIZED) return exitNotDelimited;
  if (failure.status == STATUS_MEMORY_FULL) return exitOutOfMemory;
  if (failure.step == EXPORT_REFUSED) return exitInvalidInput;
  return exitFileFailure;
}

// "tabrik: PATH: words (status)", the reason of a 405 as far as the host can tell, and for an
// export that had begun to write, that its output is incomplete.
int reportFailure(Console& console, const std::string& path, const Failure& failure) {
  console.err << "tabrik: " << path << ": " << statusText(failure.status) << " (" << failure.status << ")";
  if (failure.status == STATUS_UNRECOGNIZED) console.err << ": " << explainUnrecognized(path);
  if (!failure.detail.empty()) console.err << ": " << failure.detail;
  if (failure.outputIncomplete) console.err << "; the output file is incomplete";
  console.err << "\n";
  return exitFor(failure);
}

bool loadHost(Context& context) {
  const std::string& path = context.console.modulePath;
  Result<Host, LoadError> host = path.empty() ? Host::load() : Host::load(path);
  if (!host) {
    const LoadError& error = host.error();
    context.console.err << "tabrik: cannot load the module " << error.path << ": "
                        << (error.missingEntryPoint.empty() ? "system error " + std::to_string(error.osError)
                                                            : "it has no entry point " + error.missingEntryPoint)
                        << "\n";
    return false;
  }
  context.host.emplace(std::move(host.value()));
  return true;
}

// The module's own texts are in the ANSI code page of the process.
std::string moduleText(const std::string& bytes) {
  return displayText(Encoding::forCodePage(GetACP()).decode(bytes));
}

// The module's progress, drawn on a terminal and wiped when reading ends, before any message.
class ProgressBar {
 public:
  ProgressBar(std::ostream& terminal, bool shown) : terminal_(terminal), shown_(shown) {}
  ~ProgressBar() { done(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void show(unsigned percent) {
    percent = std::min(percent, 100u);
    if (!shown_ || (drawn_ && percent == last_)) return;
    const std::size_t filled = WIDTH * percent / 100;
    terminal_ << "\r[" << std::string(filled, '#') << std::string(WIDTH - filled, ' ') << "] "
              << std::string(percent < 10 ? 2 : percent < 100 ? 1 : 0, ' ') << percent << '%' << std::flush;
    drawn_ = true;
    last_ = percent;
  }

  void done() {
    if (drawn_) terminal_ << '\r' << std::string(WIDTH + 8, ' ') << '\r' << std::flush;
    drawn_ = false;
  }

 private:
  static constexpr std::size_t WIDTH = 40;
  std::ostream& terminal_;
  bool shown_;
  bool drawn_ = false;
  unsigned last_ = 0;
};

// The field names by number, from 1 up to the highest number; a number without a name is "".
std::vector<std::string> namesOf(const FieldMap& map) {
  std::vector<std::string> names;
  for (const FieldDefinition& field : map.fields) {
    if (field.number < 1) continue;
    if (names.size() < std::size_t(field.number)) names.resize(std::size_t(field.number));
    names[std::size_t(field.number) - 1] = field.name;
  }
  return names;
}

// formats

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

// recognize

int runRecognize(Context& context, const Arguments& arguments) {
  if (!loadHost(context)) return exitNoModule;
  int worst = exitSuccess;
  for (const std::string& path : arguments.positional) {
    Result<Recognition> recognition = context.host->recognize(path);
    if (recognition)
      context.console.out << path << ": " << formatName(recognition->formatCode) << "\n";
    else
      worst = std::max(worst, reportFailure(context.console, path, recognition.error()));
  }
  return worst;
}

// import and stats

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

void appendNamesArray(std::string& out, const std::vector<std::string>& names, const Encoding& encoding) {
  out += '[';
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (index) out += ',';
    appendJsonString(out, encoding.decode(names[index]));
  }
  out += "]\n";
}

void appendRecordObject(std::string& out, const Record& record, const Encoding& encoding) {
  out += '{';
  for (std::size_t index = 0; index < record.size(); ++index) {
    if (index) out += ',';
    out += '"' + std::to_string(record[index].number) + "\":";
    appendJsonString(out, encoding.decode(record[index].bytes));
  }
  out += "}\n";
}

std::string importTable(const std::vector<std::string>& names, const std::vector<Record>& records,
                        const Encoding& encoding) {
  TableRow header;
  for (const std::string& name : names) header.push_back(displayText(encoding.decode(name)));
  std::vector<TableRow> rows;
  for (const Record& record : records) {
    TableRow row;
    for (const Field& field : record) {
      if (row.size() < std::size_t(field.number)) row.resize(std::size_t(field.number));
      row[std::size_t(field.number) - 1] = displayText(encoding.decode(field.bytes));
    }
    rows.push_back(std::move(row));
  }
  return formatTable(header, rows);
}

int runImport(Context& context, const Arguments& arguments) {
  const std::string& path = arguments.positional[0];
  const std::string output = arguments.value("--output", "json");
  if (output != "json" && output != "table") throw UsageError{"--output must be json or table, not '" + output + "'"};
  const bool table = output == "table";
  const Encoding& encoding = encodingOf(arguments);
  ImportOptions options = importOptions(arguments);
  if (!loadHost(context)) return exitNoModule;

  Console& console = context.console;
  ProgressBar bar(console.err, console.progressBar);
  options.progress = [&](unsigned percent) { bar.show(percent); };
  std::vector<std::string> names;
  options.mapRead = [&](const FieldMap& map) {
    names = namesOf(map);
    if (table) return;
    std::string line;
    appendNamesArray(line, names, encoding);
    console.out << line;
  };
  std::vector<Record> records;  // a table is aligned over all its records; JSON goes out at once
  std::size_t delivered = 0;
  Result<FieldMap> map = context.host->importFile(path, options, [&](Record&& record) {
    ++delivered;
    if (table) {
      records.push_back(std::move(record));
      return;
    }
    std::string line;
    appendRecordObject(line, record, encoding);
    console.out << line;
  });
  bar.done();
  if (!map) return reportFailure(console, path, map.error());
  if (table) console.out << importTable(names, records, encoding);
  const bool positioned = arguments.has("--record") || arguments.has("--last") || arguments.has("--previous");
  if (positioned && delivered == 0) return reportNoRecord(console, path, arguments);
  return exitSuccess;
}

// Figures of the records as the host receives them: a record's width is the number of its last
// non-empty field, and its length the sum of its fields' bytes.
struct RecordFigures {
  std::size_t records = 0;
  int widest = 0, narrowest = 0;
  std::size_t widestAt = 0, narrowestAt = 0;
  std::size_t longestField = 0, longestFieldAt = 0;
  int longestFieldNumber = 0;
  std::size_t longestRecord = 0, longestRecordAt = 0;

  void add(const Record& record) {
    ++records;
    int width = 0;
    std::size_t length = 0;
    for (const Field& field : record) {
      width = std::max(width, int(field.number));
      length += field.bytes.size();
      if (field.bytes.size() > longestField) {
        longestField = field.bytes.size();
        longestFieldAt = records;
        longestFieldNumber = field.number;
      }
    }
    if (width > widest) widest = width, widestAt = records;
    if (records == 1 || width < narrowest) narrowest = width, narrowestAt = records;
    if (length > longestRecord) longestRecord = length, longestRecordAt = records;
  }
};

std::string plural(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

int runStats(Context& context, const Arguments& arguments) {
  const std::string& path = arguments.positional[0];
  const Encoding& encoding = encodingOf(arguments);
  if (!loadHost(context)) return exitNoModule;
  Console& console = context.console;
  ProgressBar bar(console.err, console.progressBar);
  ImportOptions options;
  options.header = arguments.has("--header");
  options.progress = [&](unsigned percent) { bar.show(percent); };
  RecordFigures figures;
  Result<FieldMap> map = context.host->importFile(path, options, [&](Record&& record) { figures.add(record); });
  bar.done();
  if (!map) return reportFailure(console, path, map.error());

  std::vector<TableRow> fields;
  for (const FieldDefinition& field : map->fields)
    fields.push_back({std::to_string(field.number), displayText(encoding.decode(field.name))});
  std::string out = "format: " + formatName(map->formatCode) + "\n";
  out += "fields: " + std::to_string(map->fields.size()) + "\n";
  out += formatTable({"number", "name"}, fields);
  out += "records: " + std::to_string(figures.records) + "\n";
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
  console.out << out;
  return exitSuccess;
}

// export and convert

struct InputError {
  std::string message;
};

std::string describeCodePoint(char32_t codePoint) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "U+";
  for (int shift = codePoint > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) text += digits[(codePoint >> shift) & 15];
  return text;
}

std::string bytesOf(const std::u32string& text, const Encoding& encoding, const std::string& where) {
  std::string bytes;
  char32_t unwritable = 0;
  if (!encoding.encode(text, bytes, unwritable))
    throw InputError{where + ": the character " + describeCodePoint(unwritable) + " cannot be written in " +
                     encoding.name()};
  if (bytes.find('\0') != std::string::npos)
    throw InputError{where + ": a zero byte cannot be written to delimited text"};
  return bytes;
}

// A field number as an object's key: 1 to 32767 in decimal digits; 0 for any other key.
int fieldNumberOf(const std::u32string& key) {
  if (key.empty() || key.size() > 5 || key[0] == '0') return 0;
  int number = 0;
  for (char32_t c : key) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + int(c - '0');
  }
  return number <= 32767 ? number : 0;
}

// One line of records: an array of strings gives fields 1, 2, ...; an object gives the fields
// that its keys number.
Record recordOf(const JsonValue& value, const Encoding& encoding, const std::string& where) {
  Record record;
  if (value.kind == JsonValue::Kind::array) {
    if (value.items.size() > 32767) throw InputError{where + ": more than 32767 fields"};
    for (std::size_t index = 0; index < value.items.size(); ++index) {
      const std::string field = where + ", field " + std::to_string(index + 1);
      if (value.items[index].kind != JsonValue::Kind::string)
        throw InputError{field + ": expected a string, found " + describeKind(value.items[index].kind)};
      record.push_back(Field{int16_t(index + 1), bytesOf(value.items[index].text, encoding, field)});
    }
    return record;
  }
  if (value.kind != JsonValue::Kind::object)
    throw InputError{where + ": expected an array of strings or an object of fields, found " +
                     describeKind(value.kind)};
  for (const auto& member : value.members) {
    const int number = fieldNumberOf(member.first);
    const std::string key = displayText(member.first);
    if (number < 1) throw InputError{where + ": the key \"" + key + "\" is not a field number from 1 to 32767"};
    const std::string field = where + ", field " + key;
    if (member.second.kind != JsonValue::Kind::string)
      throw InputError{field + ": expected a string, found " + describeKind(member.second.kind)};
    record.push_back(Field{int16_t(number), bytesOf(member.second.text, encoding, field)});
  }
  std::sort(record.begin(), record.end(), [](const Field& a, const Field& b) { return a.number < b.number; });
  for (std::size_t index = 1; index < record.size(); ++index)
    if (record[index].number == record[index - 1].number)
      throw InputError{where + ": field " + std::to_string(record[index].number) + " is given twice"};
  return record;
}

// The records of standard input, and the header's names first when there is a header.
std::vector<Record> readJsonLines(std::istream& in, const Encoding& encoding, bool header,
                                  std::vector<std::string>& names) {
  std::vector<Record> records;
  std::string line;
  bool headerPending = header;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::string where = "line " + std::to_string(number);
    JsonValue value;
    std::string error;
    if (!parseJson(line, value, error)) throw InputError{where + ": " + error};
    Record record = recordOf(value, encoding, where);
    if (!headerPending) {
      records.push_back(std::move(record));
      continue;
    }
    headerPending = false;
    for (Field& field : record) {
      names.resize(std::size_t(field.number));
      names.back() = std::move(field.bytes);
    }
  }
  return records;
}

int reportExport(Console& console, const std::string& path, const Completion& written) {
  return written ? exitSuccess : reportFailure(console, path, written.error());
}

int runExport(Context& context, const Arguments& arguments) {
  const std::string& path = arguments.positional[0];
  if (!arguments.has("--format")) throw UsageError{"--format csv|tsv is needed"};
  ExportOptions options;
  options.formatCode = formatNamed("--format", arguments.value("--format", ""));
  options.header = arguments.has("--header");
  const Encoding& encoding = encodingOf(arguments);
  std::vector<Record> records;
  try {
    records = readJsonLines(context.console.in, encoding, options.header, options.names);
  } catch (const InputError& error) {
    // Nothing is written: the output file is not touched.
    context.console.err << "tabrik: standard input: " << error.message << "\n";
    return exitInvalidInput;
  }
  if (!loadHost(context)) return exitNoModule;
  return reportExport(context.console, path, context.host->exportFile(path, options, records));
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
  std::vector<Record> records;
  ProgressBar bar(console.err, console.progressBar);
  ImportOptions reading;
  reading.header = options.header;
  reading.progress = [&](unsigned percent) { bar.show(percent); };
  Result<FieldMap> map =
      context.host->importFile(from, reading, [&](Record&& record) { records.push_back(std::move(record)); });
  bar.done();
  if (!map) return reportFailure(console, from, map.error());
  options.names = namesOf(map.value());
  return reportExport(console, to, context.host->exportFile(to, options, records));
}

// The commands

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"formats",
       "usage: tabrik formats\n"
       "\n"
       "Lists the module's catalogue: each format's code, name, file-name filter, default\n"
       "extension and description.\n",
       {}, 0, 0, runFormats},
      {"recognize",
       "usage: tabrik recognize FILE...\n"
       "\n"
       "Tells the format of each file by its content: CSV or TSV (lines of text without\n"
       "delimiters count as TSV). For a file that is not delimited text it says why.\n",
       {}, 1, SIZE_MAX, runRecognize},
      {"import",
       "usage: tabrik import FILE [--header] [--output json|table] [--record N | --last]\n"
       "                     [--previous] [--encoding NAME]\n"
       "\n"
       "Prints the records of FILE. As JSON Lines (the default) the first line is an array of\n"
       "the field names and each record follows as an object whose keys are field numbers;\n"
       "empty fields are left out.\n"
       "\n"
       "  --header         the first line of FILE holds the field names\n"
       "  --output FORMAT  json or table\n"
       "  --record N       only record N, counted from 1 after the header line\n"
       "  --last           only the last record\n"
       "  --previous       backwards, from the last record (or record N) to the first\n" +
           std::string(ENCODING_HELP) +
           "\n"
           "--record, --last and --previous move by lines: an empty line or a line end inside a\n"
           "quoted field before the record lands them that many lines earlier.\n",
       {{"--header", false}, {"--output", true}, {"--record", true}, {"--last", false}, {"--previous", false},
        {"--encoding", true}},
       1, 1, runImport},
      {"stats",
       "usage: tabrik stats FILE [--header] [--encoding NAME]\n"
       "\n"
       "Prints the field map of FILE (the header's names, then generated names up to the widest\n"
       "record) and figures of its records: their number, the widest and the narrowest, the\n"
       "longest field and the longest record. A record's width is the number of its last\n"
       "non-empty field; lengths count the bytes of the fields' texts.\n"
       "\n"
       "  --header         the first line of FILE holds the field names\n" +
           std::string(ENCODING_HELP),
       {{"--header", false}, {"--encoding", true}}, 1, 1, runStats},
      {"export",
       "usage: tabrik export OUT --format csv|tsv [--header] [--encoding NAME]\n"
       "\n"
       "Writes OUT through the module from JSON Lines on standard input: each line an array of\n"
       "strings (fields 1, 2, ...) or an object whose keys are field numbers, as import prints\n"
       "them. Empty lines are passed over. An existing OUT is replaced; nothing is written when\n"
       "the input is not valid.\n"
       "\n"
       "  --format FORMAT  csv or tsv\n"
       "  --header         the first line holds the field names, written as a header row\n" +
           std::string(ENCODING_HELP),
       {{"--format", true}, {"--header", false}, {"--encoding", true}}, 1, 1, runExport},
      {"convert",
       "usage: tabrik convert IN OUT --to csv|tsv [--header]\n"
       "\n"
       "Imports IN and exports its records to OUT, their bytes unchanged. An existing OUT is\n"
       "replaced.\n"
       "\n"
       "  --to FORMAT  csv or tsv\n"
       "  --header     the first line of IN holds the field names; OUT gets a header row of\n"
       "               the field map's names (those of the header, then generated names for\n"
       "               wider records)\n",
       {{"--to", true}, {"--header", false}}, 2, 2, runConvert},
  };
  return table;
}

}  // namespace

int runTabrik(const std::vector<std::string>& arguments, Console& console) {
  if (arguments.empty()) {
    console.err << OVERVIEW;
    return exitUsage;
  }
  const std::string& name = arguments[0];
  if (name == "--help" || name == "-h" || name == "help") {
    console.out << OVERVIEW;
    return exitSuccess;
  }
  auto command = std::find_if(commands().begin(), commands().end(), [&](const Command& c) { return name == c.name; });
  if (command == commands().end()) return usageFailure(console, "", "unknown command '" + name + "'");

  std::vector<Option> options = command->options;
  options.push_back({"--help", false});
  options.push_back({"-h", false});
  Arguments parsed;
  std::string error;
  if (!parseArguments(std::vector<std::string>(arguments.begin() + 1, arguments.end()), options, parsed, error))
    return usageFailure(console, name, error);
  if (parsed.has("--help") || parsed.has("-h")) {
    console.out << command->help;
    return exitSuccess;
  }
  if (parsed.positional.size() < command->minimumPositional)
    return usageFailure(console, name, "missing argument");
  if (parsed.positional.size() > command->maximumPositional)
    return usageFailure(console, name, "unexpected argument '" + parsed.positional[command->maximumPositional] + "'");

  Context context{console, std::nullopt};
  try {
    return command->run(context, parsed);
  } catch (const UsageError& usage) {
    return usageFailure(console, name, usage.message);
  } catch (const std::bad_alloc&) {
    console.err << "tabrik: out of memory\n";
    return exitOutOfMemory;
  }
}

}  // namespace tabrik::tool
