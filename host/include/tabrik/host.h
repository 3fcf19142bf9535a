// The reference host: TABRIK.ZOV driven the way a translation manager drives it. Each operation
// runs one of the module's typical sequences from start to end, supplies the callbacks, and
// ends every instance it creates, also when a step fails.
#pragma once
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "module.h"
#include "records.h"
#include "result.h"
#include "short_fields.h"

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
  uint32_t formatCode = 0;  // the format read: as recognition named it, or the one that the host picked where the module takes it
  std::vector<FieldDefinition> fields;
  MapInfo info{};           // the block as getMapInfoZOV left it
};

// Which records an import delivers: the first by firstMode (with targetRecord for MODE_GO_TO),
// then one more by nextMode for each call until the module answers 501; nextMode 0 stops after
// the first. The default reads the whole file in order.
struct ImportOptions {
  bool header = false;  // the first line holds the field names
  // The format that the host picks, given to the module at initialization: the module takes it
  // for a file that it finds to be lines of text without delimiters, and reads every other file
  // in the format that it recognizes (Host::formatRead tells which). 0: the one recognized.
  uint32_t formatCode = 0;
  int16_t firstMode = MODE_FIRST;
  int16_t targetRecord = 0;
  int16_t nextMode = MODE_NEXT;
  std::function<void(const FieldMap& map)> mapRead;  // once the field map is read, before any record
  std::function<void(unsigned percent)> progress;    // the module's progress, whenever a call changes it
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

// A record packed in one block of bytes, for a receiver that keeps the records in a store of its
// own: each field, one after the other without alignment, as its number (int16_t), its size
// (uint32_t), its bytes and a zero byte. The host's field callback packs every record that an
// import reads: straight into the block of a PackedReceiver, so that the record is built once,
// or into a block of the host's, of which a RecordReceiver gets views.
constexpr std::size_t PACKED_FIELD_HEAD = sizeof(int16_t) + sizeof(uint32_t);

// Packs a field at at and returns where the next begins; writes up to 16 bytes past the field's
// bytes (its zero byte the first of them).
inline char* packField(char* at, int16_t number, const char* bytes, std::size_t size) {
  const uint32_t size32 = uint32_t(size);
  std::memcpy(at, &number, sizeof number);
  std::memcpy(at + sizeof number, &size32, sizeof size32);
  char* const to = at + PACKED_FIELD_HEAD;
  copyShort(to, bytes, size);
  to[size] = '\0';
  return to + size + 1;
}

// The view of the packed field at at, whose bytes stay where they are; returns where the next
// field begins.
inline const char* unpackField(const char* at, FieldView& view) {
  std::memcpy(&view.number, at, sizeof view.number);
  std::memcpy(&view.size, at + sizeof view.number, sizeof view.size);
  view.bytes = at + PACKED_FIELD_HEAD;
  return view.bytes + view.size + 1;
}

// A block of bytes that a receiver lends the host.
struct PackedRoom {
  char* bytes = nullptr;
  std::size_t size = 0;
};

// Takes the records of an import packed, each built at the start of the block that room() last
// gave. FIELD_PADDING bytes of the block after each field stay the host's to write, so that
// they can be read after the last; the host asks for them with the field.
class PackedReceiver {
 public:
  // A block holding the first used bytes of the record being built as they are, with room for at
  // least need more: asked for before the first record, and whenever the room runs out.
  virtual PackedRoom room(std::size_t used, std::size_t need) = 0;
  // The record of count fields in the first size bytes of the block is whole; false ends the
  // import, as the end of the file would.
  virtual bool receive(std::size_t size, std::size_t count) = 0;

 protected:
  ~PackedReceiver() = default;
};

struct ExportOptions {
  uint32_t formatCode = FORMAT_CSV;
  bool header = false;
  std::vector<std::string> names;  // the header row, numbered from 1, when header is set
  // Each record is written with at least this many columns, the missing ones empty, as a
  // spreadsheet writes a table; 0 writes each record up to its last field.
  int16_t width = 0;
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
  // The format in which the module reads the file when the host picks picked: the one that it
  // recognizes, or picked where the module finds lines of text without delimiters (recognition
  // reports them as TSV; an instance for reading that is given no format then fails with 405).
  Result<uint32_t> formatRead(const std::string& path, uint32_t picked) const;
  // The typical import up to the field map: recognize, initialize for reading, open for the map,
  // read the map, close, terminate; formatCode as in ImportOptions.
  Result<FieldMap> fieldMap(const std::string& path, bool header, uint32_t formatCode = 0) const;
  // The whole typical import: as fieldMap, then open again and deliver the records to receiver,
  // as views of one buffer that each record reuses.
  Result<FieldMap> importRecords(const std::string& path, const ImportOptions& options,
                                 RecordReceiver& receiver) const;
  // The same import with each record packed into the receiver's block.
  Result<FieldMap> importRecords(const std::string& path, const ImportOptions& options,
                                 PackedReceiver& receiver) const;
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

// The offset of the first byte in bytes that recognition takes for binary (0 to 6, 14 to 31);
// npos when there is none.
std::size_t firstBinaryByte(const std::string& bytes);

}  // namespace tabrik
