// Benchmark of the module's import and export against rust-csv, libcsv, an interface floor and the
// machine's ceilings (memchr for reading, write() for writing), on two data shapes in two formats,
// with the module's rows also run by the Windows build under Wine, and the peak memory of the
// import for a small and a large file. Every run is checked against the others: a checksum that
// differs ends the benchmark with a failure; the targets never do.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files.h"
#include "generated_data.h"
#include "measure.h"
#include "module_runs.h"
#include "peers.h"
#include "reference_runs.h"

namespace {

// Drives the comparison from the command line to the printed report. For each shape the records
// are generated once and measured in both formats: the input file is written, the rows run round
// by round with the fastest time kept, and their sums, counts and output files are compared before
// the files are deleted. The program then starts itself again as a child process to read the peak
// memory of an import, removes the data folder and prints tables, checksums and targets. The
// folder is registered with setDataFolder before measuring starts, because fail() relies on that
// to remove it.
constexpr double MB = 1e6;
constexpr uint64_t PEAK_SMALL_BYTES = 10000000;
constexpr int PEAK_LARGE_COPIES = 100;  // of the small file: 1 GB

struct Options {
  uint64_t fileBytes = 100 * 1000000ull;
  int repeat = 5;
  bool largeFile = true;
  std::string parentFolder;
  std::string rustCsv;        // the rust-csv peer
  std::string windowsRunner;  // the Windows runner, beside the Windows build's TABRIK.ZOV
};

// Ends with status 2, which tells a wrong command line from a failed check, where fail() ends with
// 1. It removes no files, so it belongs before the data folder is created.
[[noreturn]] void usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s --rust-csv PROGRAM --windows-runner PROGRAM [--size-mb N] [--repeat N] [--skip-1gb]\n"
               "          [--folder PATH]\n"
               "  --rust-csv PROGRAM        the rust-csv peer (bench/rust-csv)\n"
               "  --windows-runner PROGRAM  tabrik_bench_windows.exe of the Windows build, run with wine\n"
               "  --size-mb N   size of the measured file of each shape and format, in MB (default 100)\n"
               "  --repeat N    repetitions of every measurement; the best is kept (default 5)\n"
               "  --skip-1gb    leave out the peak memory of the 1 GB import\n"
               "  --folder PATH where the temporary data folder goes (default $TMPDIR or /tmp)\n",
               program);
  std::exit(2);
}

// Starts from the defaults in Options and lets a later option overwrite an earlier one. An option
// that needs a value but stands last on the line matches no branch and ends in usage().
Options parseOptions(int argc, char** argv) {
  Options options;
  const char* temporary = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the data folder would be created directly under the
  // root.
  options.parentFolder = temporary && *temporary ? temporary : "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "--size-mb" && hasValue) {
      // Fractions are accepted: "0.5" gives 500000 bytes. Text that is not a number gives 0, which
      // the range check after the loop refuses.
      options.fileBytes = uint64_t(std::strtod(argv[++i], nullptr) * MB);
    } else if (option == "--repeat" && hasValue) {
      // Text that is not a number becomes 0 and is refused below as fewer than one round.
      options.repeat = std::atoi(argv[++i]);
    } else if (option == "--skip-1gb") {
      options.largeFile = false;
    } else if (option == "--folder" && hasValue) {
      options.parentFolder = argv[++i];
    } else if (option == "--rust-csv" && hasValue) {
      options.rustCsv = argv[++i];
    } else if (option == "--windows-runner" && hasValue) {
      options.windowsRunner = argv[++i];
    } else {
      usage(argv[0]);
    }
  }
  // The module counts positions in 32 bits, and libcsv needs at least one record.
  if (options.fileBytes < 1000 || options.fileBytes > 2000 * 1000000ull || options.repeat < 1 ||
      options.rustCsv.empty() || options.windowsRunner.empty()) {
    usage(argv[0]);
  }
  return options;
}

// The first number is reported as the module's, so the order of the arguments matters for the
// message. A mismatch does not return: fail() removes the data folder and ends the process.
void expectEqual(const std::string& what, uint64_t module, uint64_t reference, const char* referenceName) {
  if (module != reference) {
    fail("%s: module %llu, %s %llu", what.c_str(), (unsigned long long)module, referenceName,
         (unsigned long long)reference);
  }
}

struct Format {
  const char* name;
  char delimiter;
  // The module is told the format by this code, while the peers and the floors are given the
  // delimiter itself.
  uint32_t code;
};

// main() finds the records of a result by dividing its index by two, so the number of formats here
// and that division must change together.
const Format formats[] = {{"CSV", ',', tabrik::FORMAT_CSV}, {"TSV", '\t', tabrik::FORMAT_TSV}};
const Shape shapes[] = {Shape::Short, Shape::Longer};

// Holds one Run for each measured row of one shape and format. The tables in parts reach these
// fields through member pointers, so a new row needs a field here, a measurement in measure() and,
// to be printed in a table, an entry in parts.
struct Results {
  Shape shape = Shape::Short;
  // Points into the constant array formats, so it stays valid after measure() has returned and the
  // result has been copied into a vector.
  const Format* format = nullptr;
  uint64_t fileBytes = 0, fields = 0, records = 0, emptyFields = 0, quotedFields = 0;
  Run memchr, libcsvParse, rustRead, floor, floorPerCall, import, fieldMap, goToEnd, last;
  Run writeCeiling, libcsvWrite, rustWrite, writeFloor, sourceAlone, moduleExport;
  // The Windows build under Wine, on the same file.
  Run windowsImport, windowsFieldMap, windowsGoToEnd, windowsLast, windowsExport;
  // Each writer's own file size, used for its MB/s, because writers that quote differently produce
  // different sizes from the same records.
  uint64_t libcsvWriteBytes = 0, rustWriteBytes = 0, moduleExportBytes = 0;
};

// One row's measurement, run once a round; kept is the fastest so far.
struct Measurement {
  const char* label;
  // A reference into the Results being filled, so a measurement must not outlive that object.
  Run& kept;
  std::function<Run()> measure;
};

// Produces one Results: writes the input, times the rows in interleaved rounds, then proves that
// they did the same work. The checks come after the last round; until then keepFastest compares a
// row only with its own earlier rounds. The records must not be empty, since the last one is
// looked up by count - 1.
Results measure(const Options& options, const Records& records, Shape shape, const Format& format,
                const std::string& folder) {
  const std::string extension = format.delimiter == ',' ? ".csv" : ".tsv";
  const std::string input = folder + "/data" + extension;
  const std::string moduleOutput = folder + "/module-export" + extension;
  const std::string windowsOutput = folder + "/windows-export" + extension;
  const std::string libcsvOutput = folder + "/libcsv-export" + extension;
  const std::string rustOutput = folder + "/rust-csv-export" + extension;
  const std::string ceilingOutput = folder + "/write-ceiling" + extension;
  const std::string floorOutput = folder + "/write-floor" + extension;
  std::fprintf(stderr, "%s, %s: writing %s\n", shapeName(shape), format.name, input.c_str());
  writeFile(input, encodeRecords(records, format.delimiter), 1);

  Results results;
  results.shape = shape;
  results.format = &format;
  // The size is taken from the written file and not from the requested size, so that the rates
  // rest on the bytes really read.
  results.fileBytes = fileSize(input);
  // There is one length for each field, so this is the record count times COLUMNS: 1000 records
  // give 6000 fields.
  results.fields = records.lengths.size();
  results.records = records.count;
  results.emptyFields = records.emptyFields;
  results.quotedFields = records.quotedFields;
  std::fprintf(stderr, "%s, %s: warming the page cache, then the best of %d rounds\n", shapeName(shape), format.name,
               options.repeat);
  // The result is dropped: this pass just brings the file into memory, so that the first row of
  // the first round does not pay for reading the disk.
  memchrLines(input);
  const ModuleEntryPoints& module = loadModule();
  // Each export starts from no file, so that none pays for removing the last one's output.
  const std::vector<Measurement> measurements = {
      {"memchr", results.memchr, [&] { return memchrLines(input); }},
      {"libcsv csv_parse", results.libcsvParse, [&] { return libcsvParse(input, format.delimiter); }},
      {"rust-csv read", results.rustRead, [&] { return rustRead(options.rustCsv, input, format.delimiter); }},
      {"interface floor", results.floor, [&] { return interfaceFloor(input, format.delimiter); }},
      {"interface floor, a call a record", results.floorPerCall,
       [&] { return interfaceFloorPerCall(input, format.delimiter); }},
      {"import", results.import, [&] { return moduleImport(module, input); }},
      {"field map", results.fieldMap, [&] { return moduleFieldMap(module, input); }},
      {"MODE_GO_TO", results.goToEnd, [&] { return moduleGoToEnd(module, input); }},
      {"MODE_LAST", results.last, [&] { return moduleLast(module, input); }},
      {"libcsv csv_write", results.libcsvWrite,
       [&] {
         unlink(libcsvOutput.c_str());
         return libcsvWrite(records, libcsvOutput, format.delimiter);
       }},
      {"rust-csv write", results.rustWrite,
       [&] {
         unlink(rustOutput.c_str());
         // This peer is a separate program and cannot be handed the records in memory, so it gets
         // the path of the input file as well as that of its output.
         return rustWrite(options.rustCsv, input, rustOutput, format.delimiter);
       }},
      {"write floor", results.writeFloor,
       [&] {
         unlink(floorOutput.c_str());
         return interfaceWriteFloor(records, floorOutput, format.delimiter);
       }},
      {"field source alone", results.sourceAlone, [&] { return fieldSourceAlone(records); }},
      {"export", results.moduleExport,
       [&] {
         unlink(moduleOutput.c_str());
         const Run run = moduleExport(module, records, moduleOutput, format.code);
         // The write ceiling further down the list writes this many bytes, so the export must stay
         // ahead of it; in the first round the value would otherwise still be 0. The size is read
         // after the run has returned and adds nothing to its time.
         results.moduleExportBytes = fileSize(moduleOutput);
         return run;
       }},
      // The kernel's share of the export: as many bytes as the module wrote, with nothing to format.
      {"write ceiling", results.writeCeiling,
       [&] {
         unlink(ceilingOutput.c_str());
         return writeCeiling(ceilingOutput, results.moduleExportBytes);
       }},
  };
  // Round by round, so that a burst of load on the machine falls on every row alike.
  for (int round = 0; round < options.repeat; ++round) {
    std::fprintf(stderr, "  round %d of %d\n", round + 1, options.repeat);
    // The order of the list is the order of running, within each round.
    for (const Measurement& measurement : measurements) {
      // Round 0 sets the kept run. Later rounds can only lower its time and must repeat its tally.
      keepFastest(measurement.kept, atStackDepth(round, measurement.measure), round == 0, measurement.label);
    }
    // The Windows build takes its turn once in each round, after the Linux rows, so both meet
    // similar load. It is given the shape and the requested size, from which the same records can
    // be generated, and not the records themselves.
    std::map<std::string, Run> windows =
        windowsRuns(options.windowsRunner, shape, options.fileBytes, 1, round, input, windowsOutput, format.name);
    // Looking up a name that the map does not hold would insert a Run of zeros, so these keys must
    // match the names the runner reports.
    keepFastest(results.windowsImport, windows["import"], round == 0, "Windows import");
    keepFastest(results.windowsFieldMap, windows["field-map"], round == 0, "Windows field map");
    keepFastest(results.windowsGoToEnd, windows["go-to"], round == 0, "Windows MODE_GO_TO");
    keepFastest(results.windowsLast, windows["last"], round == 0, "Windows MODE_LAST");
    keepFastest(results.windowsExport, windows["export"], round == 0, "Windows export");
  }
  // These files are the ones left by the last round, as each round deletes and rewrites them.
  results.libcsvWriteBytes = fileSize(libcsvOutput);
  results.rustWriteBytes = fileSize(rustOutput);

  const std::string label = std::string(shapeName(shape)) + ", " + format.name + ": ";
  // The module's import is the left side of the comparisons that follow, so a message always shows
  // the module against one other reader.
  const Tally& read = results.import.tally;
  const std::pair<const char*, const Run*> readers[] = {{"libcsv", &results.libcsvParse},
                                                        {"rust-csv", &results.rustRead},
                                                        {"interface floor", &results.floor},
                                                        {"interface floor, a call a record", &results.floorPerCall},
                                                        {"Windows build", &results.windowsImport}};
  for (const auto& reader : readers) {
    expectEqual(label + "sum of field lengths", read.lengthSum, reader.second->tally.lengthSum, reader.first);
    expectEqual(label + "records", read.records, reader.second->tally.records, reader.first);
  }
  // The generator's sum comes from the records in memory and not from parsing, so it also catches
  // an error that the readers have in common.
  expectEqual(label + "sum of field lengths", read.lengthSum, records.lengthSum(), "generator");
  expectEqual(label + "records", read.records, records.count, "generator");
  // Counting line ends gives the number of records because each record ends with one LF and no
  // field contains one.
  expectEqual(label + "lines", read.records, results.memchr.tally.records, "memchr");
  // For a field map the tally's record count holds the number of field definitions, so it is
  // compared with the six columns and not with the records of the file.
  for (const Run* fieldMap : {&results.fieldMap, &results.windowsFieldMap}) {
    expectEqual(label + "field definitions", fieldMap->tally.records, COLUMNS, "columns");
  }
  for (const Run* last : {&results.last, &results.windowsLast}) {
    // Only the final record is delivered here, so the sum is that of one record: with 1000
    // records, the one at index 999.
    expectEqual(label + "MODE_LAST sum of field lengths", last->tally.lengthSum,
                records.recordLengthSum(records.count - 1), "last record");
  }
  // Every field handed to a writer counts its length and terminator: the whole text block.
  const std::pair<const char*, const Run*> writers[] = {{"libcsv", &results.libcsvWrite},
                                                        {"rust-csv", &results.rustWrite},
                                                        {"write floor", &results.writeFloor},
                                                        {"field source alone", &results.sourceAlone},
                                                        {"Windows build", &results.windowsExport}};
  for (const auto& writer : writers) {
    // Export sums count the terminator of empty fields too, unlike import sums. For the two fields
    // "ab" and "" an import counts 3, an export 3 + 1 = 4, so the two kinds of sum must not be
    // compared with each other.
    expectEqual(label + "export sum of field lengths", results.moduleExport.tally.lengthSum,
                writer.second->tally.lengthSum, writer.first);
    expectEqual(label + "export records", results.moduleExport.tally.records, writer.second->tally.records,
                writer.first);
  }
  // The text block holds each field followed by its zero byte, so its size is the export sum
  // without any further adding up.
  expectEqual(label + "export sum of field lengths", results.moduleExport.tally.lengthSum, records.text.size(),
              "generator");
  // Confirms that the ceiling wrote as much as the module; with fewer bytes its time would be no
  // bound for the export.
  expectEqual(label + "export file bytes", results.moduleExportBytes, fileSize(ceilingOutput), "write ceiling");
  // The module quotes every CSV field as csv_write and rust-csv's QuoteStyle::Always do, and a TSV
  // field only when the generator does; the Windows build writes what the Linux build writes.
  expectSameContent(moduleOutput, format.delimiter == ',' ? libcsvOutput : input);
  // This holds in both formats, because these two writers quote each field whatever the delimiter.
  expectSameContent(rustOutput, libcsvOutput);
  // The module's file has just been checked, so matching it is enough for the Windows build and
  // the floor.
  expectSameContent(windowsOutput, moduleOutput);
  expectSameContent(floorOutput, moduleOutput);
  // Frees the space before the next format or shape is measured. A failed check does not get here;
  // fail() empties the folder instead.
  for (const std::string& path :
       {input, moduleOutput, windowsOutput, libcsvOutput, rustOutput, ceilingOutput, floorOutput}) {
    unlink(path.c_str());
  }
  return results;
}

struct Peak {
  long beforeImport = 0;  // kB, with the module loaded
  long afterImport = 0;
};

// VmHWM belongs to the process image: unlike ru_maxrss it does not carry over what the parent
// held before the exec.
long peakResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  fail("no VmHWM in /proc/self/status");
}

// The import in a fresh process, so that nothing of this one counts.
Peak importPeak(const std::string& path, const Tally& expected) {
  const std::string report = runProgram({"/proc/self/exe", "--import-peak", path, std::to_string(expected.lengthSum),
                                         std::to_string(expected.records)});
  Peak peak;
  // Anything but two numbers means that the child did not finish its work, and its output is put
  // into the message.
  if (std::sscanf(report.c_str(), "%ld %ld", &peak.beforeImport, &peak.afterImport) != 2) {
    fail("the import of %s in a child process printed \"%s\"", path.c_str(), report.c_str());
  }
  return peak;
}

// The child's side of importPeak. It never calls setDataFolder, so a failure here leaves the
// parent's files alone; the parent removes them itself.
int importPeakChild(int argc, char** argv) {
  // Five arguments: the program, the switch, the path, the sum and the record count.
  if (argc != 5) usage(argv[0]);
  const ModuleEntryPoints& module = loadModule();
  // Taken after loading the module and before the import. The mark can only rise, so the second
  // reading includes this one.
  const long beforeImport = peakResidentKilobytes();
  const Run run = moduleImport(module, argv[2]);
  // The child checks its own import, so a peak is reported only for a file that was read
  // completely.
  expectEqual("sum of field lengths", run.tally.lengthSum, std::strtoull(argv[3], nullptr, 10), "generator");
  expectEqual("records", run.tally.records, std::strtoull(argv[4], nullptr, 10), "generator");
  // Nothing else may go to standard output before these numbers, because the parent parses the
  // output from its start.
  std::printf("%ld %ld\n", beforeImport, peakResidentKilobytes());
  return 0;
}

std::string processorModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    // The text begins two characters after the colon, past the colon and one blank.
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown processor";
}

// Ratios are of times on the same file or the same records.
double timesFaster(const Run& reference, const Run& run) { return reference.seconds / run.seconds; }

// Describes a table row by member pointers instead of values, so one constant table serves the
// results of each shape and format.
struct Row {
  const char* label;
  const Run Results::*run;
  // The bytes behind MB/s: the input's size for readers, the size of the written file for writers.
  const uint64_t Results::*bytes;
  const Run Results::*rust;      // the rust-csv run it is compared with, or none
  const Run Results::*floor;     // the floor whose time it is measured in, or none
  const Run Results::*windows;   // the same row of the Windows build, or none
};

// Every row is also a share of its part's ceiling: the ceiling's time over the row's.
struct Part {
  const char* title;
  const char* ceilingColumn;
  const Run Results::*ceiling;
  std::vector<Row> rows;
};

// Rows are printed in this order. A null pointer leaves the cell blank, and the row that is itself
// the reference shows 1.00x or 100%. The field source alone has no row, as it writes no file; its
// time appears in the last lines of the report.
const Part parts[] = {
    {"import",
     "% memchr",
     &Results::memchr,
     {{"memchr ceiling: read() 32000 + memchr", &Results::memchr, &Results::fileBytes, nullptr, nullptr, nullptr},
      {"libcsv 3 csv_parse, read() 32000", &Results::libcsvParse, &Results::fileBytes, &Results::rustRead, nullptr,
       nullptr},
      {"rust-csv 1.1 ByteRecord, 64-bit", &Results::rustRead, &Results::fileBytes, &Results::rustRead, nullptr,
       nullptr},
      {"interface floor: 16-byte scans, callback", &Results::floor, &Results::fileBytes, &Results::rustRead, &Results::floor,
       nullptr},
      {"interface floor, a stdcall call a record", &Results::floorPerCall, &Results::fileBytes, &Results::rustRead,
       &Results::floor, nullptr},
      {"import: getRecordZOV first, next..501", &Results::import, &Results::fileBytes, &Results::rustRead, &Results::floor,
       &Results::windowsImport},
      {"field map: getMapInfoZOV pass", &Results::fieldMap, &Results::fileBytes, &Results::rustRead, &Results::floor,
       &Results::windowsFieldMap},
      {"position: MODE_GO_TO 0, every line", &Results::goToEnd, &Results::fileBytes, nullptr, nullptr,
       &Results::windowsGoToEnd},
      {"position: MODE_LAST, last record", &Results::last, &Results::fileBytes, nullptr, nullptr,
       &Results::windowsLast}}},
    {"export",
     "% write",
     &Results::writeCeiling,
     {{"write ceiling: write() 32000, new file", &Results::writeCeiling, &Results::moduleExportBytes, nullptr,
       nullptr, nullptr},
      {"libcsv 3 csv_write, write() 32000", &Results::libcsvWrite, &Results::libcsvWriteBytes, &Results::rustWrite,
       &Results::writeFloor, nullptr},
      {"rust-csv 1.1 Writer, QuoteStyle::Always", &Results::rustWrite, &Results::rustWriteBytes,
       &Results::rustWrite, &Results::writeFloor, nullptr},
      {"interface floor: field source, 16-byte", &Results::writeFloor, &Results::moduleExportBytes,
       &Results::rustWrite, &Results::writeFloor, nullptr},
      {"export: putRecordZOV from memory", &Results::moduleExport, &Results::moduleExportBytes, &Results::rustWrite,
       &Results::writeFloor, &Results::windowsExport}}},
};

void printTable(const Results& result) {
  // One byte for each field is taken off as its delimiter or line end before averaging: 600 bytes
  // with 75 fields give (600 - 75) / 75 = 7.00. Quotation marks and the second byte of the line
  // end stay in the average.
  std::printf("\n%s, %s: %llu bytes, %llu records, %llu fields (%.2f bytes a field, %.1f%% empty, %.1f%% quoted "
              "with a comma and doubled quotation marks inside)\n",
              shapeName(result.shape), result.format->name, (unsigned long long)result.fileBytes,
              (unsigned long long)result.records, (unsigned long long)result.fields,
              double(result.fileBytes - result.fields) / double(result.fields),
              100.0 * double(result.emptyFields) / double(result.fields),
              100.0 * double(result.quotedFields) / double(result.fields));
  std::printf("%-42s %8s %8s %9s %9s %8s %8s  %8s %7s\n", "", "Linux", "", "", "", "", "", "Wine", "");
  for (const Part& part : parts) {
    std::printf("%-42s %8s %8s %9s %9s %8s %8s  %8s %7s\n", part.title, "MB/s", "ns/field", "ns/record",
                "x rust", "x floor", part.ceilingColumn, "MB/s", "x Linux");
    for (const Row& row : part.rows) {
      const Run& run = result.*row.run;
      // For 100,000,000 bytes in 0.2 s this prints 500.0 MB/s, and with 10,000,000 fields 20.00 ns
      // a field. Exports are divided by the same field and record counts, as they write the same
      // records.
      std::printf("%-42s %8.1f %8.2f %9.1f", row.label, double(result.*row.bytes) / MB / run.seconds,
                  1e9 * run.seconds / double(result.fields), 1e9 * run.seconds / double(result.records));
      if (row.rust) {
        std::printf(" %8.2fx", timesFaster(result.*row.rust, run));
      } else {
        // Blank cells are as wide as the number with its "x", which keeps the later columns
        // aligned.
        std::printf(" %9s", "");
      }
      if (row.floor) {
        // The arguments are turned round compared with the rust column: there a larger number is
        // better, here a smaller one.
        std::printf(" %7.2fx", timesFaster(run, result.*row.floor));
      } else {
        std::printf(" %8s", "");
      }
      // A row that takes four times as long as the ceiling shows 25.0%.
      std::printf(" %7.1f%%", 100 * timesFaster(result.*part.ceiling, run));
      if (row.windows) {
        const Run& windows = result.*row.windows;
        // The Linux byte count also serves the Wine rate, since both builds read the same file and
        // their exports were found identical.
        std::printf("  %8.1f %6.2fx", double(result.*row.bytes) / MB / windows.seconds,
                    timesFaster(windows, run));
      }
      std::printf("\n");
    }
  }
}

// Only prints: the comparisons were made in measure(), and a difference would have ended the
// program there. The records must be those the result was measured on.
void printChecksums(const Results& result, const Records& records) {
  auto sum = [](const Run& run) { return (unsigned long long)run.tally.lengthSum; };
  std::printf("%s, %s: sum of field lengths: module %llu, Windows %llu, libcsv %llu, rust-csv %llu, floor %llu, "
              "generator %llu; records: module %llu, generator %u, LF bytes %llu\n",
              shapeName(result.shape), result.format->name, sum(result.import), sum(result.windowsImport),
              sum(result.libcsvParse), sum(result.rustRead), sum(result.floor),
              (unsigned long long)records.lengthSum(), (unsigned long long)result.import.tally.records,
              records.count, (unsigned long long)result.memchr.tally.records);
  std::printf("  field map %llu definitions; MODE_LAST delivered %llu (last record %llu); export sums: module %llu, "
              "Windows %llu, libcsv %llu, rust-csv %llu; export files: module %llu bytes (the Windows build's the "
              "same), libcsv %llu, rust-csv %llu, write ceiling %llu\n",
              (unsigned long long)result.fieldMap.tally.records, sum(result.last),
              (unsigned long long)records.recordLengthSum(records.count - 1), sum(result.moduleExport),
              sum(result.windowsExport), sum(result.libcsvWrite), sum(result.rustWrite),
              (unsigned long long)result.moduleExportBytes, (unsigned long long)result.libcsvWriteBytes,
              (unsigned long long)result.rustWriteBytes, (unsigned long long)result.writeCeiling.tally.lengthSum);
}

// The limit itself passes. The unrounded value is compared, so 1.304 against at most 1.3 is
// printed as 1.30 and still says MISS. A miss does not change the exit status.
void printTarget(const std::string& what, double value, bool atLeast, double target) {
  const bool met = atLeast ? value >= target : value <= target;
  std::printf("  %-70s %7.2f  target %s %5.2f  %s\n", what.c_str(), value, atLeast ? ">=" : "<=", target,
              met ? "PASS" : "MISS");
}

void printTargets(const Results& result) {
  const std::string name = std::string(shapeName(result.shape)) + ", " + result.format->name + ": ";
  // The required lead over rust-csv depends on the shape: 1.6 times for short fields, 2.0 for
  // longer ones.
  printTarget(name + "import, times rust-csv", timesFaster(result.rustRead, result.import), true,
              result.shape == Shape::Short ? 1.6 : 2.0);
  printTarget(name + "import, times the floor's time", timesFaster(result.import, result.floor), false, 1.3);
  printTarget(name + "field map, times the floor's time", timesFaster(result.fieldMap, result.floor), false, 1.3);
  printTarget(name + "export, times rust-csv", timesFaster(result.rustWrite, result.moduleExport), true, 2.0);
  // The kernel's writing is part of every export time, and no writer can make it shorter.
  const double ceiling = result.writeCeiling.seconds;
  // With a ceiling of 50 ms, libcsv at 150 ms and the module at 90 ms, the share is 40 / 100 =
  // 0.40, which meets the limit of 0.5.
  printTarget(name + "export above the write ceiling, share of libcsv's",
              (result.moduleExport.seconds - ceiling) / (result.libcsvWrite.seconds - ceiling), false, 0.5);
  // The Wine run stands in the reference's place, so the ratio is Wine time over Linux time and
  // 1.15 allows 15% more.
  printTarget(name + "import under Wine, times the Linux time", timesFaster(result.windowsImport, result.import),
              false, 1.15);
  printTarget(name + "export under Wine, times the Linux time",
              timesFaster(result.windowsExport, result.moduleExport), false, 1.15);
}

}  // namespace

int main(int argc, char** argv) {
  // The data is CP1250 text: the module must read it with that single-byte ANSI code page, on
  // Linux and under Wine, which both take it from the locale.
  setenv("LC_ALL", "pl_PL.UTF-8", 1);
  // Handled before the options are parsed, because parseOptions does not know this switch and
  // would end in usage().
  if (argc > 1 && std::strcmp(argv[1], "--import-peak") == 0) return importPeakChild(argc, argv);
  const Options options = parseOptions(argc, argv);

  std::string folder = options.parentFolder + "/tabrik-bench-XXXXXX";
  // mkdtemp replaces the six X characters inside the string, so folder holds the real name
  // afterwards.
  if (!mkdtemp(&folder[0])) fail("cannot create a folder under %s", options.parentFolder.c_str());
  // From here on fail() also deletes the generated files.
  setDataFolder(folder);
  loadModule();

  std::vector<Results> results;
  std::vector<Records> generated;
  for (Shape shape : shapes) {
    std::fprintf(stderr, "generating %.1f MB of records, %s\n", double(options.fileBytes) / MB, shapeName(shape));
    // The records stay in memory until the checksums are printed. Results are added in the order
    // short CSV, short TSV, longer CSV, longer TSV.
    generated.push_back(generateRecords(shape, options.fileBytes));
    for (const Format& format : formats) results.push_back(measure(options, generated.back(), shape, format, folder));
  }

  std::fprintf(stderr, "peak memory of the import, each in a child process\n");
  const Records small = generateRecords(Shape::Longer, PEAK_SMALL_BYTES);
  // The encoded text is kept because the large file is made of copies of it.
  const std::string smallContent = encodeRecords(small, ',');
  const std::string smallPath = folder + "/peak-10mb.csv", largePath = folder + "/peak-1gb.csv";
  writeFile(smallPath, smallContent, 1);
  const Peak smallPeak = importPeak(smallPath, Tally{small.lengthSum(), small.count});
  unlink(smallPath.c_str());
  Peak largePeak;
  if (options.largeFile) {
    writeFile(largePath, smallContent, PEAK_LARGE_COPIES);
    // Each copy ends with a complete line, so the copies join without merging records, and the
    // expected sum and count are simply 100 times the small file's.
    largePeak = importPeak(largePath, Tally{small.lengthSum() * PEAK_LARGE_COPIES,
                                            uint64_t(small.count) * PEAK_LARGE_COPIES});
    unlink(largePath.c_str());
  }
  // The report below needs only values already in memory.
  removeDataFolder();

  std::printf("Tabrik benchmark, %s, %ld cores; best of %d rounds, files in the page cache\n", processorModel().c_str(),
              sysconf(_SC_NPROCESSORS_ONLN), options.repeat);
  std::printf("Linux: the i386 build; Wine: the Windows build under %s; rust-csv: x86_64\n", wineVersion().c_str());
#ifndef __OPTIMIZE__
  // GCC and Clang define __OPTIMIZE__ when they compile with optimization, so this line is missing
  // from a normal release build's report.
  std::printf("WARNING: the benchmark itself is built without optimization\n");
#endif
  std::printf("data: six columns, CR LF line ends; short fields: ids, integers, codes, dates, empty fields; longer "
              "fields: numbers, names, places, dates, amounts, remarks, Polish letters as CP1250 bytes\n");
  std::printf("MB = 10^6 bytes; x rust: rust-csv's time over the row's; x floor: the row's time over the floor's; "
              "%% memchr, %% write: the ceiling's time over the row's; x Linux: the Wine time over the Linux time\n");
  for (const Results& result : results) printTable(result);

  std::printf("\nchecksums (all equal where they must be)\n");
  // Two results share one set of records: indexes 0 and 1 use the first, 2 and 3 the second.
  for (size_t i = 0; i < results.size(); ++i) printChecksums(results[i], generated[i / 2]);
  std::printf("\npeak resident memory (VmHWM) of the CSV import of longer fields, each in a fresh process\n");
  std::printf("  10 MB file (%llu bytes): %ld kB (%ld kB with the module loaded, before the import)\n",
              (unsigned long long)smallContent.size(), smallPeak.afterImport, smallPeak.beforeImport);
  if (options.largeFile) {
    std::printf("  1 GB file (%llu bytes): %ld kB (%ld kB with the module loaded, before the import)\n",
                (unsigned long long)smallContent.size() * PEAK_LARGE_COPIES, largePeak.afterImport,
                largePeak.beforeImport);
  } else {
    std::printf("  1 GB file: skipped (--skip-1gb)\n");
  }

  std::printf("\ntargets\n");
  for (const Results& result : results) printTargets(result);
  if (options.largeFile) {
    // The absolute difference is taken, so a large file that needs less memory counts the same way
    // as one that needs more. A difference of 512 kB is printed as 0.50.
    const long difference = std::labs(largePeak.afterImport - smallPeak.afterImport);
    printTarget("peak import memory, 1 GB against 10 MB, MB", double(difference) / 1024, false, 1.0);
  }
  for (const Results& result : results) {
    // The same rule as the share in printTargets, in milliseconds: if libcsv needs 100 ms above
    // the ceiling, the module may need 50 ms. The field source is shown without subtracting the
    // ceiling, as it writes nothing.
    const double libcsvAbove = 1000 * (result.libcsvWrite.seconds - result.writeCeiling.seconds);
    std::printf("  export %s, %s: write ceiling %.1f ms; above it: libcsv %.1f ms, rust-csv %.1f ms, interface "
                "floor %.1f ms (of which the field source alone %.1f ms), module %.1f ms (target <= %.1f ms)\n",
                shapeName(result.shape), result.format->name, 1000 * result.writeCeiling.seconds, libcsvAbove,
                1000 * (result.rustWrite.seconds - result.writeCeiling.seconds),
                1000 * (result.writeFloor.seconds - result.writeCeiling.seconds), 1000 * result.sourceAlone.seconds,
                1000 * (result.moduleExport.seconds - result.writeCeiling.seconds), libcsvAbove / 2);
  }
  return 0;
}
