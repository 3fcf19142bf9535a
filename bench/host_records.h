// Benchmark host: the host records that cross the module boundary and the entry points that it
// calls, defined here from their fixed layouts, so that the benchmark sees the module only as a
// host does (through LoadLibraryA and GetProcAddress).
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Describes, byte for byte, the records that a host and the module hand to each other, and the
// signatures of the calls between them. The structures are packed to one byte and their sizes and
// offsets are asserted at compile time, so a changed field stops the build instead of shifting
// what the other side reads. Data flows through callbacks: getRecord takes a FieldCallback inside
// its request, while putRecord takes a FieldSource that supplies the fields.
static_assert(sizeof(void*) == 4, "host records carry 32-bit addresses");

// Statuses are 16 bits wide while the entry points return 32, so a result has to be cut to int16_t
// before it is compared with these.
constexpr int16_t STATUS_OK = 0;
constexpr int16_t STATUS_END_OF_FILE = 501;
constexpr int16_t STATUS_END_OF_RECORD = 502;

constexpr uint32_t DIRECTION_READ = 1;
constexpr uint32_t DIRECTION_WRITE = 2;

constexpr int16_t MODE_FIRST = 1;
constexpr int16_t MODE_NEXT = 2;
constexpr int16_t MODE_LAST = 4;
constexpr int16_t MODE_GO_TO = 5;

// The first character is in the highest byte, so on little-endian x86 the bytes lie in memory in
// reverse.
constexpr uint32_t FORMAT_CSV = 0x43535620;  // 'CSV '
constexpr uint32_t FORMAT_TSV = 0x54535620;  // 'TSV '

#pragma pack(push, 1)
struct HostContext {
  uint32_t hostId;
  uint8_t hostBytes4[8];
  void* pluginSlot;
};
static_assert(offsetof(HostContext, hostId) == 0 && offsetof(HostContext, pluginSlot) == 12, "HostContext");

struct FileDesc {
  uint8_t hostBytes0[20];
  uint32_t formatCode;
  uint8_t hostBytes24[16];
  const char* fileName;
};
static_assert(offsetof(FileDesc, formatCode) == 20 && offsetof(FileDesc, fileName) == 40, "FileDesc");

// Eight 16-bit values fill bytes 0 to 15, length and words20 reach to byte 31, and text follows at
// 32.
struct FieldValue {
  int16_t fieldNumber;
  uint16_t word2;
  uint16_t word4;
  uint16_t valueType;
  uint16_t word8;
  int16_t word10;
  uint16_t word12;
  uint16_t word14;
  uint32_t length;  // bytes of the text plus the terminating zero
  uint32_t words20[3];
  const char* text;
  uint32_t word36;
};
static_assert(sizeof(FieldValue) == 40, "FieldValue");
static_assert(offsetof(FieldValue, valueType) == 6 && offsetof(FieldValue, length) == 16 &&
                  offsetof(FieldValue, text) == 32,
              "FieldValue");

// WINAPI is stdcall on 32-bit x86: the called function removes its arguments from the stack, so a
// signature with a different argument list would unbalance the caller's stack.
typedef int16_t(WINAPI* FieldCallback)(FieldValue* field);
typedef int16_t(WINAPI* FieldSource)(FieldValue** field, int32_t zero1, int32_t zero2, int32_t minusFour);

struct RecordRequest {
  FieldCallback fieldCallback;
  int16_t mode;
  // Being 16 bits wide, this can name no record above 32767.
  int16_t targetRecord;
  uint16_t unused;
  uint16_t progress;
};
static_assert(sizeof(RecordRequest) == 12, "RecordRequest");
static_assert(offsetof(RecordRequest, mode) == 4 && offsetof(RecordRequest, targetRecord) == 6 &&
                  offsetof(RecordRequest, progress) == 10,
              "RecordRequest");

struct FieldDef {
  int16_t fieldNumber;
  uint8_t words2[42];
  char name[128];
};
static_assert(sizeof(FieldDef) == 172 && offsetof(FieldDef, name) == 44, "FieldDef");

typedef int16_t(WINAPI* FieldDefSink)(FieldDef* definition);
typedef int16_t(WINAPI* HeaderNameSource)(FieldDef** definition, int32_t minusFour);

// The offsets add up as 10 + 2 + 8 = 20 for copyFieldDef, and 24 + 1056 = 1080 for the whole.
struct MapInfo {
  uint16_t words0[5];
  uint16_t hasHeaderRow;
  uint16_t words12[4];
  void* copyFieldDef;
  uint8_t hostBytes24[1056];
};
static_assert(sizeof(MapInfo) == 1080, "MapInfo");
static_assert(offsetof(MapInfo, hasHeaderRow) == 10 && offsetof(MapInfo, copyFieldDef) == 20, "MapInfo");
#pragma pack(pop)

// The entry points, by their undecorated export names; each returns its status in the low 16 bits.
struct ModuleEntryPoints {
  int32_t(WINAPI* initialize)(HostContext* context, FileDesc* fileDesc, uint32_t option, uint32_t direction);
  int32_t(WINAPI* openFile)(HostContext* context, FileDesc* fileDesc, uint32_t unused);
  int32_t(WINAPI* openFileForMap)(HostContext* context, FileDesc* fileDesc);
  int32_t(WINAPI* closeFile)(HostContext* context, uint32_t unused1, uint32_t unused2);
  int32_t(WINAPI* terminate)(HostContext* context);
  int32_t(WINAPI* getRecord)(HostContext* context, RecordRequest* request);
  int32_t(WINAPI* putRecord)(HostContext* context, FieldSource fieldSource);
  int32_t(WINAPI* getMapInfo)(HostContext* context, FieldDefSink sink, MapInfo* map);
  int32_t(WINAPI* putMapInfo)(HostContext* context, HeaderNameSource source, MapInfo* map);
};
