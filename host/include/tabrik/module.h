// TABRIK.ZOV as the reference host loads it: the library by path and its fourteen entry points,
// resolved by their undecorated names and callable raw, so that tests can drive any case.
#pragma once
#include <windows.h>

#include <string>

#include "records.h"
#include "result.h"

namespace tabrik {

struct EntryPoints {
  int32_t(WINAPI* getFormatList)(CatalogueRequest* request, uint32_t unused, HGLOBAL* list);
  int32_t(WINAPI* recognizeFile)(HostContext* context, RecognizeRequest* request);
  int32_t(WINAPI* initialize)(HostContext* context, FileDesc* fileDesc, uint32_t option, uint32_t direction);
  int32_t(WINAPI* openFile)(HostContext* context, FileDesc* fileDesc, uint32_t unused);
  int32_t(WINAPI* openFileForMap)(HostContext* context, FileDesc* fileDesc);
  int32_t(WINAPI* getMapInfo)(HostContext* context, FieldDefSink sink, MapInfo* map);
  int32_t(WINAPI* putMapInfo)(HostContext* context, HeaderNameSource source, MapInfo* map);
  int32_t(WINAPI* getRecord)(HostContext* context, RecordRequest* request);
  int32_t(WINAPI* putRecord)(HostContext* context, FieldSource source);
  int32_t(WINAPI* closeFile)(HostContext* context, uint32_t unused1, uint32_t unused2);
  int32_t(WINAPI* terminate)(HostContext* context);
  int32_t(WINAPI* abort)(HostContext* context);
  int32_t(WINAPI* getFormatDesc)(uint32_t unused, uint32_t formatCode, char* buffer, int32_t size);
  int32_t(WINAPI* getDefaultFile)(uint32_t unused1, uint32_t unused2, char* first, uint32_t unused4, char* second,
                                  uint32_t unused6);
};

// The status in an entry point's result: its low 16 bits; the upper half carries nothing.
inline int16_t statusOf(int32_t result) { return int16_t(uint16_t(uint32_t(result))); }

struct LoadError {
  std::string path;
  std::string missingEntryPoint;  // empty when the library itself did not load
  DWORD osError = 0;
  bool errorHandler = false;      // the library is KOLVEX.DLL, not the module
};

// The folder of the running program with name appended.
std::string besideProgram(const std::string& name);
// Where the host looks for the module unless told otherwise: TABRIK.ZOV beside the program.
std::string defaultModulePath();

class Module {
 public:
  static Result<Module, LoadError> load(const std::string& path = defaultModulePath());

  Module(Module&& other) noexcept;
  Module& operator=(Module&& other) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  const EntryPoints& entry() const { return entry_; }
  HMODULE handle() const { return handle_; }
  const std::string& path() const { return path_; }

 private:
  Module(HMODULE handle, const EntryPoints& entry, std::string path);

  HMODULE handle_ = nullptr;
  EntryPoints entry_{};
  std::string path_;
};

}  // namespace tabrik
