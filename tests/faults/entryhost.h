// A host of the module's entry points for the fault sweeps and the limits: the host records, the
// callbacks, and what came back, with the records as the module's own headers lay them out. The
// entry points come from one of two libraries: tabrik_entry_host links the module's layers into
// the program (entrylinked.cpp), tabrik_module_host loads the built TABRIK.ZOV from beside the
// program as a host does (entryloaded.cpp). The module finds KOLVEX.DLL beside the program and
// reports there.
#pragma once
#include <tabrik/kolvex.h>

#include <functional>
#include <string>
#include <vector>

#include "interface/fielddefs.h"
#include "engine/recordreader.h"
#include "interface/entrypoints.h"
#include "interface/instance.h"
#include "interface/recognition.h"

namespace entryhost {

// One field that the module handed to the field callback, with the getRecordZOV call it came in.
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

// A report as KOLVEX.DLL kept it, with copies of its texts.
struct Report {
  KolvexReport words{};
  bool hasFileName = false;
  std::string fileName;
  std::string sourceModule;
};

// The entry points that the sessions call.
struct EntryPoints {
  decltype(&recognizeFileZOV) recognizeFile;
  decltype(&initializeZOV) initialize;
  decltype(&openFileZOV) openFile;
  decltype(&openFileForMapZOV) openFileForMap;
  decltype(&getMapInfoZOV) getMapInfo;
  decltype(&putMapInfoZOV) putMapInfo;
  decltype(&getRecordZOV) getRecord;
  decltype(&putRecordZOV) putRecord;
  decltype(&closeFileZOV) closeFile;
  decltype(&terminateZOV) terminate;
  decltype(&abortZOV) abort;
};
const EntryPoints& entryPoints();

// The module whose code the entry points run: the loaded TABRIK.ZOV, or the program itself when
// it links the layers; null, with the reason on stderr, when the module does not load.
HMODULE module();

std::vector<Report> reports();
void clearReports();

// The value that getRecord puts into the request's progress before each call: the module writes
// 0..100 or leaves it.
constexpr uint16_t PROGRESS_UNTOUCHED = 0xBEEF;

// One file as the host sees it, and the instance that the module keeps for it in the host's slot.
class Session {
 public:
  explicit Session(std::string path, uint32_t formatCode = 0);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  HostContext& context() { return context_; }
  const FileDesc& fileDesc() const { return fileDesc_; }
  const std::string& path() const { return path_; }

  int16_t recognize();
  int16_t initialize(uint16_t direction, uint16_t option = 0);
  int16_t openForMap();
  int16_t open();
  // The header flag goes into the MapInfo that the module copies into the instance.
  int16_t getMapInfo(bool header);
  int16_t putMapInfo(bool header, const std::vector<std::string>& names);
  int16_t getRecord(int16_t mode, int16_t targetRecord = 0);
  // Fields numbered from 1 in their order, unless numbers says otherwise.
  int16_t putRecord(const std::vector<std::string>& fields, const std::vector<int16_t>& numbers = {});
  int16_t close();
  int16_t terminate();
  int16_t abort();

  // When set, each field goes to it instead of into fields: for files too large to keep.
  std::function<void(const FieldValue&)> fieldObserver;

  // What the module delivered so far.
  std::vector<DeliveredField> fields;
  std::vector<Definition> definitions;
  std::vector<uint16_t> progress;  // the request's progress after each getRecord
  RecognizeRequest recognized{};

 private:
  std::string path_;
  HostContext context_{};
  FileDesc fileDesc_{};
  MapInfo map_{};
  unsigned getRecordCalls_ = 0;
};

}  // namespace entryhost
