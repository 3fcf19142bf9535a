// The call-by-call test host: one file in one instance of the module, driven through the raw
// entry points the way a host calls them, with the host's records as the host library lays them
// out (tabrik/records.h), the callbacks, and what came back; the reports that KOLVEX.DLL beside
// the program kept. Where a case needs exact control it passes the records itself (getRecord's
// reply, ServedRecord, ServedNames); the plainer calls take strings and keep everything delivered.
// The entry points come from one of two libraries: tabrik_entry_host loads the built TABRIK.ZOV
// from beside the program as a host does (entryloaded.cpp), tabrik_linked_entry_host links the
// module's layers into the program (entrylinked.cpp), which then carries no string table.
#pragma once
#include <gtest/gtest.h>
#include <tabrik/host.h>
#include <tabrik/kolvex.h>

#include <functional>
#include <string>
#include <vector>

#include "testfiles.h"

namespace entryhost {

// The entry points that the sessions call, and the module whose code they run: the loaded
// TABRIK.ZOV, or the program itself when it links the layers. A program whose module does not
// load stops at the first call, with the reason on stderr; module() is then null.
const tabrik::EntryPoints& entryPoints();
HMODULE module();

// The reference host over the module beside this program, loaded once; null if it did not load.
// (Only with the loaded module.)
const tabrik::Host* loadedHost();

// Every case starts with no reports kept and ends having received none: reading and writing
// well-formed files reports nothing to the host. (Only with the loaded module.)
class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const tabrik::Host& host() const { return *loadedHost(); }

  ScratchFolder folder;
};

// A report as KOLVEX.DLL kept it, with copies of its texts.
struct Report {
  KolvexReport words{};
  bool hasFileName = false;
  std::string fileName;
  std::string sourceModule;
};
std::vector<Report> reports();
void clearReports();

// A progress that no module writes: put into the request before a call, it shows whether the
// module wrote 0..100 or left it.
constexpr uint16_t PROGRESS_UNTOUCHED = 0xBEEF;

// One field as the host's field callback received it.
struct Delivered {
  tabrik::FieldValue value;  // the record, copied while the callback ran
  std::string text;          // the length - 1 bytes at text
  bool zeroTerminated;       // the byte at text + length - 1 was 0
};

struct Reply {
  int16_t status;
  std::vector<Delivered> fields;
};

// One field that the module handed to the field callback, with the getRecordZOV call of the
// session that it came in (0 for the first).
struct DeliveredField {
  unsigned call = 0;
  int16_t number = 0;
  uint32_t length = 0;  // as the FieldValue said: the text's bytes and the terminating zero
  std::string text;
  bool operator==(const DeliveredField& other) const {
    return call == other.call && number == other.number && length == other.length && text == other.text;
  }
};

// One FieldDef that getMapInfoZOV handed to the sink.
struct Definition {
  int16_t number = 0;
  std::string name;
  bool operator==(const Definition& other) const { return number == other.number && name == other.name; }
};

// A field source's record: the fields it serves in order, then 502, with the pointer set to a
// record of the end number when there is one (otherwise left as the last field set it).
class ServedRecord {
 public:
  struct Field {
    int16_t number;
    std::string bytes;
    uint16_t valueType;
    uint32_t length;
  };
  // A text field as a host gives it: its length counts the terminating zero.
  ServedRecord& text(int16_t number, const std::string& bytes);
  ServedRecord& value(int16_t number, const std::string& bytes, uint16_t valueType, uint32_t length);
  ServedRecord& endAt(int16_t number);

  const std::vector<Field>& fields() const { return fields_; }
  int16_t endNumber() const { return endNumber_; }  // 0: none

 private:
  std::vector<Field> fields_;
  int16_t endNumber_ = 0;
};

// A header-name source: the names in order, then finalStatus.
struct ServedNames {
  std::vector<tabrik::FieldDef> names;
  int32_t finalStatus = tabrik::STATUS_END_OF_RECORD;
};

tabrik::FieldDef nameDef(int16_t number, const std::string& name);

// The arguments after the pointer's address of each call that the latest putRecord or
// putMapInfo of a Session made of its source.
const std::vector<std::vector<int32_t>>& sourceArguments();

// The module's FieldStats of the instance.
struct Statistics {
  uint32_t recordCount, longestField, longestRecord;
  int16_t maxFields, minFields;
};

// One file in one instance of the module, called the way a host calls it. An instance still in
// the slot is ended at the end (abortZOV first while a file is bound, then terminateZOV).
class Session {
 public:
  // The FileDesc's format code is the host's choice when writing.
  explicit Session(std::string path, uint32_t formatCode = 0);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  tabrik::HostContext& context() { return context_; }
  const tabrik::FileDesc& fileDesc() const { return fileDesc_; }
  const std::string& path() const { return path_; }

  int16_t recognize();
  // A formatCode other than 0 replaces the one given at construction.
  int16_t initialize(uint32_t direction, uint32_t option = 0, uint32_t formatCode = 0);
  int16_t openForMap();
  int16_t open();
  int16_t close();
  int16_t terminate();
  int16_t abort();
  // The definitions that the sink receives are appended to received.
  int16_t getMapInfo(tabrik::MapInfo* map, std::vector<tabrik::FieldDef>& received);
  // With a MapInfo of that header flag; the definitions are appended to definitions.
  int16_t getMapInfo(bool header);
  // A null names gives the module a null source.
  int16_t putMapInfo(const ServedNames* names, tabrik::MapInfo* map);
  // With a MapInfo of that header flag, the names numbered from 1.
  int16_t putMapInfo(bool header, const std::vector<std::string>& names);
  // One getRecordZOV with the host's request record, which is kept from call to call as a host
  // keeps it: the module's progress stays in it. The fields also go to fields (or to the
  // observer), the progress afterwards to progress.
  Reply getRecord(int16_t mode, int16_t targetRecord = 0);
  tabrik::RecordRequest& request() { return request_; }
  // getRecord with PROGRESS_UNTOUCHED put into the request first, so that progress shows each call
  // that left it; the status.
  int16_t getRecordMarked(int16_t mode, int16_t targetRecord = 0);
  int16_t putRecord(const ServedRecord& record);
  // Text fields numbered from 1 in their order, unless numbers says otherwise.
  int16_t putRecord(const std::vector<std::string>& fields, const std::vector<int16_t>& numbers = {});

  // The module's own view through the plug-in slot.
  int32_t recordNumber() const;
  uint32_t streamPosition() const;
  Statistics statistics() const;

  // The typical import up to its records: recognition, an instance for reading, the field map
  // read with the given header flag through a binding of its own, and the file opened again.
  void beginImport(bool header, uint32_t option = 0);
  void recognizeAndInitialize(uint32_t option = 0);
  void readMapAndOpen(bool header);
  // The typical export up to its records: an instance for writing and the file opened.
  void beginExport(uint32_t formatCode);

  // When set, each field goes to it instead of into the reply and fields: for files too large
  // to keep.
  std::function<void(const tabrik::FieldValue&)> fieldObserver;

  // Everything that the module delivered to this session so far.
  std::vector<DeliveredField> fields;
  std::vector<Definition> definitions;
  std::vector<uint16_t> progress;  // the request's progress after each getRecord

 private:
  const tabrik::EntryPoints& entry_;
  std::string path_;
  tabrik::HostContext context_{};
  tabrik::FileDesc fileDesc_{};
  tabrik::RecordRequest request_{};
  bool bound_ = false;
  unsigned getRecordCalls_ = 0;
};

// Bytes shown with C escapes, for failure messages.
std::string escaped(const std::string& bytes);
// A record as "[1:a 2:b]": each field's number and its bytes.
std::string shown(const tabrik::Record& record);

}  // namespace entryhost
