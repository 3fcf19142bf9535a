// Module boundary: every record that crosses between the host and the module, at its fixed
// offsets, with the fixed values that the module writes into them and the callbacks that carry
// them. Used by the interface and the engine; calls nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "../portability/platform.h"
#include "../portability/status.h"

struct InstanceState;

// Values that the host passes to initializeZOV.
enum : uint16_t { DIRECTION_READ = 1, DIRECTION_WRITE = 2 };
constexpr uint16_t OPTION_CONTINUOUS = 99;

constexpr uint32_t FORMAT_CSV = fourCharCode("CSV ");
constexpr uint32_t FORMAT_CSVD = fourCharCode("CSVD");
constexpr uint32_t FORMAT_TSV = fourCharCode("TSV ");
constexpr uint32_t FORMAT_TSVD = fourCharCode("TSVD");
constexpr uint32_t FORMAT_UNTX = fourCharCode("UNTX");
constexpr uint32_t ENGINE_SIGNATURE = fourCharCode("Tbrk");
constexpr uint32_t FORMAT_FLAGS = 63;
constexpr uint32_t FORMAT_VERSION = 0x00010113;

#pragma pack(push, 1)
// The host's context record; the plug-in touches only these fields.
struct HostContext {
  uint32_t hostId;
  uint8_t hostBytes4[8];
  InstanceState* pluginSlot;
};

// The host's description of one file; the plug-in touches only these fields.
struct FileDesc {
  uint8_t hostBytes0[8];
  uint32_t hostId;
  uint8_t hostBytes12[4];
  uint32_t engineSignature;
  uint32_t formatCode;
  uint32_t flags;
  uint32_t version;
  uint8_t hostBytes32[8];
  const char* fileName;
};

struct CatalogueRequest {
  uint32_t hostId;
  uint8_t hostBytes4[108];
  HINSTANCE resourceModule;
};

struct FormatEntry {
  uint32_t reserved;
  uint32_t hostId;
  uint32_t engineSignature;
  uint32_t formatCode;
  uint32_t flags;
  uint32_t version;
  char filter[64];
  char extension[32];
  char formatName[64];
};

struct RecognizeRequest {
  FileDesc* fileDesc;
  uint32_t formatCode;
  uint32_t version;
};

struct FieldValue;
typedef int16_t(WINAPI* FieldCallback)(FieldValue* field);

struct RecordRequest {
  FieldCallback fieldCallback;
  int16_t mode;
  int16_t targetRecord;
  uint16_t unused8;
  uint16_t progress;
};

struct FieldValue {
  int16_t fieldNumber;
  uint16_t word2;
  uint16_t word4;
  uint16_t valueType;
  uint16_t word8;
  int16_t word10;
  uint16_t word12;
  uint16_t word14;
  uint32_t length;  // the text's bytes plus its terminating zero
  uint32_t word20;
  uint32_t word24;
  uint32_t word28;
  const char* text;
  uint32_t word36;
};

struct FieldDef;
typedef int16_t(WINAPI* CopyFieldDefFunction)(const FieldDef* source, FieldDef* destination);

struct MapInfo {
  uint16_t word0;
  uint16_t word2;
  uint16_t word4;
  uint16_t word6;
  uint16_t word8;
  uint16_t hasHeaderRow;
  uint16_t word12;
  uint16_t word14;
  uint16_t word16;
  uint16_t word18;
  CopyFieldDefFunction copyFieldDef;
  uint8_t hostBytes24[28];
  uint8_t zeroed52[514];
  uint8_t hostBytes566[514];
};

struct FieldDef {
  int16_t fieldNumber;
  uint16_t word2;
  uint16_t word4;
  uint16_t word6;
  uint16_t word8;
  int16_t word10;
  int16_t word12;
  uint16_t word14;
  uint32_t word16;
  uint8_t zero20[8];
  uint16_t word28;
  uint8_t zero30[14];
  char name[128];
};

// The record handed to the host's error handler: twelve little-endian 32-bit words.
struct ErrorReport {
  int32_t fixedOne;
  int32_t code;
  int32_t fixedTwo;
  int32_t kind;
  uint32_t osError;
  uint32_t zero20;
  const char* fileName;
  uint32_t zero28;
  uint32_t zero32;
  const char* sourceModule;
  int32_t sourceLine;
  uint32_t zero44;
};
#pragma pack(pop)

static_assert(offsetof(HostContext, pluginSlot) == 12, "HostContext layout");
static_assert(offsetof(FileDesc, hostId) == 8 && offsetof(FileDesc, engineSignature) == 16, "FileDesc layout");
static_assert(offsetof(FileDesc, formatCode) == 20 && offsetof(FileDesc, flags) == 24, "FileDesc layout");
static_assert(offsetof(FileDesc, version) == 28 && offsetof(FileDesc, fileName) == 40, "FileDesc layout");
static_assert(offsetof(CatalogueRequest, resourceModule) == 112, "CatalogueRequest layout");
static_assert(sizeof(FormatEntry) == 184, "FormatEntry crosses the module boundary");
static_assert(offsetof(FormatEntry, filter) == 24 && offsetof(FormatEntry, extension) == 88, "FormatEntry layout");
static_assert(offsetof(FormatEntry, formatName) == 120, "FormatEntry layout");
static_assert(sizeof(RecognizeRequest) == 12, "RecognizeRequest layout");
static_assert(sizeof(RecordRequest) == 12, "RecordRequest layout");
static_assert(offsetof(RecordRequest, mode) == 4 && offsetof(RecordRequest, progress) == 10, "RecordRequest layout");
static_assert(sizeof(FieldValue) == 40, "FieldValue crosses the module boundary");
static_assert(offsetof(FieldValue, valueType) == 6 && offsetof(FieldValue, length) == 16, "FieldValue layout");
static_assert(offsetof(FieldValue, text) == 32, "FieldValue layout");
static_assert(sizeof(MapInfo) == 1080, "MapInfo crosses the module boundary");
static_assert(offsetof(MapInfo, hasHeaderRow) == 10, "MapInfo layout");
static_assert(offsetof(MapInfo, copyFieldDef) == 20, "MapInfo layout");
static_assert(offsetof(MapInfo, zeroed52) == 52 && offsetof(MapInfo, hostBytes566) == 566, "MapInfo layout");
static_assert(sizeof(FieldDef) == 172, "FieldDef crosses the module boundary");
static_assert(offsetof(FieldDef, word16) == 16 && offsetof(FieldDef, word28) == 28, "FieldDef layout");
static_assert(offsetof(FieldDef, name) == 44, "FieldDef layout");
static_assert(sizeof(ErrorReport) == 48, "ErrorReport crosses the module boundary");
static_assert(offsetof(ErrorReport, code) == 4 && offsetof(ErrorReport, kind) == 12, "ErrorReport layout");
static_assert(offsetof(ErrorReport, osError) == 16 && offsetof(ErrorReport, fileName) == 24, "ErrorReport layout");
static_assert(offsetof(ErrorReport, sourceModule) == 36 && offsetof(ErrorReport, sourceLine) == 40,
              "ErrorReport layout");

// The positioning modes of a RecordRequest.
enum : int16_t { MODE_FIRST = 1, MODE_NEXT = 2, MODE_PREVIOUS = 3, MODE_LAST = 4, MODE_GO_TO = 5 };
constexpr uint16_t VALUE_TYPE_TEXT = 1;

// Every delivered field as the module fills it, before its number, length and text are set.
constexpr FieldValue FIELD_VALUE_TEMPLATE = {0, 0, 1, VALUE_TYPE_TEXT, 0, -4, 1, 0, 0, 0, 0, 0, nullptr, 0};

// Every field definition as the module fills it, before its number and name are set.
constexpr FieldDef FIELD_DEF_TEMPLATE = {0, 0, 1, 1, 0, -4, -4, 0, 256, {}, 1, {}, {}};

// The fixed arguments with which the module asks the host's field and name sources for the next one.
constexpr int32_t SOURCE_FIXED_ZERO = 0;
constexpr int32_t SOURCE_FIXED_MINUS_FOUR = -4;

typedef int16_t(WINAPI* FieldSource)(FieldValue** field, int32_t zero1, int32_t zero2, int32_t minusFour);
typedef int16_t(WINAPI* FieldDefSink)(FieldDef* definition);
typedef int16_t(WINAPI* HeaderNameSource)(FieldDef** definition, int32_t minusFour);

// The fixed words of an ErrorReport, and its kinds.
constexpr int32_t REPORT_FIXED_ONE = 1;
constexpr int32_t REPORT_FIXED_TWO = 2;
enum : int32_t { REPORT_KIND_FILE = 1, REPORT_KIND_MEMORY = 2 };
