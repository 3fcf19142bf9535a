// Test support for the record reader, the record writer and the field map, driven end to end
// through the built TABRIK.ZOV: the reference host for the typical import and export, and one file
// driven call by call through the raw entry points where a case needs exact control. The
// module's own InstanceState is read through the plug-in slot, never written.
#pragma once
#include <gtest/gtest.h>
#include <tabrik/host.h>

#include <string>
#include <vector>

#include "testfiles.h"

// The reference host over the module beside this program, loaded once; null if it did not load.
const tabrik::Host* loadedHost();

// Every case starts with no reports kept and ends having received none: reading and writing
// well-formed files reports nothing to the host.
class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const tabrik::Host& host() const { return *loadedHost(); }

  ScratchFolder folder;
};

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

// One file in one instance of the module, called the way a host calls it. The instance is ended
// at the end (abortZOV first while a file is bound, then terminateZOV).
class Session {
 public:
  explicit Session(const std::string& path);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int16_t recognize();
  // The FileDesc's format code is the host's choice when writing.
  int16_t initialize(uint32_t direction, uint32_t option = 0, uint32_t formatCode = 0);
  int16_t openForMap();
  int16_t open();
  int16_t close();
  // The definitions that the sink receives are appended to received.
  int16_t getMapInfo(tabrik::MapInfo* map, std::vector<tabrik::FieldDef>& received);
  // A null names gives the module a null source.
  int16_t putMapInfo(const ServedNames* names, tabrik::MapInfo* map);
  // One getRecordZOV with the host's request record, which is kept from call to call as a host
  // keeps it: the module's progress stays in it.
  Reply getRecord(int16_t mode, int16_t targetRecord = 0);
  tabrik::RecordRequest& request() { return request_; }
  int16_t putRecord(const ServedRecord& record);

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

 private:
  const tabrik::EntryPoints& entry_;
  std::string path_;
  tabrik::HostContext context_{};
  tabrik::FileDesc fileDesc_{};
  tabrik::RecordRequest request_{};
  bool bound_ = false;
};

// Bytes shown with C escapes, for failure messages.
std::string escaped(const std::string& bytes);
// A record as "[1:a 2:b]": each field's number and its bytes.
std::string shown(const tabrik::Record& record);
