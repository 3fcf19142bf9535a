// The reference host: TABRIK.ZOV driven the way a translation manager drives it. Each operation
// runs one of the module's typical sequences from start to end, supplies the callbacks, and
// ends every instance it creates, also when a step fails.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "module.h"
#include "records.h"
#include "result.h"

namespace tabrik {

constexpr uint32_t HOST_ID = fourCharCode("KOLV");

// One format of the catalogue; the texts are ANSI bytes as the module gives them.
struct Format {
  uint32_t code = 0;
  std::string name;
  std::string filter;
  std::string extension;
  std::string description;
  FormatEntry entry{};  // the record as the module appended it
};

struct Recognition {
  uint32_t formatCode = 0;
  FileDesc fileDesc{};         // as the module filled it; its fileName is cleared
  RecognizeRequest request{};  // as the module filled it; its fileDesc is cleared
};

// One field of a record: its 1-based number and its bytes exactly as they stand in the file.
struct Field {
  int16_t number = 0;
  std::string bytes;
  bool operator==(const Field& other) const { return number == other.number && bytes == other.bytes; }
};
// The fields of one record. On import only the non-empty ones arrive; on export the numbers
// place the fields, and the columns that no field names are written empty.
using Record = std::vector<Field>;

struct FieldDefinition {
  int16_t number = 0;
  std::string name;  // ANSI bytes
  FieldDef record{};
};

struct FieldMap {
  uint32_t formatCode = 0;  // as recognition named it
  std::vector<FieldDefinition> fields;
  MapInfo info{};           // the block as getMapInfoZOV left it
};

// Which records an import delivers: the first by firstMode (with targetRecord for MODE_GO_TO),
// then one more by nextMode for each call until the module answers 501; nextMode 0 stops after
// the first. The default reads the whole file in order.
struct ImportOptions {
  bool header = false;  // the first line holds the field names
  int16_t firstMode = MODE_FIRST;
  int16_t targetRecord = 0;
  int16_t nextMode = MODE_NEXT;
  std::function<void(const FieldMap& map)> mapRead;  // once the field map is read, before any record
  std::function<void(unsigned percent)> progress;    // after each call, from the module's progress
};

using RecordSink = std::function<void(Record&& record)>;

// One field as a view: its bytes are followed by a zero byte, which size does not count.
struct FieldView {
  int16_t number = 0;
  uint32_t size = 0;
  const char* bytes = nullptr;
};

// How many bytes after the end of each imported field may be read (its zero byte the first of
// them; what the others hold is not said), so that a reader can take whole 16-byte loads.
constexpr std::size_t FIELD_PADDING = 16;

// The fields of one record as views. On import they point into a buffer that the next record
// reuses, so a receiver copies what it keeps, and FIELD_PADDING bytes can be read after each.
struct RecordView {
  const FieldView* fields = nullptr;
  std::size_t count = 0;
  const FieldView* begin() const { return fields; }
  const FieldView* end() const { return fields + count; }
  std::size_t size() const { return count; }
  const FieldView& operator[](std::size_t index) const { return fields[index]; }
};

// Takes the records of an import one after the other; false ends the import there, as the end
// of the file would.
class RecordReceiver {
 public:
  virtual bool receive(const RecordView& record) = 0;

 protected:
  ~RecordReceiver() = default;
};

struct ExportOptions {
  uint32_t formatCode = FORMAT_CSV;
  bool header = false;
  std::vector<std::string> names;  // the header row, numbered from 1, when header is set
};

// The step of a Failure when exportFile refused records before it called the module.
constexpr char EXPORT_REFUSED[] = "export refused";

// The longest name that a FieldDef can carry to the header row.
constexpr std::size_t MAX_HEADER_NAME = sizeof(FieldDef::name) - 1;

class Host {
 public:
  static Result<Host, LoadError> load(const std::string& modulePath = defaultModulePath());

  const Module& module() const { return module_; }
  const EntryPoints& entry() const { return module_.entry(); }

  // The catalogue, with each format's description.
  Result<std::vector<Format>> formats() const;
  Result<std::string> description(uint32_t formatCode) const;
  // The content test; a file in no supported format fails with 405.
  Result<Recognition> recognize(const std::string& path) const;
  // The typical import up to the field map: recognize, initialize for reading, open for the map,
  // read the map, close, terminate.
  Result<FieldMap> fieldMap(const std::string& path, bool header) const;
  // The whole typical import: as fieldMap, then open again and deliver the records to receiver,
  // as views of one buffer that each record reuses.
  Result<FieldMap> importRecords(const std::string& path, const ImportOptions& options,
                                 RecordReceiver& receiver) const;
  // importRecords with each record copied out for sink.
  Result<FieldMap> importFile(const std::string& path, const ImportOptions& options, const RecordSink& sink) const;
  // The typical export: initialize for writing, open (an existing file is replaced), the field
  // map with the header row, one record after the other, close, terminate. A failure after the
  // file was opened sets outputIncomplete. Fields holding a zero byte, field numbers outside
  // 1..32767 and header names longer than MAX_HEADER_NAME are refused before anything is written.
  Completion exportFile(const std::string& path, const ExportOptions& options,
                        const std::vector<Record>& records) const;

 private:
  explicit Host(Module module) : module_(std::move(module)) {}

  Module module_;
};

// The typical export one record at a time, for records that come from a stream: open() writes
// the field map with the header row, each put() one record, close() ends the file. A record
// that exportFile would refuse is refused by put() before it reaches the module; the output
// is then incomplete. Ending an Export that was not closed aborts its file.
class Export {
 public:
  Export(const Host& host, std::string path, ExportOptions options);
  ~Export();
  Export(const Export&) = delete;
  Export& operator=(const Export&) = delete;

  Completion open();
  Completion put(const RecordView& record);
  Completion close();

  // The module's instance for one file; the import uses it too.
  class Instance;

 private:
  const Host& host_;
  std::string path_;
  ExportOptions options_;
  std::unique_ptr<Instance> instance_;
  std::size_t written_ = 0;
};

// Why the module would not take a file as delimited text, as far as the host can tell from the
// first bytes: a binary byte, or no CR line end where the module looks for one.
std::string explainUnrecognized(const std::string& path);

}  // namespace tabrik
