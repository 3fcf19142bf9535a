// Benchmark, Windows side: the module rows of the benchmark over the Windows build of TABRIK.ZOV,
// started by the Linux benchmark under Wine on the same files. It generates the export's records
// from the same seed, so that its export writes what the Linux build's writes.
//
//   tabrik_bench_windows short|longer BYTES REPEAT FIRST INPUT OUTPUT CSV|TSV
//
// Prints one line per row, each the best of REPEAT rounds from round FIRST on, at those rounds'
// stack depths: the name, the seconds, the sum and the records.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "generated_data.h"
#include "measure.h"
#include "module_runs.h"

namespace {

void print(const char* name, const Run& run) {
  std::printf("%s %.9f %llu %llu\n", name, run.seconds, (unsigned long long)run.tally.lengthSum,
              (unsigned long long)run.tally.records);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8 || (std::strcmp(argv[1], "short") != 0 && std::strcmp(argv[1], "longer") != 0) ||
      (std::strcmp(argv[7], "CSV") != 0 && std::strcmp(argv[7], "TSV") != 0)) {
    std::fprintf(stderr, "usage: %s short|longer BYTES REPEAT FIRST INPUT OUTPUT CSV|TSV\n", argv[0]);
    return 2;
  }
  const Shape shape = std::strcmp(argv[1], "short") == 0 ? Shape::Short : Shape::Longer;
  const uint64_t fileBytes = std::strtoull(argv[2], nullptr, 10);
  const int repeat = std::atoi(argv[3]);
  const int first = std::atoi(argv[4]);
  const std::string input = argv[5], output = argv[6];
  const uint32_t format = std::strcmp(argv[7], "CSV") == 0 ? tabrik::FORMAT_CSV : tabrik::FORMAT_TSV;
  if (repeat < 1) fail("REPEAT must be at least 1");
  if (first < 0) fail("FIRST must not be negative");
  const ModuleEntryPoints& module = loadModule();
  const Records records = generateRecords(shape, fileBytes);
  print("import", best(repeat, first, "Windows import", [&] { return moduleImport(module, input); }));
  print("field-map", best(repeat, first, "Windows field map", [&] { return moduleFieldMap(module, input); }));
  print("go-to", best(repeat, first, "Windows MODE_GO_TO", [&] { return moduleGoToEnd(module, input); }));
  print("last", best(repeat, first, "Windows MODE_LAST", [&] { return moduleLast(module, input); }));
  print("export", best(repeat, first, "Windows export", [&] {
          DeleteFileA(output.c_str());
          return moduleExport(module, records, output, format);
        }));
  return 0;
}
