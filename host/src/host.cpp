// The reference host's typical import and export over the raw entry points, and the callbacks
// that the module calls during them. The module hands its callbacks no context of the host's,
// and it is single-threaded by contract, so what the callbacks work on is kept in two statics:
// one for the import in progress, one for the export, which may run at the same time.
#include "tabrik/host.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>

#include "tabrik/kolvex_link.h"
#include "tabrik/short_fields.h"

namespace tabrik {

namespace {

// The record being packed into a receiver's block: its bytes so far run from room.bytes to at,
// and end leaves FIELD_PADDING bytes of the room after it.
struct PackedRecord {
  PackedReceiver* receiver = nullptr;
  PackedRoom room;
  char* at = nullptr;
  char* end = nullptr;
  std::size_t count = 0;

  void clear() {
    at = room.bytes;
    count = 0;
  }
  void add(int16_t number, const char* text, std::size_t size) {
    if (std::size_t(end - at) < PACKED_FIELD_HEAD + size + 1) grow(size);
    at = packField(at, number, text, size);
    ++count;
  }
  // Room for one more field of size bytes, with the padding after it.
  __attribute__((noinline)) void grow(std::size_t size) {
    const std::size_t used = std::size_t(at - room.bytes);
    const std::size_t need = PACKED_FIELD_HEAD + size + 1 + FIELD_PADDING;
    PackedRoom given = receiver->room(used, need);
    room = given;
    at = room.bytes + used;
    end = room.bytes + room.size - FIELD_PADDING;
  }
};

// What the reading callbacks fill: the record being delivered and the definitions of the field
// map. A callback that could not keep what it received sets outOfMemory.
struct ReadState {
  PackedRecord* packed = nullptr;
  std::vector<FieldDefinition>* definitions = nullptr;
  bool outOfMemory = false;
};

// What the writing callbacks serve: the record or the names, the index of the next one, and the
// value that the module's pointer designates until the next call. Set before each call of an
// export, so that an import may run beside it (convert).
struct WriteState {
  const RecordView* outgoing = nullptr;
  const std::vector<std::string>* names = nullptr;
  std::size_t next = 0;
  int16_t width = 0;  // the columns that each record is given at the least
  FieldValue value{};
  FieldDef definition{};
};

ReadState reading;
WriteState writing;

// Gives one reading operation a fresh state and leaves none behind.
class ReadScope {
 public:
  ReadScope() { reading = ReadState(); }
  ~ReadScope() { reading = ReadState(); }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;
};

std::string textOf(const char* bytes, std::size_t capacity) { return std::string(bytes, strnlen(bytes, capacity)); }

// Nothing may unwind into the module, so the callbacks catch what copying can throw.
int32_t WINAPI receiveField(const FieldValue* field) {
  try {
    reading.packed->add(field->fieldNumber, field->text, field->length ? field->length - 1 : 0);
  } catch (...) {
    reading.outOfMemory = true;
  }
  return STATUS_OK;
}

int32_t WINAPI receiveDefinition(const FieldDef* definition) {
  try {
    reading.definitions->push_back(
        FieldDefinition{definition->fieldNumber, textOf(definition->name, sizeof definition->name), *definition});
  } catch (...) {
    reading.outOfMemory = true;
  }
  return STATUS_OK;
}

int32_t WINAPI serveField(const FieldValue** field, int32_t, int32_t, int32_t) {
  FieldValue& value = writing.value;
  if (writing.next == writing.outgoing->size()) {
    // The record that the pointer designates at the end asks for empty columns up to the one
    // before its number, which a 16-bit number holds up to column 32766.
    const int16_t last = writing.next ? (*writing.outgoing)[writing.next - 1].number : 0;
    if (writing.width > last && writing.width < INT16_MAX) {
      value.fieldNumber = int16_t(writing.width + 1);
      *field = &value;
    }
    return STATUS_END_OF_RECORD;
  }
  const FieldView& source = (*writing.outgoing)[writing.next++];
  // The fixed members were set for the record; the module only reads the value.
  value.fieldNumber = source.number;
  value.length = source.size + 1;
  value.text = source.bytes;
  *field = &value;
  return STATUS_OK;
}

int32_t WINAPI serveName(const FieldDef** definition, int32_t) {
  if (writing.next == writing.names->size()) return STATUS_END_OF_RECORD;
  const std::string& name = (*writing.names)[writing.next++];
  FieldDef& record = writing.definition;
  record = fieldDefinition();
  record.fieldNumber = int16_t(writing.next);
  std::memcpy(record.name, name.data(), name.size());
  *definition = &record;
  return STATUS_OK;
}

// The list of KOLVEX.DLL, which Host::load found before any Host could run a step; looked up
// once, as every call of an entry point reads it twice.
const KolvexLink& reports() {
  static const KolvexLink& link = *kolvexLink().value();
  return link;
}

std::vector<Report> reportsSince(unsigned first) {
  std::vector<Report> copies;
  for (unsigned index = first; index < reports().reportCount(); ++index) {
    const KolvexReport* report = reports().reportAt(index);
    copies.push_back(Report{report->code, report->kind, report->osError,
                            report->fileName ? report->fileName : "",
                            report->sourceModule ? report->sourceModule : "", report->sourceLine});
  }
  return copies;
}

// One call of an entry point with the reports that arrived while it ran, if it failed.
struct Step {
  const char* name;
  int16_t status;
  std::vector<Report> reports;
};

template <typename Call>
Step run(const char* name, Call call) {
  const KolvexLink& link = reports();
  const unsigned first = link.reportCount();
  const int16_t status = statusOf(call());
  // Only a failure tells its reports, and most calls bring none: a record read or written asks
  // for the count once.
  if (!status || link.reportCount() == first) return Step{name, status, {}};
  return Step{name, status, reportsSince(first)};
}

Failure failed(const Step& step, bool outputIncomplete = false) {
  return Failure{step.name, step.status, step.reports, std::string(), outputIncomplete};
}

Failure hostFailure(const char* step, int16_t status, std::string detail) {
  return Failure{step, status, {}, std::move(detail), false};
}

}  // namespace

// The module's instance for one file, ended however the operation ends: abortZOV closes a bound
// file (writing its pending output first), and terminateZOV frees whatever is still in the slot.
class Export::Instance {
 public:
  Instance(const EntryPoints& entry, const std::string& path, uint32_t formatCode) : entry_(entry), path_(path) {
    context_.hostId = HOST_ID;
    fileDesc_.fileName = path_.c_str();
    fileDesc_.formatCode = formatCode;
  }
  ~Instance() {
    if (bound_) entry_.abort(&context_);
    entry_.terminate(&context_);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  HostContext* context() { return &context_; }
  FileDesc* fileDesc() { return &fileDesc_; }
  void setBound(bool bound) { bound_ = bound; }

 private:
  const EntryPoints& entry_;
  std::string path_;
  HostContext context_{};
  FileDesc fileDesc_{};
  bool bound_ = false;
};

namespace {

using Instance = Export::Instance;

bool commaFormat(uint32_t code) { return code == FORMAT_CSV || code == FORMAT_CSVD; }

// What formatRead gives, once the file has been recognized as recognized.
Result<uint32_t> formatReadOf(const EntryPoints& entry, const std::string& path, uint32_t recognized,
                              uint32_t picked) {
  if (!picked || commaFormat(picked) == commaFormat(recognized)) return recognized;
  // A file recognized as CSV has a line of delimited text: the module never takes another format.
  if (commaFormat(recognized)) return recognized;
  Instance probe(entry, path, 0);
  Step step = run("INITIALIZEZOV",
                  [&] { return entry.initialize(probe.context(), probe.fileDesc(), 0, DIRECTION_READ); });
  if (step.status == STATUS_UNRECOGNIZED) return picked;
  if (step.status) return failed(step);
  return recognized;
}

// The typical import up to the field map: recognition, an instance for reading (given the
// format that the host picks, if any), and the field map read through a binding of its own,
// which is closed again.
std::optional<Failure> readFieldMap(const EntryPoints& entry, Instance& instance, bool header, uint32_t picked,
                                    FieldMap& map) {
  RecognizeRequest request{instance.fileDesc(), 0, 0};
  Step step = run("RECOGNIZEZOV", [&] { return entry.recognizeFile(instance.context(), &request); });
  if (step.status) return failed(step);
  map.formatCode = request.formatCode;
  if (picked) {
    Result<uint32_t> read = formatReadOf(entry, instance.fileDesc()->fileName, request.formatCode, picked);
    if (!read) return read.error();
    map.formatCode = read.value();
    instance.fileDesc()->formatCode = picked;
  }
  step = run("INITIALIZEZOV",
             [&] { return entry.initialize(instance.context(), instance.fileDesc(), 0, DIRECTION_READ); });
  if (step.status) return failed(step);
  step = run("OPENFILEMAPZOV", [&] { return entry.openFileForMap(instance.context(), instance.fileDesc()); });
  if (step.status) return failed(step);
  instance.setBound(true);
  map.info.hasHeaderRow = header ? 1 : 0;
  reading.definitions = &map.fields;
  step = run("GETMAPINFOZOV", [&] { return entry.getMapInfo(instance.context(), receiveDefinition, &map.info); });
  reading.definitions = nullptr;
  if (reading.outOfMemory) return hostFailure("field-definition sink", STATUS_MEMORY_FULL, "no memory for the field map");
  if (step.status) return failed(step);
  step = run("CLOSEFILEZOV", [&] { return entry.closeFile(instance.context(), 0, 0); });
  if (step.status) return failed(step);
  instance.setBound(false);
  return std::nullopt;
}

const char ZERO_BYTE[] = "holds a zero byte, which delimited text cannot carry";

std::optional<Failure> refuseNames(const ExportOptions& options) {
  if (!options.header) return std::nullopt;
  if (options.names.size() > 32767) return hostFailure(EXPORT_REFUSED, STATUS_PARAMETER, "more than 32767 names");
  for (std::size_t index = 0; index < options.names.size(); ++index) {
    const std::string& name = options.names[index];
    const std::string which = "header name " + std::to_string(index + 1);
    if (name.size() > MAX_HEADER_NAME)
      return hostFailure(EXPORT_REFUSED, STATUS_PARAMETER,
                         which + " is longer than " + std::to_string(MAX_HEADER_NAME) + " bytes");
    if (name.find('\0') != std::string::npos)
      return hostFailure(EXPORT_REFUSED, STATUS_PARAMETER, which + " " + ZERO_BYTE);
  }
  return std::nullopt;
}

// The refusal of record number (from 1), if delimited text cannot carry it.
std::optional<Failure> refuseRecord(std::size_t number, const RecordView& record) {
  if (record.size() > 32767)
    return hostFailure(EXPORT_REFUSED, STATUS_PARAMETER,
                       "record " + std::to_string(number) + " has more than 32767 fields");
  for (const FieldView& field : record) {
    const bool numbered = field.number >= 1;
    if (numbered && !holdsZero(field.bytes, field.size)) continue;
    const std::string which = "record " + std::to_string(number) + ", field " + std::to_string(field.number);
    return hostFailure(EXPORT_REFUSED, STATUS_PARAMETER,
                       numbered ? which + " " + ZERO_BYTE : which + ": field numbers run from 1 to 32767");
  }
  return std::nullopt;
}

// Views of a record's fields, in views.
RecordView viewOf(const Record& record, std::vector<FieldView>& views) {
  views.clear();
  for (const Field& field : record) views.push_back(FieldView{field.number, uint32_t(field.bytes.size()), field.bytes.c_str()});
  return RecordView{views.data(), views.size()};
}

// Packed records turned into views for a receiver of views. The block starts at a page and
// keeps its size, so that a long import allocates nothing.
class RecordViews : public PackedReceiver {
 public:
  explicit RecordViews(RecordReceiver& receiver) : receiver_(receiver) {}
  PackedRoom room(std::size_t used, std::size_t need) override {
    if (bytes_.size() - used < need) bytes_.resize(std::max(2 * bytes_.size(), std::max(used + need, std::size_t(4096))));
    return PackedRoom{bytes_.data(), bytes_.size()};
  }
  bool receive(std::size_t, std::size_t count) override {
    if (views_.size() < count) views_.resize(std::max(2 * views_.size(), count));
    const char* at = bytes_.data();
    for (std::size_t index = 0; index < count; ++index) at = unpackField(at, views_[index]);
    return receiver_.receive(RecordView{views_.data(), count});
  }

 private:
  RecordReceiver& receiver_;
  PageBlock bytes_;
  std::vector<FieldView> views_;
};

// Copies each record out of its view for a sink that keeps records.
class CopyingReceiver : public RecordReceiver {
 public:
  explicit CopyingReceiver(const RecordSink& sink) : sink_(sink) {}
  bool receive(const RecordView& view) override {
    Record record;
    for (const FieldView& field : view) record.push_back(Field{field.number, std::string(field.bytes, field.size)});
    sink_(std::move(record));
    return true;
  }

 private:
  const RecordSink& sink_;
};

}  // namespace

Result<Host, LoadError> Host::load(const std::string& modulePath) {
  // The handler first: the module's own load of KOLVEX.DLL then finds this one.
  Result<const KolvexLink*, LoadError> handler = kolvexLink();
  if (!handler) return handler.error();
  Result<Module, LoadError> module = Module::load(modulePath);
  if (!module) return module.error();
  return Host(std::move(module.value()));
}

Result<std::vector<Format>> Host::formats() const {
  HGLOBAL list = GlobalAlloc(GMEM_MOVEABLE, sizeof(uint32_t));
  void* start = list ? GlobalLock(list) : nullptr;
  if (!start) {
    if (list) GlobalFree(list);
    return hostFailure("GlobalAlloc", STATUS_MEMORY_FULL, "no memory for the catalogue list");
  }
  // A sized handle: its first four bytes count the payload that follows, none yet.
  uint32_t size = 0;
  std::memcpy(start, &size, sizeof size);
  GlobalUnlock(list);
  CatalogueRequest request{};
  request.hostId = HOST_ID;
  request.resourceModule = module_.handle();
  Step step = run("GETFORMATSZOV", [&] { return entry().getFormatList(&request, 0, &list); });
  if (step.status) {
    GlobalFree(list);
    return failed(step);
  }
  // The module may have moved the block while it grew it; list holds the handle it gave back.
  std::vector<FormatEntry> entries;
  const uint8_t* block = static_cast<const uint8_t*>(GlobalLock(list));
  bool whole = false;
  if (block) {
    std::memcpy(&size, block, sizeof size);
    whole = size % sizeof(FormatEntry) == 0 && size <= GlobalSize(list) - sizeof size;
    if (whole) {
      entries.resize(size / sizeof(FormatEntry));
      std::memcpy(entries.data(), block + sizeof size, size);
    }
    GlobalUnlock(list);
  }
  GlobalFree(list);
  if (!block) return hostFailure("GlobalLock", STATUS_MEMORY_FULL, "the catalogue list cannot be read");
  if (!whole)
    return hostFailure("GETFORMATSZOV", STATUS_PARAMETER,
                       "the catalogue list's size word, " + std::to_string(size) +
                           ", counts no whole number of entries within its block");
  std::vector<Format> formats;
  for (const FormatEntry& entry : entries) {
    Result<std::string> description = this->description(entry.formatCode);
    if (!description) return description.error();
    formats.push_back(Format{entry.formatCode, textOf(entry.formatName, sizeof entry.formatName),
                             textOf(entry.filter, sizeof entry.filter), textOf(entry.extension, sizeof entry.extension),
                             description.value(), entry});
  }
  return formats;
}

Result<std::string> Host::description(uint32_t formatCode) const {
  char buffer[256] = {};
  Step step = run("GETFORMATDESCZOV", [&] { return entry().getFormatDesc(0, formatCode, buffer, sizeof buffer); });
  if (step.status) return failed(step);
  return textOf(buffer, sizeof buffer);
}

Result<Recognition> Host::recognize(const std::string& path) const {
  HostContext context{};
  context.hostId = HOST_ID;
  Recognition recognition;
  recognition.fileDesc.fileName = path.c_str();
  recognition.request.fileDesc = &recognition.fileDesc;
  Step step = run("RECOGNIZEZOV", [&] { return entry().recognizeFile(&context, &recognition.request); });
  recognition.fileDesc.fileName = nullptr;
  recognition.request.fileDesc = nullptr;
  if (step.status) return failed(step);
  recognition.formatCode = recognition.request.formatCode;
  return recognition;
}

Result<uint32_t> Host::formatRead(const std::string& path, uint32_t picked) const {
  Result<Recognition> recognized = recognize(path);
  if (!recognized) return recognized.error();
  return formatReadOf(entry(), path, recognized->formatCode, picked);
}

Result<FieldMap> Host::fieldMap(const std::string& path, bool header, uint32_t formatCode) const {
  ReadScope scope;
  FieldMap map;
  Instance instance(entry(), path, 0);
  if (std::optional<Failure> failure = readFieldMap(entry(), instance, header, formatCode, map)) return *failure;
  return map;
}

Result<FieldMap> Host::importRecords(const std::string& path, const ImportOptions& options,
                                     RecordReceiver& receiver) const {
  RecordViews views(receiver);
  return importRecords(path, options, views);
}

Result<FieldMap> Host::importRecords(const std::string& path, const ImportOptions& options,
                                     PackedReceiver& receiver) const {
  ReadScope scope;
  FieldMap map;
  Instance instance(entry(), path, 0);
  if (std::optional<Failure> failure = readFieldMap(entry(), instance, options.header, options.formatCode, map))
    return *failure;
  if (options.mapRead) options.mapRead(map);
  Step step = run("OPENFILEZOV", [&] { return entry().openFile(instance.context(), instance.fileDesc(), 0); });
  if (step.status) return failed(step);
  instance.setBound(true);
  RecordRequest request{receiveField, options.firstMode, options.targetRecord, 0, 0};
  PackedRecord record;
  record.receiver = &receiver;
  // A block before the first record, which may have no field.
  record.grow(0);
  // No percentage has been told yet.
  unsigned told = unsigned(-1);
  for (;;) {
    record.clear();
    // Each time: the receiver may have run a reading of its own.
    reading.packed = &record;
    step = run("GETRECORDZOV", [&] { return entry().getRecord(instance.context(), &request); });
    if (reading.outOfMemory) return hostFailure("field callback", STATUS_MEMORY_FULL, "no memory for a record");
    if (options.progress && request.progress != told) options.progress(told = request.progress);
    if (step.status == STATUS_END_OF_FILE) break;
    if (step.status) return failed(step);
    if (!receiver.receive(std::size_t(record.at - record.room.bytes), record.count) || !options.nextMode) break;
    request.mode = options.nextMode;
  }
  step = run("CLOSEFILEZOV", [&] { return entry().closeFile(instance.context(), 0, 0); });
  if (step.status) return failed(step);
  instance.setBound(false);
  return map;
}

Result<FieldMap> Host::importFile(const std::string& path, const ImportOptions& options,
                                  const RecordSink& sink) const {
  CopyingReceiver receiver(sink);
  return importRecords(path, options, receiver);
}

Completion Host::exportFile(const std::string& path, const ExportOptions& options,
                            const std::vector<Record>& records) const {
  if (std::optional<Failure> refusal = refuseNames(options)) return *refusal;
  std::vector<FieldView> views;
  for (std::size_t index = 0; index < records.size(); ++index)
    if (std::optional<Failure> refusal = refuseRecord(index + 1, viewOf(records[index], views))) return *refusal;
  Export file(*this, path, options);
  if (Completion opened = file.open(); !opened) return opened;
  for (const Record& record : records)
    if (Completion put = file.put(viewOf(record, views)); !put) return put;
  return file.close();
}

Export::Export(const Host& host, std::string path, ExportOptions options)
    : host_(host), path_(std::move(path)), options_(std::move(options)),
      instance_(std::make_unique<Instance>(host.entry(), path_, options_.formatCode)) {}

Export::~Export() = default;

Completion Export::open() {
  if (std::optional<Failure> refusal = refuseNames(options_)) return *refusal;
  const EntryPoints& entry = host_.entry();
  Instance& instance = *instance_;
  Step step = run("INITIALIZEZOV",
                  [&] { return entry.initialize(instance.context(), instance.fileDesc(), 0, DIRECTION_WRITE); });
  if (step.status) return failed(step);
  step = run("OPENFILEZOV", [&] { return entry.openFile(instance.context(), instance.fileDesc(), 0); });
  if (step.status) return failed(step);
  instance.setBound(true);
  MapInfo map{};
  map.hasHeaderRow = options_.header ? 1 : 0;
  writing.names = &options_.names;
  writing.next = 0;
  step = run("PUTMAPINFOZOV", [&] { return entry.putMapInfo(instance.context(), serveName, &map); });
  writing.names = nullptr;
  if (step.status) return failed(step, true);
  return std::monostate();
}

Completion Export::put(const RecordView& record) {
  if (std::optional<Failure> refusal = refuseRecord(++written_, record)) {
    refusal->outputIncomplete = true;
    return *refusal;
  }
  Instance& instance = *instance_;
  writing.outgoing = &record;
  writing.next = 0;
  writing.width = options_.width;
  writing.value = textFieldValue();
  Step step = run("PUTRECORDZOV", [&] { return host_.entry().putRecord(instance.context(), serveField); });
  writing.outgoing = nullptr;
  if (step.status) return failed(step, true);
  return std::monostate();
}

Completion Export::close() {
  Instance& instance = *instance_;
  Step step = run("CLOSEFILEZOV", [&] { return host_.entry().closeFile(instance.context(), 0, 0); });
  if (step.status) return failed(step, true);
  instance.setBound(false);
  return std::monostate();
}

std::size_t firstBinaryByte(const std::string& bytes) {
  for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
    const unsigned char byte = static_cast<unsigned char>(bytes[offset]);
    if (byte <= 6 || (byte >= 14 && byte <= 31)) return offset;
  }
  return std::string::npos;
}

std::string explainUnrecognized(const std::string& path) {
  // The module examines at most the first 32000 bytes, and not the last four of those it read.
  constexpr std::size_t SAMPLE = 32000;
  std::ifstream in(path, std::ios::binary);
  std::string sample(SAMPLE, '\0');
  in.read(&sample[0], std::streamsize(sample.size()));
  sample.resize(std::size_t(in.gcount()));
  if (sample.empty()) return "the file is empty";
  if (sample.size() <= 4) return "the file is too short to hold a line";
  const std::string scanned = sample.substr(0, sample.size() - 4);
  if (const std::size_t offset = firstBinaryByte(scanned); offset != std::string::npos) {
    static const char digits[] = "0123456789ABCDEF";
    const unsigned char byte = static_cast<unsigned char>(scanned[offset]);
    return std::string("a binary byte (0x") + digits[byte >> 4] + digits[byte & 15] + ") at offset " +
           std::to_string(offset) + "; the first 32000 bytes must be text";
  }
  const bool lineEnd = scanned.find_first_of("\r\n") != std::string::npos;
  if (sample.size() == SAMPLE && !lineEnd)
    return "its first line is longer than the 31996 bytes in which recognition looks for its end (the first "
           "32000 bytes of the file, less their last four)";
  if (scanned.find('\r') == std::string::npos && sample.find('\r') != std::string::npos)
    return "its first CR lies among the last four bytes read, which recognition does not examine";
  if (scanned.find('\r') == std::string::npos)
    return scanned.find('\n') != std::string::npos
               ? "lines must end with CR or CR LF, and this file's lines end with LF alone"
               : "lines must end with CR or CR LF, and there is none in the first 32000 bytes";
  return "no line of delimited text in the first 32000 bytes";
}

}  // namespace tabrik
