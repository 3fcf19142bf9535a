// The tool benchmark's driver, beside the tabrik program: it writes the generated files, and it
// measures the module's own import and export over the raw entry points, with a field callback
// that only sums the lengths, so that the tool's throughput can be set against it.
//
//   tool_bench generate FILE MEGABYTES   a CSV file of generated records
//   tool_bench import FILE               the module reads FILE's field map, then every record
//   tool_bench export FILE OUT [csv|tsv] the module writes FILE's records to OUT (read first, untimed),
//                                        as CSV unless tsv is given
//
// import and export print: seconds bytes checksum.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tabrik/host.h"

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "tool_bench: %s\n", message.c_str());
  std::exit(1);
}

// splitmix64: the same sequence on every machine.
class Random {
 public:
  uint32_t below(uint32_t bound) { return uint32_t(next() % bound); }

 private:
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state_ = 7;
};

const char* const SURNAMES[] = {"Nowak", "Kowalski", "Wiśniewski", "Wójcik", "Kowalczyk", "Kamiński",
                                "Lewandowski", "Zieliński", "Woźniak", "Dąbrowski", "Kozłowski", "Mazur",
                                "Kaczmarek", "Żak", "Łukasik", "Król"};
const char* const FIRST_NAMES[] = {"Jan", "Anna", "Małgorzata", "Łukasz", "Paweł", "Agnieszka", "Krzysztof",
                                   "Zofia", "Grzegorz", "Elżbieta", "Wojciech", "Rafał"};
const char* const CITIES[] = {"Warszawa", "Kraków", "Łódź", "Wrocław", "Poznań", "Gdańsk", "Szczecin", "Lublin"};
const char* const WORDS[] = {"termin", "zapłaty", "faktura", "korekta", "pilne", "uwaga", "zamówienie", "dostawa",
                             "zwrot", "reklamacja", "\"x\"", "ok,", "bez", "zmian"};

template <typename T, std::size_t N>
const char* pick(Random& random, const T (&list)[N]) {
  return list[random.below(N)];
}

// Six columns, CR LF: number, surname, first name, city, a quoted remark, an amount.
void generate(const char* path, long megabytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) fail(std::string("cannot write ") + path);
  Random random;
  const unsigned long long target = (unsigned long long)megabytes << 20;
  unsigned long long written = 0;
  std::string line;
  for (unsigned long number = 1; written < target; ++number) {
    line = std::to_string(number) + ',' + pick(random, SURNAMES) + ',' + pick(random, FIRST_NAMES) + ',' +
           pick(random, CITIES) + ",\"";
    for (uint32_t words = 1 + random.below(8); words; --words) {
      for (const char* c = pick(random, WORDS); *c; ++c) line += *c == '"' ? "\"\"" : std::string(1, *c);
      if (words > 1) line += ' ';
    }
    line += "\"," + std::to_string(random.below(100000)) + '.' + std::to_string(10 + random.below(90)) + "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) fail(std::string("cannot write ") + path);
    written += line.size();
  }
  if (std::fclose(file)) fail(std::string("cannot write ") + path);
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

unsigned long long sum = 0;
unsigned long long fields = 0;

int32_t WINAPI sumField(const tabrik::FieldValue* field) {
  sum += field->length;
  ++fields;
  return tabrik::STATUS_OK;
}

int32_t WINAPI countDefinition(const tabrik::FieldDef*) {
  ++fields;
  return tabrik::STATUS_OK;
}

void check(int32_t result, const char* step) {
  if (tabrik::statusOf(result) != tabrik::STATUS_OK) fail(std::string(step) + " failed: " + std::to_string(tabrik::statusOf(result)));
}

void moduleImport(const tabrik::Module& module, const char* path) {
  const tabrik::EntryPoints& entry = module.entry();
  const double start = now();
  tabrik::HostContext context{};
  context.hostId = tabrik::HOST_ID;
  tabrik::FileDesc file{};
  file.fileName = path;
  tabrik::RecognizeRequest request{&file, 0, 0};
  check(entry.recognizeFile(&context, &request), "recognition");
  check(entry.initialize(&context, &file, 0, tabrik::DIRECTION_READ), "initialization");
  // The field map first, as every host reads it.
  check(entry.openFileForMap(&context, &file), "opening for the field map");
  tabrik::MapInfo map{};
  check(entry.getMapInfo(&context, countDefinition, &map), "reading the field map");
  check(entry.closeFile(&context, 0, 0), "closing after the field map");
  check(entry.openFile(&context, &file, 0), "opening");
  tabrik::RecordRequest record{sumField, tabrik::MODE_FIRST, 0, 0, 0};
  for (;;) {
    const int16_t status = tabrik::statusOf(entry.getRecord(&context, &record));
    if (status == tabrik::STATUS_END_OF_FILE) break;
    check(status, "reading");
    record.mode = tabrik::MODE_NEXT;
  }
  check(entry.closeFile(&context, 0, 0), "closing");
  entry.terminate(&context);
  std::printf("%.3f %llu %llu\n", now() - start, sum, fields);
}

// The records of a file, read through the host first and held in one block.
struct HeldRecords : tabrik::RecordReceiver {
  bool receive(const tabrik::RecordView& record) override {
    counts.push_back(record.size());
    for (const tabrik::FieldView& field : record) {
      numbers.push_back(field.number);
      offsets.push_back(bytes.size());
      sizes.push_back(field.size);
      bytes.append(field.bytes, field.size + 1);
    }
    return true;
  }
  std::vector<std::size_t> counts;
  std::vector<int16_t> numbers;
  std::vector<std::size_t> offsets;
  std::vector<uint32_t> sizes;
  std::string bytes;
};

void moduleExport(const tabrik::Host& host, const char* path, const char* out, uint32_t format) {
  HeldRecords held;
  if (!host.importRecords(path, tabrik::ImportOptions(), held)) fail(std::string("cannot read ") + path);
  std::vector<tabrik::FieldView> views;
  for (std::size_t index = 0; index < held.numbers.size(); ++index)
    views.push_back(tabrik::FieldView{held.numbers[index], held.sizes[index], held.bytes.data() + held.offsets[index]});
  const double start = now();
  tabrik::ExportOptions options;
  options.formatCode = format;
  tabrik::Export file(host, out, options);
  if (!file.open()) fail(std::string("cannot write ") + out);
  std::size_t first = 0;
  for (std::size_t count : held.counts) {
    if (!file.put(tabrik::RecordView{views.data() + first, count})) fail(std::string("cannot write ") + out);
    first += count;
  }
  if (!file.close()) fail(std::string("cannot write ") + out);
  std::printf("%.3f %zu %zu\n", now() - start, held.bytes.size(), views.size());
}

}  // namespace

constexpr char USAGE[] = "usage: tool_bench generate FILE MEGABYTES | import FILE | export FILE OUT [csv|tsv]";

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "generate" && argc == 4) {
    generate(argv[2], std::atol(argv[3]));
    return 0;
  }
  auto host = tabrik::Host::load();
  if (!host) fail("cannot load the module");
  if (command == "import" && argc == 3) {
    moduleImport(host->module(), argv[2]);
  } else if (command == "export" && (argc == 4 || argc == 5)) {
    const std::string format = argc == 5 ? argv[4] : "csv";
    if (format != "csv" && format != "tsv") fail(USAGE);
    moduleExport(host.value(), argv[2], argv[3], format == "tsv" ? tabrik::FORMAT_TSV : tabrik::FORMAT_CSV);
  } else {
    fail(USAGE);
  }
  return 0;
}
