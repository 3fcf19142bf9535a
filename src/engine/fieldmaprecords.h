// Delimited text engine: the records of the field map. MapInfo and FieldDef cross the module
// boundary at fixed offsets; FieldStats stays inside the instance.
#pragma once
#include <cstddef>
#include <cstdint>

#include "../portability/platform.h"

struct FieldDef;
typedef int16_t(WINAPI* CopyFieldDefFunction)(const FieldDef* source, FieldDef* destination);

#pragma pack(push, 1)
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
#pragma pack(pop)

static_assert(sizeof(MapInfo) == 1080, "MapInfo crosses the module boundary");
static_assert(offsetof(MapInfo, hasHeaderRow) == 10, "MapInfo layout");
static_assert(offsetof(MapInfo, copyFieldDef) == 20, "MapInfo layout");
static_assert(offsetof(MapInfo, zeroed52) == 52 && offsetof(MapInfo, hostBytes566) == 566, "MapInfo layout");
static_assert(sizeof(FieldDef) == 172, "FieldDef crosses the module boundary");
static_assert(offsetof(FieldDef, word16) == 16 && offsetof(FieldDef, word28) == 28, "FieldDef layout");
static_assert(offsetof(FieldDef, name) == 44, "FieldDef layout");

struct FieldStats {
  uint32_t recordCount;
  uint32_t longestField;
  uint32_t longestRecord;
  int16_t maxFields;
  int16_t minFields;
};

// A name keeps at most this many bytes; the cut counts bytes, not characters.
constexpr size_t FIELD_NAME_LIMIT = 62;

void fillFieldDef(FieldDef* definition, int16_t number, const char* name);
extern "C" int16_t WINAPI copyFieldDef(const FieldDef* source, FieldDef* destination);
