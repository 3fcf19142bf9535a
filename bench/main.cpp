// Benchmark of the module's import and export against libcsv and the machine's ceilings, memchr
// for reading and write() for writing, on one generated file per format, with the peak memory of
// the import for a small and a large file. Every run is checked against the others: a checksum
// that differs ends the benchmark.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "generated_data.h"
#include "measure.h"
#include "module_runs.h"
#include "reference_runs.h"

namespace {

constexpr double MB = 1e6;
constexpr uint64_t PEAK_SMALL_BYTES = 10000000;
constexpr int PEAK_LARGE_COPIES = 100;  // of the small file: 1 GB

struct Options {
  uint64_t fileBytes = 100 * 1000000ull;
  int repeat = 5;
  bool largeFile = true;
  std::string parentFolder;
};

[[noreturn]] void usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--size-mb N] [--repeat N] [--skip-1gb] [--folder PATH]\n"
               "  --size-mb N   size of the measured file in each format, in MB (default 100)\n"
               "  --repeat N    repetitions of every measurement; the best is kept (default 5)\n"
               "  --skip-1gb    leave out the peak memory of the 1 GB import\n"
               "  --folder PATH where the temporary data folder goes (default $TMPDIR or /tmp)\n",
               program);
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  const char* temporary = std::getenv("TMPDIR");
  options.parentFolder = temporary && *temporary ? temporary : "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "--size-mb" && hasValue) {
      options.fileBytes = uint64_t(std::strtod(argv[++i], nullptr) * MB);
    } else if (option == "--repeat" && hasValue) {
      options.repeat = std::atoi(argv[++i]);
    } else if (option == "--skip-1gb") {
      options.largeFile = false;
    } else if (option == "--folder" && hasValue) {
      options.parentFolder = argv[++i];
    } else {
      usage(argv[0]);
    }
  }
  // The module counts positions in 32 bits, and libcsv needs at least one record.
  if (options.fileBytes < 1000 || options.fileBytes > 2000 * 1000000ull || options.repeat < 1) usage(argv[0]);
  return options;
}

// Runs a measurement repeat times and keeps the fastest; every repetition must compute the same.
template <class Measurement>
Run best(int repeat, const char* label, Measurement measurement) {
  std::fprintf(stderr, "  %s\n", label);
  Run kept = measurement();
  for (int i = 1; i < repeat; ++i) {
    const Run run = measurement();
    if (run.tally != kept.tally) fail("%s computed something else on its repetition %d", label, i + 1);
    kept.seconds = std::min(kept.seconds, run.seconds);
  }
  return kept;
}

void expectEqual(const char* what, uint64_t module, uint64_t reference, const char* referenceName) {
  if (module != reference) {
    fail("%s: module %llu, %s %llu", what, (unsigned long long)module, referenceName, (unsigned long long)reference);
  }
}

uint64_t fileSize(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) fail("cannot open %s", path.c_str());
  return uint64_t(file.tellg());
}

void expectSameContent(const std::string& produced, const std::string& expected) {
  std::ifstream a(produced, std::ios::binary), b(expected, std::ios::binary);
  std::vector<char> blockA(1 << 20), blockB(1 << 20);
  for (uint64_t offset = 0;;) {
    a.read(blockA.data(), std::streamsize(blockA.size()));
    b.read(blockB.data(), std::streamsize(blockB.size()));
    if (a.gcount() != b.gcount() || std::memcmp(blockA.data(), blockB.data(), size_t(a.gcount())) != 0) {
      size_t at = 0;
      while (at < size_t(std::min(a.gcount(), b.gcount())) && blockA[at] == blockB[at]) ++at;
      fail("%s differs from %s at byte %llu", produced.c_str(), expected.c_str(), (unsigned long long)(offset + at));
    }
    if (a.gcount() == 0) return;
    offset += uint64_t(a.gcount());
  }
}

struct Format {
  const char* name;
  char delimiter;
  uint32_t code;
};

struct FormatResults {
  uint64_t fileBytes = 0;
  Run memchr, libcsvParse, floor, import, fieldMap, goToEnd, last, libcsvWrite, moduleExport, writeCeiling;
  uint64_t libcsvWriteBytes = 0, moduleExportBytes = 0;
};

FormatResults measureFormat(const ModuleEntryPoints& module, const Records& records, const Format& format,
                            const std::string& folder, int repeat) {
  const std::string extension = format.delimiter == ',' ? ".csv" : ".tsv";
  const std::string input = folder + "/data" + extension;
  const std::string moduleOutput = folder + "/module-export" + extension;
  const std::string libcsvOutput = folder + "/libcsv-export" + extension;
  const std::string ceilingOutput = folder + "/write-ceiling" + extension;
  std::fprintf(stderr, "%s: writing %s\n", format.name, input.c_str());
  writeFile(input, encodeRecords(records, format.delimiter), 1);

  FormatResults results;
  results.fileBytes = fileSize(input);
  std::fprintf(stderr, "%s: warming the page cache, then best of %d\n", format.name, repeat);
  memchrLines(input);
  results.memchr = best(repeat, "memchr", [&] { return memchrLines(input); });
  results.libcsvParse = best(repeat, "libcsv csv_parse", [&] { return libcsvParse(input, format.delimiter); });
  results.floor = best(repeat, "interface floor", [&] { return interfaceFloor(input, format.delimiter); });
  results.import = best(repeat, "import", [&] { return moduleImport(module, input); });
  results.fieldMap = best(repeat, "field map", [&] { return moduleFieldMap(module, input); });
  results.goToEnd = best(repeat, "MODE_GO_TO", [&] { return moduleGoToEnd(module, input); });
  results.last = best(repeat, "MODE_LAST", [&] { return moduleLast(module, input); });
  // Each export starts from no file, so that neither pays for removing the last one's output.
  results.libcsvWrite = best(repeat, "libcsv csv_write", [&] {
    unlink(libcsvOutput.c_str());
    return libcsvWrite(records, libcsvOutput, format.delimiter);
  });
  results.moduleExport = best(repeat, "export", [&] {
    unlink(moduleOutput.c_str());
    return moduleExport(module, records, moduleOutput, format.code);
  });
  results.libcsvWriteBytes = fileSize(libcsvOutput);
  results.moduleExportBytes = fileSize(moduleOutput);
  // The kernel's share of the export: as many bytes as the module wrote, with nothing to format.
  results.writeCeiling = best(repeat, "write ceiling", [&] {
    unlink(ceilingOutput.c_str());
    return writeCeiling(ceilingOutput, results.moduleExportBytes);
  });

  const std::string label = std::string(format.name) + " ";
  expectEqual((label + "sum of field lengths").c_str(), results.import.tally.lengthSum,
              results.libcsvParse.tally.lengthSum, "libcsv");
  expectEqual((label + "records").c_str(), results.import.tally.records, results.libcsvParse.tally.records, "libcsv");
  expectEqual((label + "interface floor: sum of field lengths").c_str(), results.import.tally.lengthSum,
              results.floor.tally.lengthSum, "interface floor");
  expectEqual((label + "interface floor: records").c_str(), results.import.tally.records,
              results.floor.tally.records, "interface floor");
  expectEqual((label + "sum of field lengths").c_str(), results.import.tally.lengthSum, records.lengthSum(),
              "generator");
  expectEqual((label + "records").c_str(), results.import.tally.records, records.count, "generator");
  expectEqual((label + "lines").c_str(), results.import.tally.records, results.memchr.tally.records, "memchr");
  expectEqual((label + "field definitions").c_str(), results.fieldMap.tally.records, COLUMNS, "columns");
  expectEqual((label + "MODE_LAST sum of field lengths").c_str(), results.last.tally.lengthSum,
              records.recordLengthSum(records.count - 1), "last record");
  expectEqual((label + "export sum of field lengths").c_str(), results.moduleExport.tally.lengthSum,
              results.libcsvWrite.tally.lengthSum, "libcsv");
  expectEqual((label + "export file bytes").c_str(), results.moduleExportBytes, fileSize(ceilingOutput),
              "write ceiling");
  // The module quotes every CSV field as csv_write does, and a TSV field only when the generator does.
  expectSameContent(moduleOutput, format.delimiter == ',' ? libcsvOutput : input);
  unlink(input.c_str());
  unlink(moduleOutput.c_str());
  unlink(libcsvOutput.c_str());
  unlink(ceilingOutput.c_str());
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
  const std::string sum = std::to_string(expected.lengthSum), records = std::to_string(expected.records);
  int output[2];
  if (pipe(output) != 0) fail("pipe failed");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) fail("fork failed");
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    execl("/proc/self/exe", "tabrik_bench", "--import-peak", path.c_str(), sum.c_str(), records.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  std::string report;
  char buffer[256];
  for (ssize_t count; (count = read(output[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(count));
  close(output[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) fail("waitpid failed");
  Peak peak;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(report.c_str(), "%ld %ld", &peak.beforeImport, &peak.afterImport) != 2) {
    fail("the import of %s in a child process failed", path.c_str());
  }
  return peak;
}

int importPeakChild(int argc, char** argv) {
  if (argc != 5) usage(argv[0]);
  const ModuleEntryPoints module = loadModule();
  const long beforeImport = peakResidentKilobytes();
  const Run run = moduleImport(module, argv[2]);
  expectEqual("sum of field lengths", run.tally.lengthSum, std::strtoull(argv[3], nullptr, 10), "generator");
  expectEqual("records", run.tally.records, std::strtoull(argv[4], nullptr, 10), "generator");
  std::printf("%ld %ld\n", beforeImport, peakResidentKilobytes());
  return 0;
}

std::string processorModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown processor";
}

double megabytesPerSecond(uint64_t bytes, const Run& run) { return double(bytes) / MB / run.seconds; }
double timesFaster(const Run& reference, const Run& run) { return reference.seconds / run.seconds; }

struct Row {
  const char* label;
  const Run FormatResults::*run;
  const Run FormatResults::*libcsv;  // the run it is compared with, or none
  const uint64_t FormatResults::*bytes;
};

// Every row is a share of its part's ceiling: the ceiling's time over the row's.
struct Part {
  const char* title;
  const char* ceilingColumn;
  const Run FormatResults::*ceiling;
  std::vector<Row> rows;
};

const Part parts[] = {
    {"import",
     "% memchr",
     &FormatResults::memchr,
     {{"memchr ceiling: read() 32000 + memchr", &FormatResults::memchr, nullptr, &FormatResults::fileBytes},
      {"libcsv csv_parse, read() 32000", &FormatResults::libcsvParse, &FormatResults::libcsvParse,
       &FormatResults::fileBytes},
      {"interface floor: 16-byte scans, callback", &FormatResults::floor, &FormatResults::libcsvParse,
       &FormatResults::fileBytes},
      {"import: getRecordZOV first, next..501", &FormatResults::import, &FormatResults::libcsvParse,
       &FormatResults::fileBytes},
      {"field map: getMapInfoZOV pass", &FormatResults::fieldMap, &FormatResults::libcsvParse,
       &FormatResults::fileBytes},
      {"position: MODE_GO_TO 0, every line", &FormatResults::goToEnd, nullptr, &FormatResults::fileBytes},
      {"position: MODE_LAST, last record", &FormatResults::last, nullptr, &FormatResults::fileBytes}}},
    {"export",
     "% write",
     &FormatResults::writeCeiling,
     {{"write ceiling: write() 32000, new file", &FormatResults::writeCeiling, nullptr,
       &FormatResults::moduleExportBytes},
      {"libcsv csv_write, write() 32000", &FormatResults::libcsvWrite, &FormatResults::libcsvWrite,
       &FormatResults::libcsvWriteBytes},
      {"export: putRecordZOV from memory", &FormatResults::moduleExport, &FormatResults::libcsvWrite,
       &FormatResults::moduleExportBytes}}},
};

void printTable(const FormatResults (&results)[2], const Format (&formats)[2]) {
  std::printf("\n%-40s", "MB/s (MB = 10^6 bytes)");
  for (const Format& format : formats) std::printf("  %-28s", format.name);
  std::printf("\n");
  for (const Part& part : parts) {
    std::printf("%-40s", part.title);
    for (int i = 0; i < 2; ++i) std::printf("  %9s %8s %9s", "MB/s", "x libcsv", part.ceilingColumn);
    std::printf("\n");
    for (const Row& row : part.rows) {
      std::printf("%-40s", row.label);
      for (const FormatResults& result : results) {
        const Run& run = result.*row.run;
        std::printf("  %9.1f", megabytesPerSecond(result.*row.bytes, run));
        if (row.libcsv) {
          std::printf(" %7.2fx", timesFaster(result.*row.libcsv, run));
        } else {
          std::printf(" %8s", "");
        }
        std::printf(" %8.1f%%", 100 * timesFaster(result.*part.ceiling, run));
      }
      std::printf("\n");
    }
  }
  std::printf("x libcsv, %% memchr and %% write are ratios of times on the same file or the same records.\n");
}

void printChecksums(const FormatResults& result, const Format& format, const Records& records) {
  auto sum = [](const Run& run) { return (unsigned long long)run.tally.lengthSum; };
  std::printf("%s: %llu bytes; sum of field lengths: module %llu, libcsv %llu, generator %llu; records: module %llu, "
              "libcsv %llu, generator %u, LF bytes %llu\n",
              format.name, (unsigned long long)result.fileBytes, sum(result.import), sum(result.libcsvParse),
              (unsigned long long)records.lengthSum(), (unsigned long long)result.import.tally.records,
              (unsigned long long)result.libcsvParse.tally.records, records.count,
              (unsigned long long)result.memchr.tally.records);
  std::printf("%s: field map %llu definitions; MODE_LAST delivered %llu (last record %llu); export sums: module "
              "%llu, libcsv %llu; export files: module %llu bytes, libcsv %llu bytes, write ceiling %llu bytes\n",
              format.name, (unsigned long long)result.fieldMap.tally.records, sum(result.last),
              (unsigned long long)records.recordLengthSum(records.count - 1), sum(result.moduleExport),
              sum(result.libcsvWrite), (unsigned long long)result.moduleExportBytes,
              (unsigned long long)result.libcsvWriteBytes, (unsigned long long)result.writeCeiling.tally.lengthSum);
}

void printTarget(const char* what, double value, double target, const char* unit) {
  std::printf("  %-44s %9.2f%-2s  target >= %6.2f%-2s  %s\n", what, value, unit, target, unit,
              value >= target ? "PASS" : "MISS");
}

}  // namespace

int main(int argc, char** argv) {
  // The data is CP1250 text: the module must read it with that single-byte ANSI code page.
  setenv("LC_ALL", "pl_PL.UTF-8", 1);
  if (argc > 1 && std::strcmp(argv[1], "--import-peak") == 0) return importPeakChild(argc, argv);
  const Options options = parseOptions(argc, argv);

  std::string folder = options.parentFolder + "/tabrik-bench-XXXXXX";
  if (!mkdtemp(&folder[0])) fail("cannot create a folder under %s", options.parentFolder.c_str());
  setDataFolder(folder);
  const ModuleEntryPoints module = loadModule();

  std::fprintf(stderr, "generating %.1f MB of records\n", double(options.fileBytes) / MB);
  const Records records = generateRecords(options.fileBytes);
  const Format formats[2] = {{"CSV", ',', FORMAT_CSV}, {"TSV", '\t', FORMAT_TSV}};
  FormatResults results[2];
  for (int i = 0; i < 2; ++i) results[i] = measureFormat(module, records, formats[i], folder, options.repeat);

  std::fprintf(stderr, "peak memory of the import, each in a child process\n");
  const Records small = generateRecords(PEAK_SMALL_BYTES);
  const std::string smallContent = encodeRecords(small, ',');
  const std::string smallPath = folder + "/peak-10mb.csv", largePath = folder + "/peak-1gb.csv";
  writeFile(smallPath, smallContent, 1);
  const Peak smallPeak = importPeak(smallPath, Tally{small.lengthSum(), small.count});
  unlink(smallPath.c_str());
  Peak largePeak;
  if (options.largeFile) {
    writeFile(largePath, smallContent, PEAK_LARGE_COPIES);
    largePeak = importPeak(largePath, Tally{small.lengthSum() * PEAK_LARGE_COPIES,
                                            uint64_t(small.count) * PEAK_LARGE_COPIES});
    unlink(largePath.c_str());
  }
  removeDataFolder();

  std::printf("Tabrik benchmark, Linux i386 build, %s, %ld cores; best of %d, files in the page cache\n",
              processorModel().c_str(), sysconf(_SC_NPROCESSORS_ONLN), options.repeat);
#ifndef __OPTIMIZE__
  std::printf("WARNING: the benchmark itself is built without optimization\n");
#endif
  std::printf("data: %u records of %d fields, %.1f%% of the fields quoted with a comma and doubled quotation "
              "marks inside, Polish letters as CP1250 bytes, CR LF line ends\n",
              records.count, COLUMNS, 100.0 * records.quotedFields / double(records.lengths.size()));
  printTable(results, formats);
  std::printf("\nchecksums (all equal where they must be)\n");
  for (int i = 0; i < 2; ++i) printChecksums(results[i], formats[i], records);
  std::printf("\npeak resident memory (VmHWM) of the CSV import, each in a fresh process\n");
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
  for (int i = 0; i < 2; ++i) {
    const FormatResults& result = results[i];
    const std::string name = formats[i].name;
    printTarget(("import " + name + ", times libcsv").c_str(), timesFaster(result.libcsvParse, result.import), 5,
                "x");
    printTarget(("import " + name + ", share of the memchr ceiling").c_str(),
                100 * timesFaster(result.memchr, result.import), 35, "%");
    printTarget(("export " + name + ", times libcsv").c_str(),
                timesFaster(result.libcsvWrite, result.moduleExport), 3, "x");
    printTarget(("MODE_GO_TO " + name + ", share of the memchr ceiling").c_str(),
                100 * timesFaster(result.memchr, result.goToEnd), 50, "%");
  }
  if (options.largeFile) {
    const long difference = std::labs(largePeak.afterImport - smallPeak.afterImport);
    std::printf("  %-44s %9ld kB  target <= %6d kB  %s\n", "peak import memory, 1 GB against 10 MB", difference,
                1024, difference <= 1024 ? "PASS" : "MISS");
  }
  // Whether the export target can be met on this file system at all: the kernel's writing is part
  // of both times, and the module cannot make it shorter.
  for (int i = 0; i < 2; ++i) {
    const double budget = 1000 * results[i].libcsvWrite.seconds / 3, kernel = 1000 * results[i].writeCeiling.seconds;
    std::printf("  export %s: libcsv time / 3 = %.1f ms, write ceiling alone = %.1f ms, left for the module %.1f ms\n",
                formats[i].name, budget, kernel, budget - kernel);
  }
  return 0;
}
