// The reference host's own view of the records that cross the boundary of TABRIK.ZOV, defined
// independently of the module and pinned by size and offset: each host record is little-endian
// with 32-bit addresses, and the host owns every field that the module does not touch.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tabrik {

static_assert(sizeof(void*) == 4, "host records carry 32-bit addresses");

// A four-character code: the four bytes, most significant first, spell the characters.
constexpr uint32_t fourCharCode(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint32_t(uint8_t(text[3]));
}

constexpr uint32_t FORMAT_CSV = fourCharCode("CSV ");
constexpr uint32_t FORMAT_CSVD = fourCharCode("CSVD");
constexpr uint32_t FORMAT_TSV = fourCharCode("TSV ");
constexpr uint32_t FORMAT_TSVD = fourCharCode("TSVD");
constexpr uint32_t ENGINE_SIGNATURE = fourCharCode("Tbrk");

enum : int16_t {
  STATUS_OK = 0,
  STATUS_UNRECOGNIZED = 405,
  STATUS_END_OF_FILE = 501,
  STATUS_END_OF_RECORD = 502,
  STATUS_FILE_NOT_FOUND = -43,
  STATUS_FILE_LOCKED = -45,
  STATUS_PERMISSION = -54,
  STATUS_MEMORY_FULL = -108,
  STATUS_IO = -36,
  STATUS_DISK_FULL = -34,
  STATUS_PARAMETER = -50,
};

enum : uint32_t { DIRECTION_READ = 1, DIRECTION_WRITE = 2, OPTION_CONTINUOUS = 99 };

enum : int16_t { MODE_FIRST = 1, MODE_NEXT = 2, MODE_PREVIOUS = 3, MODE_LAST = 4, MODE_GO_TO = 5 };

// The host's record of itself, first argument of every call that works on a file.
struct HostContext {
  uint32_t hostId;
  uint32_t reserved4[2];
  void* pluginSlot;  // the module's instance, from initializeZOV until terminateZOV or abortZOV
  uint32_t reserved16[12];
};
static_assert(sizeof(HostContext) == 64, "HostContext");
static_assert(offsetof(HostContext, pluginSlot) == 12, "HostContext");

// One file as the host describes it to the module.
struct FileDesc {
  uint32_t reserved0[2];
  uint32_t hostId;           // written by recognition
  uint32_t reserved12;
  uint32_t engineSignature;  // written by recognition: 'Tbrk'
  uint32_t formatCode;       // written by recognition; the host's choice when writing
  uint32_t flags;            // written by recognition
  uint32_t version;          // written by recognition
  uint32_t reserved32[2];
  const char* fileName;      // the path, ANSI
  uint32_t reserved44[5];
};
static_assert(sizeof(FileDesc) == 64, "FileDesc");
static_assert(offsetof(FileDesc, hostId) == 8 && offsetof(FileDesc, engineSignature) == 16, "FileDesc");
static_assert(offsetof(FileDesc, formatCode) == 20 && offsetof(FileDesc, flags) == 24, "FileDesc");
static_assert(offsetof(FileDesc, version) == 28 && offsetof(FileDesc, fileName) == 40, "FileDesc");

struct CatalogueRequest {
  uint32_t hostId;
  uint32_t reserved4[27];
  HMODULE resourceModule;  // whose string table gives the filter and extension texts
  uint32_t reserved116[3];
};
static_assert(sizeof(CatalogueRequest) == 128, "CatalogueRequest");
static_assert(offsetof(CatalogueRequest, resourceModule) == 112, "CatalogueRequest");

// One format of the catalogue, as the module appends it to the host's list.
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
static_assert(sizeof(FormatEntry) == 184, "FormatEntry");
static_assert(offsetof(FormatEntry, formatCode) == 12 && offsetof(FormatEntry, version) == 20, "FormatEntry");
static_assert(offsetof(FormatEntry, filter) == 24 && offsetof(FormatEntry, extension) == 88, "FormatEntry");
static_assert(offsetof(FormatEntry, formatName) == 120, "FormatEntry");

struct RecognizeRequest {
  FileDesc* fileDesc;
  uint32_t formatCode;  // out
  uint32_t version;     // out
};
static_assert(sizeof(RecognizeRequest) == 12, "RecognizeRequest");

// One field, handed to the host's field callback when reading and taken from its field source
// when writing.
struct FieldValue {
  int16_t fieldNumber;  // 1-based
  uint16_t fixed2;      // 0
  uint16_t fixed4;      // 1
  uint16_t valueType;   // 1: text
  uint16_t fixed8;      // 0
  int16_t fixed10;      // -4
  uint16_t fixed12;     // 1
  uint16_t fixed14;     // 0
  uint32_t length;      // bytes of the text plus its terminating zero
  uint32_t fixed20[3];
  const char* text;
  uint32_t fixed36;
};
static_assert(sizeof(FieldValue) == 40, "FieldValue");
static_assert(offsetof(FieldValue, valueType) == 6 && offsetof(FieldValue, length) == 16, "FieldValue");
static_assert(offsetof(FieldValue, text) == 32, "FieldValue");

// A text FieldValue with the fixed values that the module writes and expects; the field number,
// length and text are the caller's.
inline FieldValue textFieldValue() {
  FieldValue value{};
  value.fixed4 = 1;
  value.valueType = 1;
  value.fixed10 = -4;
  value.fixed12 = 1;
  return value;
}

// Callbacks are standard calls with 32-bit slots. They return the full 32-bit value, so a caller
// that reads only the low 16 bits and one that reads all 32 see the same status.
typedef int32_t(WINAPI* FieldCallback)(const FieldValue* field);
typedef int32_t(WINAPI* FieldSource)(const FieldValue** field, int32_t zero1, int32_t zero2, int32_t minusFour);

struct RecordRequest {
  FieldCallback fieldCallback;
  int16_t mode;          // MODE_*
  int16_t targetRecord;  // for MODE_GO_TO
  uint16_t unused8;
  uint16_t progress;     // written by the module: percent of the file read
};
static_assert(sizeof(RecordRequest) == 12, "RecordRequest");
static_assert(offsetof(RecordRequest, mode) == 4 && offsetof(RecordRequest, progress) == 10, "RecordRequest");

struct FieldDef {
  int16_t fieldNumber;
  uint16_t word2;     // 0
  uint16_t word4;     // 1
  uint16_t word6;     // 1
  uint16_t word8;     // 0
  int16_t word10;     // -4
  int16_t word12;     // -4
  uint16_t word14;    // 0
  uint32_t word16;    // 256
  uint8_t zero20[8];
  uint16_t word28;    // 1
  uint8_t zero30[14];
  char name[128];     // ANSI, at most 62 bytes from the module
};
static_assert(sizeof(FieldDef) == 172, "FieldDef");
static_assert(offsetof(FieldDef, word4) == 4 && offsetof(FieldDef, word16) == 16, "FieldDef");
static_assert(offsetof(FieldDef, word28) == 28 && offsetof(FieldDef, name) == 44, "FieldDef");

// A FieldDef with the fixed values of the module's own; the field number and name are the
// caller's.
inline FieldDef fieldDefinition() {
  FieldDef definition{};
  definition.word4 = 1;
  definition.word6 = 1;
  definition.word10 = -4;
  definition.word12 = -4;
  definition.word16 = 256;
  definition.word28 = 1;
  return definition;
}

typedef int32_t(WINAPI* FieldDefSink)(const FieldDef* definition);
typedef int32_t(WINAPI* HeaderNameSource)(const FieldDef** definition, int32_t minusFour);
typedef int32_t(WINAPI* CopyFieldDef)(const FieldDef* source, FieldDef* destination);

// The field map block that host and module exchange.
struct MapInfo {
  uint16_t word0;
  uint16_t word2;
  uint16_t word4;
  uint16_t word6;
  uint16_t word8;
  int16_t hasHeaderRow;  // set by the host: the first line holds the field names
  uint16_t word12;
  uint16_t word14;
  uint16_t word16;
  uint16_t word18;
  CopyFieldDef copyFieldDef;  // written by getMapInfoZOV
  uint8_t rest24[1056];
};
static_assert(sizeof(MapInfo) == 1080, "MapInfo");
static_assert(offsetof(MapInfo, hasHeaderRow) == 10 && offsetof(MapInfo, copyFieldDef) == 20, "MapInfo");

}  // namespace tabrik
