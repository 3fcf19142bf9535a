// Plug-in interface: the per-file instance and its binding to a file, with the host records
// that carry it. Used by the entry points and, through currentInstance, by the engine.
#pragma once
#include "../engine/fieldmaprecords.h"
#include "../engine/textstream.h"
#include "../portability/growbuffer.h"

struct InstanceState {
  SizedHandle selfHandle;
  uint16_t option;
  uint16_t direction;
  MapInfo mapInfo;
  uint32_t formatCode;
  uint16_t commaFlag;
  FieldStats fieldStats;
  TextStream stream;
  GrowBuffer fieldText;
};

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
#pragma pack(pop)
static_assert(offsetof(HostContext, pluginSlot) == 12, "HostContext layout");
static_assert(offsetof(FileDesc, hostId) == 8 && offsetof(FileDesc, engineSignature) == 16, "FileDesc layout");
static_assert(offsetof(FileDesc, formatCode) == 20 && offsetof(FileDesc, flags) == 24, "FileDesc layout");
static_assert(offsetof(FileDesc, version) == 28 && offsetof(FileDesc, fileName) == 40, "FileDesc layout");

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

constexpr uint32_t FIELD_TEXT_CAPACITY = 32000;

InstanceState* createInstance();
void freeInstance(InstanceState* instance);
void setCommaFlag();
Status bindForReading(const FileDesc* fileDesc);
Status bindForWriting(const FileDesc* fileDesc);
Status unbindFile();
void detachInstance(HostContext* context);

// Closes the stream's file if it is open and frees its FileRef, reporting nothing: for a bind
// that replaces it, and for an instance that goes away after a failure.
void releaseFileRef(TextStream* stream);
