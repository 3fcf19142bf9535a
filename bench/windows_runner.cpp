// Benchmark, Windows side: the module rows of the benchmark over the Windows build of TABRIK.ZOV,
// started by the Linux benchmark under Wine on the same files. It generates the export's records
// from the same seed, so that its export writes what the Linux build's writes.
//
//   tabrik_bench_windows short|longer BYTES REPEAT INPUT OUTPUT CSV|TSV
//
// Prints one line per row, each the best of REPEAT: the name, the seconds, the sum and the records.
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
  if (argc != 7 || (std::strcmp(argv[1], "short") != 0 && std::strcmp(argv[1], "longer") != 0) ||
      (std::strcmp(argv[6], "CSV") != 0 && std::strcmp(argv[6], "TSV") != 0)) {
    std::fprintf(stderr, "usage: %s short|longer BYTES REPEAT INPUT OUTPUT CSV|TSV\n", argv[0]);
    return 2;
  }
  const Shape shape = std::strcmp(argv[1], "short") == 0 ? Shape::Short : Shape::Longer;
  const uint64_t fileBytes = std::strtoull(argv[2], nullptr, 10);
  const int repeat = std::atoi(argv[3]);
  const std::string input = argv[4], output = argv[5];
  const uint32_t format = std::strcmp(argv[6], "CSV") == 0 ? tabrik::FORMAT_CSV : tabrik::FORMAT_TSV;
  if (repeat < 1) fail("REPEAT must be at least 1");
  const ModuleEntryPoints& module = loadModule();
  const Records records = generateRecords(shape, fileBytes);
  print("import", best(repeat, "Windows import", [&] { return moduleImport(module, input); }));
  print("field-map", best(repeat, "Windows field map", [&] { return moduleFieldMap(module, input); }));
  print("go-to", best(repeat, "Windows MODE_GO_TO", [&] { return moduleGoToEnd(module, input); }));
  print("last", best(repeat, "Windows MODE_LAST", [&] { return moduleLast(module, input); }));
  print("export", best(repeat, "Windows export", [&] {
          DeleteFileA(output.c_str());
          return moduleExport(module, records, output, format);
        }));
  return 0;
}
